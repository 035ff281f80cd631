// The magnifier's command line: what starts it, what it refuses, and the one
// foreign form it takes on Linux, a session manager's restart.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/CommandLine.h"

namespace vizo::app {
namespace {

struct Case {
  const char* name;
  std::vector<std::string> args;
  bool sessions;
  CommandLine::Kind kind;
  const char* text;  // the session for Run, the message for Error
};

class ParseCommandLineCase : public ::testing::TestWithParam<Case> {};

TEST_P(ParseCommandLineCase, GivesTheKindAndItsText) {
  const Case& c = GetParam();
  const CommandLine got = ParseCommandLine(c.args, c.sessions);
  EXPECT_EQ(got.kind, c.kind) << got.error;
  EXPECT_EQ(c.kind == CommandLine::Kind::Error ? got.error : got.session, c.text);
}

using K = CommandLine::Kind;
INSTANTIATE_TEST_SUITE_P(
    Cases, ParseCommandLineCase,
    ::testing::Values(
        Case{"Nothing", {}, true, K::Run, ""}, Case{"Help", {"--help", "x"}, true, K::Help, ""},
        Case{"Version", {"--version"}, false, K::Version, ""},
        // What Qt's session management writes: -session ID_KEY.
        Case{"Restart", {"-session", "10d1c0ffee_1735066000_123456"}, true, K::Run, "10d1c0ffee_1735066000_123456"},
        Case{"RestartWhereNotTaken", {"-session", "abc"}, false, K::Error, "unknown option '-session'"},
        Case{"SessionWithoutId", {"-session"}, true, K::Error, "option '-session' needs the session manager's id"},
        Case{"EmptySessionId", {"-session", ""}, true, K::Error, "not a session id: ''"},
        Case{"SessionIdWithALineBreak", {"-session", "a\nb"}, true, K::Error, "not a session id: 'a?b'"},
        Case{"SessionIdWithASpace", {"-session", "a b"}, true, K::Error, "not a session id: 'a b'"},
        Case{"MoreAfterTheSession", {"-session", "abc", "--bogus"}, true, K::Error, "unexpected argument '--bogus'"},
        Case{"SessionAfterSomethingElse", {"x", "-session", "abc"}, true, K::Error, "unexpected argument 'x'"},
        Case{"DoubleDashSession", {"--session", "abc"}, true, K::Error, "unknown option '--session'"},
        Case{"OtherQtOption", {"-name", "Vizo"}, true, K::Error, "unknown option '-name'"}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace vizo::app
