#include "ovrak/engine/PublishPool.h"

#include "ovrak/engine/CompositorPlan.h"
#include "ovrak/engine/FrameSurfaces.h"

#include <GL/glew.h>
#include <gtest/gtest.h>

#include <memory>
#include <thread>

#include "GlTestContext.h"

namespace ovrak::engine {
namespace {

TEST(PublishPoolFit, SizesFollowTheRequestInStepsOf64) {
  struct Case {
    float rw, rh;
    int srcW, srcH, cur;
    int w, h;
  };
  const Case cases[] = {
      {320, 0, 1920, 1080, 0, 320, 180},     // no allocation yet
      {320, 0, 1920, 1080, 640, 384, 216},   // shrink from 640 with 10 % hysteresis
      {600, 0, 1920, 1080, 640, 640, 360},   // within the hysteresis: kept
      {700, 0, 1920, 1080, 640, 704, 396},   // grows in steps of 64
      {4000, 0, 1920, 1080, 0, 1920, 1080},  // wider than the source: the source size
      {0, 200, 1920, 1080, 0, 384, 216},     // height only
      {0, 0, 1920, 1080, 0, 64, 36},         // no wish: the smallest step
      {10, 10, 50, 40, 0, 50, 40},           // a step wider than the source: the source
      {320, 0, 0, 1080, 0, 0, 0},            // no source size
  };
  for (const Case& c : cases) {
    const PublishPool::Size s = PublishPool::fitSize(c.rw, c.rh, c.srcW, c.srcH, c.cur);
    EXPECT_EQ(s, (PublishPool::Size{c.w, c.h})) << c.rw << "x" << c.rh << " of " << c.srcW << "x" << c.srcH
                                                 << " at " << c.cur;
  }
}

FrameRequest request(int slot, int w, int h, bool live) {
  return FrameRequest{std::uint16_t(slot), std::uint16_t(w), std::uint16_t(h), std::uint8_t(live ? 1 : 0)};
}

class PublishPoolTest : public ::testing::Test {
 protected:
  void SetUp() override {
    OVRAK_REQUIRE_GL();
    pool = std::make_unique<PublishPool>();
    glGenFramebuffers(2, fbos);
    for (int i = 0; i < 4; ++i)
      sources[i] = test::makeSolidTexture(64, 36, std::uint8_t(40 * (i + 1)), std::uint8_t(i), 7, 255);
  }
  void TearDown() override {
    if (!pool) return;
    pool->releaseAll();
    glDeleteFramebuffers(2, fbos);
    for (unsigned t : sources) test::deleteTexture(t);
  }
  // The consumer's side: a real fence after "drawing" the frame.
  void consumerAck(std::uint64_t frame, std::vector<FrameRequest> requests) {
    ++ackSeq;
    pool->ack(frame, glFenceSync(GL_SYNC_GPU_COMMANDS_COMPLETE, 0), std::move(requests), ackSeq);
  }
  unsigned publish(int slot, int source) { return pool->publish(slot, sources[source], 64, 36, fbos[0], fbos[1]); }

  std::unique_ptr<PublishPool> pool;
  unsigned fbos[2] = {};
  unsigned sources[4] = {};
  std::uint64_t ackSeq = 0;
};

TEST_F(PublishPoolTest, NothingIsPublishedBeforeARequestOrWhileDisabled) {
  pool->beginPublish(1, 0.0);
  for (int slot : {0, 18, 802}) EXPECT_EQ(publish(slot, 0), 0u);
  EXPECT_EQ(pool->slot(0).entries[0].texture, 0u);

  consumerAck(0, {request(0, 64, 0, true), request(900, 64, 0, true)});
  pool->enabled = false;
  pool->beginPublish(2, 0.1);
  EXPECT_EQ(pool->lastRequestCount, 2u);
  EXPECT_EQ(publish(0, 0), 0u);
  EXPECT_EQ(pool->blitToSlot(0, sources[0], 64, 36, 64, 36, fbos[0], fbos[1]), 0u);
  EXPECT_EQ(pool->slot(0).entries[0].texture, 0u);
  pool->enabled = true;
  EXPECT_EQ(pool->publish(0, 0, 64, 36, fbos[0], fbos[1]), 0u);  // no picture
  EXPECT_EQ(pool->publish(803, sources[0], 64, 36, fbos[0], fbos[1]), 0u);
  EXPECT_NE(publish(0, 0), 0u);
}

// The core contract: a texture handed out in frame n is written again only
// after an ack of frame n or later; without acks the slot starves.
TEST_F(PublishPoolTest, ReusesATextureOnlyAfterAnAckShowsItConsumed) {
  consumerAck(0, {request(0, 64, 36, true)});
  unsigned handed[5] = {};
  for (int f = 1; f <= 3; ++f) {
    pool->beginPublish(std::uint64_t(f), 0.01 * f);
    handed[f] = publish(0, f);
    ASSERT_NE(handed[f], 0u);
    EXPECT_EQ(pool->blits, 1u);
  }
  EXPECT_NE(handed[1], handed[2]);
  EXPECT_NE(handed[2], handed[3]);
  EXPECT_NE(handed[1], handed[3]);
  EXPECT_EQ(pool->outputBlits, 1u);
  EXPECT_EQ(pool->outputBytes, 64u * 36u * 4u);

  // Acks withheld: the fourth frame shows the third picture again, unwritten.
  pool->beginPublish(4, 0.04);
  EXPECT_EQ(publish(0, 0), handed[3]);
  EXPECT_EQ(pool->starved, 1u);
  EXPECT_EQ(pool->blits, 0u);
  for (int f = 1; f <= 3; ++f) {
    const std::vector<std::uint8_t> px = test::readTexture(handed[f]);
    ASSERT_EQ(px.size(), 64u * 36u * 4u);
    EXPECT_EQ(px[0], 40 * (f + 1)) << "frame " << f << " was overwritten";
  }

  // The consumer drew frame 1: only that texture is free again.
  consumerAck(1, {request(0, 64, 36, true)});
  pool->beginPublish(5, 0.05);
  EXPECT_EQ(pool->consumedAtPublish, 1u);
  EXPECT_EQ(publish(0, 0), handed[1]);
  EXPECT_EQ(test::readTexture(handed[1])[0], 40);
  EXPECT_EQ(test::readTexture(handed[2])[0], 120);
  pool->beginPublish(6, 0.06);
  EXPECT_EQ(publish(0, 1), handed[1]) << "texture 2 is not consumed yet";
  EXPECT_EQ(pool->starved, 1u);

  // An older ack does not lower what was consumed.
  consumerAck(3, {request(0, 64, 36, true)});
  pool->beginPublish(7, 0.07);
  consumerAck(2, {request(0, 64, 36, true)});
  pool->beginPublish(8, 0.08);
  EXPECT_EQ(pool->consumed, 3u);
  // The consumer's fences were retired at frames 1, 5, 7 and 8; with frame 3
  // consumed only the first may go.
  EXPECT_EQ(pool->retiredFences(), 4u);
  pool->collectRetired();
  EXPECT_EQ(pool->retiredFences(), 3u);
}

// A frame whose pictures repeat the last one's copies a live slot only when
// its picture is another texture than the one it was copied from.
TEST_F(PublishPoolTest, RepeatedPicturesAreHandedOutAgainWithoutACopy) {
  struct Frame {
    bool repeat;
    int source;
    std::uint32_t blits;
  };
  const Frame frames[] = {
      {false, 0, 1},  // first copy
      {true, 0, 0},   // same picture, same content
      {true, 0, 0},
      {true, 1, 1},   // another texture
      {false, 1, 1},  // content may have changed
      {true, 1, 0},
  };
  unsigned last = 0;
  for (std::size_t f = 0; f < std::size(frames); ++f) {
    SCOPED_TRACE(f);
    consumerAck(f, {request(0, 64, 36, true)});
    pool->beginPublish(f + 1, 0.01 * double(f + 1), frames[f].repeat);
    const unsigned handed = publish(0, frames[f].source);
    ASSERT_NE(handed, 0u);
    EXPECT_EQ(pool->blits, frames[f].blits);
    if (frames[f].blits == 0) {
      EXPECT_EQ(handed, last);
    }
    EXPECT_EQ(test::readTexture(handed)[0], 40 * (frames[f].source + 1));
    last = handed;
  }
}

TEST_F(PublishPoolTest, ResizedAndReleasedTexturesAreDeletedOnceConsumedOrOld) {
  consumerAck(0, {request(0, 64, 0, true)});
  pool->beginPublish(10, 0.0);
  const unsigned first = pool->publish(0, sources[0], 640, 360, fbos[0], fbos[1]);
  ASSERT_NE(first, 0u);
  EXPECT_EQ(pool->slot(0).width, 64);
  EXPECT_EQ(pool->slot(0).height, 36);

  // A larger wish reallocates: the old texture is retired at frame 11.
  consumerAck(5, {request(0, 128, 0, true)});
  pool->beginPublish(11, 0.0);
  const unsigned second = pool->publish(0, sources[0], 640, 360, fbos[0], fbos[1]);
  EXPECT_NE(second, first);
  EXPECT_EQ(pool->slot(0).width, 128);
  EXPECT_EQ(pool->resizes, 1u);
  ASSERT_EQ(pool->retiredTextures(), 1u);
  pool->collectRetired();
  EXPECT_EQ(pool->retiredTextures(), 1u) << "consumed 5 is below the retire frame 11";
  EXPECT_TRUE(glIsTexture(first));
  for (std::uint64_t f = 12; f <= 43; ++f) {
    pool->beginPublish(f, 0.0);
    pool->collectRetired();
  }
  EXPECT_EQ(pool->retiredTextures(), 1u) << "frame 43 is not past 11 + 32";
  pool->beginPublish(44, 0.0);
  pool->collectRetired();
  EXPECT_EQ(pool->retiredTextures(), 0u);
  EXPECT_FALSE(glIsTexture(first));
  EXPECT_EQ(pool->retiredFences(), 0u);
}

TEST_F(PublishPoolTest, HiddenSlotKeepsItsTexturesForASecond) {
  consumerAck(0, {request(0, 64, 0, true), request(802, 64, 0, true)});
  pool->beginPublish(1, 10.0);  // times are exact binary fractions
  const unsigned kept = publish(802, 0);
  ASSERT_NE(kept, 0u);
  EXPECT_TRUE(pool->served(802));

  // Gone from one ack, back in the next: the textures stay.
  consumerAck(1, {request(0, 64, 0, true)});
  pool->beginPublish(2, 10.25);
  EXPECT_EQ(publish(802, 0), 0u);
  consumerAck(2, {request(0, 64, 0, true), request(802, 64, 0, true)});
  pool->beginPublish(3, 10.5);
  EXPECT_EQ(pool->slot(802).entries[0].texture, kept);

  // Absent for over a second: retired, and deleted once consumed reaches the retire frame.
  consumerAck(3, {request(0, 64, 0, true)});
  pool->beginPublish(4, 10.75);
  pool->beginPublish(5, 11.75);
  EXPECT_TRUE(pool->served(802));
  pool->beginPublish(6, 12.0);
  EXPECT_FALSE(pool->served(802));
  EXPECT_EQ(pool->slot(802).entries[0].texture, 0u);
  EXPECT_EQ(pool->retiredTextures(), 1u);
  consumerAck(6, {request(0, 64, 0, true)});
  pool->beginPublish(7, 12.25);
  pool->collectRetired();
  EXPECT_EQ(pool->retiredTextures(), 0u);
  EXPECT_FALSE(glIsTexture(kept));
}

TEST_F(PublishPoolTest, BlitScalesToTheWishAndCopiesExactlyAtTheSourceSize) {
  // Left half red, right half blue: a halving blit keeps the split.
  std::vector<std::uint8_t> rgba(128 * 72 * 4);
  for (int y = 0; y < 72; ++y)
    for (int x = 0; x < 128; ++x) {
      std::uint8_t* p = &rgba[std::size_t(y * 128 + x) * 4];
      p[0] = x < 64 ? 255 : 0;
      p[2] = x < 64 ? 0 : 255;
      p[3] = 255;
    }
  const unsigned src = test::makeTexture(128, 72, rgba);
  consumerAck(0, {request(0, 64, 0, true), request(1, 128, 0, true)});
  pool->beginPublish(1, 0.0);
  const unsigned small = pool->publish(0, src, 128, 72, fbos[0], fbos[1]);
  const unsigned full = pool->publish(1, src, 128, 72, fbos[0], fbos[1]);
  int w = 0, h = 0;
  test::textureSize(small, w, h);
  EXPECT_EQ(w, 64);
  EXPECT_EQ(h, 36);
  const std::vector<std::uint8_t> s = test::readTexture(small);
  EXPECT_EQ(s[0], 255);
  EXPECT_EQ(s[(10 * 64 + 40) * 4 + 2], 255);
  test::textureSize(full, w, h);
  EXPECT_EQ(w, 128);
  EXPECT_EQ(test::readTexture(full), rgba);
  test::deleteTexture(src);
}

TEST_F(PublishPoolTest, StaggeredPreviewsRefreshOnEverySecondAckAtLevelOne) {
  pool->governor.setFixed(1);
  const std::vector<FrameRequest> reqs = {request(0, 64, 0, false), request(40, 64, 0, false),
                                                 request(41, 64, 0, false), request(42, 64, 0, true)};
  int refreshed[3] = {};
  std::uint64_t f = 0;
  for (int n = 0; n < 8; ++n) {
    consumerAck(f, reqs);
    pool->beginPublish(++f, 0.0);
    const int blitsBefore = int(pool->blits);
    publish(0, 0);
    EXPECT_EQ(int(pool->blits), blitsBefore + 1) << "output slots refresh every frame";
    for (int i = 0; i < 3; ++i) {
      const std::uint32_t before = pool->blits;
      publish(40 + i, 0);
      if (n > 0) refreshed[i] += pool->blits != before;
    }
  }
  EXPECT_EQ(refreshed[0], 4);
  EXPECT_EQ(refreshed[1], 3);  // odd acks 3, 5, 7; even ones refresh slot 40
  EXPECT_EQ(refreshed[2], 7) << "a live preview is never staggered";
  EXPECT_GT(pool->reuses, 0u);
  EXPECT_EQ(pool->previewBytes, std::uint64_t(pool->previewBlits) * 64 * 36 * 4);
}

TEST_F(PublishPoolTest, AckFromAnotherThreadReplacesAWaitingOneAndDeletesItsFence) {
  const GLsync older = glFenceSync(GL_SYNC_GPU_COMMANDS_COMPLETE, 0);
  const GLsync newer = glFenceSync(GL_SYNC_GPU_COMMANDS_COMPLETE, 0);
  glFlush();
  // A context-less thread may ack without a fence.
  std::thread consumer([&] { pool->ack(3, nullptr, {request(5, 0, 0, true)}, 1); });
  consumer.join();
  pool->ack(1, older, {request(0, 0, 0, true)}, 2);
  pool->ack(2, newer, {request(1, 0, 0, true)}, 3);
  EXPECT_FALSE(glIsSync(older));
  pool->beginPublish(1, 0.0);
  EXPECT_EQ(pool->consumed, 2u);
  EXPECT_EQ(pool->highestAckSeq, 3u);
  EXPECT_TRUE(pool->surfaces.entries[1].valid);
  EXPECT_FALSE(pool->surfaces.entries[0].valid);
  EXPECT_FALSE(pool->surfaces.entries[5].valid);
  EXPECT_TRUE(glIsSync(newer));
  pool->releaseAll();
  EXPECT_FALSE(glIsSync(newer));
}

// The frame's gates: what is not live, not watched or has no preview side is
// 0 in the record even when rendered and requested.
TEST_F(PublishPoolTest, FrameSurfacesPublishOnlyWhatTheirDeckAndTheWatchFlagsAllow) {
  auto plan = std::make_unique<CompositorPlan>();
  plan->deckLive[0] = true;
  plan->deckPreview[1] = true;
  FrameSurfaces pictures;
  std::vector<FrameRequest> all;
  for (int slot = 0; slot < int(kSurfaceSlots); ++slot) {
    pictures.surfaces[std::size_t(slot)] = SurfacePicture{sources[slot % 4], 64, 36};
    all.push_back(request(slot, 64, 0, true));
  }
  pictures.watchedEffectSurface = 294;  // generator slot 4
  pictures.watchedEffect = SurfacePicture{sources[3], 0, 0};  // size unknown: 1920 x 1080
  consumerAck(0, std::move(all));
  pool->beginPublish(1, 0.0);
  std::array<std::uint32_t, kSurfaceSlots> out{};
  publishFrameSurfaces(*pool, pictures, *plan, /*watchedDecks=*/0b100, /*watchedPreviews=*/0b11, fbos[0], fbos[1],
                       out);
  struct Case {
    int slot;
    bool published;
  };
  const Case cases[] = {
      {290 + 0, true},   {290 + 31, true},  {290 + 32, false},  // program slots of live deck 0 only
      {34 + 15, true},   {34 + 16, false},                      // program layers
      {290 + 256 + 32, true}, {290 + 256, false},               // preview slots of deck 1 only
      {34 + 128 + 16, true},  {34 + 128, false},                // preview layers
      {26 + 1, true},    {26 + 0, false},  {26 + 2, false},     // previews: side exists and watched
      {18 + 2, true},    {18 + 0, false},                       // deck outputs: watched only
      {0, true},         {1, true},        {2, true},  {11, true}, {802, true},
  };
  for (const Case& c : cases) EXPECT_EQ(out[std::size_t(c.slot)] != 0, c.published) << "surface " << c.slot;
  EXPECT_EQ(out[10], out[0]);
  EXPECT_NE(out[294], 0u);
  EXPECT_EQ(pool->slot(294).width, 64);  // the effect's 1920 x 1080 fitted to the 64 wish
  EXPECT_EQ(pool->slot(294).height, 36);
  EXPECT_EQ(test::readTexture(out[294])[0], 160) << "the watched effect replaced the slot's picture";
}

}  // namespace
}  // namespace ovrak::engine
