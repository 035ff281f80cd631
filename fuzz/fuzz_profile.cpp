// The settings-file store on hostile files: random file contents, then a
// random run of reads, writes and permission changes. Checks that a read
// after an accepted write returns the value, that a write changes no other
// key, and that a refused write leaves the file's bytes as they were.
#include <fuzzer/FuzzedDataProvider.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "platform/profile/ProfileFile.h"

namespace {

namespace fs = std::filesystem;
using vizo::platform::ReadProfileKey;
using vizo::platform::WriteProfileKey;

// Names the file and the writes share, in several spellings, so that writes
// meet existing lines; a few are refused by the store on purpose.
const char* const kSections[] = {"Window", "State", "window", " State ", "S", "a[b", "x=y", ";c", "", "b]"};
const char* const kKeys[] = {"Left", "Top", "Width", "jas", " Kontrast", "k", "a b", "[k", ";k", "k=v", "", "]"};

[[noreturn]] void Fault(const char* what) {
  std::fprintf(stderr, "profile store fault: %s\n", what);
  std::abort();
}

std::string Bytes(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

bool Blank(char c) { return c == ' ' || c == '\t'; }

std::string Trimmed(std::string s) {
  while (!s.empty() && Blank(s.front())) s.erase(s.begin());
  while (!s.empty() && Blank(s.back())) s.pop_back();
  return s;
}

std::string Folded(const std::string& s) {
  std::string out = Trimmed(s);
  for (char& c : out)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return out;
}

// What a read gives back of a written value: blanks around it do not count,
// and one matching pair of quotes around it is taken off.
std::string AsRead(const std::string& value) {
  std::string v = Trimmed(value);
  if (v.size() >= 2 && (v.front() == '"' || v.front() == '\'') && v.back() == v.front()) v = v.substr(1, v.size() - 2);
  return v;
}

std::string Name(FuzzedDataProvider& in, const char* const* pool, size_t count) {
  if (in.ConsumeIntegralInRange<int>(0, 5) == 0) return in.ConsumeRandomLengthString(12);
  return pool[in.ConsumeIntegralInRange<size_t>(0, count - 1)];
}

fs::path Folder() {
  static const fs::path folder = [] {
    const fs::path base = fs::exists("/dev/shm") ? fs::path("/dev/shm") : fs::temp_directory_path();
    fs::path p = base / ("vizo-fuzz-profile-" + std::to_string(::getpid()));
    fs::create_directories(p);
    return p;
  }();
  return folder;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  FuzzedDataProvider in(data, size);
  const fs::path file = Folder() / "Vizo_84a9.ini";
  std::error_code ec;
  fs::permissions(file, fs::perms::owner_read | fs::perms::owner_write, ec);
  fs::remove(file, ec);
  if (in.ConsumeBool()) {
    std::ofstream(file, std::ios::binary) << in.ConsumeRandomLengthString(2048);
  }

  // Every name pair the run touches is checked after each write.
  std::vector<std::pair<std::string, std::string>> probes;
  for (const char* s : {"Window", "State", "S"})
    for (const char* k : {"Left", "Top", "jas", "k"}) probes.emplace_back(s, k);

  const int steps = in.ConsumeIntegralInRange<int>(1, 12);
  for (int step = 0; step < steps && in.remaining_bytes() > 0; ++step) {
    switch (in.ConsumeIntegralInRange<int>(0, 7)) {
      case 0: {  // read
        const std::string s = Name(in, kSections, std::size(kSections));
        const std::string k = Name(in, kKeys, std::size(kKeys));
        (void)ReadProfileKey(file, s, k);
        break;
      }
      case 1: {  // the file read-only, or writable again
        const bool readOnly = in.ConsumeBool();
        fs::permissions(file, readOnly ? fs::perms::owner_read : fs::perms::owner_read | fs::perms::owner_write, ec);
        break;
      }
      default: {  // write
        const std::string s = Name(in, kSections, std::size(kSections));
        const std::string k = Name(in, kKeys, std::size(kKeys));
        const std::string v = in.ConsumeBool() ? std::to_string(in.ConsumeIntegral<int32_t>())
                                               : in.ConsumeRandomLengthString(24);
        std::vector<std::optional<std::string>> before;
        for (const auto& [ps, pk] : probes) before.push_back(ReadProfileKey(file, ps, pk));
        const bool existed = fs::exists(file, ec);
        const std::string old = existed ? Bytes(file) : std::string();

        const bool accepted = WriteProfileKey(file, s, k, v);
        if (!accepted) {
          if (fs::exists(file, ec) != existed) Fault("a refused write created or removed the file");
          if (existed && Bytes(file) != old) Fault("a refused write changed the file");
          break;
        }
        const std::optional<std::string> back = ReadProfileKey(file, s, k);
        if (!back) Fault("a written key does not read back");
        if (*back != AsRead(v)) Fault("a written key reads back another value");
        for (size_t i = 0; i < probes.size(); ++i) {
          const auto& [ps, pk] = probes[i];
          if (Folded(ps) == Folded(s) && Folded(pk) == Folded(k)) continue;
          if (ReadProfileKey(file, ps, pk) != before[i]) Fault("a write changed another key");
        }
        probes.emplace_back(s, k);
        break;
      }
    }
  }
  // No temporary file is left behind.
  size_t entries = 0;
  for (const auto& entry : fs::directory_iterator(Folder())) {
    (void)entry;
    ++entries;
  }
  if (entries > 1) Fault("a temporary file was left beside the settings file");
  return 0;
}
