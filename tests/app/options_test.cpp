/*
 * Checks how a command line becomes a set of frame options or one error line. Base holds the four
 * required options and With appends to it, so that a case can get past the check for missing ones
 * and succeed or fail on what it adds. ParseArgs answers with a ParseResult whose kind tells a
 * run, help, version or an error, and the tests then read the options or the error text. Bad
 * command lines go through one table that compares the entire message. The rules for whole numbers
 * and for PNG file names are tested on their own at the end.
 */
#include <gtest/gtest.h>

#include <climits>

#include "app/frame/Options.h"

namespace vizo::app {
namespace {

using Args = std::vector<std::string>;

Args Base() { return {"--screen", "s.ppm", "--pointer", "10,20", "--client", "300,180", "--out", "o.ppm"}; }

// The additions follow the complete required set, so adding an option that Base already has would
// count as giving it twice.
Args With(Args extra) {
  Args a = Base();
  a.insert(a.end(), extra.begin(), extra.end());
  return a;
}

TEST(ParseArgs, RequiredOnlyGivesTheDefaults) {
  const ParseResult r = ParseArgs(Base());
  ASSERT_EQ(r.kind, ParseResult::Kind::Run) << r.error;
  const FrameOptions& o = r.options;
  EXPECT_EQ(o.screen, "s.ppm");
  EXPECT_EQ(o.pointer, (TPoint{10, 20}));
  EXPECT_EQ(o.client, (TSize{300, 180}));
  EXPECT_EQ(o.out, "o.ppm");
  EXPECT_EQ(o.zoom, 4);
  EXPECT_EQ(o.filter, Filter::Bilinear);
  EXPECT_FALSE(o.fisheye);
  EXPECT_EQ(o.brightness, 0);
  EXPECT_EQ(o.contrast, 0);
  EXPECT_EQ(o.crosshair, Crosshair::Off);
  EXPECT_EQ(o.view, TView::Normal);
  // No cursor is an empty optional, which differs from an empty file name: that one is an error
  // (empty_file_name below).
  EXPECT_FALSE(o.cursor.has_value());
  EXPECT_EQ(o.hotspot, (TPoint{0, 0}));
}

TEST(ParseArgs, EveryOptionInAnyOrder) {
  // Several values sit on their limits: INT32_MAX for the contrast, INT32_MIN for the pointer's y,
  // 1 and 16384 for the client. Negative values such as -20 must be taken as values although they
  // start with a dash. --fisheye is absent because it is refused with zoom 16.
  const ParseResult r = ParseArgs({"--hotspot", "3,-4", "--crosshair", "bold", "--out", "x.png", "--zoom", "16",
                                   "--filter", "nearest", "--brightness", "-20", "--contrast", "2147483647",
                                   "--cursor", "c.pam", "--client", "1,16384", "--pointer", "-5,-2147483648",
                                   "--display", "-1280,40,1024,768", "--screen", "-.ppm", "--view", "deuteranopia"});
  ASSERT_EQ(r.kind, ParseResult::Kind::Run) << r.error;
  const FrameOptions& o = r.options;
  EXPECT_EQ(o.screen, "-.ppm");  // a single dash starts a name or a number, not an option
  EXPECT_EQ(o.pointer, (TPoint{-5, INT32_MIN}));
  EXPECT_EQ(o.client, (TSize{1, 16384}));
  EXPECT_EQ(o.zoom, 16);
  EXPECT_EQ(o.filter, Filter::Nearest);
  EXPECT_EQ(o.brightness, -20);
  EXPECT_EQ(o.contrast, INT32_MAX);
  EXPECT_EQ(o.crosshair, Crosshair::Bold);
  EXPECT_EQ(o.cursor, "c.pam");
  EXPECT_EQ(o.hotspot, (TPoint{3, -4}));
  EXPECT_EQ(o.display, (vizo::platform::WindowRect{-1280, 40, 1024, 768}));
  EXPECT_EQ(o.view, TView::Deuteranopia);
}

TEST(ParseArgs, FishEyeAtZoom4AndThinCrosshair) {
  // Fish-eye goes with zoom 4 whether that is the default or spelled out; the fisheye_16 case
  // below has the refusal.
  for (const Args& extra : {Args{"--fisheye"}, Args{"--zoom", "4", "--fisheye"}}) {
    const ParseResult r = ParseArgs(With(extra));
    ASSERT_EQ(r.kind, ParseResult::Kind::Run) << r.error;
    EXPECT_TRUE(r.options.fisheye);
    EXPECT_EQ(r.options.zoom, 4);
  }
  EXPECT_EQ(ParseArgs(With({"--crosshair", "thin"})).options.crosshair, Crosshair::Thin);
  EXPECT_EQ(ParseArgs(With({"--crosshair", "off"})).options.crosshair, Crosshair::Off);
}

TEST(ParseArgs, HelpWinsWhereverItStands) {
  // A lone --help lacks the required options, and an empty command line gives "missing --screen",
  // so the request for help has to win over that check.
  EXPECT_EQ(ParseArgs({"--help"}).kind, ParseResult::Kind::Help);
  EXPECT_EQ(ParseArgs(With({"--help"})).kind, ParseResult::Kind::Help);
  EXPECT_EQ(ParseArgs({"--zoom", "16", "--help"}).kind, ParseResult::Kind::Help);
  EXPECT_EQ(ParseArgs({"--version"}).kind, ParseResult::Kind::Version);
  EXPECT_EQ(ParseArgs(With({"--version"})).kind, ParseResult::Kind::Version);
}

// name becomes part of the test's name, so it is limited to letters, digits and underscores.
struct BadArgs {
  const char* name;
  Args args;
  const char* message;  // the whole error line
};

class ParseArgsError : public ::testing::TestWithParam<BadArgs> {};

TEST_P(ParseArgsError, NamesTheProblem) {
  const ParseResult r = ParseArgs(GetParam().args);
  ASSERT_EQ(r.kind, ParseResult::Kind::Error);
  EXPECT_EQ(r.error, GetParam().message);
}

// Many cases give just one bad option without the required ones: the bad value is reported rather
// than what is missing. A word that starts with two dashes counts as the next option, so --out
// followed by --screen has no value. The overflow cases lie one past the limit, such as 2147483648
// and 16385. For --zoom '04' is refused, although ParseInt32 takes '007' as 7.
INSTANTIATE_TEST_SUITE_P(
    Cases, ParseArgsError,
    ::testing::Values(
        BadArgs{"nothing", {}, "missing --screen (see --help)"},
        BadArgs{"no_pointer", {"--screen", "s", "--client", "1,1", "--out", "o"}, "missing --pointer (see --help)"},
        BadArgs{"no_client", {"--screen", "s", "--pointer", "1,1", "--out", "o"}, "missing --client (see --help)"},
        BadArgs{"no_out", {"--screen", "s", "--pointer", "1,1", "--client", "1,1"}, "missing --out (see --help)"},
        BadArgs{"unknown", With({"--zoomm", "4"}), "unknown option '--zoomm' (see --help)"},
        BadArgs{"equals_form", With({"--zoom=16"}), "unknown option '--zoom=16' (see --help)"},
        BadArgs{"stray", With({"extra.ppm"}), "unexpected argument 'extra.ppm' (see --help)"},
        BadArgs{"value_missing_at_end", With({"--zoom"}), "--zoom needs a value"},
        BadArgs{"value_is_next_option", {"--out", "--screen", "s"}, "--out needs a value"},
        BadArgs{"empty_file_name", With({"--cursor", ""}), "--cursor needs a file name"},
        BadArgs{"twice", With({"--zoom", "4", "--zoom", "16"}), "--zoom is given twice"},
        BadArgs{"fisheye_twice", With({"--fisheye", "--fisheye"}), "--fisheye is given twice"},
        BadArgs{"pointer_one_number", {"--pointer", "5"}, "--pointer must be X,Y with two whole numbers, not '5'"},
        BadArgs{"pointer_three", {"--pointer", "1,2,3"}, "--pointer must be X,Y with two whole numbers, not '1,2,3'"},
        BadArgs{"pointer_empty_half", {"--pointer", "1,"}, "--pointer must be X,Y with two whole numbers, not '1,'"},
        BadArgs{"pointer_overflow", {"--pointer", "2147483648,0"},
                "--pointer must be X,Y with two whole numbers, not '2147483648,0'"},
        BadArgs{"pointer_spaces", {"--pointer", "1, 2"}, "--pointer must be X,Y with two whole numbers, not '1, 2'"},
        BadArgs{"hotspot_float", {"--hotspot", "0.5,1"}, "--hotspot must be X,Y with two whole numbers, not '0.5,1'"},
        BadArgs{"client_zero", {"--client", "0,180"}, "--client must be W,H with each side from 1 to 16384, not '0,180'"},
        BadArgs{"client_negative", {"--client", "300,-1"},
                "--client must be W,H with each side from 1 to 16384, not '300,-1'"},
        BadArgs{"client_too_wide", {"--client", "16385,10"},
                "--client must be W,H with each side from 1 to 16384, not '16385,10'"},
        BadArgs{"zoom_8", {"--zoom", "8"}, "--zoom must be 4 or 16, not '8'"},
        BadArgs{"zoom_padded", {"--zoom", "04"}, "--zoom must be 4 or 16, not '04'"},
        BadArgs{"filter", {"--filter", "Nearest"}, "--filter must be nearest or bilinear, not 'Nearest'"},
        BadArgs{"crosshair", {"--crosshair", "on"}, "--crosshair must be off, thin or bold, not 'on'"},
        BadArgs{"view", {"--view", "gray"},
                "--view must be normal, invert, grey, protanopia, deuteranopia, tritanopia or achromatopsia, "
                "not 'gray'"},
        BadArgs{"brightness_fraction", {"--brightness", "1.5"},
                "--brightness must be a whole number from -2147483648 to 2147483647, not '1.5'"},
        BadArgs{"contrast_overflow", {"--contrast", "-2147483649"},
                "--contrast must be a whole number from -2147483648 to 2147483647, not '-2147483649'"},
        BadArgs{"fisheye_16", With({"--zoom", "16", "--fisheye"}), "--fisheye works only with --zoom 4"},
        BadArgs{"hotspot_alone", With({"--hotspot", "1,1"}), "--hotspot needs --cursor"},
        BadArgs{"display_two_numbers", {"--display", "0,0"},
                "--display must be X,Y,W,H with whole numbers and W and H from 1 on, not '0,0'"},
        BadArgs{"display_five_numbers", {"--display", "0,0,5,5,5"},
                "--display must be X,Y,W,H with whole numbers and W and H from 1 on, not '0,0,5,5,5'"},
        BadArgs{"display_empty_width", {"--display", "0,0,0,5"},
                "--display must be X,Y,W,H with whole numbers and W and H from 1 on, not '0,0,0,5'"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(ParseInt32, TakesTheWholeArgumentOnly) {
  // An empty pair of braces is an empty optional: the text is not a whole number that fits. One
  // sign and leading zeros are accepted, but no spaces, second sign, hex, exponent, fraction or
  // bytes outside ASCII.
  const struct {
    const char* text;
    std::optional<int32_t> value;
  } cases[] = {
      {"0", 0},           {"-0", 0},          {"+7", 7},           {"007", 7},
      {"2147483647", INT32_MAX},              {"-2147483648", INT32_MIN},
      {"2147483648", {}}, {"-2147483649", {}}, {"99999999999999999999", {}},
      {"", {}},           {"+", {}},          {"-", {}},           {"+-1", {}},
      {"--1", {}},        {"-+1", {}},        {" 1", {}},          {"1 ", {}},
      {"0x10", {}},       {"1e3", {}},        {"1.0", {}},         {"\xd9\xa1", {}},
  };
  // Two empty optionals compare equal and an empty one differs from any number, so this single
  // comparison checks both whether the text is accepted and its value.
  for (const auto& c : cases) EXPECT_EQ(ParseInt32(c.text), c.value) << "'" << c.text << "'";
}

// The dot is part of the ending, so "png" does not count while ".png" does. The end of the whole
// path decides, so neither a folder called a.png nor a .png before the last ending matters.
TEST(WantsPng, ByTheNameEndingInAnyCase) {
  EXPECT_TRUE(WantsPng("out.png"));
  EXPECT_TRUE(WantsPng("dir/Out.PNG"));
  EXPECT_TRUE(WantsPng(".png"));
  EXPECT_FALSE(WantsPng("out.ppm"));
  EXPECT_FALSE(WantsPng("png"));
  EXPECT_FALSE(WantsPng("a.png/out.ppm"));
  EXPECT_FALSE(WantsPng("out.png.ppm"));
}

}  // namespace
}  // namespace vizo::app
