// Platform::WritePngFile for libpng builds. The library is built only where
// the build has libpng; elsewhere the seam's default reports it missing.

#include "platform/png/png_new_file.h"

#include "platform/png/png_encode.h"

#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <string_view>
#include <vector>

namespace vizo::platform {
namespace {

bool Encode(FILE* out, const PixelView& pic, std::string& error) {
  const PngRowSource rows = [&pic](int32_t y) { return pic.Pixels + static_cast<ptrdiff_t>(y) * pic.Stride; };
  if (EncodePng(out, pic.Width, pic.Height, rows, error)) return true;
  error = "libpng: " + error;
  return false;
}

std::string Reason(int err) { return std::strerror(err); }

}  // namespace

// Exists is an answer of its own, not a failure, and leaves error untouched; only Failed comes
// with a reason.
NewFileResult WritePngNewFile(const std::string& folder, const std::string& name,
                              const PixelView& picture, std::string& error) {
  if (folder.empty()) {
    error = "There is no pictures folder";
    return NewFileResult::Failed;
  }
  // The name must stay inside the folder.
  if (name.empty() || name.front() == '.' || name.find_first_of(std::string_view("/\0", 2)) != name.npos) {
    // The ban on a leading dot also covers "." and "..", and the length 2 makes the NUL count as a
    // character to look for.
    error = "Not a file name: " + name;
    return NewFileResult::Failed;
  }
  if (!picture.Pixels || picture.Width <= 0 || picture.Height <= 0 || picture.Stride < picture.Width) {
    error = "There is no picture to save";
    return NewFileResult::Failed;
  }
  std::error_code ec;
  std::filesystem::create_directories(folder, ec);
  if (ec) {
    error = "The folder " + folder + " could not be created: " + ec.message();
    return NewFileResult::Failed;
  }
  const std::string target = folder + "/" + name;
  // This early look only saves the encoding; a file may still appear later, so the link below
  // decides.
  if (::access(target.c_str(), F_OK) == 0) return NewFileResult::Exists;

  // The temporary file shares the folder because link and rename work only within one file system.
  // mkstemp fills in the six X's in place, so temp then holds the real name.
  std::string temp = folder + "/." + name + ".XXXXXX";
  const int fd = ::mkstemp(temp.data());
  if (fd < 0) {
    error = "Could not write to " + folder + ": " + Reason(errno);
    return NewFileResult::Failed;
  }
  ::fchmod(fd, 0644);
  FILE* out = ::fdopen(fd, "wb");
  if (!out) {
    // The reason is taken before close and unlink, which may change errno. Without a stream the
    // descriptor must be closed by hand; otherwise fclose does it.
    error = "Could not write to " + folder + ": " + Reason(errno);
    ::close(fd);
    ::unlink(temp.c_str());
    return NewFileResult::Failed;
  }
  bool ok = Encode(out, picture, error);
  // fflush must come first: fsync sees only what has left the stdio buffer.
  if (ok && (std::fflush(out) != 0 || ::fsync(fd) != 0)) {
    error = "Could not write " + target + ": " + Reason(errno);
    ok = false;
  }
  // The stream is closed even after a failure, but then the first reason is kept.
  if (std::fclose(out) != 0 && ok) {
    error = "Could not write " + target + ": " + Reason(errno);
    ok = false;
  }
  if (!ok) {
    ::unlink(temp.c_str());
    return NewFileResult::Failed;
  }
  // link (or a rename that refuses to replace, where links are not allowed)
  // publishes the whole file at once, and never over one that exists.
  int rc = ::link(temp.c_str(), target.c_str());
  // Saved now, since the unlink below may overwrite errno.
  int err = rc == 0 ? 0 : errno;
  // EEXIST is final; any other failure of link gets a second try by rename. After a link, the
  // unlink removes just the spare name; after a rename, that name is already gone.
  if (rc != 0 && err != EEXIST) {
    rc = ::renameat2(AT_FDCWD, temp.c_str(), AT_FDCWD, target.c_str(), RENAME_NOREPLACE);
    err = rc == 0 ? 0 : errno;
  }
  ::unlink(temp.c_str());
  if (err == EEXIST) return NewFileResult::Exists;
  if (err != 0) {
    error = "Could not write " + target + ": " + Reason(err);
    return NewFileResult::Failed;
  }
  return NewFileResult::Written;
}

}  // namespace vizo::platform
