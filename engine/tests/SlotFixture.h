#pragma once
// A bridge with real slot pairs, a renderer without GL and a catalogue the
// test fills, whose host makers hand out hosts that can load asynchronously,
// fail or hold a TouchEngine instance; every report is logged as text.
#include <gtest/gtest.h>

#include <array>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "BridgeFixture.h"
#include "EngineTestSupport.h"
#include "ovrak/SchemaPaths.h"
#include "ovrak/engine/EngineBridge.h"
#include "ovrak/engine/Renderer.h"

namespace ovrak::test {

// Engine thread (the test's).
class SlotHost : public TestHost {
 public:
  SlotHost() : TestHost(false) {}
  bool load(int w, int h) override {
    ++loads;
    width = w;
    height = h;
    if (failLoad) return false;
    if (async) {
      loadingNow = true;
      return true;
    }
    loaded = true;
    return true;
  }
  void unload() override {
    loadingNow = false;
    TestHost::unload();
  }
  bool isLoading() const override { return loadingNow; }
  bool pollLoad() override { return loadingNow && ready; }
  void finishLoad() override {
    ++finishes;
    loadingNow = false;
    if (failAsync)
      failed = true;
    else
      loaded = true;
  }
  bool hasFailed() const override { return failed; }
  std::string errorText() const override { return failed ? "broken " + hostId : std::string(); }
  bool holdsEngine() const override { return engine && (loaded || loadingNow); }

  bool async = false;      // loads in the background until `ready`
  bool ready = false;      // a background load can be finished
  bool failAsync = false;  // the background load ends failed
  bool failed = false;
  bool loadingNow = false;
  bool engine = false;     // holds a TouchEngine instance while loaded or loading
  int finishes = 0;
};

struct SlotFixture : ::testing::Test {
  SlotFixture()
      : pairs(std::make_unique<std::array<engine::SlotPair, 512>>()),
        renderer(std::make_unique<engine::Renderer>()),
        bridge(std::make_unique<engine::EngineBridge>(pairs->data(), renderer.get(), &resolver, nullptr)) {
    saved = engine::hostMakers();
    engine::hostMakers().plugin = [this](const PluginInfo& p) { return make(p.fileName); };
    engine::hostMakers().shader = [this](const IsfInfo& i, const engine::ShaderHandover& h) {
      if (h.workbench) ++workbenchHosts;
      return make(i.fileName);
    };
    engine::hostMakers().component = [this](const ToxInfo& t) {
      auto h = make(t.fileName);
      h->engine = true;
      return h;
    };
    engine::hostMakers().router = [this](const std::string& id, engine::RouteTaps*) { return make(id); };
    bridge->onSlotActivated = [this](int s, SlotActivation a, bool solo) {
      log.push_back("A" + std::to_string(s) + ":" + std::to_string(int(a)) + (solo ? " solo" : ""));
    };
    bridge->onSlotDeactivated = [this](int s, bool solo) {
      log.push_back("D" + std::to_string(s) + (solo ? " solo" : ""));
    };
    bridge->onSlotFailed = [this](int s, const std::string& e, bool solo) {
      log.push_back("F" + std::to_string(s) + ":" + e + (solo ? " solo" : ""));
    };
    // Live decks, each with an empty top layer so that it has a layer list.
    for (int d = 0; d < 8; ++d) {
      bridgetest::setF(tree, bridgetest::deckText(d) + "/live", 1.f);
      bridgetest::setF(tree, bridgetest::layerText(d, 15) + "/opacity", 1.f);
    }
  }
  ~SlotFixture() override { engine::hostMakers() = saved; }

  std::unique_ptr<SlotHost> make(const std::string& name) {
    auto h = std::make_unique<SlotHost>();
    h->hostId = name;
    h->failLoad = broken.count(name) != 0;
    h->async = slow.count(name) != 0;
    h->failAsync = failsLater.count(name) != 0;
    ++makes[name];
    return h;
  }

  // Makes the generator known to the catalogue of its kind.
  void catalogue(const std::string& id) {
    switch (sourceKindOf(id)) {
      case SourceKind::Plugin: {
        auto p = std::make_shared<PluginInfo>();
        p->fileName = id;
        resolver.plugins.push_back(p);
        break;
      }
      case SourceKind::Shader: {
        auto s = std::make_shared<IsfInfo>();
        s->fileName = id;
        s->path = "/shaders/" + id;
        resolver.shaders.push_back(s);
        break;
      }
      case SourceKind::Component: {
        auto t = std::make_shared<ToxInfo>();
        t->fileName = id;
        resolver.componentList.push_back(t);
        break;
      }
      default:
        break;
    }
  }

  static std::string slotText(int slot, const char* key) {
    return paths::toText(schema::generatorSlotPath(slot)) + "/" + key;
  }
  // Names the generator a slot plays; the layer comes into being with it.
  void name(int slot, const std::string& id) { bridgetest::setT(tree, slotText(slot, "plugin"), id); }
  void generation(int slot, float g) { bridgetest::setF(tree, slotText(slot, "generation"), g); }
  void tick() { bridge->tickEntities(tree, 1.f / 60.f, 1.f); }
  // The switch-over of a slot runs to its end, as rendering would run it.
  void settle(int slot) {
    engine::SlotPair& p = (*pairs)[std::size_t(slot)];
    p.tick(100.f, true);
    p.tick(100.f, true);
  }
  SlotHost* hostAt(int slot) const {
    return dynamic_cast<SlotHost*>((*pairs)[std::size_t(slot)].onAirSource().host());
  }
  bool live(int slot) const { return (*pairs)[std::size_t(slot)].onAirSource().hasPendingReady(); }
  std::vector<std::string> takeLog() {
    std::vector<std::string> out;
    out.swap(log);
    return out;
  }

  engine::HostMakers saved;
  FakeResolver resolver;
  std::unique_ptr<std::array<engine::SlotPair, 512>> pairs;
  std::unique_ptr<engine::Renderer> renderer;
  std::unique_ptr<engine::EngineBridge> bridge;
  StateTree tree;
  std::set<std::string> broken, slow, failsLater;
  std::map<std::string, int> makes;
  int workbenchHosts = 0;
  std::vector<std::string> log;
};

}  // namespace ovrak::test
