// The magnifier state and the frame tick: copy the screen around the pointer,
// overlay the cursor, enlarge, draw the crosshair and paint.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "engine/CursorStage.h"
#include "engine/CaptureRing.h"
#include "engine/FrameReuse.h"
#include "image/Dib.h"
#include "image/FishEye.h"
#include "image/View.h"
#include "platform/Platform.h"

namespace vizo::engine {

// The option switches: the check marks of the popup menu's entries, and the
// pixel grid, which a keyboard action toggles.
enum class Switch { ROko, Resample, Kurzor, Kriz, Grid };

// What the tick needs of its window; the main window implements it.
class TickHost {
 public:
  virtual ~TickHost() = default;
  virtual bool Checked(Switch s) const = 0;
  // Makes LiJas, LiKontrast and TlReset invisible, in that order.
  virtual void HideControls() = 0;
  virtual TPoint ClientOrigin() const = 0;
  virtual TSize ClientSize() const = 0;
  // The window canvas's Draw of the buffer at the client origin.
  virtual void Paint(const TDIB& buffer) = 0;
};

class TMagnifier {
 public:
  TMagnifier(platform::Platform& platform, TickHost& host) : platform_(platform), host_(host) {}
  virtual ~TMagnifier() = default;

  // Zoom 4, the three buffers (the output's pen inverting), the 64 x 64 cursor
  // scratch, PrepareBuffers and the first activity stamp.
  void Create();
  // Frees the capture, output and cursor buffers, in that order. A tick after
  // this does nothing.
  void FreeBuffers();

  // Caches the client size and sizes the capture and output buffers to it.
  // When the memory cannot be had both buffers are left empty (a frame then
  // shows nothing) and the error is passed on.
  void PrepareBuffers();
  // Sets the zoom factor; the buffers are resized only when it changes.
  void SetZoom(int32_t zoom);

  // The frame tick: gate, auto-hide, then ProduceFrame and paint.
  void Timer1Timer();
  // Steps 3 to 9 of the tick: pointer, shift, clamp, screen copy, cursor,
  // enlargement (failures discarded) and crosshair, into FZoomDib.
  void ProduceFrame();

  // The screen pixel under the pointer (P before the tick's own shift) as the
  // last screen copy saw it; nullopt before the first copy, after a resize or
  // zoom change, and when P lay outside the copied rectangle.
  std::optional<uint32_t> PixelUnderPointer() const;
  // The client area as painted: the output buffer clipped to the client size.
  platform::PixelView ClientPicture() const;

  // Freezing holds the picture: the screen is no longer copied, and each
  // frame is rebuilt, with the current zoom, sampling and tone, from one of
  // the last captures (back 0 the newest), which the live frames keep.
  bool Frozen() const { return frozen_; }
  void Freeze();
  void Unfreeze();
  // Moves the frozen picture delta captures back (positive) or forward,
  // within those kept; the capture now shown, 0 the newest.
  int32_t StepFrozen(int32_t delta);
  int32_t FrozenBack() const { return shown_; }
  const CaptureRing& Captures() const { return ring_; }
  // The last frame's pointer (as the system reported it) and capture centre.
  TPoint FramePointer() const { return framePointer_; }
  TPoint FrameCentre() const { return frameCentre_; }

  bool MouseInClient();
  // True when P lies far enough inside the clamp area's edges (see ClampArea)
  // for the picture to count as centred on it.
  bool CursorCentred(TPoint P);
  // P clamped so that the capture rectangle stays on the clamp area.
  TPoint CaptureCentre(TPoint P);
  // The rectangle the capture is kept on for a pointer at P (after the tick's
  // shift): the primary display, or in all-displays mode the monitor under
  // the pointer as read (the nearest one when it lies between monitors).
  // Read once a tick (outside a tick, at every call).
  platform::WindowRect ClampArea(TPoint P);

  // The stages of the tick, as thin calls into the pixel passes.
  void ZoomNearest();
  void ZoomNearestGrid();
  void ZoomResampled();
  void FishEye();
  void DrawCursor(TPoint P, TPoint M);

  std::unique_ptr<TDIB> FScreenDib;
  std::unique_ptr<TDIB> FZoomDib;
  std::unique_ptr<TDIB> FCursorDib;
  int32_t FClientW = 0;
  int32_t FClientH = 0;
  int32_t FZoom = 0;
  uint32_t FLastMoveTick = 0;
  int32_t FJas = 0;
  int32_t FKontrast = 0;
  TView FView = TView::Normal;  // the colour view, after brightness and contrast
  int32_t FRunning = 0;  // -1 once the window has been shown
  // Every monitor can be magnified, each keeping the capture on itself;
  // otherwise the capture stays on the primary display.
  bool FAllDisplays = false;

 protected:
  // The enlargement stage; the tick discards whatever it throws.
  virtual void Enlarge();
  // Steps 7 to 9 on the capture in place: enlargement and crosshair.
  void FinishFrame(TPoint unshifted, TPoint P, TPoint M, bool roko);
  // ProduceFrame while frozen: the capture rebuilt from the ring.
  void ProduceFrozenFrame();

  platform::Platform& platform_;
  TickHost& host_;

 private:
  // The clamp area and the pointer as this tick read them: each is asked for
  // once a tick, afresh at every tick (outside a tick, at every use).
  struct TickReads {
    std::optional<platform::WindowRect> area;  // see ClampArea
    std::optional<TPoint> pointer;  // what MouseInClient read in this tick
  };
  std::optional<TickReads> tick_;
  // Where the last tick copied the screen into which buffer: the next copy
  // most likely goes there again.
  struct LastCopy {
    const uint8_t* pixels = nullptr;
    int32_t width = 0, height = 0;
    TPoint origin;
  };
  std::optional<LastCopy> lastCopy_;
  TPoint lastPointer_;  // used when the system refuses the pointer position
  CursorScratches cursorScratches_;  // for cursors the 64 x 64 scratch does not serve
  FishEyeMap lensMap_;  // the lens of the current output size, kept between frames
  std::optional<uint32_t> pointerPixel_;  // see PixelUnderPointer
  // The crosshair the last frame drew over the output, with the pen it drew
  // with: drawn again with an inverting pen it leaves the output as the pass
  // made it, for a pass that rewrites only some rows.
  struct DrawnCross {
    bool centre = false;
    TPoint P, M;
    int32_t zoom = 0, clientW = 0, clientH = 0;
    TPen pen;
  };
  std::optional<DrawnCross> cross_;
  // The pass made again only where the capture changed since the last frame
  // of the same kind, the output slid along where the capture moved: rect
  // makes output rows top..bottom, columns left..right; whole the lot. A rect
  // pass that would cover more than a part in fewer of the output goes whole.
  enum class Kind { Resampled = 1, Nearest, Grid };
  void Reuse(Kind kind, int32_t fewer, const std::function<void()>& whole,
             const std::function<void(int32_t, int32_t, int32_t, int32_t)>& rect);
  void DrawCross(const DrawnCross& cross);
  static bool SameCross(const DrawnCross& a, const DrawnCross& b);
  // Draws it once more (an inverting pen: the caller checks), leaving none.
  void UndoCross();
  // This frame's pass left the output as the last frame did, its crosshair too.
  bool crossKept_ = false;
  FrameReuse reuse_;
  FrameReuse::Changes changes_;
  // The screen point of the capture's pixel (0, 0): where the capture now
  // held was taken (a refused copy leaves the last one).
  TPoint captureOrigin_;
  CaptureRing ring_;
  TPoint framePointer_, frameCentre_;
  bool frozen_ = false;
  int32_t shown_ = 0;  // while frozen: how many captures back
};

}  // namespace vizo::engine
