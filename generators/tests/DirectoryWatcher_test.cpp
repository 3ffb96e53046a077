#include <gtest/gtest.h>

#include "GenFiles.h"
#include "ovrak/generators/DirectoryWatcher.h"

namespace {

using namespace ovrak::generators;
using ovrak::test::genSetTime;
using ovrak::test::genWrite;
using ovrak::test::TempFolder;

class WatcherTest : public ::testing::Test {
 protected:
  // Each poll is a second after the last, so none is skipped by the once-a-second rule.
  std::vector<std::string> poll() {
    now += std::chrono::seconds(2);
    return watcher.poll(now);
  }
  TempFolder folder;
  DirectoryWatcher watcher;
  DirectoryWatcher::Clock::time_point now = DirectoryWatcher::Clock::now();
};

TEST_F(WatcherTest, NewChangedAndDeletedFiles) {
  const std::string dir = folder.path().string();
  testing::internal::CaptureStdout();
  watcher.watch(dir, extensionsOf(WatchKind::Shaders));
  EXPECT_TRUE(poll().empty());
  const std::string wave = genWrite(folder.path() / "wave.fs", "a");
  genWrite(folder.path() / "notes.txt", "a");
  EXPECT_EQ(poll(), std::vector<std::string>{dir + "/wave.fs"});
  EXPECT_TRUE(poll().empty());
  genSetTime(wave, 1000);
  EXPECT_EQ(poll(), std::vector<std::string>{dir + "/wave.fs"});
  // Same time, other size.
  genWrite(wave, "longer");
  genSetTime(wave, 1000);
  EXPECT_EQ(poll(), std::vector<std::string>{dir + "/wave.fs"});
  std::filesystem::remove(wave);
  EXPECT_TRUE(poll().empty());
  const std::string out = testing::internal::GetCapturedStdout();
  EXPECT_NE(out.find("Watching: " + dir), std::string::npos);
  EXPECT_NE(out.find("Detected new: " + dir + "/wave.fs"), std::string::npos);
  EXPECT_NE(out.find("Detected change: " + dir + "/wave.fs"), std::string::npos);
}

TEST_F(WatcherTest, PollsAtMostOnceASecond) {
  watcher.watch(folder.path().string(), {});
  genWrite(folder.path() / "a.fs", "a");
  now += std::chrono::seconds(2);
  EXPECT_EQ(watcher.poll(now).size(), 1u);
  genWrite(folder.path() / "b.fs", "a");
  EXPECT_TRUE(watcher.poll(now + std::chrono::milliseconds(500)).empty());
  EXPECT_EQ(watcher.poll(now + std::chrono::milliseconds(1000)).size(), 1u);
}

TEST_F(WatcherTest, ClipExtensionsAreExactCase) {
  watcher.watch(folder.path().string(), extensionsOf(WatchKind::Clips));
  genWrite(folder.path() / "a.mp4", "a");
  genWrite(folder.path() / "b.MP4", "a");
  genWrite(folder.path() / "c.Mp4", "a");
  EXPECT_EQ(poll().size(), 2u);
  EXPECT_EQ(videoExtensions().size(), 16u);
  EXPECT_EQ(videoExtensions()[1], ".MOV");
}

TEST_F(WatcherTest, UnreadableFolderReportsItsFilesWhenItComesBack) {
  const auto dir = folder.path() / "later";
  watcher.watch(dir.string(), {});
  EXPECT_TRUE(poll().empty());
  genWrite(dir / "a.fs", "a");
  EXPECT_EQ(poll().size(), 1u);
  testing::internal::CaptureStdout();
  watcher.unwatch(dir.string());
  watcher.unwatch("never-watched");
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "Stopped watching: " + dir.string() + "\n");
  EXPECT_TRUE(watcher.watches().empty());
}

}  // namespace
