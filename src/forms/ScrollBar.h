// The scroll bar: a position within [Min, Max]; user actions raise OnScroll
// with the position they ask for, code only OnChange.
#pragma once

#include <memory>

#include "forms/Control.h"

namespace vizo::forms {

enum TScrollBarKind { sbHorizontal, sbVertical };

// The values of the system's scroll requests.
enum TScrollCode {
  scLineUp = 0,
  scLineDown = 1,
  scPageUp = 2,
  scPageDown = 3,
  scPosition = 4,
  scTrack = 5,
  scTop = 6,
  scBottom = 7,
  scEndScroll = 8,
};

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
  // A user action asking for candidate: limited to [Min, Max], offered to
  // OnScroll, and the bar takes what the handler left.
  void UserScroll(TScrollCode code, int candidate);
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
