// The idle driver's timing over the headless loop's virtual clock.
#include <gtest/gtest.h>

#include <utility>

#include "forms/DXTimer.h"
#include "forms_fixture.h"

namespace vizo::forms::test {
namespace {

class DXTimerTest : public FormsTest {
 protected:
  void SetUp() override {
    FormsTest::SetUp();
    timer = new TDXTimer(form);
    timer->SetActiveOnly(false);
    timer->OnTimer = [this](TObject*, int lag) {
      lags.push_back(lag);
      times.push_back(platform.MilliSeconds() - start);
    };
    Run();
    Restart();
  }
  // Re-enables the driver so that its clock starts now.
  void Restart() {
    timer->SetEnabled(false);
    start = platform.MilliSeconds();
    timer->SetEnabled(true);
    lags.clear();
    times.clear();
  }
  // One idle notification exactly at start + ms (the clock jumps there).
  void IdleAt(uint32_t ms) {
    platform.SetTickCount(start + ms - 1);
    platform.AdvanceClock(1);
  }

  TDXTimer* timer = nullptr;
  uint32_t start = 0;
  std::vector<int> lags;
  std::vector<uint32_t> times;
};

TEST_F(DXTimerTest, FiresOnceEveryIntervalWhileTheQueueStaysEmpty) {
  timer->SetInterval(20);
  platform.AdvanceClock(19);
  EXPECT_TRUE(times.empty());
  platform.AdvanceClock(1);
  platform.AdvanceClock(80);
  EXPECT_EQ(times, (std::vector<uint32_t>{20, 40, 60, 80, 100}));
  EXPECT_EQ(lags, (std::vector<int>{1, 1, 1, 1, 1}));
  // It keeps the loop polling rather than waiting for a message.
  EXPECT_FALSE(platform.WaitingForMessage());
}

TEST_F(DXTimerTest, TellsTheLoopHowLongItMaySleep) {
  timer->SetInterval(20);
  const struct {
    uint32_t at, wait;
  } steps[] = {{5, 15}, {19, 1}, {20, 20}, {21, 19}, {39, 1}};
  for (const auto& s : steps) {
    IdleAt(s.at);
    EXPECT_EQ(platform.LastIdleWait(), s.wait) << "at " << s.at;
    EXPECT_FALSE(platform.WaitingForMessage());
  }
  EXPECT_EQ(times, (std::vector<uint32_t>{20}));
}

// The wait after an event counts from the end of its handler: the time the
// handler took is not slept again, and one longer than the interval leaves
// the next event due at once.
TEST_F(DXTimerTest, TheWaitAfterAnEventCountsTheHandlersOwnTime) {
  timer->SetInterval(20);
  for (const auto& [took, wait] : {std::pair{0u, 20u}, {7u, 13u}, {19u, 1u}, {20u, 0u}, {45u, 0u}}) {
    Restart();
    timer->OnTimer = [&, took](TObject*, int) { platform.SetTickCount(platform.MilliSeconds() + took); };
    IdleAt(20);
    EXPECT_EQ(platform.LastIdleWait(), wait) << "handler took " << took << " ms";
  }
}

// A second driver that is due sooner keeps the shorter wait.
TEST_F(DXTimerTest, AfterAnEventTheSoonestDriverSetsTheWait) {
  timer->SetInterval(20);
  auto* other = new TDXTimer(form);
  other->SetActiveOnly(false);
  other->SetInterval(25);
  Restart();
  IdleAt(20);
  EXPECT_EQ(platform.LastIdleWait(), 5u);
  delete other;
}

// A handler that frees a driver due in the same round: that one does not run
// then, every other does, whether the program has a few drivers or many.
TEST_F(DXTimerTest, ADriverFreedByAnotherHandlerDoesNotRunInThatRound) {
  for (const int count : {2, 7}) {
    SCOPED_TRACE(count);
    timer->SetEnabled(false);
    std::vector<TDXTimer*> drivers;
    std::vector<int> fired(count, 0);
    for (int i = 0; i < count; ++i) {
      auto* d = new TDXTimer(form);
      d->SetActiveOnly(false);
      d->SetInterval(20);
      drivers.push_back(d);
    }
    // The first frees the last, which is due in the same round.
    for (int i = 0; i < count; ++i) {
      drivers[i]->OnTimer = [&, i](TObject*, int) {
        ++fired[i];
        if (i == 0 && drivers.back()) {
          delete drivers.back();
          drivers.back() = nullptr;
        }
      };
    }
    for (TDXTimer* d : drivers) d->SetEnabled(false);
    start = platform.MilliSeconds();
    for (TDXTimer* d : drivers) d->SetEnabled(true);
    IdleAt(20);
    std::vector<int> want(count, 1);
    want.back() = 0;
    EXPECT_EQ(fired, want);
    for (TDXTimer* d : drivers) delete d;
  }
}

TEST_F(DXTimerTest, LagCountIsWholeIntervalsSinceThePreviousEvent) {
  struct Case {
    int interval;
    uint32_t at;
    int lag;
  };
  const Case cases[] = {
      {20, 20, 1}, {20, 39, 1}, {20, 40, 2}, {20, 66, 3}, {7, 100, 14},
      {0, 10, 10},  // an interval of 0 divides by 1
      {-5, 10, 10},  // negative counts as 0
      {0, 1, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "interval " << c.interval << " at " << c.at);
    timer->SetInterval(c.interval);
    Restart();
    IdleAt(c.at);
    ASSERT_EQ(lags.size(), 1u);
    EXPECT_EQ(lags[0], c.lag);
  }
}

// A late event counts its lag, and the next interval runs from the moment it
// fired, not from where the missed ones would have been.
TEST_F(DXTimerTest, SequencesOfIdleMomentsGiveTheirEventsAndLags) {
  struct Case {
    const char* name;
    uint32_t clockStart;  // the clock when the driver is enabled
    int interval;
    std::vector<uint32_t> idles;  // ms after enabling
    std::vector<uint32_t> events;
    std::vector<int> lags;
  };
  const Case cases[] = {
      {"late event, then the next a full interval later", 1'000'000, 20, {66, 80, 86}, {66, 86}, {3, 1}},
      {"on time after a late one", 1'000'000, 20, {45, 64, 65, 105}, {45, 65, 105}, {2, 1, 2}},
      {"every idle too early", 1'000'000, 20, {5, 10, 19}, {}, {}},
      {"the clock wraps inside the sequence", 0xFFFFFFC0u, 20, {50, 69, 70, 130}, {50, 70, 130}, {2, 1, 3}},
      {"wrap between a late event and the next", 0xFFFFFF90u, 30, {100, 129, 130}, {100, 130}, {3, 1}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    timer->SetInterval(c.interval);
    platform.SetTickCount(c.clockStart);
    Restart();
    for (uint32_t at : c.idles) IdleAt(at);
    EXPECT_EQ(times, c.events);
    EXPECT_EQ(lags, c.lags);
  }
}

TEST_F(DXTimerTest, NegativeIntervalReadsAsZeroAndFiresEveryMillisecond) {
  timer->SetInterval(-5);
  EXPECT_EQ(timer->Interval(), 0);
  platform.AdvanceClock(3);
  EXPECT_EQ(times, (std::vector<uint32_t>{1, 2, 3}));
}

TEST_F(DXTimerTest, FramesPerSecondOverEachClosedWindowHalvesToEven) {
  struct Case {
    const char* name;
    std::vector<uint32_t> events;  // ms after enabling
    int fps;
  };
  std::vector<uint32_t> fifty, thirteen, twentySeven, seven;
  for (uint32_t t = 20; t <= 1000; t += 20) fifty.push_back(t);
  for (uint32_t t = 80; t <= 1040; t += 80) thirteen.push_back(t);  // 13 in 1040 ms
  for (uint32_t t = 10; t <= 260; t += 10) twentySeven.push_back(t);
  twentySeven.push_back(2000);  // 27 in 2000 ms
  for (uint32_t t = 100; t <= 600; t += 100) seven.push_back(t);
  seven.push_back(1100);
  const Case cases[] = {
      {"window still open", {10, 500, 999}, 0},
      {"one in exactly 1000", {1000}, 1},
      {"fifty at 20 ms", fifty, 50},
      {"0.5 goes to 0", {2000}, 0},
      {"1.5 goes to 2", {10, 20, 2000}, 2},
      {"12.5 goes to 12", thirteen, 12},
      {"13.5 goes to 14", twentySeven, 14},
      {"6.36 goes to 6", seven, 6},
  };
  timer->SetInterval(1);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A fresh driver: the rate of an earlier case must not leak in.
    delete timer;
    timer = new TDXTimer(form);
    timer->SetActiveOnly(false);
    timer->SetInterval(1);
    timer->OnTimer = [this](TObject*, int) { times.push_back(0); };
    Restart();
    for (uint32_t e : c.events) IdleAt(e);
    EXPECT_EQ(times.size(), c.events.size());
    EXPECT_EQ(timer->FramesPerSecond(), c.fps);
  }
}

TEST_F(DXTimerTest, RateStaysUntilTheNextWindowCloses) {
  timer->SetInterval(20);
  platform.AdvanceClock(1000);
  EXPECT_EQ(timer->FramesPerSecond(), 50);
  timer->SetInterval(100);
  platform.AdvanceClock(999);
  EXPECT_EQ(timer->FramesPerSecond(), 50);
  platform.AdvanceClock(1);
  EXPECT_EQ(timer->FramesPerSecond(), 10);
}

TEST_F(DXTimerTest, TheMillisecondClockWrapsAt2To32) {
  platform.SetTickCount(0xFFFFFFF0u);
  timer->SetInterval(20);
  Restart();
  platform.AdvanceClock(19);  // the clock passes 0 on the way
  EXPECT_TRUE(times.empty());
  platform.AdvanceClock(1);
  EXPECT_EQ(platform.MilliSeconds(), 4u);
  EXPECT_EQ(times, (std::vector<uint32_t>{20}));
  EXPECT_EQ(lags, (std::vector<int>{1}));
  platform.AdvanceClock(2000);
  for (size_t i = 1; i < times.size(); ++i) EXPECT_GE(times[i] - times[i - 1], 20u);
  EXPECT_EQ(timer->FramesPerSecond(), 50);
}

TEST_F(DXTimerTest, EnablingRestartsTheClockAndEnablingAgainDoesNot) {
  timer->SetInterval(20);
  platform.AdvanceClock(15);
  timer->SetEnabled(true);  // already enabled: nothing happens
  platform.AdvanceClock(5);
  EXPECT_EQ(times.size(), 1u);

  platform.AdvanceClock(15);
  timer->SetEnabled(false);
  platform.AdvanceClock(100);
  EXPECT_EQ(times.size(), 1u);
  timer->SetEnabled(true);
  platform.AdvanceClock(19);
  EXPECT_EQ(times.size(), 1u);
  platform.AdvanceClock(1);
  EXPECT_EQ(times.size(), 2u);
}

TEST_F(DXTimerTest, DisabledTheLoopWaitsForTheNextMessage) {
  timer->SetEnabled(false);
  platform.AdvanceClock(1);
  const int idles = platform.IdleNotifications();
  EXPECT_TRUE(platform.WaitingForMessage());
  platform.AdvanceClock(100);
  EXPECT_EQ(platform.IdleNotifications(), idles);
  // A message wakes the loop: one more idle notification after it.
  PostMessage(form->Handle(), WM_USER, 0, 0);
  platform.AdvanceClock(1);
  EXPECT_EQ(platform.IdleNotifications(), idles + 1);
}

TEST_F(DXTimerTest, ActiveOnlyStopsWhileTheApplicationIsInactive) {
  timer->SetInterval(20);
  timer->SetActiveOnly(true);
  platform.SetActive(false);
  platform.AdvanceClock(100);
  EXPECT_TRUE(times.empty());
  timer->SetActiveOnly(false);
  platform.AdvanceClock(1);
  EXPECT_EQ(times.size(), 1u);
}

TEST_F(DXTimerTest, AnErrorInTheHandlerIsShownAndTheDriverGoesOn) {
  timer->SetInterval(20);
  int calls = 0;
  timer->OnTimer = [&](TObject*, int) {
    if (++calls == 1) throw std::runtime_error("tick failed");
  };
  platform.AdvanceClock(40);
  EXPECT_EQ(calls, 2);
  EXPECT_EQ(BoxTexts(), (std::vector<std::string>{"tick failed."}));
}

}  // namespace
}  // namespace vizo::forms::test
