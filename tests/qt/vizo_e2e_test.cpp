// The real Linux program, build/vizo, on a private X desktop (Xvfb + openbox):
// each test starts it with a fresh settings folder, drives it with xdotool and
// judges it by the pixels on the screen and the settings file it leaves.
#include <gtest/gtest.h>

#include <X11/Xlib.h>
#include <X11/Xatom.h>
#include <X11/Xutil.h>
#include <X11/extensions/Xfixes.h>
#include "support/png_read.h"
#include "support/temp_folder.h"
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <regex>
#include <sstream>
#include <string>
#include <thread>
#include <utility>
#include <optional>
#include <vector>

#include "platform/Platform.h"
#include "qt/desktop.h"
#include "qt/session_manager.h"
#include "x11/randr_monitors.h"

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using vizo::e2e::Desktop;
using vizo::e2e::Crop;
using vizo::e2e::Image;
using vizo::e2e::PollUntil;
using vizo::e2e::Process;
using vizo::e2e::Rect;
namespace e2e = vizo::e2e;

namespace {

constexpr const char* kSettingsName = "Vizo_84a9.ini";
constexpr const char* kCaption = "Vizo ver.2.03 FREE";
// Where the pointer rests while the picture is compared: over the pattern,
// far from the window, so the capture shows only the pattern.
constexpr int kRestX = 700;
constexpr int kRestY = 500;

bool Installed(const char* program) {
  return e2e::Run({"sh", "-c", std::string("command -v ") + program}, {}).status == 0;
}

std::string ReadFile(const fs::path& p) {
  std::ifstream f(p, std::ios::binary);
  std::ostringstream s;
  s << f.rdbuf();
  return s.str();
}

// Settings in the file's own format; the keys not given keep their defaults.
void WriteSettings(const fs::path& configHome, const std::vector<std::string>& stateLines,
                   const std::vector<std::string>& windowLines = {}) {
  fs::create_directories(configHome / "Vizo");
  std::ofstream f(configHome / "Vizo" / kSettingsName, std::ios::binary);
  f << "[Window]\r\n";
  for (const auto& l : windowLines) f << l << "\r\n";
  f << "[State]\r\n";
  for (const auto& l : stateLines) f << l << "\r\n";
}

std::map<std::string, std::string> ReadSettings(const fs::path& configHome) {
  std::map<std::string, std::string> keys;
  std::istringstream in(ReadFile(configHome / "Vizo" / kSettingsName));
  std::string line, section;
  while (std::getline(in, line)) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (line.size() > 2 && line.front() == '[') {
      section = line.substr(1, line.size() - 2);
    } else if (auto eq = line.find('='); eq != std::string::npos) {
      keys[section + "/" + line.substr(0, eq)] = line.substr(eq + 1);
    }
  }
  return keys;
}

// Where two pictures differ, for a failure message.
std::string Difference(const Image& got, const Image& want) {
  if (got.width != want.width || got.height != want.height) {
    return "size " + std::to_string(got.width) + "x" + std::to_string(got.height) + " instead of " +
           std::to_string(want.width) + "x" + std::to_string(want.height);
  }
  int count = 0, fx = -1, fy = -1;
  for (int y = 0; y < got.height; ++y) {
    for (int x = 0; x < got.width; ++x) {
      if (got.At(x, y) != want.At(x, y)) {
        if (count++ == 0) {
          fx = x;
          fy = y;
        }
      }
    }
  }
  if (count == 0) return {};
  char buf[160];
  std::snprintf(buf, sizeof buf, "%d pixels differ, the first at (%d, %d): %06X instead of %06X", count, fx,
                fy, got.At(fx, fy), want.At(fx, fy));
  return buf;
}

std::optional<Image> ReadPng(const fs::path& file) {
  std::optional<vizo::platform::Picture> png = vizo::testing::ReadPng(file);
  if (!png) return std::nullopt;
  return Image{png->width, png->height, std::move(png->pixels)};
}

class VizoE2E : public ::testing::Test {
 protected:
  void SetUp() override {
    for (const char* p : {"Xvfb", "openbox", "xdotool"}) {
      if (!Installed(p)) GTEST_SKIP() << p << " is not installed (tools/setup installs it)";
    }
    desk_ = std::make_unique<Desktop>();
    ASSERT_EQ(desk_->Problem(), "");
    folder_.emplace();
    dir_ = folder_->Path();
    config_ = dir_ / "config";
    fs::create_directories(config_);
    desk_->MovePointer(kRestX, kRestY);
  }

  void TearDown() override {
    vizo_.Kill();
    desk_.reset();
    folder_.reset();
  }

  std::vector<std::string> VizoEnv() const {
    auto env = desk_->Env();
    env.insert(env.end(), extraEnv_.begin(), extraEnv_.end());
    env.push_back("XDG_CONFIG_HOME=" + config_.string());
    // Leaks inside Qt, fontconfig and the X libraries are theirs, not ours.
    env.push_back("LSAN_OPTIONS=suppressions=" VIZO_LSAN_SUPPRESSIONS ":print_suppressions=0");
    return env;
  }

  // Starts vizo and waits for its window; the window's id, or 0. The
  // pictures it saves go to Pictures().
  Window StartVizo() {
    auto env = VizoEnv();
    env.push_back("XDG_PICTURES_DIR=" + Pictures().string());
    vizo_ = Process::Start({VIZO_EXE}, env, (dir_ / "vizo.log").string());
    Window w = 0;
    PollUntil([&] { return (w = desk_->FindWindow("^Vizo ver")) != 0; }, 15s);
    window_ = w;
    return w;
  }

  // Closes the window as its close button does; vizo's exit status.
  std::optional<int> CloseVizo() {
    desk_->RequestClose(window_);
    return vizo_.Wait(15s);
  }

  std::string VizoLog() const { return ReadFile(dir_ / "vizo.log"); }

  fs::path Pictures() const { return dir_ / "pictures"; }

  // Waits for the picture Ctrl+S saves (in Pictures() unless told); its path, or empty.
  fs::path SavedPicture(const fs::path& folder = {}) {
    fs::path saved;
    PollUntil([&] {
      std::error_code ec;
      for (const auto& e : fs::directory_iterator(folder.empty() ? Pictures() : folder, ec)) {
        if (e.path().extension() == ".png" && e.path().filename().string().rfind("Vizo-", 0) == 0) saved = e.path();
      }
      return !saved.empty();
    }, 5s);
    return saved;
  }

  Rect Client() {
    auto r = desk_->ClientRect(window_);
    return r ? *r : Rect{};
  }

  // The whole screen as vizo-frame's input, taken with the pointer at rest.
  fs::path ScreenPicture() {
    const fs::path p = dir_ / "root.ppm";
    if (!fs::exists(p)) Desktop::WritePpm(p, desk_->Grab({0, 0, Desktop::kWidth, Desktop::kHeight}));
    return p;
  }

  // What vizo-frame paints into the client area for the pointer at rest (or
  // at the point given), on the screen at the start (or on the picture screen).
  Image Expected(const std::vector<std::string>& options, Rect client, int pointerX = kRestX,
                 int pointerY = kRestY, const fs::path& screen = {}) {
    const fs::path out = dir_ / "expected.ppm";
    std::vector<std::string> argv = {VIZO_FRAME_EXE,
                                     "--screen",
                                     (screen.empty() ? ScreenPicture() : screen).string(),
                                     "--pointer",
                                     std::to_string(pointerX) + "," + std::to_string(pointerY),
                                     "--client",
                                     std::to_string(client.w) + "," + std::to_string(client.h),
                                     "--out",
                                     out.string()};
    argv.insert(argv.end(), options.begin(), options.end());
    const auto r = e2e::Run(argv, {});
    EXPECT_EQ(r.status, 0) << r.out;
    auto image = Desktop::ReadPpm(out);
    if (!image) return {};
    return Crop(*image, 0, 0, client.w, client.h);
  }

  // Waits until the client area shows want; the difference at the end otherwise.
  std::string ShowsPicture(const Image& want, std::chrono::milliseconds timeout = 5s) {
    std::string diff = "nothing grabbed";
    PollUntil([&] {
      diff = Difference(desk_->Grab(Client()), want);
      return diff.empty();
    }, timeout);
    if (!diff.empty()) {
      Desktop::WritePpm(Artifacts() / (Name() + "-got.ppm"), desk_->Grab(Client()));
      Desktop::WritePpm(Artifacts() / (Name() + "-want.ppm"), want);
    }
    return diff;
  }

  static fs::path Artifacts() {
    fs::create_directories(VIZO_E2E_ARTIFACTS);
    return VIZO_E2E_ARTIFACTS;
  }

  static std::string Name() {
    std::string n = ::testing::UnitTest::GetInstance()->current_test_info()->name();
    for (char& c : n) {
      if (c == '/') c = '-';
    }
    return n;
  }

  // Moves the pointer into the client area at client point (x, y).
  void PointAt(int x, int y) {
    const Rect c = Client();
    desk_->Xdo({"mousemove", std::to_string(c.x + x), std::to_string(c.y + y)});
  }

  // Opens the popup menu over the client area; its window, or 0.
  Window OpenMenu() {
    PointAt(60, 150);
    desk_->Xdo({"click", "3"});
    Window menu = 0;
    PollUntil([&] { return (menu = desk_->FindPopup()) != 0; }, 5s);
    return menu;
  }

  std::unique_ptr<Desktop> desk_;
  std::vector<std::string> extraEnv_;  // for vizo, besides the desktop's
  std::optional<vizo::testfs::TempFolder> folder_;
  fs::path dir_;
  fs::path config_;
  Process vizo_;
  Window window_ = 0;
};

}  // namespace

// ---- without a screen to read

struct NoScreenCase {
  const char* name;
  std::vector<std::string> env;
  const char* says;  // part of the one line
};

class VizoWithoutX11 : public ::testing::TestWithParam<NoScreenCase> {};

TEST_P(VizoWithoutX11, SaysWhyInOneLineAndFails) {
  const NoScreenCase& c = GetParam();
  const auto r = e2e::Run({VIZO_EXE}, c.env, 20s);
  EXPECT_NE(r.status, 0);
  EXPECT_NE(r.status, -1) << "still running after 20 s";
  EXPECT_EQ(std::count(r.out.begin(), r.out.end(), '\n'), 1) << r.out;
  EXPECT_EQ(r.out.rfind("vizo: cannot magnify: ", 0), 0u) << r.out;
  EXPECT_NE(r.out.find(c.says), std::string::npos) << r.out;
}

INSTANTIATE_TEST_SUITE_P(
    Sessions, VizoWithoutX11,
    ::testing::Values(NoScreenCase{"NoDisplay", {"DISPLAY", "WAYLAND_DISPLAY"}, "no display"},
                      NoScreenCase{"WaylandOnly", {"DISPLAY", "WAYLAND_DISPLAY=wayland-0"}, "Wayland"},
                      // A display name with a line break must not break the line.
                      NoScreenCase{"DisplayGone", {"DISPLAY=:4242\nx", "WAYLAND_DISPLAY"}, "\":4242?x\""}),
    [](const auto& info) { return std::string(info.param.name); });

// ---- start-up

TEST_F(VizoE2E, OpensWithTheDefaultPlaceSizeAndCaptionOnTop) {
  const Window w = StartVizo();
  ASSERT_NE(w, 0u) << VizoLog();
  EXPECT_EQ(desk_->WindowName(w), kCaption);
  Rect outer;
  EXPECT_TRUE(PollUntil([&] {
    outer = desk_->OuterRect(w).value_or(Rect{});
    return outer == Rect{100, 100, 310, 210};
  }, 5s)) << ToString(outer);
  EXPECT_TRUE(desk_->HasState(w, "_NET_WM_STATE_ABOVE"));
  // The task bar lists it under the application's title, the caption aside.
  XClassHint hint{};
  ASSERT_TRUE(XGetClassHint(desk_->X(), w, &hint));
  EXPECT_STREQ(hint.res_class, "Vizo");
  XFree(hint.res_name);
  XFree(hint.res_class);
  EXPECT_EQ(CloseVizo(), 0) << VizoLog();
}

// ---- the picture

struct PictureCase {
  const char* name;
  std::vector<std::string> settings;  // [State] lines besides ZobrKurzor=0
  std::vector<std::string> frame;     // vizo-frame's options for the same picture
};

class VizoPicture : public VizoE2E, public ::testing::WithParamInterface<PictureCase> {};

TEST_P(VizoPicture, ClientAreaIsExactlyWhatTheEngineComputes) {
  const PictureCase& c = GetParam();
  auto lines = c.settings;
  lines.push_back("ZobrKurzor=0");
  WriteSettings(config_, lines);
  ASSERT_NE(StartVizo(), 0u) << VizoLog();
  const Image want = Expected(c.frame, Client());
  EXPECT_EQ(ShowsPicture(want), "") << "client " << ToString(Client());
}

INSTANTIATE_TEST_SUITE_P(
    Modes, VizoPicture,
    ::testing::Values(
        PictureCase{"Bilinear4x", {}, {"--crosshair", "thin"}},
        PictureCase{"Nearest4x", {"Resample=0"}, {"--filter", "nearest", "--crosshair", "thin"}},
        PictureCase{"FishEye", {"ROko=1"}, {"--fisheye", "--crosshair", "thin"}},
        PictureCase{"Bilinear16xBoldCross", {"Zoom4x=0", "VyraznyKriz=1"}, {"--zoom", "16", "--crosshair", "bold"}},
        PictureCase{"NearestToneNoCross",
                    {"Resample=0", "Kriz=0", "Jas=7", "Kontrast=-5"},
                    {"--filter", "nearest", "--brightness", "7", "--contrast", "-5"}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(VizoE2E, CursorOverlayBlendsTheCursorAtThePointer) {
  WriteSettings(config_, {"Resample=0"});
  // A two-colour cursor of our own over the root: a themed one would have
  // soft edges, which vizo-frame's simpler model blends differently.
  desk_->UseTestCursor();
  ASSERT_NE(StartVizo(), 0u) << VizoLog();
  // The cursor the server shows over the pattern, as vizo-frame's input.
  XFixesCursorImage* cur = nullptr;
  PollUntil([&] { return (cur = XFixesGetCursorImage(desk_->X())) != nullptr; }, 2s);
  ASSERT_NE(cur, nullptr);
  const fs::path pam = dir_ / "cursor.pam";
  {
    std::ofstream f(pam, std::ios::binary);
    f << "P7\nWIDTH " << cur->width << "\nHEIGHT " << cur->height
      << "\nDEPTH 4\nMAXVAL 255\nTUPLTYPE RGB_ALPHA\nENDHDR\n";
    for (int i = 0; i < cur->width * cur->height; ++i) {
      const auto p = static_cast<uint32_t>(cur->pixels[i]);
      const char px[4] = {static_cast<char>(p >> 16), static_cast<char>(p >> 8), static_cast<char>(p),
                          static_cast<char>(p >> 24)};
      ASSERT_TRUE((p >> 24) == 0 || (p >> 24) == 255)
          << "the test cursor has soft edges: " << cur->width << "x" << cur->height << " alpha " << (p >> 24);
      f.write(px, 4);
    }
  }
  const std::string hotspot = std::to_string(cur->xhot) + "," + std::to_string(cur->yhot);
  XFree(cur);
  const Image with = Expected({"--filter", "nearest", "--crosshair", "thin", "--cursor", pam.string(),
                               "--hotspot", hotspot},
                              Client());
  const Image without = Expected({"--filter", "nearest", "--crosshair", "thin"}, Client());
  ASSERT_NE(Difference(with, without), "") << "the cursor would not show";
  EXPECT_EQ(ShowsPicture(with), "");
}

TEST_F(VizoE2E, ThePictureComesBackAfterACoveringWindowAMinimizeAndAResize) {
  WriteSettings(config_, {"ZobrKurzor=0"});
  const Window w = StartVizo();
  ASSERT_NE(w, 0u) << VizoLog();
  const Image want = Expected({"--crosshair", "thin"}, Client());
  ASSERT_EQ(ShowsPicture(want), "");

  // A window over part of the client area, away from what is magnified.
  Display* d = desk_->X();
  const Rect c = Client();
  XSetWindowAttributes a{};
  a.override_redirect = True;
  a.background_pixel = 0x00FF00;
  const Window cover = XCreateWindow(d, DefaultRootWindow(d), c.x + 20, c.y + 20, 150, 100, 0, CopyFromParent,
                                     InputOutput, CopyFromParent, CWOverrideRedirect | CWBackPixel, &a);
  XMapRaised(d, cover);
  XSync(d, False);
  std::this_thread::sleep_for(100ms);
  XDestroyWindow(d, cover);
  XSync(d, False);
  EXPECT_EQ(ShowsPicture(want), "") << "after the covering window went";

  ASSERT_TRUE(desk_->Xdo({"windowminimize", "--sync", std::to_string(w)}));
  std::this_thread::sleep_for(200ms);
  desk_->Xdo({"windowmap", std::to_string(w)});
  desk_->Xdo({"windowactivate", std::to_string(w)});
  ASSERT_TRUE(PollUntil([&] { return Client() == c; }, 5s)) << "restored at " << ToString(Client());
  EXPECT_EQ(ShowsPicture(want), "") << "after a minimize and restore";

  desk_->Xdo({"windowsize", std::to_string(w), "420", "260"});
  ASSERT_TRUE(PollUntil([&] { return Client().w == 420 && Client().h == 260; }, 5s)) << ToString(Client());
  EXPECT_EQ(ShowsPicture(Expected({"--crosshair", "thin"}, Client())), "") << "after a resize";
  EXPECT_EQ(CloseVizo(), 0) << VizoLog();
}

// ---- menu and keyboard

TEST_F(VizoE2E, MenuOpensOnRightClickAndItsEntriesChangeThePictureAndTheMarks) {
  WriteSettings(config_, {"ZobrKurzor=0"});
  ASSERT_NE(StartVizo(), 0u) << VizoLog();
  const Window menu = OpenMenu();
  ASSERT_NE(menu, 0u) << "no menu after a right click";
  const Rect at = desk_->ClientRect(menu).value_or(Rect{});
  const Rect c = Client();
  EXPECT_NEAR(at.x, c.x + 60, 2);
  EXPECT_NEAR(at.y, c.y + 150, 2);
  // Sixteen entries, three of them lines: far taller than wide is not it.
  EXPECT_GT(at.h, 200) << ToString(at);
  std::this_thread::sleep_for(100ms);  // the popup's first paint
  const Image before = desk_->Grab(at);
  e2e::Run({"import", "-window", "root", "-crop", std::to_string(at.w) + "x" + std::to_string(at.h) + "+" +
                                                std::to_string(at.x) + "+" + std::to_string(at.y),
       (Artifacts() / "menu.png").string()},
      desk_->Env());

  // "16 x" is the second entry.
  desk_->Xdo({"key", "Down", "Down", "Return"});
  ASSERT_TRUE(PollUntil([&] { return desk_->FindPopup() == 0; }, 5s));
  desk_->MovePointer(kRestX, kRestY);
  EXPECT_EQ(ShowsPicture(Expected({"--zoom", "16", "--crosshair", "thin"}, Client())), "");

  // The marks moved: the bullet is now at "16 x".
  const Window again = OpenMenu();
  ASSERT_NE(again, 0u) << "no menu after the second right click";
  std::this_thread::sleep_for(100ms);
  const Image after = desk_->Grab(desk_->ClientRect(again).value_or(Rect{}));
  EXPECT_NE(Difference(after, before), "") << "the menu looks the same after choosing an entry";
  // "Zobrazit kříž" is the eighth entry that can be chosen.
  desk_->Xdo({"key", "Down", "Down", "Down", "Down", "Down", "Down", "Down", "Down", "Return"});
  ASSERT_TRUE(PollUntil([&] { return desk_->FindPopup() == 0; }, 5s));
  desk_->MovePointer(kRestX, kRestY);
  EXPECT_EQ(ShowsPicture(Expected({"--zoom", "16", "--crosshair", "off"}, Client())), "");

  ASSERT_EQ(CloseVizo(), 0) << VizoLog();
  auto keys = ReadSettings(config_);
  EXPECT_EQ(keys["State/Zoom4x"], "0");
  EXPECT_EQ(keys["State/ROko"], "0");
  EXPECT_EQ(keys["State/Kriz"], "0");
  EXPECT_EQ(keys["State/Resample"], "1");
}

TEST_F(VizoE2E, StayOnTopEntryTogglesTheHintWithoutMovingTheWindow) {
  const Window w = StartVizo();
  ASSERT_NE(w, 0u) << VizoLog();
  ASSERT_TRUE(PollUntil([&] { return desk_->OuterRect(w).value_or(Rect{}) == Rect{100, 100, 310, 210}; }, 5s));
  ASSERT_TRUE(desk_->HasState(w, "_NET_WM_STATE_ABOVE"));
  // "Vždy navrchu" is the tenth entry that can be chosen while the crosshair is on.
  for (bool above : {false, true}) {
    ASSERT_NE(OpenMenu(), 0u);
    desk_->Xdo({"key", "Down", "Down", "Down", "Down", "Down", "Down", "Down", "Down", "Down", "Down", "Return"});
    EXPECT_TRUE(PollUntil([&] { return desk_->HasState(w, "_NET_WM_STATE_ABOVE") == above; }, 5s)) << above;
    std::this_thread::sleep_for(200ms);  // a move would come with the state
    EXPECT_EQ(desk_->OuterRect(w).value_or(Rect{}), (Rect{100, 100, 310, 210}));
  }
  ASSERT_NE(OpenMenu(), 0u);
  desk_->Xdo({"key", "Down", "Down", "Down", "Down", "Down", "Down", "Down", "Down", "Down", "Down", "Return"});
  EXPECT_TRUE(PollUntil([&] { return !desk_->HasState(w, "_NET_WM_STATE_ABOVE"); }, 5s));
  ASSERT_EQ(CloseVizo(), 0) << VizoLog();
  EXPECT_EQ(ReadSettings(config_)["Window/StayOnTop"], "0");
}

TEST_F(VizoE2E, CtrlNMeasuresTheFrameRateAndCtrlVSetsTheDefaultSize) {
  WriteSettings(config_, {"ZobrKurzor=0"});
  const Window w = StartVizo();
  ASSERT_NE(w, 0u) << VizoLog();
  ASSERT_TRUE(desk_->Xdo({"windowactivate", "--sync", std::to_string(w)}));
  desk_->Xdo({"key", "ctrl+n"});
  const std::regex fps("^Vizo  -  FPS: ([0-9]+)$");
  std::smatch m;
  std::string name;
  int rate = 0;
  // The first second of measuring reports 0.
  EXPECT_TRUE(PollUntil([&] {
    name = desk_->WindowName(w);
    if (!std::regex_match(name, m, fps)) return false;
    rate = std::stoi(m[1]);
    return rate > 0;
  }, 5s)) << name;
  // One frame per 5 ms at most; the lower bound only says the loop runs (the
  // figure itself is measured by tests/qt/measure).
  EXPECT_LE(rate, 201);
  EXPECT_GE(rate, 5);
  EXPECT_TRUE(PollUntil([&] { return desk_->OuterRect(w).value_or(Rect{}) == Rect{100, 100, 600, 300}; }, 5s));
  desk_->Xdo({"key", "ctrl+v"});
  Rect outer;
  EXPECT_TRUE(PollUntil([&] {
    outer = desk_->OuterRect(w).value_or(Rect{});
    return outer == Rect{100, 100, 310, 210};
  }, 5s)) << ToString(outer);
  EXPECT_EQ(CloseVizo(), 0) << VizoLog();
}

// ---- brightness and contrast controls

namespace {
// The controls' places in the client area.
constexpr Rect kJas{6, 4, 16, 105};
constexpr Rect kKontrast{28, 4, 16, 105};
constexpr Rect kReset{4, 112, 41, 17};

// Whether the pictures agree everywhere but in the controls' area.
bool SameOutside(const Image& got, const Image& want, Rect controls = {4, 4, 41, 125}) {
  if (got.width != want.width || got.height != want.height) return false;
  for (int y = 0; y < got.height; ++y) {
    for (int x = 0; x < got.width; ++x) {
      const bool inControl =
          x >= controls.x && x < controls.x + controls.w && y >= controls.y && y < controls.y + controls.h;
      if (!inControl && got.At(x, y) != want.At(x, y)) return false;
    }
  }
  return true;
}

bool ControlsShown(const Image& got, const Image& want, const std::vector<Rect>& controls = {kJas, kKontrast, kReset}) {
  for (const Rect& r : controls) {
    if (Difference(Crop(got, r.x, r.y, r.w, r.h), Crop(want, r.x, r.y, r.w, r.h)).empty()) return false;
  }
  return true;
}
}  // namespace

TEST_F(VizoE2E, ControlsShowOnMouseMovementAndHideHalfASecondAfterItLeaves) {
  WriteSettings(config_, {"ZobrKurzor=0"});
  ASSERT_NE(StartVizo(), 0u) << VizoLog();
  const Image want = Expected({"--crosshair", "thin"}, Client());
  ASSERT_EQ(ShowsPicture(want), "") << "the controls do not hide at the start";

  PointAt(150, 150);
  PointAt(151, 152);
  const auto lastInside = std::chrono::steady_clock::now();
  desk_->MovePointer(kRestX, kRestY);
  // The picture of the pattern again, with the controls over it.
  EXPECT_TRUE(PollUntil([&] {
    const Image got = desk_->Grab(Client());
    return SameOutside(got, want) && ControlsShown(got, want);
  }, 2s)) << "the controls were not shown after moving over the window";
  ASSERT_TRUE(PollUntil([&] { return Difference(desk_->Grab(Client()), want).empty(); }, 4s))
      << "the controls stay";
  // Not before half a second; the upper bound leaves room for a loaded machine.
  const auto hiddenAfter = std::chrono::steady_clock::now() - lastInside;
  EXPECT_GE(hiddenAfter, 450ms);
  EXPECT_LE(hiddenAfter, 3000ms);
  EXPECT_EQ(CloseVizo(), 0) << VizoLog();
}

TEST_F(VizoE2E, WheelOverABarMovesItByTheWheelStepAndChangesThePicture) {
  WriteSettings(config_, {"ZobrKurzor=0", "Resample=0"});
  ASSERT_NE(StartVizo(), 0u) << VizoLog();
  // Worked out once, before the wait: a run of vizo-frame inside the poll can
  // take longer than the whole wait on a loaded machine, after one grab made
  // before the window had painted.
  const Image plain = Expected({"--filter", "nearest", "--crosshair", "thin"}, Client());
  PointAt(kJas.x + 8, kJas.y + 60);
  ASSERT_TRUE(PollUntil([&] { return ControlsShown(desk_->Grab(Client()), plain); }, 5s));
  // The move that showed the bars went to the picture (they were hidden), so
  // the wheel's target is the window; a move over the shown bar makes it the
  // bar. The server keeps the order of this move and the wheel's clicks.
  PointAt(kJas.x + 8, kJas.y + 61);
  const Image barBefore = Crop(desk_->Grab(Client()), kJas.x, kJas.y, kJas.w, kJas.h);
  // Two notches away from the user: -2 each on the brightness bar.
  desk_->Xdo({"click", "--repeat", "2", "--delay", "30", "4"});
  EXPECT_TRUE(PollUntil([&] {
    return !Difference(Crop(desk_->Grab(Client()), kJas.x, kJas.y, kJas.w, kJas.h), barBefore).empty();
  }, 3s)) << "the thumb did not move";
  // One notch towards the user on the contrast bar: +2.
  PointAt(kKontrast.x + 8, kKontrast.y + 60);
  PointAt(kKontrast.x + 8, kKontrast.y + 61);
  std::this_thread::sleep_for(50ms);
  desk_->Xdo({"click", "5"});
  std::this_thread::sleep_for(50ms);
  desk_->MovePointer(kRestX, kRestY);
  EXPECT_EQ(ShowsPicture(Expected({"--filter", "nearest", "--crosshair", "thin", "--brightness", "-4",
                                   "--contrast", "2"},
                                  Client())),
            "");
  ASSERT_EQ(CloseVizo(), 0) << VizoLog();
  auto keys = ReadSettings(config_);
  EXPECT_EQ(keys["State/Jas"], "-4");
  EXPECT_EQ(keys["State/Kontrast"], "2");
}

// ---- settings

TEST_F(VizoE2E, ClosingWritesTheSettingsAndASecondStartRestoresThem) {
  Window w = StartVizo();
  ASSERT_NE(w, 0u) << VizoLog();
  ASSERT_TRUE(PollUntil([&] { return desk_->OuterRect(w).value_or(Rect{}) == Rect{100, 100, 310, 210}; }, 5s));
  // xdotool places and sizes the client area; the frame goes around it.
  desk_->Xdo({"windowsize", std::to_string(w), "400", "300"});
  desk_->Xdo({"windowmove", std::to_string(w), "300", "250"});
  ASSERT_TRUE(PollUntil([&] {
    const Rect client = Client();
    return client.x == 300 && client.y == 250 && client.w == 400 && client.h == 300;
  }, 5s)) << ToString(Client());
  const Rect outer = desk_->OuterRect(w).value_or(Rect{});
  ASSERT_EQ(CloseVizo(), 0) << VizoLog();

  const std::string first = ReadFile(config_ / "Vizo" / kSettingsName);
  const std::string expected = "[Window]\r\nLeft=" + std::to_string(outer.x) + "\r\nTop=" +
                               std::to_string(outer.y) + "\r\nWidth=" + std::to_string(outer.w) +
                               "\r\nHeight=" + std::to_string(outer.h) +
                               "\r\nStayOnTop=1\r\n[State]\r\nROko=0\r\nZoom4x=1\r\nOnIdle=1\r\n"
                               "Resample=1\r\nKriz=1\r\nVyraznyKriz=0\r\nZobrKurzor=1\r\nJas=0\r\n"
                               "Kontrast=0\r\n";
  EXPECT_EQ(first, expected);

  w = StartVizo();
  ASSERT_NE(w, 0u) << VizoLog();
  Rect again;
  EXPECT_TRUE(PollUntil([&] {
    again = desk_->OuterRect(w).value_or(Rect{});
    return again == outer;
  }, 5s)) << ToString(again) << " instead of " << ToString(outer);
  ASSERT_EQ(CloseVizo(), 0) << VizoLog();
  EXPECT_EQ(ReadFile(config_ / "Vizo" / kSettingsName), first);
}

TEST_F(VizoE2E, ReadOnlySettingsFileShowsTheErrorBoxAndTheProgramStillEnds) {
  WriteSettings(config_, {"ZobrKurzor=0"});
  const fs::path file = config_ / "Vizo" / kSettingsName;
  const std::string before = ReadFile(file);
  fs::permissions(file, fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
  ASSERT_NE(StartVizo(), 0u) << VizoLog();
  desk_->RequestClose(window_);
  Window box = 0;
  ASSERT_TRUE(PollUntil([&] { return (box = desk_->FindWindow("^Vizo$")) != 0; }, 10s))
      << "no error box; " << VizoLog();
  EXPECT_TRUE(vizo_.Running()) << "ended without waiting for the box";
  const Rect at = desk_->OuterRect(box).value_or(Rect{});
  e2e::Run({"import", "-window", "root", "-crop",
       std::to_string(at.w) + "x" + std::to_string(at.h) + "+" + std::to_string(at.x) + "+" + std::to_string(at.y),
       (Artifacts() / "error-box.png").string()},
      desk_->Env());
  desk_->Xdo({"windowactivate", "--sync", std::to_string(box)});
  desk_->Xdo({"key", "Return"});
  EXPECT_EQ(vizo_.Wait(10s), 0) << VizoLog();
  EXPECT_EQ(ReadFile(file), before);
}

// ---- the picture and the colour out of the window

// The window's colour view is vizo-frame's, pixel for pixel.
TEST_F(VizoE2E, CtrlFStepsTheColourViewAsVizoFrameShowsIt) {
  WriteSettings(config_, {"ZobrKurzor=0"});
  ASSERT_NE(StartVizo(), 0u) << VizoLog();
  ASSERT_EQ(ShowsPicture(Expected({"--crosshair", "thin"}, Client())), "");
  ASSERT_TRUE(desk_->Xdo({"windowactivate", "--sync", std::to_string(window_)}));
  for (const char* view : {"invert", "grey", "protanopia"}) {
    desk_->Xdo({"key", "ctrl+f"});
    EXPECT_EQ(ShowsPicture(Expected({"--crosshair", "thin", "--view", view}, Client())), "") << view;
  }
  EXPECT_EQ(CloseVizo(), 0) << VizoLog();
}

TEST_F(VizoE2E, CtrlSSavesTheClientAreaAndCtrlShiftCCopiesTheColour) {
  if (!Installed("xclip")) GTEST_SKIP() << "xclip is not installed (tools/setup installs it)";
  WriteSettings(config_, {"ZobrKurzor=0"});
  // The desktop names its pictures folder in user-dirs.dirs, in its own
  // language; no variable says it.
  const fs::path pictures = dir_ / "Obrázky";
  std::ofstream(config_ / "user-dirs.dirs") << "XDG_DESKTOP_DIR=\"$HOME/Plocha\"\nXDG_PICTURES_DIR=\"$HOME/Obrázky\"\n";
  auto env = VizoEnv();
  env.push_back("HOME=" + dir_.string());
  env.push_back("XDG_PICTURES_DIR");
  vizo_ = Process::Start({VIZO_EXE}, env, (dir_ / "vizo.log").string());
  PollUntil([&] { return (window_ = desk_->FindWindow("^Vizo ver")) != 0; }, 15s);
  ASSERT_NE(window_, 0u) << VizoLog();
  const Image want = Expected({"--crosshair", "thin"}, Client());
  ASSERT_EQ(ShowsPicture(want), "");
  ASSERT_TRUE(desk_->Xdo({"windowactivate", "--sync", std::to_string(window_)}));
  desk_->Xdo({"key", "ctrl+s"});
  const fs::path saved = SavedPicture(pictures);
  ASSERT_FALSE(saved.empty()) << VizoLog();
  const std::optional<Image> png = ReadPng(saved);
  ASSERT_TRUE(png);
  EXPECT_EQ(Difference(*png, want), "");

  desk_->Xdo({"key", "ctrl+shift+c"});
  char expected[8];
  std::snprintf(expected, sizeof expected, "#%06X", desk_->Grab({kRestX, kRestY, 1, 1}).At(0, 0) & 0xFFFFFFu);
  std::string text;
  PollUntil([&] {
    text = e2e::Run({"xclip", "-o", "-selection", "clipboard"}, desk_->Env()).out;
    return text == expected;
  }, 5s);
  EXPECT_EQ(text, expected);
  EXPECT_EQ(CloseVizo(), 0) << VizoLog();
}

// ---- the pixel loupe

namespace {
// A window of one colour over the screen, as if the screen changed there.
class Cover {
 public:
  Cover(Display* d, Rect at, unsigned long rgb) : d_(d) {
    XSetWindowAttributes a{};
    a.override_redirect = True;
    a.background_pixel = rgb;
    w_ = XCreateWindow(d, DefaultRootWindow(d), at.x, at.y, static_cast<unsigned>(at.w), static_cast<unsigned>(at.h),
                       0, CopyFromParent, InputOutput, CopyFromParent, CWOverrideRedirect | CWBackPixel, &a);
    XMapRaised(d, w_);
    XSync(d, False);
  }
  ~Cover() {
    XDestroyWindow(d_, w_);
    XSync(d_, False);
  }

 private:
  Display* d_;
  Window w_;
};

// How many pixels of the given colour the part of the image holds.
int CountColour(const Image& image, Rect part, uint32_t rgb) {
  int n = 0;
  for (int y = std::max(part.y, 0); y < std::min(part.y + part.h, image.height); ++y) {
    for (int x = std::max(part.x, 0); x < std::min(part.x + part.w, image.width); ++x) {
      n += (image.At(x, y) & 0xFFFFFFu) == rgb;
    }
  }
  return n;
}
}  // namespace

TEST_F(VizoE2E, CtrlIShowsTheColourUnderThePointerOverThePictureNotInIt) {
  if (!Installed("xclip")) GTEST_SKIP() << "xclip is not installed (tools/setup installs it)";
  WriteSettings(config_, {"ZobrKurzor=0"});
  ASSERT_NE(StartVizo(), 0u) << VizoLog();
  const Image want = Expected({"--crosshair", "thin"}, Client());
  ASSERT_EQ(ShowsPicture(want), "");
  ASSERT_TRUE(desk_->Xdo({"windowactivate", "--sync", std::to_string(window_)}));
  desk_->Xdo({"key", "ctrl+i"});

  // The strip along the bottom, its swatch in the colour of the pixel under the pointer.
  const Rect c = Client();
  const Rect strip{0, c.h - 30, 60, 30};
  for (const auto& [x, y] : {std::pair{kRestX, kRestY}, std::pair{kRestX + 37, kRestY - 11}}) {
    desk_->MovePointer(x, y);
    const uint32_t under = desk_->Grab({x, y, 1, 1}).At(0, 0) & 0xFFFFFFu;
    int swatch = 0;
    EXPECT_TRUE(PollUntil([&] { return (swatch = CountColour(desk_->Grab(Client()), strip, under)) >= 16; }, 5s))
        << std::hex << under << " shows in " << std::dec << swatch << " pixels of the strip at " << x << "," << y;
  }
  desk_->MovePointer(kRestX, kRestY);
  char colour[8];
  std::snprintf(colour, sizeof colour, "#%06X", desk_->Grab({kRestX, kRestY, 1, 1}).At(0, 0) & 0xFFFFFFu);
  std::this_thread::sleep_for(200ms);  // a frame for the pointer's new place
  // Above the strip the picture is the engine's; saved and copied, it is all the engine's.
  const Image shown = desk_->Grab(Client());
  EXPECT_EQ(Difference(Crop(shown, 0, 0, c.w, c.h - 30), Crop(want, 0, 0, c.w, c.h - 30)), "");
  EXPECT_NE(Difference(shown, want), "") << "no strip";
  desk_->Xdo({"key", "ctrl+s"});
  const fs::path saved = SavedPicture();
  ASSERT_FALSE(saved.empty()) << VizoLog();
  const std::optional<Image> png = ReadPng(saved);
  ASSERT_TRUE(png);
  EXPECT_EQ(Difference(*png, want), "") << "the readout went into the saved picture";

  // The colour the readout shows is the one Ctrl+Shift+C copies.
  desk_->Xdo({"key", "ctrl+shift+c"});
  std::string text;
  PollUntil([&] {
    text = e2e::Run({"xclip", "-o", "-selection", "clipboard"}, desk_->Env()).out;
    return text == colour;
  }, 5s);
  EXPECT_EQ(text, colour);

  // Off again: the picture alone.
  desk_->Xdo({"key", "ctrl+i"});
  EXPECT_EQ(ShowsPicture(want), "");
  EXPECT_EQ(CloseVizo(), 0) << VizoLog();
}

struct GridCase {
  const char* name;
  std::vector<std::string> settings;  // [State] lines besides ZobrKurzor=0 and Resample=0
  std::vector<std::string> frame;     // vizo-frame's options for the same picture
};

class VizoGrid : public VizoE2E, public ::testing::WithParamInterface<GridCase> {};

TEST_P(VizoGrid, CtrlGDrawsVizoFramesGridAndTakesItAway) {
  const GridCase& g = GetParam();
  auto lines = g.settings;
  lines.insert(lines.end(), {"ZobrKurzor=0", "Resample=0"});
  WriteSettings(config_, lines);
  ASSERT_NE(StartVizo(), 0u) << VizoLog();
  auto options = g.frame;
  options.insert(options.end(), {"--filter", "nearest", "--crosshair", "thin"});
  const Image plain = Expected(options, Client());
  ASSERT_EQ(ShowsPicture(plain), "");
  options.push_back("--grid");
  const Image grid = Expected(options, Client());
  ASSERT_NE(Difference(grid, plain), "") << "the grid would not show";
  ASSERT_TRUE(desk_->Xdo({"windowactivate", "--sync", std::to_string(window_)}));
  desk_->Xdo({"key", "ctrl+g"});
  EXPECT_EQ(ShowsPicture(grid), "");
  desk_->Xdo({"key", "ctrl+g"});
  EXPECT_EQ(ShowsPicture(plain), "");
  EXPECT_EQ(CloseVizo(), 0) << VizoLog();
}

INSTANTIATE_TEST_SUITE_P(Zooms, VizoGrid,
                         ::testing::Values(GridCase{"Nearest4x", {}, {}},
                                           GridCase{"Nearest16x", {"Zoom4x=0"}, {"--zoom", "16"}}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(VizoE2E, PauseHoldsThePictureWhileTheScreenChangesAndPauseAgainShowsTheNewScreen) {
  WriteSettings(config_, {"ZobrKurzor=0"});
  ASSERT_NE(StartVizo(), 0u) << VizoLog();
  const Image before = Expected({"--crosshair", "thin"}, Client());
  ASSERT_EQ(ShowsPicture(before), "");
  ASSERT_TRUE(desk_->Xdo({"windowactivate", "--sync", std::to_string(window_)}));
  desk_->Xdo({"key", "Pause"});
  // The notice says it has frozen; only then does the screen change.
  ASSERT_TRUE(PollUntil([&] { return !Difference(desk_->Grab(Client()), before).empty(); }, 5s)) << "no notice";
  {
    const Cover cover(desk_->X(), {kRestX - 120, kRestY - 90, 240, 180}, 0x00C000);
    const fs::path changed = dir_ / "changed.ppm";
    ASSERT_TRUE(Desktop::WritePpm(changed, desk_->Grab({0, 0, Desktop::kWidth, Desktop::kHeight})));
    const Image after = Expected({"--crosshair", "thin"}, Client(), kRestX, kRestY, changed);
    ASSERT_NE(Difference(after, before), "");
    // Once the notice has gone, the picture from before the change, and it stays.
    EXPECT_EQ(ShowsPicture(before), "") << "while frozen";
    std::this_thread::sleep_for(300ms);
    EXPECT_EQ(Difference(desk_->Grab(Client()), before), "") << "while frozen, a moment later";

    desk_->Xdo({"key", "Pause"});
    EXPECT_EQ(ShowsPicture(after), "") << "after unfreezing";
  }
  EXPECT_EQ(CloseVizo(), 0) << VizoLog();
}

// ---- every monitor

namespace {

using vizo::TPoint;

using vizo::testing::TestMonitor;

struct MonitorLayout {
  const char* name;
  std::vector<TestMonitor> monitors;
  std::vector<TPoint> pointers;  // clear of the window at (100, 100), 310 x 210
};

const MonitorLayout kMonitorLayouts[] = {
    {"PrimaryLeft",
     {{{0, 0, 512, 768}, true}, {{512, 0, 512, 768}, false}},
     {{0, 0}, {511, 767}, {511, 0}, {800, 400}}},
    {"PrimaryRight",
     {{{0, 0, 512, 768}, false}, {{512, 0, 512, 768}, true}},
     {{512, 0}, {1023, 767}, {512, 767}, {200, 600}}},
    {"PrimaryAbove",
     {{{0, 0, 1024, 384}, true}, {{0, 384, 1024, 384}, false}},
     {{1023, 383}, {0, 383}, {700, 600}}},
    {"ThreeWithAGap",
     {{{0, 0, 600, 500}, false}, {{600, 0, 424, 400}, true}, {{0, 500, 400, 268}, false}},
     {{1023, 0}, {600, 399}, {450, 700}, {200, 700}}},
    {"NoPrimary",
     {{{0, 0, 512, 768}, false}, {{512, 0, 512, 768}, false}},
     {{1023, 767}, {510, 400}, {700, 20}}},
};

}  // namespace

class VizoMonitors : public VizoE2E,
                     public ::testing::WithParamInterface<std::tuple<MonitorLayout, bool>> {};

// The real window against vizo-frame on the same screen, with the capture
// kept on the rectangle the mode says: the primary display (the root when none
// is primary), or the monitor under the pointer (the nearest in a gap).
TEST_P(VizoMonitors, ThePictureIsTheEnginesForTheMonitorTheModeChooses) {
  const auto& [layout, allDisplays] = GetParam();
  vizo::testing::SetRandrMonitors(desk_->X(), layout.monitors);
  fs::create_directories(config_ / "Vizo");
  {
    std::ofstream f(config_ / "Vizo" / kSettingsName, std::ios::binary);
    f << "[State]\r\nZobrKurzor=0\r\n";
    if (allDisplays) f << "[Vizo]\r\nAllDisplays=1\r\n";
  }
  ASSERT_NE(StartVizo(), 0u) << VizoLog();
  std::vector<vizo::platform::WindowRect> rects;
  vizo::platform::WindowRect primary{0, 0, Desktop::kWidth, Desktop::kHeight};
  for (const TestMonitor& m : layout.monitors) {
    if (m.primary) primary = m.rect;
    if (m.primary) {
      rects.insert(rects.begin(), m.rect);
    } else {
      rects.push_back(m.rect);
    }
  }
  for (const TPoint p : layout.pointers) {
    desk_->MovePointer(p.X, p.Y);
    const vizo::platform::WindowRect on = allDisplays ? vizo::platform::NearestDisplay(rects, p) : primary;
    const std::string display = std::to_string(on.Left) + "," + std::to_string(on.Top) + "," +
                                std::to_string(on.Width) + "," + std::to_string(on.Height);
    const Image want = Expected({"--crosshair", "thin", "--display", display}, Client(), p.X, p.Y);
    EXPECT_EQ(ShowsPicture(want), "") << "pointer " << p.X << "," << p.Y << " kept on " << display;
  }
  EXPECT_EQ(CloseVizo(), 0);
}

INSTANTIATE_TEST_SUITE_P(Layouts, VizoMonitors,
                         ::testing::Combine(::testing::ValuesIn(kMonitorLayouts), ::testing::Values(false, true)),
                         [](const auto& info) {
                           return std::string(std::get<0>(info.param).name) +
                                  (std::get<1>(info.param) ? "AllDisplays" : "PrimaryOnly");
                         });
// ---- ends that are not the close button's

namespace {

// Moves the window so that the settings differ from what the file held;
// the outer rectangle it then has.
Rect MoveSomewhere(Desktop& desk, Window w, int x, int y) {
  desk.Xdo({"windowmove", std::to_string(w), std::to_string(x), std::to_string(y)});
  Rect outer;
  PollUntil([&] {
    auto c = desk.ClientRect(w);
    return c && c->x == x && c->y == y;
  }, 5s);
  std::this_thread::sleep_for(200ms);  // the form hears of it through the loop
  outer = desk.OuterRect(w).value_or(Rect{});
  return outer;
}

}  // namespace

struct EndSignal {
  const char* name;
  int signal;
};

class VizoSignals : public VizoE2E, public ::testing::WithParamInterface<EndSignal> {};

// Logout, a terminal closed, Ctrl+C: the program ends as its close button
// ends it, settings written, and reports the signal as its end.
TEST_P(VizoSignals, EndTheProgramAsClosingDoes) {
  const Window w = StartVizo();
  ASSERT_NE(w, 0u) << VizoLog();
  const Rect outer = MoveSomewhere(*desk_, w, 320, 240);
  ASSERT_EQ(::kill(vizo_.Pid(), GetParam().signal), 0);
  EXPECT_EQ(vizo_.Wait(15s), 128 + GetParam().signal) << VizoLog();
  auto keys = ReadSettings(config_);
  EXPECT_EQ(keys["Window/Left"], std::to_string(outer.x)) << VizoLog();
  EXPECT_EQ(keys["Window/Top"], std::to_string(outer.y));
  EXPECT_EQ(keys.size(), 14u);
}

INSTANTIATE_TEST_SUITE_P(Signals, VizoSignals,
                         ::testing::Values(EndSignal{"SIGTERM", SIGTERM}, EndSignal{"SIGHUP", SIGHUP},
                                           EndSignal{"SIGINT", SIGINT}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(VizoE2E, AWindowDestroyedFromOutsideEndsTheProgram) {
  const Window w = StartVizo();
  ASSERT_NE(w, 0u) << VizoLog();
  const Rect outer = MoveSomewhere(*desk_, w, 300, 200);
  ASSERT_TRUE(desk_->Xdo({"windowclose", std::to_string(w)}));
  EXPECT_EQ(vizo_.Wait(15s), 0) << "still running without its window; " << VizoLog();
  auto keys = ReadSettings(config_);
  EXPECT_EQ(keys["Window/Left"], std::to_string(outer.x)) << VizoLog();
  EXPECT_EQ(keys["Window/Top"], std::to_string(outer.y));
}

TEST_F(VizoE2E, ALostDisplayStillLeavesAWholeSettingsFile) {
  const Window w = StartVizo();
  ASSERT_NE(w, 0u) << VizoLog();
  const Rect outer = MoveSomewhere(*desk_, w, 280, 260);
  desk_->LoseDisplay();
  EXPECT_TRUE(vizo_.Wait(15s).has_value()) << "still running without its display";
  auto keys = ReadSettings(config_);
  EXPECT_EQ(keys["Window/Left"], std::to_string(outer.x)) << VizoLog();
  EXPECT_EQ(keys["Window/Top"], std::to_string(outer.y));
  EXPECT_EQ(keys.size(), 14u);
  desk_.reset();
}

// A desktop's session manager: a checkpoint saves the settings while the
// program runs on; at logout it saves and ends; the restart command it was
// given starts the program again, resuming the same session.
TEST_F(VizoE2E, TheSessionManagerSavesEndsAndRestartsIt) {
  e2e::SessionManager sm;
  ASSERT_EQ(sm.Problem(), "");
  auto env = VizoEnv();
  for (const std::string& e : sm.Env()) env.push_back(e);
  // The program registers before it shows its window: the manager answers meanwhile.
  const auto start = [&](const std::vector<std::string>& argv, const char* log) {
    vizo_ = Process::Start(argv, env, (dir_ / log).string());
    window_ = 0;
    sm.Until([&] { return (window_ = desk_->FindWindow("^Vizo ver")) != 0 || !vizo_.Running(); }, 20s);
    return window_;
  };
  ASSERT_NE(start({VIZO_EXE}, "vizo.log"), 0u) << VizoLog();
  ASSERT_EQ(sm.Clients().size(), 1u);
  EXPECT_EQ(sm.Clients()[0].previousId, "");

  Rect outer = MoveSomewhere(*desk_, window_, 310, 230);
  sm.SaveYourself(0, /*shutdown=*/false);
  ASSERT_TRUE(sm.Until([&] { return sm.Clients()[0].saves == 1; }, 10s)) << VizoLog();
  EXPECT_TRUE(sm.Clients()[0].saveSucceeded);
  auto keys = ReadSettings(config_);
  EXPECT_EQ(keys["Window/Left"], std::to_string(outer.x)) << VizoLog();
  EXPECT_EQ(keys["Window/Top"], std::to_string(outer.y));
  EXPECT_EQ(keys.size(), 14u);
  EXPECT_TRUE(vizo_.Running());

  outer = MoveSomewhere(*desk_, window_, 150, 120);
  sm.SaveYourself(0, /*shutdown=*/true);
  ASSERT_TRUE(sm.Until([&] { return sm.Clients()[0].saves == 2; }, 10s)) << VizoLog();
  sm.Die(0);
  sm.Until([&] { return !vizo_.Running(); }, 15s);
  EXPECT_EQ(vizo_.Wait(1s), 0) << VizoLog();
  keys = ReadSettings(config_);
  EXPECT_EQ(keys["Window/Left"], std::to_string(outer.x)) << VizoLog();
  EXPECT_EQ(keys["Window/Top"], std::to_string(outer.y));

  const std::vector<std::string> restart = sm.Clients()[0].restartCommand;
  ASSERT_FALSE(restart.empty());
  EXPECT_EQ(restart[0], VIZO_EXE);
  ASSERT_NE(start(restart, "restarted.log"), 0u) << "the restart command did not start vizo: "
                                                  << ReadFile(dir_ / "restarted.log");
  ASSERT_EQ(sm.Clients().size(), 2u);
  EXPECT_EQ(sm.Clients()[1].previousId, sm.Clients()[0].id);
  Rect again;
  EXPECT_TRUE(PollUntil([&] { return (again = desk_->OuterRect(window_).value_or(Rect{})) == outer; }, 5s))
      << ToString(again) << " instead of " << ToString(outer);
  EXPECT_EQ(CloseVizo(), 0);
}

// Two instances closed at the same moment: the file holds the complete
// settings of one of them, never a mix, never a key missing.
TEST_F(VizoE2E, TwoInstancesClosedTogetherLeaveOneWholeSet) {
  for (int round = 0; round < 20; ++round) {
    SCOPED_TRACE("round " + std::to_string(round));
    std::error_code ec;
    fs::remove(config_ / "Vizo" / kSettingsName, ec);
    Process a = Process::Start({VIZO_EXE}, VizoEnv(), (dir_ / "a.log").string());
    Process b = Process::Start({VIZO_EXE}, VizoEnv(), (dir_ / "b.log").string());
    std::vector<Window> ws;
    ASSERT_TRUE(PollUntil([&] {
      std::istringstream ids(desk_->XdoOut({"search", "--onlyvisible", "--name", "^Vizo ver"}));
      ws.clear();
      unsigned long id = 0;
      while (ids >> id) {
        if (desk_->WindowName(id) == kCaption) ws.push_back(id);
      }
      return ws.size() == 2;
    }, 20s)) << ws.size() << " windows";
    // Each its own place and size.
    desk_->Xdo({"windowsize", std::to_string(ws[0]), "300", "200"});
    desk_->Xdo({"windowmove", std::to_string(ws[0]), "50", "60"});
    desk_->Xdo({"windowsize", std::to_string(ws[1]), "420", "330"});
    desk_->Xdo({"windowmove", std::to_string(ws[1]), "500", "300"});
    std::vector<Rect> outers;
    ASSERT_TRUE(PollUntil([&] {
      auto c0 = desk_->ClientRect(ws[0]), c1 = desk_->ClientRect(ws[1]);
      return c0 && c1 && c0->w == 300 && c0->x == 50 && c1->w == 420 && c1->x == 500;
    }, 5s));
    std::this_thread::sleep_for(200ms);
    for (Window w : ws) outers.push_back(desk_->OuterRect(w).value_or(Rect{}));
    desk_->RequestClose(ws[0]);
    desk_->RequestClose(ws[1]);
    ASSERT_EQ(a.Wait(15s), 0);
    ASSERT_EQ(b.Wait(15s), 0);
    auto keys = ReadSettings(config_);
    EXPECT_EQ(keys.size(), 14u) << ReadFile(config_ / "Vizo" / kSettingsName);
    const std::string got = keys["Window/Left"] + "," + keys["Window/Top"] + " " + keys["Window/Width"] + "x" +
                            keys["Window/Height"];
    EXPECT_TRUE(got == ToString(outers[0]) || got == ToString(outers[1]))
        << got << " is neither " << ToString(outers[0]) << " nor " << ToString(outers[1]);
  }
}

TEST_F(VizoE2E, TheMenuKeyOpensTheMenuOverTheWindow) {
  const Window w = StartVizo();
  ASSERT_NE(w, 0u) << VizoLog();
  ASSERT_TRUE(desk_->Xdo({"windowactivate", "--sync", std::to_string(w)}));
  desk_->MovePointer(kRestX, kRestY);  // far from the window
  desk_->Xdo({"key", "Menu"});
  Window menu = 0;
  ASSERT_TRUE(PollUntil([&] { return (menu = desk_->FindPopup()) != 0; }, 5s)) << VizoLog();
  const Rect at = desk_->ClientRect(menu).value_or(Rect{});
  const Rect client = Client();
  // At the client area's centre.
  EXPECT_EQ(at.x, client.x + client.w / 2) << ToString(at);
  EXPECT_EQ(at.y, client.y + client.h / 2) << ToString(at);
  desk_->Xdo({"key", "Escape"});
  ASSERT_TRUE(PollUntil([&] { return desk_->FindPopup() == 0; }, 5s));
  desk_->Xdo({"key", "shift+F10"});
  EXPECT_TRUE(PollUntil([&] { return desk_->FindPopup() != 0; }, 5s)) << "Shift+F10 opened no menu";
  desk_->Xdo({"key", "Escape"});
  EXPECT_EQ(CloseVizo(), 0) << VizoLog();
}

// ---- the desktop's scale

namespace {

struct ScaleCase {
  const char* name;
  std::vector<std::string> env;  // for vizo
  const char* resources;         // the X resources of the desktop, or null
  double scale;                  // what the window's layout grows by
  friend void PrintTo(const ScaleCase& c, std::ostream* os) { *os << c.name; }
};

// The pointer rests clear of a window twice the usual size.
constexpr int kScaledRestX = 900;
constexpr int kScaledRestY = 650;

}  // namespace

class VizoScaled : public VizoE2E, public ::testing::WithParamInterface<ScaleCase> {
 protected:
  void SetUp() override {
    VizoE2E::SetUp();
    if (IsSkipped() || HasFatalFailure()) return;
    extraEnv_ = GetParam().env;
    // The Xft.dpi of a desktop's settings, as xrdb leaves it on the root.
    Display* d = desk_->X();
    if (const char* r = GetParam().resources) {
      XChangeProperty(d, DefaultRootWindow(d), XA_RESOURCE_MANAGER, XA_STRING, 8, PropModeReplace,
                      reinterpret_cast<const unsigned char*>(r), static_cast<int>(std::strlen(r)));
      XSync(d, False);
    }
    desk_->MovePointer(kScaledRestX, kScaledRestY);
  }

  // Design pixels at the window's scale, rounded as the forms round them.
  int S(int pixels) const { return static_cast<int>(std::nearbyint(pixels * GetParam().scale)); }
  Rect S(const Rect& r) const { return {S(r.x), S(r.y), S(r.w), S(r.h)}; }

  // Presses the left button at one client point, drags to another and lets go.
  void Drag(int x, int y, int toX, int toY) {
    // The first move shows the controls, the second is the bar's.
    PointAt(x, y - 1);
    PointAt(x, y);
    std::this_thread::sleep_for(100ms);
    desk_->Xdo({"mousedown", "1"});
    for (int i = 1; i <= 4; ++i) {
      std::this_thread::sleep_for(20ms);
      PointAt(x + (toX - x) * i / 4, y + (toY - y) * i / 4);
    }
    std::this_thread::sleep_for(20ms);
    desk_->Xdo({"mouseup", "1"});
  }
};

// The window and its controls grow with the scale, the picture stays the
// screen's own pixels over the whole client area, and what is saved is in
// device pixels: a stored size opens as it is, not scaled again.
TEST_P(VizoScaled, TheWholeClientAreaIsTheEnginesPictureTheControlsGrowAndWhatIsSavedIsDevicePixels) {
  WriteSettings(config_, {"ZobrKurzor=0"});
  const Window w = StartVizo();
  ASSERT_NE(w, 0u) << VizoLog();
  Rect outer;
  EXPECT_TRUE(PollUntil([&] {
    outer = desk_->OuterRect(w).value_or(Rect{});
    return outer == Rect{100, 100, S(310), S(210)};
  }, 5s)) << ToString(outer) << VizoLog();
  const Rect client = Client();
  const Image want = Expected({"--crosshair", "thin"}, client, kScaledRestX, kScaledRestY);
  ASSERT_EQ(ShowsPicture(want), "") << "client " << ToString(client);

  // Ctrl+S: the client area's own pixels.
  ASSERT_TRUE(desk_->Xdo({"windowactivate", "--sync", std::to_string(w)}));
  desk_->Xdo({"key", "ctrl+s"});
  const fs::path saved = SavedPicture();
  ASSERT_FALSE(saved.empty()) << VizoLog();
  const std::optional<Image> png = ReadPng(saved);
  ASSERT_TRUE(png);
  EXPECT_EQ(Difference(*png, want), "");
  // Ctrl+C: the same pixels on the clipboard.
  if (Installed("xclip")) {
    desk_->Xdo({"key", "ctrl+c"});
    const fs::path copied = dir_ / "copied.png";
    std::optional<Image> image;
    PollUntil([&] {
      const auto r = e2e::Run({"xclip", "-o", "-selection", "clipboard", "-t", "image/png"}, desk_->Env());
      std::ofstream(copied, std::ios::binary | std::ios::trunc) << r.out;
      return r.status == 0 && (image = ReadPng(copied)).has_value();
    }, 5s);
    ASSERT_TRUE(image) << "no picture on the clipboard";
    EXPECT_EQ(Difference(*image, want), "");
  }
  ASSERT_EQ(ShowsPicture(want, 10s), "") << "the notice stays";

  // The controls over the picture, which stays exact around them.
  const Rect jas = S(kJas);
  const Rect area = S(Rect{4, 4, 41, 125});
  PointAt(client.w / 2, client.h / 2);
  PointAt(client.w / 2 + 1, client.h / 2 + 2);
  desk_->MovePointer(kScaledRestX, kScaledRestY);
  EXPECT_TRUE(PollUntil([&] {
    const Image got = desk_->Grab(Client());
    return SameOutside(got, want, area) && ControlsShown(got, want, {jas, S(kKontrast), S(kReset)});
  }, 3s)) << "the controls, or the picture beside them";
  // The brightness thumb, in the middle of its bar, has room to move.
  Drag(jas.x + jas.w / 2, jas.y + jas.h / 2, jas.x + jas.w / 2, jas.y + jas.h * 7 / 8);
  desk_->MovePointer(kScaledRestX, kScaledRestY);
  EXPECT_TRUE(PollUntil([&] { return !SameOutside(desk_->Grab(Client()), want, area); }, 3s))
      << "dragging the thumb did not change the picture";

  ASSERT_EQ(CloseVizo(), 0) << VizoLog();
  auto keys = ReadSettings(config_);
  EXPECT_NE(keys["State/Jas"], "0");
  EXPECT_EQ(keys["Window/Left"], std::to_string(outer.x));
  EXPECT_EQ(keys["Window/Top"], std::to_string(outer.y));
  EXPECT_EQ(keys["Window/Width"], std::to_string(outer.w));
  EXPECT_EQ(keys["Window/Height"], std::to_string(outer.h));

  // A place and size of the file's, as a start at scale 1 may have left them.
  WriteSettings(config_, {"ZobrKurzor=0", "Resample=0"}, {"Left=40", "Top=30", "Width=520", "Height=400"});
  const Window again = StartVizo();
  ASSERT_NE(again, 0u) << VizoLog();
  EXPECT_TRUE(PollUntil([&] {
    outer = desk_->OuterRect(again).value_or(Rect{});
    return outer == Rect{40, 30, 520, 400};
  }, 5s)) << ToString(outer);
  EXPECT_EQ(ShowsPicture(Expected({"--filter", "nearest", "--crosshair", "thin"}, Client(), kScaledRestX,
                                  kScaledRestY)),
            "");
  ASSERT_EQ(CloseVizo(), 0) << VizoLog();
  keys = ReadSettings(config_);
  EXPECT_EQ(keys["Window/Left"], "40");
  EXPECT_EQ(keys["Window/Top"], "30");
  EXPECT_EQ(keys["Window/Width"], "520");
  EXPECT_EQ(keys["Window/Height"], "400");
}

INSTANTIATE_TEST_SUITE_P(
    Scales, VizoScaled,
    ::testing::Values(ScaleCase{"QtScaleFactor1_5", {"QT_SCALE_FACTOR=1.5"}, nullptr, 1.5},
                      ScaleCase{"QtScaleFactor2", {"QT_SCALE_FACTOR=2"}, nullptr, 2.0},
                      ScaleCase{"XftDpi192", {}, "Xft.antialias:\t1\nXft.dpi:\t192\n", 2.0},
                      ScaleCase{"ScreenFactor1_5", {"QT_SCREEN_SCALE_FACTORS=1.5"}, nullptr, 1.5}),
    [](const auto& info) { return std::string(info.param.name); });
