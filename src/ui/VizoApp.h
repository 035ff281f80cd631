// The entry point's steps, shared by every build: the application object on a
// platform, its title, the main window. The caller then runs the loop.
#pragma once

#include <memory>

#include "forms/Application.h"

namespace vizo::ui {

inline constexpr const char* kApplicationTitle = "Vizo";
// The name the desktop knows the program by: its desktop file (Linux) and
// its task-bar identity (Windows).
inline constexpr const char* kApplicationId = "cz.vizo.Vizo";

// Initializes the application, sets its title and creates the main window
// (components, then FormCreate), stored in VizoForm.
std::unique_ptr<forms::TApplication> StartVizo(platform::Platform& platform);

// The whole program: StartVizo, then the message loop until the window
// closes; the window is destroyed (and the settings written) before it returns.
int RunVizo(platform::Platform& platform);

}  // namespace vizo::ui
