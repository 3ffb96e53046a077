#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "EngineTestSupport.h"
#include "TestHosts.h"
#include "ovrak/KeyCatalog.h"
#include "ovrak/SchemaPaths.h"
#include "ovrak/engine/EngineBridge.h"
#include "ovrak/engine/Renderer.h"

namespace ovrak::engine {
namespace {

// A shader host that compiles in the background until the test says it is done.
class AsyncHost final : public test::TestHost {
 public:
  AsyncHost() : TestHost(false) { effect = true; }
  bool load(int w, int h) override {
    ++loads;
    width = w;
    height = h;
    compiling = true;
    return true;
  }
  bool isLoading() const override { return compiling; }
  bool pollLoad() override { return compiling && ready; }
  void finishLoad() override {
    ++finishes;
    compiling = false;
    failed = failCompile;
    loaded = !failCompile;
  }
  bool hasFailed() const override { return failed; }
  std::string errorText() const override { return failed ? "compile error: line 3" : ""; }

  bool compiling = false, ready = false, failCompile = false, failed = false;
  int finishes = 0;
};

// Makers that hand out test hosts, a resolver that knows a few generators,
// and the bridge's effect reports as text.
struct EffectFixture : ::testing::Test {
  EffectFixture() {
    saved = hostMakers();
    hostMakers().plugin = [this](const PluginInfo& p) -> std::unique_ptr<GeneratorHost> {
      auto h = std::make_unique<test::TestHost>(false);
      h->effect = p.type == 0;
      h->failLoad = p.fileName == "broken.so";
      plugins.push_back(h.get());
      return h;
    };
    hostMakers().shader = [this](const IsfInfo&, const ShaderHandover&) -> std::unique_ptr<GeneratorHost> {
      auto h = std::make_unique<AsyncHost>();
      shaders.push_back(h.get());
      return h;
    };
    hostMakers().router = [this](const std::string&, RouteTaps*) -> std::unique_ptr<GeneratorHost> {
      if (routerFails) return nullptr;
      return std::make_unique<test::TestHost>(false);
    };
    addPlugin("fx.so", 0);
    addPlugin("fx2.so", 0);
    addPlugin("broken.so", 0);
    addPlugin("gen.so", 1);
    addShader("blur.fs", true, 1, "");
    addShader("wave.fs", true, 0, "");
    addShader("bad.fs", false, 1, "bad.fs: the header has no closing comment");
    bridge = std::make_unique<EngineBridge>(nullptr, nullptr, &resolver, nullptr);
    wire(*bridge);
  }
  ~EffectFixture() override { hostMakers() = saved; }

  void addPlugin(const std::string& name, int type) {
    auto p = std::make_shared<PluginInfo>();
    p->fileName = name;
    p->type = type;
    resolver.plugins.push_back(p);
  }
  void addShader(const std::string& name, bool ok, int kind, const std::string& error) {
    auto s = std::make_shared<IsfInfo>();
    s->fileName = name;
    s->headerOk = ok;
    s->isfKind = kind;
    s->headerError = error;
    resolver.shaders.push_back(s);
  }
  void wire(EngineBridge& b) {
    b.onEffectActivated = [this](int e, SlotActivation a) {
      events.push_back("on " + std::to_string(e) + " " + std::to_string(int(a)));
    };
    b.onEffectDeactivated = [this](int e) { events.push_back("off " + std::to_string(e)); };
    b.onEffectFailed = [this](int e, const std::string& error) {
      events.push_back("fail " + std::to_string(e) + " " + error);
    };
  }
  std::vector<std::string> take() {
    std::vector<std::string> out;
    out.swap(events);
    return out;
  }
  // One frame of the driver for one slot: a fresh budget.
  int activate(int e, const std::string& id, float generation) {
    int budget = 0;
    bridge->activateEffect(e, id, generation, budget);
    return budget;
  }
  bool seen(int e) const { return (bridge->seenBits[std::size_t(e / 64)] >> (e % 64)) & 1u; }
  void newFrame() {
    bridge->seenBits.fill(0);
    bridge->previewEffectsPending.fill(false);
    bridge->heldRows.fill(0);
  }
  static void setRack(StateTree& t, int target, float count, const std::vector<std::string>& ids) {
    t.ensureProp(schema::effectCountPath(target), PropType::Float);
    t.setFloat(schema::effectCountPath(target), count);
    for (std::size_t i = 0; i < ids.size(); ++i) {
      const Path p = schema::effectSlotKeyPath(target, int(i), keys::plugin());
      t.ensureProp(p, PropType::Text);
      t.setText(p, ids[i]);
    }
  }

  HostMakers saved;
  test::FakeResolver resolver;
  std::unique_ptr<EngineBridge> bridge;
  std::vector<std::string> events;
  std::vector<test::TestHost*> plugins;
  std::vector<AsyncHost*> shaders;
  bool routerFails = false;
};

using Events = std::vector<std::string>;

TEST_F(EffectFixture, RefusalsAndFailuresAreReportedOncePerGeneration) {
  struct Row {
    const char* id;
    const char* error;
  };
  const Row rows[] = {
      {"show.tox", "a TouchDesigner component cannot be an effect"},
      {"/clips/loop.mov", "a clip cannot be an effect"},
      {"ovrak:router", "the Router source is not an effect — use the Router effect"},
      {"gen.so", "gen.so is not an FFGL effect (type 1)"},
      {"broken.so", "broken.so failed to instantiate"},
      {"wave.fs", "an ISF source cannot be an effect"},
      {"bad.fs", "bad.fs: the header has no closing comment"},
      {"ovrak:router-fx", "Ovrak Router failed to instantiate"},
  };
  routerFails = true;
  int e = 40;
  for (const Row& r : rows) {
    ++e;
    activate(e, r.id, 0.f);
    EXPECT_EQ(take(), Events{"fail " + std::to_string(e) + " " + r.error}) << r.id;
    EXPECT_FALSE(bridge->effectOccupied(e)) << r.id;
    EXPECT_EQ(bridge->effectRecord(e).failedId, r.id);
    activate(e, r.id, 0.f);  // the same generation: quiet
    EXPECT_TRUE(take().empty()) << r.id;
    activate(e, r.id, 2.f);  // a new generation: tried (and refused) once more
    EXPECT_EQ(take(), Events{"fail " + std::to_string(e) + " " + r.error}) << r.id;
    activate(e, r.id, 2.f);
    EXPECT_TRUE(take().empty()) << r.id;
  }
  EXPECT_EQ(bridge->occupiedEffectCount(), 0u);
}

TEST_F(EffectFixture, PluginsShareTheFrameBudgetAndReloadOnANewGeneration) {
  StateTree t;
  setRack(t, 5, 2.f, {"fx.so", "fx2.so"});
  int budget = 0;
  bridge->activateRack(t, 5, budget);
  EXPECT_EQ(take(), Events{"on 40 0"});
  EXPECT_EQ(budget, 1);
  EXPECT_TRUE(seen(40) && seen(41));
  EXPECT_TRUE(bridge->effectRecord(40).forceParams);
  newFrame();
  budget = 0;
  bridge->activateRack(t, 5, budget);  // the first is already playing
  EXPECT_EQ(take(), Events{"on 41 0"});
  EXPECT_EQ(bridge->occupiedEffectCount(), 2u);
  EXPECT_EQ(plugins.size(), 2u);

  // A new generation reloads within the budget, as a reload.
  budget = 1;
  bridge->activateEffect(40, "fx.so", 1.f, budget);
  EXPECT_TRUE(take().empty());
  EXPECT_EQ(plugins.size(), 2u);
  EXPECT_EQ(activate(40, "fx.so", 1.f), 1);
  EXPECT_EQ(take(), Events{"on 40 1"});
  EXPECT_EQ(plugins.size(), 3u);
  EXPECT_EQ(plugins[0]->unloads, 1);

  // Another id replaces the effect: the old one is reported off first.
  activate(40, "fx2.so", 1.f);
  EXPECT_EQ(take(), (Events{"off 40", "on 40 0"}));
  // The router effect plays like a plug-in.
  activate(42, "ovrak:router-fx", 0.f);
  EXPECT_EQ(take(), Events{"on 42 0"});
}

TEST_F(EffectFixture, RackCountsAreClampedAndUnknownIdsWaitQuietly) {
  StateTree t;
  setRack(t, 7, 12.f, {"blur.fs", "blur.fs", "blur.fs", "blur.fs", "blur.fs", "blur.fs", "blur.fs", "blur.fs",
                       "blur.fs", "blur.fs"});
  int budget = 0;
  bridge->activateRack(t, 7, budget);
  for (int i = 0; i < 8; ++i) EXPECT_TRUE(seen(56 + i)) << i;
  EXPECT_FALSE(seen(64));
  EXPECT_EQ(shaders.size(), 8u);  // shaders start without the budget
  EXPECT_EQ(budget, 0);

  newFrame();
  setRack(t, 9, -3.f, {"fx.so"});
  bridge->activateRack(t, 9, budget);
  EXPECT_FALSE(seen(72));

  // An id no catalogue knows yet: no report, and a preview target stays pending.
  const int previewContent = 3 * (128 + 16 * 2 + 3);
  for (int frame = 0; frame < 2; ++frame) {
    newFrame();
    activate(8 * previewContent, "later.so", 0.f);
    EXPECT_TRUE(take().empty());
    EXPECT_TRUE(bridge->previewEffectsPending[2]);
    EXPECT_EQ(bridge->heldRows[2], 1 << 3);
    EXPECT_FALSE(bridge->effectOccupied(8 * previewContent));
  }
}

TEST_F(EffectFixture, ACompilingShaderKeepsItsPreviewDeckPendingUntilItCompletes) {
  StateTree t;
  const int layerId = 128 + 16 * 2 + 3;  // deck 2, preview layer 3
  const int target = 3 * layerId;
  const int e = 8 * target;
  setRack(t, target, 1.f, {"blur.fs"});
  bridge->occupancy[1][2][3] = true;
  int budget = 0;
  bridge->activatePreviewRacks(t, 2, budget);
  ASSERT_EQ(shaders.size(), 1u);
  EXPECT_TRUE(bridge->effectRecord(e).loading);
  EXPECT_TRUE(bridge->previewEffectsPending[2]);
  EXPECT_EQ(bridge->heldRows[2], 1 << 3);
  EXPECT_TRUE(take().empty());

  newFrame();
  activate(e, "blur.fs", 0.f);  // still compiling
  EXPECT_TRUE(bridge->previewEffectsPending[2]);

  newFrame();
  shaders[0]->ready = true;
  budget = 1;  // another load took this frame's budget
  bridge->activateEffect(e, "blur.fs", 0.f, budget);
  EXPECT_EQ(shaders[0]->finishes, 0);
  EXPECT_TRUE(bridge->previewEffectsPending[2]);

  newFrame();
  EXPECT_EQ(activate(e, "blur.fs", 0.f), 1);
  EXPECT_EQ(shaders[0]->finishes, 1);
  EXPECT_EQ(take(), Events{"on " + std::to_string(e) + " 0"});
  EXPECT_FALSE(bridge->previewEffectsPending[2]);
  EXPECT_TRUE(bridge->effectRecord(e).forceParams);

  // A compile that fails is reported with the host's text and not retried.
  newFrame();
  activate(e + 1, "blur.fs", 0.f);
  shaders[1]->ready = true;
  shaders[1]->failCompile = true;
  activate(e + 1, "blur.fs", 0.f);
  EXPECT_EQ(take(), Events{"fail " + std::to_string(e + 1) + " compile error: line 3"});
  EXPECT_FALSE(bridge->effectOccupied(e + 1));
  activate(e + 1, "blur.fs", 0.f);
  EXPECT_TRUE(take().empty());
  EXPECT_EQ(shaders.size(), 2u);
}

TEST_F(EffectFixture, MirroredAndCellOnlyPreviewsSkipTheirRacks) {
  StateTree t;
  const int layerId = 128 + 16 * 1;  // deck 1, preview layer 0
  for (int target : {3 * layerId, 3 * layerId + 1, 3 * layerId + 2, 768 + 8 + 1}) setRack(t, target, 1.f, {"show.tox"});
  bridge->occupancy[1][1][0] = true;
  bridge->hasPreview[1] = true;
  bridge->shared[32 * 1 + 0] = true;  // the content slot plays its on-air twin
  int budget = 0;
  bridge->activatePreviewRacks(t, 1, budget);
  EXPECT_FALSE(seen(8 * (3 * layerId)));
  EXPECT_TRUE(seen(8 * (3 * layerId + 1)));
  EXPECT_TRUE(seen(8 * (3 * layerId + 2)));
  EXPECT_TRUE(seen(8 * (768 + 9)));

  newFrame();
  bridge->shared.fill(false);
  bridge->gridDecks[1] = true;  // a grid deck previewing a cell: content racks only
  bridge->activatePreviewRacks(t, 1, budget);
  EXPECT_TRUE(seen(8 * (3 * layerId)));
  EXPECT_FALSE(seen(8 * (3 * layerId + 1)));
  EXPECT_FALSE(seen(8 * (3 * layerId + 2)));
  EXPECT_FALSE(seen(8 * (768 + 9)));
}

TEST_F(EffectFixture, ClearingTheLastEffectOfARackReleasesItsChainTargets) {
  OVRAK_REQUIRE_GL();
  auto renderer = std::make_unique<Renderer>();
  ASSERT_TRUE(renderer->init());
  auto b = std::make_unique<EngineBridge>(nullptr, renderer.get(), &resolver, nullptr);
  wire(*b);
  const int target = 11;
  int budget = 0;
  b->activateEffect(8 * target, "fx.so", 0.f, budget);
  budget = 0;
  b->activateEffect(8 * target + 1, "fx.so", 0.f, budget);
  b->activateEffect(8 * target + 2, "blur.fs", 0.f, budget);  // still compiling
  take();
  const unsigned picture = test::makeSolidTexture(4, 4, 10, 20, 30, 255);
  ASSERT_NE(renderer->copyForEffects(0, target, picture, 4, 4, false), 0u);
  ASSERT_NE(renderer->copyForEffects(0, kPickChainKeyBase + target, picture, 4, 4, false), 0u);

  b->clearEffectSlot(8 * target, true);
  EXPECT_EQ(take(), Events{"off " + std::to_string(8 * target)});
  b->clearEffectSlot(8 * target + 2, true);  // never finished loading: no report
  EXPECT_TRUE(take().empty());
  EXPECT_TRUE(renderer->hasEffectTargets(target));
  b->clearEffectSlot(8 * target + 1, false);
  EXPECT_TRUE(take().empty());
  EXPECT_FALSE(renderer->hasEffectTargets(target));
  EXPECT_FALSE(renderer->hasEffectTargets(kPickChainKeyBase + target));
  // The record stays, without its id, keeping what it knew of failures.
  EXPECT_EQ(b->effectRecord(8 * target).id, "");
  EXPECT_EQ(b->effectRecord(8 * target).pathsFor, 8 * target);

  b->activateEffect(8 * target + 5, "fx2.so", 0.f, budget = 0);
  b->activateEffect(6000, "show.tox", 0.f, budget);
  b->releaseEffects();
  EXPECT_EQ(b->occupiedEffectCount(), 0u);
  EXPECT_EQ(b->effectRecord(6000).failedId, "");  // every record forgotten
  int visited = 0;
  b->forEachEffect([&](int, Source&) { ++visited; });
  EXPECT_EQ(visited, 0);
  test::deleteTexture(picture);
  b.reset();
  renderer->shutdown();
}

}  // namespace
}  // namespace ovrak::engine
