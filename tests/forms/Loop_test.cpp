// The application's message loop: the fixed timer, posted messages, errors
// escaping handlers, minimize and restore, the error box.
#include <gtest/gtest.h>

#include "forms/Menu.h"
#include "forms/Timer.h"
#include "forms_fixture.h"

namespace vizo::forms::test {
namespace {

// The last character decides, not the last byte: in UTF-8 "ž" takes two bytes, yet it must count
// as a letter. An empty text stays empty.
TEST(ErrorText, FullStopOnlyAfterALetterOrDigit) {
  const std::pair<std::string, std::string> cases[] = {
      {"abc", "abc."},
      {"abc.", "abc."},
      {"5", "5."},
      {"", ""},
      {"what?", "what?"},
      {"(x)", "(x)"},
      {"Unable to write to Vizo_84a9.ini", "Unable to write to Vizo_84a9.ini."},
      {"kříž", "kříž."},  // a letter outside ASCII
      {"Ž", "Ž."},
      {"50 %", "50 %"},
  };
  for (const auto& [in, out] : cases) EXPECT_EQ(TApplication::ErrorText(in), out) << in;
}

// The ticks vector holds the time of each event measured from start; tests reset start to measure
// from a later moment.
class TimerTest : public FormsTest {
 protected:
  void SetUp() override {
    FormsTest::SetUp();
    timer = new TTimer(form);
    // Switched off while it is set up, so each test chooses when the timing begins.
    timer->SetEnabled(false);
    timer->SetInterval(70);
    timer->OnTimer = [this](TObject* sender) {
      EXPECT_EQ(sender, timer);
      ticks.push_back(platform.TickCount() - start);
      // Runs after the tick has been recorded, so a hook that looks at ticks.size() already counts
      // the current event.
      if (onTick) onTick();
    };
    start = platform.TickCount();
  }
  TTimer* timer = nullptr;
  uint32_t start = 0;
  std::vector<uint32_t> ticks;
  std::function<void()> onTick;
};

TEST_F(TimerTest, FiresEveryIntervalOnceEnabled) {
  Run();
  platform.AdvanceClock(100);
  EXPECT_TRUE(ticks.empty());  // disabled
  start = platform.TickCount();
  timer->SetEnabled(true);
  platform.AdvanceClock(69);
  EXPECT_TRUE(ticks.empty());
  // 69 + 141 = 210, so the third expiry falls exactly at the end of the step and must be included.
  platform.AdvanceClock(141);
  EXPECT_EQ(ticks, (std::vector<uint32_t>{70, 140, 210}));
}

// The first tick comes at 70 and moves the clock to 370, past the expiries at 140, 210, 280 and
// 350. Together they yield a single event, delivered at 371 when the clock next advances.
TEST_F(TimerTest, MissedExpiriesFoldIntoOneEvent) {
  Run();
  timer->SetEnabled(true);
  bool slow = true;
  onTick = [&] {
    // A tick that takes 300 ms: four expiries pass meanwhile.
    if (slow) platform.SetTickCount(platform.TickCount() + 300);
    slow = false;
  };
  platform.AdvanceClock(70);
  ASSERT_EQ(ticks.size(), 1u);
  platform.AdvanceClock(1);
  EXPECT_EQ(ticks, (std::vector<uint32_t>{70, 371}));
  // Nothing is left waiting after that one event, so the missed expiries were not queued singly.
  EXPECT_FALSE(platform.TimerPending(1));
  // The timer keeps its phase: the next expiry is at 420.
  platform.AdvanceClock(48);
  EXPECT_EQ(ticks.size(), 2u);
  platform.AdvanceClock(1);
  // 371 + 48 = 419 brings nothing; one more millisecond reaches 420, which is 6 x 70 counted from
  // the start.
  EXPECT_EQ(ticks, (std::vector<uint32_t>{70, 371, 420}));
}

// The timer has already expired when the first message is posted, yet each message handled posts
// another until the third, and all three still go ahead of the timer.
TEST_F(TimerTest, TimerMessageWaitsBehindEveryOtherMessage) {
  std::vector<std::string> order;
  onTick = [&] { order.push_back("timer"); };
  form->SetMessageHandler(WM_USER, [&](TMessage& m) {
    order.push_back("user" + std::to_string(m.WParam));
    if (m.WParam < 3) PostMessage(form->Handle(), WM_USER, m.WParam + 1, 0);
  });
  timer->SetEnabled(true);
  // Before the loop runs, the timer expires and a message is posted.
  platform.AdvanceClock(75);
  EXPECT_TRUE(platform.TimerPending(1));
  PostMessage(form->Handle(), WM_USER, 1, 0);
  Run();
  EXPECT_EQ(order, (std::vector<std::string>{"user1", "user2", "user3", "timer"}));
}

TEST_F(TimerTest, EnablingFailsWhenNoTimerIsLeft) {
  platform.SetTimersAvailable(0);
  EXPECT_THROW(timer->SetEnabled(true), EOutOfResources);
  // A failed attempt must leave the timer reporting itself disabled.
  EXPECT_FALSE(timer->Enabled());

  // From a handler the error reaches the standard box.
  Run();
  auto* item = new TMenuItem(form);
  item->OnClick = [&](TObject*) { timer->SetEnabled(true); };
  auto* menu = new TPopupMenu(form);
  menu->Items()->Add(item);
  form->PopupMenu = menu;
  // Opens the popup menu, so that choosing its entry runs the failing handler inside the message
  // loop.
  platform.RightClick(form->Handle()->ClientOrigin());
  ASSERT_TRUE(platform.ChooseMenuItem(0));
  EXPECT_EQ(BoxTexts(), (std::vector<std::string>{"Not enough timers available."}));
  // 200 ms would hold two expiries of 70 ms, so an empty list shows that the failed attempt
  // started nothing.
  platform.AdvanceClock(200);
  EXPECT_TRUE(ticks.empty());

  // Once a timer is free again, enabling works.
  platform.SetTimersAvailable(-1);
  start = platform.TickCount();
  timer->SetEnabled(true);
  platform.AdvanceClock(70);
  EXPECT_EQ(ticks, (std::vector<uint32_t>{70}));
}

TEST_F(TimerTest, ChangingTheIntervalRestartsAndZeroStops) {
  Run();
  timer->SetEnabled(true);
  platform.AdvanceClock(50);
  start = platform.TickCount();
  // 50 of the 70 ms have passed. The new interval counts from this change, so the event comes 30
  // ms later and the time already spent is dropped.
  timer->SetInterval(30);
  platform.AdvanceClock(30);
  EXPECT_EQ(ticks, (std::vector<uint32_t>{30}));
  timer->SetInterval(0);
  platform.AdvanceClock(500);
  EXPECT_EQ(ticks.size(), 1u);
}

TEST_F(TimerTest, AnErrorInTheHandlerIsShownAndTheTimerGoesOn) {
  Run();
  timer->SetEnabled(true);
  onTick = [&] {
    // Only the first tick throws; the second, at 140, shows that the error did not stop the timer.
    if (ticks.size() == 1) throw std::runtime_error("abc");
  };
  platform.AdvanceClock(140);
  EXPECT_EQ(ticks.size(), 2u);
  ASSERT_EQ(platform.MessageBoxes().size(), 1u);
  const auto& box = platform.MessageBoxes()[0];
  EXPECT_EQ(box.title, "Vizo");
  EXPECT_EQ(box.text, "abc.");
  EXPECT_EQ(box.icon, platform::MessageIcon::Error);
}

TEST_F(TimerTest, TheErrorBoxRunsTimersButNoIdle) {
  Run();
  timer->SetEnabled(true);
  platform.SetMessageBoxDuration(150);  // the user reads it for 150 ms
  int idles = 0;
  app->OnIdle = [&](TObject*, bool& done) {
    ++idles;
    // Leaving done false asks for further idle calls, so idle processing inside the box would show
    // up in the count.
    done = false;
  };
  auto* item = new TMenuItem(form);
  item->OnClick = [](TObject*) { throw std::runtime_error("Unable to write to Vizo_84a9.ini"); };
  auto* menu = new TPopupMenu(form);
  menu->Items()->Add(item);
  form->PopupMenu = menu;
  // Uses up 10 ms of the first interval. Measured from start, the expiries then fall at 60 and
  // 130, and the next at 200 lies beyond the 150 ms of the box.
  platform.AdvanceClock(10);
  const int idlesBefore = idles;
  platform.RightClick(form->Handle()->ClientOrigin());
  start = platform.TickCount();
  ASSERT_TRUE(platform.ChooseMenuItem(0));
  EXPECT_EQ(BoxTexts(), (std::vector<std::string>{"Unable to write to Vizo_84a9.ini."}));
  EXPECT_EQ(ticks, (std::vector<uint32_t>{60, 130}));
  EXPECT_EQ(idles, idlesBefore);
}

TEST_F(FormsTest, ShowPostsAreHandledAfterTheShow) {
  std::vector<std::string> order;
  bool visibleAtStart = false;
  form->OnShow = [&](TObject*) {
    order.push_back("show");
    // Posting only queues the message: "posted" is logged before "start", and the window is
    // visible by the time the message is handled.
    PostMessage(form->Handle(), WM_USER, 0, 0);
    order.push_back("posted");
  };
  form->SetMessageHandler(WM_USER, [&](TMessage& m) {
    EXPECT_EQ(m.Msg, WM_USER);
    order.push_back("start");
    visibleAtStart = Win().Visible();
  });
  Run();
  EXPECT_EQ(order, (std::vector<std::string>{"show", "posted", "start"}));
  EXPECT_TRUE(visibleAtStart);
  // A second show posts again.
  form->Hide();
  form->Show();
  platform.ProcessPending();
  // The second show adds the same three entries, 3 + 3 = 6.
  EXPECT_EQ(order.size(), 6u);
}

TEST_F(FormsTest, MinimizeAndRestoreRaisedOncePerChange) {
  std::vector<std::string> events;
  app->OnMinimize = [&](TObject* s) {
    EXPECT_EQ(s, app.get());
    events.push_back("min");
  };
  app->OnRestore = [&](TObject*) { events.push_back("restore"); };
  Run();
  platform.Restore();  // not minimized: nothing
  platform.Minimize();
  platform.Minimize();
  EXPECT_TRUE(app->Minimized());
  platform.Restore();
  platform.Restore();
  platform.Minimize();
  // Of the six calls only three change the state; restoring a window that is not minimized, or
  // repeating a call, raises nothing.
  EXPECT_EQ(events, (std::vector<std::string>{"min", "restore", "min"}));
}

TEST_F(FormsTest, ErrorsFromAnyHandlerAreShownAndTheLoopGoesOn) {
  int moves = 0;
  form->OnShow = [](TObject*) { throw std::runtime_error("show failed"); };
  form->OnMouseMove = [&](TObject*, TShiftState, int, int) {
    // Only the first move throws, so the second shows that later messages still reach the handler.
    if (++moves == 1) throw std::logic_error("5");
  };
  // An int is no std::exception and has no text, so the box says "Unknown error."; bad_alloc
  // likewise gets a fixed text of its own.
  form->SetMessageHandler(WM_USER, [](TMessage&) { throw 42; });
  form->SetMessageHandler(WM_USER + 1, [](TMessage&) { throw std::bad_alloc(); });
  Run();
  EXPECT_TRUE(Win().Visible());  // the show went on
  const TPoint inside = form->Handle()->ClientOrigin();
  platform.MoveMouse(inside);
  platform.MoveMouse(inside);
  PostMessage(form->Handle(), WM_USER, 0, 0);
  PostMessage(form->Handle(), WM_USER + 1, 0, 0);
  platform.AdvanceClock(1);
  EXPECT_EQ(moves, 2);
  EXPECT_EQ(BoxTexts(),
            (std::vector<std::string>{"show failed.", "5.", "Unknown error.", "Out of memory."}));
}

TEST_F(FormsTest, ClosingTheMainFormEndsTheLoop) {
  int tickCount = 0;
  auto* timer = new TTimer(form);
  timer->SetInterval(10);
  timer->OnTimer = [&](TObject*) { ++tickCount; };
  Run();
  platform.AdvanceClock(10);
  EXPECT_EQ(tickCount, 1);
  platform.CloseByUser();
  EXPECT_TRUE(app->Terminated());
  EXPECT_FALSE(platform.LoopRunning());
  // 100 ms would hold ten expiries, but once the loop has ended no further tick may arrive,
  // although the timer has not been destroyed.
  platform.AdvanceClock(100);
  EXPECT_EQ(tickCount, 1);
}

}  // namespace
}  // namespace vizo::forms::test
