/*
 * Checks that ReplaceFile puts a new file in place whole or leaves things as they were. The caller
 * hands over a function that writes to a stream and returns an empty string on success or an error
 * text, which comes back inside a FrameError. Listing the folder afterwards shows whether a
 * temporary file was left behind. Further tests cover targets that need special care: links,
 * pipes, folders, write-protected files and a name without a folder.
 */
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <stdexcept>

#include "app/frame/FrameError.h"
#include "app/frame/ReplaceFile.h"
#include "temp_dir.h"

namespace vizo::app {
namespace {

using vizo::testing::ListDir;
using vizo::testing::ReadAll;
using vizo::testing::TempDir;
using vizo::testing::WriteAll;

std::string Put(std::FILE* f, const char* text) {
  std::fputs(text, f);
  return "";
}

mode_t ModeOf(const std::string& path) {
  struct stat st {};
  ::stat(path.c_str(), &st);
  return st.st_mode & 07777;
}

TEST(ReplaceFile, CreatesTheFileWithTheUsualPermissions) {
  TempDir dir;
  // The umask is fixed because the expected mode depends on it: 0666 without 022 is 0644. It
  // belongs to the whole process, so the old one is put back.
  const mode_t mask = ::umask(022);
  ReplaceFile(dir / "out.ppm", [](std::FILE* f) { return Put(f, "new"); });
  ::umask(mask);
  EXPECT_EQ(ReadAll(dir / "out.ppm"), "new");
  EXPECT_EQ(ModeOf(dir / "out.ppm"), 0644u);
  EXPECT_EQ(ListDir(dir.Path()), std::set<std::string>{"out.ppm"});
}

TEST(ReplaceFile, ReplacesAnExistingFileKeepingItsPermissions) {
  TempDir dir;
  // The longer old contents would leave a tail if the file were overwritten without being cut.
  // Mode 0640 can be told from the 0644 that a new file gets under the usual umask.
  WriteAll(dir / "out.ppm", "old contents, longer than the new");
  ::chmod((dir / "out.ppm").c_str(), 0640);
  ReplaceFile(dir / "out.ppm", [](std::FILE* f) { return Put(f, "new"); });
  EXPECT_EQ(ReadAll(dir / "out.ppm"), "new");
  EXPECT_EQ(ModeOf(dir / "out.ppm"), 0640u);
  EXPECT_EQ(ListDir(dir.Path()), std::set<std::string>{"out.ppm"});
}

TEST(ReplaceFile, AFailedWriteLeavesNothingBehind) {
  TempDir dir;
  WriteAll(dir / "kept.ppm", "old");
  // It writes before it reports the error, so there is partial data to throw away. The loop runs
  // it on an existing target, which must keep its contents, and on a new one, which must not
  // appear.
  const auto failing = [](std::FILE* f) -> std::string {
    Put(f, "half of it");
    return "No space left on device";
  };
  for (const char* name : {"kept.ppm", "new.ppm"}) {
    try {
      ReplaceFile(dir / name, failing);
      FAIL() << "no error";
    } catch (const FrameError& e) {
      EXPECT_EQ(std::string(e.what()), "cannot write " + (dir / name).string() + ": No space left on device");
    }
  }
  EXPECT_EQ(ReadAll(dir / "kept.ppm"), "old");
  EXPECT_EQ(ListDir(dir.Path()), std::set<std::string>{"kept.ppm"});
}

TEST(ReplaceFile, AWriterThatThrowsLeavesNothingBehind) {
  TempDir dir;
  WriteAll(dir / "kept.ppm", "old");
  const auto throwing = [](std::FILE* f) -> std::string {
    Put(f, "half of it");
    throw std::runtime_error("gave up");
  };
  EXPECT_THROW(ReplaceFile(dir / "kept.ppm", throwing), std::runtime_error);
  EXPECT_EQ(ReadAll(dir / "kept.ppm"), "old");
  EXPECT_EQ(ListDir(dir.Path()), std::set<std::string>{"kept.ppm"});
}

TEST(ReplaceFile, RefusesFoldersAndMissingFolders) {
  TempDir dir;
  std::filesystem::create_directory(dir / "sub");
  EXPECT_THROW(ReplaceFile(dir / "sub", [](std::FILE* f) { return Put(f, "x"); }), FrameError);
  EXPECT_TRUE(std::filesystem::is_directory(dir / "sub"));
  EXPECT_THROW(ReplaceFile(dir / "nope/out.ppm", [](std::FILE* f) { return Put(f, "x"); }), FrameError);
  EXPECT_EQ(ListDir(dir.Path()), std::set<std::string>{"sub"});
  EXPECT_TRUE(ListDir(dir / "sub").empty());
}

// Also as root: a file nobody may write is protected by our own rule.
TEST(ReplaceFile, AWriteProtectedFileStaysAsItIs) {
  // Replacing a file by renaming needs write permission for the folder and not for the file, so
  // mode 0444 alone would not prevent it.
  TempDir dir;
  WriteAll(dir / "ro.ppm", "old");
  ::chmod((dir / "ro.ppm").c_str(), 0444);
  EXPECT_THROW(ReplaceFile(dir / "ro.ppm", [](std::FILE* f) { return Put(f, "new"); }), FrameError);
  EXPECT_EQ(ReadAll(dir / "ro.ppm"), "old");
  EXPECT_EQ(ListDir(dir.Path()), std::set<std::string>{"ro.ppm"});
}

TEST(ReplaceFile, ThroughALinkTheLinkedFileIsReplaced) {
  TempDir dir;
  WriteAll(dir / "real.ppm", "old");
  // The link's target is relative to the link's own folder, not to the working folder. A rename
  // onto the link's path would replace the link and leave real.ppm old.
  std::filesystem::create_symlink("real.ppm", dir / "link.ppm");
  ReplaceFile(dir / "link.ppm", [](std::FILE* f) { return Put(f, "new"); });
  EXPECT_TRUE(std::filesystem::is_symlink(dir / "link.ppm"));
  EXPECT_EQ(ReadAll(dir / "real.ppm"), "new");
  EXPECT_EQ(ListDir(dir.Path()), (std::set<std::string>{"link.ppm", "real.ppm"}));
}

TEST(ReplaceFile, APipeIsWrittenIntoNotReplaced) {
  TempDir dir;
  const std::string fifo = dir / "pipe";
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  // Our reading end first, so that the writer's open does not wait.
  const int in = ::open(fifo.c_str(), O_RDONLY | O_NONBLOCK);
  // O_NONBLOCK lets the reading end open without a writer. The short text fits into the pipe's
  // buffer and waits there for the read below.
  ASSERT_GE(in, 0);
  ReplaceFile(fifo, [](std::FILE* f) { return Put(f, "through the pipe"); });
  char buf[64] = {};
  const ssize_t n = ::read(in, buf, sizeof buf);
  ::close(in);
  EXPECT_EQ(std::string(buf, n > 0 ? static_cast<size_t>(n) : 0), "through the pipe");
  struct stat st {};
  ASSERT_EQ(::lstat(fifo.c_str(), &st), 0);
  EXPECT_TRUE(S_ISFIFO(st.st_mode));
  EXPECT_EQ(ListDir(dir.Path()), std::set<std::string>{"pipe"});
}

TEST(ReplaceFile, ANameWithoutAFolderGoesToTheWorkingFolder) {
  TempDir dir;
  // The working folder is shared by the whole process, so it is remembered here and restored after
  // the call. The name passed has an empty parent path.
  const std::filesystem::path before = std::filesystem::current_path();
  std::filesystem::current_path(dir.Path());
  ReplaceFile("plain.ppm", [](std::FILE* f) { return Put(f, "here"); });
  std::filesystem::current_path(before);
  EXPECT_EQ(ReadAll(dir / "plain.ppm"), "here");
}

}  // namespace
}  // namespace vizo::app
