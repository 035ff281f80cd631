// The real Linux program, build/vizo, on a private headless Wayland desktop:
// the screen through the ScreenCast portal and PipeWire, the pointer from the
// stream's cursor metadata. The test moves the pointer through the
// compositor's remote-desktop interface, shows a window of known pixels under
// it, and reads the magnifier's window back through a screen cast of its own.
#include <gtest/gtest.h>

#include <QCoreApplication>

// Qt before Xlib, whose macros break Qt's headers.
#include "wayland/mutter_remote.h"

#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

#include "platform/wayland/pipewire_stream.h"
#include "qt/desktop.h"
#include "wayland/wayland_session.h"

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using vizo::e2e::Desktop;
using vizo::e2e::Image;
using vizo::e2e::PollUntil;
using vizo::e2e::Process;
using vizo::e2e::Rect;
using vizo::wayland_e2e::Compositor;
using vizo::wayland_e2e::MutterRemote;
using vizo::wayland_e2e::WaylandSession;
namespace e2e = vizo::e2e;

namespace {

constexpr const char* kSettingsName = "Vizo_84a9.ini";
constexpr const char* kTokenName = "screencast.token";
// The window's default size, which on Wayland is its client area.
constexpr int kClientW = 310;
constexpr int kClientH = 210;

std::string ReadFile(const fs::path& p) {
  std::ifstream f(p, std::ios::binary);
  std::ostringstream s;
  s << f.rdbuf();
  return s.str();
}

std::string NewToken() {
  std::string t = ReadFile("/proc/sys/kernel/random/uuid");
  while (!t.empty() && (t.back() == '\n' || t.back() == '\r')) t.pop_back();
  return t;
}

// Channels at most tolerance apart.
bool Near(uint32_t a, uint32_t b, int tolerance) {
  for (int shift = 0; shift < 24; shift += 8) {
    const int d = static_cast<int>((a >> shift) & 0xFF) - static_cast<int>((b >> shift) & 0xFF);
    if (d > tolerance || d < -tolerance) return false;
  }
  return true;
}

// The box around the pixels of a grab (every second one, each way) that
// differ from what reference(x, y) says was there; x1 < 0 where none does.
struct Box {
  int x0, y0, x1, y1;
};
template <class Reference>
Box ChangedBox(const Image& g, const Reference& reference) {
  Box b{g.width, g.height, -1, -1};
  for (int y = 0; y < g.height; y += 2) {
    for (int x = 0; x < g.width; x += 2) {
      if (g.At(x, y) != reference(x, y)) {
        b = {std::min(b.x0, x), std::min(b.y0, y), std::max(b.x1, x), std::max(b.y1, y)};
      }
    }
  }
  return b;
}

bool SameAt(const Image& big, const Image& small, int x0, int y0, int tolerance = 0) {
  if (tolerance > 0) {
    for (int y = 0; y < small.height; ++y) {
      for (int x = 0; x < small.width; ++x) {
        if (!Near(big.At(x0 + x, y0 + y), small.At(x, y), tolerance)) return false;
      }
    }
    return true;
  }
  for (int y = 0; y < small.height; ++y) {
    for (int x = 0; x < small.width; ++x) {
      if (big.At(x0 + x, y0 + y) != small.At(x, y)) return false;
    }
  }
  return true;
}

class WaylandE2E : public ::testing::Test {
 protected:
  void Up(Compositor compositor) {
    if (auto why = WaylandSession::Unavailable(compositor)) GTEST_SKIP() << *why;
    session_ = std::make_unique<WaylandSession>(compositor);
    ASSERT_EQ(session_->Problem(), "");
    config_ = session_->Home() / ".config";
  }

  // Mutter with the test's pointer, eyes and the pattern on the screen.
  void UpWithPattern(bool pattern = true) {
    Up(Compositor::Mutter);
    if (IsSkipped() || HasFatalFailure()) return;
    ::setenv("XDG_RUNTIME_DIR", (session_->Dir() / "run").c_str(), 1);
    remote_ = std::make_unique<MutterRemote>(session_->BusAddress());
    ASSERT_EQ(remote_->Problem(), "") << session_->Logs();
    if (!pattern) return;
    pattern_ = Process::Start(Command({VIZO_PATTERN_EXE}), {}, (session_->Dir() / "logs" / "pattern.log").string());
    ASSERT_TRUE(PollUntil([&] {
      remote_->Pump(20);
      const auto g = remote_->Grab();
      return g && g->At(7, 5) == e2e::PatternPixel(7, 5) && g->At(1900, 1000) == e2e::PatternPixel(1900, 1000);
    }, 10s)) << "the pattern did not show\n" << ReadFile(session_->Dir() / "logs" / "pattern.log");
  }

  void TearDown() override {
    vizo_.Kill();
    pattern_.Kill();
    remote_.reset();
    session_.reset();
  }

  // argv in the session's own clean environment.
  std::vector<std::string> Command(const std::vector<std::string>& argv,
                                   const std::vector<std::string>& extra = {}) const {
    std::vector<std::string> c = {"env", "-i"};
    for (const auto& e : session_->Env()) c.push_back(e);
    for (const auto& e : extra) c.push_back(e);
    c.insert(c.end(), argv.begin(), argv.end());
    return c;
  }

  void WriteSettings(const std::vector<std::string>& stateLines) {
    fs::create_directories(config_ / "Vizo");
    std::ofstream f(config_ / "Vizo" / kSettingsName, std::ios::binary);
    f << "[Window]\r\n[State]\r\n";
    for (const auto& l : stateLines) f << l << "\r\n";
  }

  // A permission the desktop knows, as if the user had allowed it once, and
  // the token Vizo keeps for it.
  std::string SeedPermission() {
    const std::string token = NewToken();
    const auto r = e2e::Run(Command({"python3", VIZO_SEED_PERMISSION, token}), {}, 10s);
    EXPECT_EQ(r.status, 0) << r.out;
    fs::create_directories(config_ / "Vizo");
    std::ofstream(config_ / "Vizo" / kTokenName) << token << "\n";
    return token;
  }

  void StartVizo() {
    vizo_ = Process::Start(
        Command({VIZO_EXE}, {"LSAN_OPTIONS=suppressions=" VIZO_LSAN_SUPPRESSIONS ":print_suppressions=0"}), {},
        (session_->Dir() / "logs" / "vizo.log").string());
  }
  std::string VizoLog() const { return ReadFile(session_->Dir() / "logs" / "vizo.log"); }

  // The screen as vizo-frame's input: the pattern, unless a test set another.
  const fs::path& PatternPicture() {
    if (patternPpm_.empty()) {
      Image screen;
      screen.width = WaylandSession::kWidth;
      screen.height = WaylandSession::kHeight;
      screen.pixels.resize(static_cast<size_t>(screen.width) * screen.height);
      for (int y = 0; y < screen.height; ++y) {
        for (int x = 0; x < screen.width; ++x) screen.pixels[static_cast<size_t>(y) * screen.width + x] = e2e::PatternPixel(x, y);
      }
      patternPpm_ = session_->Dir() / "pattern.ppm";
      Desktop::WritePpm(patternPpm_, screen);
    }
    return patternPpm_;
  }

  // What vizo-frame paints into the client area for the pointer at p.
  Image Expected(const std::vector<std::string>& options, int px, int py) {
    const fs::path out = session_->Dir() / "expected.ppm";
    std::vector<std::string> argv = {VIZO_FRAME_EXE, "--screen", PatternPicture().string(), "--pointer",
                                     std::to_string(px) + "," + std::to_string(py), "--client",
                                     std::to_string(kClientW) + "," + std::to_string(kClientH), "--out", out.string()};
    argv.insert(argv.end(), options.begin(), options.end());
    const auto r = e2e::Run(argv, {});
    EXPECT_EQ(r.status, 0) << r.out;
    auto image = Desktop::ReadPpm(out);
    return image ? e2e::Crop(*image, 0, 0, kClientW, kClientH) : Image{};
  }

  // Where the screen shows want, searched where it differs from the pattern
  // (the magnifier's window); nullopt when nowhere within the timeout.
  // Generous: a program under the sanitizers on a busy machine starts slowly.
  std::optional<Rect> FindPicture(const Image& want, std::chrono::milliseconds timeout = 25s) {
    std::optional<Rect> found;
    PollUntil([&] {
      remote_->Pump(10);
      const auto g = remote_->Grab();
      if (!g) return false;
      last_ = *g;
      const auto [x0, y0, x1, y1] = ChangedBox(*g, [](int x, int y) { return e2e::PatternPixel(x, y); });
      if (x1 < 0) return false;
      for (int y = std::max(0, y0 - 2); y + want.height <= std::min(g->height, y1 + 2); ++y) {
        for (int x = std::max(0, x0 - 2); x + want.width <= std::min(g->width, x1 + 2); ++x) {
          if (g->At(x, y) == want.At(0, 0) && SameAt(*g, want, x, y)) {
            found = Rect{x, y, want.width, want.height};
            return true;
          }
        }
      }
      return false;
    }, timeout);
    if (!found && last_.width > 0) {
      Desktop::WritePpm(session_->Dir() / "got.ppm", last_);
      fs::create_directories("/tmp/vizo-wayland-artifacts");
      std::error_code ec;
      fs::copy_file(session_->Dir() / "got.ppm", "/tmp/vizo-wayland-artifacts/" + Name() + "-got.ppm",
                    fs::copy_options::overwrite_existing, ec);
      Desktop::WritePpm("/tmp/vizo-wayland-artifacts/" + Name() + "-want.ppm", want);
    }
    return found;
  }

  static std::string Name() {
    std::string n = ::testing::UnitTest::GetInstance()->current_test_info()->name();
    std::replace(n.begin(), n.end(), '/', '-');
    return n;
  }

  std::unique_ptr<WaylandSession> session_;
  std::unique_ptr<MutterRemote> remote_;
  fs::path config_;
  fs::path patternPpm_;
  Process pattern_;
  Process vizo_;
  Image last_;
};

struct PictureCase {
  const char* name;
  std::vector<std::string> settings;  // [State] lines besides ZobrKurzor=0
  std::vector<std::string> frame;     // vizo-frame's options for the same picture
};

class WaylandPicture : public WaylandE2E, public ::testing::WithParamInterface<PictureCase> {};

}  // namespace

// The picture follows the injected pointer exactly: the pattern has no two
// places alike, so a pointer read one pixel off shows as another picture.
TEST_P(WaylandPicture, FollowsThePointerAndEqualsTheEngine) {
  UpWithPattern();
  if (IsSkipped() || HasFatalFailure()) return;
  const PictureCase& c = GetParam();
  auto lines = c.settings;
  lines.push_back("ZobrKurzor=0");
  WriteSettings(lines);
  SeedPermission();
  struct At { int x, y; };
  // Inside, and two corners, where the capture is clamped to the monitor; all
  // far from the top left, where the compositor puts the window.
  const At points[] = {{1200, 700}, {WaylandSession::kWidth - 2, 1}, {1, WaylandSession::kHeight - 1}};
  ASSERT_TRUE(remote_->MovePointer(points[0].x, points[0].y));
  StartVizo();
  std::optional<Rect> window;
  for (const At& p : points) {
    ASSERT_TRUE(remote_->MovePointer(p.x, p.y));
    const Image want = Expected(c.frame, p.x, p.y);
    const auto at = FindPicture(want);
    ASSERT_TRUE(at) << "pointer " << p.x << "," << p.y << ": the magnifier does not show the engine's picture"
                    << (vizo_.Running() ? "" : " (it ended)") << "\n"
                    << VizoLog() << session_->Logs();
    if (window) {
      EXPECT_EQ(*at, *window) << "the window moved";
    }
    window = at;
  }
}

INSTANTIATE_TEST_SUITE_P(
    Modes, WaylandPicture,
    ::testing::Values(PictureCase{"Bilinear4x", {}, {"--crosshair", "thin"}},
                      PictureCase{"Nearest16x", {"Zoom4x=0", "Resample=0"}, {"--zoom", "16", "--filter", "nearest", "--crosshair", "thin"}},
                      PictureCase{"FishEye", {"ROko=1", "Kriz=0"}, {"--fisheye"}}),
    [](const auto& info) { return std::string(info.param.name); });

// The cursor image of the metadata is blended into the picture where the
// metadata puts the pointer. The compositor sends the image of its own
// cursor (over no window) only, so the screen here is its plain background.
TEST_F(WaylandE2E, BlendsTheCursorOfTheMetadataAtThePointer) {
  UpWithPattern(false);
  if (IsSkipped() || HasFatalFailure()) return;
  WriteSettings({"Resample=0"});
  SeedPermission();
  const int px = 1200, py = 700;
  ASSERT_TRUE(remote_->MovePointer(px - 10, py - 10));
  remote_->Pump(50);
  ASSERT_TRUE(remote_->MovePointer(px, py));
  remote_->Pump(50);
  const auto cursor = remote_->CursorNow();
  ASSERT_TRUE(cursor) << "the compositor sent no cursor image\n" << session_->Logs();
  // The screen as the compositor shows it, once it has settled (no new
  // picture for a while). Its background is dithered anew in each picture, a
  // step of a channel here or there: the comparison allows for that much.
  constexpr int kDither = 2;
  PollUntil([&] {
    const uint64_t frames = remote_->Stream()->Stats().frames;
    remote_->Pump(300);
    return remote_->Stream()->Stats().frames == frames;
  }, 10s);
  const auto screen = remote_->Grab();
  ASSERT_TRUE(screen);
  patternPpm_ = session_->Dir() / "screen.ppm";
  Desktop::WritePpm(patternPpm_, *screen);
  StartVizo();
  const Image without = Expected({"--filter", "nearest", "--crosshair", "thin"}, px, py);
  // The cursor's box in the client area: the capture's centre is the pointer
  // (shifted one right at 4x), where the hotspot goes; 4 pixels a pixel.
  const int cw = (kClientW + 8) / 4, ch = (kClientH + 8) / 4;
  const Rect box{4 * (cw / 2 - cursor->Hotspot.X), 4 * (ch / 2 - cursor->Hotspot.Y), 4 * cursor->Width,
                 4 * cursor->Height};
  auto inBox = [&](int x, int y) {
    return x >= box.x - 4 && x < box.x + box.w + 4 && y >= box.y - 4 && y < box.y + box.h + 4;
  };
  // The window: where the top row of the picture (far above the cursor)
  // shows, looked for only where the screen changed since the program started.
  const Image top = e2e::Crop(without, 0, 0, without.width, 1);
  std::string verdict = "no window showing the picture";
  bool shown = false;
  PollUntil([&] {
    remote_->Pump(10);
    const auto g = remote_->Grab();
    if (!g) return false;
    last_ = *g;
    const auto [x0, y0, x1, y1] = ChangedBox(*g, [&](int x, int y) { return screen->At(x, y); });
    for (int y = std::max(0, y0 - 2); y + kClientH <= std::min(g->height, y1 + 2); ++y) {
      for (int x = std::max(0, x0 - 2); x + kClientW <= std::min(g->width, x1 + 2); ++x) {
        if (!Near(g->At(x, y), top.At(0, 0), kDither) || !SameAt(*g, top, x, y, kDither)) continue;
        int outside = 0, inside = 0;
        for (int cy = 0; cy < kClientH; ++cy) {
          for (int cx = 0; cx < kClientW; ++cx) {
            const bool differs = !Near(g->At(x + cx, y + cy), without.At(cx, cy), kDither);
            if (inBox(cx, cy)) {
              inside += differs;
            } else {
              outside += differs;
            }
          }
        }
        verdict = std::to_string(outside) + " pixels differ outside the cursor's box, " + std::to_string(inside) +
                  " inside";
        shown = outside == 0 && inside > 0;
        if (shown) return true;
      }
    }
    return false;
  }, 25s);
  if (!shown && last_.width > 0) {
    fs::create_directories("/tmp/vizo-wayland-artifacts");
    Desktop::WritePpm("/tmp/vizo-wayland-artifacts/" + Name() + "-got.ppm", last_);
    Desktop::WritePpm("/tmp/vizo-wayland-artifacts/" + Name() + "-screen.ppm", *screen);
    Desktop::WritePpm("/tmp/vizo-wayland-artifacts/" + Name() + "-want.ppm", without);
  }
  EXPECT_TRUE(shown) << verdict << " (cursor " << cursor->Width << "x" << cursor->Height << ", hotspot "
                     << cursor->Hotspot.X << "," << cursor->Hotspot.Y << ")\n" << VizoLog();
}

// The permission is kept: the token the desktop hands out replaces the one
// used up, and the next start is let in with it, without a dialog.
TEST_F(WaylandE2E, KeepsThePermissionForTheNextStart) {
  UpWithPattern();
  if (IsSkipped() || HasFatalFailure()) return;
  WriteSettings({"ZobrKurzor=0"});
  const std::string seeded = SeedPermission();
  ASSERT_TRUE(remote_->MovePointer(1200, 700));
  const Image want = Expected({"--crosshair", "thin"}, 1200, 700);
  StartVizo();
  const auto at = FindPicture(want);
  ASSERT_TRUE(at) << VizoLog() << session_->Logs();
  const fs::path tokenFile = config_ / "Vizo" / kTokenName;
  std::string token = ReadFile(tokenFile);
  ASSERT_FALSE(token.empty());
  EXPECT_EQ(token.back(), '\n');
  token.pop_back();
  EXPECT_NE(token, "");
  EXPECT_EQ(fs::status(tokenFile).permissions() & fs::perms::all, fs::perms::owner_read | fs::perms::owner_write);
  vizo_.Kill();
  // Whatever the desktop did with the old token, the kept one lets in: the
  // new program shows the pointer's new place.
  ASSERT_TRUE(remote_->MovePointer(1500, 400));
  const Image there = Expected({"--crosshair", "thin"}, 1500, 400);
  const uint64_t framesBefore = remote_->Stream()->Stats().frames;
  StartVizo();
  EXPECT_TRUE(FindPicture(there)) << "no picture with the kept token " << token << " (seeded " << seeded << "); "
                                  << remote_->Stream()->Stats().frames - framesBefore << " pictures meanwhile\n"
                                  << VizoLog() << session_->Logs();
  // The settings file is not where the token lives: the first program's end
  // (SIGTERM, as closing) wrote the settings, and nothing of the token.
  const std::string settings = ReadFile(config_ / "Vizo" / kSettingsName);
  EXPECT_NE(settings.find("ZobrKurzor=0"), std::string::npos) << settings;
  EXPECT_EQ(settings.find(token), std::string::npos) << settings;
  EXPECT_EQ(settings.find("[Vizo]"), std::string::npos) << settings;
}

// Without a kept permission the desktop asks; a dismissed dialog is a refusal,
// said in one line, and the program ends with status 1.
TEST_F(WaylandE2E, ARefusedPermissionIsOneLineAndStatusOne) {
  UpWithPattern();
  if (IsSkipped() || HasFatalFailure()) return;
  StartVizo();
  // The dialog takes the keyboard once it shows: Escape dismisses it.
  std::optional<int> status;
  PollUntil([&] {
    remote_->PressKey(1);
    status = vizo_.Wait(300ms);
    return status.has_value();
  }, 20s);
  ASSERT_TRUE(status) << "still running\n" << VizoLog() << session_->Logs();
  EXPECT_EQ(*status, 1);
  const std::string log = VizoLog();
  EXPECT_EQ(log, "vizo: cannot magnify: the permission to read the screen was refused.\n");
  EXPECT_FALSE(fs::exists(config_ / "Vizo" / kTokenName));
}

// A compositor whose portal cannot send the pointer with the picture (wlroots:
// hidden and embedded only) leaves no way to follow the pointer: the program
// says which capability is missing and ends with status 1.
TEST_F(WaylandE2E, WithoutCursorMetadataSaysWhyAndEnds) {
  Up(Compositor::Sway);
  if (IsSkipped() || HasFatalFailure()) return;
  StartVizo();
  const auto status = vizo_.Wait(20s);
  ASSERT_TRUE(status) << "still running\n" << VizoLog() << session_->Logs();
  EXPECT_EQ(*status, 1);
  const std::string log = VizoLog();
  EXPECT_EQ(std::count(log.begin(), log.end(), '\n'), 1) << log;
  EXPECT_EQ(log.rfind("vizo: cannot magnify: the desktop's screen cast portal does not send the pointer", 0), 0u) << log;
  EXPECT_NE(log.find("\"metadata\"; it offers: hidden, embedded)"), std::string::npos) << log;
}

// Figures, not a test (run it with --gtest_also_run_disabled_tests): how soon
// the magnifier's window shows a pointer move, read back through the
// compositor's own screen cast, and how many pictures a second arrive.
TEST_F(WaylandE2E, DISABLED_MeasureLatencyAndRate) {
  UpWithPattern();
  if (IsSkipped() || HasFatalFailure()) return;
  WriteSettings({"ZobrKurzor=0"});
  SeedPermission();
  const int ax = 1200, ay = 700, bx = 1500, by = 400;
  const Image a = Expected({"--crosshair", "thin"}, ax, ay);
  const Image b = Expected({"--crosshair", "thin"}, bx, by);
  ASSERT_TRUE(remote_->MovePointer(ax, ay));
  const auto start = std::chrono::steady_clock::now();
  StartVizo();
  const auto at = FindPicture(a, 15s);
  ASSERT_TRUE(at) << VizoLog();
  const double startMs = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
  std::vector<double> ms;
  for (int i = 0; i < 20; ++i) {
    const bool toB = i % 2 == 0;
    const Image& want = toB ? b : a;
    ASSERT_TRUE(remote_->MovePointer(toB ? bx : ax, toB ? by : ay));
    const auto t0 = std::chrono::steady_clock::now();
    uint64_t seen = remote_->Stream()->Stats().frames;
    const bool shown = PollUntil([&] {
      remote_->Pump(1);
      // Only new pictures: reading one back takes a while itself.
      if (remote_->Stream()->Stats().frames == seen) return false;
      seen = remote_->Stream()->Stats().frames;
      const auto g = remote_->Grab();
      return g && SameAt(*g, want, at->x, at->y);
    }, 5s);
    ASSERT_TRUE(shown);
    ms.push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count());
    remote_->Pump(150);
  }
  std::sort(ms.begin(), ms.end());
  // Pictures a second while the pointer keeps moving.
  const uint64_t before = remote_->Stream()->Stats().frames;
  const auto t0 = std::chrono::steady_clock::now();
  for (int i = 0; i < 300; ++i) {
    remote_->MovePointer(1000 + (i % 40) * 5, 600 + (i % 20) * 5);
    remote_->Pump(10);
  }
  const double secs = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
  const double rate = static_cast<double>(remote_->Stream()->Stats().frames - before) / secs;
  std::printf("start to first picture %.0f ms; pointer move to picture: median %.0f ms, min %.0f, max %.0f "
              "(%zu moves); pictures a second while moving: %.1f\n",
              startMs, ms[ms.size() / 2], ms.front(), ms.back(), ms.size(), rate);
}

int main(int argc, char** argv) {
  ::testing::InitGoogleTest(&argc, argv);
  bool listing = false;
  for (int i = 1; i < argc; ++i) listing = listing || std::string(argv[i]) == "--gtest_list_tests";
  if (!listing) {
    std::string why;
    if (!vizo::wayland_e2e::DropRoot(why)) {
      std::printf("%s\n", why.c_str());
      return 1;
    }
  }
  QCoreApplication app(argc, argv);
  return RUN_ALL_TESTS();
}
