#include "forms/Form.h"

#include <algorithm>
#include <climits>
#include <cmath>

#include "forms/ActionList.h"
#include "forms/Application.h"
#include "forms/Menu.h"

namespace vizo::forms {

bool PostMessage(TWindowHandle window, uint32_t Msg, uintptr_t WParam, intptr_t LParam) {
  return window && window->PostUserMessage(Msg, WParam, LParam);
}

void TSizeConstraints::SetMinWidth(int v) {
  minWidth_ = std::max(v, 0);
  form_.ApplyConstraints();
}
void TSizeConstraints::SetMinHeight(int v) {
  minHeight_ = std::max(v, 0);
  form_.ApplyConstraints();
}

TSize TSizeConstraints::Apply(TSize s) const {
  if (s.Width < minWidth_) s.Width = minWidth_;
  if (s.Height < minHeight_) s.Height = minHeight_;
  return s;
}

void TWindowCanvas::Draw(int x, int y, const TDIB& buffer) {
  if (buffer.Empty()) return;
  form_.Handle()->Paint(buffer, x, y);
}

TForm::TForm(TComponent* AOwner) : TWinControl(AOwner) {
  native_ = TheApplication().Platform().CreateNativeWindow();
  native_->UserData = this;
  visible_ = false;
  left_ = 0;
  top_ = 0;
  width_ = 320;
  height_ = 240;
  native_->SetBounds({left_, top_, width_, height_});
  clientSize_ = native_->ClientSize();
}

TForm::~TForm() {
  // Native controls must go before the window that holds them.
  for (TControl* c : children_) {
    c->ReleaseNative();
    c->parent_ = nullptr;
  }
  children_.clear();
  DestroyComponents();
  native_.reset();
}

void TForm::DoCreate() {
  created_ = true;
  clientSize_ = native_->ClientSize();
  if (OnCreate) TheApplication().Guard([&] { OnCreate(this); });
}

void TForm::BeforeDestruction() {
  Hide();
  if (OnDestroy) TheApplication().Guard([&] { OnDestroy(this); });
}

void TForm::SetCaption(const std::string& caption) {
  if (caption == caption_) return;
  caption_ = caption;
  native_->SetCaption(caption_);
}

void TForm::SetHint(const std::string& hint) {
  TControl::SetHint(hint);
  native_->SetHint(hint);
}

void TForm::SetBounds(int ALeft, int ATop, int AWidth, int AHeight) {
  const TSize s = Constraints.Apply({AWidth, AHeight});
  if (ALeft == left_ && ATop == top_ && s.Width == width_ && s.Height == height_) return;
  left_ = ALeft;
  top_ = ATop;
  width_ = s.Width;
  height_ = s.Height;
  native_->SetBounds({left_, top_, width_, height_});
  CheckResize();
}

int TForm::ClientWidth() const { return native_->ClientSize().Width; }
int TForm::ClientHeight() const { return native_->ClientSize().Height; }

void TForm::SetClientWidth(int v) { SetBounds(left_, top_, width_ + (v - ClientWidth()), height_); }
void TForm::SetClientHeight(int v) {
  SetBounds(left_, top_, width_, height_ + (v - ClientHeight()));
}

void TForm::ApplyConstraints() {
  native_->SetMinTrackSize({Constraints.MinWidth(), Constraints.MinHeight()});
  SetBounds(left_, top_, width_, height_);
}

void TForm::CheckResize() {
  const TSize client = native_->ClientSize();
  if (client == clientSize_) return;
  clientSize_ = client;
  if (created_ && OnResize) TheApplication().Guard([&] { OnResize(this); });
}

void TForm::SetFormStyle(TFormStyle style) {
  if (style == formStyle_) return;
  formStyle_ = style;
  native_->SetStayOnTop(style == fsStayOnTop);
}

void TForm::SetVisible(bool visible) {
  if (visible == visible_) return;
  visible_ = visible;
  if (visible) {
    if (OnShow) TheApplication().Guard([&] { OnShow(this); });
    native_->SetVisible(true);
    FocusFirst();
  } else {
    native_->SetVisible(false);
  }
}

void TForm::Close() {
  if (Application && Application->MainForm() == this) {
    Application->Terminate();
  } else {
    Hide();
  }
}

void TForm::SetMessageHandler(uint32_t msg, std::function<void(TMessage&)> handler) {
  if (handler) {
    handlers_[msg] = std::move(handler);
  } else {
    handlers_.erase(msg);
  }
}

void TForm::RemoveChild(TControl* c) { std::erase(children_, c); }

void TForm::FocusFirst() {
  TWinControl* best = nullptr;
  int bestOrder = INT_MAX;
  for (TControl* c : children_) {
    auto* w = dynamic_cast<TWinControl*>(c);
    if (!w || !w->CanFocus()) continue;
    const int order = w->TabOrder() < 0 ? INT_MAX - 1 : w->TabOrder();
    if (!best || order < bestOrder) {
      best = w;
      bestOrder = order;
    }
  }
  if (best) {
    best->SetFocus();
  } else {
    native_->FocusSelf();
  }
}

void TForm::UserMoved(platform::NativeControl* over, TShiftState shift, TPoint point) {
  if (over && over->UserData) {
    static_cast<TControl*>(over->UserData)->MouseMove(shift, point.X, point.Y);
  } else {
    MouseMove(shift, point.X, point.Y);
  }
}

void TForm::UserWheel(platform::NativeControl* focus, TShiftState shift, int delta, TPoint screen) {
  // The control with the focus first, then each parent up to the form.
  TControl* c = (focus && focus->UserData) ? static_cast<TControl*>(focus->UserData) : this;
  for (; c; c = c->Parent()) {
    if (c->DoMouseWheel(shift, delta, screen)) return;
  }
}

void TForm::UserContextMenu(TPoint screen) {
  if (PopupMenu && PopupMenu->AutoPopup) PopupMenu->Popup(screen.X, screen.Y);
}

void TForm::UserContextMenuKey() {
  const TPoint origin = native_->ClientOrigin();
  const TSize client = native_->ClientSize();
  TPoint at{origin.X + client.Width / 2, origin.Y + client.Height / 2};
  TPoint pointer;
  if (TheApplication().Platform().CursorPos(pointer) && pointer.X >= origin.X && pointer.Y >= origin.Y &&
      pointer.X < origin.X + client.Width && pointer.Y < origin.Y + client.Height) {
    at = pointer;
  }
  UserContextMenu(at);
}

bool TForm::UserShortCut(TShortCut shortCut) {
  for (int i = 0; i < ComponentCount(); ++i) {
    if (auto* list = dynamic_cast<TActionList*>(Components(i))) {
      if (list->IsShortCut(shortCut)) return true;
    }
  }
  return false;
}

int TForm::Scaled(int designPixels) const {
  const double v = static_cast<double>(designPixels) * PixelsPerInch() / 96.0;
  return static_cast<int>(std::clamp(std::nearbyint(v), double{INT_MIN}, double{INT_MAX}));
}

void TForm::UserDpiChanged(const platform::WindowRect& suggested) {
  if (OnDpiChange) OnDpiChange(this);
  SetBounds(suggested.Left, suggested.Top, suggested.Width, suggested.Height);
}

void TForm::UserResized() {
  const platform::WindowRect b = native_->Bounds();
  left_ = b.Left;
  top_ = b.Top;
  const TSize s = Constraints.Apply({b.Width, b.Height});
  width_ = s.Width;
  height_ = s.Height;
  if (s.Width != b.Width || s.Height != b.Height) native_->SetBounds({left_, top_, width_, height_});
  CheckResize();
}

void TForm::Dispatch(TMessage& message) {
  auto it = handlers_.find(message.Msg);
  if (it != handlers_.end()) {
    auto handler = it->second;  // the handler may replace itself
    handler(message);
  }
}

}  // namespace vizo::forms
