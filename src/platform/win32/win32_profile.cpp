// Win32 settings store: Platform::ReadProfileString and WriteProfileString,
// over the system's profile-string functions with UTF-16 text.
#include <windows.h>

#include <string_view>
#include <vector>

#include "platform/win32/Win32Pixels.h"

namespace vizo::platform::win32 {
namespace {

bool OneLine(std::wstring_view s) { return s.find_first_of(std::wstring_view(L"\r\n\0", 3)) == s.npos; }

std::wstring_view Trim(std::wstring_view s) {
  while (!s.empty() && (s.front() == L' ' || s.front() == L'\t')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == L' ' || s.back() == L'\t')) s.remove_suffix(1);
  return s;
}

// Texts the file format can hold so that they read back as written: a line
// break would start a section or key of the caller's choosing.
bool SectionOk(std::wstring_view section) {
  const std::wstring_view name = Trim(section);
  return !name.empty() && OneLine(section) && name.find(L']') == name.npos;
}

bool KeyOk(std::wstring_view key) {
  const std::wstring_view name = Trim(key);
  return !name.empty() && OneLine(key) && name.find(L'=') == name.npos && name.front() != L';' &&
         name.front() != L'[';
}

bool Ascii(std::wstring_view s) {
  for (wchar_t c : s)
    if (c > 0x7F) return false;
  return true;
}

// True when the ANSI code page holds every character of s exactly (no best-fit
// look-alikes, no '?').
bool FitsAnsiCodePage(std::wstring_view s) {
  if (s.empty() || GetACP() == CP_UTF8) return true;  // UTF-8 holds everything (and takes no usedDefault)
  BOOL usedDefault = FALSE;
  const int n = WideCharToMultiByte(CP_ACP, WC_NO_BEST_FIT_CHARS, s.data(), static_cast<int>(s.size()),
                                    nullptr, 0, nullptr, &usedDefault);
  return n > 0 && !usedDefault;
}

enum class FileText { Missing, Unicode, Ansi };

FileText TextOf(const std::wstring& path) {
  HANDLE h = CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                         nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (h == INVALID_HANDLE_VALUE) {
    const DWORD err = GetLastError();
    return err == ERROR_FILE_NOT_FOUND || err == ERROR_PATH_NOT_FOUND ? FileText::Missing : FileText::Ansi;
  }
  unsigned char bom[2] = {};
  DWORD got = 0;
  const BOOL ok = ReadFile(h, bom, sizeof bom, &got, nullptr);
  CloseHandle(h);
  return ok && got == 2 && bom[0] == 0xFF && bom[1] == 0xFE ? FileText::Unicode : FileText::Ansi;
}

// A new file that starts with the UTF-16 byte-order mark, which makes the
// profile functions keep it in UTF-16. False when it exists or cannot be made.
bool CreateUnicodeFile(const std::wstring& path) {
  HANDLE h = CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (h == INVALID_HANDLE_VALUE) return false;
  static const unsigned char bom[2] = {0xFF, 0xFE};
  DWORD put = 0;
  const BOOL ok = WriteFile(h, bom, sizeof bom, &put, nullptr) && put == sizeof bom;
  CloseHandle(h);
  if (!ok) DeleteFileW(path.c_str());
  return ok;
}

}  // namespace

std::optional<std::wstring> Widen(std::string_view utf8) {
  if (utf8.empty()) return std::wstring();
  if (utf8.size() > 0x7FFFFFFF) return std::nullopt;
  const int n = MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, utf8.data(), static_cast<int>(utf8.size()),
                                    nullptr, 0);
  if (n <= 0) return std::nullopt;
  std::wstring out(static_cast<size_t>(n), L'\0');
  MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, utf8.data(), static_cast<int>(utf8.size()), out.data(), n);
  return out;
}

std::string Narrow(std::wstring_view utf16) {
  if (utf16.empty()) return {};
  const int n = WideCharToMultiByte(CP_UTF8, 0, utf16.data(), static_cast<int>(utf16.size()), nullptr, 0,
                                    nullptr, nullptr);
  if (n <= 0) return {};
  std::string out(static_cast<size_t>(n), '\0');
  WideCharToMultiByte(CP_UTF8, 0, utf16.data(), static_cast<int>(utf16.size()), out.data(), n, nullptr, nullptr);
  return out;
}

std::optional<std::wstring> Win32Profile::PathOf(const std::string& file) const {
  // A plain name only: a folder, a drive or ".." would move the store elsewhere.
  if (file.empty() || file == "." || file.find("..") != file.npos ||
      file.find_first_of(std::string_view("/\\:\0", 4)) != file.npos)
    return std::nullopt;
  const std::optional<std::wstring> name = Widen(file);
  if (!name) return std::nullopt;
  std::wstring folder;
  if (folder_.empty()) {
    wchar_t buf[MAX_PATH];
    const UINT n = GetWindowsDirectoryW(buf, MAX_PATH);
    if (n == 0 || n >= MAX_PATH) return std::nullopt;
    folder.assign(buf, n);
  } else {
    const std::optional<std::wstring> f = Widen(folder_);
    if (!f) return std::nullopt;
    folder = *f;
  }
  if (!folder.empty() && folder.back() != L'\\' && folder.back() != L'/') folder += L'\\';
  return folder + *name;
}

std::optional<std::string> Win32Profile::ReadProfileString(const std::string& file, const std::string& section,
                                                           const std::string& key) {
  const std::optional<std::wstring> path = PathOf(file);
  const std::optional<std::wstring> s = Widen(section), k = Widen(key);
  if (!path || !s || !k || !OneLine(*s) || !OneLine(*k)) return std::nullopt;

  // The functions answer a missing key with the default. An empty default
  // tells a non-empty value at once; an empty answer is asked again with a
  // default that is not empty, which only a missing key returns.
  auto read = [&](const wchar_t* fallback) -> std::optional<std::wstring> {
    std::vector<wchar_t> buf(256);
    for (;;) {
      const DWORD got = GetPrivateProfileStringW(s->c_str(), k->c_str(), fallback, buf.data(),
                                                 static_cast<DWORD>(buf.size()), path->c_str());
      // A full buffer may hold a cut value: ask again with more room.
      if (got + 1 < buf.size()) return std::wstring(buf.data(), got);
      if (buf.size() >= (16u << 20)) return std::nullopt;
      buf.resize(buf.size() * 4);
    }
  };
  const std::optional<std::wstring> first = read(L"");
  if (!first) return std::nullopt;
  if (!first->empty()) return Narrow(*first);
  const std::optional<std::wstring> second = read(L"?");
  if (!second || !second->empty()) return std::nullopt;
  return std::string();
}

bool Win32Profile::WriteProfileString(const std::string& file, const std::string& section, const std::string& key,
                                      const std::string& value) {
  const std::optional<std::wstring> path = PathOf(file);
  const std::optional<std::wstring> s = Widen(section), k = Widen(key), v = Widen(value);
  if (!path || !s || !k || !v || !SectionOk(*s) || !KeyOk(*k) || !OneLine(*v)) return false;

  // A file the system makes itself is in the ANSI code page, which would turn
  // any character it lacks into a look-alike or '?': such text goes into a
  // UTF-16 file, and into an existing ANSI file not at all.
  bool created = false;
  if (!Ascii(*s) || !Ascii(*k) || !Ascii(*v)) {
    switch (TextOf(*path)) {
      case FileText::Missing:
        created = CreateUnicodeFile(*path);
        if (!created) return false;
        break;
      case FileText::Unicode:
        break;
      case FileText::Ansi:
        if (!FitsAnsiCodePage(*s) || !FitsAnsiCodePage(*k) || !FitsAnsiCodePage(*v)) return false;
        break;
    }
  }
  if (WritePrivateProfileStringW(s->c_str(), k->c_str(), v->c_str(), path->c_str())) return true;
  if (created) DeleteFileW(path->c_str());
  return false;
}

}  // namespace vizo::platform::win32
