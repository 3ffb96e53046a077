#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "GlTestContext.h"
#include "ovrak/ui/Previews.h"

namespace ovrak::ui {
namespace {

// A 3 x 2 picture: rows of 12 bytes, which GL's default 4-byte alignment
// would read as 12 all the same; the tight upload must not pad them.
std::vector<std::uint8_t> tuPixels() {
  std::vector<std::uint8_t> px(3 * 2 * 4);
  for (std::size_t i = 0; i < px.size(); ++i) px[i] = std::uint8_t(10 + i * 7);
  return px;
}

TEST(TextureUpload, RowsOfAnyWidthArriveTightAndTheNameIsKept) {
  OVRAK_REQUIRE_GL();
  const std::vector<std::uint8_t> px = tuPixels();
  const std::uint32_t t = uploadRgbaTexture(0, 3, 2, px.data());
  ASSERT_NE(t, 0u);
  int w = 0, h = 0;
  test::textureSize(t, w, h);
  EXPECT_EQ(w, 3);
  EXPECT_EQ(h, 2);
  EXPECT_EQ(test::readTexture(t), px);
  // Uploading into the same name keeps it and replaces the picture.
  std::vector<std::uint8_t> other(px.size(), 200);
  EXPECT_EQ(uploadRgbaTexture(t, 3, 2, other.data()), t);
  EXPECT_EQ(test::readTexture(t), other);
  // The aligned upload of a 4-pixel-wide picture needs no padding either.
  std::vector<std::uint8_t> wide(4 * 2 * 4, 77);
  const std::uint32_t a = uploadRgbaTextureAligned(0, 4, 2, wide.data());
  EXPECT_EQ(test::readTexture(a), wide);
  deleteTexture(t);
  deleteTexture(a);
}

}  // namespace
}  // namespace ovrak::ui
