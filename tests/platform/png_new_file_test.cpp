// New PNG files: written whole or not at all, and never over an existing one.
#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "platform/png/png_new_file.h"
#include "support/file_size_limit.h"
#include "support/png_read.h"
#include "support/temp_folder.h"

namespace vizo::platform {
namespace {

struct Pixels {
  int32_t width, height;
  std::vector<uint32_t> words;
  PixelView View() const { return {words.data(), width, height, width}; }
};

Pixels Noise(int32_t width, int32_t height) {
  std::mt19937 rng(7);
  Pixels p{width, height, std::vector<uint32_t>(static_cast<size_t>(width) * height)};
  for (uint32_t& w : p.words) w = rng() & 0xFFFFFFu;
  return p;
}

// Writes with the process's file-size limit at limit bytes: a disk that fills up.
NewFileResult WriteWithLimit(rlim_t limit, const std::string& folder, const PixelView& picture,
                             std::string& error) {
  const vizo::testing::FileSizeLimit full(limit);
  if (!full.Active()) {
    error = "the file-size limit could not be set";
    return NewFileResult::Exists;  // neither outcome the test wants
  }
  return WritePngNewFile(folder, "Vizo-1.png", picture, error);
}

TEST(PngNewFile, WritesTheWholePictureAndNothingElse) {
  testfs::TempFolder dir;
  const Pixels pic = Noise(37, 11);
  std::string error;
  ASSERT_EQ(WritePngNewFile(dir.Utf8(), "Vizo-1.png", pic.View(), error), NewFileResult::Written) << error;
  const auto back = vizo::testing::ReadPng(dir / "Vizo-1.png");
  ASSERT_TRUE(back);
  EXPECT_EQ(back->width, 37);
  EXPECT_EQ(back->height, 11);
  EXPECT_TRUE(back->pixels == pic.words);
  EXPECT_EQ(dir.Names(), std::vector<std::string>{"Vizo-1.png"});
  // The same name again is never replaced.
  EXPECT_EQ(WritePngNewFile(dir.Utf8(), "Vizo-1.png", Noise(2, 2).View(), error), NewFileResult::Exists);
  EXPECT_TRUE(vizo::testing::ReadPng(dir / "Vizo-1.png")->pixels == pic.words);
}

// A full disk, found while the encoder writes (a large picture) or only when
// the last buffered bytes go out (a small one): an error, and no file at all.
TEST(PngNewFile, AFullDiskLeavesNoFileAndNoTemporaryOne) {
  struct Case {
    const char* name;
    rlim_t limit;
    int32_t width, height;
  };
  const Case cases[] = {
      {"nothing fits", 0, 300, 200},
      {"the encoder's writes fail", 5000, 300, 200},
      {"only the final flush fails", 20, 2, 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    testfs::TempFolder dir;
    std::string error;
    EXPECT_EQ(WriteWithLimit(c.limit, dir.Utf8(), Noise(c.width, c.height).View(), error), NewFileResult::Failed);
    EXPECT_FALSE(error.empty());
    EXPECT_TRUE(dir.Names().empty()) << dir.Names().front();
  }
}

TEST(PngNewFile, BadNamesAndPicturesAreRefusedBeforeAnythingIsWritten) {
  testfs::TempFolder dir;
  const Pixels pic = Noise(3, 3);
  struct Case {
    std::string folder, name;
    PixelView picture;
  };
  const Case cases[] = {
      {"", "Vizo-1.png", pic.View()},
      {dir.Utf8(), "", pic.View()},
      {dir.Utf8(), ".hidden.png", pic.View()},
      {dir.Utf8(), "../Vizo-1.png", pic.View()},
      {dir.Utf8(), std::string("a\0b.png", 7), pic.View()},
      {dir.Utf8(), "Vizo-1.png", {}},
      {dir.Utf8(), "Vizo-1.png", {pic.words.data(), 3, 3, 2}},  // rows shorter than the width
  };
  for (const Case& c : cases) {
    std::string error;
    EXPECT_EQ(WritePngNewFile(c.folder, c.name, c.picture, error), NewFileResult::Failed) << c.name;
    EXPECT_FALSE(error.empty());
  }
  EXPECT_TRUE(dir.Names().empty());
}

}  // namespace
}  // namespace vizo::platform
