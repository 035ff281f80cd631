/*
 * Checks ReadProfileKey and WriteProfileKey against real files in a temporary folder. One table
 * puts text into s.ini and compares the value looked up. The other changes a single key, then
 * compares the file's bytes, the value read back and the folder's listing. A list of refusals and
 * the ProfileStore fixture cover what depends on more than the text: names the format cannot hold,
 * missing folders, permissions, links, sizes and a write that fails halfway. Tests share no files,
 * since each makes its own TempFolder, and comparing the listing is how a forgotten temporary file
 * would show.
 */
#include "platform/profile/ProfileFile.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <optional>
#include <string>

#include "support/file_size_limit.h"
#include "support/temp_folder.h"

namespace vizo::platform {
namespace {

namespace fs = std::filesystem;
using testfs::ReadBytes;
using testfs::TempFolder;
using testfs::WriteBytes;

// The UTF-8 form of U+FEFF. Both tables put it before the first header to check that the header is
// still recognised behind it.
const std::string kBom = "\xEF\xBB\xBF";

struct ReadCase {
  const char* what;
  std::string text;
  // The names as the caller asks for them; they may differ from the file's text in letter case and
  // outer blanks.
  std::string section, key;
  // nullopt means the key was not found, which is not the same as "", a key that is there with
  // nothing after its =.
  std::optional<std::string> expected;
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of
// ReadCase. It makes failure messages show the case's label instead of a dump of the object's
// bytes.
void PrintTo(const ReadCase& c, std::ostream* os) { *os << c.what; }

class ProfileRead : public ::testing::TestWithParam<ReadCase> {};

TEST_P(ProfileRead, FindsTheValue) {
  const ReadCase& c = GetParam();
  TempFolder dir;
  // WriteBytes opens the file in binary mode, so CR LF and LF reach the parser exactly as the
  // table spells them.
  WriteBytes(dir / "s.ini", c.text);
  EXPECT_EQ(ReadProfileKey(dir / "s.ini", c.section, c.key), c.expected) << c.what;
}

// The rows fix the reading rules. The first section that matches decides, and in it the first key:
// b in a second [w] is not found although it is there. Only the first = separates, so k=a=b gives
// a=b. One matching pair of quotes is taken off and blanks inside it stay: two pairs around x
// leave one, while a lone or unmatched quote is kept.
INSTANTIATE_TEST_SUITE_P(
    Cases, ProfileRead,
    ::testing::Values(
        ReadCase{"plain CR LF", "[Window]\r\nLeft=5\r\n", "Window", "Left", "5"},
        ReadCase{"LF only", "[Window]\nLeft=5\n", "Window", "Left", "5"},
        ReadCase{"last line unterminated", "[Window]\nLeft=5", "Window", "Left", "5"},
        ReadCase{"letter case of names", "[wINDOW]\r\nLEFT=5\r\n", "Window", "left", "5"},
        ReadCase{"blanks around names and values", "  [ Window ]\t\r\n \t Left \t=\t 5 \t\r\n", "Window",
                 "Left", "5"},
        ReadCase{"blanks around the asked names", "[W]\nk=1\n", " W\t", "\tk ", "1"},
        ReadCase{"first duplicate key", "[W]\nk=1\nK=2\n", "W", "k", "1"},
        ReadCase{"first duplicate section", "[W]\na=1\n[X]\nb=3\n[w]\nb=2\na=9\n", "W", "a", "1"},
        ReadCase{"later duplicate section unread", "[W]\na=1\n[X]\nb=3\n[w]\nb=2\n", "W", "b", std::nullopt},
        ReadCase{"keys of the next section", "[W]\na=1\n[X]\nb=3\n", "W", "b", std::nullopt},
        ReadCase{"comment line", "[W]\n;k=1\n  ;k=3\nk=2\n", "W", "k", "2"},
        ReadCase{"only a comment", "[W]\n;k=1\n", "W", "k", std::nullopt},
        ReadCase{"line without =", "[W]\nk\nk=3\n", "W", "k", "3"},
        ReadCase{"key before any section", "k=1\n[W]\n", "W", "k", std::nullopt},
        ReadCase{"missing section", "[W]\nk=1\n", "X", "k", std::nullopt},
        ReadCase{"missing key", "[W]\nk=1\n", "W", "j", std::nullopt},
        ReadCase{"section name prefix", "[Wi]\nk=1\n", "W", "k", std::nullopt},
        ReadCase{"header without ]", "[W\nk=1\n", "W", "k", std::nullopt},
        ReadCase{"text after the header", "[W] ; about W\nk=1\n", "W", "k", "1"},
        ReadCase{"empty value", "[W]\nk=\n", "W", "k", ""},
        ReadCase{"= in the value", "[W]\nk=a=b\n", "W", "k", "a=b"},
        ReadCase{"double quotes", "[W]\nk=\" a b \"\n", "W", "k", " a b "},
        ReadCase{"single quotes", "[W]\nk='x'\n", "W", "k", "x"},
        ReadCase{"one pair only", "[W]\nk=\"\"x\"\"\n", "W", "k", "\"x\""},
        ReadCase{"unmatched quotes", "[W]\nk=\"x'\n", "W", "k", "\"x'"},
        ReadCase{"a lone quote", "[W]\nk=\"\n", "W", "k", "\""},
        ReadCase{"byte order mark", kBom + "[W]\r\nk=5\r\n", "W", "k", "5"},
        ReadCase{"names beyond ASCII", "[Část]\nJas=1\n", "Část", "Jas", "1"},
        ReadCase{"empty file", "", "W", "k", std::nullopt}),
    [](const auto& info) { return "case" + std::to_string(info.index); });

struct WriteCase {
  const char* what;
  std::optional<std::string> before;  // nullopt: no file
  std::string section, key, value;
  // The complete file, byte for byte, so a changed line end or a lost comment fails the case.
  std::string after;
  // Kept apart from value because reading strips quotes: "x" is written with its quotes and reads
  // back as x.
  std::string readBack;
};

void PrintTo(const WriteCase& c, std::ostream* os) { *os << c.what; }

class ProfileWrite : public ::testing::TestWithParam<WriteCase> {};

TEST_P(ProfileWrite, ChangesOnlyItsLine) {
  const WriteCase& c = GetParam();
  TempFolder dir;
  const fs::path file = dir / "s.ini";
  // Without a starting text s.ini does not exist, and the write has to create it.
  if (c.before) WriteBytes(file, *c.before);
  ASSERT_TRUE(WriteProfileKey(file, c.section, c.key, c.value)) << c.what;
  EXPECT_EQ(ReadBytes(file), c.after) << c.what;
  EXPECT_EQ(ReadProfileKey(file, c.section, c.key), c.readBack) << c.what;
  // Any helper file the write made next to s.ini must be gone by now.
  EXPECT_EQ(dir.Names(), std::vector<std::string>{"s.ini"}) << c.what;
}

// A key that exists has its whole line rebuilt as name=value in the file's own spelling: "LEFT = 5
// " becomes LEFT=7. A new key goes right after the section's last key line, ahead of comments and
// blank lines, or after the header if there are no keys. New lines end as the file's lines do, and
// with CR LF when it has none. An unterminated last line is closed first: [W], LF, a=1 plus b=2
// gives a=1, LF, b=2, LF. Test names allow no spaces, so the index names each case.
INSTANTIATE_TEST_SUITE_P(
    Cases, ProfileWrite,
    ::testing::Values(
        WriteCase{"new file", std::nullopt, "Window", "Left", "5", "[Window]\r\nLeft=5\r\n", "5"},
        WriteCase{"empty file", "", "W", "k", "5", "[W]\r\nk=5\r\n", "5"},
        WriteCase{"asked names trimmed", std::nullopt, " W ", "\tn ", "1", "[W]\r\nn=1\r\n", "1"},
        WriteCase{"in place, spelling of the file", "[window]\nLEFT = 5 \nTop=1\n", "Window", "Left", "7",
                  "[window]\nLEFT=7\nTop=1\n", "7"},
        WriteCase{"first duplicate key", "[W]\nk=1\nk=2\n", "W", "k", "9", "[W]\nk=9\nk=2\n", "9"},
        WriteCase{"first duplicate section", "[W]\na=1\n[W]\nb=2\n", "W", "b", "3", "[W]\na=1\nb=3\n[W]\nb=2\n",
                  "3"},
        WriteCase{"after the last key line", "[W]\r\na=1\r\n;c\r\nx\r\n\r\n[X]\r\nb=2\r\n", "W", "n", "3",
                  "[W]\r\na=1\r\nn=3\r\n;c\r\nx\r\n\r\n[X]\r\nb=2\r\n", "3"},
        WriteCase{"section without keys", "[W]\n\n[X]\n", "w", "n", "3", "[W]\nn=3\n\n[X]\n", "3"},
        WriteCase{"after an unterminated last key", "[W]\na=1", "W", "b", "2", "[W]\na=1\nb=2\n", "2"},
        WriteCase{"after an unterminated header", "[W]", "W", "b", "2", "[W]\r\nb=2\r\n", "2"},
        WriteCase{"missing section appended", "[W]\na=1\n", "X", "b", "2", "[W]\na=1\n[X]\nb=2\n", "2"},
        WriteCase{"appended after an unterminated line", "[W]\r\na=1", "X", "b", "2",
                  "[W]\r\na=1\r\n[X]\r\nb=2\r\n", "2"},
        WriteCase{"key before any section", "k=1\n", "W", "k", "2", "k=1\n[W]\nk=2\n", "2"},
        WriteCase{"every other byte kept", "junk\r\n  ; note\r\n[W] ;c\r\n\tk\t=\t1\r\nodd\r\n\r\n", "W", "k", "2",
                  "junk\r\n  ; note\r\n[W] ;c\r\nk=2\r\nodd\r\n\r\n", "2"},
        WriteCase{"byte order mark kept", kBom + "[W]\nk=1\n", "W", "k", "2", kBom + "[W]\nk=2\n", "2"},
        WriteCase{"file of a byte order mark", kBom, "W", "k", "2", kBom + "[W]\r\nk=2\r\n", "2"},
        WriteCase{"empty value", "[W]\nk=1\n", "W", "k", "", "[W]\nk=\n", ""},
        WriteCase{"quotes written as given", std::nullopt, "W", "k", "\"x\"", "[W]\r\nk=\"x\"\r\n", "x"},
        WriteCase{"negative decimal", std::nullopt, "State", "Jas", "-20", "[State]\r\nJas=-20\r\n", "-20"}),
    [](const auto& info) { return "case" + std::to_string(info.index); });

// Names and values that would not read back as written, or would add lines.
struct Refusal {
  std::string section, key, value;
};

// Each row breaks one rule. Written anyway, the key a=b with value 1 would give the line a=b=1,
// which reads back as key a with value b=1; a key starting with ; would turn into a comment; and a
// value with a line break followed by [X] would open a new section.
TEST(ProfileWriteRefused, NamesTheFormatCannotHold) {
  // The key with a NUL is built with an explicit length of 3, as a plain literal would end at the
  // NUL and give the valid key k.
  const Refusal cases[] = {
      {"", "k", "1"},     {" \t", "k", "1"},  {"a]b", "k", "1"},  {"a\nb", "k", "1"},
      {"W", "", "1"},     {"W", "a=b", "1"},  {"W", ";k", "1"},   {"W", "[k", "1"},
      {"W", "k\r", "1"},  {"W", std::string("k\0x", 3), "1"},   {"W", "k", "1\r\n[X]"},
      {"W", "k", "1\n"},
  };
  TempFolder dir;
  const fs::path file = dir / "s.ini";
  const std::string before = "[W]\r\nk=1\r\n";
  WriteBytes(file, before);
  for (const Refusal& c : cases) {
    EXPECT_FALSE(WriteProfileKey(file, c.section, c.key, c.value)) << c.section << "/" << c.key;
    // The same names for a file that does not exist: a refusal must not leave an empty new.ini
    // behind, which the listing below would show.
    EXPECT_FALSE(WriteProfileKey(dir / "new.ini", c.section, c.key, c.value)) << c.section << "/" << c.key;
  }
  EXPECT_EQ(ReadBytes(file), before);
  EXPECT_EQ(dir.Names(), std::vector<std::string>{"s.ini"});
}

// GoogleTest builds a new fixture object for each test, so every test starts with an empty folder.
class ProfileStore : public ::testing::Test {
 protected:
  TempFolder dir;
  // The usual starting content, 10 bytes long; tests of refused writes compare the file with it
  // afterwards.
  const std::string old = "[W]\r\nk=1\r\n";
};

TEST_F(ProfileStore, ReadingCreatesNothing) {
  EXPECT_EQ(ReadProfileKey(dir / "s.ini", "W", "k"), std::nullopt);
  // Here the parent folder is missing too, and a read must not make it.
  EXPECT_EQ(ReadProfileKey(dir / "sub" / "s.ini", "W", "k"), std::nullopt);
  EXPECT_TRUE(dir.Names().empty());
}

TEST_F(ProfileStore, MissingFoldersAreCreated) {
  const fs::path file = dir / "config" / "Vizo" / "s.ini";
  ASSERT_TRUE(WriteProfileKey(file, "W", "k", "1"));
  EXPECT_EQ(ReadBytes(file), "[W]\r\nk=1\r\n");
}

// If new content is moved into place by a rename, the system asks only for write permission on the
// folder, so the file's own mode has to be respected separately. Both paths are tried: changing a
// key and adding a section.
TEST_F(ProfileStore, ReadOnlyFileIsRefused) {
  const fs::path file = dir / "s.ini";
  WriteBytes(file, old);
  fs::permissions(file, fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
  EXPECT_FALSE(WriteProfileKey(file, "W", "k", "2"));
  EXPECT_FALSE(WriteProfileKey(file, "X", "n", "2"));
  EXPECT_EQ(ReadBytes(file), old);
  EXPECT_EQ(ReadProfileKey(file, "W", "k"), "1");  // still readable
  EXPECT_EQ(dir.Names(), std::vector<std::string>{"s.ini"});
}

TEST_F(ProfileStore, FolderInPlaceOfTheFileIsRefused) {
  fs::create_directory(dir / "s.ini");
  EXPECT_FALSE(WriteProfileKey(dir / "s.ini", "W", "k", "1"));
  EXPECT_EQ(ReadProfileKey(dir / "s.ini", "W", "k"), std::nullopt);
  // The folder must survive the refusal with nothing left inside it.
  EXPECT_TRUE(fs::is_empty(dir / "s.ini"));
}

// config is a plain file here, so the parent folder can be neither used nor created, and the file
// must not be replaced by one.
TEST_F(ProfileStore, FileInPlaceOfTheFolderIsRefused) {
  WriteBytes(dir / "config", "not a folder");
  EXPECT_FALSE(WriteProfileKey(dir / "config" / "s.ini", "W", "k", "1"));
  EXPECT_EQ(ReadBytes(dir / "config"), "not a folder");
}

TEST_F(ProfileStore, PermissionsAreKept) {
  const fs::path file = dir / "s.ini";
  WriteBytes(file, old);
  // Mode 0640. A newly created file gets its mode from the umask, so a writer that replaces the
  // file has to carry the old mode over.
  const auto mode = fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read;
  fs::permissions(file, mode);
  ASSERT_TRUE(WriteProfileKey(file, "W", "k", "2"));
  EXPECT_EQ(fs::status(file).permissions(), mode);
}

TEST_F(ProfileStore, WritesThroughALink) {
  WriteBytes(dir / "real.ini", old);
  // The target is relative, so it is resolved from the link's own folder.
  fs::create_symlink("real.ini", dir / "s.ini");
  ASSERT_TRUE(WriteProfileKey(dir / "s.ini", "W", "k", "2"));
  // A rename onto the link's path would have put a regular file in its place and left real.ini
  // unchanged.
  EXPECT_TRUE(fs::is_symlink(dir / "s.ini"));
  EXPECT_EQ(ReadBytes(dir / "real.ini"), "[W]\r\nk=2\r\n");
}

// A full disk in the middle of the write: the old file stays whole and the
// temporary one goes.
TEST_F(ProfileStore, FailedWriteKeepsTheOldFile) {
  const fs::path file = dir / "s.ini";
  WriteBytes(file, old);
  bool written = true;
  {
    // The value alone has 10000 bytes, so the new content cannot fit into 4096. The block ends the
    // object's life before the results are checked.
    const vizo::testing::FileSizeLimit full(4096);
    // Without a working limit this would be an ordinary successful write, so the test stops here.
    ASSERT_TRUE(full.Active());
    written = WriteProfileKey(file, "W", "k", std::string(10000, '7'));
  }
  EXPECT_FALSE(written);
  EXPECT_EQ(ReadBytes(file), old);
  EXPECT_EQ(dir.Names(), std::vector<std::string>{"s.ini"});
}

TEST_F(ProfileStore, OversizedFileIsNotOurs) {
  const fs::path file = dir / "s.ini";
  WriteBytes(file, old);
  // Growing the file pads it with zero bytes after the 10 bytes of text, so the key is still at
  // the front.
  fs::resize_file(file, kMaxProfileFileSize);
  EXPECT_EQ(ReadProfileKey(file, "W", "k"), "1");  // the limit itself still loads
  // Going from 1 to 22 adds one byte, which makes kMaxProfileFileSize + 1.
  EXPECT_FALSE(WriteProfileKey(file, "W", "k", "22"));  // but would grow beyond it

  fs::resize_file(file, kMaxProfileFileSize + 1);
  EXPECT_EQ(ReadProfileKey(file, "W", "k"), std::nullopt);
  EXPECT_FALSE(WriteProfileKey(file, "W", "k", "2"));
  // Size and leading text together show that the refused write neither cut nor rewrote the file.
  EXPECT_EQ(fs::file_size(file), kMaxProfileFileSize + 1);
  EXPECT_EQ(ReadBytes(file).substr(0, old.size()), old);
  EXPECT_EQ(dir.Names(), std::vector<std::string>{"s.ini"});
}

// Each write sees the ones before it, whoever made them.
TEST_F(ProfileStore, WritesBuildOnEachOther) {
  const fs::path file = dir / "s.ini";
  ASSERT_TRUE(WriteProfileKey(file, "Window", "Left", "1"));
  ASSERT_TRUE(WriteProfileKey(file, "Window", "Top", "2"));
  ASSERT_TRUE(WriteProfileKey(file, "State", "Jas", "3"));
  // [State] is the last section by now, so Width has to be inserted in the middle, after Top.
  ASSERT_TRUE(WriteProfileKey(file, "Window", "Width", "4"));
  // Other letter case finds the same key: its line changes in place and keeps the spelling Left.
  ASSERT_TRUE(WriteProfileKey(file, "window", "left", "5"));
  EXPECT_EQ(ReadBytes(file), "[Window]\r\nLeft=5\r\nTop=2\r\nWidth=4\r\n[State]\r\nJas=3\r\n");
}

}  // namespace
}  // namespace vizo::platform
