// Ctrl+F: the colour view steps round, names itself in a notice and changes
// the picture; it is never on at start and leaves the settings file alone.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "vizo_fixture.h"

namespace vizo::ui::test {
namespace {

constexpr uint16_t kCtrlF = 0x4000 | 'F';
constexpr uint16_t kF1 = 0x70;

std::vector<uint32_t> ClientWords(const TVizoForm& form) {
  std::vector<uint32_t> words;
  for (int32_t y = 0; y < form.ClientHeight(); ++y)
    for (int32_t x = 0; x < form.ClientWidth(); ++x) words.push_back(form.FZoomDib->Row(y)[x] & 0xFFFFFFu);
  return words;
}

class ColourView : public VizoTest {
 protected:
  void SetUp() override {
    VizoTest::SetUp();
    Start();
    platform.AdvanceClock(100);
  }
};

TEST_F(ColourView, CtrlFStepsRoundWithACzechNotice) {
  EXPECT_EQ(form->FView, TView::Normal);
  const char* notices[] = {"barvy: inverze",      "barvy: šedá",          "barvy: protanopie",
                           "barvy: deuteranopie", "barvy: tritanopie",    "barvy: achromatopsie",
                           "barvy: normální"};
  for (const char* notice : notices) {
    platform.PressShortCut(kCtrlF);
    EXPECT_TRUE(Win().NoticeVisible());
    EXPECT_EQ(Win().NoticeText(), notice);
    EXPECT_FALSE(Win().NoticeSwatch());
  }
  EXPECT_EQ(form->FView, TView::Normal);
  platform.AdvanceClock(2000);
  EXPECT_FALSE(Win().NoticeVisible());
}

TEST_F(ColourView, TheHelpPanelNamesTheView) {
  platform.PressShortCut(kF1);
  EXPECT_NE(Win().HelpText().find("Ctrl+F   barvy: normální"), std::string::npos) << Win().HelpText();
  platform.PressShortCut(kCtrlF);
  EXPECT_NE(Win().HelpText().find("Ctrl+F   barvy: inverze"), std::string::npos) << Win().HelpText();
}

TEST_F(ColourView, TheNextFramesShowTheView) {
  platform.SetPointer({500, 400});
  platform.AdvanceClock(100);
  const std::vector<uint32_t> normal = ClientWords(*form);
  platform.PressShortCut(kCtrlF);
  platform.AdvanceClock(100);
  const std::vector<uint32_t> inverted = ClientWords(*form);
  ASSERT_EQ(normal.size(), inverted.size());
  ASSERT_FALSE(normal.empty());
  for (size_t i = 0; i < normal.size(); ++i) ASSERT_EQ(inverted[i], normal[i] ^ 0xFFFFFFu) << i;
  // Round to normal again: the very same picture.
  for (int i = 1; i < kViewCount; ++i) platform.PressShortCut(kCtrlF);
  platform.AdvanceClock(100);
  EXPECT_EQ(ClientWords(*form), normal);
}

// Off at start unless the user chose a view: then it is kept in the
// program's own section, by name.
TEST_F(ColourView, KeptInTheSectionOnceChosen) {
  Close();
  EXPECT_EQ(Settings().find("[Vizo]"), std::string::npos);
  Start();
  EXPECT_EQ(form->FView, TView::Normal);
  platform.PressShortCut(kCtrlF);
  platform.PressShortCut(kCtrlF);  // grey
  Close();
  EXPECT_NE(Settings().find("[Vizo]\r\n"), std::string::npos) << Settings();
  EXPECT_NE(Settings().find("View=grey\r\n"), std::string::npos) << Settings();
  Start();
  EXPECT_EQ(form->FView, TView::Grey);
  Close();
  for (const char* stored : {"View=Grey", "View=sepia", "View="}) {
    WriteSettings(std::string("[Vizo]\r\n") + stored + "\r\n");
    Start();
    EXPECT_EQ(form->FView, TView::Normal) << stored;
    Close();
  }
}

}  // namespace
}  // namespace vizo::ui::test
