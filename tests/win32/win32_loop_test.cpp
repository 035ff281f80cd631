// The Windows backend's message loop with a scripted sink: messages that come
// while the idle work runs, or while the loop sleeps for it, are delivered
// before the idle work is asked again, and a sleep that runs out asks again.
#include <windows.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "platform/win32/Win32Platform.h"
#include "win32_test_util.h"

namespace vizo {
namespace {

using namespace vizo::platform;

constexpr uint32_t kPing = WM_USER + 7;

// What reached the sink, in order: "idle", "user <wParam>", "timer <id>".
class ScriptedSink final : public EventSink {
 public:
  std::vector<std::string> seen;
  // Answers each idle call; the call's number counts from 1.
  std::function<void(int call, bool& done, uint32_t& waitMs)> onIdle;
  int idleCalls = 0;

  void MouseMove(NativeWindow&, NativeControl*, uint32_t, TPoint) override {}
  void MouseWheel(NativeWindow&, NativeControl*, uint32_t, int32_t, TPoint) override {}
  void ContextMenu(NativeWindow&, TPoint) override {}
  void MenuCommand(NativeMenu&, int32_t) override {}
  void Scroll(NativeScrollBar&, ScrollRequest, int32_t) override {}
  void ButtonClick(NativeButton&) override {}
  bool ShortCut(NativeWindow&, uint16_t) override { return false; }
  void Resized(NativeWindow&) override {}
  void CloseRequest(NativeWindow&) override {}
  void AppMinimized() override {}
  void AppRestored() override {}
  void AppActivated(bool) override {}
  void Timer(uint32_t id) override { seen.push_back("timer " + std::to_string(id)); }
  void UserMessage(NativeWindow&, uint32_t msg, uintptr_t wParam, intptr_t) override {
    if (msg == kPing) seen.push_back("user " + std::to_string(wParam));
  }
  void Idle(bool& done, uint32_t& waitMs) override {
    seen.push_back("idle");
    if (onIdle) onIdle(++idleCalls, done, waitMs);
  }
};

class Win32Loop : public ::testing::Test {
 protected:
  void SetUp() override {
    win32::Win32Options options;
    options.settingsFolder = dir.Utf8();
    options.legacySettingsFolder = dir.Utf8();
    platform_ = win32::ConnectWin32(options);
    window_ = platform_->CreateNativeWindow();
    platform_->SetEventSink(&sink_);
    // Whatever making the window queued is handled before the script starts.
    sink_.onIdle = [this](int, bool& done, uint32_t&) {
      done = true;
      platform_->QuitMessageLoop();
    };
    platform_->RunMessageLoop();
    sink_.seen.clear();
    sink_.idleCalls = 0;
  }
  void TearDown() override {
    platform_->SetEventSink(nullptr);
    window_.reset();
    platform_.reset();
  }
  void Run(std::function<void(int call, bool& done, uint32_t& waitMs)> script) {
    sink_.onIdle = std::move(script);
    platform_->RunMessageLoop();
  }

  testing::TempDir dir;
  std::unique_ptr<Platform> platform_;
  std::unique_ptr<NativeWindow> window_;
  ScriptedSink sink_;
};

using Seen = std::vector<std::string>;

// Idle work that asks again at once (a frame was just made): what it posted
// comes first.
TEST_F(Win32Loop, WorkThatAsksAgainAtOnceGetsItsMessagesFirst) {
  Run([&](int call, bool& done, uint32_t& waitMs) {
    done = false;
    waitMs = 0;
    if (call <= 2) window_->PostUserMessage(kPing, static_cast<uintptr_t>(call), 0);
    if (call == 3) platform_->QuitMessageLoop();
  });
  EXPECT_EQ(sink_.seen, (Seen{"idle", "user 1", "idle", "user 2", "idle"}));
}

// A sleep the work asked for: a message posted just before it, or by another
// thread during it, ends it at once; one that runs out asks the work again.
TEST_F(Win32Loop, ASleepEndsWithAMessageOrRunsOutAndAsksAgain) {
  HWND hwnd = static_cast<HWND>(win32::NativeHandleOf(*window_));
  std::thread poster;
  DWORD sleptFrom = 0, wokeAfter = 0, ranOutAfter = 0;
  Run([&](int call, bool& done, uint32_t& waitMs) {
    done = false;
    switch (call) {
      case 1:  // posted, then a long sleep: the message must not wait for it
        window_->PostUserMessage(kPing, 1, 0);
        waitMs = 60000;
        break;
      case 2:  // asleep when another thread posts
        sleptFrom = GetTickCount();
        poster = std::thread([hwnd] {
          Sleep(100);
          PostMessageW(hwnd, kPing, 2, 0);
        });
        waitMs = 60000;
        break;
      case 3:  // a short sleep with nothing coming: asked again when it ends
        wokeAfter = GetTickCount() - sleptFrom;
        sleptFrom = GetTickCount();
        waitMs = 50;
        break;
      default:
        ranOutAfter = GetTickCount() - sleptFrom;
        platform_->QuitMessageLoop();
        break;
    }
  });
  poster.join();
  EXPECT_EQ(sink_.seen, (Seen{"idle", "user 1", "idle", "user 2", "idle", "idle"}));
  EXPECT_LT(wokeAfter, 30000u) << "the other thread's message waited for the sleep";
  EXPECT_GE(ranOutAfter + 16, 50u) << "asked again before its sleep was over";
}

// The timers' expiries reach the sink between sleeps that run out.
TEST_F(Win32Loop, TimersExpireWhileTheWorkSleepsInShortSteps) {
  ASSERT_TRUE(platform_->SetTimer(5, 30));
  Run([&](int call, bool& done, uint32_t& waitMs) {
    done = false;
    waitMs = 10;
    if (call > 2000 || std::count(sink_.seen.begin(), sink_.seen.end(), "timer 5") >= 2)
      platform_->QuitMessageLoop();
  });
  platform_->KillTimer(5);
  EXPECT_EQ(std::count(sink_.seen.begin(), sink_.seen.end(), "timer 5"), 2);
}

}  // namespace
}  // namespace vizo
