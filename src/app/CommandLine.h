#pragma once
// The magnifier's own command line: it takes no options beyond --help and
// --version, and refuses anything else rather than start. The one exception
// is a session manager's restart on Linux: "-session ID", as Qt's session
// management writes it into the restart command.
#include <string>
#include <string_view>
#include <vector>

namespace vizo::app {

struct CommandLine {
  enum class Kind { Run, Help, Version, Error };
  Kind kind = Kind::Run;
  std::string error;  // for Error: one line, without the program's name
  std::string session;  // for Run: the session to resume, or empty
};

// The arguments after the program's name; sessions: whether a session
// manager's restart is taken (it is the whole command line then).
CommandLine ParseCommandLine(const std::vector<std::string>& args, bool sessions = false);

// What --help prints: usage, the mouse and keyboard controls, and where the
// settings file lives (settingsPlace, one or two lines of text).
std::string UsageText(std::string_view program, std::string_view settingsPlace);

// The settings file's name, for the callers of UsageText.
const char* SettingsFileName();

// What --version prints: "Vizo 2.03" and the copyright line.
std::string VersionText();

// The exit status of a bad command line.
inline constexpr int kUsageError = 2;

}  // namespace vizo::app
