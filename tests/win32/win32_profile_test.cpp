// The Windows settings store against the system's own profile functions.
#include <windows.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <iterator>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "platform/win32/Win32Pixels.h"
#include "support/temp_folder.h"
#include "win32_test_util.h"

namespace vizo {
namespace {

using platform::win32::Win32Profile;
using testing::TempDir;

TEST(Win32Text, ConvertsUtf8AndRefusesBrokenText) {
  EXPECT_EQ(platform::win32::Widen("Časovač (70ms)"), std::wstring(L"\u010Casova\u010D (70ms)"));
  EXPECT_EQ(platform::win32::Narrow(L"Rybí oko"), "Rybí oko");
  EXPECT_EQ(platform::win32::Widen(""), std::wstring());
  EXPECT_EQ(platform::win32::Widen("\xC4"), std::nullopt);  // cut in the middle of a character
  // The byte FF occurs nowhere in UTF-8, so this is refused for a different reason than the cut
  // character above.
  EXPECT_EQ(platform::win32::Widen("a\xFF"), std::nullopt);
}

// One call on the store, in the order of the table, and what it must give.
struct Step {
  enum Kind { Write, Read } kind;
  const char* section;
  const char* key;
  const char* value;  // written, or expected from a read; null: refused / missing
};

// The steps run in order on one store and one file, so a read sees what the writes before it left.
struct StoreCase {
  const char* name;
  const char* before;  // file content before the steps; null: no file
  std::vector<Step> steps;
  bool fileAfter;  // whether the file exists afterwards
};

// Test names in failure reports, not the bytes of the case.
void PrintTo(const StoreCase& c, std::ostream* os) { *os << c.name; }

class Store : public ::testing::TestWithParam<StoreCase> {};

TEST_P(Store, ReadsAndWritesThroughTheSystem) {
  const StoreCase& c = GetParam();
  TempDir dir;
  const std::filesystem::path file = dir.Path() / L"Vizo_84a9.ini";
  // Null and "" differ here: null leaves the folder without a file, while "" would make an empty
  // one.
  if (c.before) testfs::WriteBytes(file, c.before);
  Win32Profile store(dir.Utf8());
  for (size_t i = 0; i < c.steps.size(); ++i) {
    const Step& s = c.steps[i];
    // All steps share the same few checks, so without this a failure would not tell which step it
    // came from.
    SCOPED_TRACE("step " + std::to_string(i) + ": [" + s.section + "] " + s.key);
    if (s.kind == Step::Write) {
      // A null value stands for a write that must be refused. Text with a line break is sent in
      // its place, and the expected result becomes false. Had it gone through, the file would hold
      // a key y, which LineBreakInValueRefused looks for afterwards.
      EXPECT_EQ(store.WriteProfileString("Vizo_84a9.ini", s.section, s.key, s.value ? s.value : "x\r\ny=1"),
                s.value != nullptr);
    } else {
      const std::optional<std::string> got = store.ReadProfileString("Vizo_84a9.ini", s.section, s.key);
      // An expected "" is not null, so it goes through this branch and demands a value that is
      // present but empty; a missing key would fail.
      if (s.value) {
        EXPECT_EQ(got, std::optional<std::string>(s.value));
      } else {
        EXPECT_EQ(got, std::nullopt);
      }
    }
  }
  // Catches both a read that makes a file and a refused write that leaves an empty one behind.
  EXPECT_EQ(std::filesystem::exists(file), c.fileAfter);
}

// Stands at namespace scope because the table keeps its c_str() pointer, which must stay valid
// while the tests run. A read that cut the value at a smaller fixed buffer would return fewer than
// 5000 characters and fail.
const std::string kLong(5000, 'x');

// Several cases change the case of names on purpose: WriteMakesTheFile reads Top back as
// window/TOP, and OverwriteKeepsOthers writes left=33 and expects it under Left, with Top=2
// untouched.
INSTANTIATE_TEST_SUITE_P(
    Cases, Store,
    ::testing::Values(
        StoreCase{"NoFileReadsNothingAndMakesNothing", nullptr,
                  {{Step::Read, "Window", "Left", nullptr}, {Step::Read, "State", "Jas", nullptr}}, false},
        StoreCase{"WriteMakesTheFile", nullptr,
                  {{Step::Write, "Window", "Left", "100"},
                   {Step::Write, "Window", "Top", "-7"},
                   {Step::Write, "State", "Jas", "0"},
                   {Step::Read, "Window", "Left", "100"},
                   {Step::Read, "window", "TOP", "-7"},
                   {Step::Read, "State", "Jas", "0"},
                   {Step::Read, "State", "Left", nullptr}},
                  true},
        StoreCase{"MissingSectionAndKey", "[Window]\r\nLeft=5\r\n",
                  {{Step::Read, "State", "Left", nullptr},
                   {Step::Read, "Window", "Top", nullptr},
                   {Step::Read, "Window", "Left", "5"}},
                  true},
        StoreCase{"EmptyValueIsAValue", "[State]\r\nJas=\r\n",
                  {{Step::Read, "State", "Jas", ""}, {Step::Read, "State", "Kontrast", nullptr},
                   {Step::Write, "State", "Kontrast", ""}, {Step::Read, "State", "Kontrast", ""}},
                  true},
        StoreCase{"CzechRoundTrip", nullptr,
                  {{Step::Write, "Stav", "Rybí oko", "Časovač (70ms) – V době nečinnosti"},
                   {Step::Write, "Stav", "Jas", "ěščřžýáíé ůú ĚŠČŘŽÝÁÍÉ ŮÚ"},
                   {Step::Read, "Stav", "Rybí oko", "Časovač (70ms) – V době nečinnosti"},
                   {Step::Read, "Stav", "Jas", "ěščřžýáíé ůú ĚŠČŘŽÝÁÍÉ ŮÚ"}},
                  true},
        StoreCase{"OverwriteKeepsOthers", "[Window]\r\nLeft=1\r\nTop=2\r\n",
                  {{Step::Write, "Window", "left", "33"},
                   {Step::Read, "Window", "Left", "33"},
                   {Step::Read, "Window", "Top", "2"}},
                  true},
        StoreCase{"LongValue", nullptr,
                  {{Step::Write, "State", "Long", kLong.c_str()}, {Step::Read, "State", "Long", kLong.c_str()}}, true},
        // A line break would let the value add keys and sections of its own.
        StoreCase{"LineBreakInValueRefused", "[State]\r\nJas=4\r\n",
                  {{Step::Write, "State", "Jas", nullptr},
                   {Step::Read, "State", "Jas", "4"},
                   {Step::Read, "State", "y", nullptr}},
                  true},
        StoreCase{"NamesTheFormatCannotHoldRefused", nullptr,
                  {{Step::Write, "State", "a=b", nullptr},
                   {Step::Write, "Sta]te", "Jas", nullptr},
                   {Step::Write, "State", ";Jas", nullptr},
                   {Step::Write, "", "Jas", nullptr},
                   {Step::Write, "State", " ", nullptr}},
                  false}),
    [](const ::testing::TestParamInfo<StoreCase>& info) { return std::string(info.param.name); });

// Refused writes take the file's state as it was.
TEST(Win32Store, RefusedWritesReportFalseAndChangeNothing) {
  TempDir dir;
  Win32Profile store(dir.Utf8());
  const std::filesystem::path file = dir.Path() / L"Vizo_84a9.ini";
  const std::string before = "[State]\r\nJas=4\r\n";
  testfs::WriteBytes(file, before);

  // Written as it stands, this value would end the Jas line and open a [Window] section with a
  // Left of its own.
  EXPECT_FALSE(store.WriteProfileString("Vizo_84a9.ini", "State", "Jas", "1\r\n[Window]\r\nLeft=0"));
  // C4 opens a two-byte character, but a blank follows instead of the second byte, so the text is
  // not valid UTF-8.
  EXPECT_FALSE(store.WriteProfileString("Vizo_84a9.ini", "State", "Jas", "bad \xC4 text"));
  // Compares bytes rather than a read-back, so a rewrite that kept the value but changed the
  // layout would fail too.
  EXPECT_EQ(testfs::ReadBytes(file), before);

  // A plain name only: nothing may lead the store out of its folder.
  for (const char* name : {"..\\Vizo_84a9.ini", "sub/Vizo_84a9.ini", "C:Vizo_84a9.ini", "", ".", ".."}) {
    SCOPED_TRACE(name);
    // These names climb to the parent, go into a subfolder, name a drive, or name no file at all.
    // Reads are held to the same rule as writes and give nullopt.
    EXPECT_FALSE(store.WriteProfileString(name, "State", "Jas", "1"));
    EXPECT_EQ(store.ReadProfileString(name, "State", "Jas"), std::nullopt);
  }
  // The parent folder is not the test's own and may already hold a file of this name. So the check
  // fails only if that file contains the Jas=1 that the loop tried to write.
  EXPECT_FALSE(std::filesystem::exists(dir.Path().parent_path() / L"Vizo_84a9.ini") &&
               testfs::ReadBytes(dir.Path().parent_path() / L"Vizo_84a9.ini").find("Jas=1") != std::string::npos);

  // A file another program holds open without sharing cannot be written.
  HANDLE held = CreateFileW(file.c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  // The share mode of 0 keeps every other open out while the handle lives. Without the handle the
  // next two checks would prove nothing, hence ASSERT.
  ASSERT_NE(held, INVALID_HANDLE_VALUE);
  EXPECT_FALSE(store.WriteProfileString("Vizo_84a9.ini", "State", "Jas", "9"));
  // Adding a new key must be refused just like changing an existing one.
  EXPECT_FALSE(store.WriteProfileString("Vizo_84a9.ini", "State", "Kontrast", "9"));
  // Has to come before the bytes are read: the handle shares nothing, so reading the file would be
  // shut out as well.
  CloseHandle(held);
  EXPECT_EQ(testfs::ReadBytes(file), before);

  // A read-only file, unless this user may write it anyway (root under Wine).
  ASSERT_TRUE(SetFileAttributesW(file.c_str(), FILE_ATTRIBUTE_READONLY));
  HANDLE probe = CreateFileW(file.c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                             FILE_ATTRIBUTE_NORMAL, nullptr);
  // The probe only opens the existing file and writes nothing, so it shows whether the attribute
  // binds this user without touching the content.
  if (probe == INVALID_HANDLE_VALUE) {
    EXPECT_FALSE(store.WriteProfileString("Vizo_84a9.ini", "State", "Jas", "9"));
  } else {
    CloseHandle(probe);
    std::printf("note: read-only files are writable for this user; that case is left out\n");
  }
  // Windows refuses to delete a file that is still marked read-only, so the mark is taken off
  // before the test ends.
  SetFileAttributesW(file.c_str(), FILE_ATTRIBUTE_NORMAL);
  EXPECT_EQ(testfs::ReadBytes(file), before);
  EXPECT_EQ(store.ReadProfileString("Vizo_84a9.ini", "State", "Jas"), "4");

  // No folder to write into: nothing is made, nothing half-written.
  Win32Profile nowhere(dir.Utf8() + "\\missing");
  EXPECT_FALSE(nowhere.WriteProfileString("Vizo_84a9.ini", "State", "Jas", "1"));
  // Czech text in a new file calls for UTF-16, as the next test shows, so this write has to be
  // tried apart from the plain one above. Neither may make the folder.
  EXPECT_FALSE(nowhere.WriteProfileString("Vizo_84a9.ini", "Stav", "Rybí oko", "č"));
  EXPECT_FALSE(std::filesystem::exists(dir.Path() / L"missing"));
}

// The system keeps a file it made itself in the ANSI code page; text beyond
// that code page goes into a UTF-16 file instead, and into an ANSI file not
// at all, never as look-alikes or '?'.
TEST(Win32Store, TextBeyondTheCodePageIsNeverMangled) {
  TempDir dir;
  Win32Profile store(dir.Utf8());
  const std::filesystem::path file = dir.Path() / L"Vizo_84a9.ini";

  // The order matters: this plain write makes the file first, so the Czech text below meets a file
  // already kept in the ANSI code page.
  ASSERT_TRUE(store.WriteProfileString("Vizo_84a9.ini", "Window", "Left", "100"));
  const std::string ascii = testfs::ReadBytes(file);
  EXPECT_NE(ascii.find("Left=100"), std::string::npos) << "plain settings stay plain text";

  // Code page 1250 is the Central European one and holds every letter of the word. Under 1252, for
  // one, the č has no place, so there the write must return false and the read find nothing.
  const bool czechCodePage = GetACP() == 1250;
  EXPECT_EQ(store.WriteProfileString("Vizo_84a9.ini", "State", "Popis", "čeština"), czechCodePage);
  EXPECT_EQ(store.ReadProfileString("Vizo_84a9.ini", "State", "Popis"),
            czechCodePage ? std::optional<std::string>("čeština") : std::nullopt);
  if (!czechCodePage) {
    // A refused write must leave the earlier file byte for byte, not merely keep Left readable.
    EXPECT_EQ(testfs::ReadBytes(file), ascii);
  }
  EXPECT_EQ(store.ReadProfileString("Vizo_84a9.ini", "Window", "Left"), "100");

  const std::filesystem::path fresh = dir.Path() / L"Czech.ini";
  ASSERT_TRUE(store.WriteProfileString("Czech.ini", "State", "Popis", "čeština"));
  // FF FE is the byte order mark of little-endian UTF-16. It is expected whatever the code page,
  // so a new file takes this form even where 1250 could hold the text.
  EXPECT_EQ(testfs::ReadBytes(fresh).substr(0, 2), "\xFF\xFE");
  // A plain write into the UTF-16 file must go in as UTF-16 too; the Czech value is read again
  // afterwards to show that it survived.
  ASSERT_TRUE(store.WriteProfileString("Czech.ini", "State", "Jas", "3"));
  EXPECT_EQ(store.ReadProfileString("Czech.ini", "State", "Popis"), "čeština");
  EXPECT_EQ(store.ReadProfileString("Czech.ini", "state", "JAS"), "3");
}

TEST(Win32Store, BareNameLivesInTheWindowsDirectory) {
  wchar_t windows[MAX_PATH];
  ASSERT_GT(GetWindowsDirectoryW(windows, MAX_PATH), 0u);
  // The process id keeps runs at the same time apart, since they all share the one Windows
  // directory.
  const std::wstring name = L"vizo-test-" + std::to_wstring(GetCurrentProcessId()) + L".ini";
  const std::filesystem::path expected = std::filesystem::path(windows) / name;
  Win32Profile store;
  ASSERT_EQ(store.PathOf(platform::win32::Narrow(name)), expected.wstring());
  const std::string file = platform::win32::Narrow(name);
  // An ordinary user may not write to the Windows directory. That says nothing about the store, so
  // the test is skipped rather than failed.
  if (!store.WriteProfileString(file, "Window", "Left", "12")) GTEST_SKIP() << "the Windows directory is read-only";
  EXPECT_TRUE(std::filesystem::exists(expected));
  wchar_t buf[16];
  // Goes round the store and gives the system the bare name, which it looks up in the Windows
  // directory by itself. The default is empty, so a miss cannot pass for 12.
  GetPrivateProfileStringW(L"Window", L"Left", L"", buf, 16, name.c_str());
  EXPECT_EQ(std::wstring(buf), L"12") << "the system finds it under the bare name";
  EXPECT_EQ(store.ReadProfileString(file, "Window", "Left"), "12");
  // The checks after the write are EXPECTs, so this line is reached even when one of them fails
  // and no file stays behind.
  DeleteFileW(expected.c_str());
}

}  // namespace
}  // namespace vizo
