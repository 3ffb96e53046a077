// The lightning and particles sources build their pictures on the CPU from
// seeded generators: what they draw must be there, not only repeatable.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "GlTestContext.h"
#include "SourceFormulas.h"

namespace ovrak::test {
namespace {

struct CpuBuiltCase {
  SrcCase play;
  int minLit;  // pixels whose brightest channel stands 60 steps above the ground's
  int maxLit;
};

TEST(CpuBuiltSources, StrikesAndParticlesShowWhereTheyAreFired) {
  std::string why;
  if (!glContextReady(&why)) GTEST_SKIP() << "no OpenGL 4.1 core context: " << why;
  const CpuBuiltCase cases[] = {
      // A flashed strike on its first frame, thick and glowing (a thin bolt is sub-pixel at 64 x 36).
      {{"lightning", {{16, 1.f}, {17, 1.f}}, 11, 0.0, nullptr, "flashed strike"}, 20, 2304},
      // Auto Rate 0 and no flash: the ground alone.
      {{"lightning", {{13, 0.f}}, -1, 0.2, nullptr, "nothing fired"}, 0, 0},
      // Intensity 0 weighs every strike to nothing.
      {{"lightning", {{10, 0.f}}, 11, 0.1, nullptr, "invisible strikes"}, 0, 0},
      // 147 raindrops scattered and frozen at Speed 0; thin, but some pixels catch them.
      {{"particles", {{18, 1.f}}, -1, 0.1, nullptr, "frozen rain"}, 5, 2304},
      // Count 0 keeps nobody alive: the frame is cleared to transparent.
      {{"particles", {{15, 0.f}}, -1, 0.1, nullptr, "no target"}, 0, 0},
      // A burst of sparks from the centre, additive.
      {{"particles", {{14, 3.f}, {15, 0.f}, {0, 0.375f}, {18, 1.f}}, 12, 0.3, nullptr, "sparks"}, 3, 2304},
  };
  for (const CpuBuiltCase& c : cases) {
    SCOPED_TRACE(std::string(c.play.plugin) + ": " + c.play.what);
    const std::vector<std::uint8_t> px = srcPlay(c.play, 60);
    ASSERT_EQ(px.size(), std::size_t(kSrcW) * kSrcH * 4);
    int ground = 255;
    for (std::size_t i = 0; i < px.size(); i += 4)
      ground = std::min(ground, std::max({int(px[i]), int(px[i + 1]), int(px[i + 2])}));
    int lit = 0;
    for (std::size_t i = 0; i < px.size(); i += 4)
      if (std::max({int(px[i]), int(px[i + 1]), int(px[i + 2])}) > ground + 60) ++lit;
    EXPECT_GE(lit, c.minLit);
    EXPECT_LE(lit, c.maxLit);
  }
}

}  // namespace
}  // namespace ovrak::test
