#include <gtest/gtest.h>

#include "vizo_fixture.h"

namespace vizo::ui::test {
namespace {

class Drivers : public VizoTest {
 protected:
  void SetUp() override {
    VizoTest::SetUp();
    Start();
  }
  void Choose(const std::string& caption) {
    platform.RightClick(ClientToScreen(150, 150));
    ASSERT_TRUE(platform.ChooseMenuItem(caption)) << caption;
  }
  // Exactly one driver runs, the one the mark selects; none while minimized.
  void ExpectInvariant() {
    if (app->Minimized()) {
      EXPECT_FALSE(form->DXTimer1->Enabled());
      EXPECT_FALSE(form->Timer1->Enabled());
    } else {
      EXPECT_EQ(form->DXTimer1->Enabled(), form->MeOnIdle->Checked());
      EXPECT_EQ(form->Timer1->Enabled(), !form->MeOnIdle->Checked());
    }
    if (form->FShowFps != 0) {
      EXPECT_TRUE(form->MeOnIdle->Checked());
    }
  }
  int Paints() const { return Win().PaintCount(); }
};

TEST_F(Drivers, TheFixedTimerTicksEverySeventyMilliseconds) {
  Choose("Časovač (70ms)");
  ExpectInvariant();
  EXPECT_TRUE(form->MeCasovac->Checked());
  EXPECT_FALSE(form->MeOnIdle->Checked());
  const int before = Paints();
  platform.AdvanceClock(700);
  EXPECT_EQ(Paints() - before, 10);
  Choose("V době nečinnosti");
  ExpectInvariant();
  const int idle = Paints();
  platform.AdvanceClock(100);
  EXPECT_EQ(Paints() - idle, 5);
}

TEST_F(Drivers, MinimizedNothingTicksAndRestoreRestartsTheSelectedDriver) {
  for (const char* driver : {"V době nečinnosti", "Časovač (70ms)"}) {
    Choose(driver);
    platform.Minimize();
    ExpectInvariant();
    const int before = Paints();
    platform.AdvanceClock(500);
    EXPECT_EQ(Paints(), before) << driver;
    platform.Restore();
    ExpectInvariant();
    platform.AdvanceClock(140);
    EXPECT_GT(Paints(), before) << driver;
  }
}

// A locked or disconnected session stops both drivers as minimizing does;
// coming back restarts the selected one, but not while still minimized.
TEST_F(Drivers, ALockedSessionStopsBothDriversUntilItIsBack) {
  for (const char* driver : {"V době nečinnosti", "Časovač (70ms)"}) {
    SCOPED_TRACE(driver);
    Choose(driver);
    platform.SetSessionAway(true);
    platform.AdvanceClock(1);
    EXPECT_FALSE(form->DXTimer1->Enabled());
    EXPECT_FALSE(form->Timer1->Enabled());
    const int before = Paints();
    platform.AdvanceClock(500);
    EXPECT_EQ(Paints(), before);

    platform.Minimize();
    platform.SetSessionAway(false);  // unlocked, still minimized
    platform.AdvanceClock(500);
    EXPECT_EQ(Paints(), before);
    platform.SetSessionAway(true);
    platform.Restore();  // restored while locked: nothing runs yet
    platform.AdvanceClock(500);
    EXPECT_EQ(Paints(), before);

    platform.SetSessionAway(false);
    platform.AdvanceClock(140);
    ExpectInvariant();
    EXPECT_GT(Paints(), before);
  }
  EXPECT_TRUE(platform.MessageBoxes().empty());
}

// The system refuses the pointer for a while (the lock screen came up before
// the session said so). The first refusal shows its box; the ticks that the
// box's own loop runs meanwhile show none on top of it.
TEST_F(Drivers, ARefusedPointerForAStretchGivesExactlyOneBox) {
  for (const char* driver : {"V době nečinnosti", "Časovač (70ms)"}) {
    SCOPED_TRACE(driver);
    Choose(driver);
    platform.SetPointer({1000, 750});  // outside the window: each tick asks where
    platform.AdvanceClock(600);
    const size_t before = platform.MessageBoxes().size();
    platform.SetMessageBoxDuration(5000);  // read once the screen is back
    platform.RefusePointerUntil(platform.TickCount() + 2000);
    platform.AdvanceClock(6000);
    EXPECT_EQ(platform.MessageBoxes().size(), before + 1);
    platform.SetMessageBoxDuration(0);
    const int after = Paints();
    platform.AdvanceClock(140);
    EXPECT_GT(Paints(), after);  // and the picture goes on
    EXPECT_EQ(platform.MessageBoxes().size(), before + 1);
  }
}

TEST_F(Drivers, FrameRateModeShowsTheRateInTheCaption) {
  platform.PressShortCut(16462);
  ExpectInvariant();
  EXPECT_EQ(form->FShowFps, -1);
  EXPECT_EQ(form->DXTimer1->Interval(), 5);
  EXPECT_EQ(form->Width(), 600);
  EXPECT_EQ(form->Height(), 300);
  EXPECT_EQ(form->FJas, -1);
  EXPECT_EQ(form->LiJas->Position(), -1);
  EXPECT_EQ(form->FKontrast, 0);
  EXPECT_TRUE(form->MeResample->Checked());
  EXPECT_EQ(Win().Caption(), "Vizo ver.2.03 FREE");  // until the next idle event
  platform.AdvanceClock(5);
  EXPECT_EQ(Win().Caption(), "Vizo  -  FPS: 0");  // no measuring window has closed yet
  platform.AdvanceClock(1000);
  EXPECT_EQ(Win().Caption(), "Vizo  -  FPS: 200");
  const int writes = Win().CaptionWrites();
  platform.AdvanceClock(500);
  EXPECT_EQ(Win().CaptionWrites(), writes);  // the same text is not written again
}

TEST_F(Drivers, FrameRateModeFromFishEyeOrSixteenEndsAtFourWithResampling) {
  for (const char* mode : {"  Rybí oko", "     16 x"}) {
    Choose(mode);
    Choose("Použít převzorkování");  // resampling off
    platform.PressShortCut(16462);
    EXPECT_EQ(form->FZoom, 4) << mode;
    EXPECT_TRUE(form->Me4x->Checked()) << mode;
    EXPECT_FALSE(form->MeROko->Checked()) << mode;
    EXPECT_FALSE(form->Me16x->Checked()) << mode;
    EXPECT_TRUE(form->MeResample->Checked()) << mode;
    EXPECT_EQ(form->FZoomDib->Width(), form->ClientWidth() + 8) << mode;
  }
}

TEST_F(Drivers, CtrlNTwiceIsLikeOnce) {
  platform.PressShortCut(16462);
  platform.AdvanceClock(10);
  EXPECT_EQ(Win().Caption(), "Vizo  -  FPS: 0");
  platform.PressShortCut(16462);
  EXPECT_EQ(Win().Caption(), "Vizo ver.2.03 FREE");  // restored first
  EXPECT_EQ(form->FShowFps, -1);
  platform.AdvanceClock(5);
  EXPECT_EQ(Win().Caption(), "Vizo  -  FPS: 0");
}

TEST_F(Drivers, LeavingFrameRateModeKeepsTheShortInterval) {
  platform.PressShortCut(16462);
  platform.AdvanceClock(50);
  Choose("V době nečinnosti");
  EXPECT_EQ(form->FShowFps, 0);
  EXPECT_EQ(Win().Caption(), "Vizo ver.2.03 FREE");
  EXPECT_EQ(form->DXTimer1->Interval(), 5);
  platform.PressShortCut(16462);
  Choose("Časovač (70ms)");
  ExpectInvariant();
  EXPECT_EQ(Win().Caption(), "Vizo ver.2.03 FREE");
  Choose("V době nečinnosti");
  const int before = Paints();
  platform.AdvanceClock(100);
  EXPECT_EQ(Paints() - before, 20);  // 5 ms, not 20
}

TEST_F(Drivers, MinimizingInFrameRateModeKeepsTheLastRate) {
  platform.PressShortCut(16462);
  platform.AdvanceClock(1005);
  const std::string rate = Win().Caption();
  EXPECT_EQ(rate, "Vizo  -  FPS: 200");
  platform.Minimize();
  platform.AdvanceClock(3000);
  EXPECT_EQ(Win().Caption(), rate);
  platform.Restore();
  EXPECT_EQ(form->FShowFps, -1);
  platform.AdvanceClock(1100);
  EXPECT_EQ(Win().Caption(), "Vizo  -  FPS: 200");
}

TEST_F(Drivers, AFixedTimerFromTheSettingsDrivesFromTheStart) {
  Close();
  WriteSettings("[State]\r\nOnIdle=0\r\n");
  Start();
  EXPECT_TRUE(form->MeCasovac->Checked());
  EXPECT_TRUE(form->Timer1->Enabled());
  EXPECT_FALSE(form->DXTimer1->Enabled());
  EXPECT_EQ(Win().Caption(), "Vizo ver.2.03 FREE");
  const int before = Paints();
  platform.AdvanceClock(140);
  EXPECT_EQ(Paints() - before, 2);
}

}  // namespace
}  // namespace vizo::ui::test
