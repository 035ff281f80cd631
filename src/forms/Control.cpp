#include "forms/Control.h"

#include "forms/Form.h"

namespace vizo::forms {

TControl::~TControl() {
  if (parent_) {
    if (auto* form = dynamic_cast<TForm*>(parent_)) form->RemoveChild(this);
  }
}

void TControl::SetParent(TWinControl* parent) {
  if (parent == parent_) return;
  if (parent_) {
    if (auto* form = dynamic_cast<TForm*>(parent_)) form->RemoveChild(this);
    ReleaseNative();
  }
  parent_ = parent;
  if (!parent_) return;
  auto* form = dynamic_cast<TForm*>(parent_);
  if (!form) throw EInvalidOperation("Control has no parent window");
  form->AddChild(this);
  CreateNative(*form->Handle());
}

void TControl::PushCommonState() {
  if (platform::NativeControl* n = NativeCtl()) {
    n->UserData = this;
    n->SetBounds({left_, top_, width_, height_});
    n->SetEnabled(enabled_);
    n->SetHint(hint_);
    if (!accessibleName_.empty()) n->SetAccessibleName(accessibleName_);
    n->SetVisible(visible_);
  }
}

void TControl::SetBounds(int ALeft, int ATop, int AWidth, int AHeight) {
  if (ALeft == left_ && ATop == top_ && AWidth == width_ && AHeight == height_) return;
  left_ = ALeft;
  top_ = ATop;
  width_ = AWidth;
  height_ = AHeight;
  if (platform::NativeControl* n = NativeCtl()) n->SetBounds({left_, top_, width_, height_});
}

void TControl::SetVisible(bool visible) {
  if (visible == visible_) return;
  visible_ = visible;
  if (platform::NativeControl* n = NativeCtl()) n->SetVisible(visible_);
}

void TControl::SetEnabled(bool enabled) {
  if (enabled == enabled_) return;
  enabled_ = enabled;
  if (platform::NativeControl* n = NativeCtl()) n->SetEnabled(enabled_);
}

void TControl::SetHint(const std::string& hint) {
  hint_ = hint;
  if (platform::NativeControl* n = NativeCtl()) n->SetHint(hint_);
}

void TControl::SetAccessibleName(const std::string& name) {
  accessibleName_ = name;
  if (platform::NativeControl* n = NativeCtl()) n->SetAccessibleName(accessibleName_);
}

void TControl::MouseMove(TShiftState Shift, int X, int Y) {
  if (OnMouseMove) OnMouseMove(this, Shift, X, Y);
}

bool TControl::DoMouseWheel(TShiftState Shift, int WheelDelta, TPoint MousePos) {
  bool handled = false;
  if (OnMouseWheel) OnMouseWheel(this, Shift, WheelDelta, MousePos, handled);
  return handled;
}

bool TWinControl::CanFocus() const {
  if (!TabStop || !Visible() || !Enabled()) return false;
  for (const TWinControl* p = Parent(); p; p = p->Parent()) {
    if (!p->Visible() || !p->Enabled()) return false;
  }
  return NativeCtl() != nullptr;
}

void TWinControl::SetFocus() {
  if (!CanFocus()) throw EInvalidOperation("Cannot focus a disabled or invisible window");
  NativeCtl()->SetFocus();
}

}  // namespace vizo::forms
