// The Qt backend as a translator, in-process on a private Xvfb: what it reports
// to the sink for Qt's input, what the menu and the bars look like to Qt, how
// the loop waits, and where the settings file goes.
#include <gtest/gtest.h>

#include <QActionGroup>
#include <QApplication>
#include <QKeyEvent>
#include <QMenu>
#include <QScrollBar>
#include <QWheelEvent>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <thread>
#include <algorithm>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "platform/qt/QtPlatform.h"
#include "platform/qt/qt_internal.h"
#include "x11/xvfb_server.h"
// Xlib names that Qt uses too.
#undef KeyPress
#undef None

// Under LeakSanitizer: what the toolkit and the system libraries keep until
// the process ends is theirs, not ours.
extern "C" const char* __lsan_default_suppressions() {
  return "leak:libQt6\nleak:libdbus\nleak:libfontconfig\nleak:libglib\nleak:libxcb\nleak:libX11\n";
}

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
  void Scroll(NativeScrollBar& bar, ScrollRequest r, int32_t candidate) override {
    events.push_back({"scroll", static_cast<int32_t>(r), candidate, &bar});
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
  void SetUp() override {
    if (vizo::testing::XvfbServer::FindXvfb().empty()) GTEST_SKIP() << "Xvfb is not installed";
    xvfb_ = std::make_unique<vizo::testing::XvfbServer>("800x600x24");
    ASSERT_EQ(xvfb_->Error(), "");
    ::setenv("DISPLAY", xvfb_->Name().c_str(), 1);
    ::setenv("QT_QPA_PLATFORM", "xcb", 1);
    static int argc = 1;
    static char name[] = "vizo_qt_backend_tests";
    static char* argv[] = {name, nullptr};
    app_ = std::make_unique<QApplication>(argc, argv);
    std::string error;
    platform_ = ConnectQt(error);
    ASSERT_TRUE(platform_) << error;
    platform_->SetEventSink(&sink_);
  }
  void TearDown() override {
    if (platform_) platform_->SetEventSink(nullptr);
    platform_.reset();
    app_.reset();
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
};

QMenu* OnlyMenu() {
  for (QWidget* w : QApplication::topLevelWidgets()) {
    if (auto* m = qobject_cast<QMenu*>(w)) return m;
  }
  return nullptr;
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
    int32_t candidate;  // not limited to the range
  };
  for (const Case& c : {Case{QAbstractSlider::SliderSingleStepAdd, ScrollRequest::LineDown, 21},
                        Case{QAbstractSlider::SliderSingleStepSub, ScrollRequest::LineUp, 19},
                        Case{QAbstractSlider::SliderPageStepSub, ScrollRequest::PageUp, 15},
                        Case{QAbstractSlider::SliderToMinimum, ScrollRequest::Top, -20}}) {
    q->triggerAction(c.action);
    const Recorded* r = sink_.Last("scroll");
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(r->a, static_cast<int32_t>(c.request));
    EXPECT_EQ(r->b, c.candidate);
    EXPECT_EQ(r->control, bar.get());
    EXPECT_EQ(q->value(), 20) << "the bar moved by itself";
  }
  // The answer moves it, even while the action is still running.
  sink_.events.clear();
  bar->SetState({true, -20, 20, 3, 1, 5, 0});
  EXPECT_EQ(q->value(), 3);
  EXPECT_EQ(sink_.Count("scroll"), 0) << "setting the state raised an event";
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
                        Case{Qt::Key_Down, Qt::NoModifier, 0x28}}) {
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

TEST_F(QtBackend, CaptionsAreUtf8AndPostedMessagesArriveInTheLoop) {
  auto window = platform_->CreateNativeWindow();
  window->SetCaption("Vizo  -  Časovač");
  EXPECT_EQ(static_cast<QtNativeWindow&>(*window).Surface()->windowTitle(), QString::fromUtf8("Vizo  -  Časovač"));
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
  char tmpl[] = "/tmp/vizo-qt-profile-XXXXXX";
  ASSERT_NE(::mkdtemp(tmpl), nullptr);
  const fs::path home = tmpl;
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
  fs::remove_all(home);
}

}  // namespace
