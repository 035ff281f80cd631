// The Qt backend as a translator, in-process on a private Xvfb: what it reports
// to the sink for Qt's input, what the menu and the bars look like to Qt, how
// the loop waits, and where the settings file goes.
#include <gtest/gtest.h>

#include <QActionGroup>
#include <QApplication>
#include <QClipboard>
#include <QDesktopServices>
#include <QImage>
#include <QLabel>
#include <QMouseEvent>
#include <QPushButton>
#include <QUrl>
#include <QKeyEvent>
#include <QMenu>
#include <QScrollBar>
#include <QWheelEvent>
#include <QWindow>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <thread>
#include <algorithm>
#include <fstream>
#include <sstream>
#include <memory>
#include <string>
#include <vector>

#include "platform/qt/QtPlatform.h"
#include "platform/qt/qt_internal.h"
#include "platform/qt/qt_scaling.h"
#include "support/temp_folder.h"
#include "platform/headless/Headless.h"
#include "util/PlaceHash.h"
#include "x11/xvfb_server.h"
#include <X11/Xatom.h>
#include <X11/Xutil.h>
// Xlib names that Qt uses too.
#undef KeyPress
#undef None

// Under LeakSanitizer: what the toolkit and the system libraries keep until
// the process ends is theirs, not ours.
extern "C" const char* __lsan_default_suppressions() {
  return "leak:libQt6\nleak:libdbus\nleak:libfontconfig\nleak:libglib\nleak:libxcb\nleak:libX11\n";
}

// Addresses handed to the desktop, so that no browser starts.
class UrlRecorder : public QObject {
  Q_OBJECT
 public:
  std::vector<QString> urls;
 public slots:
  void Open(const QUrl& url) { urls.push_back(url.toString()); }
};

namespace {

using namespace vizo;
using namespace vizo::platform;
namespace fs = std::filesystem;

struct Recorded {
  std::string what;
  int32_t a = 0;
  int32_t b = 0;
  void* control = nullptr;
};

class RecordingSink final : public EventSink {
 public:
  std::vector<Recorded> events;
  bool shortCutUsed = true;
  // Idle: what to answer, and how often it was asked.
  bool idleDone = true;
  uint32_t idleWait = 0;
  int idleCalls = 0;
  std::function<void()> onIdle;

  void MouseMove(NativeWindow&, NativeControl* over, uint32_t, TPoint p) override {
    events.push_back({"move", p.X, p.Y, over});
  }
  void MouseWheel(NativeWindow&, NativeControl* focus, uint32_t, int32_t delta, TPoint) override {
    events.push_back({"wheel", delta, 0, focus});
  }
  void ContextMenu(NativeWindow&, TPoint p) override { events.push_back({"context", p.X, p.Y}); }
  void MenuCommand(NativeMenu&, int32_t index) override { events.push_back({"menu", index}); }
  void Scroll(NativeScrollBar& bar, ScrollRequest r, int32_t trackPos) override {
    events.push_back({"scroll", static_cast<int32_t>(r), trackPos, &bar});
  }
  void ButtonClick(NativeButton& b) override { events.push_back({"click", 0, 0, &b}); }
  bool ShortCut(NativeWindow&, uint16_t code) override {
    events.push_back({"shortcut", code});
    return shortCutUsed;
  }
  void Resized(NativeWindow&) override { events.push_back({"resized"}); }
  void CloseRequest(NativeWindow&) override { events.push_back({"close"}); }
  void AppMinimized() override { events.push_back({"minimized"}); }
  void AppRestored() override { events.push_back({"restored"}); }
  void AppActivated(bool active) override { events.push_back({"activated", active}); }
  void Timer(uint32_t id) override { events.push_back({"timer", static_cast<int32_t>(id)}); }
  void UserMessage(NativeWindow&, uint32_t msg, uintptr_t w, intptr_t) override {
    events.push_back({"user", static_cast<int32_t>(msg), static_cast<int32_t>(w)});
  }
  void Idle(bool& done, uint32_t& waitMs) override {
    ++idleCalls;
    done = idleDone;
    waitMs = idleWait;
    if (onIdle) onIdle();
  }

  int Count(const std::string& what) const {
    return static_cast<int>(std::count_if(events.begin(), events.end(), [&](const Recorded& r) { return r.what == what; }));
  }
  const Recorded* Last(const std::string& what) const {
    for (auto it = events.rbegin(); it != events.rend(); ++it) {
      if (it->what == what) return &*it;
    }
    return nullptr;
  }
};

class QtBackend : public ::testing::Test {
 protected:
  // Options of the test's X server besides its screen.
  virtual std::vector<std::string> ServerOptions() const { return {}; }
  virtual const char* Screen() const { return "800x600x24"; }
  // Whether the server is handed segments it cannot attach, as on a remote display.
  virtual bool DenySegments() const { return false; }

  void SetUp() override {
    if (vizo::testing::XvfbServer::FindXvfb().empty()) GTEST_SKIP() << "Xvfb is not installed";
    xvfb_ = std::make_unique<vizo::testing::XvfbServer>(Screen(), ServerOptions());
    ASSERT_EQ(xvfb_->Error(), "");
    ::setenv("DISPLAY", xvfb_->Name().c_str(), 1);
    ::setenv("QT_QPA_PLATFORM", "xcb", 1);
    static int argc = 1;
    static char name[] = "vizo_qt_backend_tests";
    static char* argv[] = {name, nullptr};
    app_ = std::make_unique<QApplication>(argc, argv);
    if (DenySegments()) {
      X11SharedBuffers::Options o;
      o.denySegmentToServer = true;
      shared_ = std::make_unique<X11SharedBuffers>(
          app_->nativeInterface<QNativeInterface::QX11Application>()->display(), o);
    }
    std::string error;
    platform_ = ConnectQt(error);
    ASSERT_TRUE(platform_) << error;
    platform_->SetEventSink(&sink_);
  }
  void TearDown() override {
    if (platform_) platform_->SetEventSink(nullptr);
    platform_.reset();
    app_.reset();
    shared_.reset();
    xvfb_.reset();
  }

  // Handles what Qt has pending, the queued deliveries too.
  static void Settle() {
    for (int i = 0; i < 5; ++i) QCoreApplication::processEvents(QEventLoop::AllEvents);
  }

  std::unique_ptr<vizo::testing::XvfbServer> xvfb_;
  std::unique_ptr<QApplication> app_;
  std::unique_ptr<Platform> platform_;
  RecordingSink sink_;
  std::unique_ptr<X11SharedBuffers> shared_;  // a test's own, made before the platform
};

QMenu* OnlyMenu() {
  for (QWidget* w : QApplication::topLevelWidgets()) {
    if (auto* m = qobject_cast<QMenu*>(w)) return m;
  }
  return nullptr;
}

// ---- the picture

namespace {

constexpr int kClientW = 240, kClientH = 160;

// A colour per pixel and picture that differs from its neighbours'; the
// fourth byte is left set, as the engine may leave it.
uint32_t Colour(int x, int y, uint32_t picture) {
  return PlaceHash(static_cast<uint32_t>(x), static_cast<uint32_t>(y), picture) | 0xA5000000u;
}

void Fill(TDIB& b, uint32_t picture) {
  for (int y = 0; y < b.Height(); ++y) {
    for (int x = 0; x < b.Width(); ++x) b.Row(y)[x] = Colour(x, y, picture);
  }
}

using Grabbed = platform::Picture;

// What the server shows of a window, as 0x00RRGGBB words.
Grabbed GrabWindow(Display* d, unsigned long window, int w, int h) {
  XSync(d, False);
  Grabbed g{w, h, {}};
  XImage* img = XGetImage(d, window, 0, 0, static_cast<unsigned>(w), static_cast<unsigned>(h), AllPlanes, ZPixmap);
  if (!img) return {};
  // Each channel of the visual's pixel to the top bits of its byte.
  const auto channel = [](unsigned long pixel, unsigned long mask) -> uint32_t {
    if (mask == 0) return 0;
    const int shift = __builtin_ctzl(mask);
    const int bits = __builtin_popcountl(mask);
    return static_cast<uint32_t>(((pixel & mask) >> shift) << (8 - bits));
  };
  g.pixels.resize(static_cast<size_t>(w) * h);
  for (int y = 0; y < h; ++y) {
    for (int x = 0; x < w; ++x) {
      const unsigned long p = XGetPixel(img, x, y);
      g.pixels[static_cast<size_t>(y) * w + x] = channel(p, img->red_mask) << 16 | channel(p, img->green_mask) << 8 |
                                             channel(p, img->blue_mask);
    }
  }
  XDestroyImage(img);
  return g;
}

// How many pixels of the area differ from the picture.
int Wrong(const Grabbed& g, uint32_t picture, QRect area) {
  int n = 0;
  for (int y = area.top(); y <= area.bottom(); ++y) {
    for (int x = area.left(); x <= area.right(); ++x) n += g.At(x, y) != (Colour(x, y, picture) & 0xFFFFFFu);
  }
  return n;
}

int NotFace(const Grabbed& g, uint32_t face, QRect area) {
  int n = 0;
  for (int y = area.top(); y <= area.bottom(); ++y) {
    for (int x = area.left(); x <= area.right(); ++x) n += g.At(x, y) != face;
  }
  return n;
}

}  // namespace

class QtPicture : public QtBackend {
 protected:
  void SetUp() override {
    QtBackend::SetUp();
    if (IsSkipped() || HasFatalFailure()) return;
    window_ = platform_->CreateNativeWindow();
    window_->SetBounds({30, 40, kClientW, kClientH});
    window_->SetVisible(true);
    surface_ = static_cast<QtNativeWindow&>(*window_).Surface();
    for (int i = 0; i < 200 && !(surface_->windowHandle() && surface_->windowHandle()->isExposed()); ++i) {
      Settle();
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    ASSERT_TRUE(surface_->windowHandle()->isExposed());
    ASSERT_EQ(window_->ClientSize(), (TSize{kClientW, kClientH}));
    display_ = static_cast<QtPlatform&>(*platform_).XDisplay();
    face_ = surface_->palette().color(QPalette::Window).rgb() & 0xFFFFFFu;
  }
  void TearDown() override {
    bar_.reset();
    window_.reset();
    QtBackend::TearDown();
  }

  Grabbed Shown() {
    Settle();
    // The pictures go over a connection of the platform's own.
    XSync(static_cast<QtPlatform&>(*platform_).PixelsDisplay(), False);
    return GrabWindow(display_, surface_->winId(), kClientW, kClientH);
  }

  // The window out of the way, and the root a pattern whose fourth byte is
  // set, which a copy must clear.
  void PutRootPattern(int seed) {
    const int screen = DefaultScreen(display_);
    XUnmapWindow(display_, surface_->winId());
    XSync(display_, False);
    constexpr int kW = 800, kH = 600;
    char* data = static_cast<char*>(std::malloc(static_cast<size_t>(kW) * kH * 4));  // the image frees it
    XImage* img = XCreateImage(display_, DefaultVisual(display_, screen), DefaultDepth(display_, screen), ZPixmap,
                               0, data, kW, kH, 32, 0);
    for (int y = 0; y < kH; ++y) {
      for (int x = 0; x < kW; ++x) {
        const uint32_t word = Colour(x, y, seed);
        std::memcpy(data + static_cast<size_t>(y) * img->bytes_per_line + 4 * x, &word, 4);
      }
    }
    XPutImage(display_, RootWindow(display_, screen), DefaultGC(display_, screen), img, 0, 0, 0, 0, kW, kH);
    XSync(display_, False);
    XDestroyImage(img);
  }

  std::unique_ptr<NativeWindow> window_;
  std::unique_ptr<NativeScrollBar> bar_;
  QWidget* surface_ = nullptr;
  Display* display_ = nullptr;
  uint32_t face_ = 0;
};

TEST_F(QtPicture, ThePictureGoesToTheWindowAndTheControlsStayOverIt) {
  // As the engine sizes it: larger than the client area by twice the zoom.
  TDIB buffer;
  buffer.SetDimensions(kClientW + 8, kClientH + 8);
  EXPECT_TRUE(X11SharedBuffers::Shared(buffer)) << "a buffer of the window's process is not shared";
  const QRect all(0, 0, kClientW, kClientH);
  Fill(buffer, 1);
  window_->Paint(buffer, 0, 0);
  EXPECT_EQ(Wrong(Shown(), 1, all), 0);

  // A control over the picture is drawn over it.
  bar_ = window_->CreateScrollBar(true);
  bar_->SetBounds({6, 4, 16, 105});
  bar_->SetVisible(true);
  const QRect bar(6, 4, 16, 105);
  Fill(buffer, 2);
  window_->Paint(buffer, 0, 0);
  Grabbed g = Shown();
  EXPECT_GT(Wrong(g, 2, bar), bar.width() * bar.height() / 2) << "the bar is not shown";
  EXPECT_EQ(Wrong(g, 2, QRect(30, 0, kClientW - 30, kClientH)), 0);

  // Once it hides, the next pictures fill its place too, and no face colour
  // is left behind there.
  bar_->SetVisible(false);
  for (uint32_t picture : {3u, 4u, 5u}) {
    Fill(buffer, picture);
    window_->Paint(buffer, 0, 0);
    EXPECT_EQ(Wrong(Shown(), picture, all), 0) << "picture " << picture;
  }
}

TEST_F(QtPicture, WhatTheSystemRepaintsShowsTheFaceColourNotAnOlderPicture) {
  TDIB buffer;
  buffer.SetDimensions(kClientW + 8, kClientH + 8);
  // An older picture that Qt painted itself, under a control...
  bar_ = window_->CreateScrollBar(true);
  bar_->SetBounds({6, 4, 16, 105});
  bar_->SetVisible(true);
  Fill(buffer, 1);
  window_->Paint(buffer, 0, 0);
  bar_->SetVisible(false);
  window_->Paint(buffer, 0, 0);
  // ...and newer ones since.
  Fill(buffer, 2);
  window_->Paint(buffer, 0, 0);
  window_->Paint(buffer, 0, 0);
  ASSERT_EQ(Wrong(Shown(), 2, QRect(0, 0, kClientW, kClientH)), 0);

  // A window over part of it goes away again.
  const int screen = DefaultScreen(display_);
  XSetWindowAttributes a{};
  a.override_redirect = True;
  a.background_pixel = 0x123456;
  const ::Window cover = XCreateWindow(display_, RootWindow(display_, screen), 30 + 50, 40 + 30, 100, 60, 0,
                                     CopyFromParent, InputOutput, CopyFromParent,
                                     CWOverrideRedirect | CWBackPixel, &a);
  XMapRaised(display_, cover);
  Settle();
  XDestroyWindow(display_, cover);
  XSync(display_, False);
  const QRect uncovered(50, 30, 100, 60);
  Grabbed g;
  for (int i = 0; i < 100; ++i) {
    g = Shown();
    if (NotFace(g, face_, uncovered) == 0) break;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  EXPECT_EQ(NotFace(g, face_, uncovered), 0) << "the uncovered part shows "
                                             << std::hex << g.At(uncovered.x(), uncovered.y());
  EXPECT_EQ(Wrong(g, 2, QRect(0, 0, kClientW, 30)), 0) << "what stayed visible changed";
  // The next picture covers it all again.
  Fill(buffer, 3);
  window_->Paint(buffer, 0, 0);
  EXPECT_EQ(Wrong(Shown(), 3, QRect(0, 0, kClientW, kClientH)), 0);
}

TEST_F(QtPicture, APictureOffTheCornerIsClippedToTheClientArea) {
  TDIB buffer;
  buffer.SetDimensions(100, 80);
  Fill(buffer, 7);
  window_->Paint(buffer, 0, 0);
  Fill(buffer, 8);
  window_->Paint(buffer, kClientW - 40, kClientH - 30);
  const Grabbed g = Shown();
  for (int y = kClientH - 30; y < kClientH; ++y) {
    for (int x = kClientW - 40; x < kClientW; ++x) {
      ASSERT_EQ(g.At(x, y), Colour(x - (kClientW - 40), y - (kClientH - 30), 8) & 0xFFFFFFu) << x << "," << y;
    }
  }
  EXPECT_EQ(Wrong(g, 7, QRect(0, 0, 100, 80)), 0);
}

TEST_F(QtPicture, CapturesLandInASharedBufferAsInAPlainOne) {
  PutRootPattern(9);
  constexpr int kW = 800, kH = 600;
  struct Case {
    int left, top, w, h;
  };
  TDIB target;
  for (const Case& c : {Case{10, 20, 77, 47}, Case{0, 0, 800, 600}, Case{760, 580, 77, 47},
                        Case{-30, -5, 77, 47}, Case{900, 700, 20, 13}}) {
    SCOPED_TRACE(::testing::Message() << c.left << "," << c.top << " " << c.w << "x" << c.h);
    target.SetDimensions(c.w, c.h);
    ASSERT_TRUE(X11SharedBuffers::Shared(target));
    Fill(target, 10);
    ASSERT_TRUE(platform_->CopyScreen(target, c.left, c.top));
    int wrong = 0;
    for (int y = 0; y < c.h; ++y) {
      for (int x = 0; x < c.w; ++x) {
        const int rx = c.left + x, ry = c.top + y;
        const uint32_t want = rx >= 0 && rx < kW && ry >= 0 && ry < kH ? Colour(rx, ry, 9) & 0xFFFFFFu : 0u;
        wrong += target.Row(y)[x] != want;
      }
    }
    EXPECT_EQ(wrong, 0);
  }
}

// A tick's expected copy, sent with its other reads, is the copy when the tick
// asks for that one, and is copied over when it asks for another; nothing of
// it lands after the tick.
TEST_F(QtPicture, TheExpectedCopyIsTheCopyAskedForAndNoOther) {
  constexpr int kW = 800, kH = 600;
  TDIB target;
  target.SetDimensions(77, 47);
  ASSERT_TRUE(X11SharedBuffers::Shared(target));
  const auto wrong = [&](int left, int top, int seed) {
    int n = 0;
    for (int y = 0; y < target.Height(); ++y) {
      for (int x = 0; x < target.Width(); ++x) {
        const int rx = left + x, ry = top + y;
        const uint32_t want = rx >= 0 && rx < kW && ry >= 0 && ry < kH ? Colour(rx, ry, seed) & 0xFFFFFFu : 0u;
        n += target.Row(y)[x] != want;
      }
    }
    return n;
  };
  struct Case {
    const char* what;
    int expectLeft, expectTop, left, top, seed;
  };
  for (const Case& c : {Case{"where expected", 10, 20, 10, 20, 9}, Case{"the screen changed", 10, 20, 10, 20, 4},
                        Case{"elsewhere", 10, 20, 300, 200, 4}, Case{"across the edge", 750, 580, 760, 580, 9},
                        Case{"expected across the edge", 760, 580, 10, 20, 9}}) {
    SCOPED_TRACE(c.what);
    PutRootPattern(c.seed);
    Fill(target, 10);
    platform_->BeginTick();
    platform_->ExpectCopy(target, c.expectLeft, c.expectTop);
    TPoint pos;
    EXPECT_TRUE(platform_->CursorPos(pos));
    ASSERT_TRUE(platform_->CopyScreen(target, c.left, c.top));
    platform_->EndTick();
    EXPECT_EQ(wrong(c.left, c.top, c.seed), 0);
  }
  // A tick that expected a copy and made none: the buffer is the tick's own
  // again once the tick has ended.
  platform_->BeginTick();
  platform_->ExpectCopy(target, 10, 20);
  platform_->EndTick();
  Fill(target, 10);
  XSync(static_cast<QtPlatform&>(*platform_).PixelsDisplay(), False);
  for (int y = 0; y < target.Height(); ++y)
    for (int x = 0; x < target.Width(); ++x) ASSERT_EQ(target.Row(y)[x], Colour(x, y, 10)) << x << "," << y;
}

TEST_F(QtBackend, ThePainterFillsPlainWindowsAndRefusesTheOthers) {
  Display* d = static_cast<QtPlatform&>(*platform_).PixelsDisplay();
  const int screen = DefaultScreen(d);
  TDIB buffer;
  buffer.SetDimensions(50, 40);
  ASSERT_TRUE(X11SharedBuffers::Shared(buffer));
  Fill(buffer, 6);
  TDIB plain;  // not in a segment: a heap buffer of another factory
  SetPixelMemoryFactory(nullptr);
  plain.SetDimensions(50, 40);
  ASSERT_FALSE(X11SharedBuffers::Shared(plain));

  const ::Window ok = XCreateSimpleWindow(d, RootWindow(d, screen), 10, 10, 50, 40, 0, 0, 0);
  XMapWindow(d, ok);
  XSync(d, False);
  X11WindowPainter painter(d, ok);
  EXPECT_FALSE(painter.Paint(plain, 0, 0, {50, 40}));
  ASSERT_TRUE(painter.Paint(buffer, 0, 0, {50, 40}));
  EXPECT_EQ(Wrong(GrabWindow(d, ok, 50, 40), 6, QRect(0, 0, 50, 40)), 0);

  // A window that is not there (yet) is tried a few times, then given up.
  X11WindowPainter nowhere(d, 0x3FFFFFu);
  for (int i = 0; i < 5; ++i) EXPECT_FALSE(nowhere.Paint(buffer, 0, 0, {50, 40})) << i;

  // A window of another depth would take the words as something else.
  XVisualInfo deep{};
  if (XMatchVisualInfo(d, screen, 32, TrueColor, &deep)) {
    XSetWindowAttributes a{};
    a.colormap = XCreateColormap(d, RootWindow(d, screen), deep.visual, AllocNone);
    a.border_pixel = 0;
    const ::Window argb = XCreateWindow(d, RootWindow(d, screen), 70, 10, 50, 40, 0, 32, InputOutput, deep.visual,
                                        CWColormap | CWBorderPixel, &a);
    XMapWindow(d, argb);
    XSync(d, False);
    X11WindowPainter other(d, argb);
    EXPECT_FALSE(other.Paint(buffer, 0, 0, {50, 40}));
    XDestroyWindow(d, argb);
    XFreeColormap(d, a.colormap);
  }
  XDestroyWindow(d, ok);
  XSync(d, False);
}

// A picture slid within its segment is put from where it starts now: the
// first put (checked, through Xlib) and those after it (through XCB).
TEST_F(QtBackend, ThePainterPutsAPictureFromWhereItStartsInItsSegment) {
  Display* d = static_cast<QtPlatform&>(*platform_).PixelsDisplay();
  TDIB buffer;
  buffer.SetDimensions(50, 40, 32, 10);
  const ::Window w = XCreateSimpleWindow(d, RootWindow(d, DefaultScreen(d)), 10, 10, 50, 40, 0, 0, 0);
  XMapWindow(d, w);
  XSync(d, False);
  X11WindowPainter painter(d, w);
  for (const int64_t words : {int64_t{0}, int64_t{7}, int64_t{-3 * 50 - 5}, int64_t{648}}) {
    SCOPED_TRACE(words);
    ASSERT_TRUE(buffer.Slide(words));
    ASSERT_TRUE(X11SharedBuffers::Shared(buffer));
    const auto picture = static_cast<uint32_t>(7 + (words & 7));
    Fill(buffer, picture);
    ASSERT_TRUE(painter.Paint(buffer, 0, 0, {50, 40}));
    EXPECT_EQ(Wrong(GrabWindow(d, w, 50, 40), picture, QRect(0, 0, 50, 40)), 0);
  }
  EXPECT_FALSE(buffer.Slide(1)) << "the last put was from the end of its memory";
  XDestroyWindow(d, w);
  XSync(d, False);
}

TEST_F(QtBackend, BuffersOutliveThePlatformAsPlainMemory) {
  TDIB kept;
  kept.SetDimensions(64, 48);
  ASSERT_TRUE(X11SharedBuffers::Shared(kept));
  Fill(kept, 4);
  platform_.reset();
  EXPECT_FALSE(X11SharedBuffers::Shared(kept));
  EXPECT_EQ(kept.Row(47)[63], Colour(63, 47, 4));
  kept.Row(0)[0] = 1;
  EXPECT_EQ(kept.ReadPixel(0, 0), 1u);
  TDIB later;
  later.SetDimensions(8, 8);
  EXPECT_FALSE(X11SharedBuffers::Shared(later));
  EXPECT_EQ(later.ReadPixel(7, 7), 0u);
}

// Segments this process made that still exist (attached by us or the server).
int SegmentsOfThisProcess() {
  std::ifstream f("/proc/sysvipc/shm");
  std::string line;
  std::getline(f, line);  // the heading
  int n = 0;
  while (std::getline(f, line)) {
    std::istringstream in(line);
    long key = 0, id = 0, perms = 0, size = 0, cpid = 0;
    if (in >> key >> id >> perms >> size >> cpid && cpid == static_cast<long>(::getpid())) ++n;
  }
  return n;
}

TEST(X11SharedBuffersTest, ResizesKeepOneSegmentPerBufferAndNoneOutlivesItsBuffer) {
  if (vizo::testing::XvfbServer::FindXvfb().empty()) GTEST_SKIP() << "Xvfb is not installed";
  vizo::testing::XvfbServer xvfb("640x480x24");
  ASSERT_EQ(xvfb.Error(), "");
  Display* d = xvfb.Display();
  const int before = SegmentsOfThisProcess();
  {
    TDIB kept;  // outlives the shared buffers
    X11SharedBuffers shared(d);
    kept.SetDimensions(5, 5);
    ASSERT_TRUE(shared.Active());
    TDIB a, b;
    for (int i = 0; i < 300; ++i) {
      a.SetDimensions(20 + i % 7, 10 + i % 5);
      b.SetDimensions(300 + i % 3, 200);
      ASSERT_EQ(shared.Segments(), 3) << i;
    }
    XSync(d, False);
    EXPECT_EQ(SegmentsOfThisProcess() - before, 3);
    a.SetDimensions(0, 0);
    XSync(d, False);
    EXPECT_EQ(shared.Segments(), 2);
    EXPECT_EQ(SegmentsOfThisProcess() - before, 2);
  }
  XSync(d, False);
  EXPECT_EQ(SegmentsOfThisProcess() - before, 0);
}

// Where the server cannot map our memory, and where it has no MIT-SHM at
// all, the buffers live on the heap and the picture goes through Qt.
class QtPictureRefused : public QtPicture {
 protected:
  bool DenySegments() const override { return true; }
};

class QtPictureWithoutShm : public QtPicture {
 protected:
  std::vector<std::string> ServerOptions() const override { return {"-extension", "MIT-SHM"}; }
};

void PaintsThroughQt(NativeWindow& window, const std::function<Grabbed()>& shown) {
  TDIB buffer;
  buffer.SetDimensions(kClientW + 8, kClientH + 8);
  EXPECT_FALSE(X11SharedBuffers::Shared(buffer));
  for (uint32_t picture : {1u, 2u}) {
    Fill(buffer, picture);
    window.Paint(buffer, 0, 0);
    EXPECT_EQ(Wrong(shown(), picture, QRect(0, 0, kClientW, kClientH)), 0) << picture;
  }
}

// Sixteen-bit pixels are not our words: nothing is shared, Qt converts.
class QtPictureSixteenBit : public QtPicture {
 protected:
  const char* Screen() const override { return "800x600x16"; }
};

TEST_F(QtPictureSixteenBit, BuffersStayOnTheHeapAndPaintingGoesThroughQt) {
  TDIB buffer;
  buffer.SetDimensions(kClientW + 8, kClientH + 8);
  EXPECT_FALSE(X11SharedBuffers::Shared(buffer));
  // Pure primaries survive the conversion to 5-6-5 bits.
  for (int y = 0; y < buffer.Height(); ++y) {
    for (int x = 0; x < buffer.Width(); ++x) buffer.Row(y)[x] = x < kClientW / 2 ? 0x00FF0000u : 0x000000FFu;
  }
  window_->Paint(buffer, 0, 0);
  const Grabbed g = Shown();
  ASSERT_EQ(g.pixels.size(), static_cast<size_t>(kClientW) * kClientH);
  EXPECT_EQ(g.At(10, 10) & 0xF80000u, 0xF80000u);
  EXPECT_EQ(g.At(kClientW - 10, 10) & 0x0000F8u, 0x0000F8u);
  TDIB target;
  target.SetDimensions(30, 20);
  EXPECT_FALSE(platform_->CopyScreen(target, 5, 5));
}

TEST_F(QtPictureRefused, ThePictureStillShows) {
  PaintsThroughQt(*window_, [this] { return Shown(); });
  EXPECT_FALSE(shared_->Active()) << "segments are still tried after a refusal";
  EXPECT_EQ(shared_->Segments(), 0);
}

TEST_F(QtPictureWithoutShm, ThePictureStillShows) {
  PaintsThroughQt(*window_, [this] { return Shown(); });
  // The screen copy without shared memory brings the screen's own pixels.
  PutRootPattern(4);
  TDIB target;
  target.SetDimensions(30, 20);
  ASSERT_TRUE(platform_->CopyScreen(target, 5, 5));
  for (int y = 0; y < 20; ++y)
    for (int x = 0; x < 30; ++x) ASSERT_EQ(target.Row(y)[x], Colour(5 + x, 5 + y, 4) & 0xFFFFFFu) << x << "," << y;
}

TEST_F(QtBackend, MenuEntriesBecomeActionsWithMarksGroupsLinesAndUtf8Captions) {
  auto menu = platform_->CreatePopupMenu();
  const std::vector<MenuItemInfo> items = {
      {"      4 x", true, true, true},          {"  Rybí oko", false, true, true},
      {"-", false, false, true},                {"V době nečinnosti", true, true, true},
      {"Časovač (70ms)", false, true, true},    {"Zobrazit kříž", true, false, true},
      {"Výrazný kříž", false, false, false},    {"", false, false, true},
  };
  menu->SetItems(items);
  QMenu* q = OnlyMenu();
  ASSERT_NE(q, nullptr);
  const QList<QAction*> actions = q->actions();
  ASSERT_EQ(actions.size(), static_cast<qsizetype>(items.size()));
  for (size_t i = 0; i < items.size(); ++i) {
    SCOPED_TRACE(items[i].Caption);
    QAction* a = actions[static_cast<qsizetype>(i)];
    EXPECT_EQ(a->isSeparator(), items[i].Caption == "-");
    if (a->isSeparator()) continue;
    EXPECT_EQ(a->text(), QString::fromUtf8(items[i].Caption));
    EXPECT_EQ(a->isChecked(), items[i].Checked);
    EXPECT_EQ(a->isEnabled(), items[i].Enabled);
    EXPECT_EQ(a->actionGroup() != nullptr, items[i].RadioItem);
  }
  // Radio runs on either side of a line are separate exclusive groups.
  ASSERT_NE(actions[0]->actionGroup(), nullptr);
  EXPECT_EQ(actions[0]->actionGroup(), actions[1]->actionGroup());
  EXPECT_NE(actions[0]->actionGroup(), actions[3]->actionGroup());
  EXPECT_TRUE(actions[0]->actionGroup()->isExclusive());
  // An unchecked toggle shows no box, like an entry without a mark.
  EXPECT_FALSE(actions[6]->isCheckable());

  // A choice arrives after the action's own signal, with the entry's index.
  actions[4]->trigger();
  EXPECT_EQ(sink_.Count("menu"), 0);
  Settle();
  ASSERT_EQ(sink_.Count("menu"), 1);
  EXPECT_EQ(sink_.Last("menu")->a, 4);
}

TEST_F(QtBackend, ScrollBarActionsAskForAPositionAndTheBarWaitsForTheAnswer) {
  auto window = platform_->CreateNativeWindow();
  auto bar = window->CreateScrollBar(true);
  bar->SetState({true, -20, 20, 20, 1, 5, 0});
  auto* q = static_cast<QtNativeWindow&>(*window).Surface()->findChild<QScrollBar*>();
  ASSERT_NE(q, nullptr);
  struct Case {
    QAbstractSlider::SliderAction action;
    ScrollRequest request;
  };
  // Steps and ends report where the thumb stands; the form works out the rest.
  for (const Case& c : {Case{QAbstractSlider::SliderSingleStepAdd, ScrollRequest::LineDown},
                        Case{QAbstractSlider::SliderSingleStepSub, ScrollRequest::LineUp},
                        Case{QAbstractSlider::SliderPageStepSub, ScrollRequest::PageUp},
                        Case{QAbstractSlider::SliderToMinimum, ScrollRequest::Top}}) {
    q->triggerAction(c.action);
    const Recorded* r = sink_.Last("scroll");
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(r->a, static_cast<int32_t>(c.request));
    EXPECT_EQ(r->b, 20);
    EXPECT_EQ(r->control, bar.get());
    EXPECT_EQ(q->value(), 20) << "the bar moved by itself";
  }
  // A drag reports the thumb's track position.
  q->setSliderPosition(-7);
  const Recorded* r = sink_.Last("scroll");
  ASSERT_NE(r, nullptr);
  EXPECT_EQ(r->a, static_cast<int32_t>(ScrollRequest::ThumbTrack));
  EXPECT_EQ(r->b, -7);
  EXPECT_EQ(q->value(), 20) << "the bar moved by itself";
  // The answer moves it, even while the action is still running.
  sink_.events.clear();
  bar->SetState({true, -20, 20, 3, 1, 5, 0});
  EXPECT_EQ(q->value(), 3);
  EXPECT_EQ(sink_.Count("scroll"), 0) << "setting the state raised an event";
}

TEST_F(QtBackend, ABarCarriesItsAccessibleName) {
  auto window = platform_->CreateNativeWindow();
  auto bar = window->CreateScrollBar(true);
  bar->SetAccessibleName("kontrast");
  auto* q = static_cast<QtNativeWindow&>(*window).Surface()->findChild<QScrollBar*>();
  ASSERT_NE(q, nullptr);
  EXPECT_EQ(q->accessibleName(), QString("kontrast"));
}

TEST_F(QtBackend, AThumbDraggedAndReleasedAsksForItsPosition) {
  auto window = platform_->CreateNativeWindow();
  auto bar = window->CreateScrollBar(true);
  bar->SetState({true, -20, 20, 0, 1, 5, 0});
  auto* q = static_cast<QtNativeWindow&>(*window).Surface()->findChild<QScrollBar*>();
  ASSERT_NE(q, nullptr);
  q->setSliderDown(true);
  q->setSliderPosition(7);  // a drag: tracked as it goes
  const Recorded* track = sink_.Last("scroll");
  ASSERT_NE(track, nullptr);
  EXPECT_EQ(track->a, static_cast<int32_t>(ScrollRequest::ThumbTrack));
  EXPECT_EQ(track->b, 7);
  bar->SetState({true, -20, 20, 7, 1, 5, 0});  // the form's answer
  sink_.events.clear();
  q->setSliderDown(false);
  const Recorded* release = sink_.Last("scroll");
  ASSERT_NE(release, nullptr) << "the release was not reported";
  EXPECT_EQ(release->a, static_cast<int32_t>(ScrollRequest::ThumbPosition));
  EXPECT_EQ(release->b, 7);
  EXPECT_EQ(release->control, bar.get());
}

TEST_F(QtBackend, AMouseClickOnTheButtonIsReportedOnce) {
  auto window = platform_->CreateNativeWindow();
  auto button = window->CreateButton();
  button->SetBounds({10, 10, 80, 24});
  window->SetBounds({50, 50, 300, 200});
  window->SetVisible(true);
  auto* q = static_cast<QtNativeWindow&>(*window).Surface()->findChild<QPushButton*>();
  ASSERT_NE(q, nullptr);
  const QPointF inside(40, 12);
  QMouseEvent press(QEvent::MouseButtonPress, inside, q->mapToGlobal(inside), Qt::LeftButton, Qt::LeftButton,
                    Qt::NoModifier);
  QCoreApplication::sendEvent(q, &press);
  EXPECT_EQ(sink_.Count("click"), 0) << "a press alone is no click";
  QMouseEvent release(QEvent::MouseButtonRelease, inside, q->mapToGlobal(inside), Qt::LeftButton, Qt::NoButton,
                      Qt::NoModifier);
  QCoreApplication::sendEvent(q, &release);
  ASSERT_EQ(sink_.Count("click"), 1);
  EXPECT_EQ(sink_.Last("click")->control, button.get());
}

TEST_F(QtBackend, TheNoticeShowsItsTextAndGoesAway) {
  auto window = platform_->CreateNativeWindow();
  window->SetBounds({50, 50, 300, 200});
  window->SetVisible(true);
  window->ShowNotice("uloženo: Vizo-1.png", std::nullopt);
  auto* label = static_cast<QtNativeWindow&>(*window).Surface()->findChild<QLabel*>();
  ASSERT_NE(label, nullptr);
  EXPECT_FALSE(label->isHidden());
  EXPECT_TRUE(label->text().contains(QString::fromUtf8("uloženo: Vizo-1.png")));
  window->HideNotice();
  EXPECT_TRUE(label->isHidden());
  window->ShowNotice("#102030", 0x102030u);
  EXPECT_FALSE(label->isHidden());
  EXPECT_TRUE(label->text().contains("#102030"));
}

TEST_F(QtBackend, TheReadoutLiesAlongTheBottomOrTopEdgeAndTheHelpOverThePicture) {
  auto window = platform_->CreateNativeWindow();
  window->SetBounds({50, 50, 300, 200});
  window->SetVisible(true);
  auto* surface = static_cast<QtNativeWindow&>(*window).Surface();
  window->ShowReadout("512, 384   #1A2B3C   26 43 60", 0x1A2B3Cu, false);
  const auto labels = [&] { return surface->findChildren<QLabel*>(); };
  ASSERT_EQ(labels().size(), 1);
  QLabel* readout = labels().at(0);
  EXPECT_FALSE(readout->isHidden());
  EXPECT_TRUE(readout->text().contains("#1A2B3C   26 43 60"));
  EXPECT_TRUE(readout->text().contains("background-color:#1a2b3c"));
  EXPECT_EQ(readout->geometry().bottom(), surface->height() - 1);
  EXPECT_EQ(readout->width(), surface->width());
  window->ShowReadout("1, 2   mimo snímek", std::nullopt, true);
  EXPECT_EQ(readout->geometry().top(), 0);
  window->HideReadout();
  EXPECT_TRUE(readout->isHidden());
  window->ShowHelp("Ctrl+S   uložit\nF1, Esc   tato nápověda");
  ASSERT_EQ(labels().size(), 2);
  QLabel* help = labels().at(1);
  EXPECT_FALSE(help->isHidden());
  EXPECT_EQ(help->text(), QString::fromUtf8("Ctrl+S   uložit<br>F1, Esc   tato nápověda"));
  window->HideHelp();
  EXPECT_TRUE(help->isHidden());
}

TEST_F(QtBackend, TheNoticeStandsAboveAReadoutAlongTheBottomEdge) {
  auto window = platform_->CreateNativeWindow();
  window->SetBounds({50, 50, 300, 200});
  window->SetVisible(true);
  auto* surface = static_cast<QtNativeWindow&>(*window).Surface();
  window->ShowNotice("Vizo-20260102-030405.png", std::nullopt);
  QLabel* notice = surface->findChildren<QLabel*>().at(0);
  const int alone = notice->geometry().bottom();
  window->ShowReadout("512, 384   #1A2B3C   26 43 60", 0x1A2B3Cu, false);
  QLabel* readout = surface->findChildren<QLabel*>().at(1);
  EXPECT_LT(notice->geometry().bottom(), readout->geometry().top()) << "moved up as the readout came";
  window->ShowNotice("#102030", 0x102030u);
  EXPECT_LT(notice->geometry().bottom(), readout->geometry().top()) << "shown over a readout";
  window->ShowReadout("1, 2   mimo snímek", std::nullopt, true);
  EXPECT_EQ(notice->geometry().bottom(), alone) << "the readout went to the top";
  window->ShowReadout("512, 384   #1A2B3C   26 43 60", 0x1A2B3Cu, false);
  window->HideReadout();
  EXPECT_EQ(notice->geometry().bottom(), alone) << "the readout went";
}

TEST_F(QtBackend, ShellOpenHandsAddressesAndDocumentsToTheDesktop) {
  UrlRecorder recorder;
  for (const char* scheme : {"https", "http", "file"}) QDesktopServices::setUrlHandler(scheme, &recorder, "Open");
  EXPECT_TRUE(platform_->ShellOpen("https://example.org/vizo?a=1&b=2"));
  EXPECT_TRUE(platform_->ShellOpen("/tmp/a b.txt"));  // a plain path is a document
  EXPECT_FALSE(platform_->ShellOpen(""));
  for (const char* scheme : {"https", "http", "file"}) QDesktopServices::unsetUrlHandler(scheme);
  EXPECT_EQ(recorder.urls, (std::vector<QString>{"https://example.org/vizo?a=1&b=2", "file:///tmp/a b.txt"}));
}

TEST_F(QtBackend, TheClipboardGetsThePictureRowByRowWhateverItsStride) {
  // A 5 x 3 picture inside rows of 8 words: the words past the width are not its pixels.
  std::vector<uint32_t> words(8 * 3, 0x00FF00FFu);
  for (int y = 0; y < 3; ++y)
    for (int x = 0; x < 5; ++x) words[y * 8 + x] = static_cast<uint32_t>(0x00010203 * (y * 5 + x + 1)) & 0xFFFFFFu;
  std::string error;
  ASSERT_TRUE(platform_->SetClipboardImage({words.data(), 5, 3, 8}, error)) << error;
  const QImage image = QGuiApplication::clipboard()->image();
  ASSERT_EQ(image.width(), 5);
  ASSERT_EQ(image.height(), 3);
  for (int y = 0; y < 3; ++y)
    for (int x = 0; x < 5; ++x)
      EXPECT_EQ(image.pixel(x, y) & 0xFFFFFFu, words[y * 8 + x]) << x << "," << y;
}

TEST_F(QtBackend, WheelGoesToTheFocusedControlAndNeverMovesABarItself) {
  auto window = platform_->CreateNativeWindow();
  auto bar = window->CreateScrollBar(true);
  auto other = window->CreateScrollBar(true);
  bar->SetState({true, -20, 20, 0, 1, 5, 0});
  window->SetBounds({50, 50, 300, 200});
  window->SetVisible(true);
  other->SetFocus();
  auto* surface = static_cast<QtNativeWindow&>(*window).Surface();
  auto* q = surface->findChildren<QScrollBar*>().at(0);
  QWheelEvent wheel(QPointF(5, 5), QPointF(60, 60), QPoint(), QPoint(0, 120), Qt::NoButton, Qt::NoModifier,
                    Qt::NoScrollPhase, false);
  QCoreApplication::sendEvent(q, &wheel);
  const Recorded* r = sink_.Last("wheel");
  ASSERT_NE(r, nullptr);
  EXPECT_EQ(r->a, 120);
  EXPECT_EQ(r->control, other.get());
  EXPECT_EQ(q->value(), 0);
}

TEST_F(QtBackend, KeyCombinationsArriveAsShortCutValues) {
  auto window = platform_->CreateNativeWindow();
  auto* surface = static_cast<QtNativeWindow&>(*window).Surface();
  struct Case {
    int key;
    Qt::KeyboardModifiers mods;
    int32_t code;
  };
  for (const Case& c : {Case{Qt::Key_N, Qt::ControlModifier, 0x404E}, Case{Qt::Key_V, Qt::ControlModifier, 0x4056},
                        Case{Qt::Key_F5, Qt::ShiftModifier | Qt::AltModifier, 0xA074},
                        Case{Qt::Key_Down, Qt::NoModifier, 0x28}, Case{Qt::Key_Pause, Qt::NoModifier, 0x13},
                        Case{Qt::Key_F1, Qt::NoModifier, 0x70}, Case{Qt::Key_Escape, Qt::NoModifier, 0x1B}}) {
    QKeyEvent key(QEvent::KeyPress, c.key, c.mods);
    QCoreApplication::sendEvent(surface, &key);
    const Recorded* r = sink_.Last("shortcut");
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(r->a, c.code);
  }
  // Keys without a virtual key (a lone modifier) are nobody's shortcut.
  sink_.events.clear();
  QKeyEvent shift(QEvent::KeyPress, Qt::Key_Shift, Qt::ShiftModifier);
  QCoreApplication::sendEvent(surface, &shift);
  EXPECT_EQ(sink_.Count("shortcut"), 0);
}

TEST_F(QtBackend, AnArrowOnAFocusedBarIsAShortCutFirstAndReachesTheBarOnlyWhenNoneTakesIt) {
  auto window = platform_->CreateNativeWindow();
  auto bar = window->CreateScrollBar(true);
  bar->SetState({true, -20, 20, 0, 1, 5, 0});
  auto* q = static_cast<QtNativeWindow&>(*window).Surface()->findChild<QScrollBar*>();
  ASSERT_NE(q, nullptr);
  for (const int key : {Qt::Key_Left, Qt::Key_Right}) {
    // Taken (stepping through a frozen picture): the bar never sees it.
    sink_.events.clear();
    sink_.shortCutUsed = true;
    QKeyEvent taken(QEvent::KeyPress, key, Qt::NoModifier);
    QCoreApplication::sendEvent(q, &taken);
    EXPECT_EQ(sink_.Count("shortcut"), 1) << key;
    EXPECT_EQ(sink_.Count("scroll"), 0) << key;
    // Not taken: the bar steps as it always does.
    sink_.events.clear();
    sink_.shortCutUsed = false;
    QKeyEvent passed(QEvent::KeyPress, key, Qt::NoModifier);
    QCoreApplication::sendEvent(q, &passed);
    EXPECT_EQ(sink_.Count("shortcut"), 1) << key;
    EXPECT_EQ(sink_.Count("scroll"), 1) << key;
  }
}

TEST_F(QtBackend, MinimizeAndRestoreAreReportedOncePerChange) {
  auto window = platform_->CreateNativeWindow();
  window->SetVisible(true);
  auto* surface = static_cast<QtNativeWindow&>(*window).Surface();
  surface->setWindowState(Qt::WindowMinimized);
  surface->setWindowState(Qt::WindowMinimized);
  EXPECT_EQ(sink_.Count("minimized"), 1);
  EXPECT_EQ(sink_.Count("restored"), 0);
  surface->setWindowState(Qt::WindowNoState);
  surface->setWindowState(Qt::WindowNoState);
  EXPECT_EQ(sink_.Count("minimized"), 1);
  EXPECT_EQ(sink_.Count("restored"), 1);
}

TEST_F(QtBackend, CaptionsAndHintsAreUtf8AndPostedMessagesArriveInTheLoop) {
  auto window = platform_->CreateNativeWindow();
  window->SetCaption("Vizo  -  Časovač");
  EXPECT_EQ(static_cast<QtNativeWindow&>(*window).Surface()->windowTitle(), QString::fromUtf8("Vizo  -  Časovač"));
  window->SetHint("menu - pravé tlačítko");
  EXPECT_EQ(static_cast<QtNativeWindow&>(*window).Surface()->toolTip(), QString::fromUtf8("menu - pravé tlačítko"));
  ASSERT_TRUE(window->PostUserMessage(1024, 7, 0));
  EXPECT_EQ(sink_.Count("user"), 0) << "delivered before the loop ran";
  sink_.onIdle = [&] {
    if (sink_.Count("user") > 0) platform_->QuitMessageLoop();
  };
  platform_->RunMessageLoop();
  ASSERT_EQ(sink_.Count("user"), 1);
  EXPECT_EQ(sink_.Last("user")->a, 1024);
  EXPECT_EQ(sink_.Last("user")->b, 7);
}

TEST_F(QtBackend, LoopWaitsAsLongAsIdleSaysInsteadOfSpinning) {
  // Asked to wait 40 ms each time, the loop cannot have called more than about
  // one notification per 40 ms: a spinning loop calls thousands.
  sink_.idleDone = false;
  sink_.idleWait = 40;
  const auto start = std::chrono::steady_clock::now();
  std::chrono::steady_clock::duration firstGap{};
  std::chrono::steady_clock::time_point last = start;
  sink_.onIdle = [&] {
    const auto now = std::chrono::steady_clock::now();
    if (sink_.idleCalls == 2) firstGap = now - last;
    last = now;
    if (now - start >= std::chrono::milliseconds(400)) platform_->QuitMessageLoop();
  };
  platform_->RunMessageLoop();
  EXPECT_LE(sink_.idleCalls, 12);
  // Never early: the wait is the time nothing is due.
  EXPECT_GE(firstGap, std::chrono::milliseconds(39));
}

// The bounded wait ends where the idle driver's answer puts it: counted from
// the start of the millisecond the driver read, or from now when it read none.
// On a clock of the test's own (the moments lie in the past, so no wait is real).
TEST_F(QtBackend, ABoundedWaitEndsWhereTheIdleAnswerPutsIt) {
  auto& qt = static_cast<QtPlatform&>(*platform_);
  int64_t nowNs = 0;
  qt.SetMonotonicClock([&] { return nowNs; });
  struct Case {
    int64_t nowNs;
    bool driverReadsClock;
    uint32_t wait;
    int64_t wakeAt;
  };
  const Case cases[] = {
      {5'700'000, true, 3, 8'000'000},  // read in millisecond 5: due at the start of 8
      {5'000'000, true, 1, 6'000'000},
      {9'999'999, true, 5, 14'000'000},
      {7'000'001'000, true, 20, 7'020'000'000},
      {5'700'000, false, 3, 8'700'000},  // nothing read: from now
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << "now " << c.nowNs << " wait " << c.wait);
    nowNs = c.nowNs;
    sink_.idleCalls = 0;
    sink_.idleDone = false;
    sink_.idleWait = c.wait;
    sink_.onIdle = [&] {
      if (c.driverReadsClock) platform_->MilliSeconds();
      if (sink_.idleCalls == 2) platform_->QuitMessageLoop();
    };
    platform_->RunMessageLoop();
    EXPECT_EQ(qt.LastWakeAt(), c.wakeAt);
  }
  sink_.onIdle = nullptr;
  qt.SetMonotonicClock(nullptr);
}

TEST_F(QtBackend, ATimerLateManyTimesComesOnceAndKillDropsIt) {
  ASSERT_TRUE(platform_->SetTimer(7, 5));
  EXPECT_FALSE(platform_->SetTimer(8, 0));
  // The loop is busy for ten intervals: one expiry waits, not ten.
  std::this_thread::sleep_for(std::chrono::milliseconds(60));
  QCoreApplication::processEvents(QEventLoop::AllEvents);
  EXPECT_EQ(sink_.Count("timer"), 1);
  platform_->KillTimer(7);
  std::this_thread::sleep_for(std::chrono::milliseconds(30));
  Settle();
  EXPECT_EQ(sink_.Count("timer"), 1);
}

TEST_F(QtBackend, SettingsLiveInTheConfigFolderAndForeignNamesAreRefused) {
  const testfs::TempFolder folder;
  const fs::path& home = folder.Path();
  ::setenv("XDG_CONFIG_HOME", (home / "cfg").c_str(), 1);
  EXPECT_EQ(QtProfilePath("Vizo_84a9.ini"), (home / "cfg" / "Vizo" / "Vizo_84a9.ini").string());
  ASSERT_TRUE(platform_->WriteProfileString("Vizo_84a9.ini", "Window", "Left", "-5"));
  EXPECT_EQ(platform_->ReadProfileString("Vizo_84a9.ini", "window", "LEFT"), "-5");
  EXPECT_TRUE(fs::exists(home / "cfg" / "Vizo" / "Vizo_84a9.ini"));
  for (const char* name : {"../x.ini", "a/b.ini", "a\\b.ini", "..", "", "."}) {
    SCOPED_TRACE(name);
    EXPECT_FALSE(QtProfilePath(name).has_value());
    EXPECT_FALSE(platform_->WriteProfileString(name, "Window", "Left", "1"));
    EXPECT_FALSE(platform_->ReadProfileString(name, "Window", "Left").has_value());
  }
  // A relative XDG_CONFIG_HOME does not count; HOME decides then.
  ::setenv("XDG_CONFIG_HOME", "relative/cfg", 1);
  ::setenv("HOME", home.c_str(), 1);
  EXPECT_EQ(QtProfilePath("Vizo_84a9.ini"), (home / ".config" / "Vizo" / "Vizo_84a9.ini").string());
  ::unsetenv("XDG_CONFIG_HOME");
}

TEST_F(QtBackend, PicturesGoToTheFolderTheDesktopNamesInUserDirs) {
  char tmpl[] = "/tmp/vizo-qt-pictures-XXXXXX";
  ASSERT_NE(::mkdtemp(tmpl), nullptr);
  const fs::path home = tmpl;
  const std::string oldHome = std::getenv("HOME") ? std::getenv("HOME") : "";
  ::setenv("HOME", home.c_str(), 1);
  ::setenv("XDG_CONFIG_HOME", (home / "cfg").c_str(), 1);
  ::unsetenv("XDG_PICTURES_DIR");
  // Without user-dirs.dirs: the folder of the old default.
  EXPECT_EQ(platform_->PicturesFolder(), (home / "Pictures").string());
  // A Czech desktop keeps its pictures in a folder of its own language.
  fs::create_directories(home / "cfg");
  std::ofstream(home / "cfg" / "user-dirs.dirs")
      << "# written by xdg-user-dirs-update\nXDG_DESKTOP_DIR=\"$HOME/Plocha\"\n"
         "XDG_PICTURES_DIR=\"$HOME/Obrázky\"\n";
  EXPECT_EQ(platform_->PicturesFolder(), (home / "Obrázky").string());
  // A session that sets the variable itself still decides.
  ::setenv("XDG_PICTURES_DIR", (home / "elsewhere").c_str(), 1);
  EXPECT_EQ(platform_->PicturesFolder(), (home / "elsewhere").string());
  ::unsetenv("XDG_PICTURES_DIR");
  ::unsetenv("XDG_CONFIG_HOME");
  ::setenv("HOME", oldHome.c_str(), 1);
  fs::remove_all(home);
}

// ---- the desktop's scale

struct DpiCase {
  const char* name;
  std::optional<std::string> scaleFactor;
  std::optional<std::string> screenFactors;
  double baseDpi;
  std::optional<int> dpi;
  friend void PrintTo(const DpiCase& c, std::ostream* os) { *os << c.name; }
};

class QtDeviceDpi : public ::testing::TestWithParam<DpiCase> {};

TEST_P(QtDeviceDpi, IsTheDpiQtsOwnScalingWouldShowTextAt) {
  const DpiCase& c = GetParam();
  QtScaleRequest r;
  r.scaleFactor = c.scaleFactor;
  r.screenFactors = c.screenFactors;
  r.baseDpi = c.baseDpi;
  r.primaryScreen = "eDP-1";
  EXPECT_EQ(DeviceDpiFor(r), c.dpi);
}

INSTANTIATE_TEST_SUITE_P(
    Requests, QtDeviceDpi,
    ::testing::Values(
        // No factor: Qt takes the DPI itself, Xft.dpi included.
        DpiCase{"NoFactor", std::nullopt, std::nullopt, 96, std::nullopt},
        DpiCase{"XftDpiAlone", std::nullopt, std::nullopt, 192, std::nullopt},
        DpiCase{"Global2", "2", std::nullopt, 96, 192},
        DpiCase{"Global1_5", "1.5", std::nullopt, 96, 144},
        DpiCase{"GlobalWithBlanks", " 1.25\t", std::nullopt, 96, 120},
        // The global factor multiplies the DPI's own scale, as it does in Qt.
        DpiCase{"GlobalOverXftDpi", "1.5", std::nullopt, 192, 288},
        DpiCase{"GlobalOne", "1", std::nullopt, 120, 120},
        // A screen's factor stands for the DPI's scale.
        DpiCase{"ScreenList", std::nullopt, "1.5;1", 192, 144},
        DpiCase{"ScreenNamed", std::nullopt, "HDMI-1=1;eDP-1=1.25", 96, 120},
        DpiCase{"ScreenNamedOther", std::nullopt, "HDMI-1=2", 96, std::nullopt},
        DpiCase{"ScreenFirstEmpty", std::nullopt, ";2", 96, std::nullopt},
        DpiCase{"ScreenAndGlobal", "2", "eDP-1=1.5", 96, 288},
        DpiCase{"ScreenNamedOtherAndGlobal", "2", "HDMI-1=3", 120, 240},
        // What Qt would not take either.
        DpiCase{"NotANumber", "big", std::nullopt, 96, std::nullopt},
        DpiCase{"TrailingText", "2x", std::nullopt, 96, std::nullopt},
        DpiCase{"Zero", "0", "0", 96, std::nullopt},
        DpiCase{"Negative", "-2", std::nullopt, 96, std::nullopt},
        DpiCase{"Infinite", "inf", std::nullopt, 96, std::nullopt},
        DpiCase{"Empty", "", "", 96, std::nullopt},
        // Kept to sizes a window can have.
        DpiCase{"Huge", "1000", std::nullopt, 96, 960},
        DpiCase{"Tiny", "0.01", std::nullopt, 96, 48}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(QtScaleHints, DpiIsAWholePositiveNumber) {
  EXPECT_EQ(ParseDpi("192"), 192);
  EXPECT_EQ(ParseDpi(" 144\t"), 144);
  for (const char* bad : {"", "96.5", "-96", "0", "dpi", "96 dpi"}) EXPECT_EQ(ParseDpi(bad), 0) << bad;
}

TEST(QtScaleEnvironment, QtGetsDevicePixelsAndTheProgramsStartedLaterTheUsersVariables) {
  ::setenv("QT_SCALE_FACTOR", "2", 1);
  ::setenv("QT_SCREEN_SCALE_FACTORS", "1.5;1", 1);
  ::setenv("QT_ENABLE_HIGHDPI_SCALING", "1", 1);
  ::unsetenv("QT_FONT_DPI");
  UseDevicePixels(false);
  const auto env = [](const char* name) { return std::string(std::getenv(name) ? std::getenv(name) : "(unset)"); };
  EXPECT_EQ(env("QT_FONT_DPI"), "288");
  EXPECT_EQ(env("QT_SCALE_FACTOR"), "(unset)");
  EXPECT_EQ(env("QT_SCREEN_SCALE_FACTORS"), "(unset)");
  EXPECT_EQ(env("QT_ENABLE_HIGHDPI_SCALING"), "0");
  RestoreScaleEnvironment();
  EXPECT_EQ(env("QT_FONT_DPI"), "(unset)");
  EXPECT_EQ(env("QT_SCALE_FACTOR"), "2");
  EXPECT_EQ(env("QT_SCREEN_SCALE_FACTORS"), "1.5;1");
  EXPECT_EQ(env("QT_ENABLE_HIGHDPI_SCALING"), "1");
  // Without a factor nothing is set for the DPI; Qt takes it from the desktop.
  for (const char* name : {"QT_SCALE_FACTOR", "QT_SCREEN_SCALE_FACTORS", "QT_ENABLE_HIGHDPI_SCALING"}) ::unsetenv(name);
  UseDevicePixels(false);
  EXPECT_EQ(env("QT_FONT_DPI"), "(unset)");
  EXPECT_EQ(env("QT_ENABLE_HIGHDPI_SCALING"), "0");
  RestoreScaleEnvironment();
  EXPECT_EQ(env("QT_ENABLE_HIGHDPI_SCALING"), "(unset)");
}

// What Vizo reads before Qt connects agrees with what Qt then sees.
TEST_F(QtBackend, TheXServersScaleHintsAreTheDpiResourceAndQtsPrimaryScreen) {
  Display* d = app_->nativeInterface<QNativeInterface::QX11Application>()->display();
  const std::string resources = "Xft.antialias:\t1\nXft.dpi:\t192\n";
  XChangeProperty(d, DefaultRootWindow(d), XA_RESOURCE_MANAGER, XA_STRING, 8, PropModeReplace,
                  reinterpret_cast<const unsigned char*>(resources.data()), static_cast<int>(resources.size()));
  XSync(d, False);
  const X11ScaleHints hints = ReadX11ScaleHints();
  EXPECT_EQ(hints.xftDpi, 192);
  ASSERT_NE(QGuiApplication::primaryScreen(), nullptr);
  EXPECT_EQ(hints.primaryScreen, QGuiApplication::primaryScreen()->name().toStdString());
  XDeleteProperty(d, DefaultRootWindow(d), XA_RESOURCE_MANAGER);
  XSync(d, False);
  EXPECT_EQ(ReadX11ScaleHints().xftDpi, 0);
}

}  // namespace

#include "qt_backend_test.moc"
