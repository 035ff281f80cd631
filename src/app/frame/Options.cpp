/*
 * Turns the vizo-frame arguments into a checked FrameOptions, or into a request for help or the
 * version, or into an error message. ParseArgs walks the arguments once, looks each option up in a
 * table, converts its value with the small parsers and stops at the first problem. Rules that
 * involve several options are checked after the walk, so the order of options does not matter to
 * them. Nothing here opens a file or prints.
 */
#include "app/frame/Options.h"

#include <cctype>
#include <charconv>
#include <set>
#include <utility>

namespace vizo::app {

// A plain literal, tied to the parser by nothing but care: a change to kOptions, to an accepted
// value or to a limit has to be repeated here by hand.
const char kUsage[] = R"(Usage: vizo-frame --screen SCREEN.ppm --pointer X,Y --client W,H --out OUT.ppm
                  [--zoom 4|16] [--filter nearest|bilinear] [--fisheye] [--grid]
                  [--brightness N] [--contrast N]
                  [--view normal|invert|grey|protanopia|deuteranopia|tritanopia|achromatopsia]
                  [--crosshair off|thin|bold]
                  [--cursor CURSOR.pam --hotspot X,Y]
                  [--display X,Y,W,H]

Runs one frame of the magnifier with a still picture as the screen and writes
the whole output buffer.

  --screen FILE       the primary display: binary PPM (P6, maxval 255),
                      at most 16384 x 16384; pixels beyond it read as black
  --pointer X,Y       the pointer as the system reports it; may lie off the display
  --client W,H        the window's client area, each side 1 to 16384
  --out FILE          the output buffer, (W + 2z) x (H + 2z) for zoom z: binary PPM,
                      or PNG when FILE ends in .png; written only when all went well
  --zoom 4|16         the zoom factor (default 4)
  --filter nearest|bilinear
                      pixel repetition or bilinear resampling (default bilinear)
  --fisheye           the fish-eye lens; works at zoom 4 only
  --grid              the pixel grid between the enlarged pixels; drawn with
                      --filter nearest only, as in the window
  --brightness N      the brightness setting, a whole number (default 0;
                      the window's control runs from -20 to 20)
  --contrast N        the contrast setting, likewise
  --view NAME         the colour view after brightness and contrast: normal
                      (default), invert, grey, or a simulation of protanopia,
                      deuteranopia, tritanopia or achromatopsia
  --crosshair off|thin|bold
                      the inverting crosshair (default off)
  --cursor FILE       draw this cursor at the pointer: PAM (P7, DEPTH 4, MAXVAL 255,
                      TUPLTYPE RGB_ALPHA), at most 1024 x 1024; alpha 0 is transparent
  --hotspot X,Y       the cursor pixel that sits at the pointer (default 0,0)
  --display X,Y,W,H   the rectangle of the screen picture that the capture is
                      kept on: the primary display, or the monitor under the
                      pointer (default: the whole picture, 0,0 and its size)
  --help              show this text
  --version           show the version

Exit status: 0 on success; 2 on any error, reported in one line on standard
error, and then the output file is neither created nor changed.
)";

namespace {

// Identifies an option independently of its spelling: it is the key of the duplicate check and
// selects the conversion in ParseArgs.
enum class Opt {
  Screen, Pointer, Client, Out, Zoom, Filter, Fisheye, Grid, Brightness, Contrast, Crosshair, Cursor, Hotspot, Display, View
};

struct OptName {
  const char* name;
  Opt opt;
  // False for a bare switch, which is handled before any value is fetched and so never eats the
  // next argument.
  bool takesValue;
};

// An option absent from this table is reported as unknown. A new row also needs a case in the
// switch of ParseArgs, or, without a value, its own handling where the switches are set.
constexpr OptName kOptions[] = {
    {"--screen", Opt::Screen, true},         {"--pointer", Opt::Pointer, true},
    {"--client", Opt::Client, true},         {"--out", Opt::Out, true},
    {"--zoom", Opt::Zoom, true},             {"--filter", Opt::Filter, true},
    {"--fisheye", Opt::Fisheye, false},      {"--grid", Opt::Grid, false},
    {"--brightness", Opt::Brightness, true},
    {"--contrast", Opt::Contrast, true},     {"--crosshair", Opt::Crosshair, true},
    {"--cursor", Opt::Cursor, true},         {"--hotspot", Opt::Hotspot, true},
    {"--display", Opt::Display, true},
    {"--view", Opt::View, true},
};

// substr clamps the length, so an s shorter than the prefix just compares unequal.
bool StartsWith(std::string_view s, std::string_view prefix) { return s.substr(0, prefix.size()) == prefix; }

// Splits at the first comma only. In "1,2,3" the second half is "2,3", which ParseInt32 refuses,
// so extra numbers are an error; a missing half is empty and refused too.
std::optional<TPoint> ParsePair(std::string_view text) {
  const size_t comma = text.find(',');
  if (comma == std::string_view::npos) return std::nullopt;
  const std::optional<int32_t> x = ParseInt32(text.substr(0, comma));
  const std::optional<int32_t> y = ParseInt32(text.substr(comma + 1));
  if (!x || !y) return std::nullopt;
  return TPoint{*x, *y};
}

ParseResult Fail(std::string message) {
  ParseResult r;
  r.kind = ParseResult::Kind::Error;
  r.error = std::move(message);
  return r;
}

std::string Quoted(std::string_view s) {
  std::string q;
  q.reserve(s.size() + 2);
  q += '\'';
  q += s;
  q += '\'';
  return q;
}

}  // namespace

// Accepts the whole text or nothing: an optional sign, then digits. "+5" gives 5 and "-7" gives
// -7, while "", "-", " 5" and "5x" give no value.
std::optional<int32_t> ParseInt32(std::string_view text) {
  // from_chars takes a leading '-' but no '+', and no second sign after either.
  const bool plus = !text.empty() && text[0] == '+';
  if (plus) text.remove_prefix(1);
  // A '-' is skipped only when no '+' was removed, so in "+-5" the '-' meets the digit test and
  // fails.
  const size_t firstDigit = !plus && !text.empty() && text[0] == '-' ? 1 : 0;
  if (firstDigit >= text.size()) return std::nullopt;
  for (size_t i = firstDigit; i < text.size(); ++i) {
    if (!std::isdigit(static_cast<unsigned char>(text[i]))) return std::nullopt;
  }
  int32_t value = 0;
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  // The digits are known to be good by now, so what from_chars can still report is range:
  // 2147483648 is refused, -2147483648 is accepted.
  if (ec != std::errc() || end != text.data() + text.size()) return std::nullopt;
  return value;
}

// Looks at the last four characters regardless of case, so "a.PNG" counts and "a.png.ppm" does
// not. The lower-casing works on a copy.
bool WantsPng(std::string_view path) {
  if (path.size() < 4) return false;
  std::string ext(path.substr(path.size() - 4));
  for (char& c : ext) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return ext == ".png";
}

// Arguments are taken from left to right and the first fault is returned, so later ones go
// unreported. Options not given keep the defaults of FrameOptions.
ParseResult ParseArgs(const std::vector<std::string>& args) {
  FrameOptions o;
  std::set<Opt> seen;
  for (size_t i = 0; i < args.size(); ++i) {
    const std::string& arg = args[i];
    // Takes effect at once, without the required options and without looking at what follows. A
    // fault further left has already returned: "--zoom 5 --help" reports the zoom.
    if (arg == "--help" || arg == "--version") {
      ParseResult r;
      r.kind = arg == "--help" ? ParseResult::Kind::Help : ParseResult::Kind::Version;
      return r;
    }
    const OptName* known = nullptr;
    for (const OptName& n : kOptions) {
      if (arg == n.name) known = &n;
    }
    if (!known) {
      if (StartsWith(arg, "-")) return Fail("unknown option " + Quoted(arg) + " (see --help)");
      return Fail("unexpected argument " + Quoted(arg) + " (see --help)");
    }
    const std::string name = known->name;
    // insert reports false in second when the option was there already. The set is consulted again
    // after the loop to tell a given option from a defaulted one.
    if (!seen.insert(known->opt).second) return Fail(name + " is given twice");
    // Any switch other than Opt::Grid sets fisheye here, so a third switch needs a branch of its
    // own.
    if (!known->takesValue) {
      (known->opt == Opt::Grid ? o.grid : o.fisheye) = true;
      continue;
    }
    // A following option means the value was forgotten, not that it is the value.
    if (i + 1 >= args.size() || StartsWith(args[i + 1], "--")) return Fail(name + " needs a value");
    // Advancing i here keeps the loop from reading the value as the next option.
    const std::string& value = args[++i];
    switch (known->opt) {
      case Opt::Screen:
      case Opt::Out:
      case Opt::Cursor:
        if (value.empty()) return Fail(name + " needs a file name");
        if (known->opt == Opt::Screen) o.screen = value;
        if (known->opt == Opt::Out) o.out = value;
        if (known->opt == Opt::Cursor) o.cursor = value;
        break;
      case Opt::Pointer:
      case Opt::Hotspot: {
        const std::optional<TPoint> p = ParsePair(value);
        if (!p) return Fail(name + " must be X,Y with two whole numbers, not " + Quoted(value));
        (known->opt == Opt::Pointer ? o.pointer : o.hotspot) = *p;
        break;
      }
      case Opt::Display: {
        // X,Y then W,H: two pairs in one value.
        size_t second = value.find(',');
        // Finds the second comma. For "0,0,800,600" that is index 3, which gives "0,0" and
        // "800,600"; with fewer than two commas it stays npos and both pairs are left empty.
        if (second != std::string::npos) second = value.find(',', second + 1);
        const std::optional<TPoint> at =
            second == std::string::npos ? std::nullopt : ParsePair(std::string_view(value).substr(0, second));
        const std::optional<TPoint> size =
            second == std::string::npos ? std::nullopt : ParsePair(std::string_view(value).substr(second + 1));
        // The corner may be negative, but a side below 1 is refused. A fifth number ends up in the
        // second pair, which then fails to parse.
        if (!at || !size || size->X < 1 || size->Y < 1) {
          return Fail(name + " must be X,Y,W,H with whole numbers and W and H from 1 on, not " + Quoted(value));
        }
        o.display = platform::WindowRect{at->X, at->Y, size->X, size->Y};
        break;
      }
      case Opt::Client: {
        const std::optional<TPoint> p = ParsePair(value);
        // The test of p must come first, since the others dereference it.
        if (!p || p->X < 1 || p->X > kMaxClientSide || p->Y < 1 || p->Y > kMaxClientSide) {
          return Fail(name + " must be W,H with each side from 1 to " + std::to_string(kMaxClientSide) +
                      ", not " + Quoted(value));
        }
        o.client = {p->X, p->Y};
        break;
      }
      case Opt::Zoom:
        // Compared as text, so other spellings of the number, such as "+4" or "04", are refused.
        if (value == "4") {
          o.zoom = 4;
        } else if (value == "16") {
          o.zoom = 16;
        } else {
          return Fail(name + " must be 4 or 16, not " + Quoted(value));
        }
        break;
      case Opt::Filter:
        if (value == "nearest") {
          o.filter = Filter::Nearest;
        } else if (value == "bilinear") {
          o.filter = Filter::Bilinear;
        } else {
          return Fail(name + " must be nearest or bilinear, not " + Quoted(value));
        }
        break;
      case Opt::Crosshair:
        if (value == "off") {
          o.crosshair = Crosshair::Off;
        } else if (value == "thin") {
          o.crosshair = Crosshair::Thin;
        } else if (value == "bold") {
          o.crosshair = Crosshair::Bold;
        } else {
          return Fail(name + " must be off, thin or bold, not " + Quoted(value));
        }
        break;
      case Opt::View:
        // The names are resolved by ViewFromName, but the list in the message below is separate
        // text and has to be kept in step with it.
        if (const std::optional<TView> v = ViewFromName(value)) {
          o.view = *v;
        } else {
          return Fail(name +
                      " must be normal, invert, grey, protanopia, deuteranopia, tritanopia or "
                      "achromatopsia, not " + Quoted(value));
        }
        break;
      case Opt::Brightness:
      case Opt::Contrast: {
        const std::optional<int32_t> n = ParseInt32(value);
        if (!n) {
          return Fail(name + " must be a whole number from -2147483648 to 2147483647, not " + Quoted(value));
        }
        (known->opt == Opt::Brightness ? o.brightness : o.contrast) = *n;
        break;
      }
      // Never reached, since switches continue before the switch statement; the cases are there so
      // that each Opt value is covered.
      case Opt::Fisheye:
      case Opt::Grid:
        break;
    }
  }
  // Goes by what was seen, not by the values: a pointer of 0,0 is legitimate and could not be told
  // from one left out. The first one missing in this order is reported.
  for (const auto& [opt, name] : {std::pair{Opt::Screen, "--screen"}, std::pair{Opt::Pointer, "--pointer"},
                                  std::pair{Opt::Client, "--client"}, std::pair{Opt::Out, "--out"}}) {
    if (!seen.count(opt)) return Fail(std::string("missing ") + name + " (see --help)");
  }
  // Checked only now because --zoom may follow --fisheye. Without --zoom, the default zoom is what
  // gets tested.
  if (o.fisheye && o.zoom != 4) return Fail("--fisheye works only with --zoom 4");
  if (seen.count(Opt::Hotspot) && !o.cursor) return Fail("--hotspot needs --cursor");
  ParseResult r;
  r.kind = ParseResult::Kind::Run;
  r.options = std::move(o);
  return r;
}

}  // namespace vizo::app
