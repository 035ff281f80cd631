#include "engine/Magnifier.h"

#include <algorithm>
#include <stdexcept>

#include "engine/CursorStage.h"
#include "image/Crosshair.h"
#include "image/CursorOverlay.h"
#include "image/FishEye.h"
#include "image/Zoom.h"
#include "util/Int32.h"

namespace vizo::engine {

namespace {

std::optional<uint32_t> PixelAt(const TDIB& capture, TPoint origin, TPoint P) {
  const int64_t x = int64_t{P.X} - origin.X, y = int64_t{P.Y} - origin.Y;
  if (x < 0 || y < 0 || x >= capture.Width() || y >= capture.Height()) return std::nullopt;
  return capture.Row(static_cast<int32_t>(y))[x] & 0x00FFFFFFu;
}

}  // namespace

void TMagnifier::Create() {
  FZoom = 4;
  FScreenDib = std::make_unique<TDIB>();
  FZoomDib = std::make_unique<TDIB>();
  FCursorDib = std::make_unique<TDIB>();
  FZoomDib->Canvas().Pen.Mode = TPenMode::pmNot;
  FCursorDib->SetDimensions(kCursorScratchSize, kCursorScratchSize, 32);
  PrepareBuffers();
  FLastMoveTick = platform_.TickCount();
}

void TMagnifier::FreeBuffers() {
  reuse_.Forget();
  FScreenDib.reset();
  FZoomDib.reset();
  FCursorDib.reset();
  cursorScratches_ = {};
}

void TMagnifier::PrepareBuffers() {
  if (!FScreenDib || !FZoomDib) return;  // freed: the window is going away
  pointerPixel_.reset();  // the capture is resized (or emptied) below
  reuse_.Forget();  // new memory may come back at the same place
  const TSize client = host_.ClientSize();
  FClientW = client.Width;
  FClientH = client.Height;
  const int32_t z = FZoom;
  const int32_t w = Saturate32(int64_t{FClientW} + 2 * z), h = Saturate32(int64_t{FClientH} + 2 * z);
  try {
    FScreenDib->SetDimensions(w / z, h / z, 32);
    // Room for the picture to slide along with a moving capture: a quarter of
    // its height above and below.
    FZoomDib->SetDimensions(w, h, 32, h / 4);
    // While frozen the kept captures stay: the picture is rebuilt from them.
    if (!frozen_) ring_.Resize(FScreenDib->Width(), FScreenDib->Height());
  } catch (...) {
    // The capture may already have its new size: empty both rather than leave
    // the passes a capture and an output that do not belong together. The
    // next resize or zoom change sizes them again.
    FScreenDib->SetDimensions(0, 0, 32);
    FZoomDib->SetDimensions(0, 0, 32);
    throw;
  }
}

void TMagnifier::SetZoom(int32_t zoom) {
  if (FZoom == zoom) return;
  FZoom = zoom;
  PrepareBuffers();
}

void TMagnifier::Timer1Timer() {
  if (!FRunning || !FZoomDib) return;
  // The lock screen or a secure prompt holds the screen and the pointer: the
  // system refuses both, and each refusal would be an error box.
  if (!platform_.ScreenAccessible()) return;
  // What the tick reads from the system it reads once; the next tick reads afresh.
  struct Scope {
    std::optional<TickReads>& reads;
    platform::Platform& platform;
    Scope(std::optional<TickReads>& r, platform::Platform& p) : reads(r), platform(p) {
      reads.emplace();
      platform.BeginTick();
    }
    ~Scope() {
      platform.EndTick();
      reads.reset();
    }
  } scope(tick_, platform_);
  if (!frozen_ && lastCopy_ && lastCopy_->pixels == FScreenDib->PixelBlock() &&
      lastCopy_->width == FScreenDib->Width() && lastCopy_->height == FScreenDib->Height()) {
    platform_.ExpectCopy(*FScreenDib, lastCopy_->origin.X, lastCopy_->origin.Y);
  }
  const uint32_t now = platform_.TickCount();
  if (now > FLastMoveTick + 500u) {  // unsigned, the sum wrapping at 2^32
    if (!MouseInClient()) {
      host_.HideControls();
    } else {
      FLastMoveTick = platform_.TickCount();
    }
  }
  ProduceFrame();
  host_.Paint(*FZoomDib);
}

void TMagnifier::ProduceFrame() {
  if (frozen_) {
    ProduceFrozenFrame();
    return;
  }
  TPoint P = lastPointer_;
  if (tick_ && tick_->pointer) {
    P = *tick_->pointer;  // MouseInClient has just read it
    lastPointer_ = P;
  } else if (platform_.CursorPos(P)) {
    lastPointer_ = P;
  }
  const TPoint unshifted = P;
  const bool roko = host_.Checked(Switch::ROko);
  if (!roko && FZoom == 4) P.X = Saturate32(int64_t{P.X} + 1);
  const TPoint M = CaptureCentre(P);
  const TPoint origin{M.X - FScreenDib->Width() / 2, M.Y - FScreenDib->Height() / 2};
  const bool copied = platform_.CopyScreen(*FScreenDib, origin.X, origin.Y);
  lastCopy_.reset();
  if (copied) lastCopy_ = LastCopy{FScreenDib->PixelBlock(), FScreenDib->Width(), FScreenDib->Height(), origin};
  if (copied) {
    captureOrigin_ = origin;
    // Read now: the cursor overlay is blended into the capture next.
    pointerPixel_ = PixelAt(*FScreenDib, origin, unshifted);
  }
  // A refused copy leaves the last capture, cursor and all: blending the
  // cursor into it again would pile cursor images up.
  if (copied && host_.Checked(Switch::Kurzor)) DrawCursor(P, M);
  if (copied) ring_.Record(*FScreenDib, origin, unshifted, pointerPixel_);
  FinishFrame(unshifted, P, M, roko);
}

void TMagnifier::FinishFrame(TPoint unshifted, TPoint P, TPoint M, bool roko) {
  framePointer_ = unshifted;
  frameCentre_ = M;
  crossKept_ = false;
  try {
    Enlarge();
  } catch (...) {
    // A failed pass leaves the output as far as it got; the frame goes on.
    reuse_.Forget();
  }
  std::optional<DrawnCross> next;
  if (host_.Checked(Switch::Kriz)) {
    const bool centre = roko || CursorCentred(P);
    next = DrawnCross{centre, centre ? TPoint{} : P, centre ? TPoint{} : M, FZoom, FClientW, FClientH,
                      FZoomDib->Canvas().Pen};
  }
  if (crossKept_) {
    // The output is the last frame's, crosshair and all.
    crossKept_ = false;
    if (next && cross_ && SameCross(*next, *cross_)) return;
    UndoCross();
  }
  cross_.reset();
  if (next) {
    cross_ = next;
    DrawCross(*cross_);
  }
}

bool TMagnifier::SameCross(const DrawnCross& a, const DrawnCross& b) {
  return a.centre == b.centre && a.P == b.P && a.M == b.M && a.zoom == b.zoom && a.clientW == b.clientW &&
         a.clientH == b.clientH && a.pen.Mode == b.pen.Mode && a.pen.Width == b.pen.Width &&
         a.pen.Color == b.pen.Color;
}

void TMagnifier::DrawCross(const DrawnCross& c) {
  if (c.centre) {
    vizo::DrawCentreCross(*FZoomDib, c.clientW, c.clientH);
  } else {
    vizo::DrawCrossAtCursor(*FZoomDib, c.P, c.M, c.zoom, c.clientW, c.clientH);
  }
}

void TMagnifier::UndoCross() {
  if (!cross_) return;
  TCanvas& canvas = FZoomDib->Canvas();
  const TPen pen = canvas.Pen;
  canvas.Pen = cross_->pen;
  DrawCross(*cross_);
  canvas.Pen = pen;
  cross_.reset();
}

void TMagnifier::Enlarge() {
  if (host_.Checked(Switch::ROko)) {
    FishEye();
  } else if (host_.Checked(Switch::Resample)) {
    ZoomResampled();
  } else if (host_.Checked(Switch::Grid)) {
    // Only repeated pixels have edges for a grid to show.
    ZoomNearestGrid();
  } else {
    ZoomNearest();
  }
}

platform::WindowRect TMagnifier::ClampArea(TPoint P) {
  // A tick has one pointer, so one area: it is asked for once a tick.
  if (tick_ && tick_->area) return *tick_->area;
  platform::WindowRect area;
  if (!FAllDisplays) {
    area = platform_.PrimaryDisplay();
  } else {
    // The monitor under the pointer as read: the shift of plain 4x mode must
    // not carry a pointer on a monitor's last column over to its neighbour.
    if (!host_.Checked(Switch::ROko) && FZoom == 4 && P.X > INT32_MIN) --P.X;
    area = platform_.DisplayAt(P);
  }
  if (tick_) tick_->area = area;
  return area;
}

TPoint TMagnifier::CaptureCentre(TPoint P) {
  const platform::WindowRect area = ClampArea(P);
  const int64_t hw = FScreenDib->Width() / 2, hh = FScreenDib->Height() / 2;
  const int64_t left = area.Left, top = area.Top;
  const int64_t right = left + area.Width, bottom = top + area.Height;
  TPoint M = P;
  if (P.X < left + hw) {
    M.X = Saturate32(left + hw);
  } else if (P.X > right - hw) {
    M.X = Saturate32(right - hw);
  }
  if (P.Y < top + hh) {
    M.Y = Saturate32(top + hh);
  } else if (P.Y > bottom - hh) {
    M.Y = Saturate32(bottom - hh);
  }
  return M;
}

std::optional<uint32_t> TMagnifier::PixelUnderPointer() const { return pointerPixel_; }

platform::PixelView TMagnifier::ClientPicture() const {
  platform::PixelView view;
  if (!FZoomDib || FZoomDib->Width() <= 0 || FZoomDib->Height() <= 0) return view;
  view.Pixels = FZoomDib->Row(0);
  view.Width = std::min(FClientW, FZoomDib->Width());
  view.Height = std::min(FClientH, FZoomDib->Height());
  view.Stride = FZoomDib->Width();
  if (view.Width <= 0 || view.Height <= 0) return {};
  return view;
}

bool TMagnifier::MouseInClient() {
  TPoint pos;
  if (!platform_.CursorPos(pos)) throw std::runtime_error("The pointer position could not be read");
  if (tick_) tick_->pointer = pos;
  const TPoint origin = host_.ClientOrigin();
  const int64_t x = int64_t{pos.X} - origin.X, y = int64_t{pos.Y} - origin.Y;
  return 0 <= x && x < FClientW && 0 <= y && y < FClientH;
}

bool TMagnifier::CursorCentred(TPoint P) {
  const platform::WindowRect area = ClampArea(P);
  const int64_t hx = (FClientW / 2) / FZoom, hy = (FClientH / 2) / FZoom;
  const int64_t left = area.Left, top = area.Top;
  const int64_t right = left + area.Width, bottom = top + area.Height;
  return left + hx <= P.X && P.X <= right - hx && top + hy <= P.Y && P.Y <= bottom - hy;
}

void TMagnifier::ZoomNearest() {
  Reuse(
      Kind::Nearest, 8, [&] { vizo::ZoomNearest(*FScreenDib, *FZoomDib, FZoom, FJas, FKontrast, FView); },
      [&](int32_t top, int32_t bottom, int32_t left, int32_t right) {
        vizo::ZoomNearestRect(*FScreenDib, *FZoomDib, FZoom, FJas, FKontrast, FView, false, top, bottom, left, right);
      });
}

void TMagnifier::ZoomNearestGrid() {
  Reuse(
      Kind::Grid, 8, [&] { vizo::ZoomNearestGrid(*FScreenDib, *FZoomDib, FZoom, FJas, FKontrast, FView); },
      [&](int32_t top, int32_t bottom, int32_t left, int32_t right) {
        vizo::ZoomNearestRect(*FScreenDib, *FZoomDib, FZoom, FJas, FKontrast, FView, true, top, bottom, left, right);
      });
}

void TMagnifier::ZoomResampled() {
  Reuse(
      Kind::Resampled, 1, [&] { vizo::ZoomResampled(*FScreenDib, *FZoomDib, FZoom, FJas, FKontrast, FView); },
      [&](int32_t top, int32_t bottom, int32_t left, int32_t right) {
        vizo::ZoomResampledRect(*FScreenDib, *FZoomDib, FZoom, FJas, FKontrast, FView, top, bottom, left, right);
      });
}

void TMagnifier::Reuse(Kind kind, int32_t fewer, const std::function<void()>& whole,
                       const std::function<void(int32_t, int32_t, int32_t, int32_t)>& rect) {
  TDIB& out = *FZoomDib;
  const FrameReuse::Pass pass{out.Memory(), out.Width(), out.Height(), FScreenDib->Width(), FScreenDib->Height(),
                              FZoom, FJas, FKontrast, FView, static_cast<int32_t>(kind)};
  // Only an inverting crosshair can be taken away again (drawn once more).
  const bool undoable = !cross_ || cross_->pen.Mode == TPenMode::pmNot;
  // Memory beyond the picture lets it slide along with the capture.
  const bool follow = out.MemoryBytes() > out.BlockSize();
  if (!reuse_.Compare(*FScreenDib, captureOrigin_, pass, follow, changes_) || !undoable) {
    whole();
    return;
  }
  if (changes_.None()) {
    crossKept_ = true;  // nothing to make again: FinishFrame sees to the crosshair
    return;
  }
  const int32_t lastX = out.Width() - 2 * FZoom, lastY = out.Height() - 2 * FZoom;
  int64_t area = 0;
  ChangedOutput(changes_, FZoom, lastX, lastY, [&](int32_t top, int32_t bottom, int32_t left, int32_t right) {
    area += int64_t{bottom - top + 1} * (right - left + 1);
  });
  if (area * fewer >= (int64_t{lastX} + 1) * (int64_t{lastY} + 1)) {
    whole();
    return;
  }
  // The output is the last pass's once its crosshair is taken away; moved
  // along with the capture it holds what the two share, and only the rest is
  // made again.
  UndoCross();
  const TPoint d = changes_.shift;
  if (!out.Slide(int64_t{FZoom} * (d.X + int64_t{d.Y} * out.Width()))) {
    out.Recentre();  // at the end of its memory: back to the middle, made whole
    whole();
    return;
  }
  ChangedOutput(changes_, FZoom, lastX, lastY, rect);
}

void TMagnifier::FishEye() {
  reuse_.Forget();
  vizo::FishEye(*FScreenDib, *FZoomDib, FZoom, host_.Checked(Switch::Resample), FJas, FKontrast,
                &lensMap_, FView);
}

void TMagnifier::DrawCursor(TPoint P, TPoint M) {
  if (host_.Checked(Switch::ROko)) return;
  std::unique_ptr<platform::CursorImage> cursor = platform_.CurrentCursor();
  if (!cursor) return;
  OverlayCursor(std::move(cursor), *FCursorDib, cursorScratches_, *FScreenDib, P, M, CursorCentred(P));
}

}  // namespace vizo::engine
