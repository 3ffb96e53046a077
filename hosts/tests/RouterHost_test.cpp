// The router: its source texts, its parameters, the fit rectangles, and the
// pictures it draws from the route taps on a real GL context.
#include <GL/glew.h>
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>

#include "GlTestContext.h"
#include "RoadSupport.h"
#include "ovrak/engine/RouteTaps.h"
#include "ovrak/hosts/RouterHost.h"

namespace ovrak::test {
namespace {

using engine::RouteSource;
using engine::RouteTapKey;
using engine::RouteTaps;
using hosts::RouterHost;

TEST(RouteSourceText, ParsesExactlyTheDocumentedForms) {
  struct Case {
    const char* text;
    bool valid;
    RouteSource want;
  };
  const Case cases[] = {
      {"deck:7", true, {1, 7, 0, 0}},      {"output:0", true, {4, 0, 0, 0}},   {"layer:2/15", true, {3, 2, 15, 0}},
      {"preview:-0", true, {2, 0, 0, 0}},  {"none", true, {}},                 {"", true, {}},
      {"deck:8", false, {}},               {"deck:", false, {}},               {"deck: 1", false, {}},
      {"Deck:1", false, {}},               {"deck:1x", false, {}},             {"layer:2/16", false, {}},
      {"layer:2", false, {}},              {"layer:/3", false, {}},            {"preview:-1", false, {}},
      {"None", false, {}},                 {"deck:99999999999", false, {}},    {"output:--0", false, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(engine::isValidRouteSource(c.text), c.valid);
    EXPECT_EQ(engine::parseRouteSource(c.text), c.want);
  }
}

TEST(RouteFit, FitFillAndStretch) {
  const engine::FitRect fit = engine::fitRect(0, 1920, 1080, 1080, 1080);
  EXPECT_FLOAT_EQ(fit.sx, 1.f);
  EXPECT_FLOAT_EQ(fit.sy, 0.5625f);
  EXPECT_FLOAT_EQ(fit.ox, 0.f);
  EXPECT_FLOAT_EQ(fit.oy, 0.21875f);
  const engine::FitRect fill = engine::fitRect(1, 1920, 1080, 1080, 1080);
  EXPECT_NEAR(fill.sx, 16.f / 9.f, 1e-5);
  EXPECT_FLOAT_EQ(fill.sy, 1.f);
  EXPECT_NEAR(fill.ox, -0.388889f, 1e-5);
  EXPECT_FLOAT_EQ(fill.oy, 0.f);
  for (const engine::FitRect r : {engine::fitRect(2, 1920, 1080, 1080, 1080), engine::fitRect(0, 0, 1080, 10, 10),
                                  engine::fitRect(1, 10, 10, 10, 0)}) {
    EXPECT_FLOAT_EQ(r.sx, 1.f);
    EXPECT_FLOAT_EQ(r.sy, 1.f);
    EXPECT_FLOAT_EQ(r.ox, 0.f);
    EXPECT_FLOAT_EQ(r.oy, 0.f);
  }
}

TEST(RouterParameters, RoundClampAndRefuse) {
  RouterHost fx("ovrak:router-fx", nullptr);
  const auto& p = fx.parameters();
  ASSERT_EQ(p.size(), 4u);
  EXPECT_EQ(p[0].name, "Source");
  EXPECT_EQ(p[0].type, 100);
  EXPECT_EQ(p[0].text, "none");
  EXPECT_EQ(*p[1].options, (std::vector<std::string>{"Fit", "Fill", "Stretch"}));
  EXPECT_FLOAT_EQ(p[1].value, 2.f);
  ASSERT_EQ(p[2].options->size(), 22u);
  EXPECT_EQ(p[2].options->at(21), "Mask Inverted");
  EXPECT_FLOAT_EQ(p[3].max, 1.f);
  EXPECT_EQ(fx.name(), "Ovrak Router");
  EXPECT_EQ(fx.identifier(), "ovrak:router-fx");
  EXPECT_EQ(fx.pluginType(), 0);
  EXPECT_TRUE(fx.isEffect());
  EXPECT_EQ(fx.minInputs(), 1);

  struct Case {
    int index;
    float value;
    float want;
  };
  const float nan = std::numeric_limits<float>::quiet_NaN();
  for (const Case c : {Case{1, 2.5f, 2.f}, Case{1, -3.f, 0.f}, Case{1, 0.5f, 1.f}, Case{1, nan, 0.f},
                       Case{2, 40.f, 21.f}, Case{2, 3.4f, 3.f}, Case{3, 7.f, 1.f}, Case{3, -1.f, 0.f}}) {
    SCOPED_TRACE(testing::Message() << c.index << " " << c.value);
    EXPECT_TRUE(fx.setParameter(c.index, c.value));
    EXPECT_FLOAT_EQ(fx.parameters()[std::size_t(c.index)].value, c.want);
  }
  EXPECT_FALSE(fx.setParameter(0, 1.f));
  EXPECT_FALSE(fx.setParameter(4, 1.f));
  EXPECT_FALSE(fx.setText(1, "deck:0"));

  RouterHost plain("ovrak:router", nullptr);
  EXPECT_EQ(plain.parameters().size(), 2u);
  EXPECT_FALSE(plain.setParameter(2, 1.f));
  EXPECT_FALSE(plain.setParameter(3, 1.f));
  EXPECT_EQ(plain.pluginType(), 1);
  EXPECT_EQ(plain.minInputs(), 0);
  EXPECT_EQ(plain.maxInputs(), 0);
  EXPECT_EQ(plain.routeState(), 1);
  EXPECT_TRUE(plain.setText(0, "deck:3"));
  EXPECT_EQ(plain.source(), (RouteSource{1, 3, 0, 0}));
  EXPECT_EQ(plain.parameters()[0].text, "deck:3");
}

class RouterPixels : public testing::Test {
 protected:
  void SetUp() override { OVRAK_REQUIRE_GL(); }
  void TearDown() override {
    taps.release();
    for (unsigned t : textures) deleteTexture(t);
  }
  unsigned solid(int w, int h, std::uint8_t r, std::uint8_t g, std::uint8_t b, std::uint8_t a = 255) {
    textures.push_back(makeSolidTexture(w, h, r, g, b, a));
    return textures.back();
  }
  // One engine frame: the frame begins, the router reads, then pictures are published for the next.
  unsigned frame(RouterHost& host, std::span<const unsigned> inputs = {}) {
    taps.beginFrame(epoch);
    unsigned out = 0;
    EXPECT_TRUE(host.render(inputs, out));
    taps.stamp(epoch);
    for (const auto& [key, texture, w, h] : published) taps.publishCopy(key, texture, w, h);
    return out;
  }

  RouteTaps taps;
  std::uint64_t epoch = 1;
  std::vector<std::tuple<RouteTapKey, unsigned, int, int>> published;
  std::vector<unsigned> textures;
};

TEST_F(RouterPixels, ARoutedDeckIsFittedIntoTheSlot) {
  RouterHost host("ovrak:router", &taps);
  ASSERT_TRUE(host.load(32, 32));
  ASSERT_TRUE(host.setText(0, "deck:0"));
  ASSERT_TRUE(host.setParameter(1, 0.f));  // Fit: a 2:1 picture leaves transparent bands
  published.push_back({RouteTapKey{1, 0, 0, 0}, solid(64, 32, 255, 0, 0), 64, 32});
  frame(host);  // nothing was published before this frame
  EXPECT_EQ(host.routeState(), 2);
  EXPECT_EQ(host.routeDraws(), 0);
  const unsigned out = frame(host);
  EXPECT_EQ(host.routeState(), 0);
  EXPECT_EQ(host.routeDraws(), 1);
  expectNear(texelOf(out, 16, 16), {255, 0, 0, 255}, "centre");
  expectNear(texelOf(out, 16, 2), {0, 0, 0, 0}, "band below");
  expectNear(texelOf(out, 16, 29), {0, 0, 0, 0}, "band above");

  ASSERT_TRUE(host.setParameter(1, 2.f));  // Stretch fills the slot
  const unsigned stretched = frame(host);
  expectNear(texelOf(stretched, 16, 2), {255, 0, 0, 255}, "stretched");
}

TEST_F(RouterPixels, AMissingPictureClearsOnceAndAnInvalidTextShowsStateFour) {
  RouterHost host("ovrak:router", &taps);
  ASSERT_TRUE(host.load(8, 8));
  host.setText(0, "layer:1/2");
  unsigned out = frame(host);
  EXPECT_EQ(host.routeState(), 2);
  expectNear(texelOf(out, 4, 4), {0, 0, 0, 0}, "nothing routed");
  host.setText(0, "Deck:1");
  frame(host);
  EXPECT_EQ(host.routeState(), 4);
  host.setText(0, "none");
  frame(host);
  EXPECT_EQ(host.routeState(), 1);

  // A picture published under another epoch is stale.
  host.setText(0, "output:3");
  published.push_back({RouteTapKey{4, 0, 0, 3}, solid(8, 8, 0, 255, 0), 8, 8});
  frame(host);
  ++epoch;
  frame(host);
  EXPECT_EQ(host.routeState(), 3);
  out = frame(host);
  EXPECT_EQ(host.routeState(), 0);
  expectNear(texelOf(out, 4, 4), {0, 255, 0, 255}, "routed output");
}

TEST_F(RouterPixels, APictureOfHeightZeroIsNeverFound) {
  RouterHost host("ovrak:router", &taps);
  ASSERT_TRUE(host.load(8, 8));
  host.setText(0, "layer:0/0");
  published.push_back({RouteTapKey{3, 0, 0, 0}, solid(8, 8, 0, 255, 0), 8, 0});
  frame(host);
  frame(host);
  EXPECT_EQ(host.routeState(), 2);
}

TEST_F(RouterPixels, TheEffectBlendsTheRoutedPictureOverItsInput) {
  RouterHost host("ovrak:router-fx", &taps);
  ASSERT_TRUE(host.load(16, 16));
  const unsigned input[] = {solid(16, 16, 0, 0, 255)};
  // Nothing routed yet: the input passes through.
  unsigned out = frame(host, input);
  EXPECT_EQ(host.routeDraws(), 1);
  expectNear(texelOf(out, 8, 8), {0, 0, 255, 255}, "passed through");

  host.setText(0, "preview:2");
  published.push_back({RouteTapKey{2, 2, 0, 0}, solid(16, 16, 255, 0, 0), 16, 16});
  frame(host, input);
  struct Case {
    float mode;
    float opacity;
    Rgba want;
  };
  // Red over blue: Over at half, Multiply (black), Screen (magenta).
  for (const Case c : {Case{0.f, 0.5f, redOverBlue(0.5f)}, Case{2.f, 1.f, {0, 0, 0, 255}},
                       Case{6.f, 1.f, {255, 0, 255, 255}}}) {
    SCOPED_TRACE(c.mode);
    host.setParameter(2, c.mode);
    host.setParameter(3, c.opacity);
    out = frame(host, input);
    EXPECT_EQ(host.routeState(), 0);
    expectNear(texelOf(out, 8, 8), c.want, "blended");
  }
}

// Answers GL_LINK_STATUS with GL_FALSE while set, as a driver that cannot link would.
bool routerLinkRefused = false;
PFNGLGETPROGRAMIVPROC routerRealGetProgramiv = nullptr;
void GLAPIENTRY routerRefusingGetProgramiv(GLuint program, GLenum name, GLint* value) {
  routerRealGetProgramiv(program, name, value);
  if (routerLinkRefused && name == GL_LINK_STATUS) *value = GL_FALSE;
}

TEST_F(RouterPixels, AnEffectProgramThatFailsToLinkClearsEveryFrameAndSaysSoOnce) {
  RouterHost plain("ovrak:router", &taps);
  ASSERT_TRUE(plain.load(8, 8));
  frame(plain);  // the copy program links as usual
  RouterHost fx("ovrak:router-fx", &taps);
  ASSERT_TRUE(fx.load(16, 16));
  fx.setText(0, "preview:2");
  published.push_back({RouteTapKey{2, 2, 0, 0}, solid(16, 16, 255, 0, 0), 16, 16});
  frame(plain);
  const unsigned input[] = {solid(16, 16, 0, 0, 255)};

  routerRealGetProgramiv = glGetProgramiv;
  glGetProgramiv = routerRefusingGetProgramiv;
  routerLinkRefused = true;
  testing::internal::CaptureStderr();
  for (int i = 0; i < 3; ++i) {
    SCOPED_TRACE(i);
    unsigned out = frame(fx, input);  // the host still answers with its picture
    ASSERT_NE(out, 0u);
    expectNear(texelOf(out, 8, 8), {0, 0, 0, 0}, "cleared");
  }
  const std::string log = testing::internal::GetCapturedStderr();
  routerLinkRefused = false;
  glGetProgramiv = routerRealGetProgramiv;
  EXPECT_EQ(log, "RouteTaps: effect program link failed\n");
  EXPECT_TRUE(fx.isLoaded());
  EXPECT_EQ(fx.routeState(), 0);
  // Tried again only after a release.
  taps.release();
  frame(plain);
  frame(plain);
  unsigned out = frame(fx, input);
  expectNear(texelOf(out, 8, 8), {255, 0, 0, 255}, "blended after the release");
}

TEST_F(RouterPixels, LookupsCountAndMissesAreCounted) {
  RouterHost host("ovrak:router", &taps);
  ASSERT_TRUE(host.load(8, 8));
  host.setText(0, "deck:5");
  frame(host);
  EXPECT_EQ(taps.lookups(), 1u);
  EXPECT_EQ(taps.misses(), 1u);
  host.setText(0, "none");
  frame(host);
  EXPECT_EQ(taps.lookups(), 0u);
}

}  // namespace
}  // namespace ovrak::test
