// Scroll bar, button, keyboard shortcuts, mouse-move and wheel routing.
#include <gtest/gtest.h>

#include "forms/ActionList.h"
#include "forms/Button.h"
#include "forms/ScrollBar.h"
#include "forms_fixture.h"

namespace vizo::forms::test {
namespace {

// A bar that records its mouse-move notification, as a derived bar may.
struct RecordingBar : TScrollBar {
  explicit RecordingBar(TComponent* owner) : TScrollBar(owner) {}
  void MouseMove(TShiftState Shift, int X, int Y) override {
    moves.push_back({X, Y});
    TScrollBar::MouseMove(Shift, X, Y);
  }
  std::vector<TPoint> moves;
};

class ControlsTest : public FormsTest {
 protected:
  RecordingBar* MakeBar(int left, int tabOrder) {
    auto* bar = new RecordingBar(form);
    bar->SetKind(sbVertical);
    bar->SetMin(-20);
    bar->SetMax(20);
    bar->SetPosition(0);
    bar->SetSmallChange(1);
    bar->SetLargeChange(5);
    bar->SetPageSize(0);
    bar->SetTabOrder(tabOrder);
    bar->SetBounds(left, 4, 16, 105);
    bar->SetParent(form);
    bar->OnScroll = [this, bar](TObject* s, TScrollCode code, int& pos) {
      EXPECT_EQ(s, bar);
      scrolls.push_back({code, pos, bar->Position()});
      if (rewrite) pos = *rewrite;
    };
    bar->OnChange = [this](TObject*) { ++changes; };
    return bar;
  }
  void SetUp() override {
    FormsTest::SetUp();
    form->SetBounds(100, 100, 310, 210);
    jas = MakeBar(6, 0);
    kontrast = MakeBar(28, 1);
    button = new TButton(form);
    button->SetCaption("Reset");
    button->SetBounds(4, 112, 41, 17);
    button->SetTabOrder(2);
    button->SetParent(form);
    button->OnClick = [this](TObject* s) {
      EXPECT_EQ(s, button);
      ++clicks;
    };
    Run();
  }
  TPoint Client(int x, int y) const {
    const TPoint o = form->Handle()->ClientOrigin();
    return {o.X + x, o.Y + y};
  }

  struct Scrolled {
    TScrollCode code;
    int pos;
    int positionDuring;
  };
  RecordingBar* jas = nullptr;
  RecordingBar* kontrast = nullptr;
  TButton* button = nullptr;
  std::vector<Scrolled> scrolls;
  std::optional<int> rewrite;
  int changes = 0;
  int clicks = 0;
};

TEST_F(ControlsTest, PositionFromCodeIsLimitedAndRaisesOnlyOnChange) {
  const struct {
    int set;
    int got;
    int changes;
  } cases[] = {{35, 20, 1}, {20, 20, 1}, {-21, -20, 2}, {-20, -20, 2}, {3, 3, 3}};
  for (const auto& c : cases) {
    jas->SetPosition(c.set);
    EXPECT_EQ(jas->Position(), c.got) << c.set;
    EXPECT_EQ(changes, c.changes) << c.set;
  }
  EXPECT_TRUE(scrolls.empty());
  const auto& native = static_cast<platform::HeadlessScrollBar&>(*jas->Native());
  EXPECT_EQ(native.State().Position, 3);
  EXPECT_TRUE(native.State().Vertical);
  EXPECT_THROW(jas->SetMax(-30), EInvalidOperation);
  EXPECT_EQ(jas->Max(), 20);
  EXPECT_THROW(jas->SetPageSize(42), EInvalidOperation);
}

TEST_F(ControlsTest, UserActionsRaiseOnScrollWithTheLimitedCandidate) {
  struct Case {
    const char* name;
    int from;
    std::function<bool(platform::NativeScrollBar&)> act;
    TScrollCode code;
    int candidate;
  };
  HeadlessPlatform& p = platform;
  const Case cases[] = {
      {"arrow down", 0, [&](auto& b) { return p.ScrollArrow(b, +1); }, scLineDown, 1},
      {"arrow up", 0, [&](auto& b) { return p.ScrollArrow(b, -1); }, scLineUp, -1},
      {"page down", 0, [&](auto& b) { return p.ScrollPage(b, +1); }, scPageDown, 5},
      {"page up at -19", -19, [&](auto& b) { return p.ScrollPage(b, -1); }, scPageUp, -20},
      {"arrow down at the end", 20, [&](auto& b) { return p.ScrollArrow(b, +1); }, scLineDown, 20},
      {"thumb", 0, [&](auto& b) { return p.ScrollThumb(b, 7); }, scPosition, 7},
      {"thumb beyond", 0, [&](auto& b) { return p.ScrollThumb(b, 100, platform::ScrollRequest::ThumbTrack); }, scTrack, 20},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    jas->SetPosition(c.from);
    scrolls.clear();
    ASSERT_TRUE(c.act(*jas->Native()));
    ASSERT_EQ(scrolls.size(), 1u);
    EXPECT_EQ(scrolls[0].code, c.code);
    EXPECT_EQ(scrolls[0].pos, c.candidate);
    EXPECT_EQ(scrolls[0].positionDuring, c.from);  // the bar moves after the handler
    EXPECT_EQ(jas->Position(), c.candidate);
  }
}

// The system reports only the request and the thumb; the bar itself turns
// them into the position asked for, from its own range and steps.
TEST_F(ControlsTest, TheBarWorksOutThePositionEachRequestAsksFor) {
  using platform::ScrollRequest;
  struct Case {
    const char* name;
    int from;
    ScrollRequest request;
    int32_t trackPos;
    TScrollCode code;
    int candidate;
  };
  const Case cases[] = {
      {"top", 5, ScrollRequest::Top, 7, scTop, -20},
      {"bottom", 5, ScrollRequest::Bottom, 7, scBottom, 20},
      {"end of scrolling", 5, ScrollRequest::EndScroll, 7, scEndScroll, 5},
      {"arrows ignore the thumb", 5, ScrollRequest::LineDown, -18, scLineDown, 6},
      {"pages ignore the thumb", 5, ScrollRequest::PageUp, 18, scPageUp, 0},
      {"thumb far below", 5, ScrollRequest::ThumbPosition, INT32_MIN, scPosition, -20},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    jas->SetPosition(c.from);
    scrolls.clear();
    ASSERT_TRUE(platform.ScrollThumb(*jas->Native(), c.trackPos, c.request));
    ASSERT_EQ(scrolls.size(), 1u);
    EXPECT_EQ(scrolls[0].code, c.code);
    EXPECT_EQ(scrolls[0].pos, c.candidate);
    EXPECT_EQ(jas->Position(), c.candidate);
  }
}

TEST_F(ControlsTest, StepsAtTheEndsOfTheIntRangeDoNotWrap) {
  jas->SetParams(INT32_MAX, INT32_MIN, INT32_MAX);
  jas->SetLargeChange(INT32_MAX);
  scrolls.clear();
  platform.ScrollPage(*jas->Native(), +1);
  ASSERT_EQ(scrolls.size(), 1u);
  EXPECT_EQ(scrolls[0].pos, INT32_MAX);
  jas->SetPosition(INT32_MIN);
  platform.ScrollPage(*jas->Native(), -1);
  ASSERT_EQ(scrolls.size(), 2u);
  EXPECT_EQ(scrolls[1].pos, INT32_MIN);
}

TEST_F(ControlsTest, TheBarTakesWhatTheHandlerLeavesLimitedAgain) {
  rewrite = -3;
  platform.ScrollArrow(*jas->Native(), +1);
  EXPECT_EQ(jas->Position(), -3);
  rewrite = 99;
  platform.ScrollArrow(*jas->Native(), +1);
  EXPECT_EQ(jas->Position(), 20);
}

TEST_F(ControlsTest, HiddenOrDisabledControlsTakeNoUserAction) {
  jas->SetVisible(false);
  EXPECT_FALSE(platform.ScrollArrow(*jas->Native(), +1));
  kontrast->SetEnabled(false);
  EXPECT_FALSE(platform.ScrollPage(*kontrast->Native(), +1));
  EXPECT_TRUE(scrolls.empty());
  button->SetVisible(false);
  EXPECT_FALSE(platform.ClickButton(*button->Native()));
  EXPECT_EQ(clicks, 0);
  button->SetVisible(true);
  EXPECT_TRUE(platform.ClickButton(*button->Native()));
  button->Click();  // from code
  EXPECT_EQ(clicks, 2);
}

TEST_F(ControlsTest, MouseMovesGoToTheControlUnderThePointerOrTheForm) {
  std::vector<TPoint> formMoves;
  form->OnMouseMove = [&](TObject* s, TShiftState, int x, int y) {
    EXPECT_EQ(s, form);
    formMoves.push_back({x, y});
  };
  int barEvents = 0;
  kontrast->OnMouseMove = [&](TObject* s, TShiftState, int, int) {
    EXPECT_EQ(s, kontrast);
    ++barEvents;
  };
  platform.MoveMouse(Client(30, 10));  // over kontrast
  platform.MoveMouse(Client(8, 5));  // over jas
  platform.MoveMouse(Client(150, 60));  // the picture
  platform.MoveMouse(Client(10, 120));  // the button: neither bar nor picture
  platform.MoveMouse({0, 0});  // off the window
  kontrast->Hide();
  platform.MoveMouse(Client(30, 10));  // where the hidden bar was
  EXPECT_EQ(kontrast->moves, (std::vector<TPoint>{{2, 6}}));
  EXPECT_EQ(barEvents, 1);
  EXPECT_EQ(jas->moves, (std::vector<TPoint>{{2, 1}}));
  EXPECT_EQ(formMoves, (std::vector<TPoint>{{150, 60}, {30, 10}}));
}

TEST_F(ControlsTest, WheelGoesToTheFocusedControlThenUpToTheForm) {
  std::vector<std::pair<std::string, int>> seen;
  form->OnMouseWheel = [&](TObject* s, TShiftState, int delta, TPoint, bool& handled) {
    EXPECT_EQ(s, form);
    seen.push_back({"form", delta});
    handled = true;
  };
  jas->OnMouseWheel = [&](TObject*, TShiftState, int delta, TPoint, bool& handled) {
    seen.push_back({"jas", delta});
    handled = delta > 200;
  };
  // The first control in tab order has the focus after the show.
  EXPECT_EQ(Win().Focus(), jas->Native());
  platform.TurnWheel(120);
  platform.TurnWheel(240);  // jas handles it: the form never sees it
  platform.ScrollArrow(*kontrast->Native(), +1);  // kontrast takes the focus
  platform.TurnWheel(-30);
  EXPECT_EQ(seen, (std::vector<std::pair<std::string, int>>{
                      {"jas", 120}, {"form", 120}, {"jas", 240}, {"form", -30}}));
  // No control applies the wheel by itself.
  EXPECT_EQ(jas->Position(), 0);
  EXPECT_EQ(kontrast->Position(), 1);
}

TEST_F(ControlsTest, ShortcutsRunTheirActions) {
  auto* list = new TActionList(form);
  std::vector<std::string> ran;
  auto add = [&](const char* caption, TShortCut sc) {
    auto* a = new TAction(form);
    a->Caption = caption;
    a->ShortCut = sc;
    a->SetActionList(list);
    a->OnExecute = [&ran, caption](TObject*) { ran.push_back(caption); };
    return a;
  };
  add("AcFPS", 16462);
  TAction* def = add("AcDefVelik", 16470);
  EXPECT_EQ(ShortCut('N', ssCtrl), 16462);
  EXPECT_EQ(ShortCut('V', ssCtrl), 16470);
  platform.PressShortCut(ShortCut('N', ssCtrl));
  platform.PressShortCut(ShortCut('V', ssCtrl));
  platform.PressShortCut('N');  // no Ctrl
  platform.PressShortCut(ShortCut('V', ssCtrl | ssShift));
  def->Enabled = false;
  platform.PressShortCut(16470);
  EXPECT_EQ(ran, (std::vector<std::string>{"AcFPS", "AcDefVelik"}));
}

}  // namespace
}  // namespace vizo::forms::test
