#include "wayland/wayland_session.h"

#include <grp.h>
#include <signal.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <sstream>

namespace vizo::wayland_e2e {
namespace fs = std::filesystem;
using namespace std::chrono_literals;

namespace {

constexpr const char* kUser = "vizo-wayland-test";
// wlroots compositors name their first socket so; mutter is told to.
constexpr const char* kSocket = "wayland-1";

bool Installed(const std::string& program) {
  return e2e::Run({"sh", "-c", "command -v " + program}, {}).status == 0;
}

std::string Slurp(const fs::path& p) {
  std::ifstream f(p, std::ios::binary);
  std::ostringstream s;
  s << f.rdbuf();
  std::string text = s.str();
  // The end says most.
  return text.size() > 3000 ? text.substr(text.size() - 3000) : text;
}

}  // namespace

bool DropRoot(std::string& why) {
  if (::geteuid() != 0) return true;
  if (!::getpwnam(kUser)) {
    // Another test may make it at the same moment: the user is what counts.
    e2e::Run({"useradd", "--system", "--no-create-home", "--shell", "/usr/sbin/nologin", kUser}, {});
  }
  const passwd* pw = ::getpwnam(kUser);
  if (!pw) {
    why = std::string("the test user ") + kUser + " cannot be made (useradd)";
    return false;
  }
  const uid_t uid = pw->pw_uid;
  const gid_t gid = pw->pw_gid;
  if (::initgroups(kUser, gid) != 0 || ::setresgid(gid, gid, gid) != 0 || ::setresuid(uid, uid, uid) != 0) {
    why = std::string("cannot become the test user ") + kUser;
    return false;
  }
  ::setenv("HOME", "/nonexistent", 1);
  ::setenv("USER", kUser, 1);
  return true;
}

std::optional<std::string> WaylandSession::Unavailable(Compositor compositor) {
  std::vector<std::string> needed = {"dbus-daemon", "dbus-send", "pipewire", "wireplumber",
                                     "/usr/libexec/xdg-desktop-portal"};
  if (compositor == Compositor::Mutter) {
    needed.insert(needed.end(), {"mutter", "/usr/libexec/xdg-desktop-portal-gnome"});
  } else {
    needed.insert(needed.end(), {"sway", "/usr/libexec/xdg-desktop-portal-wlr"});
  }
  for (const auto& p : needed) {
    if (!Installed(p)) return p + " is not installed (tools/setup installs it)";
  }
  return std::nullopt;
}

WaylandSession::WaylandSession(Compositor compositor) {
  char tmpl[] = "/tmp/vizo-wayland-XXXXXX";
  if (!::mkdtemp(tmpl)) {
    problem_ = "no temporary folder";
    return;
  }
  dir_ = tmpl;
  fs::create_directories(dir_ / "run");
  fs::create_directories(dir_ / "home" / ".config");
  fs::create_directories(dir_ / "logs");
  fs::permissions(dir_ / "run", fs::perms::owner_all, fs::perm_options::replace);
  if (!Start(compositor) && problem_.empty()) problem_ = "the desktop did not come up";
}

WaylandSession::~WaylandSession() {
  // Each was started as the leader of its own process group, which is what
  // it started in turn (the bus: the services it activated).
  while (!processes_.empty()) {
    const pid_t group = processes_.back().Pid();
    if (group > 0) ::kill(-group, SIGTERM);
    processes_.pop_back();
  }
  if (!dir_.empty()) {
    std::error_code ec;
    fs::remove_all(dir_, ec);
  }
}

std::string WaylandSession::BusAddress() const { return "unix:path=" + (dir_ / "run" / "bus").string(); }

std::vector<std::string> WaylandSession::Env() const {
  return {"HOME=" + Home().string(),
          "PATH=/usr/local/bin:/usr/bin:/bin:/usr/sbin:/sbin",
          "LANG=C.UTF-8",
          "XDG_RUNTIME_DIR=" + (dir_ / "run").string(),
          "XDG_CONFIG_HOME=" + (Home() / ".config").string(),
          "XDG_CURRENT_DESKTOP=" + desktop_,
          "XDG_SESSION_TYPE=wayland",
          // No accessibility bus: nothing here reads it, and it would outlive the test.
          "NO_AT_BRIDGE=1",
          "GTK_A11Y=none",
          "QT_ACCESSIBILITY=0",
          std::string("WAYLAND_DISPLAY=") + kSocket,
          "DBUS_SESSION_BUS_ADDRESS=" + BusAddress()};
}

e2e::Process WaylandSession::Spawn(const std::vector<std::string>& argv, const std::string& log,
                                   const std::vector<std::string>& extraEnv) {
  // A clean environment: nothing of the test's own desktop or bus leaks in.
  std::vector<std::string> full = {"env", "-i"};
  for (const auto& e : Env()) {
    const bool replaced = std::any_of(extraEnv.begin(), extraEnv.end(), [&](const std::string& x) {
      return x.substr(0, x.find('=') + 1) == e.substr(0, e.find('=') + 1) || x == e.substr(0, e.find('='));
    });
    if (!replaced) full.push_back(e);
  }
  for (const auto& e : extraEnv) {
    if (e.find('=') != std::string::npos) full.push_back(e);
  }
  full.insert(full.end(), argv.begin(), argv.end());
  return e2e::Process::Start(full, {}, (dir_ / "logs" / log).string());
}

bool WaylandSession::Start(Compositor compositor) {
  const fs::path run = dir_ / "run";
  desktop_ = compositor == Compositor::Mutter ? "GNOME" : "sway";
  auto waitFor = [&](const fs::path& p, const char* what) {
    if (e2e::PollUntil([&] { return fs::exists(p); }, 10s)) return true;
    problem_ = std::string(what) + " did not start\n" + Logs();
    return false;
  };
  auto waitName = [&](const std::string& name) {
    const bool owned = e2e::PollUntil([&] {
      const auto r = e2e::Run({"dbus-send", "--bus=" + BusAddress(), "--print-reply", "--dest=org.freedesktop.DBus",
                               "/org/freedesktop/DBus", "org.freedesktop.DBus.NameHasOwner", "string:" + name},
                              {}, 5s);
      return r.status == 0 && r.out.find("boolean true") != std::string::npos;
    }, 10s);
    if (!owned) problem_ = name + " did not appear on the session bus\n" + Logs();
    return owned;
  };

  processes_.push_back(Spawn({"dbus-daemon", "--session", "--nofork", "--nopidfile", "--address=" + BusAddress()},
                             "dbus.log"));
  if (!waitFor(run / "bus", "the session bus")) return false;
  processes_.push_back(Spawn({"pipewire"}, "pipewire.log"));
  if (!waitFor(run / "pipewire-0", "PipeWire")) return false;
  processes_.push_back(Spawn({"wireplumber"}, "wireplumber.log"));

  std::string portal;
  if (compositor == Compositor::Mutter) {
    processes_.push_back(Spawn({"mutter", "--headless", "--wayland", "--no-x11", std::string("--wayland-display=") + kSocket,
                                "--virtual-monitor", std::to_string(kWidth) + "x" + std::to_string(kHeight)},
                               "compositor.log"));
    if (!waitFor(run / kSocket, "mutter") || !waitName("org.gnome.Mutter.ScreenCast")) return false;
    portal = "gnome";
  } else {
    const fs::path config = dir_ / "sway.config";
    std::ofstream(config) << "xwayland disable\noutput * resolution " << kWidth << "x" << kHeight << "\n";
    // sway names its socket itself and must not see one, or it would run nested.
    processes_.push_back(Spawn({"sway", "-c", config.string()}, "compositor.log",
                               {"WAYLAND_DISPLAY", "WLR_BACKENDS=headless", "WLR_LIBINPUT_NO_DEVICES=1",
                                "WLR_RENDERER=pixman", "WLR_HEADLESS_OUTPUTS=1"}));
    if (!waitFor(run / kSocket, "sway")) return false;
    portal = "wlr";
  }
  const auto env = e2e::Run({"env", "DBUS_SESSION_BUS_ADDRESS=" + BusAddress(), "dbus-update-activation-environment",
                             std::string("WAYLAND_DISPLAY=") + kSocket, "XDG_CURRENT_DESKTOP=" + desktop_,
                             "XDG_SESSION_TYPE=wayland",
          // No accessibility bus: nothing here reads it, and it would outlive the test.
          "NO_AT_BRIDGE=1",
          "GTK_A11Y=none",
          "QT_ACCESSIBILITY=0", "XDG_RUNTIME_DIR=" + run.string()},
                            {}, 10s);
  if (env.status != 0) {
    problem_ = "dbus-update-activation-environment failed: " + env.out;
    return false;
  }
  processes_.push_back(Spawn({"/usr/libexec/xdg-desktop-portal-" + portal}, "portal-backend.log"));
  if (!waitName("org.freedesktop.impl.portal.desktop." + portal)) return false;
  // Only this backend: others would start too and outlive the bus.
  const fs::path portals = dir_ / "portals";
  fs::create_directories(portals);
  fs::copy_file("/usr/share/xdg-desktop-portal/portals/" + portal + ".portal", portals / (portal + ".portal"));
  processes_.push_back(Spawn({"/usr/libexec/xdg-desktop-portal"}, "portal.log",
                             {"XDG_DESKTOP_PORTAL_DIR=" + portals.string()}));
  return waitName("org.freedesktop.portal.Desktop");
}

std::string WaylandSession::Logs() const {
  std::string out;
  for (const char* l : {"compositor.log", "portal-backend.log", "portal.log"}) {
    if (fs::exists(dir_ / "logs" / l)) out += std::string("--- ") + l + "\n" + Slurp(dir_ / "logs" / l) + "\n";
  }
  return out;
}

}  // namespace vizo::wayland_e2e
