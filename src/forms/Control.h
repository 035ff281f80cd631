// Controls: things with a place on a form that take mouse input.
#pragma once

#include <string>

#include "forms/Component.h"
#include "image/Dib.h"

namespace vizo::forms {

class TWinControl;
class TForm;

using TMouseMoveEvent = std::function<void(TObject* Sender, TShiftState Shift, int X, int Y)>;
using TMouseWheelEvent = std::function<void(TObject* Sender, TShiftState Shift, int WheelDelta,
                                            TPoint MousePos, bool& Handled)>;

class TControl : public TComponent {
 public:
  explicit TControl(TComponent* AOwner) : TComponent(AOwner) {}
  ~TControl() override;

  TWinControl* Parent() const { return parent_; }
  // Places the control on a form, which makes its native control.
  virtual void SetParent(TWinControl* parent);

  int Left() const { return left_; }
  int Top() const { return top_; }
  int Width() const { return width_; }
  int Height() const { return height_; }
  void SetLeft(int v) { SetBounds(v, top_, width_, height_); }
  void SetTop(int v) { SetBounds(left_, v, width_, height_); }
  void SetWidth(int v) { SetBounds(left_, top_, v, height_); }
  void SetHeight(int v) { SetBounds(left_, top_, width_, v); }
  // In the parent's client pixels (for a form: its outer place on the screen).
  virtual void SetBounds(int ALeft, int ATop, int AWidth, int AHeight);

  bool Visible() const { return visible_; }
  virtual void SetVisible(bool visible);
  void Show() { SetVisible(true); }
  void Hide() { SetVisible(false); }
  bool Enabled() const { return enabled_; }
  virtual void SetEnabled(bool enabled);
  const std::string& Hint() const { return hint_; }
  virtual void SetHint(const std::string& hint);
  bool ShowHint = true;
  // What a screen reader announces for the control; empty: the system's own.
  const std::string& AccessibleName() const { return accessibleName_; }
  void SetAccessibleName(const std::string& name);

  TMouseMoveEvent OnMouseMove;
  TMouseWheelEvent OnMouseWheel;

  // Runs for every mouse move over the control; raises OnMouseMove.
  virtual void MouseMove(TShiftState Shift, int X, int Y);
  // Offers a wheel turn to the control: raises OnMouseWheel; true when handled.
  virtual bool DoMouseWheel(TShiftState Shift, int WheelDelta, TPoint MousePos);

 protected:
  // The native control, once the control has a parent (null for a form).
  virtual platform::NativeControl* NativeCtl() const { return nullptr; }
  // Makes the native control on the parent's window and hands it all state.
  virtual void CreateNative(platform::NativeWindow&) {}
  virtual void ReleaseNative() {}
  void PushCommonState();

  int left_ = 0;
  int top_ = 0;
  int width_ = 0;
  int height_ = 0;
  bool visible_ = true;
  bool enabled_ = true;
  std::string hint_;
  std::string accessibleName_;

 private:
  friend class TForm;
  TWinControl* parent_ = nullptr;
};

// A control that can hold the keyboard focus.
class TWinControl : public TControl {
 public:
  explicit TWinControl(TComponent* AOwner) : TControl(AOwner) {}

  int TabOrder() const { return tabOrder_; }
  void SetTabOrder(int order) { tabOrder_ = order; }
  bool TabStop = true;
  bool CanFocus() const;
  void SetFocus();

 private:
  int tabOrder_ = -1;
};

}  // namespace vizo::forms
