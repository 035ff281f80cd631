// The window and its controls at every pixel density: the design's sizes (made
// at 96 pixels per inch) scaled to the monitor's, the picture always in device
// pixels, stored places and sizes in the window's own pixels.
#include <gtest/gtest.h>

#include <filesystem>

#include "vizo_fixture.h"

namespace vizo::ui::test {
namespace {

using platform::HeadlessButton;
using platform::HeadlessScrollBar;
using platform::WindowRect;

struct Layout {
  int32_t ppi;
  TSize outer, minimum;
  WindowRect jas, kontrast, reset;
};

// Halves go to the even neighbour: 105 x 1.5 = 157.5 gives 158, 41 x 1.5 = 61.5 gives 62.
const Layout kLayouts[] = {
    {96, {310, 210}, {190, 170}, {6, 4, 16, 105}, {28, 4, 16, 105}, {4, 112, 41, 17}},
    {144, {465, 315}, {285, 255}, {9, 6, 24, 158}, {42, 6, 24, 158}, {6, 168, 62, 26}},
    {192, {620, 420}, {380, 340}, {12, 8, 32, 210}, {56, 8, 32, 210}, {8, 224, 82, 34}},
};

class Dpi : public VizoTest {
 protected:
  WindowRect BoundsOf(forms::TScrollBar* bar) {
    return static_cast<HeadlessScrollBar*>(bar->Native())->ControlState().bounds;
  }
  WindowRect BoundsOf(forms::TButton* button) {
    return static_cast<HeadlessButton*>(button->Native())->ControlState().bounds;
  }
  void ExpectLayout(const Layout& l, const char* what) {
    EXPECT_EQ(Win().MinTrackSize(), l.minimum) << what << " " << l.ppi;
    EXPECT_EQ(BoundsOf(form->LiJas), l.jas) << what << " " << l.ppi;
    EXPECT_EQ(BoundsOf(form->LiKontrast), l.kontrast) << what << " " << l.ppi;
    EXPECT_EQ(BoundsOf(form->TlReset), l.reset) << what << " " << l.ppi;
    // The picture: one buffer pixel per device pixel of the client area.
    EXPECT_EQ(form->FZoomDib->Width(), form->ClientWidth() + 2 * form->FZoom) << what << " " << l.ppi;
  }
};

TEST_F(Dpi, TheDesignScalesWithTheMonitorsDensity) {
  for (const Layout& l : kLayouts) {
    platform.SetPixelsPerInch(l.ppi);
    Start();
    EXPECT_EQ(form->Width(), l.outer.Width) << l.ppi;
    EXPECT_EQ(form->Height(), l.outer.Height) << l.ppi;
    ExpectLayout(l, "at start");
    // Ctrl+V: the default size at this density.
    platform.ResizeByUser({900, 700});
    platform.PressShortCut(0x4000 | 'V');
    EXPECT_EQ(form->Width(), l.outer.Width) << l.ppi;
    EXPECT_EQ(form->Height(), l.outer.Height) << l.ppi;
    Close();
    std::filesystem::remove(SettingsPath());  // each density starts without a file
  }
}

// The file holds the window's own pixels: a size written at 96 opens as it
// was at 96, and at a higher density too, as long as the larger least size
// allows it; the default size is the only one that follows the density.
TEST_F(Dpi, StoredSizesAreTheWindowsOwnPixels) {
  WriteSettings("[Window]\r\nLeft=40\r\nTop=50\r\nWidth=400\r\nHeight=300\r\n");
  for (const int32_t ppi : {96, 144}) {
    platform.SetPixelsPerInch(ppi);
    Start();
    EXPECT_EQ(form->Left(), 40);
    EXPECT_EQ(form->Width(), 400) << ppi;
    EXPECT_EQ(form->Height(), 300) << ppi;
    Close();
  }
  EXPECT_NE(Settings().find("Width=400\r\nHeight=300\r\n"), std::string::npos);
  platform.SetPixelsPerInch(192);
  Start();
  EXPECT_EQ(form->Width(), 400);
  EXPECT_EQ(form->Height(), 340) << "raised to the least size at 192";
}

// Moving to a monitor of another density: the controls and the least size
// follow it, the window takes the place and size the system suggests.
TEST_F(Dpi, ADensityChangeLaysTheWindowOutAgain) {
  Start();
  ExpectLayout(kLayouts[0], "before");
  platform.ChangePixelsPerInch(192, {50, 60, 620, 420});
  platform.AdvanceClock(1);
  EXPECT_EQ(Win().Bounds(), (WindowRect{50, 60, 620, 420}));
  ExpectLayout(kLayouts[2], "after");
  platform.ChangePixelsPerInch(144, {50, 60, 465, 315});
  platform.AdvanceClock(1);
  EXPECT_EQ(Win().Bounds(), (WindowRect{50, 60, 465, 315}));
  ExpectLayout(kLayouts[1], "back");
  platform.AdvanceClock(50);
  EXPECT_EQ(Win().Painted().width, form->ClientWidth()) << "the picture covers the new client area";
}

// The bars follow the system's own: as wide as its bars in the design's
// proportion, and never so short that its arrows and thumb leave the thumb
// no room to travel; the second bar and the button move aside for them.
TEST_F(Dpi, TheBarsFollowTheSystemsScrollBars) {
  struct Case {
    platform::ScrollBarMetrics at96;
    int32_t ppi;
    WindowRect jas, kontrast, reset;
  };
  const Case cases[] = {
      // The system's usual 17 pixels: the design as it is at 96, doubled at 192.
      {{17, 17, 17}, 96, {6, 4, 16, 105}, {28, 4, 16, 105}, {4, 112, 41, 17}},
      {{17, 17, 17}, 192, {12, 8, 32, 210}, {56, 8, 32, 210}, {8, 224, 82, 34}},
      // Tall arrows and thumb: 2 x 40 + 30 + 41 pixels of bar.
      {{17, 40, 30}, 96, {6, 4, 16, 151}, {28, 4, 16, 151}, {4, 158, 41, 17}},
  };
  for (const Case& c : cases) {
    platform.SetScrollBarMetrics(c.at96);
    platform.SetPixelsPerInch(c.ppi);
    Start();
    EXPECT_EQ(BoundsOf(form->LiJas), c.jas) << c.ppi << " " << c.at96.Arrow;
    EXPECT_EQ(BoundsOf(form->LiKontrast), c.kontrast) << c.ppi << " " << c.at96.Arrow;
    EXPECT_EQ(BoundsOf(form->TlReset), c.reset) << c.ppi << " " << c.at96.Arrow;
    Close();
    std::filesystem::remove(SettingsPath());
  }
}

}  // namespace
}  // namespace vizo::ui::test
