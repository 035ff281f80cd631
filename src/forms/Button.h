// The push button.
#pragma once

#include <memory>
#include <string>

#include "forms/Control.h"

namespace vizo::forms {

class TButton : public TWinControl {
 public:
  explicit TButton(TComponent* AOwner);
  ~TButton() override;

  const std::string& Caption() const { return caption_; }
  void SetCaption(const std::string& caption);
  TNotifyEvent OnClick;
  // What a click does, also when called from code: raises OnClick.
  virtual void Click();

  platform::NativeButton* Native() const { return native_.get(); }

 protected:
  platform::NativeControl* NativeCtl() const override { return native_.get(); }
  void CreateNative(platform::NativeWindow& window) override;
  void ReleaseNative() override { native_.reset(); }

 private:
  std::unique_ptr<platform::NativeButton> native_;
  std::string caption_;
};

}  // namespace vizo::forms
