// The screen cast as the Linux program's pixels: WaylandPixels.
#include "platform/wayland/WaylandPixels.h"

#include <QSocketNotifier>

#include <cstdio>

#include "platform/wayland/pipewire_stream.h"
#include "platform/wayland/screencast_portal.h"
#include "platform/x11/X11Pixels.h"

namespace vizo::platform {
namespace {

// How long the first picture may take once the user has agreed.
constexpr int kFirstPictureMs = 10000;

class StreamCursor final : public CursorImage {
 public:
  explicit StreamCursor(const wayland::CursorBitmap& b) : bitmap_(b) {}
  TPoint Hotspot() const override { return bitmap_.Hotspot; }
  void Draw(TDIB& target, int32_t left, int32_t top) override {
    for (int32_t y = 0; y < bitmap_.Height; ++y) {
      const int64_t ty = int64_t{top} + y;
      if (ty < 0 || ty >= target.Height()) continue;
      uint32_t* row = target.Row(static_cast<int32_t>(ty));
      const uint32_t* src = bitmap_.Pixels.data() + static_cast<size_t>(y) * bitmap_.Width;
      for (int32_t x = 0; x < bitmap_.Width; ++x) {
        const int64_t tx = int64_t{left} + x;
        if (tx < 0 || tx >= target.Width() || src[x] == 0) continue;
        row[tx] = BlendPremultiplied(src[x], row[tx]);
      }
    }
  }

 private:
  wayland::CursorBitmap bitmap_;
};

}  // namespace

struct WaylandPixels::State {
  std::unique_ptr<wayland::ScreenCastPortal> portal;
  std::unique_ptr<wayland::PipeWireStream> stream;
  std::unique_ptr<QSocketNotifier> notifier;
  bool toldFailure = false;
};

WaylandPixels::WaylandPixels(std::unique_ptr<State> s) : s_(std::move(s)) {}

WaylandPixels::~WaylandPixels() {
  // The stream goes before the session that carries it.
  s_->notifier.reset();
  s_->stream.reset();
  s_->portal.reset();
}

std::unique_ptr<WaylandPixels> WaylandPixels::Open(const Options& options, std::string& error) {
  auto s = std::make_unique<State>();
  s->portal = wayland::ScreenCastPortal::Open(ReadRestoreToken(options.tokenFile), error);
  if (!s->portal) return nullptr;
  // A new token replaces the old one, which the desktop has used up.
  if (!s->portal->RestoreToken().empty()) WriteRestoreToken(options.tokenFile, s->portal->RestoreToken());
  s->stream = wayland::PipeWireStream::Connect(s->portal->TakePipeWireFd(), s->portal->Node(), {}, error);
  if (!s->stream || !s->stream->WaitForPicture(kFirstPictureMs, error)) return nullptr;
  // Buffers are taken as they come, also while no tick asks, so that the
  // producer never runs out of them.
  s->notifier = std::make_unique<QSocketNotifier>(s->stream->Fd(), QSocketNotifier::Read);
  wayland::PipeWireStream* stream = s->stream.get();
  QObject::connect(s->notifier.get(), &QSocketNotifier::activated, [stream] { stream->Dispatch(); });
  return std::unique_ptr<WaylandPixels>(new WaylandPixels(std::move(s)));
}

TSize WaylandPixels::ScreenSize() {
  s_->stream->Dispatch();
  return s_->stream->Size();
}

bool WaylandPixels::CopyScreen(TDIB& target, int32_t left, int32_t top) {
  s_->stream->Dispatch();
  const auto& frame = s_->stream->Frame();
  if (!frame) return false;
  wayland::CropFrame(*frame, target, left, top);
  return true;
}

bool WaylandPixels::CursorPos(TPoint& pos) {
  s_->stream->Dispatch();
  // A stream the desktop ended (the user stopped the sharing) leaves the last
  // picture and place standing; a refusal here would raise an error box at
  // every tick. Said once.
  if (!s_->stream->Failure().empty() && !s_->toldFailure) {
    s_->toldFailure = true;
    std::fprintf(stderr, "vizo: %s.\n", s_->stream->Failure().c_str());
  }
  if (const auto& p = s_->stream->Pointer()) {
    pos = *p;
  } else {
    const TSize size = s_->stream->Size();
    pos = {size.Width / 2, size.Height / 2};
  }
  return true;
}

std::unique_ptr<CursorImage> WaylandPixels::CurrentCursor() {
  s_->stream->Dispatch();
  const wayland::CursorBitmap* b = s_->stream->Cursor();
  if (!b) return nullptr;
  return std::make_unique<StreamCursor>(*b);
}

const wayland::PipeWireStream& WaylandPixels::Stream() const { return *s_->stream; }

}  // namespace vizo::platform
