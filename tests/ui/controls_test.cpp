/*
 * Drives the form's two bars, its reset button and the mouse wheel through the fixture's simulated
 * platform, then checks the stored tone values, the bar positions and the number of paints. Wheel
 * and scroll input goes to a bar, whose handler stores the value and runs a tick; that tick paints
 * and decides whether the controls stay up. Pointer tests depend on the difference between
 * MoveMouse, which the window notices, and SetPointer, which only changes where a later tick finds
 * the pointer.
 */
#include <gtest/gtest.h>

#include "vizo_fixture.h"

namespace vizo::ui::test {
namespace {

class Controls : public VizoTest {
 protected:
  void SetUp() override {
    VizoTest::SetUp();
    Start();
    // Only the fixed timer ticks, every 70 ms: easy to count.
    platform.RightClick(ClientToScreen(150, 150));
    ASSERT_TRUE(platform.ChooseMenuItem("Časovač (70ms)"));
  }
  platform::NativeScrollBar& Bar(TScrollBarW* bar) { return *bar->Native(); }
  // Eight across and 50 down is well inside a bar, which measures 16 x 105 at 96 pixels per inch.
  TPoint OverBar(TScrollBarW* bar) { return ClientToScreen(bar->Left() + 8, bar->Top() + 50); }
  int Paints() const { return Win().PaintCount(); }
};

TEST_F(Controls, TheyHideHalfASecondAfterThePointerLeft) {
  platform.MoveMouse(ClientToScreen(200, 100));
  EXPECT_EQ(form->FLastMoveTick, platform.TickCount());
  // All later times count from this stamp, so the limit can be tested to the millisecond: 500
  // still shows the controls, 501 hides them.
  const uint32_t stamp = form->FLastMoveTick;
  platform.SetPointer({1000, 750});  // outside, without a move over the window
  // Ticks come every 70 ms; at exactly 500 ms nothing happens yet.
  platform.SetTickCount(stamp + 430);
  form->Timer1Timer(form);
  platform.SetTickCount(stamp + 500);
  form->Timer1Timer(form);
  EXPECT_TRUE(ControlsVisible());
  platform.SetTickCount(stamp + 501);
  form->Timer1Timer(form);
  EXPECT_TRUE(ControlsHidden());
  platform.MoveMouse(ClientToScreen(200, 100));  // back over the picture
  EXPECT_TRUE(ControlsVisible());
}

TEST_F(Controls, APointerRestingOverTheWindowKeepsThemUp) {
  // The second resting place is over a bar instead of the picture; both must count as being over
  // the window.
  for (TPoint rest : {ClientToScreen(200, 100), OverBar(form->LiKontrast)}) {
    platform.MoveMouse(ClientToScreen(200, 100));
    platform.SetPointer(rest);
    platform.AdvanceClock(2000);
    EXPECT_TRUE(ControlsVisible());
    // With ticks 70 ms apart the stamp can lag a little, so 600 leaves room while still failing
    // for a stamp 2000 ms old.
    EXPECT_GT(form->FLastMoveTick + 600, platform.TickCount());  // stamped again by the ticks
  }
}

TEST_F(Controls, NoTickWhileMinimizedLeavesThemAsTheyAre) {
  platform.MoveMouse(ClientToScreen(200, 100));
  platform.SetPointer({1000, 750});
  // Hiding happens in a tick and minimizing stops the timer, so even 3000 ms changes nothing.
  platform.Minimize();
  platform.AdvanceClock(3000);
  EXPECT_TRUE(ControlsVisible());
}

TEST_F(Controls, TheWheelActsOnTheBarTheMouseLastMovedOver) {
  platform.TurnWheel(-120);  // no target yet
  EXPECT_EQ(form->FJas, 0);
  EXPECT_EQ(form->FKontrast, 0);

  platform.MoveMouse(OverBar(form->LiKontrast));
  const int before = Paints();
  platform.TurnWheel(-120);  // towards the user: down, +2
  EXPECT_EQ(form->FKontrast, 2);
  EXPECT_EQ(form->LiKontrast->Position(), 2);
  EXPECT_EQ(Paints(), before + 1);  // the handler ran a tick at once
  EXPECT_EQ(form->FJas, 0);

  // The bar keeps the wheel after the controls hide with the pointer gone.
  platform.SetPointer({1000, 750});
  platform.SetTickCount(platform.TickCount() + 600);
  form->Timer1Timer(form);
  ASSERT_TRUE(ControlsHidden());
  platform.TurnWheel(120);
  EXPECT_EQ(form->FKontrast, 0);

  // Moving on to the picture drops the wheel's target, so the next turn changes nothing.
  platform.MoveMouse(OverBar(form->LiJas));
  platform.MoveMouse(ClientToScreen(200, 100));  // then over the picture
  platform.TurnWheel(120);
  EXPECT_EQ(form->FJas, 0);

  platform.MoveMouse(OverBar(form->LiJas));
  platform.MoveMouse(ClientToScreen(form->TlReset->Left() + 5, form->TlReset->Top() + 5));
  platform.TurnWheel(120);  // a move over the button keeps the target
  EXPECT_EQ(form->FJas, -2);
}

TEST_F(Controls, ScrollActionsStoreTheValueAndTickAtOnce) {
  // The cases build on each other, so their order matters: 0 + 1 = 1, then a page of 5 gives 1 - 5
  // = -4, while the thumb sets 17 and 20 outright.
  const struct {
    const char* name;
    int action;  // 0 arrow, 1 page, 2 thumb
    int arg;
    int jas;
  } cases[] = {{"arrow_down", 0, 1, 1}, {"page_up", 1, -1, -4}, {"thumb", 2, 17, 17}, {"thumb_to_the_end", 2, 20, 20}};
  for (const auto& c : cases) {
    const int before = Paints();
    const uint32_t now = platform.TickCount();
    if (c.action == 0) platform.ScrollArrow(Bar(form->LiJas), c.arg);
    if (c.action == 1) platform.ScrollPage(Bar(form->LiJas), c.arg);
    if (c.action == 2) platform.ScrollThumb(Bar(form->LiJas), c.arg);
    EXPECT_EQ(form->FJas, c.jas) << c.name;
    EXPECT_EQ(form->LiJas->Position(), c.jas) << c.name;
    EXPECT_EQ(Paints(), before + 1) << c.name;
    EXPECT_EQ(form->FLastMoveTick, now) << c.name;
  }
  platform.ScrollArrow(Bar(form->LiKontrast), -1);
  EXPECT_EQ(form->FKontrast, -1);
}

TEST_F(Controls, ResetSetsBothToNeutralWithoutATick) {
  platform.ScrollThumb(Bar(form->LiJas), 7);
  platform.ScrollThumb(Bar(form->LiKontrast), -9);
  // Counted after the two thumb moves, since each of them paints.
  const int before = Paints();
  platform.ClickButton(*form->TlReset->Native());
  EXPECT_EQ(form->FJas, 0);
  EXPECT_EQ(form->FKontrast, 0);
  EXPECT_EQ(form->LiJas->Position(), 0);
  EXPECT_EQ(form->LiKontrast->Position(), 0);
  EXPECT_EQ(Paints(), before);
  platform.AdvanceClock(70);
  EXPECT_EQ(Paints(), before + 1);
}

TEST_F(Controls, TheToneFollowsTheBarInTheNextPicture) {
  platform.ScrollThumb(Bar(form->LiJas), -20);  // everything white
  const Picture& p = Win().Painted();
  EXPECT_EQ(p.At(20, 150), 0x00FFFFFFu);
  platform.ScrollThumb(Bar(form->LiJas), 20);  // everything black
  EXPECT_EQ(Win().Painted().At(20, 150), 0x00000000u);
}

// Does not start the form in SetUp, because the settings must be written before Start reads them.
class LoadedBrightness : public VizoTest {};

TEST_F(LoadedBrightness, ABrightnessBeyondTheRangeStaysUntilTheBarIsUsed) {
  WriteSettings("[State]\r\nJas=35\r\nKontrast=-1000\r\n");
  Start();
  EXPECT_EQ(form->FJas, 35);
  EXPECT_EQ(form->LiJas->Position(), 20);
  EXPECT_EQ(form->FKontrast, -1000);
  EXPECT_EQ(form->LiKontrast->Position(), -20);
  platform.AdvanceClock(100);  // the passes take the values as they are
  platform.MoveMouse(ClientToScreen(form->LiJas->Left() + 8, 50));
  platform.TurnWheel(-120);  // the bar is at its end already: no event
  EXPECT_EQ(form->FJas, 35);
  // The step starts from the bar's 20, not the stored 35: 20 - 2 = 18.
  platform.TurnWheel(120);
  EXPECT_EQ(form->FJas, 18);
  Close();
  // The unused contrast is saved from its field, so -1000 survives although its bar stands at -20.
  EXPECT_NE(Settings().find("Jas=18\r\nKontrast=-1000\r\n"), std::string::npos);
}

TEST_F(LoadedBrightness, AnArrowClickTakesTheValueFromTheBar) {
  WriteSettings("[State]\r\nJas=35\r\n");
  Start();
  // Unlike the wheel, an arrow reports even at the end of the bar: 20 + 1 is held at 20, and that
  // replaces 35.
  platform.ScrollArrow(*form->LiJas->Native(), 1);
  EXPECT_EQ(form->FJas, 20);
}

}  // namespace
}  // namespace vizo::ui::test
