/*
 * Checks integer parsing, typed reads and writes of an ini file, and grouped updates, using real
 * files in temporary folders. The fixture points a headless platform's profile directory at such a
 * folder, so a bare file name given to TIniFile is found there and the tests can compare exact
 * bytes. A plain write reaches the file at once, while writes made under a TIniUpdate are finished
 * by Commit. The tests of saving share one table of settings, and two platform objects on the same
 * folder play two running instances.
 */
#include "forms/IniFile.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <system_error>
#include <thread>
#include <memory>
#include <chrono>
#include <atomic>

#include <climits>
#include <optional>
#include <string>
#include <vector>

#include "support/temp_folder.h"
#include "platform/headless/Headless.h"

namespace vizo::forms {
namespace {

namespace fs = std::filesystem;
using platform::HeadlessPlatform;
using testfs::ReadBytes;
using testfs::TempFolder;
using testfs::WriteBytes;

// A name without a folder; the platform's profile directory supplies the rest of the path.
const std::string kFile = "Vizo_84a9.ini";

TEST(ParseInt32, Table) {
  struct Case {
    std::string text;
    std::optional<int32_t> expected;  // nullopt: not an integer
  };
  // Blanks may lead but not trail. Hexadecimal takes one to eight digits as a 32-bit pattern, so
  // $80000000 is INT32_MIN and $FFFFFFFF is -1, while a decimal has to fit the signed range.
  const Case cases[] = {
      {"0", 0},
      {"42", 42},
      {"-42", -42},
      {"+42", 42},
      {"007", 7},
      {"   42", 42},
      {"\t -7", -7},
      {"2147483647", INT32_MAX},
      {"-2147483648", INT32_MIN},
      {"2147483648", std::nullopt},
      {"-2147483649", std::nullopt},
      {"+2147483648", std::nullopt},
      {"99999999999999999999999", std::nullopt},
      {"$20", 32},
      {"x20", 32},
      {"X20", 32},
      {"0x20", 32},
      {"0X20", 32},
      {"$ff", 255},
      {"0xAbCd", 0xABCD},
      {"$7FFFFFFF", INT32_MAX},
      {"$80000000", INT32_MIN},
      {"$FFFFFFFF", -1},
      {"0x00000001", 1},        // eight digits
      {"0x000000001", std::nullopt},  // nine, even with leading zeros
      {"$100000000", std::nullopt},
      {"  $10", 16},            // blanks come before any form
      {"\t0x10", 16},
      {"-$10", std::nullopt},   // a sign only before decimals
      {"+0x10", std::nullopt},
      {"-0x10", std::nullopt},
      {"$-1", std::nullopt},
      {"$", std::nullopt},
      {"0x", std::nullopt},
      {"x", std::nullopt},
      {"00x10", std::nullopt},
      {"0x1g", std::nullopt},
      {"$10 ", std::nullopt},
      {"", std::nullopt},
      {"   ", std::nullopt},
      {"-", std::nullopt},
      {"+", std::nullopt},
      {"--1", std::nullopt},
      {"+-1", std::nullopt},
      {"- 1", std::nullopt},
      {"1 ", std::nullopt},
      {"12a", std::nullopt},
      {"1.5", std::nullopt},
      {"1e3", std::nullopt},
      {"yes", std::nullopt},
      {"true", std::nullopt},
  };
  for (const Case& c : cases) {
    // A marker that no case expects as a result: a failed parse must leave the output variable as
    // it was.
    int32_t value = 12345;
    const bool parsed = ParseInt32(c.text, value);
    EXPECT_EQ(parsed, c.expected.has_value()) << '"' << c.text << '"';
    EXPECT_EQ(value, c.expected.value_or(12345)) << '"' << c.text << '"';
  }
}

// The folder is declared before the platform, so it is destroyed after the platform that points
// into it.
class IniFile : public ::testing::Test {
 protected:
  void SetUp() override { platform.SetProfileDirectory(dir.Path().string()); }
  fs::path File() const { return dir / kFile; }
  TempFolder dir;
  HeadlessPlatform platform;
};

TEST_F(IniFile, ReadsIntegersAndBooleans) {
  // The values cover blanks around a number, a blank inside quotes, a word, nothing at all, and a
  // decimal too large for 32 signed bits.
  WriteBytes(File(),
             "[S]\r\ndec= -17 \r\nhex=0x20\r\ndollar=$FFFFFFFF\r\nquoted=\" 5\"\r\nword=yes\r\nempty=\r\n"
             "two=2\r\nzero=0\r\nminus=-1\r\nhexzero=$0\r\nbig=4294967295\r\n");
  TIniFile ini(platform, kFile);
  struct IntCase {
    const char* key;
    int32_t def, expected;
  };
  // No key holds 9, so a result of 9 shows that the default was used. Text that is present but is
  // no integer falls back just as a missing key does. Thus 4294967295 gives 9, although $FFFFFFFF
  // gives -1.
  for (const IntCase& c : {IntCase{"dec", 9, -17}, IntCase{"hex", 9, 32}, IntCase{"dollar", 9, -1},
                           IntCase{"quoted", 9, 5}, IntCase{"word", 9, 9}, IntCase{"empty", 9, 9},
                           IntCase{"big", 9, 9}, IntCase{"missing", 9, 9}})
    EXPECT_EQ(ini.ReadInteger("S", c.key, c.def), c.expected) << c.key;
  // The key exists in section S only, so the lookup has to respect the section.
  EXPECT_EQ(ini.ReadInteger("Other", "dec", 9), 9);

  struct BoolCase {
    const char* key;
    bool def, expected;
  };
  // A value that parses is true unless it is zero, so -1 and 0x20 count as true. Those cases use
  // the opposite default, and the word is tried with both defaults, so a correct result cannot
  // come from the default by chance.
  for (const BoolCase& c : {BoolCase{"two", false, true}, BoolCase{"minus", false, true},
                            BoolCase{"hex", false, true}, BoolCase{"zero", true, false},
                            BoolCase{"hexzero", true, false}, BoolCase{"word", true, true},
                            BoolCase{"word", false, false}, BoolCase{"empty", true, true},
                            BoolCase{"missing", true, true}, BoolCase{"missing", false, false}})
    EXPECT_EQ(ini.ReadBool("S", c.key, c.def), c.expected) << c.key << " default " << c.def;

  EXPECT_EQ(ini.ReadString("S", "word", "d"), "yes");
  // For strings an empty value counts as present and is returned; ReadInteger gives its default
  // for the same key.
  EXPECT_EQ(ini.ReadString("S", "empty", "d"), "");
  EXPECT_EQ(ini.ReadString("S", "missing", "d"), "d");
}

TEST_F(IniFile, CreatingAndReadingTouchNoFile) {
  // The folder does not exist. The inner block ends the object's life before the check, so
  // construction, reading and destruction must all leave it uncreated.
  platform.SetProfileDirectory((dir / "folder").string());
  {
    TIniFile ini(platform, kFile);
    EXPECT_EQ(ini.ReadInteger("Window", "Left", 100), 100);
    EXPECT_TRUE(ini.ReadBool("Window", "StayOnTop", true));
  }
  EXPECT_TRUE(dir.Names().empty());
}

TEST_F(IniFile, WritesTheirEncodings) {
  TIniFile ini(platform, kFile);
  ini.WriteInteger("S", "neg", -5);
  ini.WriteInteger("S", "min", INT32_MIN);
  ini.WriteBool("S", "on", true);
  ini.WriteBool("S", "off", false);
  ini.WriteString("S", "text", "Vizo");
  // Booleans are stored as 1 and 0, lines end in CR LF, and keys stand in the order they were
  // written.
  EXPECT_EQ(ReadBytes(File()), "[S]\r\nneg=-5\r\nmin=-2147483648\r\non=1\r\noff=0\r\ntext=Vizo\r\n");
}

// Every write is in the file at once and every read sees the file as it is
// now; nothing waits for the object to go.
TEST_F(IniFile, NothingIsBuffered) {
  TIniFile ini(platform, kFile);
  ini.WriteInteger("Window", "Left", 7);
  EXPECT_EQ(ReadBytes(File()), "[Window]\r\nLeft=7\r\n");
  // Changes the file behind the object's back. The read must return 8, and the next write must
  // keep that 8 instead of putting 7 back.
  WriteBytes(File(), "[Window]\r\nLeft=8\r\n");
  EXPECT_EQ(ini.ReadInteger("Window", "Left", 0), 8);
  ini.WriteBool("Window", "StayOnTop", false);
  EXPECT_EQ(ReadBytes(File()), "[Window]\r\nLeft=8\r\nStayOnTop=0\r\n");
}

// The message names the file where the user can find it, and the system's
// reason on a line of its own; the name is no format.
TEST_F(IniFile, RefusedWriteThrowsAndKeepsTheFile) {
  TIniFile ini(platform, kFile);
  ini.WriteInteger("Window", "Left", 1);
  ini.WriteInteger("Window", "Top", 2);
  const std::string before = ReadBytes(File());
  // With read permission only, the write is refused with EACCES, whose text the message must then
  // carry.
  fs::permissions(File(), fs::perms::owner_read);
  try {
    ini.WriteBool("State", "Kriz", true);
    // Without this the test would pass silently if the write succeeded.
    FAIL() << "no exception";
  } catch (const EIniFileException& e) {
    EXPECT_EQ(e.what(), "Unable to write to " + File().string() + ".\n" + std::generic_category().message(EACCES));
  }
  EXPECT_EQ(ReadBytes(File()), before);

  // No profile directory is set here, and the expected message holds only the name, without a
  // folder or a reason. The percent signs must come through unchanged.
  HeadlessPlatform bare;  // a store that refuses everything
  TIniFile odd(bare, "%s %d.ini");
  try {
    odd.WriteInteger("S", "k", 1);
    FAIL() << "no exception";
  } catch (const std::runtime_error& e) {
    EXPECT_STREQ(e.what(), "Unable to write to %s %d.ini");
  }
}

// One saved setting; the boolean flag decides whether WriteBool or WriteInteger stores it.
struct Setting {
  const char* section;
  const char* key;
  bool boolean;
};

// The settings in the order of saving.
const Setting kSettings[] = {
    {"Window", "Left", false},      {"Window", "Top", false},      {"Window", "Width", false},
    {"Window", "Height", false},    {"Window", "StayOnTop", true}, {"State", "ROko", true},
    {"State", "Zoom4x", true},      {"State", "OnIdle", true},     {"State", "Resample", true},
    {"State", "Kriz", true},        {"State", "VyraznyKriz", true}, {"State", "ZobrKurzor", true},
    {"State", "Jas", false},        {"State", "Kontrast", false},
};

// The values are matched to kSettings by position, so the vector needs an entry for each of the 14
// settings; a shorter one would be read past its end.
void Save(TIniFile& ini, const std::vector<int32_t>& values) {
  for (size_t i = 0; i < std::size(kSettings); ++i) {
    const Setting& s = kSettings[i];
    if (s.boolean)
      ini.WriteBool(s.section, s.key, values[i] != 0);
    else
      ini.WriteInteger(s.section, s.key, values[i]);
  }
}

TEST_F(IniFile, FirstSaveMakesTheSystemsLayout) {
  TIniFile ini(platform, kFile);
  // The file does not exist yet, so each section header appears once, at the first key written to
  // it, and the keys follow the order of the table.
  Save(ini, {100, 100, 310, 210, 1, 0, 1, 1, 1, 1, 0, 1, 0, 0});
  EXPECT_EQ(ReadBytes(File()),
            "[Window]\r\nLeft=100\r\nTop=100\r\nWidth=310\r\nHeight=210\r\nStayOnTop=1\r\n"
            "[State]\r\nROko=0\r\nZoom4x=1\r\nOnIdle=1\r\nResample=1\r\nKriz=1\r\nVyraznyKriz=0\r\n"
            "ZobrKurzor=1\r\nJas=0\r\nKontrast=0\r\n");
}

// Two instances share the file; each writes all keys at its end, so the one
// that ends last decides every value, and no key appears twice.
TEST_F(IniFile, LastWriterWins) {
  HeadlessPlatform secondPlatform;
  secondPlatform.SetProfileDirectory(dir.Path().string());
  TIniFile first(platform, kFile), second(secondPlatform, kFile);
  EXPECT_EQ(first.ReadInteger("Window", "Left", 100), 100);
  EXPECT_EQ(second.ReadInteger("Window", "Left", 100), 100);

  // The two sets differ in every position, so a value left over from the wrong writer would show.
  const std::vector<int32_t> mine = {5, 6, 700, 800, 0, 1, 0, 0, 0, 0, 1, 0, -20, 35};
  const std::vector<int32_t> theirs = {100, 100, 310, 210, 1, 0, 1, 1, 1, 1, 0, 1, 0, 0};
  Save(second, mine);
  // The first object was created earlier but saves later; the order of saving decides, not the
  // order of creation.
  Save(first, theirs);
  const std::string onlyTheirs = ReadBytes(File());

  // Writing the same set into a fresh folder gives the reference. Equal bytes rule out both
  // leftover values and repeated keys.
  TempFolder alone;
  HeadlessPlatform alonePlatform;
  alonePlatform.SetProfileDirectory(alone.Path().string());
  TIniFile aloneIni(alonePlatform, kFile);
  Save(aloneIni, theirs);
  EXPECT_EQ(onlyTheirs, ReadBytes(alone / kFile));
  // The second object reads the 0 written by the first, not the 35 it wrote itself.
  EXPECT_EQ(second.ReadInteger("State", "Kontrast", 99), 0);
}

#ifndef _WIN32
// Two instances saving at the same moment: the second waits for the first
// to finish its update and then writes its own complete set, so the file
// never holds a mix of the two.
TEST_F(IniFile, AnUpdateWaitsForAnotherAndTheFileHoldsOneWholeSet) {
  HeadlessPlatform secondPlatform;
  secondPlatform.SetProfileDirectory(dir.Path().string());
  const std::vector<int32_t> mine = {5, 6, 700, 800, 0, 1, 0, 0, 0, 0, 1, 0, -20, 35};
  const std::vector<int32_t> theirs = {100, 100, 310, 210, 1, 0, 1, 1, 1, 1, 0, 1, 0, 0};
  // Atomic because one thread sets it while the other may be reading. The plain bool below needs
  // no such care: it is written before the join and read after it.
  std::atomic<bool> firstCommitting{false};
  bool secondWaited = false;

  TIniFile first(platform, kFile);
  // Opened before the other thread starts, so the first update is already under way when the
  // second begins.
  auto update = std::make_unique<TIniUpdate>(first);
  for (size_t i = 0; i < 7; ++i) first.WriteInteger(kSettings[i].section, kSettings[i].key, theirs[i]);
  std::thread other([&] {
    TIniFile second(secondPlatform, kFile);
    TIniUpdate two(second);
    second.WriteInteger(kSettings[0].section, kSettings[0].key, mine[0]);
    // Read after the second update has been opened and has made one write, so the wait may happen
    // in either step. Had there been no wait, the flag would normally still be false.
    secondWaited = firstCommitting.load();
    for (size_t i = 1; i < std::size(kSettings); ++i) second.WriteInteger(kSettings[i].section, kSettings[i].key, mine[i]);
    two.Commit();
  });
  // Gives the other thread time to reach its wait while the first set is only half written, with 7
  // of 14 settings.
  std::this_thread::sleep_for(std::chrono::milliseconds(100));
  for (size_t i = 7; i < std::size(kSettings); ++i) first.WriteInteger(kSettings[i].section, kSettings[i].key, theirs[i]);
  // Has to be set before Commit: the second update may go on as soon as the first is finished, and
  // would otherwise see false although it had waited.
  firstCommitting = true;
  update->Commit();
  other.join();
  EXPECT_TRUE(secondWaited) << "the second update read the file while the first was still being made";

  TempFolder alone;
  HeadlessPlatform alonePlatform;
  alonePlatform.SetProfileDirectory(alone.Path().string());
  TIniFile aloneIni(alonePlatform, kFile);
  // The second update commits last, so the file must equal a lone save of its set.
  Save(aloneIni, mine);
  EXPECT_EQ(ReadBytes(File()), ReadBytes(alone / kFile));
}
#endif

}  // namespace
}  // namespace vizo::forms
