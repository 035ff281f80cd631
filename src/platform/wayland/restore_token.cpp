// The screen cast's restore token in a small state file beside the settings:
// ReadRestoreToken, WriteRestoreToken.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <fstream>
#include <sstream>

#include "platform/wayland/WaylandPixels.h"

namespace vizo::platform {
namespace {

// A UUID in text form has 36 characters, so this leaves ample room.
constexpr size_t kMaxToken = 256;

// The portals hand out UUIDs; anything else in the file is not ours.
bool LooksLikeToken(const std::string& t) {
  return !t.empty() && t.size() <= kMaxToken && std::all_of(t.begin(), t.end(), [](char c) {
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '-' || c == '_';
  });
}

// One write may take fewer bytes than asked, so it goes on from where the last one stopped. An
// interrupted call is repeated; a result of zero counts as failure, or the loop might not end.
bool WriteAll(int fd, const std::string& text) {
  size_t done = 0;
  while (done < text.size()) {
    const ssize_t n = ::write(fd, text.data() + done, text.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    done += static_cast<size_t>(n);
  }
  return true;
}

}  // namespace

std::string ReadRestoreToken(const std::string& path) {
  if (path.empty()) return {};
  std::ifstream f(path, std::ios::binary);
  std::string token;
  // Only the first line is read, without its newline. A missing file leaves the token empty, which
  // the check below turns down.
  std::getline(f, token);
  return LooksLikeToken(token) ? token : std::string();
}

bool WriteRestoreToken(const std::string& path, const std::string& token) {
  if (path.empty() || !LooksLikeToken(token)) return false;
  const size_t slash = path.rfind('/');
  // Makes only the last directory level. The result is ignored because the directory usually
  // exists; if it is really missing, the open below fails.
  if (slash != std::string::npos && slash > 0) ::mkdir(path.substr(0, slash).c_str(), 0700);
  // In the same directory, so that the rename stays within one file system and replaces the old
  // file in one step.
  const std::string temp = path + ".new";
  const int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOFOLLOW, 0600);
  if (fd < 0) return false;
  // The data must reach the disk before the rename, or a crash could leave the new name on an
  // incomplete file.
  const bool written = WriteAll(fd, token + "\n") && ::fsync(fd) == 0;
  // The close stands first so that it runs even when writing failed.
  if (::close(fd) != 0 || !written || ::rename(temp.c_str(), path.c_str()) != 0) {
    ::unlink(temp.c_str());
    return false;
  }
  return true;
}

}  // namespace vizo::platform
