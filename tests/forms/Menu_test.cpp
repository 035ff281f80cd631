// Popup menu: radio groups, the popup event, separators and disabled entries.
#include <gtest/gtest.h>

#include "forms/Menu.h"
#include "forms/ScrollBar.h"
#include "forms_fixture.h"

namespace vizo::forms::test {
namespace {

// A form with one popup menu of nine entries. Tests address them by position in the order of
// adding: x4 is 0, x16 is 1, fish 2, a separator 3, idle 4, timer 5, plain 6, bold 7 and the entry
// with the empty caption 8.
class MenuTest : public FormsTest {
 protected:
  TMenuItem* Add(const std::string& caption, int group, bool radio, bool checked) {
    auto* item = new TMenuItem(form);
    item->SetCaption(caption);
    item->SetGroupIndex(group);
    item->SetRadioItem(radio);
    item->SetChecked(checked);
    // The caption is captured by value, because the handler runs long after Add has returned.
    item->OnClick = [this, caption](TObject* s) {
      clicks.push_back(caption);
      EXPECT_EQ(static_cast<TMenuItem*>(s)->Caption(), caption);
    };
    menu->Items()->Add(item);
    return item;
  }
  void SetUp() override {
    FormsTest::SetUp();
    menu = new TPopupMenu(form);
    form->PopupMenu = menu;
    x4 = Add("      4 x", 1, true, true);
    x16 = Add("     16 x", 1, true, false);
    fish = Add("  Rybí oko", 1, true, false);
    Add("-", 1, false, false);
    idle = Add("V době nečinnosti", 2, true, true);
    timer = Add("Časovač (70ms)", 2, true, false);
    plain = Add("Zobrazit kříž", 1, false, true);  // group 1, but no radio
    bold = Add("Výrazný kříž", 3, false, false);
    Add("", 3, false, false);
    Run();
  }
  // Needs an open menu, since OpenMenu() is null otherwise; call Open() first.
  std::vector<bool> Marks() const {
    std::vector<bool> m;
    for (const auto& i : platform.OpenMenu()->Items()) m.push_back(i.Checked);
    return m;
  }
  void Open() { platform.RightClick(form->Handle()->ClientOrigin()); }

  TPopupMenu* menu = nullptr;
  TMenuItem *x4, *x16, *fish, *idle, *timer, *plain, *bold;
  std::vector<std::string> clicks;
};

TEST_F(MenuTest, CheckingARadioEntryClearsOnlyItsGroup) {
  x16->SetChecked(true);
  EXPECT_FALSE(x4->Checked());
  EXPECT_FALSE(fish->Checked());
  EXPECT_TRUE(idle->Checked());  // another group
  EXPECT_TRUE(plain->Checked());  // same group index, not a radio entry
  fish->SetChecked(true);
  EXPECT_FALSE(x16->Checked());
  timer->SetChecked(true);
  EXPECT_FALSE(idle->Checked());
  EXPECT_TRUE(fish->Checked());
  // Check entries do not exclude each other.
  bold->SetChecked(true);
  EXPECT_TRUE(plain->Checked());
  Open();
  // The marks left are fish (2), timer (5), plain (6) and bold (7).
  EXPECT_EQ(Marks(), (std::vector<bool>{false, false, true, false, false, true, true, true, false}));
  EXPECT_TRUE(platform.OpenMenu()->Items()[0].RadioItem);
}

TEST_F(MenuTest, OnPopupRunsBeforeTheMenuIsShown) {
  int popups = 0;
  menu->OnPopup = [&](TObject* s) {
    EXPECT_EQ(s, menu);
    ++popups;
    // The native menu's count is still one behind, so the handler runs before the menu appears: at
    // the first popup it reads 0.
    EXPECT_EQ(static_cast<platform::HeadlessMenu&>(menu->Native()).PopupCount(), popups - 1);
    // A state changed here must already show in the menu about to open, so bold follows plain at
    // each popup.
    bold->SetEnabled(plain->Checked());
  };
  plain->SetChecked(false);
  Open();
  EXPECT_EQ(popups, 1);
  ASSERT_NE(platform.OpenMenu(), nullptr);
  EXPECT_FALSE(platform.OpenMenu()->Items()[7].Enabled);
  EXPECT_FALSE(platform.ChooseMenuItem("Výrazný kříž"));
  plain->SetChecked(true);
  // The menu is opened again because the entry's state is brought up to date only in OnPopup.
  Open();
  EXPECT_TRUE(platform.OpenMenu()->Items()[7].Enabled);
  EXPECT_TRUE(platform.ChooseMenuItem("Výrazný kříž"));
  EXPECT_EQ(clicks, (std::vector<std::string>{"Výrazný kříž"}));
}

TEST_F(MenuTest, SeparatorsAndDisabledEntriesCannotBeChosen) {
  timer->SetEnabled(false);
  const struct {
    int index;
    bool chosen;
  } cases[] = {{3, false}, {5, false}, {8, true}, {42, false}, {-1, false}, {1, true}};
  for (const auto& c : cases) {
    // Each attempt closes the menu, even a refused one, so it is opened anew for every case.
    Open();
    EXPECT_EQ(platform.ChooseMenuItem(c.index), c.chosen) << c.index;
    EXPECT_EQ(platform.OpenMenu(), nullptr);  // closed either way
  }
  // The empty entry is an ordinary one.
  EXPECT_EQ(clicks, (std::vector<std::string>{"", "     16 x"}));
  // Choosing changes no mark by itself.
  EXPECT_TRUE(x4->Checked());
  EXPECT_FALSE(x16->Checked());
}

TEST_F(MenuTest, ClickFromCodeRespectsEnabled) {
  bold->Click();
  bold->SetEnabled(false);
  bold->Click();
  // Two calls leave one entry, because Click() on a disabled item does not run the handler.
  EXPECT_EQ(clicks, (std::vector<std::string>{"Výrazný kříž"}));
}

TEST_F(MenuTest, RightClickOverAScrollBarOpensNoMenu) {
  auto* bar = new TScrollBar(form);
  // The bar covers client x from 6 to 21 and y from 4 to 108. The click at (10, 10) therefore
  // lands on it, while the one at (100, 10) reaches the form and its menu.
  bar->SetBounds(6, 4, 16, 105);
  bar->SetParent(form);
  const TPoint origin = form->Handle()->ClientOrigin();
  platform.RightClick({origin.X + 10, origin.Y + 10});
  EXPECT_EQ(platform.OpenMenu(), nullptr);
  platform.RightClick({origin.X + 100, origin.Y + 10});
  EXPECT_NE(platform.OpenMenu(), nullptr);
}

}  // namespace
}  // namespace vizo::forms::test
