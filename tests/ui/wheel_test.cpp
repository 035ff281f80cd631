/*
 * Tests the mouse wheel on the scroll bars at two levels: WheelStep as pure arithmetic, and
 * DoWheel on a bar of the running form. The bar turns a wheel delta into a step, limits the new
 * position, offers it to OnScroll and limits the handler's answer again. The fixture replaces that
 * handler with one that records each call and can change the position.
 */
#include <gtest/gtest.h>

#include <climits>

#include "ui/WheelStep.h"
#include "vizo_fixture.h"

namespace vizo::ui::test {
namespace {

TEST(WheelStep, DesignValuesTable) {
  // The steps fit delta / 120 * sens / 1000 * range, negated unless reversed. For 120, 50 and the
  // range of 40 that is 2, so -2. The last row shows that the step itself is not limited to the
  // range.
  const struct {
    int32_t delta;
    bool reversed;
    int32_t sens;
    int64_t step;
  } cases[] = {
      {120, false, 50, -2},   {-120, false, 50, 2},  {120, true, 50, 2},
      {30, false, 50, -1},    // a hair beyond -0.5 in extended precision
      {-30, false, 50, 1},    {10, false, 50, 0},    {60, false, 50, -1},
      {90, false, 50, -2},    {1200, false, 50, -20}, {120, false, 1000, -40},
      {120, false, 0, 0},     {INT32_MIN, false, 1000, 715827883},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(WheelStep(c.delta, c.reversed, c.sens, -20, 20), c.step)
        << c.delta << (c.reversed ? " reversed" : "") << " sens " << c.sens;
  }
}

class WheelBar : public VizoTest {
 protected:
  // The base SetUp prepares folder, screen and clock and must run before Start. Assigning OnScroll
  // displaces the form's own handler.
  void SetUp() override {
    VizoTest::SetUp();
    Start();
    bar = form->LiJas;
    bar->OnScroll = [this](forms::TObject*, forms::TScrollCode code, int& pos) {
      scrolls.push_back({code, pos});
      if (override_) pos = *override_;
    };
  }
  TScrollBarW* bar = nullptr;
  struct Call {
    forms::TScrollCode code;
    int pos;
  };
  // Holds the position as offered, before override_ changes it.
  std::vector<Call> scrolls;
  std::optional<int> override_;
};

TEST_F(WheelBar, NotchesMoveTwoPositionsThroughTheScrollHandler) {
  const struct {
    int start, delta;
    bool reversed;
    int end;
    bool raised;
  } cases[] = {
      {0, 120, false, -2, true},   {0, -120, false, 2, true},  {0, 120, true, 2, true},
      {-19, 120, false, -20, true},  // limited before the handler sees it
      {-20, 120, false, -20, false}, {20, -120, false, 20, false},
      {0, 30, false, -1, true},      {0, 10, false, 0, false},
  };
  for (const auto& c : cases) {
    // Cleared before SetPosition, so an event raised by setting the position would be counted too.
    scrolls.clear();
    bar->SetPosition(c.start);
    bar->WheelRevers = c.reversed;
    // True even when the position cannot change: at a limit the wheel is still taken, but no
    // scroll event follows.
    EXPECT_TRUE(bar->DoWheel(c.delta));
    EXPECT_EQ(bar->Position(), c.end) << c.start << " by " << c.delta;
    ASSERT_EQ(scrolls.size(), c.raised ? 1u : 0u) << c.start << " by " << c.delta;
    if (c.raised) {
      EXPECT_EQ(scrolls[0].code, forms::scTrack);
      EXPECT_EQ(scrolls[0].pos, c.end);
    }
  }
}

TEST_F(WheelBar, TheHandlerHasTheLastWord) {
  override_ = 7;
  EXPECT_TRUE(bar->DoWheel(-120));
  EXPECT_EQ(bar->Position(), 7);
  override_ = 99;  // the bar limits it again
  EXPECT_TRUE(bar->DoWheel(-120));
  EXPECT_EQ(bar->Position(), 20);
}

// Each refusal is undone before the next, so one cause is tested at a time: zero sensitivity, a
// disabled bar, and a range of a single position.
TEST_F(WheelBar, RefusalsChangeNothing) {
  bar->SetWheelSens(0);
  EXPECT_FALSE(bar->DoWheel(120));
  bar->SetWheelSens(50);
  bar->SetEnabled(false);
  EXPECT_FALSE(bar->DoWheel(120));
  bar->SetEnabled(true);
  bar->SetParams(3, 3, 3);
  EXPECT_FALSE(bar->DoWheel(120));
  EXPECT_EQ(bar->Position(), 3);
  EXPECT_TRUE(scrolls.empty());
  bar->SetParams(0, -20, 20);
  bar->SetVisible(false);  // a hidden bar still takes the wheel
  EXPECT_TRUE(bar->DoWheel(120));
  EXPECT_EQ(bar->Position(), -2);
}

TEST_F(WheelBar, SensitivityIsLimited) {
  const struct {
    int set, read;
  } cases[] = {{-5, 0}, {0, 0}, {50, 50}, {1000, 1000}, {5000, 1000}, {INT_MIN, 0}};
  for (const auto& c : cases) {
    bar->SetWheelSens(c.set);
    EXPECT_EQ(bar->WheelSens(), c.read) << c.set;
  }
  bar->SetWheelSens(1000);
  EXPECT_TRUE(bar->DoWheel(120));  // one notch crosses the whole range
  // 120 at 1000 gives a step of 40; from 0 it is stopped at the lower end.
  EXPECT_EQ(bar->Position(), -20);
}

}  // namespace
}  // namespace vizo::ui::test
