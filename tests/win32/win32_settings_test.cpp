// The Windows program's settings location: the application-data folder, made
// on the first write, and the carry-over of a file from the old place.
#include <windows.h>
#include <shobjidl.h>

#include <gtest/gtest.h>

#include <atomic>
#include <fstream>
#include <thread>
#include <iterator>
#include <string>
#include <vector>

#include "platform/win32/Win32Platform.h"
#include "support/temp_folder.h"
#include "win32_test_util.h"

#ifdef WriteProfileString
#undef WriteProfileString
#endif

namespace vizo {
namespace {

using platform::win32::Win32SettingsStore;
using testing::TempDir;

constexpr const char* kFile = "Vizo_84a9.ini";

// Copies the UTF-8 bytes over one by one, since u8string() gives char8_t. On Windows
// path::string() would go through the ANSI code page instead and could lose characters of the
// folder's name.
std::string U8(const std::filesystem::path& p) {
  const std::u8string s = p.u8string();
  return {s.begin(), s.end()};
}

// root must stay the first member: store and legacy are built from its path, in order of
// declaration. Only legacy is made on disk; store is left missing so that the tests can see when
// it appears.
struct Folders {
  TempDir root;
  std::filesystem::path store = root.Path() / L"Vizo";
  std::filesystem::path legacy = root.Path() / L"windows";
  Folders() { std::filesystem::create_directory(legacy); }
  // Each call gives a separate store over the same two folders, which lets one test play two
  // program instances.
  Win32SettingsStore Make() const { return Win32SettingsStore(U8(store), U8(legacy)); }
};

TEST(Win32Settings, NothingStoredReadsNothingAndMakesNoFolder) {
  Folders f;
  Win32SettingsStore s = f.Make();
  EXPECT_EQ(s.ReadProfileString(kFile, "Window", "Left"), std::nullopt);
  EXPECT_FALSE(std::filesystem::exists(f.store));
}

TEST(Win32Settings, FirstWriteMakesTheFolderAndTheFile) {
  Folders f;
  Win32SettingsStore s = f.Make();
  ASSERT_TRUE(s.WriteProfileString(kFile, "Window", "Left", "100"));
  // The whole file is compared, so anything written besides the one section and key would fail.
  EXPECT_EQ(testfs::ReadBytes(f.store / kFile), "[Window]\r\nLeft=100\r\n");
  EXPECT_EQ(s.ReadProfileString(kFile, "Window", "Left"), "100");
  EXPECT_FALSE(std::filesystem::exists(f.legacy / kFile));
}

TEST(Win32Settings, AnOldFileIsReadUntilTheFirstWriteCarriesItOver) {
  Folders f;
  // Top and Other are there to be carried over: the write below names neither of them.
  testfs::WriteBytes(f.legacy / kFile, "[Window]\r\nLeft=7\r\nTop=8\r\n[Other]\r\nKeep=yes\r\n");
  Win32SettingsStore s = f.Make();
  EXPECT_EQ(s.ReadProfileString(kFile, "Window", "Top"), "8");
  EXPECT_FALSE(std::filesystem::exists(f.store)) << "reading made the folder";

  ASSERT_TRUE(s.WriteProfileString(kFile, "Window", "Left", "9"));
  // Keys the write did not name came along; the old file is left as it was.
  EXPECT_EQ(s.ReadProfileString(kFile, "Window", "Left"), "9");
  EXPECT_EQ(s.ReadProfileString(kFile, "Window", "Top"), "8");
  EXPECT_EQ(s.ReadProfileString(kFile, "Other", "Keep"), "yes");
  EXPECT_EQ(testfs::ReadBytes(f.legacy / kFile), "[Window]\r\nLeft=7\r\nTop=8\r\n[Other]\r\nKeep=yes\r\n");

  // From now on the old file is not read any more.
  testfs::WriteBytes(f.legacy / kFile, "[Window]\r\nTop=99\r\n");
  // The old file now says 99, but the new place has its own file, which still holds the 8 carried
  // over.
  EXPECT_EQ(s.ReadProfileString(kFile, "Window", "Top"), "8");
}

TEST(Win32Settings, AReadOnlyOldFileGivesAWritableCopy) {
  Folders f;
  testfs::WriteBytes(f.legacy / kFile, "[State]\r\nJas=3\r\n");
  // A plain file copy takes the read-only mark along, and the write that follows the carry-over
  // would then fail on the new file.
  SetFileAttributesW((f.legacy / kFile).c_str(), FILE_ATTRIBUTE_READONLY);
  Win32SettingsStore s = f.Make();
  ASSERT_TRUE(s.WriteProfileString(kFile, "State", "Kontrast", "-2"));
  EXPECT_EQ(s.ReadProfileString(kFile, "State", "Jas"), "3");
  EXPECT_EQ(s.ReadProfileString(kFile, "State", "Kontrast"), "-2");
  // For a missing file GetFileAttributesW returns a value with all bits set, so this check fails
  // then as well.
  EXPECT_FALSE(GetFileAttributesW((f.store / kFile).c_str()) & FILE_ATTRIBUTE_READONLY);
  SetFileAttributesW((f.legacy / kFile).c_str(), FILE_ATTRIBUTE_NORMAL);
}

TEST(Win32Settings, AFileInTheNewPlaceWins) {
  Folders f;
  std::filesystem::create_directory(f.store);
  testfs::WriteBytes(f.store / kFile, "[Window]\r\nLeft=1\r\n");
  testfs::WriteBytes(f.legacy / kFile, "[Window]\r\nLeft=2\r\nTop=3\r\n");
  Win32SettingsStore s = f.Make();
  EXPECT_EQ(s.ReadProfileString(kFile, "Window", "Left"), "1");
  // The two files are not merged: Top stands only in the old one, and once the new place has a
  // file it counts as missing.
  EXPECT_EQ(s.ReadProfileString(kFile, "Window", "Top"), std::nullopt);
}

TEST(Win32Settings, AWriteThatCannotMakeTheFolderFails) {
  Folders f;
  testfs::WriteBytes(f.root.Path() / L"blocker", "a file where the folder's parent should be");
  // A folder cannot be made below something that is a file, so this write fails whatever rights
  // the user has.
  Win32SettingsStore s(U8(f.root.Path() / L"blocker" / L"Vizo"), U8(f.legacy));
  EXPECT_FALSE(s.WriteProfileString(kFile, "Window", "Left", "1"));
}

// A program without a manifest that wrote into the Windows folder had the
// write sent to the user's VirtualStore copy of it: that copy is the one the
// user's settings are in, and it is read and carried over first.
TEST(Win32Settings, TheVirtualStoreCopyIsFoundBeforeTheWindowsFolder) {
  TempDir root;
  const auto store = root.Path() / L"Vizo", virtualStore = root.Path() / L"VirtualStore" / L"Windows",
             windows = root.Path() / L"Windows";
  std::filesystem::create_directories(virtualStore);
  std::filesystem::create_directories(windows);
  // The order is the order of search: the VirtualStore copy comes before the Windows folder.
  const std::vector<std::string> legacy{U8(virtualStore), U8(windows)};

  testfs::WriteBytes(windows / kFile, "[Window]\r\nLeft=1\r\nTop=2\r\n");
  {
    Win32SettingsStore s(U8(store), legacy);
    // No VirtualStore copy exists yet, so the search goes on to the second folder. The write that
    // adds one comes only after this.
    EXPECT_EQ(s.ReadProfileString(kFile, "Window", "Left"), "1");  // only there
  }
  testfs::WriteBytes(virtualStore / kFile, "[Window]\r\nLeft=5\r\n");
  Win32SettingsStore s(U8(store), legacy);
  EXPECT_EQ(s.ReadProfileString(kFile, "Window", "Left"), "5");
  EXPECT_EQ(s.ReadProfileString(kFile, "Window", "Top"), std::nullopt) << "the two files were mixed";
  ASSERT_TRUE(s.WriteProfileString(kFile, "State", "Jas", "2"));
  // Only the first file found is carried over, then the new key is added. Left=1 and Top=2 from
  // the Windows folder must not appear.
  EXPECT_EQ(testfs::ReadBytes(store / kFile), "[Window]\r\nLeft=5\r\n[State]\r\nJas=2\r\n");
}

TEST(Win32Settings, TheDefaultOldPlacesAreTheVirtualStoreThenTheWindowsFolder) {
  const std::vector<std::string> folders = platform::win32::DefaultLegacySettingsFolders();
  ASSERT_EQ(folders.size(), 2u);
  wchar_t windows[MAX_PATH];
  // The result is the length of the path; more than 2 means there is something beyond a drive such
  // as C:.
  ASSERT_GT(GetWindowsDirectoryW(windows, MAX_PATH), 2u);
  // For C:\Windows this gives Windows, so the first folder must end in \VirtualStore\Windows.
  const std::string tail = U8(std::filesystem::path(windows).relative_path());  // "windows" without the drive
  EXPECT_NE(folders[0].find("\\VirtualStore\\"), std::string::npos) << folders[0];
  EXPECT_TRUE(folders[0].ends_with("\\VirtualStore\\" + tail)) << folders[0] << " / " << tail;
  EXPECT_EQ(folders[1], "");
}

TEST(Win32Settings, TheDefaultFolderIsVizoInApplicationData) {
  const std::optional<std::string> folder = platform::win32::DefaultSettingsFolder();
  ASSERT_TRUE(folder);
  EXPECT_TRUE(folder->ends_with("\\Vizo")) << *folder;
  EXPECT_NE(folder->find("AppData"), std::string::npos) << *folder;
}

TEST(Win32Settings, ARefusedWriteTellsWhereTheFileIsAndWhy) {
  Folders f;
  Win32SettingsStore s = f.Make();
  ASSERT_TRUE(s.WriteProfileString(kFile, "Window", "Left", "1"));
  EXPECT_EQ(s.Error(), "");
  EXPECT_EQ(s.Location(kFile), U8(f.store / kFile));
  // A folder in the file's place, which even the administrator cannot write as a file.
  std::filesystem::remove(f.store / kFile);
  // The file has to be removed first, as a folder cannot be made under a name already taken.
  std::filesystem::create_directory(f.store / kFile);
  EXPECT_FALSE(s.WriteProfileString(kFile, "Window", "Left", "2"));
  EXPECT_NE(s.Error(), "") << "no reason given";
  // The reason has to stay on one line, without a line break inside or at its end.
  EXPECT_EQ(s.Error().find('\n'), std::string::npos) << s.Error();
}

// A second instance's save waits until the first one's fourteen writes are done.
TEST(Win32Settings, UpdatesOfTwoSaversTakeTurns) {
  Folders f;
  Win32SettingsStore first = f.Make();
  // Taken before the other thread starts, so the second saver is certain to find the update
  // already open.
  first.BeginUpdate(kFile);
  std::atomic<bool> firstDone{false};
  bool secondWaited = false;
  std::thread other([&] {
    Win32SettingsStore second = f.Make();
    second.BeginUpdate(kFile);
    // Read as soon as BeginUpdate returns: true only if the first saver had finished by then.
    secondWaited = firstDone.load();
    second.WriteProfileString(kFile, "Window", "Left", "2");
    second.EndUpdate(kFile);
  });
  // Gives the other thread time to reach its BeginUpdate. If that call did not wait, it would read
  // firstDone here, while it is still false.
  Sleep(200);
  ASSERT_TRUE(first.WriteProfileString(kFile, "Window", "Left", "1"));
  // Must be set before EndUpdate, because the second saver may go on at that very moment and would
  // otherwise read false.
  firstDone = true;
  first.EndUpdate(kFile);
  // secondWaited is a plain bool written by the other thread, so it may be read only after the
  // join. By then the second saver has written last, which is why Left ends as 2.
  other.join();
  EXPECT_TRUE(secondWaited);
  EXPECT_EQ(first.ReadProfileString(kFile, "Window", "Left"), "2");
}

TEST(Win32Identity, TheProcessIsNamedForTheTaskBar) {
  ASSERT_TRUE(platform::win32::IdentifyProcess("cz.vizo.Vizo"));
  PWSTR id = nullptr;
  if (FAILED(GetCurrentProcessExplicitAppUserModelID(&id)) || !id) GTEST_SKIP() << "the system does not tell";
  EXPECT_STREQ(id, L"cz.vizo.Vizo");
  // The system allocates the string and the caller owns it, so it is freed here after the
  // comparison.
  CoTaskMemFree(id);
  EXPECT_FALSE(platform::win32::IdentifyProcess(""));
}

}  // namespace
}  // namespace vizo
