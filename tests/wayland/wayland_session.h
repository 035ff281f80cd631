// A private headless Wayland desktop for the end-to-end tests: its own
// session bus and runtime folder, PipeWire with WirePlumber, a compositor
// (GNOME's mutter with one virtual 1920 x 1080 monitor, or sway) and the
// desktop portal with only that compositor's backend. Everything runs as the
// calling user (compositors refuse root: see DropRoot) and ends, by pid, with
// the object.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "qt/desktop.h"

namespace vizo::wayland_e2e {

// Run as root, switches the whole process for good to a throw-away user
// (made when missing) and returns true; as anyone else does nothing. False,
// with why set, when the switch cannot be made.
bool DropRoot(std::string& why);

enum class Compositor { Mutter, Sway };

class WaylandSession {
 public:
  static constexpr int kWidth = 1920;
  static constexpr int kHeight = 1080;

  explicit WaylandSession(Compositor compositor);
  ~WaylandSession();
  WaylandSession(const WaylandSession&) = delete;
  WaylandSession& operator=(const WaylandSession&) = delete;

  // Empty when the desktop is up; otherwise why not.
  const std::string& Problem() const { return problem_; }
  // Why this machine cannot run such a desktop at all (a test then skips), or nullopt.
  static std::optional<std::string> Unavailable(Compositor compositor);

  // The session's folder (HOME, runtime folder and logs live inside).
  const std::filesystem::path& Dir() const { return dir_; }
  std::filesystem::path Home() const { return dir_ / "home"; }
  std::string BusAddress() const;
  // The environment for programs on this desktop.
  std::vector<std::string> Env() const;
  // The compositor's and the portal's logs, for a failure message.
  std::string Logs() const;

 private:
  bool Start(Compositor compositor);
  e2e::Process Spawn(const std::vector<std::string>& argv, const std::string& log,
                     const std::vector<std::string>& extraEnv = {});

  std::filesystem::path dir_;
  std::string desktop_;
  std::vector<e2e::Process> processes_;  // ended in reverse order
  std::string problem_;
};

}  // namespace vizo::wayland_e2e
