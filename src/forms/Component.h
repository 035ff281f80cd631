// The roots of the framework: objects, components that own components, the
// event and message types every other part shares.
#pragma once

#include <cstdint>
#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

#include "platform/Platform.h"

namespace vizo::forms {

class TObject {
 public:
  virtual ~TObject() = default;
};

using TNotifyEvent = std::function<void(TObject* Sender)>;

// Mouse buttons and modifier keys held during an input event.
using TShiftState = uint32_t;
constexpr TShiftState ssShift = platform::kShiftKey;
constexpr TShiftState ssAlt = platform::kAltKey;
constexpr TShiftState ssCtrl = platform::kCtrlKey;
constexpr TShiftState ssLeft = platform::kLeftButton;
constexpr TShiftState ssRight = platform::kRightButton;
constexpr TShiftState ssMiddle = platform::kMiddleButton;

// A key combination: the virtual-key code plus the modifier bits below, so
// Ctrl+N is 0x404E (16462) and Ctrl+V 0x4056 (16470).
using TShortCut = uint16_t;
constexpr TShortCut scShift = 0x2000;
constexpr TShortCut scCtrl = 0x4000;
constexpr TShortCut scAlt = 0x8000;
constexpr TShortCut ShortCut(uint16_t key, TShiftState shift) {
  return static_cast<TShortCut>((key & 0xFF) | ((shift & ssShift) ? scShift : 0) |
                                ((shift & ssCtrl) ? scCtrl : 0) | ((shift & ssAlt) ? scAlt : 0));
}

// A window message as posted to a form.
constexpr uint32_t WM_USER = 0x0400;
struct TMessage {
  uint32_t Msg = 0;
  uintptr_t WParam = 0;
  intptr_t LParam = 0;
  intptr_t Result = 0;
};

// The system refused a resource (a timer, a window).
class EOutOfResources : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// A property was given a value it cannot take.
class EInvalidOperation : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// Owns the components made with it as owner and frees them with itself,
// the last made first.
class TComponent : public TObject {
 public:
  explicit TComponent(TComponent* AOwner);
  ~TComponent() override;
  TComponent(const TComponent&) = delete;
  TComponent& operator=(const TComponent&) = delete;

  TComponent* Owner() const { return owner_; }
  int ComponentCount() const { return static_cast<int>(components_.size()); }
  TComponent* Components(int index) const { return components_.at(static_cast<size_t>(index)); }

  // Runs the component's last words (BeforeDestruction), then deletes it.
  // Components made with new and an owner are freed by that owner.
  void Free();

  std::string Name;

 protected:
  // Runs before any destructor, while the derived object is still whole.
  virtual void BeforeDestruction() {}
  // Frees the owned components now, the last made first.
  void DestroyComponents();

 private:
  TComponent* owner_;
  std::vector<TComponent*> components_;
};

}  // namespace vizo::forms
