/*
 * Holds the bar's range, position and steps in its own fields and pushes them to the native bar as
 * a whole. A user action runs from UserScroll through Candidate and OnScroll into SetParams, the
 * same path that assignments from code take, and OnChange follows there if the position moved.
 */
#include "forms/ScrollBar.h"

#include <algorithm>

namespace vizo::forms {

TScrollBar::TScrollBar(TComponent* AOwner) : TWinControl(AOwner) {
  width_ = 121;
  height_ = 17;
}

TScrollBar::~TScrollBar() = default;

void TScrollBar::CreateNative(platform::NativeWindow& window) {
  native_ = window.CreateScrollBar(kind_ == sbVertical);
  PushCommonState();
  PushState();
}

void TScrollBar::PushState() {
  // Before the native bar exists the fields just collect values; CreateNative pushes them all.
  if (!native_) return;
  native_->SetState({kind_ == sbVertical, min_, max_, position_, smallChange_, largeChange_,
                     pageSize_});
}

void TScrollBar::SetKind(TScrollBarKind kind) {
  if (kind == kind_) return;
  kind_ = kind;
  // Turning the bar keeps its shape: 121 by 17 becomes 17 by 121.
  std::swap(width_, height_);
  if (native_) native_->SetBounds({left_, top_, width_, height_});
  PushState();
}

void TScrollBar::SetParams(int APosition, int AMin, int AMax) {
  // Thrown before any field is touched, so a refused range leaves the bar as it was.
  if (AMax < AMin) throw EInvalidOperation("Scroll bar property out of range");
  const int position = std::clamp(APosition, AMin, AMax);
  if (AMin == min_ && AMax == max_ && position == position_) return;
  const bool moved = position != position_;
  min_ = AMin;
  max_ = AMax;
  position_ = position;
  // In 64 bits: a range over all of int is wider than any page.
  if (int64_t{pageSize_} > int64_t{max_} - min_ + 1) pageSize_ = max_ - min_ + 1;
  PushState();
  // Last, so the handler sees the new fields and may set the bar again.
  if (moved) Change();
}

void TScrollBar::SetSmallChange(int v) {
  smallChange_ = v;
  PushState();
}

void TScrollBar::SetLargeChange(int v) {
  largeChange_ = v;
  PushState();
}

void TScrollBar::SetPageSize(int v) {
  // The range 0 to 100 has 101 positions, so 101 is its largest page.
  if (v < 0 || static_cast<int64_t>(v) > int64_t{max_} - min_ + 1) {
    throw EInvalidOperation("Scroll bar property out of range");
  }
  pageSize_ = v;
  PushState();
}

void TScrollBar::Scroll(TScrollCode ScrollCode, int& ScrollPos) {
  if (OnScroll) OnScroll(this, ScrollCode, ScrollPos);
}

void TScrollBar::Change() {
  if (OnChange) OnChange(this);
}

int TScrollBar::Candidate(TScrollCode code, int trackPos) const {
  // In 64 bits: a step from near the end of the int range must not wrap.
  int64_t pos = position_;
  switch (code) {
    case scLineUp: pos -= smallChange_; break;
    case scLineDown: pos += smallChange_; break;
    case scPageUp: pos -= largeChange_; break;
    case scPageDown: pos += largeChange_; break;
    case scPosition:
    case scTrack: pos = trackPos; break;
    case scTop: pos = min_; break;
    case scBottom: pos = max_; break;
    case scEndScroll: break;
  }
  // From position 3 with a step of 5 and a minimum of 0, a line up gives -2, limited to 0.
  return static_cast<int>(std::clamp<int64_t>(pos, min_, max_));
}

void TScrollBar::UserScroll(TScrollCode code, int trackPos) {
  int pos = Candidate(code, trackPos);
  Scroll(code, pos);
  // SetPosition limits the handler's value again; if it equals the current position, no OnChange
  // follows.
  SetPosition(pos);
}

}  // namespace vizo::forms
