// How the program ends when the system, not the user, ends it: a signal or
// the session manager asks it to close, the session ends under it, the
// display goes away. And the context menu from the keyboard.
#include <gtest/gtest.h>

#include "vizo_fixture.h"

namespace vizo::ui::test {
namespace {

using Ending = VizoTest;

const char* const kMoved =
    "[Window]\r\nLeft=40\r\nTop=50\r\nWidth=400\r\nHeight=300\r\nStayOnTop=1\r\n[State]\r\nROko=0\r\nZoom4x=0\r\n"
    "OnIdle=1\r\nResample=1\r\nKriz=1\r\nVyraznyKriz=0\r\nZobrKurzor=1\r\nJas=0\r\nKontrast=0\r\n";

void MoveAndZoom(HeadlessPlatform& platform, TVizoForm& form) {
  form.SetBounds(40, 50, 400, 300);
  platform.RightClick(form.Handle()->ClientOrigin());
  ASSERT_TRUE(platform.ChooseMenuItem("     16 x"));
}

TEST_F(Ending, ARequestToEndClosesAsTheCloseButtonDoes) {
  Start();
  MoveAndZoom(platform, *form);
  platform.Sink()->EndRequest();
  EXPECT_TRUE(app->Terminated());
  Close();
  EXPECT_EQ(Settings(), kMoved);
}

TEST_F(Ending, TheSessionsEndRunsTheWholeShutdownAtOnce) {
  Start();
  MoveAndZoom(platform, *form);
  platform.Sink()->SessionEnd();
  // Before anything returns to the loop: the window is gone, the file written.
  EXPECT_EQ(VizoForm, nullptr);
  EXPECT_TRUE(app->Terminated());
  EXPECT_TRUE(platform.Windows().empty());
  EXPECT_EQ(Settings(), kMoved);
  Close();
  EXPECT_EQ(Settings(), kMoved);
}

TEST_F(Ending, ALostDisplayStillLeavesTheSettingsAndShowsNothing) {
  Start();
  MoveAndZoom(platform, *form);
  platform.Sink()->SaveState();
  EXPECT_EQ(Settings(), kMoved);
  EXPECT_TRUE(platform.MessageBoxes().empty());
  // A refused write is not shown either: there is nowhere to show it.
  platform.RefuseProfileWritesOf("Left");
  platform.Sink()->SaveState();
  EXPECT_TRUE(platform.MessageBoxes().empty());
  EXPECT_EQ(Settings(), kMoved);
  platform.RefuseProfileWritesOf("");
}

TEST_F(Ending, TheMenuKeyOpensTheMenuAtThePointerOrTheWindowsCentre) {
  Start();
  const TPoint o = form->Handle()->ClientOrigin();
  // The pointer elsewhere, as it mostly is for a magnifier.
  platform.SetPointer({1000, 750});
  platform.Sink()->ContextMenuKey(Win());
  ASSERT_NE(platform.OpenMenu(), nullptr);
  EXPECT_EQ(platform.OpenMenu()->LastPopupPoint(),
            (TPoint{o.X + form->ClientWidth() / 2, o.Y + form->ClientHeight() / 2}));
  platform.CloseMenu();
  platform.SetPointer({o.X + 70, o.Y + 30});
  platform.Sink()->ContextMenuKey(Win());
  ASSERT_NE(platform.OpenMenu(), nullptr);
  EXPECT_EQ(platform.OpenMenu()->LastPopupPoint(), (TPoint{o.X + 70, o.Y + 30}));
  // It is the menu of the right click: choosing from it works the same.
  ASSERT_TRUE(platform.ChooseMenuItem("     16 x"));
  EXPECT_EQ(form->FZoom, 16);
}

}  // namespace
}  // namespace vizo::ui::test
