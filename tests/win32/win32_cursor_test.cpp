// The cursor overlay on the system's own cursors (under Wine here): large
// cursors, mask-drawn ones with inverting parts, hidden and animated ones.
#include <windows.h>

#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "engine/CursorStage.h"
#include "image/Dib.h"
#include "platform/win32/Win32Pixels.h"
#include "util/Vypocty.h"
#include "win32_test_util.h"

namespace vizo {
namespace {

using platform::win32::CursorImageOf;
using testing::Pump;
using testing::TempDir;
using testing::TestWindow;

class Win32Cursors : public ::testing::Test {
 protected:
  void SetUp() override { platform::win32::UseDibSections(); }
  void TearDown() override { SetPixelMemoryFactory(nullptr); }
};

// Opaque colours that vary with the place, blue never 1 (the fill byte).
uint32_t CursorColour(int x, int y) {
  return 0xFF000000u | static_cast<uint32_t>((x * 7) & 0xFF) << 16 | static_cast<uint32_t>((y * 5) & 0xFF) << 8 |
         0x64u;
}

// A 32-bit cursor with alpha, every pixel opaque.
HCURSOR AlphaCursor(int side, POINT hot) {
  BITMAPINFO bi{};
  bi.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
  bi.bmiHeader.biWidth = side;
  bi.bmiHeader.biHeight = -side;
  bi.bmiHeader.biPlanes = 1;
  bi.bmiHeader.biBitCount = 32;
  bi.bmiHeader.biCompression = BI_RGB;
  void* bits = nullptr;
  HBITMAP colour = CreateDIBSection(nullptr, &bi, DIB_RGB_COLORS, &bits, nullptr, 0);
  if (!colour) return nullptr;
  auto* px = static_cast<uint32_t*>(bits);
  for (int y = 0; y < side; ++y)
    for (int x = 0; x < side; ++x) px[y * side + x] = CursorColour(x, y);
  HBITMAP mask = CreateBitmap(side, side, 1, 1, nullptr);
  ICONINFO ii{FALSE, static_cast<DWORD>(hot.x), static_cast<DWORD>(hot.y), mask, colour};
  HCURSOR c = CreateIconIndirect(&ii);
  DeleteObject(mask);
  DeleteObject(colour);
  return c;
}

// Capture of 77 x 47 (4x, client 300 x 180) around a centred pointer: the
// hotspot lands on (37, 23).
constexpr int kCapW = 77, kCapH = 47;
constexpr POINT kHotLanding{37, 23};

uint32_t Plain(int x, int y) { return (static_cast<uint32_t>(x * 3) << 16) | (static_cast<uint32_t>(y * 5) << 8) | 0x40u; }

void FillPlain(TDIB& d) {
  for (int y = 0; y < d.Height(); ++y)
    for (int x = 0; x < d.Width(); ++x) d.Row(y)[x] = Plain(x, y);
}

// The overlay as the tick runs it, on a capture of plain colours.
void Overlay(HCURSOR cursor, TDIB& capture, uint32_t nowMs = 0) {
  TDIB scratch;
  scratch.SetDimensions(64, 64);
  engine::CursorScratches extra;
  capture.SetDimensions(kCapW, kCapH);
  FillPlain(capture);
  engine::OverlayCursor(CursorImageOf(cursor, nowMs), scratch, extra, capture, {500, 400}, {500, 400}, true);
}

TEST_F(Win32Cursors, EverySizeLandsWhereTheSystemDrawsIt) {
  for (int side : {32, 64, 96, 128, 256}) {
    for (POINT hot : {POINT{0, 0}, POINT{side / 2, side / 3}, POINT{side - 1, side - 1}}) {
      SCOPED_TRACE(std::to_string(side) + " px, hotspot " + std::to_string(hot.x) + "," + std::to_string(hot.y));
      HCURSOR cursor = AlphaCursor(side, hot);
      ASSERT_NE(cursor, nullptr);
      TDIB ours, screen;
      Overlay(cursor, ours);
      // The same cursor drawn by the system on a plain screen, its hotspot on
      // the landing pixel.
      screen.SetDimensions(kCapW, kCapH);
      FillPlain(screen);
      DrawIconEx(static_cast<HDC>(screen.NativeHandle()), kHotLanding.x - hot.x, kHotLanding.y - hot.y, cursor, 0,
                 0, 0, nullptr, DI_NORMAL);
      GdiFlush();
      int drawn = 0;
      for (int y = 0; y < kCapH; ++y) {
        for (int x = 0; x < kCapW; ++x) {
          const uint32_t sys = screen.ReadPixel(x, y) & 0xFFFFFFu, plain = Plain(x, y);
          const uint32_t want = sys == plain ? plain : BlendColors(sys, plain, 0.5f);
          if (sys != plain) ++drawn;
          ASSERT_EQ(ours.ReadPixel(x, y) & 0xFFFFFFu, want) << "at (" << x << "," << y << ")";
        }
      }
      EXPECT_GT(drawn, 0);
      DestroyCursor(cursor);
    }
  }
}

// A monochrome cursor: the AND mask above the XOR mask in one bitmap. Its
// columns of eight give black, white, transparent and inverting pixels.
HCURSOR MaskCursor(POINT hot) {
  constexpr int side = 32, stride = 4;
  std::vector<uint8_t> bits(static_cast<size_t>(stride) * side * 2, 0);
  for (int y = 0; y < side; ++y) {
    // Bytes 0..3 are columns 0-7, 8-15, 16-23, 24-31 (most significant bit first).
    uint8_t* andRow = &bits[static_cast<size_t>(y) * stride];
    uint8_t* xorRow = &bits[static_cast<size_t>(side + y) * stride];
    andRow[2] = andRow[3] = 0xFF;
    xorRow[1] = xorRow[3] = 0xFF;
  }
  HBITMAP mask = CreateBitmap(side, side * 2, 1, 1, bits.data());
  ICONINFO ii{FALSE, static_cast<DWORD>(hot.x), static_cast<DWORD>(hot.y), mask, nullptr};
  HCURSOR c = CreateIconIndirect(&ii);
  DeleteObject(mask);
  return c;
}

TEST_F(Win32Cursors, MaskCursorsInvertAndShowThrough) {
  for (POINT hot : {POINT{0, 0}, POINT{15, 15}, POINT{40 % 32, 31}}) {
    SCOPED_TRACE(std::to_string(hot.x) + "," + std::to_string(hot.y));
    HCURSOR cursor = MaskCursor(hot);
    ASSERT_NE(cursor, nullptr);
    {
      auto image = CursorImageOf(cursor, 0);
      ASSERT_TRUE(image);
      EXPECT_TRUE(image->Monochrome());
      EXPECT_EQ(image->Size(), (TSize{32, 32}));
    }
    TDIB ours;
    Overlay(cursor, ours);
    const int left = kHotLanding.x - hot.x, top = kHotLanding.y - hot.y;
    for (int y = 0; y < kCapH; ++y) {
      for (int x = 0; x < kCapW; ++x) {
        const uint32_t plain = Plain(x, y);
        uint32_t want = plain;
        if (x >= left && x < left + 32 && y >= top && y < top + 32) {
          switch ((x - left) / 8) {
            case 0: want = BlendColors(0, plain, 0.5f); break;
            case 1: want = BlendColors(0xFFFFFFu, plain, 0.5f); break;
            case 2: want = plain; break;
            default: want = plain ^ 0xFFFFFFu; break;
          }
        }
        ASSERT_EQ(ours.ReadPixel(x, y) & 0xFFFFFFu, want) << "at (" << x << "," << y << ")";
      }
    }
    DestroyCursor(cursor);
  }
}

TEST_F(Win32Cursors, AlphaCursorsAreSizedAndNotMaskDrawn) {
  HCURSOR cursor = AlphaCursor(96, {3, 4});
  auto image = CursorImageOf(cursor, 0);
  ASSERT_TRUE(image);
  EXPECT_FALSE(image->Monochrome());
  EXPECT_EQ(image->Size(), (TSize{96, 96}));
  EXPECT_EQ(image->Hotspot(), (TPoint{3, 4}));
  image.reset();
  DestroyCursor(cursor);
}

TEST_F(Win32Cursors, AHiddenCursorIsNotDrawn) {
  TestWindow window(RECT{300, 300, 380, 360});
  SetForegroundWindow(window.Handle());
  SetCursorPos(330, 330);
  Pump(50);
  SetCursor(LoadCursorW(nullptr, reinterpret_cast<LPCWSTR>(IDC_ARROW)));
  platform::win32::Win32Pixels pixels;
  if (!pixels.CurrentCursor()) GTEST_SKIP() << "the system reports no cursor";
  int count = ShowCursor(FALSE);
  while (count >= 0) count = ShowCursor(FALSE);
  CURSORINFO info{};
  info.cbSize = sizeof info;
  const bool hidden = GetCursorInfo(&info) && !(info.flags & CURSOR_SHOWING);
  auto cursor = pixels.CurrentCursor();
  while (count < 0) count = ShowCursor(TRUE);
  if (!hidden) GTEST_SKIP() << "this system does not report the cursor hidden";
  EXPECT_EQ(cursor, nullptr);
  EXPECT_NE(pixels.CurrentCursor(), nullptr);
}

// What the frame tick does with the system's cursor, tick after tick, with
// the scratches kept between ticks as the magnifier keeps them.
struct Ticks {
  platform::win32::Win32Pixels pixels;
  TDIB scratch;
  engine::CursorScratches extra;
  Ticks() { scratch.SetDimensions(64, 64); }
  bool Overlay(TDIB& capture) {
    auto cursor = pixels.CurrentCursor();
    if (!cursor) return false;
    capture.SetDimensions(kCapW, kCapH);
    FillPlain(capture);
    engine::OverlayCursor(std::move(cursor), scratch, extra, capture, {500, 400}, {500, 400}, true);
    return true;
  }
};

bool SamePixels(const TDIB& a, const TDIB& b) {
  for (int y = 0; y < kCapH; ++y)
    for (int x = 0; x < kCapW; ++x)
      if ((a.ReadPixel(x, y) & 0xFFFFFFu) != (b.ReadPixel(x, y) & 0xFFFFFFu)) return false;
  return true;
}

TEST_F(Win32Cursors, TheSameHandleIsReadOnceAndAnotherOneAtOnce) {
  TestWindow window(RECT{300, 300, 380, 360});
  SetForegroundWindow(window.Handle());
  SetCursorPos(330, 330);
  Pump(50);
  // Small ones go through the 64 x 64 scratch, the large one through its own.
  HCURSOR cursors[] = {AlphaCursor(32, POINT{3, 4}), AlphaCursor(32, POINT{20, 9}), AlphaCursor(96, POINT{40, 40}),
                       MaskCursor(POINT{5, 5})};
  for (HCURSOR c : cursors) ASSERT_NE(c, nullptr);
  Ticks ticks;
  SetCursor(cursors[0]);
  TDIB first;
  if (!ticks.Overlay(first)) GTEST_SKIP() << "the system reports no cursor";
  CURSORINFO info{};
  info.cbSize = sizeof info;
  if (!GetCursorInfo(&info) || info.hCursor != cursors[0]) GTEST_SKIP() << "the system does not show our cursor";
  for (size_t i = 0; i < std::size(cursors); ++i) {
    SCOPED_TRACE("cursor " + std::to_string(i));
    SetCursor(cursors[i]);
    const int64_t reads = ticks.pixels.CursorReads();
    TDIB tick, again, fresh;
    ASSERT_TRUE(ticks.Overlay(tick));
    if (i > 0) {
      EXPECT_EQ(ticks.pixels.CursorReads(), reads + 1) << "another handle is read at once";
    }
    ASSERT_TRUE(ticks.Overlay(again));
    ASSERT_TRUE(ticks.Overlay(again));
    EXPECT_LE(ticks.pixels.CursorReads(), reads + 1) << "the same handle is not read again";
    Overlay(cursors[i], fresh);
    EXPECT_TRUE(SamePixels(tick, fresh)) << "the first tick draws as a fresh image does";
    EXPECT_TRUE(SamePixels(again, fresh)) << "later ticks show the kept drawing unchanged";
  }
  SetCursor(LoadCursorW(nullptr, reinterpret_cast<LPCWSTR>(IDC_ARROW)));
  for (HCURSOR c : cursors) DestroyCursor(c);
}

TEST(AnimationStep, FollowsTheRatesAndWraps) {
  const std::vector<uint32_t> rates{6, 12, 6};  // 100 ms, 200 ms, 100 ms
  const struct {
    uint32_t ms, step;
  } cases[] = {{0, 0}, {99, 0}, {100, 1}, {299, 1}, {300, 2}, {399, 2}, {400, 0}, {4150, 1}};
  for (const auto& c : cases) EXPECT_EQ(platform::win32::AnimationStep(rates, c.ms), c.step) << c.ms;
  EXPECT_EQ(platform::win32::AnimationStep({}, 123), 0u);
  EXPECT_EQ(platform::win32::AnimationStep({0, 0}, 123), 0u);
  // The clock's wrap at 2^32 ms restarts no animation mid-step here, but must not fail.
  EXPECT_LT(platform::win32::AnimationStep(rates, 0xFFFFFFFFu), 3u);
}

// An animated cursor file (.ani) of two 32 x 32 steps of one colour each,
// each shown for rate jiffies.
std::string AniFile(uint32_t first, uint32_t second, uint32_t rate) {
  auto u16 = [](std::string& s, uint16_t v) { s.push_back(static_cast<char>(v & 0xFF)); s.push_back(static_cast<char>(v >> 8)); };
  auto u32 = [&](std::string& s, uint32_t v) { u16(s, static_cast<uint16_t>(v & 0xFFFF)); u16(s, static_cast<uint16_t>(v >> 16)); };
  auto chunk = [&](const char* id, const std::string& body) {
    std::string c(id, 4);
    u32(c, static_cast<uint32_t>(body.size()));
    c += body;
    if (body.size() % 2) c.push_back('\0');
    return c;
  };
  auto cur = [&](uint32_t colour) {
    std::string image;
    u32(image, 40); u32(image, 32); u32(image, 64); u16(image, 1); u16(image, 32);
    for (int i = 0; i < 6; ++i) u32(image, 0);
    for (int i = 0; i < 32 * 32; ++i) u32(image, 0xFF000000u | colour);
    image.append(32 * 4, '\0');  // AND mask: all opaque
    std::string f;
    u16(f, 0); u16(f, 2); u16(f, 1);
    f.push_back(32); f.push_back(32); f.push_back(0); f.push_back(0);
    u16(f, 0); u16(f, 0);  // hotspot
    u32(f, static_cast<uint32_t>(image.size())); u32(f, 22);
    return f + image;
  };
  std::string header;
  for (uint32_t v : {36u, 2u, 2u, 32u, 32u, 32u, 1u, rate, 1u}) u32(header, v);
  const std::string frames = std::string("fram") + chunk("icon", cur(first)) + chunk("icon", cur(second));
  const std::string body = std::string("ACON") + chunk("anih", header) + chunk("LIST", frames);
  return chunk("RIFF", body);
}

TEST_F(Win32Cursors, AnAnimatedCursorIsDrawnAtTheStepOfTheMoment) {
  TempDir dir;
  const auto path = dir.Path() / L"two.ani";
  {
    std::ofstream f(path, std::ios::binary);
    const std::string ani = AniFile(0x00C00000u, 0x000000C0u, 30);  // red, then blue, half a second each
    f.write(ani.data(), static_cast<std::streamsize>(ani.size()));
  }
  HCURSOR cursor = static_cast<HCURSOR>(LoadImageW(nullptr, path.c_str(), IMAGE_CURSOR, 0, 0, LR_LOADFROMFILE));
  if (!cursor) GTEST_SKIP() << "this system loads no animated cursor from a file";
  const struct {
    uint32_t ms, colour;
  } moments[] = {{0, 0xC00000u}, {499, 0xC00000u}, {500, 0x0000C0u}, {999, 0x0000C0u}, {1000, 0xC00000u}};
  for (const auto& m : moments) {
    TDIB ours;
    Overlay(cursor, ours, m.ms);
    EXPECT_EQ(ours.ReadPixel(kHotLanding.x, kHotLanding.y) & 0xFFFFFFu,
              BlendColors(m.colour, Plain(kHotLanding.x, kHotLanding.y), 0.5f))
        << m.ms << " ms";
  }
  DestroyCursor(cursor);
}

}  // namespace
}  // namespace vizo
