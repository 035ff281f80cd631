/*
 * Drives the window's popup menu and its size limits on the headless platform. A right click opens
 * the menu, an entry is chosen by caption or by index, and the test then reads the marks, the zoom
 * and the buffers from the form, or the opened addresses and error boxes that the platform
 * recorded. Each test starts its own window, so the marks begin at their defaults and changes do
 * not carry over. The last two tests leave the menu out and change the size by shortcut and by a
 * user's resize.
 */
#include <gtest/gtest.h>

#include "vizo_fixture.h"

namespace vizo::ui::test {
namespace {

class Menu : public VizoTest {
 protected:
  void SetUp() override {
    VizoTest::SetUp();
    Start();
  }
  // A right click on the picture, then the entry.
  bool Choose(const std::string& caption) {
    // The menu is opened anew for each choice. The result is false when the entry cannot be
    // chosen, as with a grey one.
    platform.RightClick(ClientToScreen(150, 150));
    return platform.ChooseMenuItem(caption);
  }
  // By position, for entries that a caption does not single out, such as the one without text.
  // Separators count too: 3 and 6 are separators.
  bool Choose(int index) {
    platform.RightClick(ClientToScreen(150, 150));
    return platform.ChooseMenuItem(index);
  }
};

// Zoom entries: the mark, FZoom, and whether the buffers were replaced.
TEST_F(Menu, ZoomEntries) {
  struct Step {
    const char* caption;
    int zoom;
    bool resized;
    bool m4, m16, roko;
  };
  const Step steps[] = {
      {"  Rybí oko", 4, false, false, false, true},  // fish-eye is 4x with its own mark
      {"      4 x", 4, false, true, false, false},
      {"     16 x", 16, true, false, true, false},
      {"     16 x", 16, false, false, true, false},  // a checked entry again changes nothing
      {"  Rybí oko", 4, true, false, false, true},
      {"     16 x", 16, true, false, true, false},
      {"      4 x", 4, true, true, false, false},
  };
  for (const Step& s : steps) {
    // Width and address are both kept because the width alone misses a rebuild at the same size:
    // 4x and fish-eye both have zoom 4, so there only a changed address can give away a needless
    // replacement.
    const uint8_t* before = form->FZoomDib->TopRow();
    const int32_t widthBefore = form->FZoomDib->Width();
    ASSERT_TRUE(Choose(s.caption)) << s.caption;
    EXPECT_EQ(form->FZoom, s.zoom) << s.caption;
    EXPECT_EQ(form->FZoomDib->Width() != widthBefore || form->FZoomDib->TopRow() != before, s.resized)
        << s.caption;
    // The output is one zoomed pixel larger than the client area on each side. For a client width
    // of 300 that is 308 at 4x, from a capture 77 wide, and 332 at 16x, from a capture of 20, as
    // the division drops the rest.
    EXPECT_EQ(form->FZoomDib->Width(), form->ClientWidth() + 2 * s.zoom);
    EXPECT_EQ(form->FScreenDib->Width(), (form->ClientWidth() + 2 * s.zoom) / s.zoom);
    EXPECT_EQ(form->Me4x->Checked(), s.m4) << s.caption;
    EXPECT_EQ(form->Me16x->Checked(), s.m16) << s.caption;
    EXPECT_EQ(form->MeROko->Checked(), s.roko) << s.caption;
  }
}

TEST_F(Menu, TogglesInvertTheirOwnMark) {
  for (forms::TMenuItem* item : {form->MeResample, form->MeKurzor, form->MeKriz}) {
    const bool was = item->Checked();
    ASSERT_TRUE(Choose(item->Caption()));
    EXPECT_EQ(item->Checked(), !was) << item->Caption();
    ASSERT_TRUE(Choose(item->Caption()));
    EXPECT_EQ(item->Checked(), was) << item->Caption();
  }
}

TEST_F(Menu, BoldCrosshairSetsThePenAndIsGreyWithoutTheCrosshair) {
  ASSERT_TRUE(Choose("Výrazný kříž"));
  EXPECT_TRUE(form->MeTucnyKriz->Checked());
  EXPECT_EQ(form->FZoomDib->Canvas().Pen.Width, 2);
  ASSERT_TRUE(Choose("Výrazný kříž"));
  EXPECT_FALSE(form->MeTucnyKriz->Checked());
  EXPECT_EQ(form->FZoomDib->Canvas().Pen.Width, 1);

  ASSERT_TRUE(Choose("Zobrazit kříž"));  // crosshair off
  platform.RightClick(ClientToScreen(150, 150));
  EXPECT_FALSE(form->MeTucnyKriz->Enabled());
  // Uses the menu opened two lines above, since Choose would open another one.
  EXPECT_FALSE(platform.ChooseMenuItem("Výrazný kříž"));  // grey: nothing happens
  EXPECT_FALSE(form->MeTucnyKriz->Checked());
  ASSERT_TRUE(Choose("Zobrazit kříž"));
  platform.RightClick(ClientToScreen(150, 150));
  EXPECT_TRUE(form->MeTucnyKriz->Enabled());
  // Nothing was chosen from this last menu, so it is closed by hand.
  platform.CloseMenu();
}

TEST_F(Menu, StayOnTopKeepsPlaceAndSize) {
  // Taken before the first switch, so the comparison at the end covers both changes, off and on
  // again.
  const int left = form->Left(), top = form->Top(), w = form->Width(), h = form->Height();
  ASSERT_TRUE(Choose("Vždy navrchu"));
  EXPECT_FALSE(form->MeOnTop->Checked());
  EXPECT_FALSE(Win().StayOnTop());
  ASSERT_TRUE(Choose("Vždy navrchu"));
  EXPECT_TRUE(Win().StayOnTop());
  EXPECT_EQ(form->Left(), left);
  EXPECT_EQ(form->Top(), top);
  EXPECT_EQ(form->Width(), w);
  EXPECT_EQ(form->Height(), h);
}

TEST_F(Menu, TheEmptyEntryAndTheSeparatorsChangeNothing) {
  const int zoom = form->FZoom;
  EXPECT_TRUE(Choose(13));   // the entry with no text can be chosen
  EXPECT_FALSE(Choose(3));   // a separator cannot
  EXPECT_FALSE(Choose(6));
  EXPECT_EQ(form->FZoom, zoom);
  EXPECT_TRUE(form->Me4x->Checked());
  EXPECT_TRUE(form->MeOnIdle->Checked());
  EXPECT_TRUE(platform.OpenedUrls().empty());
}

TEST_F(Menu, BothMakerEntriesOpenTheSameAddress) {
  ASSERT_TRUE(Choose(14));
  ASSERT_TRUE(Choose(15));
  EXPECT_TRUE(platform.MessageBoxes().empty());
  // No browser to start: the error box says so, with the address.
  platform.SetShellResult(false);
  ASSERT_TRUE(Choose(15));
  // The failed start is recorded as well, which makes three addresses but only one error box.
  ASSERT_EQ(platform.OpenedUrls().size(), 3u);
  for (const std::string& url : platform.OpenedUrls()) EXPECT_EQ(url, kMakerUrl);
  ASSERT_EQ(platform.MessageBoxes().size(), 1u);
  EXPECT_EQ(platform.MessageBoxes()[0].title, "Vizo");
  EXPECT_EQ(platform.MessageBoxes()[0].text, std::string("Nelze otevřít stránku ") + kMakerUrl);
}

TEST_F(Menu, CtrlVSetsTheDefaultSize) {
  platform.ResizeByUser({500, 400});
  ASSERT_EQ(form->Width(), 500);
  // 16470 is 0x4056, the Ctrl bit 0x4000 plus 'V' (0x56).
  platform.PressShortCut(16470);
  EXPECT_EQ(form->Width(), 310);
  EXPECT_EQ(form->Height(), 210);
  EXPECT_EQ(form->FZoomDib->Width(), form->ClientWidth() + 8);  // the resize sized the buffers
  const uint8_t* before = form->FZoomDib->TopRow();
  platform.PressShortCut(16470);  // already that size: nothing is resized
  EXPECT_EQ(form->FZoomDib->TopRow(), before);
}

TEST_F(Menu, TheUsersResizeKeepsTheConstraints) {
  // Both sides are below the minimum of 190 x 170 and are raised to it. The client size the form
  // keeps for itself must follow the raised size, not the requested one.
  platform.ResizeByUser({100, 50});
  EXPECT_EQ(form->Width(), 190);
  EXPECT_EQ(form->Height(), 170);
  EXPECT_EQ(form->FClientW, form->ClientWidth());
  EXPECT_EQ(form->FClientH, form->ClientHeight());
}

}  // namespace
}  // namespace vizo::ui::test
