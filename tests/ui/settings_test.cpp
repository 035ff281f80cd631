/*
 * Runs the application on the headless platform and checks both directions of its settings file:
 * stored values reaching the form, and the form's state being written back when the application is
 * torn down. The parameterised cases write a file, start and inspect the form. The other tests go
 * through Start, user actions and Close, then compare the file text or start again in the same
 * folder. A file has to be in place before Start to take effect, and Close has to come before
 * reading what was saved.
 */
#include <gtest/gtest.h>

#include <cerrno>
#include <system_error>

#include "vizo_fixture.h"

namespace vizo::ui::test {
namespace {

using SettingsFile = VizoTest;

// file holds the text of the settings file, not a path. name becomes part of the test's name, so
// it must be unique and made of letters, digits and underscores. check is a plain function
// pointer, so the lambdas cannot capture.
struct LoadCase {
  const char* name;
  const char* file;
  void (*check)(TVizoForm&, HeadlessNativeWindow&);
};

class SettingsLoad : public VizoTest, public ::testing::WithParamInterface<LoadCase> {};

TEST_P(SettingsLoad, AppliesTheStoredValues) {
  WriteSettings(GetParam().file);
  Start();
  GetParam().check(*form, Win());
}

INSTANTIATE_TEST_SUITE_P(
    Cases, SettingsLoad,
    ::testing::Values(
        LoadCase{"fish_eye_wins_over_zoom", "[State]\r\nROko=1\r\nZoom4x=0\r\n",
                 [](TVizoForm& f, HeadlessNativeWindow&) {
                   EXPECT_TRUE(f.MeROko->Checked());
                   EXPECT_FALSE(f.Me16x->Checked());
                   EXPECT_FALSE(f.Me4x->Checked());
                   // Zoom4x=0 alone would give 16, as the next case shows; with the fish eye on,
                   // the factor stays 4.
                   EXPECT_EQ(f.FZoom, 4);
                 }},
        LoadCase{"zoom16", "[State]\r\nZoom4x=0\r\n",
                 [](TVizoForm& f, HeadlessNativeWindow&) {
                   EXPECT_TRUE(f.Me16x->Checked());
                   EXPECT_EQ(f.FZoom, 16);
                   // The buffer extends one zoom factor beyond the client area on each side: 2 *
                   // 16 = 32.
                   EXPECT_EQ(f.FZoomDib->Width(), f.ClientWidth() + 32);
                 }},
        LoadCase{"ordinary_window", "[Window]\r\nStayOnTop=0\r\n",
                 [](TVizoForm& f, HeadlessNativeWindow& w) {
                   EXPECT_FALSE(f.MeOnTop->Checked());
                   EXPECT_FALSE(w.StayOnTop());
                 }},
        LoadCase{"too_small_is_raised", "[Window]\r\nWidth=100\r\nHeight=50\r\n",
                 [](TVizoForm& f, HeadlessNativeWindow&) {
                   EXPECT_EQ(f.Width(), 190);
                   EXPECT_EQ(f.Height(), 170);
                 }},
        LoadCase{"hexadecimal_place", "[window]\r\nleft=0x20\r\nTOP=$10\r\n",
                 [](TVizoForm& f, HeadlessNativeWindow&) {
                   // Section and key names match in any case, and both 0x and $ mark hexadecimal:
                   // 0x20 is 32, $10 is 16.
                   EXPECT_EQ(f.Left(), 32);
                   EXPECT_EQ(f.Top(), 16);
                 }},
        // A window nobody could see or reach comes back onto the primary display.
        LoadCase{"place_off_every_screen", "[Window]\r\nLeft=-30000\r\nTop=90000\r\n",
                 [](TVizoForm& f, HeadlessNativeWindow& w) {
                   EXPECT_EQ(f.Left(), 100);
                   EXPECT_EQ(w.Bounds().Top, 100);
                 }},
        LoadCase{"unparsable_gives_the_default", "[Window]\r\nStayOnTop=yes\r\nWidth=3OO\r\n",
                 [](TVizoForm& f, HeadlessNativeWindow&) {
                   // The width is 3 followed by two letters O. Taking the leading 3 would end at
                   // the minimum of 190, so 310 shows that the whole value was rejected.
                   EXPECT_TRUE(f.MeOnTop->Checked());
                   EXPECT_EQ(f.Width(), 310);
                 }},
        LoadCase{"any_non_zero_is_true", "[State]\r\nKriz=2\r\nResample=0\r\nZobrKurzor=0\r\n",
                 [](TVizoForm& f, HeadlessNativeWindow&) {
                   EXPECT_TRUE(f.MeKriz->Checked());
                   EXPECT_FALSE(f.MeResample->Checked());
                   EXPECT_FALSE(f.MeKurzor->Checked());
                 }},
        LoadCase{"bold_without_crosshair", "[State]\r\nVyraznyKriz=1\r\nKriz=0\r\n",
                 [](TVizoForm& f, HeadlessNativeWindow&) {
                   EXPECT_TRUE(f.MeTucnyKriz->Checked());
                   EXPECT_FALSE(f.MeKriz->Checked());
                   f.PopupMenu1Popup(&f);
                   // Bold is loaded and kept on its own; the popup handler is what greys its entry
                   // while the crosshair is off.
                   EXPECT_FALSE(f.MeTucnyKriz->Enabled());
                 }}),
    [](const auto& info) { return std::string(info.param.name); });

// Each choice departs from its default, so a value lost in saving or loading shows up as the
// default after the restart.
TEST_F(SettingsFile, WhatTheUserChoseSurvivesARestart) {
  Start();
  platform.ResizeByUser({420, 330});
  // The menu is opened anew for each choice, and the caption must match with its leading spaces. A
  // failed ASSERT_TRUE leaves just this lambda, not the test.
  auto choose = [&](const char* caption) {
    platform.RightClick(ClientToScreen(150, 150));
    ASSERT_TRUE(platform.ChooseMenuItem(caption)) << caption;
  };
  choose("     16 x");
  choose("Časovač (70ms)");
  choose("Použít převzorkování");
  choose("Zobrazit kurzor");
  choose("Výrazný kříž");
  choose("Vždy navrchu");
  platform.ScrollThumb(*form->LiJas->Native(), -7);
  platform.ScrollThumb(*form->LiKontrast->Native(), 12);
  Close();
  // Comparing the whole text fixes the order of sections and keys, the CRLF line ends and the 0/1
  // form of the switches.
  EXPECT_EQ(Settings(),
            "[Window]\r\nLeft=100\r\nTop=100\r\nWidth=420\r\nHeight=330\r\nStayOnTop=0\r\n"
            "[State]\r\nROko=0\r\nZoom4x=0\r\nOnIdle=0\r\nResample=0\r\nKriz=1\r\nVyraznyKriz=1\r\n"
            "ZobrKurzor=0\r\nJas=-7\r\nKontrast=12\r\n");
  // Close cleared form; this start builds a new one that reads the file just compared.
  Start();
  EXPECT_EQ(form->Width(), 420);
  EXPECT_EQ(form->Height(), 330);
  EXPECT_EQ(form->FZoom, 16);
  EXPECT_TRUE(form->Timer1->Enabled());
  EXPECT_FALSE(form->MeResample->Checked());
  EXPECT_FALSE(form->MeKurzor->Checked());
  EXPECT_TRUE(form->MeTucnyKriz->Checked());
  EXPECT_EQ(form->FZoomDib->Canvas().Pen.Width, 2);
  EXPECT_FALSE(Win().StayOnTop());
  EXPECT_EQ(form->FJas, -7);
  EXPECT_EQ(form->LiKontrast->Position(), 12);
}

TEST_F(SettingsFile, FishEyeIsSavedWithZoom4xClear) {
  Start();
  platform.RightClick(ClientToScreen(150, 150));
  ASSERT_TRUE(platform.ChooseMenuItem("  Rybí oko"));
  Close();
  // The factor is 4 in this mode, yet Zoom4x is stored as 0, so loading has to let ROko win.
  EXPECT_NE(Settings().find("ROko=1\r\nZoom4x=0\r\n"), std::string::npos);
  Start();
  EXPECT_TRUE(form->MeROko->Checked());
  EXPECT_EQ(form->FZoom, 4);
}

TEST_F(SettingsFile, TheRestOfTheFileIsKept) {
  // The spaces around the equals sign are there to show that a known key is rewritten in place,
  // while the note and the foreign section stay.
  WriteSettings("; my notes\r\n[Window]\r\nLeft = 40\r\n[Other]\r\nx=1\r\n");
  Start();
  Close();
  const std::string s = Settings();
  // Searching backwards from position 0 can match only at the very start, so this is a starts-with
  // check.
  EXPECT_EQ(s.rfind("; my notes\r\n[Window]\r\nLeft=40\r\n", 0), 0u) << s;
  EXPECT_NE(s.find("[Other]\r\nx=1\r\n"), std::string::npos) << s;
}

TEST_F(SettingsFile, AWriteFailureStopsAtTheFailingKeyAndIsShown) {
  WriteSettings("[State]\r\nKriz=0\r\nJas=5\r\n");
  Start();
  // Moves the value from 5 to 3, so that a file still holding 5 proves Jas was not written.
  platform.ScrollThumb(*form->LiJas->Native(), 3);
  platform.RefuseProfileWritesOf("Kriz");
  Close();
  ASSERT_EQ(platform.MessageBoxes().size(), 1u);
  EXPECT_EQ(platform.MessageBoxes()[0].title, "Vizo");
  // Where the user finds the file, and why on a second line.
  EXPECT_EQ(platform.MessageBoxes()[0].text,
            "Unable to write to " + SettingsPath().string() + ".\n" + std::generic_category().message(ENOSPC) + ".");
  const std::string s = Settings();
  // The keys before it have their new values; it and all after it the old ones or none.
  EXPECT_NE(s.find("Left=100\r\n"), std::string::npos) << s;
  EXPECT_NE(s.find("Resample=1\r\n"), std::string::npos) << s;
  EXPECT_NE(s.find("Kriz=0\r\n"), std::string::npos) << s;
  EXPECT_NE(s.find("Jas=5\r\n"), std::string::npos) << s;
  // Its absence also means that the Kriz=0 found above belongs to the plain key and is not the
  // tail of this one.
  EXPECT_EQ(s.find("VyraznyKriz"), std::string::npos) << s;
  EXPECT_EQ(s.find("Kontrast"), std::string::npos) << s;
}

// The error box runs a loop of its own; with the fixed timer selected it
// would tick on freed buffers unless destruction stopped the drivers first.
TEST_F(SettingsFile, NoTickRunsInsideTheErrorBoxOfAFailedWrite) {
  WriteSettings("[State]\r\nOnIdle=0\r\n");
  Start();
  int ticks = 0;
  // Keeps the form's own handler so that the counting wrapper still does the real work of a tick.
  auto tick = form->Timer1->OnTimer;
  form->Timer1->OnTimer = [&](forms::TObject* s) {
    ++ticks;
    tick(s);
  };
  platform.AdvanceClock(140);
  // Two intervals of 70 ms. This proves the wrapper is counting; without it the unchanged count at
  // the end would mean nothing.
  ASSERT_EQ(ticks, 2);
  // Long enough for 14 more ticks if the timer were still running while the box is up.
  platform.SetMessageBoxDuration(1000);
  platform.RefuseProfileWritesOf("Left");
  Close();
  ASSERT_EQ(platform.MessageBoxes().size(), 1u);
  EXPECT_EQ(ticks, 2);
}

// A second instance on the same file: each reads it at its start and writes
// every key at its end, so the one that ends last decides.
TEST_F(SettingsFile, TheInstanceThatEndsLastDecides) {
  Start();
  platform.ResizeByUser({400, 300});
  // Meanwhile the other instance ends and leaves its own values.
  WriteSettings(
      "[Window]\r\nLeft=7\r\nTop=7\r\nWidth=700\r\nHeight=500\r\nStayOnTop=0\r\n"
      "[State]\r\nROko=1\r\nZoom4x=0\r\nOnIdle=0\r\nResample=0\r\nKriz=0\r\nVyraznyKriz=1\r\n"
      "ZobrKurzor=0\r\nJas=9\r\nKontrast=9\r\n");
  Close();
  // Each value differs from the one the other instance left, so a key that was skipped or read
  // again would be noticed. The size comes from the resize, the rest from the defaults.
  EXPECT_EQ(Settings(),
            "[Window]\r\nLeft=100\r\nTop=100\r\nWidth=400\r\nHeight=300\r\nStayOnTop=1\r\n"
            "[State]\r\nROko=0\r\nZoom4x=1\r\nOnIdle=1\r\nResample=1\r\nKriz=1\r\nVyraznyKriz=0\r\n"
            "ZobrKurzor=1\r\nJas=0\r\nKontrast=0\r\n");
}

}  // namespace
}  // namespace vizo::ui::test
