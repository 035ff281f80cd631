// The form: caption, outer place and size, constraints, style, canvas,
// destruction order.
#include <gtest/gtest.h>

#include "forms/Timer.h"
#include "forms_fixture.h"

namespace vizo::forms::test {
namespace {

// Counts are taken relative to the writes already made before the test. Three calls add two
// writes, because the second repeats the text that is already set.
TEST_F(FormsTest, CaptionIsRewrittenOnlyWhenTheTextDiffers) {
  const int before = Win().CaptionWrites();
  form->SetCaption("Vizo  -  FPS: 0");
  form->SetCaption("Vizo  -  FPS: 0");
  EXPECT_EQ(Win().CaptionWrites(), before + 1);
  form->SetCaption("Vizo  -  FPS: 50");
  EXPECT_EQ(Win().CaptionWrites(), before + 2);
  EXPECT_EQ(Win().Caption(), "Vizo  -  FPS: 50");
}

class SizeTest : public FormsTest {
 protected:
  // The bounds and limits are set before the handler is attached, so those changes leave no entry
  // in resizes and each test counts from zero.
  void SetUp() override {
    FormsTest::SetUp();
    form->SetBounds(225, 110, 309, 212);
    form->Constraints.SetMinWidth(190);
    form->Constraints.SetMinHeight(170);
    form->OnResize = [this](TObject*) {
      resizes.push_back({form->ClientWidth(), form->ClientHeight()});
    };
    Run();
  }
  // Read from the platform window, not from the form's properties, so a size that stayed in the
  // form alone would not pass.
  TSize Outer() const {
    const auto b = Win().Bounds();
    return {b.Width, b.Height};
  }
  std::vector<TSize> resizes;
};

TEST_F(SizeTest, EachAssignmentTakesEffectAtOnceAndRaisesOnResize) {
  const auto& f = Win().Frame();
  form->SetWidth(310);
  ASSERT_EQ(resizes.size(), 1u);  // raised inside the assignment
  // The client size is the outer size less the frame. The height is still 212 here, because only
  // the width has been assigned.
  EXPECT_EQ(resizes[0], (TSize{310 - f.Left - f.Right, 212 - f.Top - f.Bottom}));
  form->SetHeight(210);
  EXPECT_EQ(Outer(), (TSize{310, 210}));
  EXPECT_EQ(resizes.size(), 2u);
  // The same size again, or a move, changes no client size.
  form->SetWidth(310);
  form->SetLeft(100);
  form->SetTop(-40);
  EXPECT_EQ(resizes.size(), 2u);
  // A move leaves 310 x 210 alone, and a negative top is kept as given.
  EXPECT_EQ(Win().Bounds(), (platform::WindowRect{100, -40, 310, 210}));
  EXPECT_EQ(form->ClientWidth(), 310 - f.Left - f.Right);
}

TEST_F(SizeTest, ConstraintsHoldForEverySize) {
  // Width and height are limited independently: 189 x 400 becomes 190 x 400, and 600 x 169 becomes
  // 600 x 170.
  struct Case {
    TSize asked;
    TSize got;
  };
  const Case cases[] = {
      {{100, 50}, {190, 170}}, {{189, 400}, {190, 400}}, {{600, 169}, {600, 170}},
      {{-5, 0}, {190, 170}},   {{190, 170}, {190, 170}},
  };
  for (const Case& c : cases) {
    form->SetWidth(c.asked.Width);
    form->SetHeight(c.asked.Height);
    EXPECT_EQ(Outer(), c.got) << c.asked.Width << " x " << c.asked.Height;
    // Starts the drag from a size that no case expects; otherwise the second check could pass on
    // the size left by the assignments.
    form->SetBounds(form->Left(), form->Top(), 400, 400);
    platform.ResizeByUser(c.asked);
    EXPECT_EQ(Outer(), c.got) << "dragged to " << c.asked.Width << " x " << c.asked.Height;
    EXPECT_EQ(form->Width(), c.got.Width);
  }
  // A new limit applies to the present size at once.
  form->SetBounds(0, 0, 200, 200);
  form->Constraints.SetMinWidth(250);
  EXPECT_EQ(Outer(), (TSize{250, 200}));
}

// One drag changes both dimensions and raises a single event, whereas assigning width and height
// separately raises two.
TEST_F(SizeTest, DraggingTheFrameRaisesOnResize) {
  platform.ResizeByUser({400, 300});
  ASSERT_EQ(resizes.size(), 1u);
  EXPECT_EQ(form->Width(), 400);
  EXPECT_EQ(form->Height(), 300);
  EXPECT_EQ(resizes[0], (TSize{form->ClientWidth(), form->ClientHeight()}));
}

TEST_F(FormsTest, DesignSizesInTheConstructorRaiseNoResize) {
  struct Designed : TForm {
    explicit Designed(TComponent* owner) : TForm(owner) {
      // The handler is attached before SetBounds, so an event raised during construction would be
      // counted.
      OnResize = [this](TObject*) { ++resizes; };
      SetBounds(10, 10, 309, 212);
    }
    int resizes = 0;
  };
  Designed* d = nullptr;
  app->CreateForm(d);
  EXPECT_EQ(d->resizes, 0);
  d->SetWidth(400);
  EXPECT_EQ(d->resizes, 1);
}

TEST_F(FormsTest, StayOnTopKeepsPlaceAndSize) {
  form->SetBounds(100, 100, 310, 210);
  form->SetFormStyle(fsStayOnTop);
  EXPECT_TRUE(Win().StayOnTop());
  EXPECT_EQ(Win().Bounds(), (platform::WindowRect{100, 100, 310, 210}));
  form->SetFormStyle(fsNormal);
  EXPECT_FALSE(Win().StayOnTop());
}

TEST_F(FormsTest, CanvasDrawPaintsTheBufferAtTheClientOrigin) {
  // The client area is made smaller than the 6 x 5 buffer, so the painting has to be clipped to 4
  // x 3.
  form->SetClientWidth(4);
  form->SetClientHeight(3);
  TDIB dib;
  form->Canvas()->Draw(0, 0, dib);  // empty: nothing
  EXPECT_EQ(Win().PaintCount(), 0);
  dib.SetDimensions(6, 5);
  // Each pixel encodes its own position as y * 16 + x, so the one at (3, 2) reads 0x23 once the
  // top byte is gone.
  for (int y = 0; y < 5; ++y)
    for (int x = 0; x < 6; ++x) dib.WritePixel(x, y, 0xFF000000u | (y * 16 + x));
  form->Canvas()->Draw(0, 0, &dib);
  ASSERT_EQ(Win().PaintCount(), 1);
  const auto& p = Win().Painted();
  ASSERT_EQ(p.width, 4);
  ASSERT_EQ(p.height, 3);
  EXPECT_EQ(p.At(3, 2), 0x23u);  // the fourth byte is not painted
}

// Records its destruction, and what it could see at that moment.
struct Probe : TComponent {
  // The log is held by reference and must outlive the component, which writes to it from its
  // destructor.
  Probe(TComponent* owner, std::vector<std::string>& log) : TComponent(owner), log_(log) {}
  ~Probe() override { log_.push_back("component freed"); }
  std::vector<std::string>& log_;
};

TEST_F(FormsTest, DestructionHidesThenRunsOnDestroyThenFreesComponents) {
  std::vector<std::string> log;
  new Probe(form, log);
  form->OnDestroy = [&](TObject*) {
    log.push_back(Win().Visible() ? "OnDestroy while visible" : "OnDestroy hidden");
    // Throws after logging: the components must still be freed, and the text must reach the error
    // box, where it gains a full stop.
    throw std::runtime_error("Unable to write to Vizo_84a9.ini");
  };
  Run();
  platform.CloseByUser();
  app.reset();
  EXPECT_EQ(log, (std::vector<std::string>{"OnDestroy hidden", "component freed"}));
  EXPECT_EQ(BoxTexts(), (std::vector<std::string>{"Unable to write to Vizo_84a9.ini."}));
}

TEST_F(FormsTest, TimersStillRunInsideTheBoxOfAFailedDestroy) {
  // The framework keeps the window's components alive through OnDestroy; a
  // window that must not tick there stops its timers first.
  int ticks = 0;
  auto* timer = new TTimer(form);
  timer->SetInterval(70);
  timer->OnTimer = [&](TObject*) { ++ticks; };
  form->OnDestroy = [](TObject*) { throw std::runtime_error("x"); };
  // A box open for 100 ms spans one expiry of the 70 ms timer; the next would come at 140.
  platform.SetMessageBoxDuration(100);
  Run();
  platform.CloseByUser();
  app.reset();
  EXPECT_EQ(ticks, 1);
}

}  // namespace
}  // namespace vizo::forms::test
