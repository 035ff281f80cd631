// The Windows backend's pictures and clipboard on the real system calls: PNG
// files read back through the system's own decoder, the clipboard read back
// by another opener, the notice window and the tip over the picture.
#include <windows.h>
#include <objbase.h>
#include <wincodec.h>
#include <commctrl.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <vector>

#include "platform/headless/Headless.h"
#include "platform/win32/Win32Platform.h"
#include "win32/win32_test_util.h"

namespace vizo::platform::win32 {
namespace {

namespace fs = std::filesystem;
using vizo::testing::Pump;
using vizo::testing::TempDir;

using Decoded = Picture;  // 0x00RRGGBB

template <class T>
struct Ref {
  T* p = nullptr;
  ~Ref() {
    if (p) p->Release();
  }
  T* operator->() const { return p; }
};

// The file through WIC's own decoder, or nullopt when it is no picture.
std::optional<Decoded> DecodeWithWic(const fs::path& file) {
  CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
  Ref<IWICImagingFactory> factory;
  if (FAILED(CoCreateInstance(CLSID_WICImagingFactory, nullptr, CLSCTX_INPROC_SERVER, IID_PPV_ARGS(&factory.p))))
    return std::nullopt;
  Ref<IWICBitmapDecoder> decoder;
  if (FAILED(factory->CreateDecoderFromFilename(file.c_str(), nullptr, GENERIC_READ, WICDecodeMetadataCacheOnDemand,
                                                &decoder.p)))
    return std::nullopt;
  GUID container{};
  if (FAILED(decoder->GetContainerFormat(&container)) || !IsEqualGUID(container, GUID_ContainerFormatPng))
    return std::nullopt;
  Ref<IWICBitmapFrameDecode> frame;
  if (FAILED(decoder->GetFrame(0, &frame.p))) return std::nullopt;
  Ref<IWICFormatConverter> converter;
  if (FAILED(factory->CreateFormatConverter(&converter.p)) ||
      FAILED(converter->Initialize(frame.p, GUID_WICPixelFormat32bppBGR, WICBitmapDitherTypeNone, nullptr, 0,
                                   WICBitmapPaletteTypeCustom)))
    return std::nullopt;
  UINT w = 0, h = 0;
  converter->GetSize(&w, &h);
  Decoded out{static_cast<int>(w), static_cast<int>(h), std::vector<uint32_t>(size_t{w} * h)};
  if (FAILED(converter->CopyPixels(nullptr, w * 4, static_cast<UINT>(out.pixels.size() * 4),
                                   reinterpret_cast<BYTE*>(out.pixels.data()))))
    return std::nullopt;
  for (uint32_t& p : out.pixels) p &= 0x00FFFFFFu;
  return out;
}

std::vector<std::string> FilesIn(const fs::path& dir) {
  std::vector<std::string> names;
  std::error_code ec;
  for (const auto& e : fs::directory_iterator(dir, ec)) names.push_back(e.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

std::string Bytes(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), {}};
}

// A picture whose every pixel differs, with a stride wider than its rows and
// junk in the top bytes, which must not reach the file.
struct Fixture {
  static constexpr int W = 7, H = 5, Stride = 9;
  std::vector<uint32_t> words;
  Fixture() : words(size_t{Stride} * H, 0xDEADBEEFu) {
    for (int y = 0; y < H; ++y)
      for (int x = 0; x < W; ++x)
        words[size_t(y) * Stride + x] = 0xA5000000u | uint32_t(x * 37 + 3) << 16 | uint32_t(y * 51 + 7) << 8 |
                                        uint32_t((x * 11 + y * 29) & 0xFF);
  }
  PixelView View() const { return {words.data(), W, H, Stride}; }
  std::vector<uint32_t> Expected() const {
    std::vector<uint32_t> px;
    for (int y = 0; y < H; ++y)
      for (int x = 0; x < W; ++x) px.push_back(words[size_t(y) * Stride + x] & 0x00FFFFFFu);
    return px;
  }
};

class Win32Pictures : public ::testing::Test {
 protected:
  void SetUp() override {
    Win32Options options;
    options.settingsFolder = (settings_.Path() / "settings").string();
    platform_ = ConnectWin32(options);
  }
  TempDir settings_;
  TempDir dir_;
  std::unique_ptr<Platform> platform_;
  Fixture picture_;
};

TEST_F(Win32Pictures, WritesAPngThatDecodesToThePixelsIntoAFolderItMakes) {
  const fs::path folder = dir_.Path() / "Pictures" / "Vizo";
  std::string error;
  ASSERT_EQ(platform_->WritePngFile(folder.string(), "Vizo-20260102-030405.png", picture_.View(), error),
            NewFileResult::Written)
      << error;
  EXPECT_EQ(FilesIn(folder), std::vector<std::string>{"Vizo-20260102-030405.png"});  // no temporary left
  const std::optional<Decoded> png = DecodeWithWic(folder / "Vizo-20260102-030405.png");
  ASSERT_TRUE(png);
  EXPECT_EQ(png->width, Fixture::W);
  EXPECT_EQ(png->height, Fixture::H);
  EXPECT_EQ(png->pixels, picture_.Expected());
}

TEST_F(Win32Pictures, NeverReplacesAFileOrFolderOfTheSameName) {
  const fs::path taken = dir_.Path() / "taken.png";
  std::ofstream(taken, std::ios::binary) << "someone else's";
  fs::create_directory(dir_.Path() / "dir.png");
  for (const char* name : {"taken.png", "dir.png"}) {
    std::string error;
    EXPECT_EQ(platform_->WritePngFile(dir_.Utf8(), name, picture_.View(), error), NewFileResult::Exists) << name;
  }
  EXPECT_EQ(Bytes(taken), "someone else's");
  EXPECT_EQ(FilesIn(dir_.Path()), (std::vector<std::string>{"dir.png", "taken.png"}));

  // The same name twice: the second one finds the first.
  std::string error;
  ASSERT_EQ(platform_->WritePngFile(dir_.Utf8(), "a.png", picture_.View(), error), NewFileResult::Written) << error;
  const std::string first = Bytes(dir_.Path() / "a.png");
  Fixture other;
  other.words[0] = 0x00FFFFFFu;
  EXPECT_EQ(platform_->WritePngFile(dir_.Utf8(), "a.png", other.View(), error), NewFileResult::Exists);
  EXPECT_EQ(Bytes(dir_.Path() / "a.png"), first);
  EXPECT_EQ(FilesIn(dir_.Path()), (std::vector<std::string>{"a.png", "dir.png", "taken.png"}));
}

TEST_F(Win32Pictures, RefusesWhatWouldLeaveTheFolderOrHasNoPictureAndLeavesNothing) {
  const uint32_t one = 0x123456;
  struct Case {
    const char* what;
    std::string folder;
    std::string name;
    PixelView picture;
  };
  const std::string here = (dir_.Path() / "out").string();
  // A file where the folder would be: it cannot be made.
  std::ofstream(dir_.Path() / "file", std::ios::binary) << "x";
  const Case cases[] = {
      {"no folder", "", "a.png", picture_.View()},
      {"empty name", here, "", picture_.View()},
      {"parent", here, "..\\a.png", picture_.View()},
      {"sub folder", here, "sub\\a.png", picture_.View()},
      {"slash", here, "sub/a.png", picture_.View()},
      {"drive", here, "C:a.png", picture_.View()},
      {"dot file", here, ".a.png", picture_.View()},
      {"not UTF-8", here, "a\xff.png", picture_.View()},
      {"no pixels", here, "a.png", {nullptr, 1, 1, 1}},
      {"no width", here, "a.png", {&one, 0, 1, 1}},
      {"short stride", here, "a.png", {&one, 2, 1, 1}},
      {"folder is a file", (dir_.Path() / "file" / "sub").string(), "a.png", picture_.View()},
  };
  for (const Case& c : cases) {
    std::string error;
    EXPECT_EQ(platform_->WritePngFile(c.folder, c.name, c.picture, error), NewFileResult::Failed) << c.what;
    EXPECT_FALSE(error.empty()) << c.what;
    EXPECT_EQ(error.find('\n'), std::string::npos) << c.what << ": " << error;
  }
  EXPECT_EQ(FilesIn(dir_.Path()), std::vector<std::string>{"file"});
}

TEST_F(Win32Pictures, PicturesFolderIsAnAbsolutePath) {
  const std::string folder = platform_->PicturesFolder();
  ASSERT_GE(folder.size(), 3u);
  EXPECT_TRUE(fs::path(folder).is_absolute()) << folder;
}

// ---- clipboard

std::optional<std::wstring> ClipboardText() {
  if (!OpenClipboard(nullptr)) return std::nullopt;
  std::optional<std::wstring> text;
  if (HANDLE h = GetClipboardData(CF_UNICODETEXT)) {
    if (auto* p = static_cast<const wchar_t*>(GlobalLock(h))) {
      text = p;
      GlobalUnlock(h);
    }
  }
  CloseClipboard();
  return text;
}

// fourth, when given, gets each pixel's fourth byte.
std::optional<Decoded> ClipboardDib(std::vector<uint8_t>* fourth = nullptr) {
  if (!OpenClipboard(nullptr)) return std::nullopt;
  std::optional<Decoded> out;
  if (HANDLE h = GetClipboardData(CF_DIB)) {
    if (auto* header = static_cast<const BITMAPINFOHEADER*>(GlobalLock(h))) {
      if (header->biBitCount == 32 && header->biCompression == BI_RGB && header->biPlanes == 1 &&
          GlobalSize(h) >= header->biSize + size_t{4} * header->biWidth * std::abs(header->biHeight)) {
        const bool bottomUp = header->biHeight > 0;
        Decoded d{header->biWidth, std::abs(header->biHeight), {}};
        const auto* rows = reinterpret_cast<const uint32_t*>(reinterpret_cast<const BYTE*>(header) + header->biSize);
        for (int y = 0; y < d.height; ++y) {
          const uint32_t* row = rows + size_t(bottomUp ? d.height - 1 - y : y) * d.width;
          for (int x = 0; x < d.width; ++x) {
            d.pixels.push_back(row[x] & 0x00FFFFFFu);
            if (fourth) fourth->push_back(static_cast<uint8_t>(row[x] >> 24));
          }
        }
        out = std::move(d);
      }
      GlobalUnlock(h);
    }
  }
  CloseClipboard();
  return out;
}

// The registered "PNG" format's bytes, written to file, or nullopt.
std::optional<fs::path> ClipboardPng(const fs::path& file) {
  const UINT png = RegisterClipboardFormatW(L"PNG");
  if (!png || !OpenClipboard(nullptr)) return std::nullopt;
  std::optional<fs::path> out;
  if (HANDLE h = GetClipboardData(png)) {
    if (const auto* bytes = static_cast<const char*>(GlobalLock(h))) {
      std::ofstream f(file, std::ios::binary);
      f.write(bytes, static_cast<std::streamsize>(GlobalSize(h)));
      out = file;
      GlobalUnlock(h);
    }
  }
  CloseClipboard();
  return out;
}

TEST_F(Win32Pictures, ClipboardTakesTheColourTextAndThePicture) {
  auto window = platform_->CreateNativeWindow();
  std::string error;
  ASSERT_TRUE(platform_->SetClipboardText("#12AB3F", error)) << error;
  EXPECT_EQ(ClipboardText(), std::wstring(L"#12AB3F"));
  ASSERT_TRUE(platform_->SetClipboardText("kříž", error)) << error;
  EXPECT_EQ(ClipboardText(), std::wstring(L"k\u0159\u00ed\u017e"));

  ASSERT_TRUE(platform_->SetClipboardImage(picture_.View(), error)) << error;
  std::vector<uint8_t> fourth;
  const std::optional<Decoded> dib = ClipboardDib(&fourth);
  ASSERT_TRUE(dib);
  EXPECT_EQ(dib->width, Fixture::W);
  EXPECT_EQ(dib->height, Fixture::H);
  EXPECT_EQ(dib->pixels, picture_.Expected());
  // Opaque, for programs that paste the fourth byte as alpha.
  EXPECT_EQ(fourth, std::vector<uint8_t>(size_t{Fixture::W} * Fixture::H, 255));
  // And as PNG beside it.
  const std::optional<fs::path> png = ClipboardPng(dir_.Path() / "clip.png");
  ASSERT_TRUE(png);
  const std::optional<Decoded> decoded = DecodeWithWic(*png);
  ASSERT_TRUE(decoded);
  EXPECT_EQ(decoded->width, Fixture::W);
  EXPECT_EQ(decoded->pixels, picture_.Expected());
  // The picture replaced the text rather than joining it.
  EXPECT_FALSE(ClipboardText());

  const uint32_t one = 1;
  EXPECT_FALSE(platform_->SetClipboardImage({&one, 0, 0, 0}, error));
  EXPECT_FALSE(error.empty());
}

// A scanner or sync client opens a new file the moment it appears: the
// rename waits a little for it, and reports the error of the rename.
TEST(Win32NewFile, TheRenameWaitsForWhoeverHoldsTheNewFile) {
  TempDir dir;
  const fs::path from = dir.Path() / L"viz1.tmp", to = dir.Path() / L"picture.png";
  std::ofstream(from, std::ios::binary) << "png";
  HANDLE held = CreateFileW(from.c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr);
  ASSERT_NE(held, INVALID_HANDLE_VALUE);
  const uint32_t once = MoveNewFile(from.c_str(), to.c_str(), 1, 0);
  if (once == 0) {
    CloseHandle(held);
    GTEST_SKIP() << "this system renames a file that another handle holds unshared";
  }
  EXPECT_TRUE(once == ERROR_SHARING_VIOLATION || once == ERROR_ACCESS_DENIED) << once;
  HANDLE thread = CreateThread(
      nullptr, 0, [](void* h) -> DWORD {
        Sleep(200);
        CloseHandle(static_cast<HANDLE>(h));
        return 0;
      },
      held, 0, nullptr);
  ASSERT_NE(thread, nullptr);
  EXPECT_EQ(MoveNewFile(from.c_str(), to.c_str(), 40, 25), 0u);
  WaitForSingleObject(thread, INFINITE);
  CloseHandle(thread);
  EXPECT_TRUE(fs::exists(to));
  EXPECT_FALSE(fs::exists(from));

  // A name that is taken is no passing hold: reported at once, never replaced.
  std::ofstream(from, std::ios::binary) << "new";
  const DWORD start = GetTickCount();
  const uint32_t taken = MoveNewFile(from.c_str(), to.c_str(), 40, 25);
  EXPECT_TRUE(taken == ERROR_ALREADY_EXISTS || taken == ERROR_FILE_EXISTS) << taken;
  EXPECT_LT(GetTickCount() - start, 500u);
  EXPECT_EQ(Bytes(to), "png");
}

TEST_F(Win32Pictures, ABusyClipboardIsReportedNotWaitedForever) {
  ASSERT_TRUE(OpenClipboard(nullptr));
  std::string error;
  const bool took = platform_->SetClipboardText("#000000", error);
  CloseClipboard();
  // A thread holding the clipboard open keeps everybody else out.
  if (took) GTEST_SKIP() << "this system lets a thread open the clipboard twice";
  EXPECT_EQ(error, "The clipboard is in use by another program");
}

// ---- the notice

TEST_F(Win32Pictures, NoticeShowsTheSwatchOverTheClientAreaUntilHidden) {
  auto window = platform_->CreateNativeWindow();
  window->SetBounds({60, 60, 320, 220});
  window->SetVisible(true);
  Pump(100);
  auto hwnd = static_cast<HWND>(NativeHandleOf(*window));
  window->ShowNotice("#4080C0", 0x4080C0u);
  Pump(100);
  HWND notice = FindWindowExW(hwnd, nullptr, L"VizoNotice", nullptr);
  ASSERT_TRUE(notice);
  EXPECT_TRUE(IsWindowVisible(notice));
  RECT r{}, client{};
  GetWindowRect(notice, &r);
  GetClientRect(hwnd, &client);
  POINT o{0, 0};
  ClientToScreen(hwnd, &o);
  EXPECT_GE(r.left, o.x);
  EXPECT_LE(r.bottom, o.y + client.bottom);
  EXPECT_GT(r.right - r.left, r.bottom - r.top);  // the text beside the square
  // The swatch's middle, a text height from the left edge, has the colour.
  HDC dc = GetDC(notice);
  const int side = (r.bottom - r.top) - 8;
  const COLORREF mid = GetPixel(dc, 4 + side / 2, 4 + side / 2);
  ReleaseDC(notice, dc);
  EXPECT_EQ(vizo::testing::Word(mid), 0x4080C0u);

  window->ShowNotice("Vizo-20260102-030405.png", std::nullopt);
  Pump(50);
  EXPECT_EQ(FindWindowExW(hwnd, notice, L"VizoNotice", nullptr), nullptr);  // one notice, reused
  window->HideNotice();
  Pump(50);
  EXPECT_FALSE(IsWindowVisible(notice));
}

// ---- the tip over the picture

BOOL CALLBACK FindToolTip(HWND hwnd, LPARAM found) {
  wchar_t name[64];
  if (GetClassNameW(hwnd, name, 64) && std::wstring(name) == TOOLTIPS_CLASSW) {
    *reinterpret_cast<HWND*>(found) = hwnd;
    return FALSE;
  }
  return TRUE;
}

TEST_F(Win32Pictures, TheWindowIsAToolOfItsOwnTip) {
  auto window = platform_->CreateNativeWindow();
  window->SetVisible(true);
  auto hwnd = static_cast<HWND>(NativeHandleOf(*window));
  window->SetHint("menu - pravé tlačítko");
  HWND tip = nullptr;
  EnumThreadWindows(GetCurrentThreadId(), FindToolTip, reinterpret_cast<LPARAM>(&tip));
  ASSERT_TRUE(tip);
  const auto textOf = [&] {
    wchar_t text[80] = L"";
    TOOLINFOW ti{};
    ti.cbSize = sizeof(ti);
    ti.hwnd = hwnd;
    ti.uId = reinterpret_cast<UINT_PTR>(hwnd);
    ti.lpszText = text;
    SendMessageW(tip, TTM_GETTEXTW, 80, reinterpret_cast<LPARAM>(&ti));
    return std::wstring(text);
  };
  EXPECT_EQ(textOf(), std::wstring(L"menu - prav\u00e9 tla\u010d\u00edtko"));
  window->SetHint("");
  EXPECT_EQ(textOf(), std::wstring());
}

}  // namespace
}  // namespace vizo::platform::win32
