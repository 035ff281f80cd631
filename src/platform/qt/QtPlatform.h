// The Linux build's platform: Qt 6 widgets for the window, menu and controls,
// Xlib (X11Pixels) for the screen, pointer, cursor and clock, and our own
// settings-file store under the user's configuration folder.
#pragma once

#include <memory>
#include <optional>
#include <string>

#include "platform/Platform.h"

namespace vizo::platform {

// Why this session cannot magnify, as one line, or nullopt when an X server
// that shows the desktop can be reached. Call before the QApplication exists:
// without a display Qt would end the process with its own message.
std::optional<std::string> X11Unavailable();

// The Qt platform over the running QApplication (xcb) and its X connection.
// Null, with error set to one line, when Qt runs on something else than X11.
std::unique_ptr<Platform> ConnectQt(std::string& error);

// The termination signal (SIGTERM, SIGHUP, SIGINT) that ended the program
// the way its close button does, or 0. The entry point raises it again once
// everything is shut down, so that whoever started the program sees how it
// ended.
int QtEndSignal();

// Where the settings file of that name lives: $XDG_CONFIG_HOME/Vizo/<file>,
// or ~/.config/Vizo/<file>. Nullopt for a name that is not a plain file name
// (empty, a separator, "..") or when no home folder is known.
std::optional<std::string> QtProfilePath(const std::string& file);

}  // namespace vizo::platform
