// A private temporary folder per test and small file helpers, for the
// vizo-frame tests.
#pragma once

#include <filesystem>
#include <set>
#include <string>

#include "support/temp_folder.h"

namespace vizo::testing {

using TempDir = testfs::TempFolder;

inline void WriteAll(const std::string& path, const std::string& bytes) { testfs::WriteBytes(path, bytes); }

inline std::string ReadAll(const std::string& path) { return testfs::ReadBytes(path); }

// Names in a folder, hidden ones included.
inline std::set<std::string> ListDir(const std::string& dir) {
  std::set<std::string> names;
  for (const auto& e : std::filesystem::directory_iterator(dir)) names.insert(e.path().filename().string());
  return names;
}

}  // namespace vizo::testing
