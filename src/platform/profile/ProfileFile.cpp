#include "platform/profile/ProfileFile.h"

#include <atomic>
#include <cerrno>
#include <chrono>
#include <fstream>
#include <system_error>
#include <thread>

#ifdef _WIN32
#include <fcntl.h>
#include <io.h>
#include <process.h>
#include <sys/stat.h>
#include <windows.h>
#else
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace vizo::platform {
namespace {

namespace fs = std::filesystem;

bool IsBlank(char c) { return c == ' ' || c == '\t'; }

std::string_view TrimLeft(std::string_view s) {
  while (!s.empty() && IsBlank(s.front())) s.remove_prefix(1);
  return s;
}

std::string_view Trim(std::string_view s) {
  s = TrimLeft(s);
  while (!s.empty() && IsBlank(s.back())) s.remove_suffix(1);
  return s;
}

char LowerAscii(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

bool SameName(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i)
    if (LowerAscii(a[i]) != LowerAscii(b[i])) return false;
  return true;
}

// Names and values are single lines of text.
bool OneLine(std::string_view s) { return s.find_first_of(std::string_view("\r\n\0", 3)) == s.npos; }

// A section name that reads back as the same section.
bool SectionOk(std::string_view section) {
  const std::string_view name = Trim(section);
  return !name.empty() && OneLine(name) && name.find(']') == name.npos;
}

// A key that reads back as the same key: not a comment, not a section line.
bool KeyOk(std::string_view key) {
  const std::string_view name = Trim(key);
  return !name.empty() && OneLine(name) && name.find('=') == name.npos && name.front() != ';' &&
         name.front() != '[';
}

constexpr std::string_view kBom = "\xEF\xBB\xBF";

size_t BomLength(std::string_view text) { return text.substr(0, kBom.size()) == kBom ? kBom.size() : 0; }

// One line of the text: its content [begin, end) without the line end, and
// the start of the next line.
struct Line {
  size_t begin = 0, end = 0, next = 0;
};

bool Terminated(std::string_view text, const Line& line) { return line.next > 0 && text[line.next - 1] == '\n'; }

enum class Kind { Other, Section, Key };

struct Parsed {
  Kind kind = Kind::Other;
  std::string_view name, value;
};

Parsed Classify(std::string_view content) {
  const std::string_view s = TrimLeft(content);
  if (s.empty() || s.front() == ';') return {};
  if (s.front() == '[') {
    const size_t close = s.find(']');
    if (close == s.npos) return {};
    return {Kind::Section, Trim(s.substr(1, close - 1)), {}};
  }
  const size_t eq = s.find('=');
  if (eq == s.npos) return {};
  return {Kind::Key, Trim(s.substr(0, eq)), Trim(s.substr(eq + 1))};
}

// Where section and key are in the text: the first section of that name and
// the first key of that name within it.
struct Spot {
  std::optional<Line> header, lastKey, key;
  std::string_view keyName, value;
};

Spot Locate(std::string_view text, std::string_view section, std::string_view key) {
  section = Trim(section);
  key = Trim(key);
  Spot spot;
  size_t pos = BomLength(text);
  while (pos < text.size()) {
    Line line;
    line.begin = pos;
    const size_t lf = text.find('\n', pos);
    line.end = lf == text.npos ? text.size() : lf;
    line.next = lf == text.npos ? text.size() : lf + 1;
    if (line.end > line.begin && text[line.end - 1] == '\r') --line.end;
    pos = line.next;

    const Parsed p = Classify(text.substr(line.begin, line.end - line.begin));
    if (p.kind == Kind::Section) {
      if (spot.header) break;  // the section ends here; a duplicate of it later does not count
      if (SameName(p.name, section)) spot.header = line;
    } else if (p.kind == Kind::Key && spot.header) {
      spot.lastKey = line;
      if (!spot.key && SameName(p.name, key)) {
        spot.key = line;
        spot.keyName = p.name;
        spot.value = p.value;
      }
    }
  }
  return spot;
}

std::string_view StripQuotes(std::string_view v) {
  if (v.size() >= 2 && (v.front() == '"' || v.front() == '\'') && v.back() == v.front())
    return v.substr(1, v.size() - 2);
  return v;
}

// The file's own line end, from its first line; CR LF when it has none yet.
std::string_view LineEnd(std::string_view text) {
  const size_t lf = text.find('\n');
  if (lf == text.npos) return "\r\n";
  return lf > 0 && text[lf - 1] == '\r' ? "\r\n" : "\n";
}

std::string Updated(std::string_view text, std::string_view section, std::string_view key,
                     std::string_view value) {
  const Spot spot = Locate(text, section, key);
  const std::string_view eol = LineEnd(text);
  std::string out;
  out.reserve(text.size() + section.size() + key.size() + value.size() + 8);
  if (spot.key) {
    // Keep the name as the file spells it.
    out.append(text.substr(0, spot.key->begin));
    out.append(spot.keyName).append("=").append(value);
    out.append(text.substr(spot.key->end));
  } else if (spot.header) {
    const Line after = spot.lastKey ? *spot.lastKey : *spot.header;
    out.append(text.substr(0, after.next));
    if (!Terminated(text, after)) out.append(eol);
    out.append(Trim(key)).append("=").append(value).append(eol);
    out.append(text.substr(after.next));
  } else {
    out.append(text);
    if (text.size() > BomLength(text) && text.back() != '\n') out.append(eol);
    out.append("[").append(Trim(section)).append("]").append(eol);
    out.append(Trim(key)).append("=").append(value).append(eol);
  }
  return out;
}

// The whole file, or false when it cannot be read or is larger than we load.
bool LoadText(const fs::path& file, std::string& text) {
  std::ifstream in(file, std::ios::binary);
  if (!in) return false;
  in.seekg(0, std::ios::end);
  const std::streamoff size = in.tellg();
  if (size < 0 || static_cast<std::uintmax_t>(size) > kMaxProfileFileSize) return false;
  in.seekg(0, std::ios::beg);
  text.clear();
  // Read in pieces up to the limit, in case the file grows meanwhile.
  char chunk[65536];
  while (in.read(chunk, sizeof chunk) || in.gcount() > 0) {
    text.append(chunk, static_cast<size_t>(in.gcount()));
    if (text.size() > kMaxProfileFileSize) return false;
  }
  return !in.bad();
}

// Read-only in the Windows sense (no write permission at all) is refused even
// for the superuser, who could otherwise write anything.
bool Writable([[maybe_unused]] const fs::path& file, fs::perms perms) {
  constexpr fs::perms anyWrite = fs::perms::owner_write | fs::perms::group_write | fs::perms::others_write;
  if ((perms & anyWrite) == fs::perms::none) return false;
#ifndef _WIN32
  if (::access(file.c_str(), W_OK) != 0) return false;
#endif
  return true;
}

// The little the safe replacement needs of the system.
#ifdef _WIN32
int OpenNew(const fs::path& p) {
  return ::_wopen(p.c_str(), _O_WRONLY | _O_CREAT | _O_EXCL | _O_BINARY, _S_IREAD | _S_IWRITE);
}
bool WriteAll(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    const unsigned piece = bytes.size() > (1u << 30) ? (1u << 30) : static_cast<unsigned>(bytes.size());
    const int n = ::_write(fd, bytes.data(), piece);
    if (n <= 0) return false;
    bytes.remove_prefix(static_cast<size_t>(n));
  }
  return true;
}
bool KeepMode(int, fs::perms) { return true; }  // a file we may write has no mode beyond that
bool Sync(int fd) { return ::_commit(fd) == 0; }
bool Close(int fd) { return ::_close(fd) == 0; }
bool ReplaceWith(const fs::path& from, const fs::path& to) {
  return ::MoveFileExW(from.c_str(), to.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH) != 0;
}
void SyncFolder(const fs::path&) {}
unsigned long ProcessId() { return static_cast<unsigned long>(::_getpid()); }
#else
int OpenNew(const fs::path& p) { return ::open(p.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666); }
bool WriteAll(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t n = ::write(fd, bytes.data(), bytes.size());
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    bytes.remove_prefix(static_cast<size_t>(n));
  }
  return true;
}
bool KeepMode(int fd, fs::perms perms) {
  return ::fchmod(fd, static_cast<mode_t>(perms & fs::perms::all)) == 0;
}
bool Sync(int fd) {
  int r;
  do r = ::fsync(fd);
  while (r != 0 && errno == EINTR);
  return r == 0;
}
bool Close(int fd) { return ::close(fd) == 0; }
bool ReplaceWith(const fs::path& from, const fs::path& to) { return ::rename(from.c_str(), to.c_str()) == 0; }
// Makes the rename itself durable; the new file is complete either way.
void SyncFolder(const fs::path& folder) {
  const int fd = ::open(folder.empty() ? "." : folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return;
  (void)::fsync(fd);
  ::close(fd);
}
unsigned long ProcessId() { return static_cast<unsigned long>(::getpid()); }
#endif

// Fills why with the system's words for err; always false.
bool Refused(std::string* why, int err) {
  if (why) *why = err ? std::generic_category().message(err) : std::string();
  return false;
}

// Writes bytes to a new file beside target and renames it over target, so
// that target is at every moment either the old file or the new one.
bool ReplaceWhole(const fs::path& target, std::string_view bytes, std::optional<fs::perms> keep, std::string* why) {
  static std::atomic<unsigned> counter{0};
  const fs::path folder = target.parent_path();
  fs::path temp;
  int fd = -1;
  for (int attempt = 0; attempt < 16 && fd < 0; ++attempt) {
    const auto stamp = std::chrono::steady_clock::now().time_since_epoch().count();
    fs::path name = ".";
    name += target.filename();
    std::string suffix = ".";
    suffix += std::to_string(ProcessId());
    suffix += '-';
    suffix += std::to_string(counter++);
    suffix += '-';
    suffix += std::to_string(static_cast<unsigned long long>(stamp) % 1000000u);
    suffix += ".tmp";
    name += suffix;
    temp = folder / name;
    fd = OpenNew(temp);
    if (fd < 0 && errno != EEXIST) return Refused(why, errno);
  }
  if (fd < 0) return Refused(why, EEXIST);

  errno = 0;
  bool ok = WriteAll(fd, bytes) && (!keep || KeepMode(fd, *keep)) && Sync(fd);
  int err = ok ? 0 : (errno ? errno : EIO);
  if (!Close(fd) && ok) {
    ok = false;
    err = errno;
  }
  if (ok && !ReplaceWith(temp, target)) {
    ok = false;
#ifdef _WIN32
    err = EACCES;
#else
    err = errno;
#endif
  }
  if (!ok) {
    std::error_code ec;
    fs::remove(temp, ec);
    return Refused(why, err);
  }
  SyncFolder(folder);
  return true;
}

}  // namespace

fs::path PathFromUtf8(std::string_view utf8) {
  return fs::path(std::u8string(reinterpret_cast<const char8_t*>(utf8.data()), utf8.size()));
}

std::optional<std::string> ReadProfileKey(const fs::path& file, std::string_view section, std::string_view key) {
  if (!SectionOk(section) || !KeyOk(key)) return std::nullopt;
  std::error_code ec;
  if (!fs::is_regular_file(file, ec)) return std::nullopt;
  std::string text;
  if (!LoadText(file, text)) return std::nullopt;
  const Spot spot = Locate(text, section, key);
  if (!spot.key) return std::nullopt;
  return std::string(StripQuotes(spot.value));
}

namespace {

// What writing into file starts from: the file behind a link, its text and
// mode (none for a new file, whose folder is made here).
struct Base {
  fs::path target;
  std::string text;
  std::optional<fs::perms> keep;
};

bool LoadBase(const fs::path& file, Base& base, std::string* why) {
  std::error_code ec;
  base.target = file;
  // Write through a link the user made, so it stays a link.
  if (fs::is_symlink(base.target, ec)) {
    base.target = fs::canonical(base.target, ec);
    if (ec) return Refused(why, ec.value());
  }
  const fs::file_status status = fs::status(base.target, ec);
  if (status.type() == fs::file_type::not_found) {
    const fs::path folder = base.target.parent_path();
    if (!folder.empty()) {
      fs::create_directories(folder, ec);
      if (ec) return Refused(why, ec.value());
    }
    return true;
  }
  if (status.type() != fs::file_type::regular) return Refused(why, EISDIR);
  if (!Writable(base.target, status.permissions())) return Refused(why, EACCES);
  errno = 0;
  if (!LoadText(base.target, base.text)) return Refused(why, errno ? errno : EFBIG);
  base.keep = status.permissions();
  return true;
}

bool NamesOk(std::string_view section, std::string_view key, std::string_view value, std::string* why) {
  if (SectionOk(section) && KeyOk(key) && OneLine(value)) return true;
  return Refused(why, EINVAL);
}

// Waits this long for another process's update of the same file.
constexpr auto kLockWait = std::chrono::seconds(5);

}  // namespace

bool WriteProfileKey(const fs::path& file, std::string_view section, std::string_view key,
                     std::string_view value, std::string* why) {
  if (!NamesOk(section, key, value, why)) return false;
  Base base;
  if (!LoadBase(file, base, why)) return false;
  const std::string updated = Updated(base.text, section, key, value);
  if (updated.size() > kMaxProfileFileSize) return Refused(why, EFBIG);
  return ReplaceWhole(base.target, updated, base.keep, why);
}

ProfileUpdate::ProfileUpdate(fs::path file) : file_(std::move(file)) {}

ProfileUpdate::~ProfileUpdate() { Unlock(); }

bool ProfileUpdate::Open(std::string* why) {
  if (opened_) return true;
  std::error_code ec;
  const fs::path folder = file_.parent_path();
  if (!folder.empty()) {
    fs::create_directories(folder, ec);
    if (ec) return Refused(why, ec.value());
  }
  // The folder itself is the lock, so nothing is left beside the file.
  // Without it (a file system that has no such locks) the update still goes
  // on: it is one replacement either way, only a second saver is not kept out.
#ifndef _WIN32
  const auto until = std::chrono::steady_clock::now() + kLockWait;
  const int fd = ::open(folder.empty() ? "." : folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd >= 0) {
    int r;
    while ((r = ::flock(fd, LOCK_EX | LOCK_NB)) != 0 && errno == EWOULDBLOCK &&
           std::chrono::steady_clock::now() < until) {
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    lock_ = fd;
  }
#endif
  Base base;
  if (!LoadBase(file_, base, why)) return false;
  target_ = base.target;
  text_ = std::move(base.text);
  keep_ = base.keep;
  opened_ = true;
  return true;
}

void ProfileUpdate::Unlock() {
  if (lock_ == -1) return;
  // Closing releases the lock.
#ifndef _WIN32
  ::close(static_cast<int>(lock_));
#endif
  lock_ = -1;
}

std::optional<std::string> ProfileUpdate::Read(std::string_view section, std::string_view key) {
  if (!opened_) return ReadProfileKey(file_, section, key);
  if (!SectionOk(section) || !KeyOk(key)) return std::nullopt;
  const Spot spot = Locate(text_, section, key);
  if (!spot.key) return std::nullopt;
  return std::string(StripQuotes(spot.value));
}

bool ProfileUpdate::Write(std::string_view section, std::string_view key, std::string_view value,
                          std::string* why) {
  if (!NamesOk(section, key, value, why) || !Open(why)) return false;
  std::string updated = Updated(text_, section, key, value);
  if (updated.size() > kMaxProfileFileSize) return Refused(why, EFBIG);
  text_ = std::move(updated);
  changed_ = true;
  return true;
}

bool ProfileUpdate::Commit(std::string* why) {
  const bool ok = !changed_ || ReplaceWhole(target_, text_, keep_, why);
  changed_ = false;
  Unlock();
  return ok;
}

std::optional<std::string> ProfileFileStore::Read(const std::optional<fs::path>& file, std::string_view section,
                                                  std::string_view key) {
  if (!file) return std::nullopt;
  const auto it = updates_.find(*file);
  return it != updates_.end() ? it->second->Read(section, key) : ReadProfileKey(*file, section, key);
}

bool ProfileFileStore::Write(const std::optional<fs::path>& file, std::string_view section, std::string_view key,
                             std::string_view value) {
  error_.clear();
  if (!file) return false;  // no place for it: nothing the system could say
  const auto it = updates_.find(*file);
  return it != updates_.end() ? it->second->Write(section, key, value, &error_)
                              : WriteProfileKey(*file, section, key, value, &error_);
}

void ProfileFileStore::Refuse(int err) { Refused(&error_, err); }

void ProfileFileStore::BeginUpdate(const std::optional<fs::path>& file) {
  if (file && !updates_.count(*file)) updates_[*file] = std::make_unique<ProfileUpdate>(*file);
}

bool ProfileFileStore::EndUpdate(const std::optional<fs::path>& file) {
  if (!file) return true;
  const auto it = updates_.find(*file);
  if (it == updates_.end()) return true;
  std::unique_ptr<ProfileUpdate> update = std::move(it->second);
  updates_.erase(it);
  error_.clear();
  return update->Commit(&error_);
}

}  // namespace vizo::platform
