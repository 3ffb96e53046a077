// A player playing real plug-in libraries through the makers the program
// installs: records kept while they play, refusals that change nothing.
#include <gtest/gtest.h>

#include "FfglFixtures.h"
#include "GlTestContext.h"
#include "ovrak/engine/Generators.h"
#include "ovrak/hosts/FfglLibrary.h"
#include "ovrak/hosts/Hosts.h"

namespace ovrak::test {
namespace {

using engine::Source;

class SourceFfglTest : public testing::Test {
 protected:
  void SetUp() override {
    OVRAK_REQUIRE_GL();
    saved = engine::hostMakers();
    hosts::installHostMakers();
  }
  void TearDown() override { engine::hostMakers() = saved; }
  engine::HostMakers saved;
};

TEST_F(SourceFfglTest, PlaysAPluginAndKeepsItsLibraryWhileItPlays) {
  auto info = loadPlugin(fixturePlugin("ffgl_fixture_source"));
  std::weak_ptr<void> library = info->module;
  auto player = std::make_unique<Source>();
  Source& s = *player;
  testing::internal::CaptureStdout();
  ASSERT_TRUE(s.play(info, 16, 16, true));
  EXPECT_NE(testing::internal::GetCapturedStdout().find("Source now playing: Fixture Source (ffgl_fixture_source.so)"),
            std::string::npos);
  EXPECT_TRUE(s.isReady());
  EXPECT_EQ(s.id(), "ffgl_fixture_source.so");
  EXPECT_EQ(s.tag(), "FxSr");
  EXPECT_EQ(s.plugin(), info);
  info.reset();  // the catalogue let go
  EXPECT_FALSE(library.expired());
  unsigned out = 0;
  EXPECT_TRUE(s.host()->render({}, out));
  s.reset();  // the unloaded host stays and still holds its library
  EXPECT_FALSE(library.expired());
  player.reset();
  EXPECT_TRUE(library.expired());
}

TEST_F(SourceFfglTest, TheSamePluginAgainIsANewInstance) {
  auto info = loadPlugin(fixturePlugin("ffgl_fixture_source"));
  Source s;
  ASSERT_TRUE(s.play(info, 16, 16, false));
  const engine::GeneratorHost* first = s.host();
  ASSERT_TRUE(s.host()->setParameter(0, 0.f));
  ASSERT_TRUE(s.play(info, 16, 16, false));
  EXPECT_NE(s.host(), first);
  EXPECT_FLOAT_EQ(s.host()->parameters()[0].value, 1.f);
}

TEST_F(SourceFfglTest, RefusalsLeaveThePreviousRecordsInPlaceUnloaded) {
  auto good = loadPlugin(fixturePlugin("ffgl_fixture_source"));
  Source s;
  ASSERT_TRUE(s.play(good, 16, 16, false));
  struct Case {
    std::shared_ptr<PluginInfo> info;
    const char* line;
  };
  for (const Case& c : {Case{loadPlugin(fixturePlugin("ffgl_fixture_notplugin")), "Source::play: invalid plugin"},
                        Case{loadPlugin(fixturePlugin("ffgl_fixture_noinfo")),
                             "Source::play: host failed to load plugin"}}) {
    SCOPED_TRACE(c.line);
    testing::internal::CaptureStderr();
    EXPECT_FALSE(s.play(c.info, 16, 16, false));
    EXPECT_NE(testing::internal::GetCapturedStderr().find(c.line), std::string::npos);
    EXPECT_EQ(s.plugin(), good);
    EXPECT_EQ(s.id(), "ffgl_fixture_source.so");
  }
  // The refused plays unloaded the host that played before (only a failed
  // invalid record changes nothing, and it came first).
  EXPECT_FALSE(s.isReady());
}

}  // namespace
}  // namespace ovrak::test
