// The FFGL host against the fixture plug-ins on a real GL context: what it
// reads of a plug-in, what it feeds it, what it draws, and how it takes the
// plug-ins that misbehave.
#include <GL/glew.h>
#include <gtest/gtest.h>

#include <cmath>
#include <memory>

#include "AllocationCounter.h"
#include "FfglFixtures.h"
#include "GlTestContext.h"
#include "RoadSupport.h"
#include "ovrak/hosts/FfglHost.h"
#include "ovrak/hosts/FfglLibrary.h"

namespace ovrak::test {
namespace {

using hosts::FFGLHost;

constexpr int kW = 32;
constexpr int kH = 16;

class FfglHostTest : public testing::Test {
 protected:
  void SetUp() override { OVRAK_REQUIRE_GL(); }

  std::unique_ptr<FFGLHost> loaded(const std::string& stem, int w = kW, int h = kH) {
    auto info = loadPlugin(fixturePlugin(stem));
    auto host = std::make_unique<FFGLHost>();
    EXPECT_TRUE(host->setPlugin(info));
    EXPECT_TRUE(host->load(w, h));
    return host;
  }
  Rgba draw(FFGLHost& host, std::span<const unsigned> inputs = {}) {
    unsigned out = 0;
    EXPECT_TRUE(host.render(inputs, out));
    EXPECT_NE(out, 0u);
    return out ? centreOf(out, host.width(), host.height()) : Rgba{-1, -1, -1, -1};
  }
};

TEST_F(FfglHostTest, ReadsTheParametersAsThePluginDeclaresThem) {
  auto host = loaded("ffgl_fixture_source");
  EXPECT_TRUE(host->isLoaded());
  EXPECT_FALSE(host->isLoading());
  EXPECT_FALSE(host->isEffect());
  EXPECT_EQ(host->name(), "Fixture Source");
  EXPECT_EQ(host->identifier(), "FxSr");
  EXPECT_EQ(host->pluginType(), 1);
  EXPECT_EQ(host->minInputs(), 0);
  EXPECT_EQ(host->maxInputs(), 0);

  const auto& p = host->parameters();
  ASSERT_EQ(p.size(), 7u);
  for (std::size_t i = 0; i < p.size(); ++i) {
    EXPECT_EQ(p[i].index, int(i));
    EXPECT_EQ(p[i].key, keys::intern(p[i].name));
    EXPECT_EQ(p[i].label, p[i].name);
  }
  EXPECT_EQ(p[0].name, "Red");
  EXPECT_EQ(p[0].type, 10);
  EXPECT_EQ(p[0].group, "Colour");
  EXPECT_FLOAT_EQ(p[0].value, 1.f);
  EXPECT_FLOAT_EQ(p[0].defaultValue, 1.f);
  EXPECT_EQ(p[1].name, "Steps");
  EXPECT_EQ(p[1].type, 13);
  EXPECT_FLOAT_EQ(p[1].min, 1.f);
  EXPECT_FLOAT_EQ(p[1].max, 8.f);
  EXPECT_TRUE(p[1].group.empty());
  EXPECT_EQ(p[2].type, 11);
  ASSERT_TRUE(p[2].options);
  EXPECT_EQ(*p[2].options, (std::vector<std::string>{"Calm", "Busy", "Wild"}));
  EXPECT_EQ(p[3].type, 100);
  EXPECT_EQ(p[3].text, "hello");
  EXPECT_EQ(p[4].type, 1);
  EXPECT_FALSE(p[5].visible);
  EXPECT_EQ(p[6].type, 14);
  // A null extension is skipped.
  EXPECT_EQ(p[6].extensions, (std::vector<std::string>{".png", ".jpg"}));
}

TEST_F(FfglHostTest, RudePluginsGetEmptyNamesNumberedOptionsAndTheUnitRange) {
  auto host = loaded("ffgl_fixture_rude");
  EXPECT_EQ(host->name(), "RudeFixtureName!");
  const auto& p = host->parameters();
  ASSERT_EQ(p.size(), 3u);
  EXPECT_TRUE(p[0].name.empty());
  EXPECT_FLOAT_EQ(p[0].min, 0.f);
  EXPECT_FLOAT_EQ(p[0].max, 1.f);
  ASSERT_TRUE(p[1].options);
  EXPECT_EQ(*p[1].options, (std::vector<std::string>{"Option 0", "Option 1"}));
  EXPECT_FLOAT_EQ(p[2].min, 0.f);
  EXPECT_FLOAT_EQ(p[2].max, 1.f);

  // Its events name parameters it does not have: they are passed over.
  ASSERT_TRUE(host->setParameter(0, 0.1f));
  host->pollParameterEvents();
  EXPECT_FLOAT_EQ(host->parameters()[0].value, 0.75f);
  EXPECT_EQ(host->parameters().size(), 3u);
  expectNear(draw(*host), {0, 0, 255, 255}, "rude source");
}

TEST_F(FfglHostTest, SettersRefuseTheOtherKindWithoutCallingThePlugin) {
  auto host = loaded("ffgl_fixture_source");
  EXPECT_FALSE(host->setParameter(3, 0.5f));  // text
  EXPECT_FALSE(host->setParameter(6, 0.5f));  // file
  EXPECT_FALSE(host->setText(0, "1"));         // standard
  EXPECT_FALSE(host->setParameter(7, 0.f));
  EXPECT_FALSE(host->setParameter(-1, 0.f));
  EXPECT_FALSE(host->setText(9, "x"));
  EXPECT_EQ(host->parameters()[3].text, "hello");

  EXPECT_TRUE(host->setText(3, "bonjour"));
  EXPECT_EQ(host->parameters()[3].text, "bonjour");
  ASSERT_TRUE(host->queryParameters());  // read back from the plug-in
  EXPECT_EQ(host->parameters()[3].text, "bonjour");
  EXPECT_TRUE(host->setText(6, "/tmp/a.png"));
  EXPECT_EQ(host->parameters()[6].text, "/tmp/a.png");
}

TEST_F(FfglHostTest, DrawsFromItsParametersTimeAndBeat) {
  auto host = loaded("ffgl_fixture_source");
  struct Case {
    float red;
    double time;
    float barPhase;
    Rgba want;
  };
  for (const Case c : {Case{1.f, 0.0, 0.f, {255, 0, 0, 255}}, Case{0.5f, 2.5, 0.25f, {128, 128, 64, 255}},
                       Case{0.f, 7.75, 1.f, {0, 191, 255, 255}}}) {
    SCOPED_TRACE(c.time);
    ASSERT_TRUE(host->setParameter(0, c.red));
    EXPECT_FLOAT_EQ(host->parameters()[0].value, c.red);
    host->setTime(c.time);
    host->setBeatInfo(120.f, c.barPhase, 3.0);
    expectNear(draw(*host), c.want, "source");
  }
}

TEST_F(FfglHostTest, AnnouncedChangesFoldIntoTheParameters) {
  auto host = loaded("ffgl_fixture_source");
  const auto before = host->parameters()[2].options;
  ASSERT_TRUE(host->setParameter(2, 2.f));  // "Wild" renames the modes and reveals "Hidden"
  host->pollParameterEvents();
  const auto& p = host->parameters();
  ASSERT_TRUE(p[2].options);
  EXPECT_EQ(*p[2].options, (std::vector<std::string>{"One", "Two"}));
  EXPECT_FLOAT_EQ(p[2].value, 1.f);
  EXPECT_TRUE(p[5].visible);
  EXPECT_FLOAT_EQ(p[0].value, 0.25f);
  // A holder of the old list still sees the old names.
  EXPECT_EQ(*before, (std::vector<std::string>{"Calm", "Busy", "Wild"}));
  host->pollParameterEvents();  // nothing pending: nothing changes
  EXPECT_FLOAT_EQ(host->parameters()[0].value, 0.25f);
}

TEST_F(FfglHostTest, AnEffectDrawsOverItsInput) {
  auto host = loaded("ffgl_fixture_effect");
  EXPECT_TRUE(host->isEffect());
  EXPECT_EQ(host->minInputs(), 1);
  EXPECT_EQ(host->maxInputs(), 1);
  const unsigned input = makeSolidTexture(kW, kH, 200, 40, 10, 255);
  ASSERT_TRUE(host->setParameter(0, 0.5f));
  unsigned out = 0;
  const unsigned inputs[] = {input};
  ASSERT_TRUE(host->render(inputs, out));
  expectNear(texelOf(out, kW / 4, kH / 2), {200, 40, 10, 255}, "left half: the input");
  expectNear(texelOf(out, 3 * kW / 4, kH / 2), {0, 128, 0, 255}, "right half: painted");
  // Without its input the effect fails that frame and stays loaded.
  testing::internal::CaptureStderr();
  EXPECT_FALSE(host->render({}, out));
  EXPECT_NE(testing::internal::GetCapturedStderr().find("Plugin processing failed"), std::string::npos);
  EXPECT_TRUE(host->isLoaded());
  deleteTexture(input);
}

TEST_F(FfglHostTest, FailingProcessingYieldsNoTextureAndTriesAgain) {
  auto host = loaded("ffgl_fixture_broken");
  unsigned out = 0;
  for (int i = 0; i < 2; ++i) {
    testing::internal::CaptureStderr();
    EXPECT_FALSE(host->render({}, out));
    EXPECT_NE(testing::internal::GetCapturedStderr().find("Plugin processing failed"), std::string::npos);
    EXPECT_EQ(out, 0u);
    EXPECT_TRUE(host->isLoaded());
  }
}

TEST_F(FfglHostTest, TwoInstancesOfOneLibraryPlayAtOnce) {
  auto info = loadPlugin(fixturePlugin("ffgl_fixture_source"));
  FFGLHost a, b;
  ASSERT_TRUE(a.setPlugin(info));
  ASSERT_TRUE(b.setPlugin(info));
  ASSERT_TRUE(a.load(kW, kH));
  ASSERT_TRUE(b.load(kW, kH));
  info.reset();  // the hosts keep the library mapped
  a.setParameter(0, 1.f);
  b.setParameter(0, 0.f);
  b.setBeatInfo(120.f, 1.f, 0.0);
  expectNear(draw(a), {255, 0, 0, 255}, "a");
  expectNear(draw(b), {0, 0, 255, 255}, "b");
  a.unload();
  unsigned out = 0;
  EXPECT_FALSE(a.render({}, out));
  expectNear(draw(b), {0, 0, 255, 255}, "b after a unloaded");
}

TEST_F(FfglHostTest, UnloadWritesItsLineOnceAndLeavesItReloadable) {
  auto host = loaded("ffgl_fixture_source");
  testing::internal::CaptureStderr();
  host->unload();
  std::string err = testing::internal::GetCapturedStderr();
  EXPECT_NE(err.find("ovrak: ffgl unload ffgl_fixture_source.so: "), std::string::npos) << err;
  EXPECT_FALSE(host->isLoaded());
  EXPECT_TRUE(host->isLoading());
  unsigned out = 0;
  EXPECT_FALSE(host->render({}, out));
  EXPECT_FALSE(host->setParameter(0, 1.f));
  EXPECT_FALSE(host->resize(8, 8));
  testing::internal::CaptureStderr();
  host->unload();
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
  testing::internal::CaptureStderr();
  ASSERT_TRUE(host->load(8, 4));
  err = testing::internal::GetCapturedStderr();
  EXPECT_NE(err.find("ovrak: ffgl load ffgl_fixture_source.so 8x4: "), std::string::npos) << err;
  expectNear(draw(*host), {255, 0, 0, 255}, "reloaded");
}

TEST_F(FfglHostTest, TheFirstThreeFramesAreTimedOnce) {
  auto host = loaded("ffgl_fixture_source");
  testing::internal::CaptureStderr();
  for (int i = 0; i < 5; ++i) draw(*host);
  const std::string err = testing::internal::GetCapturedStderr();
  const std::string head = "ovrak: ffgl first frames ffgl_fixture_source.so 32x16: ";
  EXPECT_NE(err.find(head), std::string::npos) << err;
  EXPECT_EQ(err.find(head), err.rfind(head));
}

TEST_F(FfglHostTest, AWarmFrameAllocatesNothing) {
  auto host = loaded("ffgl_fixture_effect");
  const unsigned input[] = {makeSolidTexture(kW, kH, 10, 20, 30, 255)};
  unsigned out = 0;
  for (int i = 0; i < 4; ++i) ASSERT_TRUE(host->render(input, out));  // past the timed first frames
  const std::uint64_t before = threadAllocations();
  for (int i = 0; i < 10; ++i) {
    host->pollParameterEvents();
    host->setTime(0.1 * i);
    host->setBeatInfo(120.f, 0.5f, double(i));
    host->setParameter(0, 0.5f);
    ASSERT_TRUE(host->render(input, out));
  }
  EXPECT_EQ(threadAllocations() - before, 0u);
  deleteTexture(input[0]);
}

TEST_F(FfglHostTest, ResizeDrawsAtTheNewSize) {
  auto host = loaded("ffgl_fixture_source");
  ASSERT_TRUE(host->resize(20, 10));
  unsigned out = 0;
  ASSERT_TRUE(host->render({}, out));
  int w = 0, h = 0;
  textureSize(out, w, h);
  EXPECT_EQ(w, 20);
  EXPECT_EQ(h, 10);
}

TEST_F(FfglHostTest, PluginsThatCannotPlayAreRefusedInWords) {
  struct Case {
    std::shared_ptr<PluginInfo> info;
    const char* line;
  };
  auto unloaded = loadPlugin(fixturePlugin("ffgl_fixture_notplugin"));
  FFGLHost idle;
  testing::internal::CaptureStderr();
  EXPECT_FALSE(idle.load(8, 8));
  EXPECT_NE(testing::internal::GetCapturedStderr().find("No plugin loaded"), std::string::npos);
  for (const Case& c : {Case{nullptr, "Invalid or unloaded plugin"}, Case{unloaded, "Invalid or unloaded plugin"},
                        Case{loadPlugin(fixturePlugin("ffgl_fixture_noinfo")), "FF_GET_INFO returned null"}}) {
    SCOPED_TRACE(c.line);
    FFGLHost host;
    testing::internal::CaptureStderr();
    EXPECT_FALSE(host.setPlugin(c.info));
    EXPECT_NE(testing::internal::GetCapturedStderr().find(c.line), std::string::npos);
    EXPECT_FALSE(host.isLoaded());
  }
}

}  // namespace
}  // namespace ovrak::test
