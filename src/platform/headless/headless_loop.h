// The headless message queue and timers; private to the headless backend
// (headless_loop.cpp runs them, headless_driver.cpp feeds them user input).
#pragma once

#include <cstdint>
#include <deque>
#include <map>
#include <string>
#include <vector>

#include "platform/headless/Headless.h"

namespace vizo::platform {

struct HeadlessEvent {
  enum class Kind {
    MouseMove,
    Wheel,
    ContextMenu,
    MenuCommand,
    Scroll,
    ButtonClick,
    ShortCut,
    Resized,
    Close,
    Minimized,
    Restored,
    Activated,
    DisplaysChanged,
    DpiChanged,
    Session,
    User,
  };
  explicit HeadlessEvent(Kind k) : kind(k) {}
  Kind kind;
  HeadlessNativeWindow* window = nullptr;
  NativeControl* control = nullptr;  // also the scroll bar or button of its event
  NativeMenu* menu = nullptr;
  uint32_t shift = 0;
  TPoint point;
  int32_t value = 0;  // wheel delta, menu index, thumb track position, shortcut, active
  ScrollRequest request = ScrollRequest::EndScroll;
  uint32_t msg = 0;
  uintptr_t wParam = 0;
  intptr_t lParam = 0;
  WindowRect rect;  // the suggested bounds of a density change
};

struct HeadlessTimer {
  uint32_t interval = 0;
  uint32_t nextDue = 0;
  bool pending = false;
};

struct HeadlessLoop {
  EventSink* sink = nullptr;
  std::deque<HeadlessEvent> queue;
  std::map<uint32_t, HeadlessTimer> timers;
  bool running = false;
  int modalDepth = 0;  // message boxes and explicit ProcessPending
  bool waiting = false;
  int idleCount = 0;
  uint32_t lastIdleWait = 0;
  std::vector<HeadlessNativeWindow*> windows;
  HeadlessNativeWindow* foreground = nullptr;
  NativeMenu* openMenu = nullptr;
  int timersAvailable = -1;
  bool shellResult = true;
  std::vector<std::string> urls;
  std::vector<HeadlessMessageBox> boxes;
  uint32_t boxDuration = 0;
  bool minimized = false;

  // Drops every queued event about a native object that is going away.
  void Forget(const void* object);
  // While the loop can deliver (it runs, or a modal loop does), hands every
  // pending message to the sink.
  void Pump();
  // Queues an input event; a running loop handles it at once.
  void Post(const HeadlessEvent& ev);
};

}  // namespace vizo::platform
