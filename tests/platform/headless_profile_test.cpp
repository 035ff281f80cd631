#include <gtest/gtest.h>

#include <string>

#include "platform/headless/Headless.h"
#include "support/temp_folder.h"

namespace vizo::platform {
namespace {

namespace fs = std::filesystem;
using testfs::ReadBytes;
using testfs::TempFolder;
using testfs::WriteBytes;

class HeadlessProfile : public ::testing::Test {
 protected:
  void SetUp() override {
    profileDir = dir / "profile";
    platform.SetProfileDirectory(profileDir.string());
  }
  TempFolder dir;
  fs::path profileDir;
  HeadlessPlatform platform;
};

TEST_F(HeadlessProfile, FileLivesInTheProfileFolder) {
  EXPECT_EQ(platform.ReadProfileString("Vizo_84a9.ini", "Window", "Left"), std::nullopt);
  EXPECT_FALSE(fs::exists(profileDir));  // reading creates nothing

  ASSERT_TRUE(platform.WriteProfileString("Vizo_84a9.ini", "Window", "Left", "100"));
  EXPECT_EQ(ReadBytes(profileDir / "Vizo_84a9.ini"), "[Window]\r\nLeft=100\r\n");
  EXPECT_EQ(platform.ReadProfileString("Vizo_84a9.ini", "window", "LEFT"), "100");
}

TEST_F(HeadlessProfile, NamesBeyondASCII) {
  ASSERT_TRUE(platform.WriteProfileString("Nastavení.ini", "Okno", "Šířka", "310"));
  EXPECT_EQ(platform.ReadProfileString("Nastavení.ini", "Okno", "Šířka"), "310");
  EXPECT_TRUE(fs::exists(profileDir / fs::path(u8"Nastavení.ini")));
}

// Nothing but a plain name inside the folder is a settings file.
TEST_F(HeadlessProfile, NamesThatLeaveTheFolderAreRefused) {
  fs::create_directories(profileDir / "sub");
  WriteBytes(dir / "x.ini", "[W]\r\nk=1\r\n");
  WriteBytes(profileDir / "sub" / "x.ini", "[W]\r\nk=1\r\n");
  const std::string names[] = {"", ".", "..", "../x.ini", "..\\x.ini", "sub/x.ini", "sub\\x.ini",
                               "..x.ini", "x..ini", "c:x.ini", std::string("x.ini\0.txt", 10),
                               (dir / "x.ini").string()};
  for (const std::string& name : names) {
    EXPECT_EQ(platform.ReadProfileString(name, "W", "k"), std::nullopt) << name;
    EXPECT_FALSE(platform.WriteProfileString(name, "W", "k", "2")) << name;
  }
  EXPECT_EQ(ReadBytes(dir / "x.ini"), "[W]\r\nk=1\r\n");
  EXPECT_EQ(ReadBytes(profileDir / "sub" / "x.ini"), "[W]\r\nk=1\r\n");
  EXPECT_EQ(dir.Names(), (std::vector<std::string>{"profile", "x.ini"}));
  std::vector<std::string> inside;
  for (const auto& entry : fs::directory_iterator(profileDir)) inside.push_back(entry.path().filename().string());
  EXPECT_EQ(inside, std::vector<std::string>{"sub"});
}

TEST_F(HeadlessProfile, NoFolderNoStore) {
  HeadlessPlatform bare;  // no profile folder set
  const std::string name = "vizo-no-folder-" + dir.Path().filename().string() + ".ini";
  EXPECT_FALSE(bare.WriteProfileString(name, "W", "k", "1"));
  EXPECT_EQ(bare.ReadProfileString(name, "W", "k"), std::nullopt);
  EXPECT_FALSE(fs::exists(name));
}

}  // namespace
}  // namespace vizo::platform
