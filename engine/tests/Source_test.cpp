#include <gtest/gtest.h>

#include <memory>

#include "EngineTestSupport.h"
#include "TestHosts.h"
#include "ovrak/engine/EngineBridge.h"

namespace ovrak::engine {
namespace {

// Installs plug-in and clip makers that hand out TestHosts and remembers them.
struct SourceFixture : ::testing::Test {
  SourceFixture() {
    saved = hostMakers();
    hostMakers().plugin = [this](const PluginInfo& p) -> std::unique_ptr<GeneratorHost> {
      if (p.fileName == "refused.so") return nullptr;
      auto h = std::make_unique<test::TestHost>(false);
      h->hostName = "Plug " + p.fileName;
      h->hostId = "PLUG";
      h->failLoad = p.fileName == "broken.so";
      made.push_back(h.get());
      return h;
    };
  }
  ~SourceFixture() override { hostMakers() = saved; }

  static std::shared_ptr<const PluginInfo> plugin(const std::string& name) {
    auto p = std::make_shared<PluginInfo>();
    p->fileName = name;
    p->path = "/plugins/" + name;
    return p;
  }

  HostMakers saved;
  std::vector<test::TestHost*> made;
};

TEST_F(SourceFixture, PlayingAPluginInstallsALoadedHostAndItsRecords) {
  Source s;
  EXPECT_FALSE(s.isReady());
  ASSERT_TRUE(s.play(plugin("a.so"), 64, 36, false));
  EXPECT_TRUE(s.isReady());
  EXPECT_EQ(s.id(), "a.so");
  EXPECT_EQ(s.tag(), "PLUG");
  EXPECT_EQ(made.back()->width, 64);
  // The same plug-in again is a new instance; the old one is unloaded first.
  test::TestHost* first = made.back();
  ASSERT_TRUE(s.play(plugin("a.so"), 64, 36, false));
  EXPECT_EQ(made.size(), 2u);
  EXPECT_NE(s.host(), first);
  s.clear();
  EXPECT_FALSE(s.isReady());
  EXPECT_EQ(s.id(), "a.so");  // clear keeps id and tag
  s.reset();
  EXPECT_EQ(s.id(), "");
}

TEST_F(SourceFixture, RefusedPluginsLeaveThePreviousRecordsUnloaded) {
  Source s;
  ASSERT_TRUE(s.play(plugin("a.so"), 64, 36, false));
  GeneratorHost* before = s.host();
  EXPECT_FALSE(s.play(nullptr, 64, 36, false));
  EXPECT_TRUE(s.isReady());  // a missing record changes nothing
  EXPECT_FALSE(s.play(plugin("refused.so"), 64, 36, false));
  EXPECT_FALSE(s.play(plugin("broken.so"), 64, 36, false));
  EXPECT_EQ(s.host(), before);
  EXPECT_FALSE(s.isReady());
  EXPECT_EQ(s.plugin()->fileName, "a.so");
  EXPECT_EQ(s.id(), "a.so");
}

TEST_F(SourceFixture, AMissingFilePlaysAFailedPlaceholder) {
  Source s;
  s.play(std::string("/clips/gone.mov"));
  ASSERT_NE(s.host(), nullptr);
  EXPECT_TRUE(s.host()->hasFailed());
  EXPECT_EQ(s.host()->errorText(), "file not found: /clips/gone.mov");
  EXPECT_EQ(s.host()->name(), "gone.mov");
  EXPECT_EQ(s.tag(), "video:/clips/gone.mov");
  EXPECT_FALSE(s.isReady());
  EXPECT_EQ(s.clip(), nullptr);
}

TEST_F(SourceFixture, AComponentWithoutAHostMakerPlaysAFailedStandIn) {
  hostMakers().component = nullptr;
  Source s;
  ASSERT_TRUE(s.play(plugin("a.so"), 64, 36, false));
  testing::internal::CaptureStderr();
  EXPECT_FALSE(s.play(std::shared_ptr<const ToxInfo>(), 64, 36));
  EXPECT_EQ(s.plugin()->fileName, "a.so");  // no record changes nothing
  auto tox = std::make_shared<ToxInfo>();
  tox->path = "/tox/scene.tox";
  tox->fileName = "scene.tox";
  tox->name = "scene";
  EXPECT_FALSE(s.play(tox, 64, 36));
  EXPECT_EQ(testing::internal::GetCapturedStderr(),
            "Source::play: invalid tox\n"
            "Source::play: tox host failed to start: TouchEngine is unavailable on this platform\n");
  ASSERT_NE(s.host(), nullptr);
  EXPECT_TRUE(s.host()->hasFailed());
  EXPECT_EQ(s.host()->errorText(), "TouchEngine is unavailable on this platform");
  EXPECT_FALSE(s.isReady());
  EXPECT_EQ(s.id(), "scene.tox");
  EXPECT_EQ(s.tag(), "tox:scene.tox");
  EXPECT_EQ(s.component(), tox);
  EXPECT_EQ(s.plugin(), nullptr);
}

TEST_F(SourceFixture, BridgePlaysByKindAndCountsPlays) {
  auto pairs = std::make_unique<std::array<SlotPair, 512>>();
  test::FakeResolver resolver;
  resolver.plugins.push_back(plugin("a.so"));
  resolver.plugins.push_back(plugin("broken.so"));
  auto unloadable = std::make_shared<PluginInfo>(*plugin("off.so"));
  unloadable->loaded = false;
  resolver.plugins.push_back(unloadable);
  auto shader = std::make_shared<IsfInfo>();
  shader->fileName = "wave.fs";
  shader->path = "/shaders/wave.fs";
  resolver.shaders.push_back(shader);
  EngineBridge bridge(pairs->data(), nullptr, &resolver, nullptr);

  struct Row {
    const char* id;
    int result;
    std::uint64_t plays;
  };
  const Row rows[] = {
      {"a.so", 1, 1},           // known plug-in at 1920x1080
      {"unknown.so", 0, 1},     // not catalogued: nothing started
      {"off.so", 0, 1},         // catalogued but not loadable
      {"broken.so", 2, 1},      // fails to instantiate
      {"/clips/x.mov", 2, 1},   // unknown clip: the missing-file placeholder
      {"wave.fs", 2, 2},        // no shader host here, but shader plays always count
      {"nothing.fs", 0, 2},
  };
  for (const Row& r : rows) {
    EXPECT_EQ(bridge.playSlot(3, r.id), r.result) << r.id;
    EXPECT_EQ(bridge.plays, r.plays) << r.id;
  }
  EXPECT_EQ(made.front()->width, 1920);
  EXPECT_EQ(bridge.playSlot(512, "a.so"), 0);
}

}  // namespace
}  // namespace ovrak::engine
