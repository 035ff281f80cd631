// Qt in device pixels whatever scale the desktop asks for: DeviceDpiFor,
// UseDevicePixels, RestoreScaleEnvironment.
//
// Qt's own scaling would lay the window out in logical pixels and stretch
// its backing store, a picture of the screen included, to the screen's. So
// Qt's scaling is off, and the factor asked of it goes into the DPI that Qt
// makes its text and style metrics for instead; the forms scale the window's
// design size by the same DPI (NativeWindow::PixelsPerInch).
#include <QGuiApplication>
#include <QScreen>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <string_view>

#include "platform/qt/QtPlatform.h"
#include "platform/qt/qt_scaling.h"

namespace vizo::platform {
namespace {

// From half to ten times the usual: beyond that a window could not be shown.
constexpr int kLeastDpi = 48;
constexpr int kMostDpi = 960;

std::string_view Trimmed(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.remove_suffix(1);
  return s;
}

// A factor as Qt takes it: a positive number and nothing else; nullopt otherwise.
std::optional<double> Factor(std::string_view text) {
  text = Trimmed(text);
  double v = 0;
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), v);
  if (text.empty() || ec != std::errc() || end != text.data() + text.size() || !std::isfinite(v) || v <= 0) {
    return std::nullopt;
  }
  return v;
}

// The primary screen's entry of QT_SCREEN_SCALE_FACTORS: by name
// ("eDP-1=1.5;HDMI-1=1"), or the first of a plain list ("1.5;1"), since the
// primary screen is the first Qt lists.
std::optional<double> PrimaryFactor(std::string_view list, const std::string& primary) {
  size_t index = 0;
  while (true) {
    const size_t end = std::min(list.find(';'), list.size());
    const std::string_view spec = list.substr(0, end);
    const size_t eq = spec.rfind('=');
    if (eq != std::string_view::npos && eq > 0) {
      if (!primary.empty() && Trimmed(spec.substr(0, eq)) == primary) return Factor(spec.substr(eq + 1));
    } else if (index == 0) {
      if (auto f = Factor(spec)) return f;
    }
    if (end == list.size()) return std::nullopt;
    list.remove_prefix(end + 1);
    ++index;
  }
}

std::optional<std::string> Env(const char* name) {
  const char* v = std::getenv(name);
  if (!v) return std::nullopt;
  return std::string(v);
}

// The variables UseDevicePixels changes, as the user had them.
constexpr const char* kTouched[] = {"QT_ENABLE_HIGHDPI_SCALING", "QT_SCALE_FACTOR", "QT_SCREEN_SCALE_FACTORS",
                                    "QT_FONT_DPI"};
struct Saved {
  bool taken = false;
  std::optional<std::string> values[std::size(kTouched)];
};
Saved& UserEnvironment() {
  static Saved saved;
  return saved;
}

}  // namespace

int ParseDpi(std::string_view text) {
  text = Trimmed(text);
  int v = 0;
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), v);
  return ec == std::errc() && end == text.data() + text.size() && v > 0 ? v : 0;
}

std::optional<int> DeviceDpiFor(const QtScaleRequest& request) {
  std::optional<double> global = request.scaleFactor ? Factor(*request.scaleFactor) : std::nullopt;
  std::optional<double> screen =
      request.screenFactors ? PrimaryFactor(*request.screenFactors, request.primaryScreen) : std::nullopt;
  if (!global && !screen) return std::nullopt;
  // As Qt's own scaling shows it: a screen's factor stands for the one the
  // DPI would give, the global factor multiplies either.
  const double dpi = (screen ? 96.0 * *screen : request.baseDpi) * global.value_or(1.0);
  return static_cast<int>(std::clamp(std::lround(dpi), long{kLeastDpi}, long{kMostDpi}));
}

void UseDevicePixels(bool x11) {
  Saved& saved = UserEnvironment();
  if (!saved.taken) {
    for (size_t i = 0; i < std::size(kTouched); ++i) saved.values[i] = Env(kTouched[i]);
    saved.taken = true;
  }
  QtScaleRequest request;
  request.scaleFactor = Env("QT_SCALE_FACTOR");
  request.screenFactors = Env("QT_SCREEN_SCALE_FACTORS");
  if (request.scaleFactor || request.screenFactors) {
    const X11ScaleHints hints = x11 ? ReadX11ScaleHints() : X11ScaleHints{};
    const int fontDpi = ParseDpi(Env("QT_FONT_DPI").value_or(""));
    request.baseDpi = fontDpi > 0 ? fontDpi : hints.xftDpi > 0 ? hints.xftDpi : 96;
    request.primaryScreen = hints.primaryScreen;
  }
  if (const auto dpi = DeviceDpiFor(request)) qputenv("QT_FONT_DPI", QByteArray::number(*dpi));
  qunsetenv("QT_SCALE_FACTOR");
  qunsetenv("QT_SCREEN_SCALE_FACTORS");
  qputenv("QT_ENABLE_HIGHDPI_SCALING", "0");
}

void RestoreScaleEnvironment() {
  Saved& saved = UserEnvironment();
  if (!saved.taken) return;
  // Qt reads the font DPI once, when it first works out a screen's: that
  // happens here at the latest.
  if (QScreen* screen = QGuiApplication::primaryScreen()) (void)screen->logicalDotsPerInch();
  for (size_t i = 0; i < std::size(kTouched); ++i) {
    if (saved.values[i]) {
      qputenv(kTouched[i], QByteArray::fromStdString(*saved.values[i]));
    } else {
      qunsetenv(kTouched[i]);
    }
  }
  saved.taken = false;
}

}  // namespace vizo::platform
