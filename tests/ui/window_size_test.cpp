// The smallest and the largest client areas the window can get: ticks in
// every mode never crash, a buffer that cannot be had shows the error box
// once, and the next resize brings the picture back.
#include <gtest/gtest.h>

#include <climits>
#include <vector>

#include "image/Dib.h"
#include "vizo_fixture.h"

namespace vizo::ui::test {
namespace {

constexpr uint16_t kCtrlN = 0x4000 | 'N';
using platform::HeadlessFrame;

// Heap memory up to a limit of pixels, as a system short of memory gives it.
int64_t gPixelLimit = INT64_MAX;

class VectorMemory final : public PixelMemory {
 public:
  explicit VectorMemory(size_t bytes) : bytes_(bytes) {}
  uint8_t* Bits() override { return bytes_.data(); }

 private:
  std::vector<uint8_t> bytes_;
};

std::unique_ptr<PixelMemory> LimitedMemory(int32_t width, int32_t height) {
  if (int64_t{width} * height > gPixelLimit) return nullptr;
  return std::make_unique<VectorMemory>(static_cast<size_t>(width) * static_cast<size_t>(height) * 4);
}

class WindowSize : public VizoTest {
 protected:
  void TearDown() override {
    VizoTest::TearDown();
    SetPixelMemoryFactory(nullptr);
    gPixelLimit = INT64_MAX;
  }

  void Tick(int times = 3) {
    for (int i = 0; i < times; ++i) platform.AdvanceClock(25);
  }

  // A few ticks in each zoom mode, filter and driver, and in frame-rate mode.
  void EveryMode() {
    using Handler = void (TVizoForm::*)(TObject*);
    Tick();
    for (Handler h : {&TVizoForm::Me16xClick, &TVizoForm::MeResampleClick, &TVizoForm::MeROkoClick,
                      &TVizoForm::MeResampleClick, &TVizoForm::Me4xClick, &TVizoForm::MeCasovacClick,
                      &TVizoForm::MeOnIdleClick}) {
      TVizoForm* f = form;
      app->Guard([f, h] { (f->*h)(f); });
      Tick();
    }
    platform.PressShortCut(kCtrlN, &Win());
    Tick();
    app->Guard([&] { form->MeOnIdleClick(form); });
  }

  // The buffers belong to the client size and zoom factor of the moment.
  void ExpectBuffersFitTheClient() const {
    const int32_t z = form->FZoom;
    EXPECT_EQ(form->FZoomDib->Width(), form->FClientW + 2 * z);
    EXPECT_EQ(form->FZoomDib->Height(), form->FClientH + 2 * z);
    EXPECT_EQ(form->FScreenDib->Width(), (form->FClientW + 2 * z) / z);
    EXPECT_EQ(form->FScreenDib->Height(), (form->FClientH + 2 * z) / z);
  }

  size_t Boxes() const { return platform.MessageBoxes().size(); }
};

// The frame is as wide as the least outer size: client areas of one pixel
// and of none, which a real system gives with wide borders or when minimized.
TEST_F(WindowSize, OnePixelAndNoPixelClients) {
  for (const HeadlessFrame frame : {HeadlessFrame{94, 84, 95, 85}, HeadlessFrame{100, 100, 100, 100}}) {
    SCOPED_TRACE(frame.Left);
    platform.SetWindowFrame(frame);
    WriteSettings("[Window]\r\nWidth=190\r\nHeight=170\r\n");
    Start();
    const int32_t side = frame.Left == 94 ? 1 : 0;
    EXPECT_EQ(form->FClientW, side);
    EXPECT_EQ(form->FClientH, side);
    ExpectBuffersFitTheClient();
    platform.SetPointer(ClientToScreen(0, 0));
    EveryMode();
    platform.Minimize();
    Tick();
    platform.Restore();
    Tick();
    ExpectBuffersFitTheClient();
    EXPECT_EQ(Boxes(), 0u);
    Close();
  }
}

// The largest window the buffers may serve, from the settings file and by
// dragging the frame, with the system's own memory.
TEST_F(WindowSize, SixteenThousandPixelsSquare) {
  const HeadlessFrame f;
  WriteSettings("[Window]\r\nWidth=" + std::to_string(16384 + f.Left + f.Right) +
                "\r\nHeight=" + std::to_string(16384 + f.Top + f.Bottom) + "\r\n[State]\r\nZoom4x=0\r\n");
  Start();
  EXPECT_EQ(form->FClientW, 16384);
  EXPECT_EQ(form->FClientH, 16384);
  ExpectBuffersFitTheClient();
  // One frame: a gigabyte of output is written per tick.
  for (int ms = 0; ms < 100 && Win().PaintCount() == 0; ++ms) platform.AdvanceClock(1);
  EXPECT_EQ(Win().PaintCount(), 1);
  EXPECT_EQ(Boxes(), 0u);

  platform.ResizeByUser({400, 300});
  platform.ResizeByUser({16384 + f.Left + f.Right, 8192});
  ExpectBuffersFitTheClient();
  EXPECT_EQ(Boxes(), 0u);
}

// Sizes whose buffers cannot be had: one error box per failed resize, ticks
// in between do nothing and show nothing, and a size that fits recovers.
TEST_F(WindowSize, BufferThatCannotBeHadRecoversAtTheNextResize) {
  Start();
  platform.AdvanceClock(25);
  SetPixelMemoryFactory(&LimitedMemory);
  gPixelLimit = 1'000'000;

  platform.ResizeByUser({2000, 2000});
  ASSERT_EQ(Boxes(), 1u);
  EXPECT_EQ(platform.MessageBoxes()[0].title, "Vizo");
  EXPECT_EQ(platform.MessageBoxes()[0].text, "Out of memory.");
  EXPECT_EQ(form->FZoomDib->Width(), 0);
  EXPECT_EQ(form->FScreenDib->Width(), 0);
  const int painted = Win().PaintCount();
  platform.SetPointer(ClientToScreen(10, 10));
  EveryMode();  // each zoom change fails anew
  const size_t afterModes = Boxes();
  Tick(10);
  EXPECT_EQ(Boxes(), afterModes);  // ticks alone show nothing

  platform.ResizeByUser({600, 500});
  platform.AdvanceClock(25);
  ExpectBuffersFitTheClient();
  EXPECT_GT(Win().PaintCount(), painted);
  EXPECT_EQ(Boxes(), afterModes);
  // The picture is the screen again, not an empty buffer.
  const Picture& shot = Win().Painted();
  ASSERT_EQ(shot.width, form->FClientW);
  bool any = false;
  for (uint32_t px : shot.pixels) any = any || px != 0;
  EXPECT_TRUE(any);
}

// A stored size of 2^31 - 1 needs more than any buffer may hold: the error
// box at the start, no crash, and dragging the frame recovers.
TEST_F(WindowSize, LargestStoredSizeRecoversByDragging) {
  WriteSettings("[Window]\r\nWidth=2147483647\r\nHeight=2147483647\r\n");
  Start();
  EXPECT_EQ(form->FClientW, INT_MAX - 8);
  // Width and height are applied one after the other, and each fails.
  ASSERT_EQ(Boxes(), 2u);
  for (const auto& box : platform.MessageBoxes()) EXPECT_EQ(box.text, "Out of memory.");
  // The rest of the settings still applied.
  EXPECT_TRUE(form->MeOnTop->Checked());
  EveryMode();
  platform.ResizeByUser({500, 400});
  platform.AdvanceClock(25);
  ExpectBuffersFitTheClient();
  EXPECT_GT(Win().PaintCount(), 0);
  Close();
  EXPECT_NE(Settings().find("Width=500\r\n"), std::string::npos);
}

}  // namespace
}  // namespace vizo::ui::test
