/*
 * Turns the arguments after the program's name into a decision to run, show help, show the version
 * or refuse, and builds the texts for the middle two. ParseCommandLine prints nothing and does not
 * exit: a refusal comes back as a CommandLine whose message has been through Printable wherever it
 * quotes an argument. The functions share no mutable state and can be called in any order.
 */
#include "app/CommandLine.h"

#include <algorithm>

#include "ui/Vizo_f.h"
#include "util/Version.h"

namespace vizo::app {
namespace {

// Arguments are quoted back in error messages: control characters in them
// must not break the line or reach the terminal.
std::string Printable(std::string_view s) {
  std::string out;
  for (char c : s) {
    const auto u = static_cast<unsigned char>(c);
    // Bytes from 0x80 up pass unchanged, so UTF-8 text stays readable; a tab or newline becomes
    // '?'.
    out.push_back(u < 0x20 || u == 0x7F ? '?' : c);
  }
  return out;
}

CommandLine Fail(std::string message) { return {CommandLine::Kind::Error, std::move(message), {}}; }

}  // namespace

// No arguments gives a default CommandLine, which means Run with no session. With sessions false,
// "-session" gets no special treatment and ends as an unknown option.
CommandLine ParseCommandLine(const std::vector<std::string>& args, bool sessions) {
  if (args.empty()) return {};
  if (sessions && args.front() == "-session") {
    // Qt's id and key, "ID_KEY": printable, no spaces. Anything else is no
    // restart of ours.
    const bool plain = args.size() == 2 && !args[1].empty() &&
                       std::all_of(args[1].begin(), args[1].end(), [](char c) {
                         // The cast matters where char is signed: a byte such as 0xE9 would
                         // otherwise be negative instead of above 0x7F.
                         const auto u = static_cast<unsigned char>(c);
                         return u > 0x20 && u < 0x7F;
                       });
    // This test has to precede the next one: with a single argument plain is false as well, and
    // the message there would read args[1], which does not exist.
    if (args.size() == 1) return Fail("option '-session' needs the session manager's id");
    if (!plain) {
      return args.size() > 2 ? Fail("unexpected argument '" + Printable(args[2]) + "'")
                             : Fail("not a session id: '" + Printable(args[1]) + "'");
    }
    CommandLine restart;
    restart.session = args[1];
    return restart;
  }
  // The first argument decides, as in vizo-frame: what follows --help or
  // --version is not looked at.
  const std::string& a = args.front();
  if (a == "--help" || a == "-h") return {CommandLine::Kind::Help, {}, {}};
  if (a == "--version") return {CommandLine::Kind::Version, {}, {}};
  // An empty argument has no first character to test, so it falls through to the last message and
  // is quoted as ''.
  if (!a.empty() && a[0] == '-') return Fail("unknown option '" + Printable(a) + "'");
  return Fail("unexpected argument '" + Printable(a) + "'");
}

std::string UsageText(std::string_view program, std::string_view settingsPlace) {
  std::string text = "Usage: ";
  text += program;
  text += " [--help | --version]\n\n";
  text += "Vizo ";
  text += kVersion;
  text += R"( is a screen magnifier: a small window that shows, live, the screen
around the mouse pointer enlarged 4 or 16 times. It takes no other options;
everything is set in the window.

  -h, --help     show this text and exit
  --version      show the version and exit

In the window:
  right button   the menu (in Czech): zoom 4 x or 16 x, fish-eye lens, update
                 driver, resampling, cursor, crosshair, stay on top
  mouse wheel    brightness or contrast: the scroll bar the mouse last moved
                 over (the bars show while the mouse is over the window)
  Ctrl+N         frame-rate mode: the rate shows in the caption
  Ctrl+V         the default window size, 310 x 210
  Ctrl+S         save the magnified picture as a PNG in your pictures folder
  Ctrl+C         copy the magnified picture
  Ctrl+Shift+C   copy the colour under the pointer as #RRGGBB
  Ctrl+I         live readout: place and colour of the pixel under the pointer
  Ctrl+G         pixel grid between the enlarged pixels (without resampling)
  Ctrl+D         all displays: magnify the monitor under the pointer, not only
                 the primary display
  Ctrl+F         the next colour view: inverted, greyscale, protanopia,
                 deuteranopia, tritanopia, achromatopsia, normal
  Pause, Ctrl+P  freeze the picture; then Left and Right step through the
                 frames before it
  F1, Esc        the help panel with these keys and what is switched on

Settings: the window's place, size and options are kept in
)";
  text += settingsPlace;
  // The empty test comes first because back() on an empty view is undefined. A place that already
  // ends in a newline gets no second one.
  if (settingsPlace.empty() || settingsPlace.back() != '\n') text += '\n';
  return text;
}

const char* SettingsFileName() { return ui::kSettingsFile; }

std::string VersionText() { return std::string("Vizo ") + kVersion + "\n" + ui::kMakerCredit + ", MIT licence\n"; }

}  // namespace vizo::app
