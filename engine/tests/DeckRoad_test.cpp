// The deck road wired end to end on a real context: plug-in effect racks, a
// generator's switch-over, card and grid-row takes, driven through the real
// engine from a published tree and checked by pixels and by the events the
// application receives.
#include <GL/glew.h>
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "BridgeFixture.h"
#include "RoadSupport.h"
#include "ovrak/KeyCatalog.h"
#include "ovrak/SchemaPaths.h"

using namespace ovrak;
using namespace ovrak::engine;
using bridgetest::setF;
using bridgetest::setT;
using test::centreOf;
using test::expectNear;
using test::Rgba;

namespace {

constexpr int kW = 32;
constexpr int kH = 18;

// a * (1 - w) + b * w of two colours given 0..1, in eight-bit steps.
Rgba mixOf(std::array<float, 4> a, std::array<float, 4> b, float w) {
  Rgba m{};
  float* out[4] = {&m.r, &m.g, &m.b, &m.a};
  for (std::size_t i = 0; i < 4; ++i) *out[i] = 255.f * (a[i] * (1.f - w) + b[i] * w);
  return m;
}

constexpr std::array<float, 4> kRed{1.f, 0.f, 0.f, 1.f};
constexpr std::array<float, 4> kBlue{0.f, 0.f, 1.f, 1.f};
constexpr std::array<float, 4> kGreen{0.f, 1.f, 0.f, 1.f};

// A solid source whose first `late` renders deliver nothing.
class LateHost final : public test::SolidHost {
 public:
  LateHost(std::array<float, 4> rgba, int late) : SolidHost(rgba), late_(late) {}
  bool render(std::span<const unsigned> inputs, unsigned& out) override {
    if (late_ > 0) {
      --late_;
      return false;
    }
    return SolidHost::render(inputs, out);
  }

 private:
  int late_;
};

// Sources by colour, effects by the GLSL they apply to their input's texel `c`.
std::unique_ptr<GeneratorHost> makeHost(const PluginInfo& p) {
  if (p.fileName == "Red.dll") return std::make_unique<test::SolidHost>(kRed);
  if (p.fileName == "Blue.dll") return std::make_unique<test::SolidHost>(kBlue);
  if (p.fileName == "LateRed.dll") return std::make_unique<LateHost>(kRed, 3);
  if (p.fileName == "Gray.dll") return std::make_unique<test::SolidHost>(std::array<float, 4>{0.5f, 0.5f, 0.5f, 1.f});
  if (p.fileName == "ToRed.dll") return std::make_unique<test::FilterHost>("vec4(c.b, c.g, c.r, c.a)", kW, kH);
  if (p.fileName == "AddGreen.dll") return std::make_unique<test::FilterHost>("vec4(c.r, 1.0, c.b, c.a)", kW, kH);
  if (p.fileName == "Dim.dll") return std::make_unique<test::FilterHost>("vec4(c.rgb * 0.5, c.a)", kW, kH);
  return std::make_unique<test::SolidHost>(kGreen);
}

struct DeckRoadTest : ::testing::Test, test::RoadEngine {
  void SetUp() override {
    OVRAK_REQUIRE_GL();
    for (const char* name : {"Red.dll", "Blue.dll", "LateRed.dll", "Gray.dll"}) addPlugin(name, 1);
    for (const char* name : {"ToRed.dll", "AddGreen.dll", "Dim.dll"}) addPlugin(name, 0);
    makeEngine(makeHost);
    ASSERT_TRUE(startEngine());
    // Deck 0 live at kW x kH with one layer playing blue; output 0 shows it.
    bridgetest::fillProject(app, 1, 1);
    setF(app, "compositor/decks/0/width", float(kW));
    setF(app, "compositor/decks/0/height", float(kH));
    setT(app, layer(0) + "/content/plugin", "Blue.dll");
    setF(app, "project/crossfadeSec", 0.f);  // generators cut in unless a test fades them
    engine->renderer().setDeckSize(0, kW, kH);
  }
  void TearDown() override { finishEngine(); }

  static std::string layer(int l) { return bridgetest::layerText(0, l); }
  static std::string previewLayer(int l) { return "compositor/decks/0/preview/layers/" + std::to_string(l); }
  // Names the rack of effect target `target` in the tree.
  void setRack(int target, const std::vector<std::string>& ids, const std::vector<float>& mixes = {}) {
    app.ensureProp(schema::effectCountPath(target), PropType::Float);
    app.setFloat(schema::effectCountPath(target), float(ids.size()));
    for (std::size_t i = 0; i < ids.size(); ++i) {
      const Path plugin = schema::effectSlotKeyPath(target, int(i), keys::plugin());
      app.ensureProp(plugin, PropType::Text);
      app.setText(plugin, ids[i]);
      const Path mix = schema::effectSlotKeyPath(target, int(i), keys::mix());
      app.ensureProp(mix, PropType::Float);
      app.setFloat(mix, i < mixes.size() ? mixes[i] : 1.f);
    }
  }
  void clearRack(int target) { setRack(target, {}); }
  void post() { engine->postSnapshot(StateTree(app)); }
  void step(double dt = 0.01) { stepEngine(now += dt, row); }
  // Frames until every generator and effect the tree names has loaded (one load a frame).
  void settle(int frames = 8) {
    post();
    for (int i = 0; i < frames; ++i) step();
  }
  unsigned deckOutput() const { return engine->framePictures().deckOutput[0]; }
  int eventsOf(std::int32_t kind) {
    int n = 0;
    for (const EngineEvent& e : engine->takeEvents())
      if (e.kind == kind) ++n;
    return n;
  }

  StateTree app;
  double now = 1.0;
  float row[20] = {};
};

}  // namespace

TEST_F(DeckRoadTest, EffectRacksReachTheDeckOutput) {
  struct Case {
    const char* what;
    int target;
    std::vector<std::string> ids;
    std::vector<float> mixes;
    Rgba want;
  };
  // Blue in layer 0; each case names one rack and clears the one before.
  const std::vector<Case> cases = {
      {"content rack", 0, {"ToRed.dll"}, {1.f}, mixOf(kRed, kRed, 0.f)},
      {"content rack at mix 0.25", 0, {"ToRed.dll"}, {0.25f}, mixOf(kBlue, kRed, 0.25f)},
      {"two effects in order", 0, {"ToRed.dll", "AddGreen.dll"}, {1.f, 1.f}, {255.f, 255.f, 0.f, 255.f}},
      {"whole-layer rack", 2, {"AddGreen.dll"}, {1.f}, {0.f, 255.f, 255.f, 255.f}},
      {"deck master rack", 768, {"Dim.dll"}, {1.f}, {0.f, 0.f, 127.5f, 255.f}},
  };
  int previous = -1;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    if (previous >= 0 && previous != c.target) clearRack(previous);
    previous = c.target;
    setRack(c.target, c.ids, c.mixes);
    settle();
    EXPECT_NE(engine->renderPlan().effectMask[std::size_t(c.target)], 0);
    ASSERT_NE(deckOutput(), 0u);
    expectNear(centreOf(deckOutput(), kW, kH), c.want, "deck output");
    EXPECT_EQ(engine->framePictures().programEffects[0], c.ids.size());
  }
  // A rack whose effects are gone hands the picture on.
  clearRack(previous);
  settle();
  expectNear(centreOf(deckOutput(), kW, kH), mixOf(kBlue, kBlue, 0.f), "no rack");
  EXPECT_EQ(engine->framePictures().programEffects[0], 0);
}

TEST_F(DeckRoadTest, TheWatchedEffectShowsTheRackWhereItIsWatched) {
  setF(app, "ui/watched/selection", 1.f);
  setF(app, "ui/selectionKind", 4.f);  // an effect slot of layer 0's content rack
  struct Case {
    const char* what;
    std::vector<std::string> ids;  // "" leaves the position empty
    int watched;                   // rack position
    Rgba want;                     // premultiplied
  };
  const std::vector<Case> cases = {
      {"after the watched effect", {"ToRed.dll", "AddGreen.dll"}, 0, {255.f, 0.f, 0.f, 255.f}},
      {"after the last effect before an empty position", {"ToRed.dll", "AddGreen.dll", ""}, 2,
       {255.f, 255.f, 0.f, 255.f}},
      {"the rack's input when every effect up to it is off", {"", "", "", "ToRed.dll"}, 2, {0.f, 0.f, 255.f, 255.f}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    setRack(0, c.ids);
    setF(app, "ui/selectionIndex", float(c.watched));
    settle();
    EXPECT_EQ(engine->renderPlan().watchedEffectLast, c.watched);
    const unsigned watched = engine->framePictures().watchedEffectPicture;
    ASSERT_NE(watched, 0u);
    expectNear(centreOf(watched, kW, kH), c.want, "watched effect");
  }
}

TEST_F(DeckRoadTest, AGeneratorSwitchOverWaitsForItsFirstPictureThenCrossfades) {
  setF(app, "project/crossfadeSec", 0.1f);
  settle(20);
  expectNear(centreOf(deckOutput(), kW, kH), mixOf(kBlue, kBlue, 0.f), "before");

  // The new generator delivers nothing for three frames: the old picture holds at full weight.
  setT(app, layer(0) + "/content/plugin", "LateRed.dll");
  post();
  SlotPair& pair = engine->slotPairs()[0];
  int waited = 0;
  for (int i = 0; i < 10 && pair.fadeState != SlotPair::kFading; ++i) {
    step();
    if (pair.fadeState == SlotPair::kWaiting) {
      ++waited;
      expectNear(centreOf(deckOutput(), kW, kH), mixOf(kBlue, kBlue, 0.f), "waiting");
    }
  }
  EXPECT_EQ(waited, 3);
  ASSERT_EQ(pair.fadeState, SlotPair::kFading);

  // Then smoothstep weights over 0.1 s from the first picture, 0.01 s a frame.
  auto smooth = [](float t) { return (3.f - 2.f * t) * t * t; };
  float elapsed = 0.f;
  for (int frame = 0; pair.fadeState != SlotPair::kIdle && frame < 20; ++frame) {
    const float w = smooth(std::min(elapsed / 0.1f, 1.f));
    SCOPED_TRACE(frame);
    EXPECT_NEAR(pair.onAirWeight(), w, 1e-3f);
    expectNear(centreOf(deckOutput(), kW, kH), mixOf(kBlue, kRed, w), "switching");
    step();
    elapsed += 0.01f;
  }
  EXPECT_EQ(pair.fadeState, SlotPair::kIdle);
  step();
  expectNear(centreOf(deckOutput(), kW, kH), mixOf(kRed, kRed, 0.f), "after");
}

TEST_F(DeckRoadTest, ACardTakeFadesThePreviewOverTheProgramAndReportsOnce) {
  setT(app, previewLayer(0) + "/content/plugin", "Red.dll");
  setF(app, previewLayer(0) + "/opacity", 1.f);
  setF(app, previewLayer(0) + "/content/opacity", 1.f);
  setF(app, "compositor/decks/0/cards/previewId", 5.f);
  setF(app, "compositor/decks/0/cards/list/0/id", 5.f);
  setF(app, "compositor/decks/0/cards/list/0/transition", 2.f);  // crossfade
  setF(app, "compositor/decks/0/cards/list/0/fadeSec", 0.5f);
  setF(app, "compositor/decks/0/cards/fade/mix", 0.f);  // the readout lands here
  settle();
  expectNear(centreOf(deckOutput(), kW, kH), mixOf(kBlue, kBlue, 0.f), "before the take");
  eventsOf(kEngineCardFadeDone);

  setF(app, "compositor/decks/0/cards/fade/taking", 1.f);
  setF(app, "compositor/decks/0/cards/fade/armSerial", 1.f);
  post();
  int done = 0;
  bool settled = false;
  for (int frame = 0; frame < 12 && !settled; ++frame) {
    SCOPED_TRACE(frame);
    step(0.1);
    EXPECT_TRUE(engine->framePictures().previewReady[0]);
    const float w = engine->bridge().cardFades[0].sideOneWeight();
    EXPECT_NEAR(w, std::min(0.2f * float(frame), 1.f), 1e-4f);  // starts at 0, 0.1 s of 0.5 s a frame
    expectNear(centreOf(deckOutput(), kW, kH), mixOf(kBlue, kRed, w), "taking");
    const Property* mix = engine->currentState().findProp(paths::parse("compositor/decks/0/cards/fade/mix"));
    ASSERT_NE(mix, nullptr);
    EXPECT_FLOAT_EQ(mix->fval, w);
    done += eventsOf(kEngineCardFadeDone);
    settled = w >= 1.f;
  }
  ASSERT_TRUE(settled);
  for (int i = 0; i < 5; ++i) step(0.1);
  done += eventsOf(kEngineCardFadeDone);
  EXPECT_EQ(done, 1);
  expectNear(centreOf(deckOutput(), kW, kH), mixOf(kRed, kRed, 0.f), "taken");
}

TEST_F(DeckRoadTest, AGridRowTakeMixesTheRowAndReportsOnce) {
  setF(app, "compositor/decks/0/mode", 2.f);  // grid
  setF(app, "compositor/decks/0/cardFadeSec", 0.5f);
  setT(app, previewLayer(0) + "/content/plugin", "Red.dll");
  setF(app, previewLayer(0) + "/opacity", 1.f);
  setF(app, previewLayer(0) + "/content/opacity", 1.f);
  setF(app, "compositor/decks/0/cards/rows/0/mix", 0.f);
  settle();
  expectNear(centreOf(deckOutput(), kW, kH), mixOf(kBlue, kBlue, 0.f), "before the take");
  eventsOf(kEngineRowFadeDone);

  setF(app, "compositor/decks/0/cards/rows/0/taking", 1.f);
  setF(app, "compositor/decks/0/cards/rows/0/armSerial", 3.f);
  post();
  int done = 0;
  float w = 0.f;
  for (int frame = 0; frame < 12 && w < 1.f; ++frame) {
    SCOPED_TRACE(frame);
    step(0.1);
    float main = 1.f;
    ASSERT_TRUE(engine->bridge().rowWeights(0, 0, main, w));
    EXPECT_NEAR(w, std::min(0.2f * float(frame), 1.f), 1e-4f);
    EXPECT_TRUE(engine->renderPlan().rowPreviewLinked[0]);
    expectNear(centreOf(deckOutput(), kW, kH), mixOf(kBlue, kRed, w), "taking");
    const Property* mix = engine->currentState().findProp(paths::parse("compositor/decks/0/cards/rows/0/mix"));
    ASSERT_NE(mix, nullptr);
    EXPECT_FLOAT_EQ(mix->fval, w);
    done += eventsOf(kEngineRowFadeDone);
  }
  ASSERT_FLOAT_EQ(w, 1.f);
  for (int i = 0; i < 5; ++i) step(0.1);
  done += eventsOf(kEngineRowFadeDone);
  EXPECT_EQ(done, 1);
  expectNear(centreOf(deckOutput(), kW, kH), mixOf(kRed, kRed, 0.f), "taken");
}


TEST_F(DeckRoadTest, AMaskAndABuiltInEffectShapeTheLayerOverTheOneBelow) {
  // Red in layer 1 over blue in layer 0; its mask is mid grey (half coverage),
  // its first built-in effect a plain invert (red becomes cyan).
  bridgetest::fillProject(app, 1, 2);
  setT(app, layer(0) + "/content/plugin", "Blue.dll");
  setT(app, layer(1) + "/content/plugin", "Red.dll");
  struct Case {
    const char* what;
    bool mask;
    bool invert;
    Rgba want;
  };
  const Case cases[] = {
      {"neither", false, false, {255.f, 0.f, 0.f, 255.f}},
      {"mask", true, false, {127.5f, 0.f, 127.5f, 255.f}},
      {"invert", false, true, {0.f, 255.f, 255.f, 255.f}},
      {"mask and invert", true, true, {0.f, 127.5f, 255.f, 255.f}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    setT(app, layer(1) + "/mask/plugin", c.mask ? "Gray.dll" : "");
    setF(app, layer(1) + "/fx/0/effect", c.invert ? 8.f : 0.f);
    setF(app, layer(1) + "/fx/0/amount", 1.f);
    setF(app, layer(1) + "/fx/0/character", 0.f);
    settle();
    EXPECT_EQ(engine->renderPlan().renderOnAir[3], c.mask);
    ASSERT_NE(deckOutput(), 0u);
    expectNear(centreOf(deckOutput(), kW, kH), c.want, "deck output");
    if (c.mask) {
      EXPECT_NE(engine->framePictures().maskPreview[1], 0u);
    }
  }
}
