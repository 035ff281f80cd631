#include "app/frame/OneFrame.h"

#include "engine/Magnifier.h"

namespace vizo::app {
namespace {

// The window as the tick sees it: switches from the options, a fixed client
// area, and nothing to hide or paint, since the caller takes the output buffer.
class FrameHost final : public engine::TickHost {
 public:
  explicit FrameHost(const FrameOptions& o) : o_(o) {}

  bool Checked(engine::Switch s) const override {
    switch (s) {
      case engine::Switch::ROko: return o_.fisheye;
      case engine::Switch::Resample: return o_.filter == Filter::Bilinear;
      case engine::Switch::Kurzor: return o_.cursor.has_value();
      case engine::Switch::Kriz: return o_.crosshair != Crosshair::Off;
      case engine::Switch::Grid: return o_.grid;
    }
    return false;
  }
  void HideControls() override {}
  TPoint ClientOrigin() const override { return {}; }
  TSize ClientSize() const override { return o_.client; }
  void Paint(const TDIB&) override {}

 private:
  const FrameOptions& o_;
};

}  // namespace

std::unique_ptr<TDIB> RenderFrame(const FrameOptions& options, platform::Picture screen,
                                  std::optional<platform::HeadlessCursor> cursor) {
  platform::HeadlessPlatform platform;
  platform.SetScreen(std::move(screen));
  if (options.display) platform.SetDisplays({*options.display});
  platform.SetPointer(options.pointer);
  platform.SetCursor(std::move(cursor));
  FrameHost host(options);
  engine::TMagnifier m(platform, host);
  m.Create();
  m.SetZoom(options.zoom);  // the fish-eye entry leaves it at 4
  m.FJas = options.brightness;
  m.FKontrast = options.contrast;
  m.FView = options.view;
  m.FZoomDib->Canvas().Pen.Width = options.crosshair == Crosshair::Bold ? 2 : 1;
  m.FRunning = -1;
  m.ProduceFrame();
  return std::move(m.FZoomDib);
}

}  // namespace vizo::app
