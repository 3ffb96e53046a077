// A layer's player given the same clip again: it reloads in place through the
// clip host it has, keeping the old picture until the new file is open, and
// leaves an unchanged file alone.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <chrono>
#include <filesystem>
#include <thread>

#include "ClipFiles.h"
#include "GlTestContext.h"
#include "VideoHost.h"
#include "ovrak/engine/Generators.h"
#include "ovrak/hosts/Hosts.h"

namespace {

std::shared_ptr<const ovrak::ClipEntry> srcReloadEntry(const std::string& path) {
  auto e = std::make_shared<ovrak::ClipEntry>();
  e->path = path;
  e->fileName = std::filesystem::path(path).filename().string();
  e->name = std::filesystem::path(path).stem().string();
  struct stat st {};
  if (::stat(path.c_str(), &st) == 0) e->modified = std::int64_t(st.st_mtime);
  return e;
}

// Renders until `done` holds; false after about ten seconds.
template <class Done>
bool srcReloadDrive(ovrak::engine::Source& source, Done done) {
  for (int i = 0; i < 5000; ++i) {
    ovrak::engine::GeneratorHost* host = source.host();
    if (host->pollLoad()) host->finishLoad();
    host->setTime(1.0);
    unsigned out = 0;
    host->render({}, out);
    if (done()) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  return false;
}

TEST(SourceClipReload, TheSameClipReloadsInPlaceAndAnUnchangedOneIsLeftAlone) {
  OVRAK_REQUIRE_GL();
  ovrak::hosts::installHostMakers();
  ovrak::test::ClipFolder folder;
  const std::string clip = folder.file("loop.mp4"), other = folder.file("other.mp4");
  ASSERT_TRUE(ovrak::test::makeClip(clip, 6, "-c:v libx264 -pix_fmt yuv420p"));
  ASSERT_TRUE(ovrak::test::makeClip(other, 12, "-c:v libx264 -pix_fmt yuv420p"));
  {
    ovrak::engine::Source source;
    ASSERT_TRUE(source.play(srcReloadEntry(clip), ovrak::test::kClipW, ovrak::test::kClipH));
    ASSERT_TRUE(srcReloadDrive(source, [&] { return source.isReady() || source.host()->hasFailed(); }));
    ASSERT_TRUE(source.isReady()) << source.host()->errorText();
    auto* video = dynamic_cast<ovrak::hosts::VideoHost*>(source.host());
    ASSERT_NE(video, nullptr);
    EXPECT_EQ(video->clock().frameCount(), 6);

    // Unchanged: the same host, no reopen, nothing logged.
    testing::internal::CaptureStdout();
    ASSERT_TRUE(source.play(srcReloadEntry(clip), ovrak::test::kClipW, ovrak::test::kClipH));
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
    EXPECT_EQ(source.host(), video);
    EXPECT_FALSE(video->isLoading());

    // Rewritten: the same host reopens it while the old picture stays on.
    std::filesystem::copy_file(other, clip, std::filesystem::copy_options::overwrite_existing);
    std::filesystem::last_write_time(clip, std::filesystem::last_write_time(clip) + std::chrono::seconds(5));
    auto rewritten = srcReloadEntry(clip);
    ASSERT_TRUE(source.play(rewritten, ovrak::test::kClipW, ovrak::test::kClipH));
    EXPECT_EQ(source.host(), video);
    EXPECT_EQ(source.clip(), rewritten);
    EXPECT_TRUE(source.isReady()) << "the old picture stays while the file reopens";
    ASSERT_TRUE(srcReloadDrive(source, [&] { return video->clock().frameCount() == 12 || video->hasFailed(); }));
    EXPECT_EQ(video->clock().frameCount(), 12) << video->errorText();

    // Another path is another host.
    ASSERT_TRUE(source.play(srcReloadEntry(other), ovrak::test::kClipW, ovrak::test::kClipH));
    EXPECT_EQ(source.host()->identifier(), "video:" + other);
    EXPECT_EQ(source.id(), other);
    source.reset();
  }
  ovrak::engine::hostMakers() = {};
}

}  // namespace
