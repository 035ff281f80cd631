// The application object: title, main form, the message loop with its idle
// notification, minimize and restore events, and the standard error box.
#pragma once

#include <exception>
#include <map>
#include <string>
#include <vector>

#include "forms/Component.h"
#include "forms/Form.h"

namespace vizo::forms {

class TTimer;
class TDXTimer;

using TIdleEvent = std::function<void(TObject* Sender, bool& Done)>;

class TApplication : public TComponent, private platform::EventSink {
 public:
  // Becomes the global Application; there is one at a time.
  explicit TApplication(platform::Platform& platform);
  // Destroys the forms (hide, OnDestroy, components) while the loop can still
  // show an error box, then leaves the platform.
  ~TApplication() override;

  platform::Platform& Platform() const { return platform_; }

  std::string Title;
  TForm* MainForm() const { return mainForm_; }
  bool Terminated() const { return terminated_; }
  // Whether the application is the active one.
  bool Active() const { return active_; }
  bool Minimized() const { return minimized_; }
  // The user's session is locked or disconnected.
  bool SessionAway() const { return away_; }

  // Raised each time the queue is empty; Done (true at first) false asks
  // the loop not to wait for the next message.
  TIdleEvent OnIdle;
  // Once per change of state. A locked or disconnected session counts as
  // minimized: nobody sees the screen, and the system refuses it meanwhile.
  // OnRestore comes when the application is neither any more.
  TNotifyEvent OnMinimize;
  TNotifyEvent OnRestore;
  // A monitor came or went, or the desktop's layout changed.
  TNotifyEvent OnDisplayChange;
  // What must survive the process is kept now, showing nothing: the display
  // is gone (the process ends right after) or the session is ending.
  TNotifyEvent OnSaveState;

  void Initialize() {}
  // Makes a form owned by the application, stores it in Reference, then
  // runs its OnCreate. The first form made is the main form.
  template <class T>
  void CreateForm(T*& Reference) {
    Reference = new T(this);
    Reference->DoCreate();
    if (!mainForm_) mainForm_ = Reference;
  }
  // Shows the main form (OnShow) and runs the message loop until the main form
  // closes. On the headless platform it handles what is pending and returns;
  // the test then drives the loop.
  void Run();
  void Terminate();

  // The standard error box: the message, with a full stop appended when it
  // ends in a letter or digit; the title as caption; an error icon. While a
  // box is open, an error of a timer or idle event (the ticks the box's own
  // loop still runs) shows nothing: one that repeats at every tick would
  // stack boxes on it.
  void ShowException(const std::exception& e);
  // Shows the exception being handled; call inside a catch block.
  void HandleException();
  static std::string ErrorText(std::string message);

  // Runs f; whatever it throws is shown in the error box and then forgotten,
  // as the loop does for every event handler.
  template <class F>
  void Guard(F&& f) {
    try {
      f();
    } catch (...) {
      HandleException();
    }
  }

  // For the timers of the framework.
  uint32_t AddTimer(TTimer* timer);
  void RemoveTimer(uint32_t id);
  void AddIdleDriver(TDXTimer* driver);
  void RemoveIdleDriver(TDXTimer* driver);

 private:
  void MouseMove(platform::NativeWindow& window, platform::NativeControl* over, uint32_t shift,
                 TPoint point) override;
  void MouseWheel(platform::NativeWindow& window, platform::NativeControl* focus, uint32_t shift,
                  int32_t delta, TPoint screen) override;
  void ContextMenu(platform::NativeWindow& window, TPoint screen) override;
  void MenuCommand(platform::NativeMenu& menu, int32_t index) override;
  void Scroll(platform::NativeScrollBar& bar, platform::ScrollRequest request,
              int32_t trackPos) override;
  void ButtonClick(platform::NativeButton& button) override;
  bool ShortCut(platform::NativeWindow& window, uint16_t shortCut) override;
  void Resized(platform::NativeWindow& window) override;
  void CloseRequest(platform::NativeWindow& window) override;
  void AppMinimized() override;
  void AppRestored() override;
  void AppActivated(bool active) override;
  void DisplaysChanged() override;
  void DpiChanged(platform::NativeWindow& window, platform::WindowRect suggested) override;
  void SessionAway(bool away) override;
  // Guard for the ticks: while an error box is open, what f throws is dropped.
  template <class F>
  void GuardTick(F&& f) {
    try {
      f();
    } catch (...) {
      if (openErrorBoxes_ == 0) HandleException();
    }
  }
  // Raises OnMinimize or OnRestore when being minimized or away changes.
  void SetHidden(bool minimized, bool away);
  void Timer(uint32_t id) override;
  void UserMessage(platform::NativeWindow& window, uint32_t msg, uintptr_t wParam,
                   intptr_t lParam) override;
  void Idle(bool& done, uint32_t& waitMs) override;
  void ContextMenuKey(platform::NativeWindow& window) override;
  void EndRequest() override;
  void SessionEnd() override;
  void SaveState() override;

  platform::Platform& platform_;
  TForm* mainForm_ = nullptr;
  bool terminated_ = false;
  bool active_ = true;
  bool minimized_ = false;
  bool away_ = false;
  int openErrorBoxes_ = 0;
  uint32_t nextTimerId_ = 1;
  std::map<uint32_t, TTimer*> timers_;
  std::vector<TDXTimer*> idleDrivers_;
};

// The one application object, or null.
extern TApplication* Application;
// The application object; throws when there is none.
TApplication& TheApplication();

}  // namespace vizo::forms
