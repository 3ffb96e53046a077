#include "ovrak/engine/ImageTextures.h"

#include <GL/glew.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "GlTestContext.h"
#include "PictureFiles.h"

namespace ovrak::engine {
namespace {

TEST(ImageTexturesPathTest, KeysFollowTheBaseFolderAndRootedPaths) {
  struct Case {
    const char* path;
    const char* base;
    const char* key;
  };
  const Case cases[] = {
      {"", "/shaders", ""},
      {"a.png", "/shaders/one", "/shaders/one/a.png"},
      {"a.png", "/shaders/two", "/shaders/two/a.png"},  // same name, other folder: another entry
      {"pictures/a.png", "", ""},                       // relative without a base: refused
      {"\\pictures\\a.png", "", "/pictures/a.png"},     // rooted with a backslash: accepted
      {"/abs/./x/../a.png", "/shaders", "/abs/a.png"},
      {"sub//../b.png", "/shaders/", "/shaders/b.png"},
      {"C:a.png", "/shaders", "/shaders/C:a.png"},      // a bare drive letter counts as relative
      {"C:/pics/a.png", "", "C:/pics/a.png"},
  };
  for (const Case& c : cases) EXPECT_EQ(ImageTextures::normalizePath(c.path, c.base), c.key) << c.path;
}

class ImageTexturesTest : public ::testing::Test {
 protected:
  void SetUp() override { OVRAK_REQUIRE_GL(); }
  void TearDown() override { cache.clear(); }

  // Top row red, bottom row blue, 2 x 2.
  std::string writeRedOverBlue(const std::string& name) {
    const std::string file = folder.file(name);
    EXPECT_TRUE(test::writePng(file, 2, 2, {255, 0, 0, 255, 255, 0, 0, 255, 0, 0, 255, 255, 0, 0, 255, 255}));
    return file;
  }
  ImageTextures::Picture waitReady(const std::string& key) {
    ImageTextures::Picture pic;
    EXPECT_TRUE(test::driveFrames([&] {
      pic = cache.texture(key);
      return pic.ready || cache.entries().at(key).loading == false;
    }));
    return pic;
  }

  std::int64_t clockNs = 0;
  ImageTextures cache{[this] { return clockNs; }};
  test::TempFolder folder;
};

TEST_F(ImageTexturesTest, DecodedPictureIsUploadedWithItsTopRowAtTheTop) {
  writeRedOverBlue("pic.png");
  const std::string key = cache.acquire("pic.png", folder.path().string());
  EXPECT_EQ(key, folder.file("pic.png"));
  const ImageTextures::Picture first = cache.texture(key);
  if (!first.ready) {
    EXPECT_EQ(first.width, 1);  // the fallback until the upload
  }
  const ImageTextures::Picture pic = waitReady(key);
  ASSERT_TRUE(pic.ready);
  EXPECT_EQ(pic.width, 2);
  EXPECT_EQ(pic.height, 2);
  // GL rows run bottom-up: row 1 (texture coordinate v near 1) is the file's top.
  const std::vector<std::uint8_t> px = test::readTexture(pic.texture);
  ASSERT_EQ(px.size(), 16u);
  EXPECT_EQ(std::vector<std::uint8_t>(px.begin() + 8, px.begin() + 12), (std::vector<std::uint8_t>{255, 0, 0, 255}));
  EXPECT_EQ(std::vector<std::uint8_t>(px.begin(), px.begin() + 4), (std::vector<std::uint8_t>{0, 0, 255, 255}));
}

TEST_F(ImageTexturesTest, BrokenAndMissingFilesGiveTheFallbackAndAMessage) {
  test::truncateFile(writeRedOverBlue("good.png"), folder.file("cut.png"));
  for (const char* name : {"cut.png", "missing.png"}) {
    const std::string key = cache.acquire(name, folder.path().string());
    ::testing::internal::CaptureStderr();
    const ImageTextures::Picture pic = waitReady(key);
    const std::string err = ::testing::internal::GetCapturedStderr();
    EXPECT_FALSE(pic.ready) << name;
    EXPECT_EQ(pic.width, 1);
    EXPECT_EQ(test::readTexture(pic.texture), (std::vector<std::uint8_t>{0, 0, 0, 0}));
    EXPECT_NE(err.find("Engine: picture '" + key + "' could not be loaded"), std::string::npos) << err;
  }
  // Unknown and empty keys are harmless.
  cache.release("nothing");
  EXPECT_FALSE(cache.texture("").ready);
}

TEST_F(ImageTexturesTest, IdleEntriesLiveFiveSecondsAfterTheirLastRelease) {
  writeRedOverBlue("pic.png");
  const std::string key = cache.acquire("pic.png", folder.path().string());
  cache.acquire("pic.png", folder.path().string());
  ASSERT_TRUE(waitReady(key).ready);
  const unsigned texture = cache.texture(key).texture;

  clockNs = 1'000'000'000;
  cache.release(key);
  cache.collect();
  EXPECT_EQ(cache.entries().count(key), 1u);  // one user left
  clockNs = 2'000'000'000;
  cache.release(key);
  clockNs = 6'500'000'000;
  cache.collect();
  EXPECT_EQ(cache.entries().count(key), 1u);  // 4.5 s idle
  // Coming back within the delay keeps the texture: no new decode.
  cache.acquire("pic.png", folder.path().string());
  EXPECT_FALSE(cache.entries().at(key).loading);
  EXPECT_EQ(cache.texture(key).texture, texture);
  cache.release(key);
  clockNs = 11'000'000'000;
  cache.collect();
  EXPECT_EQ(cache.entries().count(key), 1u);  // released at 6.5 s: 4.5 s idle
  clockNs = 11'600'000'000;
  cache.collect();                            // within a second of the last collection: nothing
  EXPECT_EQ(cache.entries().count(key), 1u);
  clockNs = 12'100'000'000;
  cache.collect();
  EXPECT_EQ(cache.entries().count(key), 0u);
  EXPECT_FALSE(glIsTexture(texture));
}

TEST_F(ImageTexturesTest, ChangedFileReplacesTheTextureWithoutShowingTheFallback) {
  const std::string file = writeRedOverBlue("pic.png");
  const std::string key = cache.acquire("pic.png", folder.path().string());
  ASSERT_TRUE(waitReady(key).ready);
  ASSERT_TRUE(test::writePng(file, 1, 1, {0, 255, 0, 255}));
  test::touchLater(file, 10);
  clockNs = 2'000'000'000;
  cache.collect();
  EXPECT_TRUE(cache.entries().at(key).loading);
  bool sawFallback = false;
  ASSERT_TRUE(test::driveFrames([&] {
    const ImageTextures::Picture pic = cache.texture(key);
    sawFallback = sawFallback || !pic.ready;
    return pic.width == 1;
  }));
  EXPECT_FALSE(sawFallback);
  EXPECT_EQ(test::readTexture(cache.texture(key).texture), (std::vector<std::uint8_t>{0, 255, 0, 255}));
}

}  // namespace
}  // namespace ovrak::engine
