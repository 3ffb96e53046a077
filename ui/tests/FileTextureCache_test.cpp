#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <GL/glew.h>

#include "GlTestContext.h"
#include "PictureFiles.h"
#include "TempFolder.h"
#include "ovrak/ui/FileTextureCache.h"

namespace ovrak::ui {
namespace {

// A texture stand-in: records each upload's size and bottom-left pixel.
struct FtcUpload {
  std::uint32_t texture;
  int width;
  int height;
  std::uint8_t red;
};
std::vector<FtcUpload> ftcUploads;
std::vector<std::uint32_t> ftcRemoved;
std::uint32_t ftcNextName = 1;

std::uint32_t ftcUpload(std::uint32_t texture, int width, int height, const void* rgba) {
  const std::uint32_t name = texture ? texture : ftcNextName++;
  ftcUploads.push_back({name, width, height, static_cast<const std::uint8_t*>(rgba)[0]});
  return name;
}
void ftcRemove(std::uint32_t texture) {
  if (texture) ftcRemoved.push_back(texture);
}

class FileTextureCacheTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ftcUploads.clear();
    ftcRemoved.clear();
    std::filesystem::create_directories(tmp.path() / "shows" / "Night.cards");
  }
  // A 2 x 2 picture whose top row is `top` red and bottom row `bottom` red.
  void picture(const std::string& name, std::uint8_t top, std::uint8_t bottom) {
    std::vector<std::uint8_t> px = {top, 0, 0, 255, top, 0, 0, 255, bottom, 0, 0, 255, bottom, 0, 0, 255};
    ASSERT_TRUE(test::writePng(tmp.file("shows/Night.cards/" + name), 2, 2, px));
  }
  // The next frame after the worker has finished what it was given.
  void settle(double now) {
    cache.waitIdle();
    cache.beginFrame(now);
  }
  test::TempFolder tmp;
  FileTextureCache cache{tmp.path().string(), TextureCallbacks{ftcUpload, ftcRemove}};
};

TEST_F(FileTextureCacheTest, LoadsOffThreadAndReloadsOnlyWhenTheStampMoves) {
  picture("0-12.png", 10, 200);
  cache.beginFrame(0.0);
  EXPECT_EQ(cache.cardThumbnail("Night", 0, 12, 3), 0u);  // decoding
  settle(0.1);
  const std::uint32_t t = cache.cardThumbnail("Night", 0, 12, 3);
  ASSERT_NE(t, 0u);
  ASSERT_EQ(ftcUploads.size(), 1u);
  EXPECT_EQ(ftcUploads[0].width, 2);
  EXPECT_EQ(ftcUploads[0].red, 200);  // rows bottom-up
  for (int f = 0; f < 5; ++f) {
    settle(0.2 + f * 0.1);
    EXPECT_EQ(cache.cardThumbnail("Night", 0, 12, 3), t);
  }
  EXPECT_EQ(cache.decodesStarted(), 1);
  EXPECT_EQ(ftcUploads.size(), 1u);

  // A new picture under a new stamp: the old one shows until the new is in.
  picture("0-12.png", 10, 90);
  cache.beginFrame(1.0);
  EXPECT_EQ(cache.cardThumbnail("Night", 0, 12, 4), t);
  settle(1.1);
  EXPECT_EQ(cache.cardThumbnail("Night", 0, 12, 4), t);  // same texture name, new pixels
  ASSERT_EQ(ftcUploads.size(), 2u);
  EXPECT_EQ(ftcUploads[1].red, 90);
  EXPECT_EQ(cache.decodesStarted(), 2);
}

TEST_F(FileTextureCacheTest, NothingToShowGivesZeroAndAFailedFileIsNotRetriedEachFrame) {
  picture("1-5-r2.png", 1, 2);
  std::filesystem::create_directories(tmp.path() / "shows" / "Night.cards" / "1-6.png");  // a folder
  {
    std::ofstream bad(tmp.file("shows/Night.cards/1-7.png"));
    bad << "not a picture";
  }
  struct Case {
    const char* what;
    const char* show;
    int id;
    int stamp;
    bool decodes;
  } cases[] = {
      {"stamp 0", "Night", 5, 0, false},    {"negative stamp", "Night", 5, -1, false},
      {"no show", "", 5, 4, false},         {"missing file", "Night", 9, 4, true},
      {"a folder by that name", "Night", 6, 4, true}, {"not a picture", "Night", 7, 4, true},
  };
  for (const Case& c : cases) {
    const int before = cache.decodesStarted();
    for (int f = 0; f < 3; ++f) {
      settle(f * 0.1);
      EXPECT_EQ(cache.cardThumbnail(c.show, 1, c.id, c.stamp), 0u) << c.what;
    }
    EXPECT_EQ(cache.decodesStarted() - before, c.decodes ? 1 : 0) << c.what;
  }
  EXPECT_TRUE(ftcUploads.empty());
  // The cell picture beside them loads.
  cache.cellPicture("Night", 1, 5, 2, 1);
  settle(1.0);
  EXPECT_NE(cache.cellPicture("Night", 1, 5, 2, 1), 0u);
}

TEST_F(FileTextureCacheTest, AtMostTwoNewDecodesStartPerFrame) {
  for (int id = 0; id < 5; ++id) picture("0-" + std::to_string(id) + ".png", 1, 2);
  const auto askAll = [&] {
    int shown = 0;
    for (int id = 0; id < 5; ++id) shown += cache.cardThumbnail("Night", 0, id, 1) != 0;
    return shown;
  };
  cache.beginFrame(0.0);
  askAll();
  EXPECT_EQ(cache.decodesStarted(), 2);
  settle(0.1);
  EXPECT_EQ(askAll(), 2);
  EXPECT_EQ(cache.decodesStarted(), 4);
  settle(0.2);
  EXPECT_EQ(askAll(), 4);
  settle(0.3);
  EXPECT_EQ(askAll(), 5);
  EXPECT_EQ(cache.decodesStarted(), 5);
}

TEST_F(FileTextureCacheTest, PicturesNotAskedForTwentySecondsAreReleased) {
  picture("0-1.png", 1, 2);
  picture("0-2.png", 1, 2);
  cache.beginFrame(0.0);
  cache.cardThumbnail("Night", 0, 1, 1);
  cache.cardThumbnail("Night", 0, 2, 1);
  settle(0.5);
  const std::uint32_t kept = cache.cardThumbnail("Night", 0, 1, 1);
  const std::uint32_t gone = cache.cardThumbnail("Night", 0, 2, 1);
  ASSERT_NE(kept, 0u);
  ASSERT_NE(gone, 0u);
  for (double now = 1.0; now <= 22.0; now += 1.0) {
    cache.beginFrame(now);
    cache.cardThumbnail("Night", 0, 1, 1);
  }
  EXPECT_EQ(ftcRemoved, std::vector<std::uint32_t>{gone});
  EXPECT_EQ(cache.size(), 1u);
  // Asked for again, it loads anew.
  cache.cardThumbnail("Night", 0, 2, 1);
  settle(23.0);
  EXPECT_NE(cache.cardThumbnail("Night", 0, 2, 1), 0u);
}

// Without callbacks of its own the cache makes real textures and frees them with itself.
TEST(FileTextureCacheGl, DecodedPicturesBecomeTexturesFreedWithTheCache) {
  OVRAK_REQUIRE_GL();
  test::TempFolder tmp;
  // Three pixels a row, top row red 10, bottom row red 200.
  std::vector<std::uint8_t> px;
  for (std::uint8_t red : {std::uint8_t(10), std::uint8_t(200)})
    for (int x = 0; x < 3; ++x) px.insert(px.end(), {red, std::uint8_t(x * 40), 7, 255});
  const std::string file = tmp.file("still.png");
  ASSERT_TRUE(test::writePng(file, 3, 2, px));
  std::uint32_t texture = 0;
  {
    FileTextureCache cache(tmp.path().string());
    cache.beginFrame(0.0);
    EXPECT_EQ(cache.get(file, 1), 0u);
    cache.waitIdle();
    cache.beginFrame(0.1);
    texture = cache.get(file, 1);
    ASSERT_NE(texture, 0u);
    // GL's rows run bottom-up: the picture's bottom row comes first.
    std::vector<std::uint8_t> bottomUp(px.begin() + 12, px.end());
    bottomUp.insert(bottomUp.end(), px.begin(), px.begin() + 12);
    EXPECT_EQ(test::readTexture(texture), bottomUp);
  }
  EXPECT_EQ(glIsTexture(texture), GL_FALSE);
}

}  // namespace
}  // namespace ovrak::ui
