// The vizo-frame command line. Other tools drive vizo-frame, so the options
// and their meaning stay as they are.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "image/Dib.h"
#include "image/View.h"
#include "platform/Platform.h"

namespace vizo::app {

// Sizes beyond these are refused before anything is allocated: a 16384 x 16384
// picture already takes a gigabyte of pixel words.
constexpr int32_t kMaxScreenSide = 16384;
constexpr int32_t kMaxClientSide = 16384;
// The largest cursor the overlay draws whole.
constexpr int32_t kMaxCursorSide = 1024;

enum class Filter { Nearest, Bilinear };
enum class Crosshair { Off, Thin, Bold };

struct FrameOptions {
  std::string screen;
  TPoint pointer;
  TSize client;
  std::string out;
  int32_t zoom = 4;
  Filter filter = Filter::Bilinear;
  bool fisheye = false;
  bool grid = false;
  int32_t brightness = 0;
  int32_t contrast = 0;
  TView view = TView::Normal;
  Crosshair crosshair = Crosshair::Off;
  std::optional<std::string> cursor;
  TPoint hotspot;  // 0,0 unless --hotspot is given
  // The rectangle the capture is kept on; the whole screen picture when absent.
  std::optional<platform::WindowRect> display;
};

struct ParseResult {
  enum class Kind { Run, Help, Version, Error };
  Kind kind = Kind::Error;
  FrameOptions options;  // for Run
  std::string error;     // for Error: one line, without the program name
};

// args are the arguments after the program name.
ParseResult ParseArgs(const std::vector<std::string>& args);

// The whole argument as a signed 32-bit decimal integer: an optional sign and
// digits, nothing else, no overflow.
std::optional<int32_t> ParseInt32(std::string_view text);

// True when the output goes out as PNG rather than PPM: the name ends in .png,
// in any letter case.
bool WantsPng(std::string_view path);

// The text of --help.
extern const char kUsage[];

}  // namespace vizo::app
