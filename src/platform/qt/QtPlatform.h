// The Linux build's platform: Qt 6 widgets for the window, menu and controls;
// for the screen, pointer and cursor Xlib (X11Pixels) on X11, the screen cast
// (WaylandPixels) on Wayland; and our own settings-file store under the user's
// configuration folder.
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

// Why the session's Wayland display cannot be reached, as one line, or
// nullopt when it can (and Qt may run there). Call before the QApplication.
std::optional<std::string> WaylandUnavailable();

// What the desktop asks of a Qt program's scale.
struct QtScaleRequest {
  std::optional<std::string> scaleFactor;    // QT_SCALE_FACTOR, over everything
  std::optional<std::string> screenFactors;  // QT_SCREEN_SCALE_FACTORS: "1.5;1" by screen, or "eDP-1=1.5;..."
  double baseDpi = 96;                       // QT_FONT_DPI, else the Xft.dpi resource, else 96
  std::string primaryScreen;                 // the primary screen's name, for named factors
};

// The DPI that Qt, drawing in device pixels, makes text and controls for so
// that they come out at the size the request asks for: 96 times the primary
// screen's factor (or baseDpi without one) times the global factor, from 48
// to 960. Nullopt when the request has no factor to apply (Qt then takes
// baseDpi itself).
std::optional<int> DeviceDpiFor(const QtScaleRequest& request);

// Before the QApplication exists: Qt is to draw in device pixels, since the
// picture is the screen's own pixels, with the scale the desktop asks of Qt
// programs turned into the DPI of DeviceDpiFor. The window then reports that
// DPI as its PixelsPerInch, and the forms scale its layout by it. x11: the
// Xft.dpi resource and the primary monitor's name are read from the server.
void UseDevicePixels(bool x11);

// Once the QApplication exists: the environment as the user had it, for the
// programs Vizo starts.
void RestoreScaleEnvironment();

// The Qt platform over the running QApplication: on xcb over its X
// connection, on wayland over the desktop's screen cast (which may ask the
// user first). Null, with error set to one line, when the pixels cannot be had.
std::unique_ptr<Platform> ConnectQt(std::string& error);

// The termination signal (SIGTERM, SIGHUP, SIGINT) that ended the program
// the way its close button does, or 0. The entry point raises it again once
// everything is shut down, so that whoever started the program sees how it
// ended.
int QtEndSignal();

// The screen cast's permission token, beside the settings file.
inline constexpr const char* kScreenCastTokenFile = "screencast.token";

// Where the settings file of that name lives: $XDG_CONFIG_HOME/Vizo/<file>,
// or ~/.config/Vizo/<file>. Nullopt for a name that is not a plain file name
// (empty, a separator, "..") or when no home folder is known.
std::optional<std::string> QtProfilePath(const std::string& file);

}  // namespace vizo::platform
