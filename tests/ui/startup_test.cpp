/*
 * Checks the state the application reaches when it starts: defaults without a settings file,
 * design values of the controls and menu, and the hand-over from creating the form to drawing.
 * Most tests call the fixture's Start and inspect the form and its headless window; one performs
 * those steps by hand to look between them. The last tests close the window and check what was
 * saved. Time passes through AdvanceClock, so paint counts are exact.
 */
#include <gtest/gtest.h>

#include "vizo_fixture.h"

namespace vizo::ui::test {
namespace {

// The temporary folder starts out empty, so these are the values used for keys that are not
// stored.
TEST_F(VizoTest, FirstStartWithoutASettingsFile) {
  Start();
  EXPECT_EQ(app->Title, "Vizo");
  EXPECT_EQ(Win().Caption(), "Vizo ver.2.03 FREE");
  EXPECT_EQ(form->FSavedCaption, "Vizo ver.2.03 FREE");
  EXPECT_EQ(form->Left(), 100);
  EXPECT_EQ(form->Top(), 100);
  EXPECT_EQ(form->Width(), 310);
  EXPECT_EQ(form->Height(), 210);
  EXPECT_TRUE(Win().StayOnTop());
  EXPECT_EQ(form->FormStyle(), forms::fsStayOnTop);
  const struct {
    forms::TMenuItem* item;
    bool checked;
  } marks[] = {{form->Me4x, true},        {form->Me16x, false},      {form->MeROko, false},
               {form->MeOnIdle, true},    {form->MeCasovac, false},  {form->MeResample, true},
               {form->MeKurzor, true},    {form->MeKriz, true},      {form->MeTucnyKriz, false},
               {form->MeOnTop, true}};
  for (const auto& m : marks) EXPECT_EQ(m.item->Checked(), m.checked) << m.item->Caption();
  // The two drivers exclude each other: the idle mode marked above runs DXTimer1, the fixed timer
  // mode runs Timer1.
  EXPECT_TRUE(form->DXTimer1->Enabled());
  EXPECT_FALSE(form->Timer1->Enabled());
  EXPECT_EQ(form->FZoom, 4);
  EXPECT_EQ(form->FJas, 0);
  EXPECT_EQ(form->FKontrast, 0);
  EXPECT_EQ(form->FZoomDib->Canvas().Pen.Width, 1);
  EXPECT_FALSE(std::filesystem::exists(SettingsPath()));  // reading creates nothing
}

TEST_F(VizoTest, ComponentsHaveTheirDesignValues) {
  Start();
  EXPECT_EQ(form->Constraints.MinWidth(), 190);
  EXPECT_EQ(form->Constraints.MinHeight(), 170);
  EXPECT_EQ(form->Hint(), "menu - pravé tlačítko");
  EXPECT_EQ(Win().Hint(), "menu - pravé tlačítko");  // the tip over the picture
  EXPECT_EQ(form->PopupMenu, form->PopupMenu1);
  const struct {
    forms::TControl* c;
    int left, top, width, height;
    const char* hint;
  } controls[] = {{form->LiJas, 6, 4, 16, 105, "jas"},
                  {form->LiKontrast, 28, 4, 16, 105, "kontrast"},
                  {form->TlReset, 4, 112, 41, 17, "výchozí jas a kontrast"}};
  for (const auto& c : controls) {
    EXPECT_EQ(c.c->Left(), c.left) << c.hint;
    EXPECT_EQ(c.c->Top(), c.top) << c.hint;
    EXPECT_EQ(c.c->Width(), c.width) << c.hint;
    EXPECT_EQ(c.c->Height(), c.height) << c.hint;
    EXPECT_EQ(c.c->Hint(), c.hint);
  }
  // Both bars share one setup. With a range of 40 positions and a wheel sensitivity of 50, a wheel
  // notch of 120 moves two positions.
  for (TScrollBarW* bar : {form->LiJas, form->LiKontrast}) {
    EXPECT_EQ(bar->Kind(), forms::sbVertical);
    EXPECT_EQ(bar->Min(), -20);
    EXPECT_EQ(bar->Max(), 20);
    EXPECT_EQ(bar->Position(), 0);
    EXPECT_EQ(bar->SmallChange(), 1);
    EXPECT_EQ(bar->LargeChange(), 5);
    EXPECT_EQ(bar->WheelSens(), 50);
    EXPECT_FALSE(bar->WheelRevers);
  }
  EXPECT_EQ(form->TlReset->Caption(), "Reset");
  EXPECT_EQ(form->Timer1->Interval(), 70u);
  EXPECT_EQ(form->DXTimer1->Interval(), 20);
  EXPECT_FALSE(form->DXTimer1->ActiveOnly());
  // 0x4000 is the Ctrl flag and the low byte the key: 16462 = 16384 + 78 is Ctrl+N, 16470 = 16384
  // + 86 is Ctrl+V.
  EXPECT_EQ(form->AcFPS->ShortCut, 16462);
  EXPECT_EQ(form->AcDefVelik->ShortCut, 16470);
}

// Screen readers announce the bars by name; the button by its caption.
TEST_F(VizoTest, TheBarsCarryTheirAccessibleNames) {
  Start();
  std::vector<std::string> names;
  // The button is a child control too and is filtered out here. The comparison below also fixes
  // the order of the bars.
  for (platform::HeadlessChild* c : Win().Controls()) {
    if (c->IsScrollBar()) names.push_back(c->ControlState().accessibleName);
  }
  EXPECT_EQ(names, (std::vector<std::string>{"jas", "kontrast"}));
}

TEST_F(VizoTest, TheMenuHasItsSixteenEntries) {
  Start();
  const std::vector<std::string> captions = {
      "      4 x", "     16 x", "  Rybí oko", "-", "V době nečinnosti", "Časovač (70ms)", "-",
      "Použít převzorkování", "Zobrazit kurzor", "Zobrazit kříž", "Výrazný kříž", "Vždy navrchu", "-", "",
      kMakerCredit, kMakerUrl};
  forms::TMenuItem* root = form->PopupMenu1->Items();
  // Stops the test on a wrong count, since the loops below index sixteen items.
  ASSERT_EQ(root->Count(), 16);
  for (int i = 0; i < 16; ++i) EXPECT_EQ(root->Items(i)->Caption(), captions[static_cast<size_t>(i)]) << i;
  // Radio items exclude each other within a group, so the three zoom modes share group 1 and the
  // two drivers group 2. Separators carry the number of the block they close.
  const int groups[] = {1, 1, 1, 1, 2, 2, 3, 3, 3, 3, 3, 3, 3, 3, 3, 3};
  for (int i = 0; i < 16; ++i) EXPECT_EQ(root->Items(i)->GroupIndex(), groups[i]) << i;
  for (forms::TMenuItem* radio : {form->Me4x, form->Me16x, form->MeROko, form->MeOnIdle, form->MeCasovac})
    EXPECT_TRUE(radio->RadioItem()) << radio->Caption();
}

// Repeats the steps of Start by hand, because Start goes straight into the loop and leaves no
// moment between creating the form and showing it.
TEST_F(VizoTest, NothingIsDrawnBeforeTheStartMessage) {
  app = std::make_unique<forms::TApplication>(platform);
  app->Title = "Vizo";
  app->CreateForm(VizoForm);
  form = VizoForm;
  // Moves the clock five seconds past the form's creation, so FLastMoveTick still at 1'000'000
  // shows that the early driver events left it alone.
  platform.SetTickCount(1'000'000 + 5000);
  form->DXTimer1Timer(form, 1);  // a driver event before the window is shown
  form->Timer1Timer(form);
  EXPECT_EQ(Win().PaintCount(), 0);
  EXPECT_TRUE(ControlsVisible());
  EXPECT_EQ(form->FLastMoveTick, 1'000'000u);
  app->Run();  // the show posts WM_USER; handling it starts the magnifier
  EXPECT_EQ(form->FRunning, -1);
  // Just over one 20 ms interval, enough for a first frame.
  platform.AdvanceClock(25);
  EXPECT_GT(Win().PaintCount(), 0);
}

TEST_F(VizoTest, TheIdleDriverPaintsEveryTwentyMilliseconds) {
  Start();
  const int before = Win().PaintCount();
  platform.AdvanceClock(200);
  // 200 ms at 20 ms each gives 10. Counting from before leaves out anything painted during the
  // start.
  EXPECT_EQ(Win().PaintCount() - before, 10);
  // The painted picture is the client area of the output buffer.
  const Picture& painted = Win().Painted();
  // The output buffer is larger by two zoom factors each way; that margin must not reach the
  // window.
  EXPECT_EQ(painted.width, form->ClientWidth());
  EXPECT_EQ(painted.height, form->ClientHeight());
}

TEST_F(VizoTest, ABoldCrosshairFromTheSettingsIsBoldInTheFirstFrame) {
  WriteSettings("[State]\r\nVyraznyKriz=1\r\n");
  Start();
  EXPECT_TRUE(form->MeTucnyKriz->Checked());
  EXPECT_EQ(form->FZoomDib->Canvas().Pen.Width, 2);
}

// The pen is set to a wrong or neutral width by hand before each show, so the width read
// afterwards tells what the show did.
TEST_F(VizoTest, ASecondShowRestartsNothingButThePen) {
  Start();
  form->FZoomDib->Canvas().Pen.Width = 1;
  form->Hide();
  form->Show();
  // Delivers what the second show posted; before this the start message has not been handled.
  platform.ProcessPending();
  EXPECT_EQ(form->FRunning, -1);
  EXPECT_EQ(form->FZoomDib->Canvas().Pen.Width, 1);  // bold is off
  form->MeTucnyKriz->SetChecked(true);
  // Undoes any width that checking the item may have set, so the 2 below can come only from the
  // show.
  form->FZoomDib->Canvas().Pen.Width = 1;
  form->Hide();
  form->Show();
  platform.ProcessPending();
  EXPECT_EQ(form->FZoomDib->Canvas().Pen.Width, 2);
}

// No clock time passes between start and close, and the file still comes out complete, with the
// defaults.
TEST_F(VizoTest, AWindowClosedRightAfterStartStillWritesTheSettings) {
  Start();
  Close();
  EXPECT_EQ(Settings(),
            "[Window]\r\nLeft=100\r\nTop=100\r\nWidth=310\r\nHeight=210\r\nStayOnTop=1\r\n"
            "[State]\r\nROko=0\r\nZoom4x=1\r\nOnIdle=1\r\nResample=1\r\nKriz=1\r\nVyraznyKriz=0\r\n"
            "ZobrKurzor=1\r\nJas=0\r\nKontrast=0\r\n");
}

TEST_F(VizoTest, ClosingByTheUserEndsTheLoopAndSaves) {
  Start();
  platform.CloseByUser();
  // Has to be read before Close, which destroys the application.
  EXPECT_TRUE(app->Terminated());
  Close();
  EXPECT_TRUE(std::filesystem::exists(SettingsPath()));
}

}  // namespace
}  // namespace vizo::ui::test
