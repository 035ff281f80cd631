#include "forms/Application.h"

#include <algorithm>
#include <cstdio>
#include <new>
#include <span>

#include "forms/Button.h"
#include "forms/DXTimer.h"
#include "forms/Menu.h"
#include "forms/ScrollBar.h"
#include "forms/Timer.h"

namespace vizo::forms {

TApplication* Application = nullptr;

TApplication& TheApplication() {
  if (!Application) throw EInvalidOperation("No application object");
  return *Application;
}

namespace {

// The last code point of UTF-8 text (0 for none; a broken sequence gives 0xFFFD).
char32_t LastCodePoint(const std::string& s) {
  if (s.empty()) return 0;
  size_t i = s.size() - 1;
  int continuation = 0;
  while (i > 0 && (static_cast<unsigned char>(s[i]) & 0xC0) == 0x80 && continuation < 3) {
    --i;
    ++continuation;
  }
  const auto lead = static_cast<unsigned char>(s[i]);
  if (lead < 0x80) return continuation == 0 ? lead : 0xFFFD;
  int length = lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : lead >= 0xC0 ? 2 : 0;
  if (length != continuation + 1) return 0xFFFD;
  char32_t cp = lead & (0x7F >> length);
  for (size_t k = i + 1; k < s.size(); ++k) cp = (cp << 6) | (static_cast<unsigned char>(s[k]) & 0x3F);
  return cp;
}

// Digits and letters of the scripts our messages use: ASCII, Latin-1 and
// Latin Extended (the Czech letters), Greek and Cyrillic.
bool IsLetterOrDigit(char32_t c) {
  if (c < 0x80) return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
  if (c == 0xAA || c == 0xB5 || c == 0xBA) return true;
  if (c >= 0xC0 && c <= 0x24F) return c != 0xD7 && c != 0xF7;
  if (c >= 0x386 && c <= 0x3FF) return c != 0x387;
  return c >= 0x400 && c <= 0x52F && !(c >= 0x482 && c <= 0x489);
}

// The framework object a native object was made for: a TForm for windows, a
// TControl for controls, a TPopupMenu for menus.
template <class T, class N>
T* From(N& native) {
  if (!native.UserData) throw EInvalidOperation("Event for an object the framework does not know");
  return static_cast<T*>(native.UserData);
}

}  // namespace

TApplication::TApplication(platform::Platform& platform)
    : TComponent(nullptr), platform_(platform) {
  if (Application) throw EInvalidOperation("There is an application object already");
  Application = this;
  platform_.SetEventSink(this);
}

TApplication::~TApplication() {
  terminated_ = true;
  DestroyComponents();
  platform_.SetEventSink(nullptr);
  Application = nullptr;
}

void TApplication::Run() {
  if (!mainForm_) return;
  Guard([&] { mainForm_->Show(); });
  if (!terminated_) platform_.RunMessageLoop();
}

void TApplication::Terminate() {
  terminated_ = true;
  platform_.QuitMessageLoop();
}

std::string TApplication::ErrorText(std::string message) {
  if (IsLetterOrDigit(LastCodePoint(message))) message += '.';
  return message;
}

void TApplication::ShowException(const std::exception& e) {
  struct Showing {
    int& depth;
    explicit Showing(int& d) : depth(d) { ++depth; }
    ~Showing() { --depth; }
  } showing(openErrorBoxes_);
  platform_.ShowMessageBox(Title, ErrorText(e.what()), platform::MessageIcon::Error);
}

void TApplication::HandleException() {
  try {
    throw;
  } catch (const std::bad_alloc&) {
    // The library's own text ("std::bad_alloc") means nothing to a user.
    ShowException(std::runtime_error("Out of memory"));
  } catch (const std::exception& e) {
    ShowException(e);
  } catch (...) {
    ShowException(std::runtime_error("Unknown error"));
  }
}

uint32_t TApplication::AddTimer(TTimer* timer) {
  const uint32_t id = nextTimerId_++;
  timers_[id] = timer;
  return id;
}

void TApplication::RemoveTimer(uint32_t id) { timers_.erase(id); }

void TApplication::AddIdleDriver(TDXTimer* driver) {
  if (std::find(idleDrivers_.begin(), idleDrivers_.end(), driver) == idleDrivers_.end()) {
    idleDrivers_.push_back(driver);
  }
}

void TApplication::RemoveIdleDriver(TDXTimer* driver) { std::erase(idleDrivers_, driver); }

// Events from the platform. Each is one message of the loop: what its handler
// throws is shown and the loop goes on.

void TApplication::MouseMove(platform::NativeWindow& window, platform::NativeControl* over,
                             uint32_t shift, TPoint point) {
  Guard([&] { From<TForm>(window)->UserMoved(over, shift, point); });
}

void TApplication::MouseWheel(platform::NativeWindow& window, platform::NativeControl* focus,
                              uint32_t shift, int32_t delta, TPoint screen) {
  Guard([&] { From<TForm>(window)->UserWheel(focus, shift, delta, screen); });
}

void TApplication::ContextMenu(platform::NativeWindow& window, TPoint screen) {
  Guard([&] { From<TForm>(window)->UserContextMenu(screen); });
}

void TApplication::MenuCommand(platform::NativeMenu& menu, int32_t index) {
  Guard([&] { From<TPopupMenu>(menu)->Chosen(index); });
}

void TApplication::Scroll(platform::NativeScrollBar& bar, platform::ScrollRequest request,
                          int32_t trackPos) {
  Guard([&] {
    if (auto* b = dynamic_cast<TScrollBar*>(From<TControl>(bar))) {
      b->UserScroll(request, trackPos);
    }
  });
}

void TApplication::ButtonClick(platform::NativeButton& button) {
  Guard([&] {
    auto* b = dynamic_cast<TButton*>(From<TControl>(button));
    if (b && b->Enabled()) b->Click();
  });
}

bool TApplication::ShortCut(platform::NativeWindow& window, uint16_t shortCut) {
  bool used = false;
  Guard([&] { used = From<TForm>(window)->UserShortCut(shortCut); });
  return used;
}

void TApplication::Resized(platform::NativeWindow& window) {
  Guard([&] { From<TForm>(window)->UserResized(); });
}

void TApplication::CloseRequest(platform::NativeWindow& window) {
  Guard([&] { From<TForm>(window)->Close(); });
}

void TApplication::SetHidden(bool minimized, bool away) {
  const bool was = minimized_ || away_;
  minimized_ = minimized;
  away_ = away;
  const bool now = minimized_ || away_;
  if (now == was) return;
  if (now) {
    if (OnMinimize) Guard([&] { OnMinimize(this); });
  } else {
    if (OnRestore) Guard([&] { OnRestore(this); });
  }
}

void TApplication::AppMinimized() { SetHidden(true, away_); }

void TApplication::AppRestored() { SetHidden(false, away_); }

void TApplication::SessionAway(bool away) { SetHidden(minimized_, away); }

void TApplication::AppActivated(bool active) { active_ = active; }

void TApplication::DpiChanged(platform::NativeWindow& window, platform::WindowRect suggested) {
  Guard([&] { From<TForm>(window)->UserDpiChanged(suggested); });
}

void TApplication::DisplaysChanged() {
  if (OnDisplayChange) Guard([&] { OnDisplayChange(this); });
}

void TApplication::Timer(uint32_t id) {
  auto it = timers_.find(id);
  if (it == timers_.end()) return;
  TTimer* timer = it->second;
  GuardTick([&] { timer->Fire(); });
}

void TApplication::UserMessage(platform::NativeWindow& window, uint32_t msg, uintptr_t wParam,
                               intptr_t lParam) {
  TMessage message{msg, wParam, lParam, 0};
  Guard([&] { From<TForm>(window)->Dispatch(message); });
}

void TApplication::Idle(bool& done, uint32_t& waitMs) {
  // An OnIdle handler that asks not to wait means at once; the drivers tell
  // how long until they are due.
  uint32_t wait = UINT32_MAX;
  bool atOnce = false;
  if (OnIdle) {
    GuardTick([&] { OnIdle(this, done); });
    atOnce = !done;
    if (atOnce) wait = 0;
  }
  // A driver's handler may stop or free another driver: the round goes over
  // the list as it was. A program has a driver or two, copied without a heap
  // allocation a frame.
  constexpr size_t kFew = 4;
  TDXTimer* few[kFew];
  std::vector<TDXTimer*> many;
  std::span<TDXTimer* const> drivers;
  if (idleDrivers_.size() <= kFew) {
    std::copy(idleDrivers_.begin(), idleDrivers_.end(), few);
    drivers = std::span<TDXTimer* const>(few, idleDrivers_.size());
  } else {
    many = idleDrivers_;
    drivers = many;
  }
  bool ran = false;
  for (TDXTimer* d : drivers) {
    if (std::find(idleDrivers_.begin(), idleDrivers_.end(), d) == idleDrivers_.end()) continue;
    GuardTick([&] { ran = d->Idle(done, wait) || ran; });
  }
  // After the handlers the drivers tell their waits again (one that ran is
  // due an interval later), so the loop sleeps now rather than coming round
  // once more only to learn how long.
  if (ran && !atOnce) {
    wait = UINT32_MAX;
    for (const TDXTimer* d : idleDrivers_) d->Wait(wait);
  }
  waitMs = wait == UINT32_MAX ? 0 : wait;
}

void TApplication::ContextMenuKey(platform::NativeWindow& window) {
  Guard([&] { From<TForm>(window)->UserContextMenuKey(); });
}

void TApplication::EndRequest() {
  if (mainForm_) Guard([&] { mainForm_->Close(); });
}

void TApplication::SessionEnd() {
  // The normal end, now: the forms are destroyed (and save) before the
  // system ends the process.
  Terminate();
  mainForm_ = nullptr;
  DestroyComponents();
}

void TApplication::SaveState() {
  if (!OnSaveState) return;
  try {
    OnSaveState(this);
  } catch (const std::exception& e) {
    // No window may be shown now; the one place left to say it.
    std::fprintf(stderr, "%s: %s\n", Title.c_str(), ErrorText(e.what()).c_str());
  } catch (...) {
  }
}

}  // namespace vizo::forms
