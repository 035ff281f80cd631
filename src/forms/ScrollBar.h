// The scroll bar: a position within [Min, Max]; user actions raise OnScroll
// with the position they ask for, code only OnChange.
#pragma once

#include <memory>

#include "forms/Control.h"

namespace vizo::forms {

enum TScrollBarKind { sbHorizontal, sbVertical };

// What the user did to the bar: the seam's own request type, under the
// names the form's handlers use.
using TScrollCode = platform::ScrollRequest;
inline constexpr TScrollCode scLineUp = TScrollCode::LineUp;
inline constexpr TScrollCode scLineDown = TScrollCode::LineDown;
inline constexpr TScrollCode scPageUp = TScrollCode::PageUp;
inline constexpr TScrollCode scPageDown = TScrollCode::PageDown;
inline constexpr TScrollCode scPosition = TScrollCode::ThumbPosition;
inline constexpr TScrollCode scTrack = TScrollCode::ThumbTrack;
inline constexpr TScrollCode scTop = TScrollCode::Top;
inline constexpr TScrollCode scBottom = TScrollCode::Bottom;
inline constexpr TScrollCode scEndScroll = TScrollCode::EndScroll;

using TScrollEvent = std::function<void(TObject* Sender, TScrollCode ScrollCode, int& ScrollPos)>;

class TScrollBar : public TWinControl {
 public:
  explicit TScrollBar(TComponent* AOwner);
  ~TScrollBar() override;

  TScrollBarKind Kind() const { return kind_; }
  void SetKind(TScrollBarKind kind);
  int Min() const { return min_; }
  int Max() const { return max_; }
  int Position() const { return position_; }
  // Limits the position to [Min, Max]; raises OnChange (never OnScroll) when
  // it changes. Max < Min fails with EInvalidOperation.
  void SetParams(int APosition, int AMin, int AMax);
  void SetMin(int v) { SetParams(position_, v, max_); }
  void SetMax(int v) { SetParams(position_, min_, v); }
  void SetPosition(int v) { SetParams(v, min_, max_); }
  int SmallChange() const { return smallChange_; }
  void SetSmallChange(int v);
  int LargeChange() const { return largeChange_; }
  void SetLargeChange(int v);
  int PageSize() const { return pageSize_; }
  // 0 .. Max - Min + 1; anything else fails with EInvalidOperation.
  void SetPageSize(int v);

  TNotifyEvent OnChange;
  TScrollEvent OnScroll;

  platform::NativeScrollBar* Native() const { return native_.get(); }

 protected:
  // Raises OnScroll; the handler may change ScrollPos.
  virtual void Scroll(TScrollCode ScrollCode, int& ScrollPos);
  virtual void Change();

  platform::NativeControl* NativeCtl() const override { return native_.get(); }
  void CreateNative(platform::NativeWindow& window) override;
  void ReleaseNative() override { native_.reset(); }

 private:
  friend class TApplication;
  // A user action: the position it asks for (from the step sizes, the range
  // or the thumb's trackPos), limited to [Min, Max], is offered to OnScroll,
  // and the bar takes what the handler left.
  void UserScroll(TScrollCode code, int trackPos);
  int Candidate(TScrollCode code, int trackPos) const;
  void PushState();

  std::unique_ptr<platform::NativeScrollBar> native_;
  TScrollBarKind kind_ = sbHorizontal;
  int min_ = 0;
  int max_ = 100;
  int position_ = 0;
  int smallChange_ = 1;
  int largeChange_ = 1;
  int pageSize_ = 0;
};

}  // namespace vizo::forms
