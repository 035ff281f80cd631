// Ctrl+S, Ctrl+C and Ctrl+Shift+C: the picture and the colour out of the window.
#include <gtest/gtest.h>

#ifdef VIZO_HAVE_LIBPNG
#include "support/png_read.h"
#endif

#include <filesystem>
#include "support/file_size_limit.h"
#include <optional>
#include <string>

#include "vizo_fixture.h"

#ifdef VIZO_HAVE_LIBPNG
constexpr bool kHavePng = true;
#else
constexpr bool kHavePng = false;
#endif

namespace vizo::ui::test {
namespace {

constexpr uint16_t kCtrlS = 0x4000 | 'S';
constexpr uint16_t kCtrlC = 0x4000 | 'C';
constexpr uint16_t kCtrlShiftC = 0x6000 | 'C';
const std::string kFirstName = "Vizo-20260102-030405.png";

// The PNG as 0x00RRGGBB words, or nullopt when it does not decode.
std::optional<Picture> DecodePng(const std::filesystem::path& file) {
#ifdef VIZO_HAVE_LIBPNG
  return vizo::testing::ReadPng(file);
#else
  (void)file;
  return std::nullopt;
#endif
}

// The client area as the last frame painted it, from the output buffer.
Picture ClientOfOutput(const TVizoForm& form) {
  Picture pic{form.ClientWidth(), form.ClientHeight(), {}};
  for (int32_t y = 0; y < pic.height; ++y)
    for (int32_t x = 0; x < pic.width; ++x) pic.pixels.push_back(form.FZoomDib->Row(y)[x] & 0xFFFFFFu);
  return pic;
}

class Pictures : public VizoTest {
 protected:
  void SetUp() override {
    VizoTest::SetUp();
    platform.SetPicturesFolder((pictures / "Obrázky" / "Vizo").string());  // missing until saved
    Start();
    platform.AdvanceClock(100);  // a few frames
  }
  std::filesystem::path Folder() const { return pictures / "Obrázky" / "Vizo"; }
  std::vector<std::string> Boxes() const {
    std::vector<std::string> texts;
    for (const auto& box : platform.MessageBoxes()) texts.push_back(box.text);
    return texts;
  }

  testfs::TempFolder pictures;
};

TEST(PictureFileName, StampsTheLocalTimeAndCountsOnFromTwo) {
  struct Case {
    platform::LocalTime time;
    int attempt;
    const char* name;
  } cases[] = {
      {{2026, 1, 2, 3, 4, 5}, 1, "Vizo-20260102-030405.png"},
      {{2026, 1, 2, 3, 4, 5}, 2, "Vizo-20260102-030405-2.png"},
      {{2026, 1, 2, 3, 4, 5}, 13, "Vizo-20260102-030405-13.png"},
      {{1999, 12, 31, 23, 59, 59}, 1, "Vizo-19991231-235959.png"},
      {{2030, 10, 10, 0, 0, 0}, 3, "Vizo-20301010-000000-3.png"},
  };
  for (const Case& c : cases) EXPECT_EQ(PictureFileName(c.time, c.attempt), c.name);
}

TEST(ColourText, IsAHashAndSixUpperCaseHexDigits) {
  EXPECT_EQ(PictureNotice("/home/jana/Obrázky", "a.png"), "Obrázky/a.png");
  EXPECT_EQ(PictureNotice("/home/jana/Obrázky/", "a.png"), "Obrázky/a.png");
  EXPECT_EQ(PictureNotice("C:\\Users\\Jana\\Pictures", "a.png"), "Pictures\\a.png");
  EXPECT_EQ(PictureNotice("Pictures", "a.png"), "Pictures/a.png");
  EXPECT_EQ(PictureNotice("/", "a.png"), "a.png");
  EXPECT_EQ(ColourText(0x000000), "#000000");
  EXPECT_EQ(ColourText(0x0A0B0C), "#0A0B0C");
  EXPECT_EQ(ColourText(0xFFFFFF), "#FFFFFF");
  EXPECT_EQ(ColourText(0xFF12AB34), "#12AB34");  // the unused top byte is ignored
}

TEST_F(Pictures, CtrlSSavesTheClientAreaAsPaintedAndCreatesTheFolder) {
  if (!kHavePng) GTEST_SKIP() << "this build writes no PNG files";
  const int captions = Win().CaptionWrites();
  platform.PressShortCut(kCtrlS);
  EXPECT_TRUE(Boxes().empty()) << Boxes().front();
  ASSERT_TRUE(std::filesystem::exists(Folder() / kFirstName));
  const std::optional<Picture> saved = DecodePng(Folder() / kFirstName);
  ASSERT_TRUE(saved);
  const Picture expected = ClientOfOutput(*form);
  EXPECT_EQ(saved->width, form->ClientWidth());
  EXPECT_EQ(saved->height, form->ClientHeight());
  EXPECT_TRUE(saved->pixels == expected.pixels);
  EXPECT_TRUE(saved->pixels == Win().Painted().pixels);
  // Nothing but the picture is left in the folder.
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(Folder()), {}), 1);
  EXPECT_TRUE(Win().NoticeVisible());
  // The folder's own name with the file's, so the user knows where to look.
  EXPECT_EQ(Win().NoticeText(), "Vizo/" + kFirstName);
  EXPECT_FALSE(Win().NoticeSwatch());
  EXPECT_EQ(Win().CaptionWrites(), captions);
}

TEST_F(Pictures, AnExistingNameIsNeverOverwrittenTheNextSuffixIsUsed) {
  if (!kHavePng) GTEST_SKIP() << "this build writes no PNG files";
  std::filesystem::create_directories(Folder());
  testfs::WriteBytes(Folder() / kFirstName, "mine");
  testfs::WriteBytes(Folder() / "Vizo-20260102-030405-2.png", "mine too");
  platform.PressShortCut(kCtrlS);
  EXPECT_EQ(testfs::ReadBytes(Folder() / kFirstName), "mine");
  EXPECT_EQ(testfs::ReadBytes(Folder() / "Vizo-20260102-030405-2.png"), "mine too");
  EXPECT_TRUE(DecodePng(Folder() / "Vizo-20260102-030405-3.png"));
  EXPECT_EQ(Win().NoticeText(), "Vizo/Vizo-20260102-030405-3.png");
  // The same second again: the next free suffix.
  platform.PressShortCut(kCtrlS);
  EXPECT_TRUE(DecodePng(Folder() / "Vizo-20260102-030405-4.png"));
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(Folder()), {}), 4);
  EXPECT_TRUE(Boxes().empty());
}

TEST_F(Pictures, TheNoticeShowsForTwoSeconds) {
  if (!kHavePng) GTEST_SKIP() << "this build writes no PNG files";
  platform.PressShortCut(kCtrlS);
  platform.AdvanceClock(1999);
  EXPECT_TRUE(Win().NoticeVisible());
  platform.AdvanceClock(1);
  EXPECT_FALSE(Win().NoticeVisible());
  EXPECT_FALSE(form->TmNotice->Enabled());
  // A second notice within the two seconds gets its own full two seconds.
  platform.SetPointer(ClientToScreen(10, 10));
  platform.AdvanceClock(100);
  platform.PressShortCut(kCtrlS);
  platform.AdvanceClock(1500);
  platform.PressShortCut(kCtrlShiftC);
  platform.AdvanceClock(1999);
  EXPECT_TRUE(Win().NoticeVisible());
  EXPECT_EQ(Win().NoticeText().front(), '#');
  platform.AdvanceClock(1);
  EXPECT_FALSE(Win().NoticeVisible());
}

TEST_F(Pictures, AFolderThatCannotBeMadeShowsTheErrorBoxAndLeavesNoFile) {
  if (!kHavePng) GTEST_SKIP() << "this build writes no PNG files";
  // Under a plain file no folder can be made, whoever runs the test.
  testfs::WriteBytes(pictures / "blocker", "x");
  platform.SetPicturesFolder((pictures / "blocker" / "Pictures").string());
  platform.PressShortCut(kCtrlS);
  ASSERT_EQ(Boxes().size(), 1u);
  EXPECT_EQ(Boxes()[0].rfind("Obrázek nelze uložit do " + (pictures / "blocker" / "Pictures").string() + ".\n", 0), 0u)
      << Boxes()[0];
  EXPECT_EQ(Boxes()[0].back(), '.');
  EXPECT_EQ(pictures.Names(), std::vector<std::string>{"blocker"});
  EXPECT_EQ(testfs::ReadBytes(pictures / "blocker"), "x");
  EXPECT_FALSE(Win().NoticeVisible());
}

TEST_F(Pictures, NoPicturesFolderShowsTheErrorBox) {
  platform.SetPicturesFolder("");
  platform.PressShortCut(kCtrlS);
  EXPECT_EQ(Boxes(), std::vector<std::string>{"Složka s obrázky není známa."});
  EXPECT_FALSE(Win().NoticeVisible());
}

TEST_F(Pictures, CtrlCPutsTheClientAreaOnTheClipboard) {
  platform.PressShortCut(kCtrlC);
  ASSERT_TRUE(platform.ClipboardImage());
  EXPECT_EQ(platform.ClipboardImage()->width, form->ClientWidth());
  EXPECT_EQ(platform.ClipboardImage()->height, form->ClientHeight());
  EXPECT_TRUE(platform.ClipboardImage()->pixels == Win().Painted().pixels);
  EXPECT_TRUE(Boxes().empty());
  EXPECT_TRUE(Win().NoticeVisible());
  EXPECT_EQ(Win().NoticeText(), "obrázek zkopírován");
  EXPECT_FALSE(Win().NoticeSwatch());
}

TEST_F(Pictures, ARefusedClipboardShowsTheErrorBox) {
  platform.SetPointer(ClientToScreen(10, 10));
  platform.AdvanceClock(100);
  platform.SetClipboardRefused(true);
  platform.PressShortCut(kCtrlC);
  platform.PressShortCut(kCtrlShiftC);
  EXPECT_EQ(Boxes(), (std::vector<std::string>{"Obrázek nelze zkopírovat do schránky.\nThe clipboard is in use by another program.",
                                                "Barvu nelze zkopírovat do schránky.\nThe clipboard is in use by another program."}));
  EXPECT_FALSE(platform.ClipboardImage());
  EXPECT_FALSE(platform.ClipboardText());
  EXPECT_FALSE(Win().NoticeVisible());
}

// The colour of the screen pixel under the pointer in every zoom mode: not the
// pixel the 4x shift moves to, not the cursor drawn over it, also where the
// capture is clamped to the screen's edge.
TEST_F(Pictures, CtrlShiftCCopiesTheScreenPixelUnderThePointer) {
  platform::HeadlessCursor arrow{{3, 3, std::vector<uint32_t>(9, 0xFF000000u)}, {1, 1}};
  platform.SetCursor(arrow);
  const TPoint points[] = {{300, 200}, {0, 0}, {1023, 767}, {1, 500}};
  for (const char* mode : {"      4 x", "     16 x", "  Rybí oko"}) {
    platform.RightClick(ClientToScreen(100, 100));
    ASSERT_TRUE(platform.ChooseMenuItem(mode));
    for (const TPoint p : points) {
      platform.SetPointer(p);
      platform.AdvanceClock(50);
      platform.PressShortCut(kCtrlShiftC);
      const std::string expected = ColourText(vizo::testing::Enc(p.X, p.Y));
      EXPECT_EQ(platform.ClipboardText(), expected) << mode << " at " << p.X << "," << p.Y;
      EXPECT_EQ(Win().NoticeText(), expected);
      EXPECT_EQ(Win().NoticeSwatch(), vizo::testing::Enc(p.X, p.Y));
    }
  }
  EXPECT_TRUE(Boxes().empty());
}

// At the display's far corner the capture ends at its own last column and row
// (one beyond the display where its size is odd, read as black): the pixel
// there is copied, the one just beyond it is nobody's.
TEST_F(Pictures, TheCapturesLastColumnAndRowHaveAColourAndBeyondThemNone) {
  for (const char* mode : {"      4 x", "     16 x"}) {
    platform.RightClick(ClientToScreen(100, 100));
    ASSERT_TRUE(platform.ChooseMenuItem(mode));
    platform.AdvanceClock(50);
    const int32_t w = form->FScreenDib->Width(), h = form->FScreenDib->Height();
    const int32_t lastX = 1024 - 2 * (w / 2) + w - 1, lastY = 768 - 2 * (h / 2) + h - 1;
    const auto colour = [](int32_t x, int32_t y) {
      return ColourText(x < 1024 && y < 768 ? vizo::testing::Enc(x, y) : 0);
    };
    const std::string untouched = "what was on the clipboard";
    struct Case {
      TPoint p;
      std::string text;
    };
    const Case cases[] = {
        {{lastX + 1, 300}, untouched},
        {{300, lastY + 1}, untouched},
        {{lastX + 1, lastY + 1}, untouched},
        {{lastX, 300}, colour(lastX, 300)},
        {{300, lastY}, colour(300, lastY)},
        {{lastX, lastY}, colour(lastX, lastY)},
    };
    for (const Case& c : cases) {
      std::string error;
      platform.SetClipboardText(untouched, error);
      platform.SetPointer(c.p);
      platform.AdvanceClock(50);
      platform.PressShortCut(kCtrlShiftC);
      EXPECT_EQ(platform.ClipboardText(), c.text) << mode << " at " << c.p.X << "," << c.p.Y;
    }
  }
}

#if !defined(_WIN32) && defined(VIZO_HAVE_LIBPNG)
// A disk that fills up while the picture is written: one error box, and
// neither a partial picture nor a temporary file in the folder.
TEST_F(Pictures, AFullDiskShowsOneErrorBoxAndLeavesNoFile) {
  std::filesystem::create_directories(Folder());
  {
    const vizo::testing::FileSizeLimit full(300);
    ASSERT_TRUE(full.Active());
    platform.PressShortCut(kCtrlS);
  }
  ASSERT_EQ(Boxes().size(), 1u);
  EXPECT_NE(Boxes()[0].find(kFirstName), std::string::npos) << Boxes()[0];
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(Folder()), {}), 0);
  EXPECT_FALSE(Win().NoticeVisible());
  // Room again: the next save works.
  platform.PressShortCut(kCtrlS);
  EXPECT_EQ(Boxes().size(), 1u);
  EXPECT_TRUE(DecodePng(Folder() / kFirstName));
}
#endif

// Off the captured area there is no colour to copy: a notice says so, no box
// interrupts, and the clipboard keeps what it had.
TEST_F(Pictures, APointerOffTheScreenHasNoColour) {
  platform.SetPointer({-40, 300});
  platform.AdvanceClock(50);
  platform.PressShortCut(kCtrlShiftC);
  EXPECT_TRUE(Boxes().empty());
  EXPECT_FALSE(platform.ClipboardText());
  EXPECT_TRUE(Win().NoticeVisible());
  EXPECT_EQ(Win().NoticeText(), "barva pod ukazatelem nebyla zachycena");
  EXPECT_EQ(Win().NoticeSwatch(), std::nullopt);
}

}  // namespace
}  // namespace vizo::ui::test
