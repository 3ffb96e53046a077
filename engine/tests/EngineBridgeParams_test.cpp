#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstdio>
#include <limits>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "BridgeFixture.h"
#include "TestHosts.h"
#include "ovrak/KeyCatalog.h"
#include "ovrak/SchemaPaths.h"
#include "ovrak/engine/EngineBridge.h"

namespace ovrak::engine {
namespace {

using bridgetest::fillProject;

std::string num(float v) {
  char b[32];
  std::snprintf(b, sizeof b, "%g", double(v));
  return b;
}

// A loaded plug-in with one parameter of each kind that logs what it is sent.
class ParamHost final : public test::TestHost {
 public:
  ParamHost() {
    effect = true;
    add("speed", 10);
    add("label", 100);
    add("go", 1);
    add("count", 13);
    add("file", 14);
  }
  void add(const char* name, int type) {
    ParameterInfo p;
    p.index = int(params.size());
    p.name = name;
    p.key = keys::intern(name);
    p.type = type;
    p.max = 1.f;
    params.push_back(p);
  }
  ParameterInfo& param(const char* name) {
    for (ParameterInfo& p : params)
      if (p.name == name) return p;
    return params.front();
  }
  bool setParameter(int i, float v) override {
    calls.push_back(params[std::size_t(i)].name + "=" + num(v));
    return TestHost::setParameter(i, v);
  }
  bool setText(int i, const std::string& t) override {
    calls.push_back(params[std::size_t(i)].name + ":" + t);
    return TestHost::setText(i, t);
  }
  std::vector<std::string> take() {
    std::vector<std::string> out;
    out.swap(calls);
    return out;
  }
  std::vector<std::string> calls;
};

using Calls = std::vector<std::string>;

// One generator slot (deck 0, layer 0, content) and one effect slot of its
// rack, each playing a ParamHost; the tree holds their parameters.
struct ParamFixture : ::testing::Test {
  ParamFixture() {
    pairs = std::make_unique<std::array<SlotPair, 512>>();
    bridge = std::make_unique<EngineBridge>(pairs->data(), nullptr, nullptr, nullptr);
    fillProject(tree, 1, 1);

    auto gen = std::make_unique<ParamHost>();
    hosts[0] = gen.get();
    (*pairs)[0].onAirSource().play(GeneratorKind::Plugin, std::move(gen));
    EngineBridge::SlotRecord& rec = bridge->slotRecordMut(0);
    rec.id = "gen.so";
    rec.forceParams = true;
    paramsFor[0] = schema::paramsForPath(0);
    params[0] = schema::generatorParamsPath(0);

    auto fx = std::make_unique<ParamHost>();
    hosts[1] = fx.get();
    bridge->effectSourceFor(kEffect).play(GeneratorKind::Plugin, std::move(fx));
    EngineBridge::EffectRecord& er = bridge->effectRecordFor(kEffect);
    er.id = "fx.so";
    er.forceParams = true;
    paramsFor[1] = er.paramsForPath;
    params[1] = er.paramsPath;
    ids = {"gen.so", "fx.so"};

    // The tree names both players, so the frame keeps them.
    setText(schema::generatorPluginPath(0), "gen.so");
    tree.ensureProp(schema::effectCountPath(kEffect / 8), PropType::Float);
    tree.setFloat(schema::effectCountPath(kEffect / 8), float(kEffect % 8 + 1));
    setText(schema::effectSlotKeyPath(kEffect / 8, kEffect % 8, keys::plugin()), "fx.so");
    for (int w = 0; w < 2; ++w) {
      setText(paramsFor[w], ids[std::size_t(w)]);
      setValue(w, "speed", PropType::Float, 0.5f);
      setTextParam(w, "label", "hi");
      setValue(w, "go", PropType::Trigger, 0.f);
      setTextParam(w, "count", "12");         // a text for a number: never sent
      setValue(w, "file", PropType::Float, 3.f);  // a number for a file: never sent
    }
  }

  static constexpr int kEffect = 8 * 0 + 2;  // the content rack of layer 0, position 2

  Path paramPath(int w, const char* name) const {
    Path p = params[std::size_t(w)];
    p.push_back(Seg(keys::intern(name)));
    return p;
  }
  void setText(const Path& p, const std::string& text) {
    tree.ensureProp(p, PropType::Text);
    tree.setText(p, text);
  }
  void setTextParam(int w, const char* name, const std::string& text) { setText(paramPath(w, name), text); }
  void setValue(int w, const char* name, PropType type, float v) {
    const Path p = paramPath(w, name);
    tree.ensureProp(p, type);
    tree.setFloat(p, v);
  }
  void tick() { bridge->tickEntities(tree, 1.f / 60.f, 1.f); }

  std::unique_ptr<std::array<SlotPair, 512>> pairs;
  std::unique_ptr<EngineBridge> bridge;
  StateTree tree;
  std::array<ParamHost*, 2> hosts{};
  std::array<Path, 2> paramsFor, params;
  std::array<std::string, 2> ids;
};

TEST_F(ParamFixture, OnlyChangedValuesReachTheHostsAndEverythingOnceAfterActivation) {
  tick();
  for (int w = 0; w < 2; ++w) {
    EXPECT_EQ(hosts[std::size_t(w)]->take(), (Calls{"speed=0.5", "label:hi"})) << w;
  }
  EXPECT_FALSE(bridge->slotRecord(0).forceParams);
  EXPECT_FALSE(bridge->effectRecord(kEffect).forceParams);

  tick();
  for (ParamHost* h : hosts) EXPECT_TRUE(h->take().empty());

  for (int w = 0; w < 2; ++w) setValue(w, "speed", PropType::Float, 0.75f);
  tick();
  for (ParamHost* h : hosts) EXPECT_EQ(h->take(), Calls{"speed=0.75"});
  tick();
  for (ParamHost* h : hosts) EXPECT_TRUE(h->take().empty());

  // Neither a NaN nor an infinity is sent; the next finite value is.
  for (float bad : {std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity()}) {
    for (int w = 0; w < 2; ++w) setValue(w, "speed", PropType::Float, bad);
    tick();
    for (ParamHost* h : hosts) EXPECT_TRUE(h->take().empty());
  }
  for (int w = 0; w < 2; ++w) setValue(w, "speed", PropType::Float, 0.25f);
  tick();
  for (ParamHost* h : hosts) EXPECT_EQ(h->take(), Calls{"speed=0.25"});

  // A press sends 1 then 0 in the same frame and counts one fire.
  const std::uint64_t fires = bridge->triggerFires;
  for (int w = 0; w < 2; ++w) setValue(w, "go", PropType::Trigger, 1.f);
  tick();
  for (ParamHost* h : hosts) EXPECT_EQ(h->take(), (Calls{"go=1", "go=0"}));
  EXPECT_EQ(bridge->triggerFires, fires + 2);

  // Parameters stored for another generator are ignored until the tree catches up.
  for (int w = 0; w < 2; ++w) {
    setText(paramsFor[std::size_t(w)], "other.so");
    setValue(w, "speed", PropType::Float, 0.9f);
  }
  tick();
  for (ParamHost* h : hosts) EXPECT_TRUE(h->take().empty());

  // A reported activation while nothing else changes still sends everything once.
  for (int w = 0; w < 2; ++w) setText(paramsFor[std::size_t(w)], ids[std::size_t(w)]);
  tick();
  for (ParamHost* h : hosts) h->take();
  bridge->slotRecords[0].forceParams = true;
  bridge->effectRecordFor(kEffect).forceParams = true;
  tick();
  for (ParamHost* h : hosts) EXPECT_EQ(h->take(), (Calls{"speed=0.9", "label:hi"}));
}

TEST_F(ParamFixture, HostSideChangesAreAdoptedOnceUnlessBound) {
  std::vector<std::string> reports;
  bridge->onValueAdopted = [&](const std::vector<Seg>& p, float v) {
    reports.push_back("value " + paths::toText(p) + " " + num(v));
  };
  bridge->onTextAdopted = [&](const std::vector<Seg>& p, const std::string& t) {
    reports.push_back("text " + paths::toText(p) + " " + t);
  };
  bridge->onMetaAdopted = [&](const std::vector<Seg>& p, const ParameterInfo& info) {
    reports.push_back("meta " + paths::toText(p) + (info.visible ? " shown" : " hidden"));
  };
  // Leave the mismatched kinds out: the tree's kinds follow the hosts' here.
  for (int w = 0; w < 2; ++w) {
    tree.root.removeKey(paramPath(w, "count"));
    tree.root.removeKey(paramPath(w, "file"));
  }
  tree.version += 1;
  tree.markAll();
  tick();
  tick();
  EXPECT_TRUE(reports.empty()) << ::testing::PrintToString(reports);
  const std::string where[2] = {paths::toText(params[0]), paths::toText(params[1])};

  for (ParamHost* h : hosts) {
    h->param("speed").value = 0.3f;
    h->param("label").text = "from host";
  }
  tick();
  EXPECT_EQ(reports, (std::vector<std::string>{"value " + where[0] + "/speed 0.3", "text " + where[0] + "/label from host",
                                              "value " + where[1] + "/speed 0.3", "text " + where[1] + "/label from host"}));
  reports.clear();
  tick();
  EXPECT_TRUE(reports.empty());  // once per change, though the tree was not written back

  for (ParamHost* h : hosts) h->param("speed").value = std::numeric_limits<float>::quiet_NaN();
  tick();
  EXPECT_TRUE(reports.empty());

  // Bound in the published tree: values are the bind's, but descriptions still follow the host.
  for (int w = 0; w < 2; ++w) tree.findProp(paramPath(w, "speed"))->binds[0] = PathId::fromText("signals/lfo");
  tree.version += 1;
  tree.markAll();
  for (ParamHost* h : hosts) {
    h->param("speed").value = 0.6f;
    h->param("speed").visible = false;
  }
  tick();
  EXPECT_EQ(reports, (std::vector<std::string>{"meta " + where[0] + "/speed hidden", "meta " + where[1] + "/speed hidden"}));
  reports.clear();
  tick();
  EXPECT_EQ(reports.size(), 2u);  // every frame while the tree still differs

  // A params node that belongs to another generator reports nothing (from the
  // next frame on: adoption reads the tree the previous frame built).
  for (int w = 0; w < 2; ++w) setText(paramsFor[std::size_t(w)], "stale.so");
  tick();
  reports.clear();
  tick();
  EXPECT_TRUE(reports.empty()) << ::testing::PrintToString(reports);
}

// A clip host that notes whether a preset was being opened when a value arrived.
class ClipHost final : public test::TestHost, public PresetPushFlag {
 public:
  ClipHost() {
    ParameterInfo p;
    p.name = "position";
    p.key = keys::intern("position");
    p.type = 10;
    params.push_back(p);
  }
  bool setParameter(int i, float v) override {
    sent.push_back({v, presetFlag});
    return TestHost::setParameter(i, v);
  }
  std::vector<std::pair<float, bool>> sent;
};

TEST_F(ParamFixture, OpeningAPresetOnAClipStoresItsPositionWithoutSeeking) {
  auto clip = std::make_unique<ClipHost>();
  ClipHost* host = clip.get();
  (*pairs)[0].onAirSource().play(GeneratorKind::Clip, std::move(clip));
  const Path preset = schema::generatorKeyPath(0, Seg(keys::intern("openPreset")));
  setText(preset, "");
  setValue(0, "position", PropType::Float, 0.f);
  tick();
  host->sent.clear();

  setText(preset, "intro");
  setValue(0, "position", PropType::Float, 0.4f);
  tick();
  setValue(0, "position", PropType::Float, 0.6f);
  tick();
  EXPECT_EQ(host->sent, (std::vector<std::pair<float, bool>>{{0.4f, true}, {0.6f, false}}));
  EXPECT_FALSE(host->presetFlag);
}

TEST_F(ParamFixture, AnOutgoingGeneratorFollowsItsBindsUntilTheSwitchEnds) {
  const Path lfo = paths::parse("modulators/lfo/value");
  tree.ensureProp(lfo, PropType::Float);
  tree.setFloat(lfo, 0.3f);
  auto outgoing = std::make_unique<ParamHost>();
  ParamHost* host = outgoing.get();
  SlotPair& pair = (*pairs)[0];
  pair.standby().play(GeneratorKind::Plugin, std::move(outgoing));
  pair.fadeState = 1;
  EngineBridge::SlotRecord& rec = bridge->slotRecords[0];
  Property bound(PropType::Float);
  bound.binds[std::size_t(BindClass::Value)] = PathId::of(lfo);
  Property plain(PropType::Float);
  plain.fval = 0.1f;
  rec.outgoingParams.props.push_back({keys::intern("label"), plain});  // unbound: left alone
  rec.outgoingParams.props.push_back({keys::intern("speed"), bound});
  rec.outgoingValid = true;

  tick();
  EXPECT_EQ(host->take(), Calls{"speed=0.3"});
  tick();
  EXPECT_TRUE(host->take().empty());
  tree.setFloat(lfo, 0.5f);
  tick();
  EXPECT_EQ(host->take(), Calls{"speed=0.5"});

  pair.fadeState = 0;  // the switch-over ended
  tree.setFloat(lfo, 0.7f);
  tick();
  EXPECT_TRUE(host->take().empty());
  EXPECT_FALSE(rec.outgoingValid);
  EXPECT_TRUE(rec.outgoingParams.props.empty());
}

TEST(TriggerPulses, PressesAndHoldsBecomePulses) {
  struct Row {
    const char* name;
    float before;
    bool gateBefore;
    float after;
    bool gateAfter;
    std::vector<float> pulses;
  };
  const std::vector<Row> rows = {
      {"a press", 0.f, false, 1.f, false, {1.f, 0.f}},
      {"a press that is still held", 2.f, false, 3.5f, false, {1.f}},
      {"a press while a bind holds it", 0.f, true, 1.f, true, {1.f}},
      {"a hold begins", 3.f, false, 3.5f, false, {1.f}},
      {"a bind goes high", 3.f, false, 3.f, true, {1.f}},
      {"a bind stays high", 3.f, true, 3.f, true, {}},
      {"a bind drops", 3.f, true, 3.f, false, {0.f}},
      {"a hold ends", 3.5f, false, 3.f, false, {0.f}},
      {"nothing changes", 4.f, false, 4.f, false, {}},
  };
  for (const Row& r : rows) {
    Property before(PropType::Trigger), after(PropType::Trigger);
    before.fval = r.before;
    before.gate = r.gateBefore;
    after.fval = r.after;
    after.gate = r.gateAfter;
    const TriggerPulses p = triggerPulses(&before, after);
    EXPECT_EQ(std::vector<float>(p.values.begin(), p.values.begin() + p.count), r.pulses) << r.name;
  }
  Property pressed(PropType::Trigger);
  pressed.fval = 1.f;
  EXPECT_EQ(triggerPulses(nullptr, pressed).count, 0);
}

TEST(ParameterIndex, MatchesByPositionThenKeyAndNeverAcrossTextKinds) {
  ParamHost host;
  const KeyId speed = keys::intern("speed");
  const KeyId label = keys::intern("label");
  const KeyId file = keys::intern("file");
  EXPECT_EQ(host.parameterIndex(0, speed, int(PropType::Float)), 0);
  EXPECT_EQ(host.parameterIndex(3, speed, int(PropType::Float)), 0);  // moved: found by key
  EXPECT_EQ(host.parameterIndex(1, label, int(PropType::Text)), 1);
  EXPECT_EQ(host.parameterIndex(4, file, int(PropType::Text)), 4);
  EXPECT_EQ(host.parameterIndex(1, label, int(PropType::Float)), -1);
  EXPECT_EQ(host.parameterIndex(0, speed, int(PropType::Text)), -1);
  EXPECT_EQ(host.parameterIndex(0, keys::intern("missing"), int(PropType::Float)), -1);
}

}  // namespace
}  // namespace ovrak::engine
