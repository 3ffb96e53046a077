// The engine frame's passes for the application: the host clock feed over the
// live walk, the gray mask previews, and the palette capture tap with its
// premultiplied, fitted read-back. GL cases run on a hidden GLFW window's
// context and skip without a display.
#include <GL/glew.h>
#include <GLFW/glfw3.h>
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <memory>
#include <vector>

#include "ovrak/app/FramePasses.h"
#include "ovrak/app/GlLoader.h"
#include "ovrak/KeyCatalog.h"
#include "ovrak/PaletteSnapshotMailbox.h"
#include "ovrak/SchemaPaths.h"
#include "ovrak/engine/Engine.h"
#include "ovrak/engine/PaletteSnapshot.h"

namespace ovrak {
namespace {

using engine::kLayerIds;
using engine::kSlotIds;

class ClockHost final : public engine::GeneratorHost {
 public:
  ClockHost(bool loaded, bool unscaled) : loaded_(loaded), unscaled_(unscaled) {}
  bool isLoaded() const override { return loaded_; }
  const std::vector<ParameterInfo>& parameters() const override { return parameters_; }
  std::string name() const override { return "Clock"; }
  std::string identifier() const override { return "CLCK"; }
  bool usesUnscaledClock() const override { return unscaled_; }
  void setTime(double t) override {
    time = t;
    ++calls;
  }
  void setBeatInfo(float t, float phase, double b) override {
    tempo = t;
    barPhase = phase;
    beats = b;
    beatAfterTime = calls > 0;
    ++beatCalls;
  }
  double time = -1.0;
  float tempo = 0.f, barPhase = -1.f;
  double beats = 0.0;
  int calls = 0, beatCalls = 0;
  bool beatAfterTime = false;

 private:
  bool loaded_, unscaled_;
  std::vector<ParameterInfo> parameters_;
};

// Plays a host on one source of a pair; returns it for inspection.
ClockHost* play(engine::Source& source, bool loaded, bool unscaled) {
  auto host = std::make_unique<ClockHost>(loaded, unscaled);
  ClockHost* raw = host.get();
  source.play(engine::GeneratorKind::Plugin, std::move(host));
  return raw;
}

TEST(BarPhase, AFourBeatBar) {
  const struct {
    double beats;
    float phase;
  } rows[] = {{5.5, 0.375f}, {8.0, 0.f}, {-1.0, 0.75f}, {0.0, 0.f}, {3.0, 0.75f}};
  for (const auto& r : rows) EXPECT_FLOAT_EQ(barPhaseOf(r.beats), r.phase) << r.beats;
}

TEST(HostClockFeed, LoadedHostsGetTheirClockThenTheBeatOnTheLiveWalk) {
  auto pairs = std::make_unique<std::array<engine::SlotPair, kSlotIds>>();
  ClockHost* unscaled = play((*pairs)[0].sources[0], true, true);
  ClockHost* scaled = play((*pairs)[1].sources[0], true, false);
  ClockHost* notLoaded = play((*pairs)[2].sources[0], false, false);
  ClockHost* standby = play((*pairs)[2].sources[1], true, true);
  (*pairs)[2].fadeState = 1;  // a pending change to the standby's generator
  ClockHost* idleStandby = play((*pairs)[3].sources[1], true, false);  // no change pending
  ClockHost* previewWatched = play((*pairs)[256 + 32 * 3 + 5].sources[0], true, false);
  ClockHost* previewIdle = play((*pairs)[256 + 32 * 2].sources[0], true, false);

  PreviewSides sides{};
  sides[3] = true;
  HostClocks clocks;
  clocks.scaled = 1.25;  // a throttle below 1
  clocks.unscaled = 2.5;
  clocks.tempo = 128.f;
  clocks.beats = 5.5;
  clocks.barPhase = barPhaseOf(clocks.beats);
  feedHostClocks(*pairs, sides, clocks);

  EXPECT_DOUBLE_EQ(unscaled->time, 2.5);
  EXPECT_DOUBLE_EQ(scaled->time, 1.25);
  EXPECT_FLOAT_EQ(scaled->tempo, 128.f);
  EXPECT_FLOAT_EQ(scaled->barPhase, 0.375f);
  EXPECT_DOUBLE_EQ(scaled->beats, 5.5);
  EXPECT_TRUE(scaled->beatAfterTime);
  EXPECT_EQ(notLoaded->calls + notLoaded->beatCalls, 0);
  EXPECT_DOUBLE_EQ(standby->time, 2.5);  // also when the on-air host of its pair is not loaded
  EXPECT_EQ(standby->beatCalls, 1);
  EXPECT_EQ(idleStandby->calls, 0);
  EXPECT_EQ(previewWatched->calls, 1);
  EXPECT_EQ(previewWatched->beatCalls, 1);
  EXPECT_EQ(previewIdle->calls + previewIdle->beatCalls, 0);  // its deck's preview side is not watched
}

// A hidden window's GL 4.1 core context, current on this thread.
class GlWindow : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!std::getenv("DISPLAY")) GTEST_SKIP() << "needs an X display: run under xvfb-run -a";
    if (!glfwInit()) GTEST_SKIP() << "GLFW cannot start here";
    glfwWindowHint(GLFW_VISIBLE, GLFW_FALSE);
    glfwWindowHint(GLFW_CONTEXT_VERSION_MAJOR, 4);
    glfwWindowHint(GLFW_CONTEXT_VERSION_MINOR, 1);
    glfwWindowHint(GLFW_OPENGL_PROFILE, GLFW_OPENGL_CORE_PROFILE);
    window_ = glfwCreateWindow(16, 16, "ovrak test", nullptr, nullptr);
    glfwDefaultWindowHints();
    if (!window_) GTEST_SKIP() << "no GL 4.1 context could be made here";
    glfwMakeContextCurrent(window_);
    std::string error;
    if (!initGlew(error)) GTEST_SKIP() << error;
    renderer = std::make_unique<engine::Renderer>();
    if (!renderer->init()) GTEST_SKIP() << "the compositor's programs do not build here";
  }
  void TearDown() override {
    if (renderer) renderer->shutdown();
    renderer.reset();
    if (window_) glfwDestroyWindow(window_);
    glfwTerminate();
  }

  // A straight RGBA picture of `w` x 1 pixels.
  static unsigned texture(const std::vector<std::uint8_t>& rgba, int w) {
    unsigned t = 0;
    glGenTextures(1, &t);
    glBindTexture(GL_TEXTURE_2D, t);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, w, 1, 0, GL_RGBA, GL_UNSIGNED_BYTE, rgba.data());
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    glBindTexture(GL_TEXTURE_2D, 0);
    return t;
  }
  static std::vector<std::uint8_t> read(unsigned t, int w, int h) {
    unsigned fb = 0;
    glGenFramebuffers(1, &fb);
    glBindFramebuffer(GL_FRAMEBUFFER, fb);
    glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, t, 0);
    std::vector<std::uint8_t> out(std::size_t(w) * h * 4);
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadPixels(0, 0, w, h, GL_RGBA, GL_UNSIGNED_BYTE, out.data());
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    glDeleteFramebuffers(1, &fb);
    return out;
  }

  std::unique_ptr<engine::Renderer> renderer;

 private:
  GLFWwindow* window_ = nullptr;
};

using MaskPreviews = GlWindow;

TEST_F(MaskPreviews, LiveLayersGetTheLumaOfTheirMaskTimesAlpha) {
  // Two mask pixels: half-transparent orange, opaque blue-green.
  const std::vector<std::uint8_t> mask = {255, 128, 0, 128, 0, 200, 100, 255};
  const unsigned m = texture(mask, 2);
  renderer->setDeckSize(0, 2, 1);
  renderer->setDeckSize(1, 2, 1);

  auto pictures = std::make_unique<std::array<unsigned, kSlotIds>>();
  pictures->fill(0);
  LiveFlags live;
  live.decks[0] = true;
  live.decks[8 + 1] = true;  // deck 1's preview side
  live.decks[3] = true;
  for (int s : {0, 1, 128 + 16, 48}) live.layers[std::size_t(s)] = true;
  (*pictures)[2 * 0 + 1] = m;         // layer 0: a mask picture
  (*pictures)[2 * 2 + 1] = m;         // layer 2: a mask but not live
  (*pictures)[2 * (128 + 16) + 1] = m;  // deck 1 preview side, layer 0
  (*pictures)[2 * 48 + 1] = m;        // deck 3 layer 0, deck size 0 x 0

  constexpr unsigned kUntouched = 77;
  std::array<unsigned, kLayerIds> previews;
  previews.fill(kUntouched);
  PreviewSides sides{};
  previewLayerMasks(*renderer, live, sides, *pictures, previews);
  EXPECT_EQ(previews[1], 0u);                   // live, no mask picture
  EXPECT_EQ(previews[2], kUntouched);           // not live: its entry stays as the caller left it
  EXPECT_EQ(previews[128 + 16], kUntouched);    // preview side not watched
  ASSERT_NE(previews[0], 0u);
  ASSERT_NE(previews[0], kUntouched);
  EXPECT_EQ(renderer->previewTarget(48).width, 1920);  // deck size 0 x 0 renders at 1920 x 1080
  EXPECT_EQ(renderer->previewTarget(48).height, 1080);

  const std::vector<std::uint8_t> got = read(previews[0], 2, 1);
  for (int i = 0; i < 2; ++i) {
    const std::uint8_t* p = &mask[std::size_t(4 * i)];
    const double gray = (0.2126 * p[0] + 0.7152 * p[1] + 0.0722 * p[2]) * (p[3] / 255.0);
    for (int c = 0; c < 3; ++c) EXPECT_NEAR(got[std::size_t(4 * i + c)], gray, 2.0) << i;
    EXPECT_EQ(got[std::size_t(4 * i + 3)], 255);
  }

  sides[1] = true;
  previewLayerMasks(*renderer, live, sides, *pictures, previews);
  EXPECT_NE(previews[128 + 16], kUntouched);
  EXPECT_NE(previews[128 + 16], 0u);
  glDeleteTextures(1, &m);
}

using PaletteTap = GlWindow;

TEST_F(PaletteTap, CapturesThePremultipliedPictureAndReleasesTheScratch) {
  PaletteSnapshotMailbox mailbox;
  engine::PaletteSnapshotCapture capture;
  capture.mailbox = &mailbox;
  const std::vector<std::uint8_t> straight = {200, 100, 50, 128, 10, 20, 30, 255};
  const unsigned p = texture(straight, 2);
  PaletteTapData tap{renderer.get(), &capture, 2, 1};

  paletteCaptureTap(tap, p);  // no request: nothing taken
  EXPECT_FALSE(capture.captured());
  EXPECT_EQ(renderer->scratchTarget().texture, 0u);

  StateTree tree;
  const Path stamp = schema::paletteSnapshotKeyPath(keys::stamp());
  const Path target = schema::paletteSnapshotKeyPath(keys::target());
  tree.ensureProp(stamp, PropType::Float);
  tree.ensureProp(target, PropType::Text);
  tree.setFloat(stamp, 7.f);
  const std::string palette = paths::toText(schema::slotKeyPath(3, Seg{keys::intern("palette")}));
  tree.setText(target, palette);
  capture.scanRequest(tree, 0.0);
  ASSERT_TRUE(capture.pending());

  paletteCaptureTap(tap, 0);  // no picture: refused, scratch still released
  EXPECT_FALSE(capture.captured());
  EXPECT_EQ(renderer->scratchTarget().texture, 0u);

  paletteCaptureTap(tap, p);
  EXPECT_TRUE(capture.captured());
  EXPECT_EQ(renderer->scratchTarget().texture, 0u);
  for (int i = 0; i < 100 && mailbox.answers.load() == 0; ++i) {
    glFinish();
    capture.afterRender(0.01);
  }
  ASSERT_EQ(mailbox.answers.load(), 1u);
  const PaletteSnapshotAnswer a = mailbox.peek();
  EXPECT_EQ(a.stamp, 7u);
  EXPECT_EQ(a.target, palette);
  ASSERT_EQ(a.width, 2);
  ASSERT_EQ(a.height, 1);
  ASSERT_TRUE(a.pixels);
  ASSERT_EQ(a.pixels->size(), 8u);
  for (int i = 0; i < 2; ++i) {
    const std::uint8_t* px = &straight[std::size_t(4 * i)];
    for (int c = 0; c < 3; ++c)
      EXPECT_NEAR((*a.pixels)[std::size_t(4 * i + c)], px[c] * px[3] / 255.0, 2.0) << i << c;
    EXPECT_EQ((*a.pixels)[std::size_t(4 * i + 3)], px[3]);
  }
  capture.release();
  glDeleteTextures(1, &p);
}

}  // namespace
}  // namespace ovrak
