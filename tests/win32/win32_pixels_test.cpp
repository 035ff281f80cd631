// The Windows backend's pixel memory, screen copy, cursor and clocks, on the
// real GDI (under Wine on a virtual display here).
#include <windows.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "image/Dib.h"
#include "platform/win32/Win32Pixels.h"
#include "win32_test_util.h"

namespace vizo {
namespace {

using platform::WindowRect;
using platform::win32::Win32Pixels;
using testing::GdiObjectsInUse;
using testing::Pump;
using testing::TestWindow;
using testing::Word;

class DibSections : public ::testing::Test {
 protected:
  void SetUp() override { platform::win32::UseDibSections(); }
  void TearDown() override { SetPixelMemoryFactory(nullptr); }
};

TEST_F(DibSections, BufferIsATopDownDibSectionInAMemoryDc) {
  TDIB dib;
  dib.SetDimensions(7, 5);
  HDC dc = static_cast<HDC>(dib.NativeHandle());
  ASSERT_NE(dc, nullptr);
  EXPECT_EQ(GetObjectType(dc), static_cast<DWORD>(OBJ_MEMDC));
  EXPECT_EQ(dib.Canvas().Handle(), dc);
  DIBSECTION section{};
  ASSERT_EQ(GetObjectW(GetCurrentObject(dc, OBJ_BITMAP), sizeof section, &section),
            static_cast<int>(sizeof section));
  EXPECT_EQ(section.dsBm.bmBits, dib.TopRow());
  EXPECT_EQ(section.dsBmih.biWidth, 7);
  EXPECT_EQ(std::abs(section.dsBmih.biHeight), 5);  // the sign: Wine reports 5, Windows -5
  EXPECT_EQ(section.dsBmih.biBitCount, 32);
  EXPECT_EQ(dib.RowStep(), 28);
}

TEST_F(DibSections, MemoryWritesReachGdiAndGdiDrawingReachesMemory) {
  TDIB dib;
  dib.SetDimensions(7, 5);
  HDC dc = static_cast<HDC>(dib.NativeHandle());
  ASSERT_NE(dc, nullptr);
  std::memset(dib.PixelBlock(), 0, static_cast<size_t>(dib.BlockSize()));

  // Words are 0x00RRGGBB; GDI colours are 0x00BBGGRR.
  dib.Row(0)[0] = 0x00112233u;
  dib.Row(4)[6] = 0x00A0B0C0u;
  dib.WritePixel(3, 2, 0x00010203u);
  EXPECT_EQ(GetPixel(dc, 0, 0), RGB(0x11, 0x22, 0x33));
  EXPECT_EQ(GetPixel(dc, 6, 4), RGB(0xA0, 0xB0, 0xC0));
  EXPECT_EQ(GetPixel(dc, 3, 2), RGB(0x01, 0x02, 0x03));
  EXPECT_EQ(GetPixel(dc, 6, 0), RGB(0, 0, 0));

  // GDI's row 0 is the buffer's row 0: a band across the top lands in rows 0-1.
  const RECT band{0, 0, 7, 2};
  HBRUSH brush = CreateSolidBrush(RGB(0xC8, 0x64, 0x0A));
  FillRect(dc, &band, brush);
  DeleteObject(brush);
  SetPixelV(dc, 5, 4, RGB(0x0F, 0xF0, 0x55));
  GdiFlush();
  for (int x = 0; x < 7; ++x) {
    EXPECT_EQ(dib.Row(0)[x] & 0xFFFFFFu, 0xC8640Au) << x;
    EXPECT_EQ(dib.Row(1)[x] & 0xFFFFFFu, 0xC8640Au) << x;
  }
  EXPECT_EQ(dib.Row(2)[3], 0x00010203u);
  EXPECT_EQ(dib.ReadPixel(5, 4) & 0xFFFFFFu, 0x0FF055u);
  EXPECT_EQ(dib.ReadPixel(6, 4), 0x00A0B0C0u);
}

TEST_F(DibSections, ResizeGivesNewSectionAndFreesTheOld) {
  TDIB dib;
  dib.SetDimensions(16, 16);
  HDC first = static_cast<HDC>(dib.NativeHandle());
  ASSERT_NE(first, nullptr);
  HGDIOBJ firstBitmap = GetCurrentObject(first, OBJ_BITMAP);
  dib.SetDimensions(16, 16);  // same size: same memory
  EXPECT_EQ(dib.NativeHandle(), first);
  dib.SetDimensions(20, 9);
  HDC second = static_cast<HDC>(dib.NativeHandle());
  ASSERT_NE(second, nullptr);
  EXPECT_EQ(GetObjectType(first), 0u) << "the old DC is still alive";
  EXPECT_EQ(GetObjectType(firstBitmap), 0u) << "the old bitmap is still alive";
  BITMAP bm{};
  ASSERT_NE(GetObjectW(GetCurrentObject(second, OBJ_BITMAP), sizeof bm, &bm), 0);
  EXPECT_EQ(bm.bmWidth, 20);
  EXPECT_EQ(bm.bmHeight, 9);
  dib.SetDimensions(0, 0);
  EXPECT_EQ(dib.NativeHandle(), nullptr);
  EXPECT_EQ(GetObjectType(second), 0u);
}

TEST(DibSectionFactory, RefusesSizesItCannotMake) {
  EXPECT_EQ(platform::win32::MakeDibSection(0, 5), nullptr);
  EXPECT_EQ(platform::win32::MakeDibSection(5, -1), nullptr);
  const auto memory = platform::win32::MakeDibSection(3, 2);
  ASSERT_NE(memory, nullptr);
  EXPECT_NE(memory->Bits(), nullptr);
  EXPECT_NE(memory->NativeHandle(), nullptr);
}

TEST(Win32Screen, SizeIsTheDisplays) {
  const char* size = std::getenv("VIZO_SCREEN_SIZE");
  if (!size) GTEST_SKIP() << "VIZO_SCREEN_SIZE not set (tools/wine-run sets it)";
  const WindowRect got = Win32Pixels().PrimaryDisplay();
  EXPECT_EQ(got.Left, 0);
  EXPECT_EQ(got.Top, 0);
  EXPECT_EQ(std::to_string(got.Width) + "x" + std::to_string(got.Height), size);
}

TEST(Win32Screen, MonitorsListThePrimaryFirstAndFindTheOneAtAPoint) {
  Win32Pixels pixels;
  const WindowRect primary = pixels.PrimaryDisplay();
  const std::vector<WindowRect> all = pixels.Displays();
  ASSERT_FALSE(all.empty());
  EXPECT_EQ(all.front(), primary);
  EXPECT_EQ(pixels.DisplayAt({primary.Width / 2, primary.Height / 2}), primary);
  // Far beyond every monitor the nearest one answers.
  const WindowRect nearest = pixels.DisplayAt({-100000, -100000});
  EXPECT_GT(nearest.Width, 0);
  EXPECT_NE(std::find(all.begin(), all.end(), nearest), all.end());
}

// A 40 x 30 window of four coloured quadrants; the copy must show each screen
// pixel where it belongs, and beyond the display only black.
constexpr COLORREF kQuadrant[4] = {RGB(0xFF, 0x20, 0x10), RGB(0x10, 0xE0, 0x30), RGB(0x20, 0x30, 0xD0),
                                   RGB(0x12, 0x34, 0x56)};
constexpr int kW = 40, kH = 30;

uint32_t Expected(int x, int y) {  // window-relative
  return Word(kQuadrant[(y >= kH / 2 ? 2 : 0) + (x >= kW / 2 ? 1 : 0)]);
}

struct CopyCase {
  const char* name;
  bool atBottomRight;  // window in the bottom-right corner, else at (left, top) below
  int winLeft, winTop;
  int dx, dy;  // capture corner relative to the window
  int w, h;
};

// Test names in failure reports, not the bytes of the case.
void PrintTo(const CopyCase& c, std::ostream* os) { *os << c.name; }

class ScreenCopy : public DibSections, public ::testing::WithParamInterface<CopyCase> {};

TEST_P(ScreenCopy, CopiesTheRectangleIntoTheBuffer) {
  const CopyCase& c = GetParam();
  Win32Pixels pixels;
  const WindowRect screen = pixels.PrimaryDisplay();
  const int left = c.atBottomRight ? screen.Width - kW : c.winLeft;
  const int top = c.atBottomRight ? screen.Height - kH : c.winTop;
  TestWindow window({left, top, left + kW, top + kH});
  for (int q = 0; q < 4; ++q) {
    const int x0 = q % 2 ? kW / 2 : 0, y0 = q / 2 ? kH / 2 : 0;
    window.Fill({x0, y0, x0 + kW / 2, y0 + kH / 2}, kQuadrant[q]);
  }

  TDIB dib;
  dib.SetDimensions(c.w, c.h);
  auto check = [&](bool report) {
    bool same = true;
    for (int y = 0; y < c.h; ++y) {
      for (int x = 0; x < c.w; ++x) {
        const int sx = left + c.dx + x, sy = top + c.dy + y;
        const bool onScreen = sx >= 0 && sy >= 0 && sx < screen.Width && sy < screen.Height;
        const int wx = c.dx + x, wy = c.dy + y;
        const bool inWindow = wx >= 0 && wy >= 0 && wx < kW && wy < kH;
        if (onScreen && !inWindow) continue;  // whatever else is on the screen
        const uint32_t want = onScreen ? Expected(wx, wy) : 0u;
        const uint32_t got = dib.Row(y)[x] & 0xFFFFFFu;
        if (got != want) {
          same = false;
          if (report) ADD_FAILURE() << "pixel (" << x << "," << y << "): got " << std::hex << got << " want " << want;
        }
      }
    }
    return same;
  };
  // The X server shows the window a moment after it is drawn.
  bool same = false;
  for (int attempt = 0; attempt < 100 && !same; ++attempt) {
    std::memset(dib.PixelBlock(), 0xEE, static_cast<size_t>(dib.BlockSize()));
    ASSERT_TRUE(pixels.CopyScreen(dib, left + c.dx, top + c.dy));
    same = check(false);
    if (!same) Pump(30);
  }
  if (!same) check(true);
}

INSTANTIATE_TEST_SUITE_P(
    Places, ScreenCopy,
    ::testing::Values(CopyCase{"WholeWindow", false, 200, 150, 0, 0, kW, kH},
                      CopyCase{"AcrossTheMiddle", false, 317, 211, 13, 9, 11, 13},
                      CopyCase{"OnePixel", false, 250, 100, kW - 1, kH - 1, 1, 1},
                      CopyCase{"BeyondTopLeftOfDisplay", false, 0, 0, -3, -2, 9, 7},
                      CopyCase{"BeyondBottomRightOfDisplay", true, 0, 0, kW - 5, kH - 4, 9, 7},
                      CopyCase{"OneColumnAndRowBeyond", true, 0, 0, kW - 20, kH - 12, 21, 13},
                      CopyCase{"WhollyOffTheDisplay", false, 0, 0, -50, -40, 6, 4}),
    [](const ::testing::TestParamInfo<CopyCase>& info) { return std::string(info.param.name); });

TEST(Win32Screen, RefusesABufferWithoutBitmap) {
  TDIB heap;  // heap memory: nothing GDI can draw into
  heap.SetDimensions(4, 3);
  std::memset(heap.PixelBlock(), 0x5A, static_cast<size_t>(heap.BlockSize()));
  EXPECT_FALSE(Win32Pixels().CopyScreen(heap, 0, 0));
  for (int y = 0; y < 3; ++y)
    for (int x = 0; x < 4; ++x) EXPECT_EQ(heap.Row(y)[x], 0x5A5A5A5Au);
}

TEST(Win32Pointer, ReadsWherePointerIs) {
  ASSERT_TRUE(SetCursorPos(123, 45));
  Pump(20);
  TPoint p{-1, -1};
  ASSERT_TRUE(Win32Pixels().CursorPos(p));
  EXPECT_EQ(p, (TPoint{123, 45}));
}

TEST(Win32Clock, TickCountAndMultimediaClockRun) {
  Win32Pixels pixels;
  const uint32_t tick0 = pixels.TickCount(), ms0 = pixels.MilliSeconds();
  Sleep(30);
  // Both count milliseconds; only the order matters here, speed is not tested.
  EXPECT_GE(static_cast<uint32_t>(pixels.TickCount() - tick0), 1u);
  EXPECT_GE(static_cast<uint32_t>(pixels.MilliSeconds() - ms0), 1u);
  EXPECT_LT(static_cast<uint32_t>(pixels.MilliSeconds() - ms0), 60000u);
}

// The 64 x 64 cursor scratch of the overlay, filled with the byte 1.
void FillScratch(TDIB& scratch) {
  scratch.SetDimensions(64, 64);
  std::memset(scratch.PixelBlock(), 1, static_cast<size_t>(scratch.BlockSize()));
}

class Win32CursorTest : public DibSections {
 protected:
  // The arrow over our own window, as the system shows it there.
  std::unique_ptr<platform::CursorImage> ArrowCursor() {
    window_ = std::make_unique<TestWindow>(RECT{300, 300, 380, 360});
    SetForegroundWindow(window_->Handle());
    SetCursorPos(330, 330);
    Pump(50);
    SetCursor(LoadCursorW(nullptr, reinterpret_cast<LPCWSTR>(IDC_ARROW)));
    return Win32Pixels().CurrentCursor();
  }
  std::unique_ptr<TestWindow> window_;
};

TEST_F(Win32CursorTest, ArrowIsDrawnWithItsHotspotOnTheScratchCentre) {
  auto cursor = ArrowCursor();
  if (!cursor) GTEST_SKIP() << "the system reports no cursor";

  HCURSOR arrow = LoadCursorW(nullptr, reinterpret_cast<LPCWSTR>(IDC_ARROW));
  ICONINFO info{};
  ASSERT_TRUE(GetIconInfo(arrow, &info));
  DeleteObject(info.hbmMask);
  DeleteObject(info.hbmColor);
  const TPoint hot = cursor->Hotspot();
  EXPECT_EQ(hot, (TPoint{static_cast<int32_t>(info.xHotspot), static_cast<int32_t>(info.yHotspot)}));

  TDIB scratch, reference;
  FillScratch(scratch);
  FillScratch(reference);
  const int left = 31 - hot.X, top = 31 - hot.Y;
  cursor->Draw(scratch, left, top);
  DrawIconEx(static_cast<HDC>(reference.NativeHandle()), left, top, arrow, 0, 0, 0, nullptr, DI_NORMAL);
  GdiFlush();

  int changed = 0;
  const int cw = GetSystemMetrics(SM_CXCURSOR), ch = GetSystemMetrics(SM_CYCURSOR);
  for (int y = 0; y < 64; ++y) {
    for (int x = 0; x < 64; ++x) {
      const uint32_t s = scratch.ReadPixel(x, y);
      ASSERT_EQ(s, reference.ReadPixel(x, y)) << "not the arrow at (" << x << "," << y << ")";
      if (s == 0x01010101u) continue;
      ++changed;
      EXPECT_TRUE(x >= left && y >= top && x < left + cw && y < top + ch)
          << "drawn outside the cursor at (" << x << "," << y << ")";
    }
  }
  EXPECT_GT(changed, 10);
  EXPECT_NE(scratch.ReadPixel(31, 31) & 0xFFu, 1u) << "the hotspot pixel is not drawn";
}

TEST_F(Win32CursorTest, DrawIsClippedAndNeedsABitmap) {
  auto cursor = ArrowCursor();
  if (!cursor) GTEST_SKIP() << "the system reports no cursor";
  TDIB scratch;
  FillScratch(scratch);
  cursor->Draw(scratch, 60, 62);  // mostly beyond the scratch
  cursor->Draw(scratch, -1000, 5);
  int changed = 0;
  for (int y = 0; y < 64; ++y)
    for (int x = 0; x < 64; ++x)
      if (scratch.ReadPixel(x, y) != 0x01010101u) {
        ++changed;
        EXPECT_TRUE(x >= 60 && y >= 62) << x << "," << y;
      }
  EXPECT_GT(changed, 0);

  SetPixelMemoryFactory(nullptr);
  TDIB heap;
  FillScratch(heap);
  cursor->Draw(heap, 0, 0);
  for (int y = 0; y < 64; ++y)
    for (int x = 0; x < 64; ++x) ASSERT_EQ(heap.ReadPixel(x, y), 0x01010101u);
}

// A frame's worth of system calls, many times over: every DC, icon bitmap and
// section must go back to the system.
TEST_F(Win32CursorTest, CopyAndCursorRoundsHoldNoGdiObjects) {
  Win32Pixels pixels;
  TDIB capture, scratch;
  capture.SetDimensions(77, 47);
  FillScratch(scratch);
  {  // warm up whatever the system creates once
    auto cursor = ArrowCursor();
    pixels.CopyScreen(capture, 10, 10);
    if (cursor) cursor->Draw(scratch, 31, 31);
  }
  const long before = GdiObjectsInUse();
  int cursors = 0;
  for (int round = 0; round < 500; ++round) {
    ASSERT_TRUE(pixels.CopyScreen(capture, round % 300, round % 200));
    std::memset(scratch.PixelBlock(), 1, static_cast<size_t>(scratch.BlockSize()));
    if (auto cursor = pixels.CurrentCursor()) {
      ++cursors;
      cursor->Draw(scratch, 31 - cursor->Hotspot().X, 31 - cursor->Hotspot().Y);
    }
  }
  const long after = GdiObjectsInUse();
  EXPECT_LE(after - before, 2) << "GDI objects before " << before << ", after " << after;
  if (cursors == 0) std::printf("note: no cursor was reported; only the copies were counted\n");
  // Each backend keeps the screen's DC between its copies and gives it back
  // when it goes. (The first beside pixels's own makes the system one more.)
  Win32Pixels().CopyScreen(capture, 0, 0);
  const long beforeBackends = GdiObjectsInUse();
  for (int round = 0; round < 200; ++round) {
    Win32Pixels another;
    ASSERT_TRUE(another.CopyScreen(capture, round % 300, round % 200));
  }
  EXPECT_LE(GdiObjectsInUse() - beforeBackends, 2);
  // Resizing the buffers must not pile up sections either.
  const long beforeResize = GdiObjectsInUse();
  for (int round = 0; round < 200; ++round) capture.SetDimensions(20 + round % 7, 13 + round % 5);
  capture.SetDimensions(0, 0);
  EXPECT_LE(GdiObjectsInUse() - beforeResize, 0);
}

}  // namespace
}  // namespace vizo
