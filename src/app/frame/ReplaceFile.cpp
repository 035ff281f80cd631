#include "app/frame/ReplaceFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>

#include "app/frame/FrameError.h"

namespace vizo::app {
namespace {

std::string FolderOf(const std::string& path) {
  const size_t slash = path.find_last_of('/');
  if (slash == std::string::npos) return ".";
  if (slash == 0) return "/";
  return path.substr(0, slash);
}

mode_t NewFileMode() {
  const mode_t mask = ::umask(0);
  ::umask(mask);
  return 0666 & ~mask;
}

// Runs write on f and closes it; the reason of the first failure, or "".
std::string WriteAndClose(std::FILE* f, int fd, mode_t* mode,
                          const std::function<std::string(std::FILE*)>& write, const std::string& temp) {
  std::string error;
  try {
    error = write(f);
  } catch (...) {
    std::fclose(f);
    if (!temp.empty()) ::unlink(temp.c_str());
    throw;
  }
  if (error.empty() && std::fflush(f) != 0) error = std::strerror(errno);
  if (error.empty() && mode && ::fchmod(fd, *mode) != 0) error = std::strerror(errno);
  if (error.empty() && mode && ::fsync(fd) != 0) error = std::strerror(errno);
  if (std::fclose(f) != 0 && error.empty()) error = std::strerror(errno);
  return error;
}

}  // namespace

void ReplaceFile(const std::string& path, const std::function<std::string(std::FILE*)>& write) {
  const auto fail = [&](const std::string& why) { throw FrameError("cannot write " + path + ": " + why); };

  // Through a symbolic link the file it names is replaced, not the link.
  std::string target = path;
  struct stat link {};
  if (::lstat(path.c_str(), &link) == 0 && S_ISLNK(link.st_mode)) {
    std::error_code ec;
    const std::filesystem::path real = std::filesystem::canonical(path, ec);
    if (!ec) target = real.string();
  }

  mode_t mode = NewFileMode();
  struct stat existing {};
  if (::stat(target.c_str(), &existing) == 0) {
    if (S_ISDIR(existing.st_mode)) fail(std::strerror(EISDIR));
    if (!S_ISREG(existing.st_mode)) {
      // A device or pipe (/dev/null, /dev/stdout) is written as it is: renaming
      // a file over it would replace the device node itself.
      std::FILE* f = std::fopen(target.c_str(), "wb");
      if (!f) fail(std::strerror(errno));
      const std::string error = WriteAndClose(f, ::fileno(f), nullptr, write, "");
      if (!error.empty()) fail(error);
      return;
    }
    // Replacing the file through its folder would bypass its own write protection.
    // A file nobody may write is refused even for the superuser, whom access() lets by.
    if ((existing.st_mode & 0222) == 0) fail(std::strerror(EACCES));
    if (::access(target.c_str(), W_OK) != 0) fail(std::strerror(errno));
    mode = existing.st_mode & 07777;
  }

  std::string temp = FolderOf(target) + "/.vizo-frame-XXXXXX";
  const int fd = ::mkstemp(temp.data());
  if (fd < 0) fail(std::strerror(errno));
  std::string error;
  std::FILE* f = ::fdopen(fd, "wb");
  if (!f) {
    error = std::strerror(errno);
    ::close(fd);
  } else {
    error = WriteAndClose(f, fd, &mode, write, temp);
  }
  if (error.empty() && std::rename(temp.c_str(), target.c_str()) != 0) error = std::strerror(errno);
  if (!error.empty()) {
    ::unlink(temp.c_str());
    fail(error);
  }
}

}  // namespace vizo::app
