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
  EXPECT_EQ(Settings(), std::string(kNoVizoSection) + "[Vizo]\r\nAllDisplays=1\r\n");
  Start();
  EXPECT_TRUE(form->FAllDisplays);
  platform.PressShortCut(kCtrlD);
  Close();
  EXPECT_EQ(Settings(), std::string(kNoVizoSection) + "[Vizo]\r\nAllDisplays=0\r\n");
  // Once there, the section is kept even when nothing changed in a run.
  Start();
  EXPECT_FALSE(form->FAllDisplays);
  Close();
  EXPECT_EQ(Settings(), std::string(kNoVizoSection) + "[Vizo]\r\nAllDisplays=0\r\n");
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

}  // namespace
}  // namespace vizo::ui::test
