// Win32 pictures and clipboard: Platform::PicturesFolder, WritePngFile,
// SetClipboardImage, SetClipboardText and LocalNow. PNG files come from the
// Windows Imaging Component.
#include <windows.h>
#include <objbase.h>
#include <shlobj.h>
#include <shlwapi.h>
#include <wincodec.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <limits>
#include <new>
#include <string_view>
#include <vector>

#include "platform/win32/win32_backend.h"

namespace vizo::platform::win32 {
namespace {

// Releases a COM interface when it goes out of scope.
template <class T>
class Com {
 public:
  Com() = default;
  ~Com() {
    if (p_) p_->Release();
  }
  Com(const Com&) = delete;
  Com& operator=(const Com&) = delete;
  T* operator->() const { return p_; }
  T* get() const { return p_; }
  T** out() { return &p_; }

 private:
  T* p_ = nullptr;
};

// The system's text for an error code, on one line, or its number.
std::string Reason(DWORD code) {
  wchar_t* text = nullptr;
  const DWORD n = FormatMessageW(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM |
                                     FORMAT_MESSAGE_IGNORE_INSERTS,
                                 nullptr, code, 0, reinterpret_cast<wchar_t*>(&text), 0, nullptr);
  std::wstring line = n && text ? std::wstring(text, n) : std::wstring();
  if (text) LocalFree(text);
  std::replace_if(line.begin(), line.end(), [](wchar_t c) { return c == L'\r' || c == L'\n'; }, L' ');
  while (!line.empty() && (line.back() == L' ' || line.back() == L'.')) line.pop_back();
  if (!line.empty()) return Narrow(line);
  char number[32];
  std::snprintf(number, sizeof number, "error 0x%08lX", static_cast<unsigned long>(code));
  return number;
}

std::string Reason(HRESULT hr) {
  // A Win32 error wrapped as an HRESULT reads better as the error itself.
  if (HRESULT_FACILITY(hr) == FACILITY_WIN32) return Reason(static_cast<DWORD>(HRESULT_CODE(hr)));
  return Reason(static_cast<DWORD>(hr));
}

bool ComReady() {
  // Once for the backend's thread; another model chosen before us works too.
  static const HRESULT hr = CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED | COINIT_DISABLE_OLE1DDE);
  return SUCCEEDED(hr) || hr == RPC_E_CHANGED_MODE;
}

// A name that stays inside its folder and that the file system takes.
bool PlainFileName(const std::wstring& name) {
  if (name.empty() || name.front() == L'.' || name.back() == L'.' || name.back() == L' ') return false;
  for (wchar_t c : name) {
    if (c < 32 || std::wstring_view(L"\\/:*?\"<>|").find(c) != std::wstring_view::npos) return false;
  }
  return true;
}

bool Usable(const PixelView& p) {
  return p.Pixels && p.Width > 0 && p.Height > 0 && p.Stride >= p.Width;
}

// Encodes picture as an 8-bit RGB PNG into out.
HRESULT EncodePng(IStream* out, const PixelView& picture) {
  Com<IWICImagingFactory> factory;
  HRESULT hr = CoCreateInstance(CLSID_WICImagingFactory, nullptr, CLSCTX_INPROC_SERVER,
                                IID_PPV_ARGS(factory.out()));
  if (FAILED(hr)) return hr;
  Com<IWICBitmapEncoder> encoder;
  if (FAILED(hr = factory->CreateEncoder(GUID_ContainerFormatPng, nullptr, encoder.out()))) return hr;
  if (FAILED(hr = encoder->Initialize(out, WICBitmapEncoderNoCache))) return hr;
  Com<IWICBitmapFrameEncode> frame;
  if (FAILED(hr = encoder->CreateNewFrame(frame.out(), nullptr))) return hr;
  if (FAILED(hr = frame->Initialize(nullptr))) return hr;
  if (FAILED(hr = frame->SetSize(static_cast<UINT>(picture.Width), static_cast<UINT>(picture.Height)))) return hr;
  WICPixelFormatGUID format = GUID_WICPixelFormat24bppBGR;
  if (FAILED(hr = frame->SetPixelFormat(&format))) return hr;
  // Anything else would need a converter; the PNG encoder has always taken it.
  if (!IsEqualGUID(format, GUID_WICPixelFormat24bppBGR)) return WINCODEC_ERR_UNSUPPORTEDPIXELFORMAT;

  // A band of rows at a time keeps the copy small for big windows.
  const size_t stride = (static_cast<size_t>(picture.Width) * 3 + 3) & ~size_t{3};
  const int32_t band = std::max<int32_t>(1, static_cast<int32_t>(std::min<size_t>(64, (1u << 24) / stride)));
  std::vector<BYTE> bytes(stride * static_cast<size_t>(std::min(band, picture.Height)));
  for (int32_t y0 = 0; y0 < picture.Height; y0 += band) {
    const int32_t rows = std::min(band, picture.Height - y0);
    for (int32_t r = 0; r < rows; ++r) {
      const uint32_t* words = picture.Pixels + static_cast<ptrdiff_t>(y0 + r) * picture.Stride;
      BYTE* line = bytes.data() + static_cast<size_t>(r) * stride;
      for (int32_t x = 0; x < picture.Width; ++x) {
        line[3 * x] = static_cast<BYTE>(words[x]);
        line[3 * x + 1] = static_cast<BYTE>(words[x] >> 8);
        line[3 * x + 2] = static_cast<BYTE>(words[x] >> 16);
      }
    }
    hr = frame->WritePixels(static_cast<UINT>(rows), static_cast<UINT>(stride),
                            static_cast<UINT>(stride * static_cast<size_t>(rows)), bytes.data());
    if (FAILED(hr)) return hr;
  }
  if (FAILED(hr = frame->Commit())) return hr;
  if (FAILED(hr = encoder->Commit())) return hr;
  return out->Commit(STGC_DEFAULT);
}

// Opens the clipboard for owner; another program may hold it for a moment.
bool OpenClipboardFor(HWND owner, std::string& error) {
  for (int attempt = 0; attempt < 10; ++attempt) {
    if (OpenClipboard(owner)) return true;
    Sleep(20);
  }
  error = "The clipboard is in use by another program";
  return false;
}

struct ClipboardItem {
  UINT format;
  HGLOBAL data;  // a GlobalAlloc block
};

// Hands the items to the clipboard, replacing what it held; every block the
// clipboard does not take is freed here. The first item is the one that
// must get there; the others are offered beside it.
bool PutOnClipboard(HWND owner, const std::vector<ClipboardItem>& items, std::string& error) {
  auto freeFrom = [&](size_t i) {
    for (; i < items.size(); ++i) GlobalFree(items[i].data);
  };
  if (!OpenClipboardFor(owner, error)) {
    freeFrom(0);
    return false;
  }
  bool ok = EmptyClipboard() != FALSE;
  DWORD code = ok ? 0 : GetLastError();
  size_t taken = 0;
  if (ok) {
    for (; taken < items.size(); ++taken) {
      if (SetClipboardData(items[taken].format, items[taken].data)) continue;
      if (taken == 0) {
        ok = false;
        code = GetLastError();
      }
      break;
    }
  }
  CloseClipboard();
  freeFrom(taken);
  if (!ok) error = "The clipboard refused the data: " + Reason(code);
  return ok;
}

bool PutOnClipboard(HWND owner, UINT format, HGLOBAL data, std::string& error) {
  return PutOnClipboard(owner, std::vector<ClipboardItem>{{format, data}}, error);
}

// The picture as PNG bytes in a GlobalAlloc block for the clipboard, or null.
HGLOBAL PngBlock(const PixelView& picture) {
  if (!ComReady()) return nullptr;
  Com<IStream> stream;
  if (FAILED(CreateStreamOnHGlobal(nullptr, FALSE, stream.out()))) return nullptr;
  HGLOBAL block = nullptr;
  HRESULT hr = GetHGlobalFromStream(stream.get(), &block);
  if (SUCCEEDED(hr)) {
    try {
      hr = EncodePng(stream.get(), picture);
    } catch (const std::bad_alloc&) {
      hr = E_OUTOFMEMORY;
    }
  }
  STATSTG stat{};
  if (SUCCEEDED(hr)) hr = stream->Stat(&stat, STATFLAG_NONAME);
  if (FAILED(hr)) {
    if (block) GlobalFree(block);
    return nullptr;
  }
  // The block may be larger than what was written; a reader takes its size.
  if (HGLOBAL fitted = GlobalReAlloc(block, static_cast<SIZE_T>(stat.cbSize.QuadPart), GMEM_MOVEABLE))
    block = fitted;
  return block;
}

// Renames a new file, without replacing one; a scanner or sync client that
// opened the new file meanwhile holds it for a moment. 0 or the error.
DWORD MoveNew(const wchar_t* from, const wchar_t* to, int attempts, DWORD pauseMs) {
  for (int attempt = 1;; ++attempt) {
    if (MoveFileExW(from, to, MOVEFILE_WRITE_THROUGH)) return 0;
    const DWORD code = GetLastError();
    if ((code != ERROR_SHARING_VIOLATION && code != ERROR_ACCESS_DENIED && code != ERROR_LOCK_VIOLATION) ||
        attempt >= attempts)
      return code;
    Sleep(pauseMs);
  }
}

// Removes a file that others may hold for a moment, as MoveNew waits for them.
void DeleteNew(const wchar_t* file) {
  for (int attempt = 0; attempt < 10 && !DeleteFileW(file); ++attempt) {
    const DWORD code = GetLastError();
    if (code != ERROR_SHARING_VIOLATION && code != ERROR_ACCESS_DENIED && code != ERROR_LOCK_VIOLATION) return;
    Sleep(50);
  }
}

}  // namespace

uint32_t MoveNewFile(const wchar_t* from, const wchar_t* to, int attempts, uint32_t pauseMs) {
  return MoveNew(from, to, attempts, pauseMs);
}

// ---- files

std::string Win32Backend::PicturesFolder() {
  // The folder may not exist yet: it is made on the first save.
  wchar_t* path = nullptr;
  std::string folder;
  if (SUCCEEDED(SHGetKnownFolderPath(FOLDERID_Pictures, KF_FLAG_DONT_VERIFY, nullptr, &path)) && path)
    folder = Narrow(path);
  CoTaskMemFree(path);
  if (!folder.empty()) return folder;
  wchar_t profile[MAX_PATH];
  const DWORD n = GetEnvironmentVariableW(L"USERPROFILE", profile, MAX_PATH);
  if (n == 0 || n >= MAX_PATH) return {};
  return Narrow(std::wstring(profile, n) + L"\\Pictures");
}

NewFileResult Win32Backend::WritePngFile(const std::string& folder, const std::string& name,
                                         const PixelView& picture, std::string& error) {
  const std::optional<std::wstring> wideFolder = Widen(folder);
  const std::optional<std::wstring> wideName = Widen(name);
  if (folder.empty() || !wideFolder) {
    error = "There is no pictures folder";
    return NewFileResult::Failed;
  }
  if (!wideName || !PlainFileName(*wideName)) {
    error = "Not a file name: " + name;
    return NewFileResult::Failed;
  }
  if (!Usable(picture)) {
    error = "There is no picture to save";
    return NewFileResult::Failed;
  }
  if (!ComReady()) {
    error = "The Windows Imaging Component could not start";
    return NewFileResult::Failed;
  }
  std::error_code ec;
  std::filesystem::create_directories(std::filesystem::path(*wideFolder), ec);
  if (ec) {
    error = "The folder " + folder + " could not be created: " + ec.message();
    return NewFileResult::Failed;
  }
  std::wstring dir = *wideFolder;
  if (dir.back() != L'\\' && dir.back() != L'/') dir += L'\\';
  const std::wstring target = dir + *wideName;
  const std::string shownTarget = Narrow(target);
  if (GetFileAttributesW(target.c_str()) != INVALID_FILE_ATTRIBUTES) return NewFileResult::Exists;

  // Written whole beside the target, then given its name in one step.
  wchar_t temp[MAX_PATH + 1];
  if (dir.size() > MAX_PATH - 14) {
    error = "Could not write to " + folder + ": " + Reason(static_cast<DWORD>(ERROR_FILENAME_EXCED_RANGE));
    return NewFileResult::Failed;
  }
  if (!GetTempFileNameW(dir.c_str(), L"viz", 0, temp)) {
    error = "Could not write to " + folder + ": " + Reason(GetLastError());
    return NewFileResult::Failed;
  }
  HRESULT hr = S_OK;
  {
    Com<IStream> stream;
    hr = SHCreateStreamOnFileEx(temp, STGM_WRITE | STGM_CREATE | STGM_SHARE_EXCLUSIVE, FILE_ATTRIBUTE_NORMAL,
                                TRUE, nullptr, stream.out());
    if (SUCCEEDED(hr)) {
      try {
        hr = EncodePng(stream.get(), picture);
      } catch (const std::bad_alloc&) {
        hr = E_OUTOFMEMORY;
      }
    }
  }  // the file is closed here
  if (FAILED(hr)) {
    DeleteNew(temp);
    error = "Could not write " + shownTarget + ": " + Reason(hr);
    return NewFileResult::Failed;
  }
  // Without MOVEFILE_REPLACE_EXISTING: a file that took the name meanwhile
  // stays. About a second for whoever holds the new file.
  if (const DWORD code = MoveNew(temp, target.c_str(), 20, 50)) {
    DeleteNew(temp);
    if (code == ERROR_ALREADY_EXISTS || code == ERROR_FILE_EXISTS) return NewFileResult::Exists;
    error = "Could not write " + shownTarget + ": " + Reason(code);
    return NewFileResult::Failed;
  }
  return NewFileResult::Written;
}

std::optional<LocalTime> Win32Backend::LocalNow() {
  SYSTEMTIME t{};
  GetLocalTime(&t);
  if (t.wYear == 0) return std::nullopt;
  return LocalTime{t.wYear, t.wMonth, t.wDay, t.wHour, t.wMinute, t.wSecond};
}

// ---- clipboard

HWND Win32Backend::ClipboardOwner() const { return windows_.empty() ? service_ : windows_.front()->Handle(); }

bool Win32Backend::SetClipboardImage(const PixelView& picture, std::string& error) {
  if (!Usable(picture)) {
    error = "There is no picture to copy";
    return false;
  }
  // A device-independent bitmap: the header, then 32-bit rows bottom-up.
  const uint64_t pixelBytes = uint64_t{4} * static_cast<uint64_t>(picture.Width) * static_cast<uint64_t>(picture.Height);
  if (pixelBytes > std::numeric_limits<DWORD>::max() - sizeof(BITMAPINFOHEADER)) {
    error = "The picture is too large for the clipboard";
    return false;
  }
  HGLOBAL data = GlobalAlloc(GMEM_MOVEABLE, static_cast<SIZE_T>(sizeof(BITMAPINFOHEADER) + pixelBytes));
  auto* header = data ? static_cast<BITMAPINFOHEADER*>(GlobalLock(data)) : nullptr;
  if (!header) {
    if (data) GlobalFree(data);
    error = "Out of memory";
    return false;
  }
  *header = BITMAPINFOHEADER{};
  header->biSize = sizeof(BITMAPINFOHEADER);
  header->biWidth = picture.Width;
  header->biHeight = picture.Height;
  header->biPlanes = 1;
  header->biBitCount = 32;
  header->biCompression = BI_RGB;
  header->biSizeImage = static_cast<DWORD>(pixelBytes);
  auto* rows = reinterpret_cast<uint32_t*>(header + 1);
  for (int32_t y = 0; y < picture.Height; ++y) {
    const uint32_t* from = picture.Pixels + static_cast<ptrdiff_t>(y) * picture.Stride;
    uint32_t* to = rows + static_cast<size_t>(picture.Height - 1 - y) * static_cast<size_t>(picture.Width);
    // Opaque: programs that honour the fourth byte of a 32-bit DIB would
    // paste 0 as fully transparent.
    for (int32_t x = 0; x < picture.Width; ++x) to[x] = (from[x] & 0x00FFFFFFu) | 0xFF000000u;
  }
  GlobalUnlock(data);
  std::vector<ClipboardItem> items{{CF_DIB, data}};
  // Beside it the PNG that image programs and browsers prefer, when it can be had.
  static const UINT png = RegisterClipboardFormatW(L"PNG");
  if (png) {
    if (HGLOBAL block = PngBlock(picture)) items.push_back({png, block});
  }
  return PutOnClipboard(ClipboardOwner(), items, error);
}

bool Win32Backend::SetClipboardText(const std::string& text, std::string& error) {
  const std::wstring wide = WideText(text);
  HGLOBAL data = GlobalAlloc(GMEM_MOVEABLE, (wide.size() + 1) * sizeof(wchar_t));
  auto* chars = data ? static_cast<wchar_t*>(GlobalLock(data)) : nullptr;
  if (!chars) {
    if (data) GlobalFree(data);
    error = "Out of memory";
    return false;
  }
  std::copy(wide.begin(), wide.end(), chars);
  chars[wide.size()] = L'\0';
  GlobalUnlock(data);
  return PutOnClipboard(ClipboardOwner(), CF_UNICODETEXT, data, error);
}

}  // namespace vizo::platform::win32
