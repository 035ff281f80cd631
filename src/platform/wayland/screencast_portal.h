// A session of the desktop's ScreenCast portal (org.freedesktop.portal.ScreenCast)
// over Qt's D-Bus: one monitor, the cursor as metadata, the permission kept by
// the desktop (persist mode 2) and restored with the token of the last run.
// Needs a running Q(Core)Application; waits in local event loops. Private to
// src/platform/wayland.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

namespace vizo::platform::wayland {

class ScreenCastPortal {
 public:
  // Asks for a monitor's stream, restoring the permission of restoreToken
  // (empty: none; the desktop may then ask the user). Null, with error set to
  // one line, when the desktop has no such portal, cannot send the pointer
  // with the picture, or the user refused.
  static std::unique_ptr<ScreenCastPortal> Open(const std::string& restoreToken, std::string& error);
  // Closes the session: the desktop stops the stream.
  ~ScreenCastPortal();
  ScreenCastPortal(const ScreenCastPortal&) = delete;
  ScreenCastPortal& operator=(const ScreenCastPortal&) = delete;

  // The PipeWire connection of the session, once; -1 afterwards.
  int TakePipeWireFd();
  // The stream's node on that connection.
  uint32_t Node() const { return node_; }
  // The token that restores this permission next time; empty when the
  // desktop gave none.
  const std::string& RestoreToken() const { return restoreToken_; }

 private:
  ScreenCastPortal() = default;
  std::string session_;
  uint32_t node_ = 0;
  int fd_ = -1;
  std::string restoreToken_;
};

}  // namespace vizo::platform::wayland
