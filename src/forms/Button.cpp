#include "forms/Button.h"

namespace vizo::forms {

TButton::TButton(TComponent* AOwner) : TWinControl(AOwner) {
  width_ = 75;
  height_ = 25;
}

TButton::~TButton() = default;

void TButton::CreateNative(platform::NativeWindow& window) {
  native_ = window.CreateButton();
  PushCommonState();
  native_->SetCaption(caption_);
}

void TButton::SetCaption(const std::string& caption) {
  caption_ = caption;
  if (native_) native_->SetCaption(caption_);
}

void TButton::Click() {
  if (OnClick) OnClick(this);
}

}  // namespace vizo::forms
