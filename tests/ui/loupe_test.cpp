// The pixel loupe through the loop: readout, grid, freeze with its steps, help.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "image/Grid.h"
#include "vizo_fixture.h"

namespace vizo::ui::test {
namespace {

using vizo::testing::Enc;

// The key code sits in the low byte and the modifiers above it: 0x4000 is Ctrl and 0x6000 adds
// Shift (0x2000), so Ctrl+G is 0x4047.
constexpr uint16_t kCtrlI = 0x4000 | 'I', kCtrlG = 0x4000 | 'G', kCtrlP = 0x4000 | 'P';
constexpr uint16_t kCtrlShiftC = 0x6000 | 'C';
constexpr uint16_t kPause = 0x13, kEscape = 0x1B, kLeft = 0x25, kRight = 0x27, kF1 = 0x70;

class Loupe : public VizoTest {
 protected:
  // Frames have to be painted before a test reads a picture or a colour, so the clock first runs
  // 100 ms, five ticks of 20 ms.
  void SetUp() override {
    VizoTest::SetUp();
    Start();
    platform.AdvanceClock(100);
  }
  // The ASSERT leaves only this helper when the entry cannot be chosen; the calling test is marked
  // as failed but carries on.
  void Choose(const char* caption) {
    platform.RightClick(ClientToScreen(100, 100));
    ASSERT_TRUE(platform.ChooseMenuItem(caption));
  }
  // One tick of the idle driver (20 ms) for this pointer.
  void Frame(TPoint pointer) {
    // The pointer goes first so that the tick reads the new position; the other way round, the
    // picture would lag one call behind.
    platform.SetPointer(pointer);
    platform.AdvanceClock(20);
  }
  const HeadlessNativeWindow::Readout& Readout() const { return Win().ReadoutShown(); }
};

// Builds the readout expected for a captured pixel, taking the channels apart by shifts: 0x1A2B3C
// gives 26, 43 and 60. The longest decimals part, for white, is 14 characters and a NUL, so it
// fits the buffer.
std::string Text(int32_t x, int32_t y, uint32_t rgb) {
  char values[32];
  std::snprintf(values, sizeof values, "   %u %u %u", rgb >> 16 & 0xFF, rgb >> 8 & 0xFF, rgb & 0xFF);
  return std::to_string(x) + ", " + std::to_string(y) + "   " + ColourText(rgb) + values;
}

TEST(ReadoutText, PositionColourAndDecimals) {
  EXPECT_EQ(ReadoutText({512, 384}, 0x1A2B3C), "512, 384   #1A2B3C   26 43 60");
  EXPECT_EQ(ReadoutText({0, 0}, 0xFFFFFF), "0, 0   #FFFFFF   255 255 255");
  EXPECT_EQ(ReadoutText({-40, 2000}, std::nullopt), "-40, 2000   mimo snímek");
}

TEST_F(Loupe, TheReadoutShowsThePixelUnderThePointerInEveryMode) {
  EXPECT_FALSE(Readout().visible);
  platform.PressShortCut(kCtrlI);
  struct Case {
    TPoint p;
    bool captured;
  };
  // The screen is 1024 x 768, so (1023, 767) is its last pixel, while x = -40 and y = 900 lie
  // outside. There the readout stays visible and keeps the position; only the colour gives way to
  // a text.
  const Case cases[] = {{{500, 400}, true}, {{0, 0}, true}, {{1023, 767}, true}, {{1, 500}, true},
                        {{-40, 300}, false}, {{500, 900}, false}};
  for (const char* mode : {"      4 x", "     16 x", "  Rybí oko"}) {
    Choose(mode);
    for (const Case& c : cases) {
      Frame(c.p);
      ASSERT_TRUE(Readout().visible);
      const std::string want = c.captured ? Text(c.p.X, c.p.Y, Enc(c.p.X, c.p.Y))
                                          : std::to_string(c.p.X) + ", " + std::to_string(c.p.Y) + "   mimo snímek";
      EXPECT_EQ(Readout().text, want) << mode;
      // The same pixel Ctrl+Shift+C takes.
      EXPECT_EQ(Readout().swatch, form->PixelUnderPointer()) << mode;
    }
  }
  platform.PressShortCut(kCtrlI);
  EXPECT_FALSE(Readout().visible);
}

TEST_F(Loupe, TheReadoutMovesToTheTopWhereThePointersPictureWouldBeUnderIt) {
  platform.PressShortCut(kCtrlI);
  Frame({500, 400});
  EXPECT_FALSE(Readout().atTop);
  Frame({500, 767});  // the capture held at the bottom: the pointer's pixel is in the last rows
  EXPECT_TRUE(Readout().atTop);
  // The place is not sticky: once the pointer's pixel is in the first rows, the readout has to be
  // at the bottom again.
  Frame({500, 0});
  EXPECT_FALSE(Readout().atTop);
}

TEST_F(Loupe, TheReadoutIsRedrawnOnlyWhenItChangesAndIsNoPartOfThePicture) {
  Frame({500, 400});
  const Picture without = Win().Painted();
  platform.PressShortCut(kCtrlI);
  Frame({500, 400});
  // Counted after a frame with the readout on, so its first write is already included. Ten equal
  // frames must then add nothing, and one pixel of movement, which changes the text, exactly one.
  const int writes = Win().ReadoutWrites();
  for (int i = 0; i < 10; ++i) Frame({500, 400});
  EXPECT_EQ(Win().ReadoutWrites(), writes);
  EXPECT_TRUE(Win().Painted().pixels == without.pixels);
  Frame({501, 400});
  EXPECT_EQ(Win().ReadoutWrites(), writes + 1);
}

TEST_F(Loupe, TheGridFramesRepeatedPixelsOnlyAndGoesIntoThePicture) {
  Frame({500, 400});
  const Picture bilinear = Win().Painted();
  platform.PressShortCut(kCtrlG);
  Frame({500, 400});
  EXPECT_TRUE(Win().Painted().pixels == bilinear.pixels) << "a grid over the bilinear picture";
  Choose("Použít převzorkování");  // off: pixel repetition
  for (const char* mode : {"      4 x", "     16 x"}) {
    Choose(mode);
    Frame({500, 400});
    const Picture& shot = Win().Painted();
    const int32_t z = form->FZoom;
    for (int32_t y = 0; y < 40; ++y) {
      for (int32_t x = 0; x < 40; ++x) {
        // Integer division finds the top-left pixel of the block, which is never on a grid line
        // and so holds the plain colour. At 4x, the pixel (6, 5) is compared with (4, 4), and the
        // lines are the last column and row of each block: 3, 7, 11 and so on.
        const uint32_t block = shot.pixels[static_cast<size_t>(y / z * z) * shot.width + x / z * z];
        const bool line = x % z == z - 1 || y % z == z - 1;
        ASSERT_EQ(shot.pixels[static_cast<size_t>(y) * shot.width + x], line ? GridColour(block) & 0xFFFFFF : block)
            << mode << " " << x << "," << y;
      }
    }
  }
  // The grid is still on from the first Ctrl+G, so this picture is taken with it, and the press
  // below turns it off. Equal pictures mean that the fish-eye mode ignores the setting.
  Choose("  Rybí oko");
  Frame({500, 400});
  const Picture lens = Win().Painted();
  platform.PressShortCut(kCtrlG);
  Frame({500, 400});
  EXPECT_TRUE(Win().Painted().pixels == lens.pixels) << "the fish-eye picture has a grid";
}

TEST_F(Loupe, FreezingHoldsThePictureWhileTheScreenChanges) {
  Frame({500, 400});
  platform.PressShortCut(kPause);
  EXPECT_EQ(Win().NoticeText(), "pozastaveno");
  const Picture frozen = Win().Painted();
  // Read before the screen turns green, so the clipboard check below compares with the pixel of
  // the frozen picture.
  const std::optional<uint32_t> colour = form->PixelUnderPointer();
  platform.SetScreen(platform::Picture{1024, 768, std::vector<uint32_t>(1024 * 768, 0x00FF00u)});
  Frame({200, 100});
  EXPECT_TRUE(Win().Painted().pixels == frozen.pixels);
  // The colour copied is the frozen picture's too.
  platform.PressShortCut(kCtrlShiftC);
  EXPECT_EQ(platform.ClipboardText(), ColourText(*colour));
  platform.PressShortCut(kCtrlP);
  EXPECT_EQ(Win().NoticeText(), "živý obraz");
  Frame({200, 100});
  EXPECT_FALSE(Win().Painted().pixels == frozen.pixels);
}

// Each frame has its own pointer position, so that the captures differ and a picture tells which
// step is shown. The newest is shots[7], so n steps back show shots[7 - n]: three back is
// shots[4], and one forward from there is shots[5].
TEST_F(Loupe, StepsGoBackAndForthThroughTheCapturesBeforeTheFreeze) {
  std::vector<Picture> shots;
  for (int i = 0; i < 8; ++i) {
    Frame({400 + 3 * i, 300 + i});
    shots.push_back(Win().Painted());
  }
  platform.PressShortCut(kPause);
  // IsShortCut does more than answer: it also carries out the step, so this line already moves one
  // back. The two presses of Left further down therefore end at -3, not -2.
  EXPECT_TRUE(form->ActionList1->IsShortCut(kLeft));  // one back
  // The pointer moves far away to show that the chosen step alone decides the picture, not a new
  // capture.
  Frame({10, 10});
  EXPECT_TRUE(Win().Painted().pixels == shots[6].pixels);
  platform.PressShortCut(kLeft);
  platform.PressShortCut(kLeft);
  Frame({10, 10});
  EXPECT_TRUE(Win().Painted().pixels == shots[4].pixels);
  EXPECT_EQ(Win().NoticeText(), "pozastaveno, snímek -3");
  platform.PressShortCut(kRight);
  Frame({10, 10});
  EXPECT_TRUE(Win().Painted().pixels == shots[5].pixels);
  // Not past the newest, and not past the oldest kept.
  for (int i = 0; i < 5; ++i) platform.PressShortCut(kRight);
  // The view stood two steps back, so two of the five presses reach the newest capture and the
  // other three must do nothing.
  Frame({10, 10});
  EXPECT_TRUE(Win().Painted().pixels == shots[7].pixels);
  EXPECT_EQ(form->FrozenBack(), 0);
  platform.PressShortCut(kPause);
  // Live again: the arrows are the bars' once more.
  EXPECT_FALSE(form->ActionList1->IsShortCut(kLeft));
  EXPECT_FALSE(form->ActionList1->IsShortCut(kRight));
}

TEST_F(Loupe, TheRingKeepsAtMost512CapturesAnd64Megabytes) {
  struct Case {
    TSize outer;
  };
  for (const TSize size : {TSize{310, 210}, TSize{1910, 1010}}) {
    platform.ResizeByUser(size);
    platform.AdvanceClock(25);
    const engine::CaptureRing& ring = form->Captures();
    const size_t bytes = static_cast<size_t>(ring.Width()) * ring.Height() * 4;
    ASSERT_GT(bytes, 0u);
    // The smaller limit wins. A capture of 100 x 50 takes 20000 bytes, 3355 would fit into 64 MB,
    // and the count of 512 decides; one of 480 x 250 takes 480000 bytes, and only 139 fit.
    EXPECT_EQ(ring.Capacity(), static_cast<int32_t>(std::min<size_t>(512, (size_t{64} << 20) / bytes)));
    // Twenty frames more than fit, so the oldest captures have to make way while the count stays
    // at the capacity. The remainder keeps the pointer between x = 300 and 349, on the screen.
    for (int i = 0; i < ring.Capacity() + 20; ++i) Frame({300 + i % 50, 300});
    EXPECT_EQ(ring.Count(), ring.Capacity());
    platform.PressShortCut(kPause);
    // Five steps too many must stop at the oldest capture. Its number is the capacity less one,
    // because the newest counts as 0.
    for (int i = 0; i < ring.Capacity() + 5; ++i) form->AcStepBackExecute(form);
    EXPECT_EQ(form->FrozenBack(), ring.Capacity() - 1);
    platform.PressShortCut(kPause);
  }
}

TEST_F(Loupe, AZoomChosenWhileFrozenEnlargesTheKeptCapture) {
  Choose("Použít převzorkování");  // pixel repetition, so the centre shows one screen pixel
  Frame({500, 400});
  platform.PressShortCut(kPause);
  platform.SetScreen(platform::Picture{1024, 768, std::vector<uint32_t>(1024 * 768, 0x00FF00u)});
  Choose("     16 x");
  Frame({10, 10});
  const Picture& shot = Win().Painted();
  // The pointer's pixel is the 16 x 16 block at the capture's middle.
  const int32_t bx = form->FScreenDib->Width() / 2 * 16 + 8, by = form->FScreenDib->Height() / 2 * 16 + 8;
  EXPECT_EQ(shot.pixels[static_cast<size_t>(by) * shot.width + bx], Enc(500, 400));
  // Where the kept capture (taken at 4x) does not reach, black, never the new screen.
  for (uint32_t px : shot.pixels) ASSERT_NE(px, 0x00FF00u);
}

TEST_F(Loupe, HelpListsTheKeysAndTheTogglesStates) {
  platform.PressShortCut(kF1);
  ASSERT_TRUE(Win().HelpVisible());
  EXPECT_NE(Win().HelpText().find("Ctrl+G   mřížka pixelů (bez převzorkování): vypnuto"), std::string::npos)
      << Win().HelpText();
  for (const char* key : {"Ctrl+S", "Ctrl+C", "Ctrl+Shift+C", "Ctrl+I", "Pause, Ctrl+P", "Ctrl+N", "Ctrl+V", "F1, Esc"}) {
    EXPECT_NE(Win().HelpText().find(key), std::string::npos) << key;
  }
  // No tick runs between the key and the check, so the open panel has to take over the new state
  // with the key press itself.
  platform.PressShortCut(kCtrlG);
  EXPECT_NE(Win().HelpText().find("mřížka pixelů (bez převzorkování): zapnuto"), std::string::npos);
  platform.PressShortCut(kPause);
  EXPECT_NE(Win().HelpText().find("pozastavit obraz: zapnuto"), std::string::npos);
  platform.PressShortCut(kEscape);
  EXPECT_FALSE(Win().HelpVisible());
  // Esc is nobody's while the panel is hidden.
  EXPECT_FALSE(form->ActionList1->IsShortCut(kEscape));
}

}  // namespace
}  // namespace vizo::ui::test
