// Ctrl+D: every monitor magnified, or only the primary display; the option
// kept in the settings file's own section without changing the file for
// anyone who never used it.
#include <gtest/gtest.h>

#include <string>

#include "vizo_fixture.h"

namespace vizo::ui::test {
namespace {

constexpr uint16_t kCtrlD = 0x4000 | 'D';
constexpr uint16_t kCtrlShiftC = 0x6000 | 'C';

using vizo::testing::Enc;

class Displays : public VizoTest {
 protected:
  // The primary on the left, a smaller second monitor on its right.
  void TwoMonitors() {
    platform.SetScreen(CoordinateScreen(1824, 768));
    platform.SetDisplays({{0, 0, 1024, 768}, {1024, 0, 800, 600}});
  }
};

TEST_F(Displays, CtrlDTogglesTheModeAndSaysWhichIsOn) {
  Start();
  EXPECT_FALSE(form->FAllDisplays);
  platform.PressShortCut(kCtrlD);
  EXPECT_TRUE(form->FAllDisplays);
  EXPECT_TRUE(Win().NoticeVisible());
  EXPECT_EQ(Win().NoticeText(), "všechny obrazovky");
  platform.PressShortCut(kCtrlD);
  EXPECT_FALSE(form->FAllDisplays);
  EXPECT_EQ(Win().NoticeText(), "jen hlavní obrazovka");
  platform.AdvanceClock(2001);
  EXPECT_FALSE(Win().NoticeVisible());
}

// On the second monitor the default clamp shows the primary's edge, so no
// pixel under the pointer is captured; in all-displays mode it is.
TEST_F(Displays, ThePointerOnTheSecondMonitorIsMagnifiedOnlyWhenAskedFor) {
  TwoMonitors();
  Start();
  platform.SetPointer({1500, 300});
  platform.AdvanceClock(50);
  platform.PressShortCut(kCtrlShiftC);
  EXPECT_FALSE(platform.ClipboardText());
  EXPECT_EQ(Win().NoticeText(), "barva pod ukazatelem nebyla zachycena");

  platform.PressShortCut(kCtrlD);
  platform.AdvanceClock(50);
  platform.PressShortCut(kCtrlShiftC);
  EXPECT_EQ(platform.ClipboardText(), ColourText(Enc(1500, 300)));
  // At the second monitor's bottom edge the picture stays on it: the rows
  // below it (on no monitor, black here) are not shown.
  platform.SetPointer({1500, 599});
  platform.AdvanceClock(50);
  const int32_t hh = form->FScreenDib->Height() / 2;
  EXPECT_EQ(form->FScreenDib->ReadPixel(0, 0) & 0xFFFu, static_cast<uint32_t>(600 - hh - hh));
  EXPECT_TRUE(platform.MessageBoxes().empty());
}

const char kNoVizoSection[] =
    "[Window]\r\nLeft=100\r\nTop=100\r\nWidth=310\r\nHeight=210\r\nStayOnTop=1\r\n"
    "[State]\r\nROko=0\r\nZoom4x=1\r\nOnIdle=1\r\nResample=1\r\nKriz=1\r\nVyraznyKriz=0\r\n"
    "ZobrKurzor=1\r\nJas=0\r\nKontrast=0\r\n";

TEST_F(Displays, AFileWithoutTheSectionIsWrittenBackAsBefore) {
  Start();
  Close();
  EXPECT_EQ(Settings(), kNoVizoSection);
  // With notes and odd spacing of its own, every byte stays.
  const std::string mine = std::string("; mine\n") + "[State]\nJas = 0\n[Other]\nx=1\n";
  WriteSettings(mine);
  Start();
  Close();
  const std::string once = Settings();
  EXPECT_EQ(once.find("[Vizo]"), std::string::npos) << once;
  Start();
  Close();
  EXPECT_EQ(Settings(), once);
}

TEST_F(Displays, TheSectionIsWrittenOnceTheUserChangedTheOption) {
  Start();
  platform.PressShortCut(kCtrlD);
  Close();
  EXPECT_EQ(Settings(), std::string(kNoVizoSection) + "[Vizo]\r\nAllDisplays=1\r\nReadout=0\r\nGrid=0\r\nView=normal\r\n");
  Start();
  EXPECT_TRUE(form->FAllDisplays);
  platform.PressShortCut(kCtrlD);
  Close();
  EXPECT_EQ(Settings(), std::string(kNoVizoSection) + "[Vizo]\r\nAllDisplays=0\r\nReadout=0\r\nGrid=0\r\nView=normal\r\n");
  // Once there, the section is kept even when nothing changed in a run.
  Start();
  EXPECT_FALSE(form->FAllDisplays);
  Close();
  EXPECT_EQ(Settings(), std::string(kNoVizoSection) + "[Vizo]\r\nAllDisplays=0\r\nReadout=0\r\nGrid=0\r\nView=normal\r\n");
}

// The loupe's readout and grid live in the same section, by the same rule.
TEST_F(Displays, TheReadoutAndTheGridAreKeptInTheSection) {
  Start();
  platform.PressShortCut(0x4000 | 'I');
  platform.PressShortCut(0x4000 | 'G');
  platform.PressShortCut(0x4000 | 'G');
  Close();
  EXPECT_EQ(Settings(), std::string(kNoVizoSection) + "[Vizo]\r\nAllDisplays=0\r\nReadout=1\r\nGrid=0\r\nView=normal\r\n");
  WriteSettings("[Vizo]\r\nGrid=1\r\n");
  Start();
  EXPECT_TRUE(form->FGrid);
  EXPECT_FALSE(form->FReadout);
  EXPECT_FALSE(form->FAllDisplays);
}

TEST_F(Displays, TheStoredOptionIsReadLikeTheOtherBooleans) {
  const struct {
    const char* file;
    bool on;
  } cases[] = {{"[vizo]\r\nalldisplays=1\r\n", true},
               {"[Vizo]\r\nAllDisplays=0x2\r\n", true},
               {"[Vizo]\r\nAllDisplays=yes\r\n", false},
               {"[Vizo]\r\nAllDisplays=\r\n", false},
               {"[Vizo]\r\nSomethingElse=1\r\n", false}};
  for (const auto& c : cases) {
    WriteSettings(c.file);
    Start();
    EXPECT_EQ(form->FAllDisplays, c.on) << c.file;
    Close();
  }
}

// A stored place that leaves less than 50 x 30 pixels of the 310 x 210 window
// on every monitor is replaced by the default place on the primary display;
// any place that shows enough is kept exactly, and the file keeps the stored
// place until the normal save at the end.
TEST_F(Displays, AWindowThatCannotBeSeenIsBroughtBack) {
  struct Case {
    const char* name;
    int32_t left, top;
    bool kept;
  };
  const Case cases[] = {
      {"inside", 300, 200, true},
      {"sixty_columns_left_of_the_primary", -250, 100, true},
      {"forty_columns_left_of_the_primary", -270, 100, false},
      {"thirty_rows_at_the_bottom", 500, 768 - 30, true},
      {"twenty_nine_rows_at_the_bottom", 500, 768 - 29, false},
      {"above_the_top", 500, -190, false},
      {"on_the_second_monitor", 1300, 300, true},
      {"below_the_smaller_second_monitor", 1300, 590, false},
      {"astride_both", 900, 300, true},
      {"far_off", INT32_MIN, INT32_MAX, false},
  };
  TwoMonitors();
  for (const Case& c : cases) {
    const std::string stored = "[Window]\r\nLeft=" + std::to_string(c.left) + "\r\nTop=" + std::to_string(c.top) + "\r\n";
    WriteSettings(stored);
    Start();
    EXPECT_EQ(form->Left(), c.kept ? c.left : 100) << c.name;
    EXPECT_EQ(form->Top(), c.kept ? c.top : 100) << c.name;
    EXPECT_EQ(Settings(), stored) << c.name << ": not rewritten before the end";
    Close();
  }
}

TEST_F(Displays, AWindowIsBroughtBackOntoThePrimaryWhereverItLies) {
  platform.SetScreen(CoordinateScreen(2304, 1024));
  platform.SetDisplays({{1280, 0, 1024, 768}, {0, 0, 1280, 1024}});
  WriteSettings("[Window]\r\nLeft=3000\r\nTop=100\r\n");
  Start();
  EXPECT_EQ(form->Left(), 1380);
  EXPECT_EQ(form->Top(), 100);
  Close();
  EXPECT_NE(Settings().find("Left=1380\r\n"), std::string::npos) << "saved where it is now";
}

TEST_F(Displays, AWindowOnAMonitorThatGoesComesBack) {
  TwoMonitors();
  WriteSettings("[Window]\r\nLeft=1300\r\nTop=300\r\n");
  Start();
  ASSERT_EQ(form->Left(), 1300);
  platform.ChangeDisplays({{0, 0, 1024, 768}, {1024, 0, 800, 600}});  // a layout change that keeps it
  platform.AdvanceClock(1);
  EXPECT_EQ(form->Left(), 1300);
  platform.ChangeDisplays({{0, 0, 1024, 768}});
  platform.AdvanceClock(1);
  EXPECT_EQ(form->Left(), 100);
  EXPECT_EQ(form->Top(), 100);
  EXPECT_EQ(Win().Bounds().Left, 100);
}

TEST(CanBeReached, NeedsFiftyByThirtyOnOneDisplay) {
  const std::vector<platform::WindowRect> two = {{0, 0, 100, 100}, {100, 0, 100, 100}};
  EXPECT_TRUE(CanBeReached({50, 70, 50, 30}, two));
  EXPECT_FALSE(CanBeReached({51, 70, 50, 30}, two)) << "halves on two displays do not add up";
  EXPECT_FALSE(CanBeReached({0, 71, 50, 30}, two));
  EXPECT_TRUE(CanBeReached({150, 70, 50, 30}, two));
  EXPECT_FALSE(CanBeReached({0, 0, 49, 100}, two));
  EXPECT_FALSE(CanBeReached({INT32_MAX, INT32_MAX, INT32_MAX, INT32_MAX}, two));
  EXPECT_TRUE(CanBeReached({INT32_MIN, INT32_MIN, INT32_MAX, INT32_MAX}, {{-200, -200, 100, 100}}));
  EXPECT_FALSE(CanBeReached({0, 0, 300, 300}, {}));
}

}  // namespace
}  // namespace vizo::ui::test
