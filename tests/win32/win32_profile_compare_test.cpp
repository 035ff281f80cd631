// Our own settings-file store (the one the Linux build uses) against the
// system's profile functions, on the same files: what each reads, and what a
// write leaves in the file. Where they part, the table says so and why.
#include <windows.h>

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "platform/profile/ProfileFile.h"
#include "platform/win32/Win32Pixels.h"
#include "support/temp_folder.h"
#include "win32_test_util.h"

namespace vizo {
namespace {

using platform::win32::Win32Profile;
using testing::TempDir;

// Keeps an empty value apart from a missing one in the failure text: an empty string prints as a
// pair of quotes, nullopt as (missing).
std::string Show(const std::optional<std::string>& v) { return v ? "\"" + *v + "\"" : "(missing)"; }

// Makes line ends visible, so that two files differing only in CR LF against LF can be told apart.
// After each written-out \n comes a real line break and four blanks, so "a\r\nb" prints as a\r\n
// with b indented on the next line.
std::string Escaped(const std::string& s) {
  std::string out;
  for (char c : s) {
    if (c == '\r') out += "\\r";
    else if (c == '\n') out += "\\n\n    ";
    else out += c;
  }
  return out;
}

// Known differences are Wine's: there they are expected (and listed in the
// output); on Windows they are only listed.
bool UnderWine() {
  // ntdll.dll is mapped into every Windows process, and GetModuleHandleW takes no reference, so
  // there is nothing to release. Wine's copy exports wine_get_version, Windows' own does not.
  HMODULE ntdll = GetModuleHandleW(L"ntdll.dll");
  return ntdll && GetProcAddress(ntdll, "wine_get_version");
}

// An aggregate, so the table can write {"S", "a"} for a read that must agree and add true only
// where a difference is known.
struct Query {
  const char* section;
  const char* key;
  bool differs = false;  // the two stores read this differently, known and listed
};

// The table fills this by position, so a new field belongs at the end, with a default. A case that
// stops after the reads, such as Quotes, leaves wSection null and makes no write.
struct CompareCase {
  const char* name;
  std::string content;
  std::vector<Query> reads;
  // Then one write on both copies: section, key, value (null: no write).
  const char* wSection = nullptr;
  const char* wKey = nullptr;
  // Must be set, like wKey, whenever wSection is: the read-back builds a std::string from this
  // pointer. An empty string is a value like any other, as in the EmptyValues case.
  const char* wValue = nullptr;
  bool bytesDiffer = false;  // the files after the write differ, known and listed
  // One reason serves both differs and bytesDiffer. It is printed with each listed difference, so
  // a case that sets either flag should give it.
  const char* why = "";
};

// Test names in failure reports, not the bytes of the case.
void PrintTo(const CompareCase& c, std::ostream* os) { *os << c.name; }

constexpr const char* kRewrites =
    "Wine writes every line anew in its own form: no blanks around names and values, CR LF line ends";

class Compare : public ::testing::TestWithParam<CompareCase> {};

// Both stores start from the same bytes in two separate files. The reads come first and see the
// content as given; the one write follows, and then the bytes and the read-backs are compared. No
// expected reading is stated anywhere: the system's answer is the expectation.
TEST_P(Compare, OurStoreAgreesWithTheSystem) {
  const CompareCase& c = GetParam();
  TempDir dir;
  const std::filesystem::path ours = dir.Path() / L"ours.ini", system = dir.Path() / L"system.ini";
  testfs::WriteBytes(ours, c.content);
  testfs::WriteBytes(system, c.content);
  Win32Profile store(dir.Utf8());

  for (const Query& q : c.reads) {
    const auto mine = platform::ReadProfileKey(ours, q.section, q.key);
    const auto theirs = store.ReadProfileString("system.ini", q.section, q.key);
    if (q.differs) {
      if (UnderWine()) {
        // A difference that has gone away fails here under Wine, so an outdated entry in the table
        // does not go unnoticed.
        EXPECT_NE(mine, theirs) << "[" << q.section << "] " << q.key << " now reads the same: " << Show(mine);
      }
      std::printf("  known difference, %s [%s] %s: ours %s, system %s (%s)\n", c.name, q.section, q.key,
                  Show(mine).c_str(), Show(theirs).c_str(), c.why);
    } else {
      EXPECT_EQ(mine, theirs) << "[" << q.section << "] " << q.key << ": ours " << Show(mine) << ", system "
                              << Show(theirs);
    }
  }
  // Cases without a write end here; the code below relies on all three write fields being set.
  if (!c.wSection) return;

  const bool mineOk = platform::WriteProfileKey(ours, c.wSection, c.wKey, c.wValue);
  const bool theirsOk = store.WriteProfileString("system.ini", c.wSection, c.wKey, c.wValue);
  // The two results need only match. That the write took effect is shown by the read-backs at the
  // end.
  EXPECT_EQ(mineOk, theirsOk);
  const std::string a = testfs::ReadBytes(ours), b = testfs::ReadBytes(system);
  if (c.bytesDiffer) {
    if (UnderWine()) {
      EXPECT_NE(a, b) << "the files now agree after the write";
    }
    std::printf("  known difference, %s after writing [%s] %s=%s (%s):\n   ours:   %s\n   system: %s\n", c.name,
                c.wSection, c.wKey, c.wValue, c.why, Escaped(a).c_str(), Escaped(b).c_str());
  } else {
    EXPECT_EQ(a, b) << "after writing [" << c.wSection << "] " << c.wKey << "\n ours:   " << Escaped(a)
                    << "\n system: " << Escaped(b);
  }
  // Whatever the bytes, both stores must read the written value back from both files.
  for (const std::filesystem::path* f : {&ours, &system}) {
    // ReadProfileKey takes the whole path, the store a plain name inside its folder, hence both
    // forms for one file. Each reader also gets the file the other one wrote.
    const std::string name = f == &ours ? "ours.ini" : "system.ini";
    EXPECT_EQ(platform::ReadProfileKey(*f, c.wSection, c.wKey), std::optional<std::string>(c.wValue)) << name;
    EXPECT_EQ(store.ReadProfileString(name, c.wSection, c.wKey), std::optional<std::string>(c.wValue)) << name;
  }
}

// The last argument makes each case's name part of its test name, so names must be unique and hold
// only letters and digits. In Plain, State/Left and None/Left ask for a missing key and a missing
// section; the write then replaces Top=-3 by 7.
INSTANTIATE_TEST_SUITE_P(
    Files, Compare,
    ::testing::Values(
        CompareCase{"Plain", "[Window]\r\nLeft=100\r\nTop=-3\r\n[State]\r\nJas=0\r\n",
                    {{"Window", "Left"}, {"Window", "Top"}, {"State", "Jas"}, {"State", "Left"}, {"None", "Left"}},
                    "Window", "Top", "7"},
        CompareCase{"CaseOfNames", "[wINDOW]\r\nleft=1\r\n",
                    {{"Window", "Left"}, {"WINDOW", "LEFT"}}, "WiNdOw", "LEFT", "2"},
        CompareCase{"BlanksAroundNamesAndValues", "  [ Window ]  \r\n  Left  =  12  \r\n\tTop\t=\t5\t\r\n",
                    {{"Window", "Left"}, {"Window", "Top"}}, "Window", "Left", "13", true, kRewrites},
        CompareCase{"Quotes", "[S]\r\na=\"quoted\"\r\nb='single'\r\nc=\"open\r\nd=\"mixed'\r\ne=\" in \"\r\n",
                    {{"S", "a"}, {"S", "b"}, {"S", "c"}, {"S", "d"}, {"S", "e"}}},
        CompareCase{"DuplicateKeys", "[S]\r\nk=first\r\nk=second\r\n",
                    {{"S", "k"}}, "S", "k", "third"},
        CompareCase{"DuplicateSections", "[S]\r\na=1\r\n[T]\r\nx=0\r\n[S]\r\na=2\r\nb=3\r\n",
                    {{"S", "a"}, {"S", "b"}}, "S", "b", "4"},
        CompareCase{"NoFinalLineEnd", "[S]\r\na=1", {{"S", "a"}}, "S", "b", "2"},
        CompareCase{"LfLineEnds", "[S]\na=1\nb=2\n", {{"S", "a"}, {"S", "b"}}, "S", "a", "5", true, kRewrites},
        CompareCase{"Comments", "; comment\r\n[S]\r\n;a=1\r\na=2\r\n# hash=3\r\n",
                    {{"S", "a"}, {"S", ";a", true}, {"S", "# hash"}}, "S", "c", "1", false,
                    "the system reads the line ;a=1 as the key ;a, ours takes it for a comment"},
        CompareCase{"EmptyValues", "[S]\r\na=\r\nb=  \r\n", {{"S", "a"}, {"S", "b"}, {"S", "c"}}, "S", "a", ""},
        CompareCase{"LongLine", "[S]\r\nlong=" + std::string(3000, 'v') + "\r\nafter=1\r\n",
                    {{"S", "long"}, {"S", "after"}}, "S", "after", "2"},
        CompareCase{"NewSectionAtTheEnd", "[Window]\r\nLeft=1\r\n", {{"State", "Jas"}}, "State", "Jas", "-1"},
        CompareCase{"EmptyFile", "", {{"S", "a"}}, "S", "a", "1"},
        CompareCase{"LinesWithoutEquals", "[S]\r\njunk line\r\na=1\r\n", {{"S", "a"}, {"S", "junk line"}}, "S",
                    "a", "2"}),
    [](const ::testing::TestParamInfo<CompareCase>& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace vizo
