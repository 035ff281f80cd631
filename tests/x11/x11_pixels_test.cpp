// The X11 screen copy, display size, pointer and cursor against a real X
// server: each test runs its own Xvfb and checks the pixels it drew.
#include "platform/x11/X11Pixels.h"

#include <gtest/gtest.h>

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/cursorfont.h>
#include <X11/extensions/Xrandr.h>
#include <X11/extensions/Xrender.h>

#include <chrono>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <optional>
#include <ostream>
#include <string>
#include <thread>
#include <vector>

#include "image/CursorOverlay.h"
#include "util/PlaceHash.h"
#include "xvfb_server.h"

namespace vizo {
void PrintTo(const TSize& s, std::ostream* os) { *os << s.Width << " x " << s.Height; }
void PrintTo(const TPoint& p, std::ostream* os) { *os << "(" << p.X << ", " << p.Y << ")"; }
}  // namespace vizo

namespace {

using vizo::TDIB;
using vizo::TPoint;
using vizo::TSize;
using vizo::platform::WindowRect;
using vizo::platform::X11Pixels;
using vizo::testing::XvfbServer;

constexpr int kRootW = 1024, kRootH = 768;
constexpr char kNoXvfb[] = "Xvfb is not installed (Debian package xvfb)";

X11Pixels::Options Opts(bool sharedMemory, bool denySegment = false) {
  X11Pixels::Options o;
  o.sharedMemory = sharedMemory;
  o.denySegmentToServer = denySegment;
  return o;
}

// A colour per root pixel that differs from its neighbours' in every byte, so
// a shifted, mirrored or badly clipped copy shows.
uint32_t PatternAt(int64_t x, int64_t y) {
  return vizo::PlaceHash(static_cast<uint32_t>(x), static_cast<uint32_t>(y)) & 0x00FFFFFFu;
}

void PaintPattern(Display* d) {
  const int screen = DefaultScreen(d);
  const size_t bytes = static_cast<size_t>(kRootW) * kRootH * 4;
  char* data = static_cast<char*>(std::malloc(bytes));  // the image frees it
  XImage* img = XCreateImage(d, DefaultVisual(d, screen), DefaultDepth(d, screen), ZPixmap, 0,
                             data, kRootW, kRootH, 32, 0);
  for (int y = 0; y < kRootH; ++y) {
    for (int x = 0; x < kRootW; ++x) {
      // A fourth byte the server has to drop.
      const uint32_t word = PatternAt(x, y) | 0x5A000000u;
      std::memcpy(data + static_cast<size_t>(y) * img->bytes_per_line + 4 * x, &word, 4);
    }
  }
  XPutImage(d, RootWindow(d, screen), DefaultGC(d, screen), img, 0, 0, 0, 0, kRootW, kRootH);
  XSync(d, False);
  XDestroyImage(img);
}

// What the root shows at (x, y) as a capture word; 0 beyond the root.
using RootModel = uint32_t (*)(int64_t x, int64_t y);

uint32_t PatternOrZero(int64_t x, int64_t y) {
  return x >= 0 && x < kRootW && y >= 0 && y < kRootH ? PatternAt(x, y) : 0;
}

// Every pixel of the target against the model; reports the first few misses.
::testing::AssertionResult ShowsRoot(const TDIB& t, int32_t left, int32_t top, RootModel model) {
  int misses = 0;
  std::string first;
  for (int32_t y = 0; y < t.Height(); ++y) {
    for (int32_t x = 0; x < t.Width(); ++x) {
      const uint32_t want = model(int64_t{left} + x, int64_t{top} + y);
      const uint32_t got = t.ReadPixel(x, y);
      if (got != want && misses++ < 3) {
        char buf[96];
        std::snprintf(buf, sizeof buf, " (%d, %d): got %08X want %08X;", x, y, got, want);
        first += buf;
      }
    }
  }
  if (misses == 0) return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure() << misses << " pixels differ:" << first;
}

void Fill(TDIB& t, uint32_t word) {
  for (int32_t y = 0; y < t.Height(); ++y)
    for (int32_t x = 0; x < t.Width(); ++x) t.Row(y)[x] = word;
}

// Shared segments this process has mapped now.
int SysvMappings() {
  std::ifstream maps("/proc/self/maps");
  std::string line;
  int n = 0;
  while (std::getline(maps, line)) n += line.find("/SYSV") != std::string::npos;
  return n;
}

long ResidentKb() {
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line)) {
    if (line.rfind("VmRSS:", 0) == 0) return std::strtol(line.c_str() + 6, nullptr, 10);
  }
  return -1;
}

class XvfbTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (XvfbServer::FindXvfb().empty()) GTEST_SKIP() << kNoXvfb;
  }
};

// A plain 1024 x 768 x 24 server.
class X11PixelsTest : public XvfbTest {
 protected:
  void SetUp() override {
    XvfbTest::SetUp();
    if (IsSkipped()) return;
    server_ = std::make_unique<XvfbServer>();
    ASSERT_NE(server_->Display(), nullptr) << server_->Error();
    d = server_->Display();
    root = DefaultRootWindow(d);
  }
  std::unique_ptr<XvfbServer> server_;
  Display* d = nullptr;
  ::Window root = 0;
};

struct Rect {
  int32_t left, top, width, height;
  const char* what;
};

const Rect kRects[] = {
    {100, 50, 77, 47, "inside"},
    {-5, -7, 20, 13, "across the top-left corner"},
    {948, 722, 77, 47, "one column and row beyond the bottom-right"},
    {1000, 750, 77, 47, "across the bottom-right corner"},
    {-10, 300, 1044, 5, "wider than the root on both sides"},
    {-10, -10, 1044, 788, "beyond every edge"},
    {1023, 767, 1, 1, "the last pixel"},
    {2000, 10, 10, 10, "wholly to the right"},
    {-100, -100, 50, 50, "wholly above and left"},
};

class CopyScreenTest : public X11PixelsTest, public ::testing::WithParamInterface<bool> {};

TEST_P(CopyScreenTest, ReadsTheRootExactlyAndZeroBeyondIt) {
  PaintPattern(d);
  X11Pixels pixels(d, Opts(GetParam()));
  TDIB target;
  for (const Rect& r : kRects) {
    SCOPED_TRACE(r.what);
    target.SetDimensions(r.width, r.height);
    Fill(target, 0xDEADBEEFu);
    ASSERT_TRUE(pixels.CopyScreen(target, r.left, r.top)) << pixels.LastError();
    EXPECT_TRUE(ShowsRoot(target, r.left, r.top, &PatternOrZero));
  }
  EXPECT_EQ(pixels.UsingSharedMemory(), GetParam());
  EXPECT_EQ(pixels.SegmentsAttached(), GetParam() ? 1 : 0);
  EXPECT_EQ(pixels.LastError(), "");
}

// The magnifier's own window and every other one are part of what it reads.
TEST_P(CopyScreenTest, ReadsMappedWindowsThroughTheRoot) {
  PaintPattern(d);
  const ::Window w = XCreateSimpleWindow(d, root, 300, 200, 40, 30, 0, 0, 0x336699);
  XSetWindowAttributes attrs;
  attrs.override_redirect = True;
  XChangeWindowAttributes(d, w, CWOverrideRedirect, &attrs);
  XMapWindow(d, w);
  XSync(d, False);
  GC gc = XCreateGC(d, w, 0, nullptr);
  XSetForeground(d, gc, 0xFF8000);
  XFillRectangle(d, w, gc, 10, 5, 8, 6);
  XFreeGC(d, gc);
  XSync(d, False);

  X11Pixels pixels(d, Opts(GetParam()));
  TDIB target;
  target.SetDimensions(60, 50);
  ASSERT_TRUE(pixels.CopyScreen(target, 290, 190)) << pixels.LastError();
  EXPECT_TRUE(ShowsRoot(target, 290, 190, [](int64_t x, int64_t y) -> uint32_t {
    if (x >= 310 && x < 318 && y >= 205 && y < 211) return 0xFF8000u;
    if (x >= 300 && x < 340 && y >= 200 && y < 230) return 0x336699u;
    return PatternAt(x, y);
  }));
  XDestroyWindow(d, w);
}

// 1000 frames at changing sizes and places: one segment at a time, and no
// image or segment left behind per frame.
TEST_P(CopyScreenTest, ThousandFramesKeepOneSegmentAndNoGrowth) {
  PaintPattern(d);
  X11Pixels pixels(d, Opts(GetParam()));
  EXPECT_EQ(SysvMappings(), 0);
  const TSize sizes[] = {{200, 150}, {77, 47}, {332, 212}};
  TDIB target;
  auto frame = [&](int i) {
    const TSize s = sizes[(i / 100) % 3];
    target.SetDimensions(s.Width, s.Height);
    return pixels.CopyScreen(target, (i * 7) % 900 - 20, (i * 3) % 700 - 10);
  };
  for (int i = 0; i < 300; ++i) ASSERT_TRUE(frame(i));
  const long before = ResidentKb();
  for (int i = 0; i < 1000; ++i) ASSERT_TRUE(frame(i)) << "frame " << i;
  const long after = ResidentKb();
  EXPECT_EQ(SysvMappings(), GetParam() ? 1 : 0);
  EXPECT_EQ(pixels.SegmentsAttached(), GetParam() ? 1 : 0);
  EXPECT_TRUE(ShowsRoot(target, (999 * 7) % 900 - 20, (999 * 3) % 700 - 10, &PatternOrZero));
#if !defined(__SANITIZE_ADDRESS__)
  // A leaked image per frame would be 60 to 280 kB each; the sanitizer's
  // quarantine makes resident size meaningless, its leak check covers that build.
  EXPECT_LT(after - before, 8 * 1024) << "resident size grew by " << after - before << " kB";
#else
  (void)before;
  (void)after;
#endif
}

INSTANTIATE_TEST_SUITE_P(SharedAndPlain, CopyScreenTest, ::testing::Values(true, false),
                         [](const ::testing::TestParamInfo<bool>& p) {
                           return p.param ? "SharedMemory" : "GetImage";
                         });

int g_appErrors = 0;
int CountingHandler(Display*, XErrorEvent*) {
  ++g_appErrors;
  return 0;
}

// As on a remote display: the server cannot attach our segment. The error is
// caught, the copy is made the plain way, and the application's own error
// handler is back in place afterwards.
TEST_F(X11PixelsTest, RefusedAttachFallsBackToThePlainCopyOnce) {
  PaintPattern(d);
  g_appErrors = 0;
  auto* previous = XSetErrorHandler(&CountingHandler);
  {
    X11Pixels pixels(d, Opts(true, true));
    TDIB target;
    target.SetDimensions(77, 47);
    ASSERT_TRUE(pixels.CopyScreen(target, 100, 50)) << pixels.LastError();
    EXPECT_TRUE(ShowsRoot(target, 100, 50, &PatternOrZero));
    EXPECT_EQ(pixels.LastError(), "X11: shared memory segment could not be attached");
    EXPECT_FALSE(pixels.UsingSharedMemory());
    EXPECT_EQ(pixels.SegmentsAttached(), 0);
    EXPECT_EQ(SysvMappings(), 0);
    EXPECT_EQ(g_appErrors, 0);

    target.SetDimensions(20, 13);
    ASSERT_TRUE(pixels.CopyScreen(target, 1010, 760));
    EXPECT_TRUE(ShowsRoot(target, 1010, 760, &PatternOrZero));
  }
  // An error of the application's own reaches its handler again.
  const ::Window gone = XCreateSimpleWindow(d, root, 0, 0, 1, 1, 0, 0, 0);
  XDestroyWindow(d, gone);
  XMapWindow(d, gone);
  XSync(d, False);
  EXPECT_EQ(g_appErrors, 1);
  XSetErrorHandler(previous);
}

TEST_F(XvfbTest, WithoutTheExtensionsCopiesPlainlyAndHasNoCursor) {
  XvfbServer server("1024x768x24",
                    {"-extension", "MIT-SHM", "-extension", "XFIXES", "-extension", "RANDR"});
  Display* d = server.Display();
  ASSERT_NE(d, nullptr) << server.Error();
  for (const char* name : {"MIT-SHM", "XFIXES", "RANDR"}) {
    int op = 0, event = 0, error = 0;
    ASSERT_FALSE(XQueryExtension(d, name, &op, &event, &error)) << name << " is still there";
  }
  PaintPattern(d);
  X11Pixels pixels(d);
  EXPECT_FALSE(pixels.UsingSharedMemory());
  TDIB target;
  target.SetDimensions(77, 47);
  ASSERT_TRUE(pixels.CopyScreen(target, 990, -3)) << pixels.LastError();
  EXPECT_TRUE(ShowsRoot(target, 990, -3, &PatternOrZero));
  EXPECT_EQ(pixels.CurrentCursor(), nullptr);
  EXPECT_EQ(pixels.PrimaryDisplay(), (WindowRect{0, 0, kRootW, kRootH}));
  EXPECT_EQ(pixels.LastError(), "");
}

class UnsupportedDepthTest : public XvfbTest, public ::testing::WithParamInterface<const char*> {};

TEST_P(UnsupportedDepthTest, RefusesAndLeavesTheTarget) {
  XvfbServer server(GetParam());
  ASSERT_NE(server.Display(), nullptr) << server.Error();
  X11Pixels pixels(server.Display());
  TDIB target;
  target.SetDimensions(20, 10);
  Fill(target, 0x12345678u);
  EXPECT_FALSE(pixels.CopyScreen(target, 5, 5));
  EXPECT_TRUE(ShowsRoot(target, 0, 0, [](int64_t, int64_t) { return 0x12345678u; }));
  EXPECT_EQ(pixels.LastError(), "X11: only 24- and 32-bit true-colour screens can be read");
}

INSTANTIATE_TEST_SUITE_P(Depths, UnsupportedDepthTest,
                         ::testing::Values("1024x768x16", "1024x768x8"),
                         [](const ::testing::TestParamInfo<const char*>& p) {
                           return std::string("Depth") + (p.param + 9);
                         });

TEST_F(X11PixelsTest, PrimaryDisplayIsThePrimaryMonitorElseTheRoot) {
  X11Pixels pixels(d);
  const WindowRect wholeRoot{0, 0, kRootW, kRootH};
  EXPECT_EQ(pixels.PrimaryDisplay(), wholeRoot) << "no primary output yet";

  // An 800 x 600 mode on the one output, its CRTC at (100, 50), made primary:
  // the root stays 1024 x 768.
  XRRScreenResources* res = XRRGetScreenResourcesCurrent(d, root);
  ASSERT_NE(res, nullptr);
  ASSERT_GE(res->noutput, 1);
  RROutput output = res->outputs[0];
  XRROutputInfo* info = XRRGetOutputInfo(d, res, output);
  ASSERT_NE(info, nullptr);
  const RRCrtc crtc = info->crtc;
  XRRFreeOutputInfo(info);
  ASSERT_NE(crtc, 0u);
  char name[] = "vizo-800x600";
  XRRModeInfo mode{};
  mode.width = 800;
  mode.height = 600;
  mode.hTotal = 800;
  mode.vTotal = 600;
  mode.dotClock = 800ul * 600ul * 60ul;
  mode.name = name;
  mode.nameLength = static_cast<unsigned>(std::strlen(name));
  const RRMode id = XRRCreateMode(d, root, &mode);
  XRRAddOutputMode(d, output, id);
  ASSERT_EQ(XRRSetCrtcConfig(d, res, crtc, CurrentTime, 100, 50, id, RR_Rotate_0, &output, 1),
            Success);
  XRRSetOutputPrimary(d, root, output);
  XSync(d, False);
  EXPECT_EQ(pixels.PrimaryDisplay(), (WindowRect{100, 50, 800, 600})) << "primary monitor, at its CRTC's place";

  XRRSetOutputPrimary(d, root, None);
  XSync(d, False);
  EXPECT_EQ(pixels.PrimaryDisplay(), wholeRoot) << "primary cleared";

  // A primary output that is switched off has no monitor.
  XRRSetOutputPrimary(d, root, output);
  XRRFreeScreenResources(res);
  res = XRRGetScreenResourcesCurrent(d, root);
  ASSERT_EQ(XRRSetCrtcConfig(d, res, crtc, CurrentTime, 0, 0, None, RR_Rotate_0, nullptr, 0),
            Success);
  XSync(d, False);
  EXPECT_EQ(pixels.PrimaryDisplay(), wholeRoot) << "primary output off";
  XRRFreeScreenResources(res);
}

TEST_F(X11PixelsTest, CursorPosFollowsThePointerInRootCoordinates) {
  X11Pixels pixels(d);
  const struct {
    TPoint warp, expect;
  } cases[] = {
      {{0, 0}, {0, 0}},
      {{1023, 767}, {1023, 767}},
      {{517, 301}, {517, 301}},
      {{2000, -40}, {1023, 0}},  // the server keeps the pointer on the screen
  };
  for (const auto& c : cases) {
    XWarpPointer(d, None, root, 0, 0, 0, 0, c.warp.X, c.warp.Y);
    XSync(d, False);
    TPoint pos{-7, -7};
    ASSERT_TRUE(pixels.CursorPos(pos));
    EXPECT_EQ(pos, c.expect);
  }
}

// A premultiplied ARGB cursor with transparent, opaque, half-transparent and
// shadow pixels.
constexpr int kCurW = 24, kCurH = 20, kHotX = 5, kHotY = 3;
uint32_t CursorPixelAt(int x, int y) {
  switch ((x * 3 + y) % 5) {
    case 0: return 0;
    case 1: return 0xFF000000u | PatternAt(x, y);
    case 2: return 0x80402010u;
    case 3: return 0x40000000u;
    default: return 0xC0C08000u;
  }
}

Cursor MakeArgbCursor(Display* d, ::Window root) {
  const Pixmap pm = XCreatePixmap(d, root, kCurW, kCurH, 32);
  char* data = static_cast<char*>(std::malloc(kCurW * kCurH * 4));
  XImage* img = XCreateImage(d, DefaultVisual(d, DefaultScreen(d)), 32, ZPixmap, 0, data, kCurW,
                             kCurH, 32, 0);
  for (int y = 0; y < kCurH; ++y) {
    for (int x = 0; x < kCurW; ++x) {
      const uint32_t word = CursorPixelAt(x, y);
      std::memcpy(data + y * img->bytes_per_line + 4 * x, &word, 4);
    }
  }
  GC gc = XCreateGC(d, pm, 0, nullptr);
  XPutImage(d, pm, gc, img, 0, 0, 0, 0, kCurW, kCurH);
  XFreeGC(d, gc);
  XDestroyImage(img);
  const Picture pic =
      XRenderCreatePicture(d, pm, XRenderFindStandardFormat(d, PictStandardARGB32), 0, nullptr);
  const Cursor cursor = XRenderCreateCursor(d, pic, kHotX, kHotY);
  XRenderFreePicture(d, pic);
  XFreePixmap(d, pm);
  return cursor;
}

// Composition worked out in floating point, apart from the code's integer form.
uint32_t Over(uint32_t src, uint32_t dst) {
  const double keep = (255.0 - (src >> 24)) / 255.0;
  uint32_t out = 0;
  for (int k = 0; k < 32; k += 8) {
    const double v = ((src >> k) & 255) + ((dst >> k) & 255) * keep;
    out |= static_cast<uint32_t>(std::min(255.0, std::round(v))) << k;
  }
  return out;
}

TEST_F(X11PixelsTest, CurrentCursorDrawsWithItsAlphaOverTheScratch) {
  X11Pixels pixels(d);
  const Cursor cursor = MakeArgbCursor(d, root);
  XDefineCursor(d, root, cursor);
  XWarpPointer(d, None, root, 0, 0, 0, 0, 500, 400);
  XSync(d, False);

  std::unique_ptr<vizo::platform::CursorImage> image = pixels.CurrentCursor();
  ASSERT_NE(image, nullptr);
  EXPECT_EQ(image->Hotspot(), (TPoint{kHotX, kHotY}));

  TDIB scratch;
  scratch.SetDimensions(vizo::kCursorScratchSize, vizo::kCursorScratchSize);
  const uint32_t fill = 0x01010101u;
  const TPoint atHotspot = vizo::CursorDrawOrigin(scratch, kHotX, kHotY);
  const TPoint origins[] = {atHotspot, {-10, -7}, {50, 55}, {-30, 0}, {64, 10}};
  for (const TPoint at : origins) {
    SCOPED_TRACE(::testing::PrintToString(at));
    vizo::FillCursorScratch(scratch);
    image->Draw(scratch, at.X, at.Y);
    int misses = 0;
    for (int j = 0; j < scratch.Height(); ++j) {
      for (int i = 0; i < scratch.Width(); ++i) {
        const int cx = i - at.X, cy = j - at.Y;
        const bool on = cx >= 0 && cx < kCurW && cy >= 0 && cy < kCurH;
        const uint32_t want = on ? Over(CursorPixelAt(cx, cy), fill) : fill;
        if (scratch.ReadPixel(i, j) != want && misses++ < 3) {
          ADD_FAILURE() << "scratch (" << i << ", " << j << "): " << std::hex
                        << scratch.ReadPixel(i, j) << " want " << want;
        }
      }
    }
    EXPECT_EQ(misses, 0);
  }
  // The hotspot lands on (31, 31).
  vizo::FillCursorScratch(scratch);
  image->Draw(scratch, atHotspot.X, atHotspot.Y);
  EXPECT_EQ(scratch.ReadPixel(31, 31), Over(CursorPixelAt(kHotX, kHotY), fill));

  image.reset();
  XUndefineCursor(d, root);
  XFreeCursor(d, cursor);
}

TEST(BlendPremultiplied, ComposesEveryByteAndStopsAt255) {
  const struct {
    uint32_t src, dst, want;
  } cases[] = {
      {0x00000000u, 0x01010101u, 0x01010101u},  // transparent keeps the scratch's fill
      {0xFF123456u, 0x01010101u, 0xFF123456u},  // opaque replaces
      {0x80000000u, 0x01010101u, 0x80000000u},  // a shadow darkens the fill to 0
      {0x80404040u, 0x00FFFFFFu, 0x80BFBFBFu},
      {0x10FF0000u, 0x00FF0000u, 0x10FF0000u},  // not premultiplied: red held at 255
  };
  for (const auto& c : cases) {
    EXPECT_EQ(vizo::platform::BlendPremultiplied(c.src, c.dst), c.want)
        << std::hex << c.src << " over " << c.dst;
  }
}

TEST_F(X11PixelsTest, TickCountCountsMilliseconds) {
  X11Pixels pixels(d);
  const uint32_t a = pixels.TickCount();
  std::this_thread::sleep_for(std::chrono::milliseconds(30));
  const uint32_t elapsed = pixels.TickCount() - a;  // unsigned: right across a wrap too
  EXPECT_GE(elapsed, 30u);
  EXPECT_LT(elapsed, 10000u);
}

// The cursor's image is fetched once and reused until the server reports
// another cursor; the picture drawn from it is the one a fresh fetch gives.
// Another client changes the cursor: the tick's screen copy, answered after
// the server sent the notification, is enough for the next image to be the
// new one; the tick's batched reads change nothing of it. Both ways of
// copying: asked for there and then, and expected with the tick's reads
// (whose answer leaves nothing to read off the connection).
TEST_F(X11PixelsTest, ACursorChangedByAnotherClientShowsInTheNextTick) {
  for (const bool expected : {false, true}) {
    SCOPED_TRACE(expected ? "expected copy" : "plain copy");
    std::optional<vizo::platform::X11SharedBuffers> shared;
    if (expected) shared.emplace(d);
    X11Pixels pixels(d);
    Display* other = XOpenDisplay(DisplayString(d));
    ASSERT_NE(other, nullptr);
    const Cursor cursors[] = {MakeArgbCursor(other, root), XCreateFontCursor(other, XC_crosshair),
                              XCreateFontCursor(other, XC_hand2)};
    XWarpPointer(other, None, root, 0, 0, 0, 0, 500, 400);
    TDIB capture;
    capture.SetDimensions(40, 30);
    ASSERT_EQ(vizo::platform::X11SharedBuffers::Shared(capture), expected);
    TPoint hotspots[std::size(cursors)];
    for (int round = 0; round < 2; ++round) {
      for (size_t i = 0; i < std::size(cursors); ++i) {
        SCOPED_TRACE(std::to_string(round) + "/" + std::to_string(i));
        XDefineCursor(other, root, cursors[i]);
        XSync(other, False);
        const int64_t before = pixels.CursorFetches();
        for (int tick = 0; tick < 2; ++tick) {
          pixels.BeginTick();
          if (expected) pixels.ExpectCopy(capture, 500 - 20, 400 - 15);
          TPoint pos;
          ASSERT_TRUE(pixels.CursorPos(pos));
          EXPECT_EQ(pos, (TPoint{500, 400}));
          EXPECT_EQ(pixels.PrimaryDisplay(), (WindowRect{0, 0, kRootW, kRootH}));
          ASSERT_TRUE(pixels.CopyScreen(capture, pos.X - 20, pos.Y - 15));
          std::unique_ptr<vizo::platform::CursorImage> image = pixels.CurrentCursor();
          ASSERT_NE(image, nullptr);
          if (round == 0 && tick == 0) hotspots[i] = image->Hotspot();
          EXPECT_EQ(image->Hotspot(), hotspots[i]);
          pixels.EndTick();
        }
        EXPECT_EQ(pixels.CursorFetches(), before + 1);
      }
    }
    EXPECT_NE(hotspots[0], hotspots[1]);
    EXPECT_NE(hotspots[1], hotspots[2]);
    XUndefineCursor(other, root);
    for (Cursor c : cursors) XFreeCursor(other, c);
    XCloseDisplay(other);
  }
}

// What the cursor check takes off the queues without reading: an error that
// came in with the tick's answers still reaches the application's handler,
// with the serial of its request, and Xlib's other events stay queued.
TEST_F(X11PixelsTest, TheCursorCheckPassesOnWhatElseCameWithTheTick) {
  vizo::platform::X11SharedBuffers shared(d);
  X11Pixels pixels(d);
  TDIB capture;
  capture.SetDimensions(40, 30);
  ASSERT_TRUE(vizo::platform::X11SharedBuffers::Shared(capture));
  ASSERT_NE(pixels.CurrentCursor(), nullptr);  // the first fetch
  static unsigned long errorSerial = 0;
  static int errors = 0;
  errors = 0;
  auto* previous = XSetErrorHandler([](Display*, XErrorEvent* e) {
    ++errors;
    errorSerial = e->serial;
    return 0;
  });
  // An event of the application's own, queued by Xlib before the tick.
  XEvent mine{};
  mine.xclient.type = ClientMessage;
  mine.xclient.window = root;
  mine.xclient.format = 32;
  XPutBackEvent(d, &mine);
  for (int tick = 0; tick < 2; ++tick) {
    // A request without a reply that the server refuses, just before the
    // tick's reads: its error comes before the answers the tick waits for.
    // (Xlib's count of requests is brought up to date by a flush.)
    XFlush(d);
    const unsigned long serial = NextRequest(d);
    XMapWindow(d, 0x7FFFFFF0);
    pixels.BeginTick();
    pixels.ExpectCopy(capture, 100, 100);
    TPoint pos;
    ASSERT_TRUE(pixels.CursorPos(pos));
    ASSERT_TRUE(pixels.CopyScreen(capture, 100, 100));
    EXPECT_NE(pixels.CurrentCursor(), nullptr);
    pixels.EndTick();
    EXPECT_EQ(errors, tick + 1);
    EXPECT_EQ(errorSerial, serial);
  }
  XSync(d, False);
  EXPECT_EQ(errors, 2);
  XSetErrorHandler(previous);
  ASSERT_EQ(XEventsQueued(d, QueuedAlready), 1);
  XEvent e;
  XNextEvent(d, &e);
  EXPECT_EQ(e.type, ClientMessage);
}

TEST_F(X11PixelsTest, CurrentCursorIsFetchedAgainOnlyWhenTheCursorChanged) {
  X11Pixels pixels(d);
  const Cursor argb = MakeArgbCursor(d, root);
  const Cursor cross = XCreateFontCursor(d, XC_crosshair);
  XWarpPointer(d, None, root, 0, 0, 0, 0, 500, 400);
  const auto drawn = [](vizo::platform::CursorImage& image) {
    TDIB scratch;
    scratch.SetDimensions(vizo::kCursorScratchSize, vizo::kCursorScratchSize);
    vizo::FillCursorScratch(scratch);
    image.Draw(scratch, 3, 4);
    std::vector<uint32_t> words;
    for (int32_t y = 0; y < scratch.Height(); ++y)
      for (int32_t x = 0; x < scratch.Width(); ++x) words.push_back(scratch.ReadPixel(x, y));
    return words;
  };
  std::vector<uint32_t> crossPicture;
  for (const Cursor shown : {argb, cross, argb}) {
    XDefineCursor(d, root, shown);
    XSync(d, False);  // a tick's screen copy waits for a reply in the same way
    const int64_t before = pixels.CursorFetches();
    std::unique_ptr<vizo::platform::CursorImage> first = pixels.CurrentCursor();
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(pixels.CursorFetches(), before + 1);
    const std::vector<uint32_t> picture = drawn(*first);
    const TPoint hot = first->Hotspot();
    if (shown == argb) {
      EXPECT_EQ(hot, (TPoint{kHotX, kHotY}));
    }
    first.reset();
    for (int tick = 0; tick < 3; ++tick) {
      TPoint pos;
      ASSERT_TRUE(pixels.CursorPos(pos));
      std::unique_ptr<vizo::platform::CursorImage> again = pixels.CurrentCursor();
      ASSERT_NE(again, nullptr);
      EXPECT_EQ(again->Hotspot(), hot);
      EXPECT_EQ(drawn(*again), picture);
    }
    EXPECT_EQ(pixels.CursorFetches(), before + 1) << "a cursor that stayed was fetched again";
    if (shown == cross) {
      crossPicture = picture;
    } else {
      EXPECT_NE(picture, crossPicture);
    }
  }
  XUndefineCursor(d, root);
  XFreeCursor(d, argb);
  XFreeCursor(d, cross);
}

}  // namespace
