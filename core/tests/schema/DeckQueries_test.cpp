#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "ovrak/Keys.h"
#include "ovrak/StateTree.h"
#include "ovrak/schema/DeckDeclare.h"
#include "ovrak/schema/DeckQueries.h"
#include "ovrak/schema/Sections.h"

namespace ovrak::schema {
namespace {

std::string fmt(bool b) { return b ? "true" : "false"; }
std::string fmt(int v) { return std::to_string(v); }
std::string fmt(float v) {
  std::string s = std::to_string(v);
  s.erase(s.find_last_not_of('0') + 1);
  if (s.back() == '.') s.pop_back();
  return s;
}
std::string fmt(const PixelSize& s) { return std::to_string(s.width) + "x" + std::to_string(s.height); }
std::string fmt(const std::array<bool, 16>& a) {
  std::string s;
  for (bool b : a) s += b ? '1' : '0';
  return s;
}
std::string fmt(const LayerOrder& o) {
  std::string s;
  for (int v : o.order) s += std::to_string(v) + ",";
  return s + " n" + std::to_string(o.count) + (o.packed ? " packed" : " loose") + " " + fmt(o.occupied);
}
std::string fmt(const LayerStack& s) { return fmt(s.ontoBelow) + " " + fmt(s.layers); }
std::string fmt(const SoloState& s) {
  if (!s.active) return "off " + std::to_string(s.deck) + std::to_string(s.layer) + std::to_string(s.slot) +
                        std::to_string(s.generatorSlot) + "'" + std::string(s.plugin) + "'";
  return "on d" + std::to_string(s.deck) + " l" + std::to_string(s.layer) + " s" + std::to_string(s.slot) + " g" +
         std::to_string(s.generatorSlot) + " '" + std::string(s.plugin) + "'";
}

const std::string kAllFree = "0,1,2,3,4,5,6,7,8,9,10,11,12,13,14,15, n0 packed 0000000000000000";
const std::string kZero = "0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0, n0 loose 0000000000000000";
const std::string kNoFlags = "0000000000000000";

void set(StateTree& t, const std::string& path, float v) { t.ensureProp(paths::parse(path), PropType::Float).fval = v; }
void setText(StateTree& t, const std::string& path, const std::string& v) {
  t.ensureProp(paths::parse(path), PropType::Text).sval = v;
}
void node(StateTree& t, const std::string& path) { t.ensureNode(paths::parse(path)); }

// Deck 5 exists with a layers node (slots 0 and 1) and a preview side, but is off.
StateTree deckOffTree() {
  StateTree t;
  set(t, "compositor/decks/5/live", 0.4f);
  node(t, "compositor/decks/5/layers/0");
  node(t, "compositor/decks/5/layers/1");
  node(t, "compositor/decks/5/preview/layers/0");
  set(t, "compositor/decks/5/mode", 1);
  set(t, "compositor/decks/5/pick", 1);
  set(t, "compositor/decks/5/preview/pick", 0);
  return t;
}

// Every query at each edge: an empty tree (deck 2, output 2), decks 8 and -1
// and output 8 and -1 on a full tree, and a deck that is off.
struct EdgeRow {
  const char* query;
  std::function<std::string(const StateTree&, int deck)> ask;
  std::string missing;     // empty tree, deck 2
  std::string outOfRange;  // decks 8 and -1 on a declared tree
  std::string off;         // deck 5 of deckOffTree
};

TEST(DeckQueries, FixedAnswersAtEveryEdge) {
  const std::vector<EdgeRow> rows = {
      {"isDeckLive", [](auto& t, int d) { return fmt(isDeckLive(t, d)); }, "false", "false", "false"},
      {"deckLayers", [](auto& t, int d) { return fmt(deckLayers(t, d) != nullptr); }, "false", "false", "true"},
      {"deckHasLayers", [](auto& t, int d) { return fmt(deckHasLayers(t, d)); }, "false", "false", "false"},
      {"deckHasLayerNode", [](auto& t, int d) { return fmt(deckHasLayerNode(t, d)); }, "false", "false", "true"},
      {"hasPreviewSide", [](auto& t, int d) { return fmt(hasPreviewSide(t, d)); }, "false", "false", "true"},
      {"hasSide 0", [](auto& t, int d) { return fmt(hasSide(t, d, 0)); }, "false", "false", "false"},
      {"hasSide 1", [](auto& t, int d) { return fmt(hasSide(t, d, 1)); }, "false", "false", "false"},
      {"deckMode", [](auto& t, int d) { return fmt(deckMode(t, d)); }, "0", "0", "0"},
      {"deckFxOn", [](auto& t, int d) { return fmt(deckFxOn(t, d)); }, "true", "true", "true"},
      {"deckHasMasks", [](auto& t, int d) { return fmt(deckHasMasks(t, d)); }, "true", "true", "true"},
      {"deckFadeSec", [](auto& t, int d) { return fmt(deckFadeSec(t, d)); }, "0", "0", "0"},
      {"layerOccupancy 0", [](auto& t, int d) { return fmt(layerOccupancy(t, d, 0)); }, kNoFlags, kNoFlags, kNoFlags},
      {"layerOccupancy 1", [](auto& t, int d) { return fmt(layerOccupancy(t, d, 1)); }, kNoFlags, kNoFlags, kNoFlags},
      {"mainLayerOccupancy", [](auto& t, int d) { return fmt(mainLayerOccupancy(t, d)); }, kNoFlags, kNoFlags,
       kNoFlags},
      {"layerCount 0", [](auto& t, int d) { return fmt(layerCount(t, d, 0)); }, "0", "0", "0"},
      {"layerCount 1", [](auto& t, int d) { return fmt(layerCount(t, d, 1)); }, "0", "0", "0"},
      {"deckLayerCount", [](auto& t, int d) { return fmt(deckLayerCount(t, d)); }, "0", "0", "0"},
      {"layerOrder 0", [](auto& t, int d) { return fmt(layerOrder(t, d, 0)); }, kAllFree, kAllFree, kAllFree},
      {"layerOrder 1", [](auto& t, int d) { return fmt(layerOrder(t, d, 1)); }, kAllFree, kAllFree, kAllFree},
      {"layerOrder 2", [](auto& t, int d) { return fmt(layerOrder(t, d, 2)); }, kZero, kZero, kZero},
      {"mainLayerOrder", [](auto& t, int d) { return fmt(mainLayerOrder(t, d)); }, kAllFree, kAllFree, kAllFree},
      {"firstLayerSlot", [](auto& t, int d) { return fmt(firstLayerSlot(t, d)); }, "0", "0", "0"},
      {"layerStack 0", [](auto& t, int d) { return fmt(layerStack(t, d, 0)); }, kNoFlags + " " + kAllFree,
       kNoFlags + " " + kAllFree, kNoFlags + " " + kAllFree},
      {"layerStack 2", [](auto& t, int d) { return fmt(layerStack(t, d, 2)); }, kNoFlags + " " + kZero,
       kNoFlags + " " + kZero, kNoFlags + " " + kZero},
      {"deckPick", [](auto& t, int d) { return fmt(deckPick(t, d)); }, "-1", "-1", "-1"},
      {"pickedLayer 0", [](auto& t, int d) { return fmt(pickedLayer(t, d, 0)); }, "-1", "-1", "-1"},
      {"pickedLayer 1", [](auto& t, int d) { return fmt(pickedLayer(t, d, 1)); }, "-1", "-1", "-1"},
      {"pickedLayer 2", [](auto& t, int d) { return fmt(pickedLayer(t, d, 2)); }, "-1", "-1", "-1"},
      {"deckSize", [](auto& t, int d) { return fmt(deckSize(t, d)); }, "1920x1080", "1920x1080", "1920x1080"},
      {"deckRenderSize", [](auto& t, int d) { return fmt(deckRenderSize(t, d)); }, "1920x1080", "1920x1080",
       "1920x1080"},
      // Outputs: the deck index stands for the output index.
      {"isOutputLive", [](auto& t, int o) { return fmt(isOutputLive(t, o)); }, "false", "false", "false"},
      {"outputDeck", [](auto& t, int o) { return fmt(outputDeck(t, o)); }, "0", "0", "0"},
      {"outputFollowsDeckSize", [](auto& t, int o) { return fmt(outputFollowsDeckSize(t, o)); }, "false", "false",
       "false"},
      {"outputOwnSize", [](auto& t, int o) { return fmt(outputOwnSize(t, o)); }, "1920x1080", "1920x1080",
       "1920x1080"},
      {"outputSize", [](auto& t, int o) { return fmt(outputSize(t, o)); }, "1920x1080", "1920x1080", "1920x1080"},
  };
  const StateTree empty;
  StateTree full;
  declareOutputs(full);
  declareCompositor(full);
  for (int d = 0; d < 8; ++d) set(full, "compositor/decks/" + std::to_string(d) + "/live", 1);
  set(full, "outputs/0/deck", 3);
  set(full, "outputs/0/routing", 0);
  // Nodes beyond the range must not be read as decks or outputs.
  for (const char* k : {"8", "-1"}) {
    set(full, std::string("compositor/decks/") + k + "/live", 1);
    set(full, std::string("compositor/decks/") + k + "/fx", 0);
    set(full, std::string("compositor/decks/") + k + "/width", 640);
    set(full, std::string("outputs/") + k + "/live", 1);
    set(full, std::string("outputs/") + k + "/deck", 4);
  }
  const StateTree off = deckOffTree();
  for (const auto& r : rows) {
    EXPECT_EQ(r.ask(empty, 2), r.missing) << r.query << " on an empty tree";
    for (int d : {8, -1}) EXPECT_EQ(r.ask(full, d), r.outOfRange) << r.query << " of " << d;
    EXPECT_EQ(r.ask(off, 5), r.off) << r.query << " of a deck that is off";
  }
  EXPECT_EQ(liveDeckMask(empty), 0u);
  EXPECT_EQ(liveDeckMask(off), 0u);
  EXPECT_EQ(liveDeckMask(full), 0x1u);  // only deck 0 has layers
  EXPECT_EQ(fmt(soloState(empty)), "off -1-1-1-1''");
  EXPECT_FALSE(soloTargetGone(empty));
  EXPECT_EQ(layerContentDeck(empty, 0), -1);
  EXPECT_EQ(ontoBelowRefusal(empty, 0, true), 1);
}

TEST(DeckQueries, DeckLayersDoesNotCheckTheRange) {
  StateTree t;
  node(t, "compositor/decks/9/layers");
  EXPECT_NE(deckLayers(t, 9), nullptr);
  EXPECT_FALSE(deckHasLayerNode(t, 9));
}

// One rule per row, on a tree where deck 1 is live with slots 0 to 2.
struct RuleRow {
  const char* what;
  std::function<void(StateTree&)> setup;
  std::function<std::string(const StateTree&)> ask;
  std::string want;
};

TEST(DeckQueries, Rules) {
  const std::string d1 = "compositor/decks/1";
  const auto slots = [](StateTree& t, int deck, int side, std::initializer_list<int> ls) {
    const std::string base =
        "compositor/decks/" + std::to_string(deck) + (side == 1 ? "/preview/layers/" : "/layers/");
    for (int l : ls) node(t, base + std::to_string(l));
  };
  const std::vector<RuleRow> rows = {
      {"slots 0 1 3", [&](StateTree& t) { removeLayer(t, 1, 2, 0); slots(t, 1, 0, {3}); },
       [](auto& t) { return fmt(layerOrder(t, 1, 0)); },
       "0,1,3,2,4,5,6,7,8,9,10,11,12,13,14,15, n3 loose 1101000000000000"},
      {"slots 0 1", [&](StateTree& t) { removeLayer(t, 1, 2, 0); },
       [](auto& t) { return fmt(layerOrder(t, 1, 0)); },
       "0,1,2,3,4,5,6,7,8,9,10,11,12,13,14,15, n2 packed 1100000000000000"},
      {"no slot left", [&](StateTree& t) { for (int l : {0, 1, 2}) removeLayer(t, 1, l, 0); },
       [](auto& t) { return fmt(layerOrder(t, 1, 0)) + " " + fmt(firstLayerSlot(t, 1)); }, kAllFree + " 0"},
      {"first slot", [&](StateTree& t) { removeLayer(t, 1, 0, 0); },
       [](auto& t) { return fmt(firstLayerSlot(t, 1)); }, "1"},
      {"pick 15.5 rounds to 16", [&](StateTree& t) { set(t, d1 + "/pick", 15.5f); slots(t, 1, 0, {15}); },
       [](auto& t) { return fmt(deckPick(t, 1)); }, "-1"},
      {"pick -0.4 rounds to 0", [&](StateTree& t) { set(t, d1 + "/pick", -0.4f); },
       [](auto& t) { return fmt(deckPick(t, 1)); }, "0"},
      {"pick 2.5 rounds away from zero", [&](StateTree& t) { set(t, d1 + "/pick", 1.5f); },
       [](auto& t) { return fmt(deckPick(t, 1)); }, "2"},
      {"pick of a missing slot", [&](StateTree& t) { set(t, d1 + "/pick", 2); removeLayer(t, 1, 2, 0); },
       [](auto& t) { return fmt(deckPick(t, 1)); }, "-1"},
      {"mode 1.6", [&](StateTree& t) { set(t, d1 + "/mode", 1.6f); },
       [](auto& t) { return fmt(deckMode(t, 1)) + fmt(deckHasMasks(t, 1)); }, "2false"},
      {"mode 3", [&](StateTree& t) { set(t, d1 + "/mode", 3); }, [](auto& t) { return fmt(deckMode(t, 1)); }, "0"},
      {"mode 1", [&](StateTree& t) { set(t, d1 + "/mode", 1); }, [](auto& t) { return fmt(deckMode(t, 1)); }, "1"},
      {"masks off", [&](StateTree& t) { set(t, d1 + "/masks", 0); },
       [](auto& t) { return fmt(deckHasMasks(t, 1)); }, "false"},
      {"fx missing", [&](StateTree& t) { t.findNode(paths::parse("compositor/decks/1"))->removeKey(paths::parse("fx")); },
       [](auto& t) { return fmt(deckFxOn(t, 1)); }, "true"},
      {"fx 0", [&](StateTree& t) { set(t, d1 + "/fx", 0); }, [](auto& t) { return fmt(deckFxOn(t, 1)); }, "false"},
      {"fx 0.2", [&](StateTree& t) { set(t, d1 + "/fx", 0.2f); }, [](auto& t) { return fmt(deckFxOn(t, 1)); },
       "true"},
      {"fadeSec 12", [&](StateTree& t) { set(t, d1 + "/fadeSec", 12); },
       [](auto& t) { return fmt(deckFadeSec(t, 1)); }, "10"},
      {"fadeSec -1", [&](StateTree& t) { set(t, d1 + "/fadeSec", -1); },
       [](auto& t) { return fmt(deckFadeSec(t, 1)); }, "0"},
      {"fadeSec 0.5 of a fresh deck", [](StateTree&) {}, [](auto& t) { return fmt(deckFadeSec(t, 1)); }, "0.5"},
      {"preview without main layers",
       [&](StateTree& t) {
         t.findNode(paths::parse("compositor/decks/1"))->removeKey(paths::parse("layers"));
         slots(t, 1, 1, {0, 2});
       },
       [](auto& t) {
         return fmt(layerOccupancy(t, 1, 1)) + " " + fmt(layerCount(t, 1, 1)) + " " + fmt(hasSide(t, 1, 1));
       },
       "1010000000000000 0 false"},
      {"preview side counted", [&](StateTree& t) { slots(t, 1, 1, {0, 2}); },
       [](auto& t) { return fmt(layerCount(t, 1, 1)) + fmt(hasSide(t, 1, 1)) + fmt(deckLayerCount(t, 1)); },
       "2true3"},
      {"preview pick", [&](StateTree& t) { slots(t, 1, 1, {0, 2}); set(t, d1 + "/preview/pick", 2); },
       [](auto& t) { return fmt(pickedLayer(t, 1, 1)) + fmt(pickedLayer(t, 1, 0)); }, "20"},
      {"preview pick of a missing slot", [&](StateTree& t) { slots(t, 1, 1, {0}); set(t, d1 + "/preview/pick", 1); },
       [](auto& t) { return fmt(pickedLayer(t, 1, 1)); }, "-1"},
      {"deck size", [&](StateTree& t) { set(t, d1 + "/width", 1279.5f); set(t, d1 + "/height", 720.4f); },
       [](auto& t) { return fmt(deckSize(t, 1)); }, "1280x720"},
      {"deck size not positive", [&](StateTree& t) { set(t, d1 + "/width", 0.4f); },
       [](auto& t) { return fmt(deckSize(t, 1)); }, "1920x1080"},
      {"deck size missing height", [&](StateTree& t) {
         set(t, d1 + "/width", 640);
         t.findNode(paths::parse("compositor/decks/1"))->removeKey(paths::parse("height"));
       },
       [](auto& t) { return fmt(deckSize(t, 1)); }, "1920x1080"},
      {"ontoBelow stack", [&](StateTree& t) { set(t, d1 + "/layers/1/ontoBelow", 1); },
       [](auto& t) { return fmt(layerStack(t, 1, 0).ontoBelow); }, "0100000000000000"},
      {"ontoBelow by position", [&](StateTree& t) { removeLayer(t, 1, 1, 0); set(t, d1 + "/layers/2/ontoBelow", 1); },
       [](auto& t) { return fmt(layerStack(t, 1, 0).ontoBelow); }, "0100000000000000"},
      {"refusal: switching off", [](StateTree&) {},
       [](auto& t) { return fmt(ontoBelowRefusal(t, 17, false)) + fmt(ontoBelowRefusal(t, 20, false)); }, "01"},
      {"refusal: out of range", [](StateTree&) {},
       [](auto& t) { return fmt(ontoBelowRefusal(t, -1, true)) + fmt(ontoBelowRefusal(t, 256, false)); }, "11"},
      {"refusal: the only layer", [&](StateTree& t) { removeLayer(t, 1, 1, 0); removeLayer(t, 1, 2, 0); },
       [](auto& t) { return fmt(ontoBelowRefusal(t, 16, true)); }, "2"},
      {"refusal: already on", [&](StateTree& t) { set(t, d1 + "/layers/0/ontoBelow", 1); },
       [](auto& t) { return fmt(ontoBelowRefusal(t, 16, true)); }, "0"},
      {"refusal: below is on", [&](StateTree& t) { set(t, d1 + "/layers/1/ontoBelow", 1); },
       [](auto& t) { return fmt(ontoBelowRefusal(t, 18, true)); }, "3"},
      {"refusal: above is on", [&](StateTree& t) { set(t, d1 + "/layers/2/ontoBelow", 1); },
       [](auto& t) { return fmt(ontoBelowRefusal(t, 17, true)); }, "4"},
      {"refusal: allowed", [](StateTree&) {}, [](auto& t) { return fmt(ontoBelowRefusal(t, 17, true)); }, "0"},
      {"global layer 200 is deck 4 preview slot 8",
       [&](StateTree& t) {
         set(t, "compositor/decks/4/live", 1);
         slots(t, 4, 0, {0});
         slots(t, 4, 1, {7, 8});
         set(t, "compositor/decks/4/preview/layers/8/content/deck", 5.4f);
       },
       [](auto& t) {
         return fmt(layerContentDeck(t, 200)) + fmt(ontoBelowRefusal(t, 200, true)) +
                fmt(ontoBelowRefusal(t, 199, true));
       },
       "502"},
      {"content deck", [&](StateTree& t) { set(t, d1 + "/layers/2/content/deck", 7.6f); },
       [](auto& t) { return fmt(layerContentDeck(t, 18)) + fmt(layerContentDeck(t, 17)) + fmt(layerContentDeck(t, 256)); },
       "-1-1-1"},
      {"content deck in range", [&](StateTree& t) { set(t, d1 + "/layers/2/content/deck", 6.4f); },
       [](auto& t) { return fmt(layerContentDeck(t, 18)); }, "6"},
      {"solo", [&](StateTree& t) {
         set(t, "compositor/solo/active", 1); set(t, "compositor/solo/deck", 1); set(t, "compositor/solo/layer", 2);
         setText(t, "compositor/solo/plugin", "noise");
       },
       [](auto& t) { return fmt(soloState(t)) + " " + fmt(soloTargetGone(t)); }, "on d1 l2 s18 g36 'noise' false"},
      {"solo without plugin", [&](StateTree& t) {
         set(t, "compositor/solo/active", 0.5f); set(t, "compositor/solo/deck", 1); set(t, "compositor/solo/layer", 0);
       },
       [](auto& t) { return fmt(soloState(t)); }, "on d1 l0 s16 g32 ''"},
      {"solo target gone", [&](StateTree& t) {
         set(t, "compositor/solo/active", 1); set(t, "compositor/solo/deck", 1); set(t, "compositor/solo/layer", 5);
       },
       [](auto& t) { return fmt(soloState(t)) + " " + fmt(soloTargetGone(t)); }, "off -1-1-1-1'' true"},
      {"solo of a deck that is off", [&](StateTree& t) {
         set(t, "compositor/solo/active", 1); set(t, "compositor/solo/deck", 2); set(t, "compositor/solo/layer", 0);
       },
       [](auto& t) { return fmt(soloState(t).active) + fmt(soloTargetGone(t)); }, "falsetrue"},
      {"solo without layer", [&](StateTree& t) { set(t, "compositor/solo/active", 1); set(t, "compositor/solo/deck", 1); },
       [](auto& t) { return fmt(soloState(t).active); }, "false"},
      {"solo size 15.9", [&](StateTree& t) {
         set(t, "compositor/solo/active", 1); set(t, "compositor/solo/deck", 1);
         set(t, "compositor/solo/width", 15.9f); set(t, "compositor/solo/height", 600);
       },
       [](auto& t) { return fmt(deckRenderSize(t, 1)); }, "1920x1080"},
      {"solo size 16", [&](StateTree& t) {
         set(t, "compositor/solo/active", 1); set(t, "compositor/solo/deck", 1);
         set(t, "compositor/solo/width", 16); set(t, "compositor/solo/height", 600.5f);
       },
       [](auto& t) { return fmt(deckRenderSize(t, 1)) + " " + fmt(deckRenderSize(t, 0)); }, "16x601 1920x1080"},
      {"output 0 without live", [](StateTree& t) { t.findNode(paths::parse("outputs/0"))->removeKey(paths::parse("live")); },
       [](auto& t) { return fmt(isOutputLive(t, 0)); }, "true"},
      {"output 3 without live", [](StateTree& t) { t.findNode(paths::parse("outputs/3"))->removeKey(paths::parse("live")); },
       [](auto& t) { return fmt(isOutputLive(t, 3)); }, "false"},
      {"output live 0.5", [](StateTree& t) { set(t, "outputs/3/live", 0.5f); },
       [](auto& t) { return fmt(isOutputLive(t, 3)); }, "true"},
      {"deckOverride -1 falls back", [](StateTree& t) { set(t, "outputs/2/deckOverride", -1); set(t, "outputs/2/deck", 4); },
       [](auto& t) { return fmt(outputDeck(t, 2)); }, "4"},
      {"deckOverride 9", [](StateTree& t) { set(t, "outputs/2/deckOverride", 9); },
       [](auto& t) { return fmt(outputDeck(t, 2)); }, "7"},
      {"deck -3 and 12", [](StateTree& t) { set(t, "outputs/2/deck", -3); set(t, "outputs/3/deck", 12); },
       [](auto& t) { return fmt(outputDeck(t, 2)) + fmt(outputDeck(t, 3)); }, "07"},
      {"routing missing", [](StateTree& t) {
         t.findNode(paths::parse("outputs/1"))->removeKey(paths::parse("routing"));
         set(t, "outputs/1/width", 800); set(t, "outputs/1/height", 600);
       },
       [](auto& t) { return fmt(outputFollowsDeckSize(t, 1)) + " " + fmt(outputSize(t, 1)); }, "false 800x600"},
      {"routed by deck follows the deck", [&](StateTree& t) {
         set(t, "outputs/1/routing", 0); set(t, "outputs/1/deck", 1);
         set(t, d1 + "/width", 1024); set(t, d1 + "/height", 768);
       },
       [](auto& t) { return fmt(outputFollowsDeckSize(t, 1)) + " " + fmt(outputSize(t, 1)); }, "true 1024x768"},
      {"custom size", [&](StateTree& t) {
         set(t, "outputs/1/routing", 0); set(t, "outputs/1/resMode", 1);
         set(t, "outputs/1/width", 800); set(t, "outputs/1/height", 600);
       },
       [](auto& t) { return fmt(outputSize(t, 1)); }, "800x600"},
      {"soloed deck reaches its outputs", [&](StateTree& t) {
         set(t, "outputs/1/routing", 0); set(t, "outputs/1/deck", 1);
         set(t, "compositor/solo/active", 1); set(t, "compositor/solo/deck", 1);
         set(t, "compositor/solo/width", 320); set(t, "compositor/solo/height", 240);
       },
       [](auto& t) { return fmt(outputSize(t, 1)); }, "320x240"},
  };
  for (const auto& r : rows) {
    StateTree t;
    declareOutputs(t);
    declareCompositor(t);
    set(t, "compositor/decks/1/live", 1);
    declareDeck(t, 1, 3);
    r.setup(t);
    EXPECT_EQ(r.ask(t), r.want) << r.what;
  }
}

}  // namespace
}  // namespace ovrak::schema
