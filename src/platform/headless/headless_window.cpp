// Headless windows and controls: Platform::CreateNativeWindow, CreatePopupMenu
// and the NativeWindow, NativeScrollBar, NativeButton and NativeMenu members.
// They only record their state; the loop (headless_loop.cpp) delivers events.
#include <algorithm>

#include "platform/headless/Headless.h"
#include "platform/headless/headless_loop.h"
#include "util/Int32.h"

namespace vizo::platform {

HeadlessNativeWindow::HeadlessNativeWindow(HeadlessPlatform& platform, HeadlessFrame frame)
    : platform_(platform), frame_(frame), ppi_(platform.ppi_) {
  platform_.loop_->windows.push_back(this);
}

HeadlessNativeWindow::~HeadlessNativeWindow() {
  HeadlessLoop& loop = *platform_.loop_;
  // The loop keeps bare pointers to windows, so the list, the foreground and the queue must all
  // let go of this one before it is gone.
  std::erase(loop.windows, this);
  if (loop.foreground == this) loop.foreground = nullptr;
  loop.Forget(this);
}

ScrollBarMetrics HeadlessNativeWindow::VerticalScrollBar(int32_t ppi) const {
  if (!platform_.barMetrics_) return NativeWindow::VerticalScrollBar(ppi);
  // Scales sizes given for 96 dpi, with halves rounded up: 17 at 144 gives (2448 + 48) / 96 = 26.
  // The product is taken in 64 bits so that it cannot overflow.
  const auto at = [ppi](int32_t side) { return static_cast<int32_t>((int64_t{side} * ppi + 48) / 96); };
  const ScrollBarMetrics& m = *platform_.barMetrics_;
  return {at(m.Width), at(m.Arrow), at(m.Thumb)};
}

TPoint HeadlessNativeWindow::ClientOrigin() const {
  // A place stored far off every screen must not wrap around onto it.
  return {Saturate32(int64_t{bounds_.Left} + frame_.Left), Saturate32(int64_t{bounds_.Top} + frame_.Top)};
}

TSize HeadlessNativeWindow::ClientSize() const {
  // A frame wider than the window leaves 0, not a negative size: width 10 with 8 on each side
  // gives 0.
  return {std::max(bounds_.Width - frame_.Left - frame_.Right, 0),
          std::max(bounds_.Height - frame_.Top - frame_.Bottom, 0)};
}

void HeadlessNativeWindow::Paint(const TDIB& buffer, int32_t x, int32_t y) {
  surface_.SetClientOrigin(ClientOrigin());
  surface_.SetClientSize(ClientSize());
  surface_.Paint(buffer, x, y);
}

void HeadlessNativeWindow::SetCaption(const std::string& text) {
  caption_ = text;
  ++captionWrites_;
}

void HeadlessNativeWindow::SetVisible(bool visible) {
  visible_ = visible;
  // Showing takes the foreground from whichever window had it. Hiding gives it up only if this
  // window holds it, and no other window is chosen in its place.
  if (visible) {
    platform_.loop_->foreground = this;
  } else if (platform_.loop_->foreground == this) {
    platform_.loop_->foreground = nullptr;
  }
}

bool HeadlessNativeWindow::PostUserMessage(uint32_t msg, uintptr_t wParam, intptr_t lParam) {
  HeadlessEvent ev{HeadlessEvent::Kind::User};
  ev.window = this;
  ev.msg = msg;
  ev.wParam = wParam;
  ev.lParam = lParam;
  // Goes straight into the queue and not through Post, which a running loop handles at once, so
  // the message is not delivered inside this call.
  platform_.loop_->queue.push_back(ev);
  return true;
}

NativeControl* HeadlessNativeWindow::Focus() const {
  return focus_ ? &focus_->Native() : nullptr;
}

void HeadlessNativeWindow::RemoveChild(HeadlessChild* child) {
  std::erase(controls_, child);
  Unfocus(child);
}

void HeadlessNativeWindow::FocusChild(HeadlessChild* child) {
  const HeadlessControlState& s = child->ControlState();
  // A request for a hidden or disabled child is ignored, and the focus stays where it was.
  if (s.visible && s.enabled) focus_ = child;
}

std::unique_ptr<NativeScrollBar> HeadlessNativeWindow::CreateScrollBar(bool vertical) {
  return std::make_unique<HeadlessScrollBar>(*this, vertical);
}

std::unique_ptr<NativeButton> HeadlessNativeWindow::CreateButton() {
  return std::make_unique<HeadlessButton>(*this);
}

HeadlessChild::HeadlessChild(HeadlessNativeWindow& window, bool scrollBar)
    : window_(window), scrollBar_(scrollBar) {
  window_.AddChild(this);
}

void HeadlessChild::Detach(const NativeControl* native) {
  // Queued events name the control by its NativeControl pointer while the window lists the
  // HeadlessChild, so each is cleared with its own pointer.
  window_.RemoveChild(this);
  window_.platform_.loop_->Forget(native);
}

void HeadlessChild::Visible(bool visible) {
  core_.visible = visible;
  // Keeps to the rule of FocusChild that a hidden child gets no focus; showing it again does not
  // give the focus back.
  if (!visible) window_.Unfocus(this);
}

void HeadlessChild::Enabled(bool enabled) {
  core_.enabled = enabled;
  if (!enabled) window_.Unfocus(this);
}

void HeadlessChild::Focus() { window_.FocusChild(this); }

HeadlessScrollBar::HeadlessScrollBar(HeadlessNativeWindow& window, bool vertical)
    : HeadlessControl(window, true) {
  state_.Vertical = vertical;
}

HeadlessMenu::~HeadlessMenu() { platform_.loop_->Forget(this); }

void HeadlessMenu::Popup(TPoint screen) {
  ++popupCount_;
  lastPopup_ = screen;
  // Records the menu as open and returns at once; no choice is waited for here.
  platform_.loop_->openMenu = this;
}

std::unique_ptr<NativeWindow> HeadlessPlatform::CreateNativeWindow() {
  return std::make_unique<HeadlessNativeWindow>(*this, frame_);
}

std::unique_ptr<NativeMenu> HeadlessPlatform::CreatePopupMenu() {
  return std::make_unique<HeadlessMenu>(*this);
}

}  // namespace vizo::platform
