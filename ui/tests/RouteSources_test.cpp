// The Router's source picker: the entries, labels and states by tables over a
// declared tree, and the list picking in headless frames.
#include <gtest/gtest.h>

#include <optional>

#include "ShellHarness.h"
#include "ovrak/SchemaPaths.h"
#include "ovrak/SlotMirrors.h"
#include "ovrak/Views.h"
#include "ovrak/engine/CompositorPlan.h"
#include "ovrak/schema/DeckDeclare.h"
#include "ovrak/ui/RouteSources.h"

namespace ovrak::ui {
namespace {

// Decks 0 (3 layers) and 2 (6 layers, named), output 0 with no "live" value.
StateTree rsTree() {
  StateTree t;
  schema::declareCompositor(t);
  schema::declareDeck(t, 2, 6);
  t.ensureProp(paths::parse("compositor/decks/2/live"), PropType::Bool).fval = 1.f;
  t.ensureProp(paths::parse("compositor/decks/2/name"), PropType::Text).sval = "Visuals";
  t.ensureProp(schema::generatorPluginPath(2 * (2 * 16 + 5)), PropType::Text).sval = "/clips/Ocean Waves.mov";
  return t;
}

std::vector<std::string> rsLabels(const std::vector<RouteSourceEntry>& entries) {
  std::vector<std::string> out;
  for (const RouteSourceEntry& e : entries) out.push_back(e.label);
  return out;
}

TEST(RouteSources, TextsAndLabels) {
  const StateTree t = rsTree();
  struct Case {
    engine::RouteSource source;
    const char* text;
    const char* label;
    bool exists;
  } cases[] = {
      {{0, 0, 0, 0}, "none", "None", false},
      {{1, 2, 0, 0}, "deck:2", "Deck 3 \xC2\xB7 Visuals \xC2\xB7 Program", true},
      {{2, 2, 0, 0}, "preview:2", "Deck 3 \xC2\xB7 Visuals \xC2\xB7 Preview", false},  // no preview side
      {{3, 2, 5, 0}, "layer:2/5", "Deck 3 \xC2\xB7 Visuals \xC2\xB7 Layer 6", true},
      {{3, 2, 6, 0}, "layer:2/6", "Deck 3 \xC2\xB7 Visuals \xC2\xB7 Layer 7", false},
      {{1, 1, 0, 0}, "deck:1", "Deck 2 \xC2\xB7 Program", false},
      {{4, 0, 0, 0}, "output:0", "Output 1", true},
      {{4, 0, 0, 3}, "output:3", "Output 4", false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(routeSourceText(c.source), c.text);
    EXPECT_EQ(engine::parseRouteSource(c.text), c.source) << c.text;  // every text written parses back
    EXPECT_EQ(routeSourceLabel(t, c.text), c.label);
    EXPECT_EQ(routeSourceExists(t, c.source), c.exists) << c.text;
  }
  EXPECT_EQ(routeSourceLabel(t, ""), "None");
  EXPECT_EQ(routeSourceLabel(t, "deck:9"), "\"deck:9\"");
  // A deck whose name is its own default label gets no suffix.
  StateTree plain = rsTree();
  plain.findProp(paths::parse("compositor/decks/2/name"))->sval = "Deck 3";
  EXPECT_EQ(deckSourceLabel(plain, 2), "Deck 3");
}

TEST(RouteSources, ContentNamesAndRouteStates) {
  StateTree t = rsTree();
  t.ensureProp(schema::generatorPluginPath(2), PropType::Text).sval = "ovrak:router";
  t.ensureProp(schema::generatorKeyPath(4, Seg(keys::intern("deck"))), PropType::Float).fval = 1.f;
  EXPECT_EQ(targetContentName(t, nullptr, 2, 5), "Ocean Waves");
  EXPECT_EQ(targetContentName(t, nullptr, 0, 1), "\xE2\x97\x86 Router");  // the Router's display name
  EXPECT_EQ(targetContentName(t, nullptr, 0, 2), "Deck 2 input");
  EXPECT_EQ(targetContentName(t, nullptr, 0, 0), "Empty");

  struct Case {
    float stored;
    int state;
    const char* text;
  } cases[] = {{0.f, 0, nullptr},
               {1.f, 1, "Router: no source"},
               {2.4f, 2, "Router: source not rendering"},
               {3.f, 3, "Router: source not rendering"},
               {-1.f, 4, nullptr},
               {9.f, 4, nullptr}};
  Path effectRoute = schema::effectSlotKeyPath(5, 3, Seg(keys::intern("route")));
  effectRoute.push_back(Seg(keys::intern("state")));
  for (const Case& c : cases) {
    t.ensureProp(schema::routeStatePath(6), PropType::Float).fval = c.stored;
    t.ensureProp(effectRoute, PropType::Float).fval = c.stored;
    EXPECT_EQ(targetRouteState(t, 6), c.state) << c.stored;
    EXPECT_EQ(effectRouteState(t, 5 * 8 + 3), c.state) << c.stored;
    const char* text = routeStateText(c.state);
    EXPECT_STREQ(text ? text : "", c.text ? c.text : "") << c.stored;
  }
  EXPECT_EQ(targetRouteState(t, 8), 4);  // nothing reported
  EXPECT_EQ(targetRouteState(t, 512), 4);
  EXPECT_EQ(effectRouteState(t, 6272), 4);
}

TEST(RouteSources, ContentNamesFromTheDeckViewAreDisplayNames) {
  const StateTree t = rsTree();  // deck 2 slot 5 plays "/clips/Ocean Waves.mov"
  const struct {
    const char* id;
    const char* name;
    const char* shown;
  } cases[] = {
      {"OVKL", "Ovrak Kaleido", "\xE2\x97\x86 Kaleido"},  // the program's own plug-in
      {"ovrak:router", "Ovrak Router", "\xE2\x97\x86 Router"},
      {"com.acme.tunnel", "Ovrak Tunnel", "Ovrak Tunnel"},  // another maker's, whatever its name
      {"com.acme.tunnel", "Tunnel", "Tunnel"},
      {"com.acme.tunnel", "", "Ocean Waves"},  // no name in the view: the plugin text
  };
  for (const auto& c : cases) {
    ViewTable views;
    auto deck = std::make_shared<SlotMirrorsView>();
    auto mirror = std::make_shared<SlotMirror>();
    mirror->generatorId = c.id;
    mirror->name = c.name;
    deck->slots[2 * (2 * 16 + 5)] = mirror;
    views.put<SlotMirrorsView>("deck", deck);
    EXPECT_EQ(targetContentName(t, &views, 2, 5), c.shown) << c.id << " " << c.name;
  }
}

TEST(RouteSources, EntriesOfferWhatExistsAndKeepAMissingCurrentSource) {
  const std::string layer6 = "Deck 3 \xC2\xB7 Visuals \xC2\xB7 Layer 6";
  struct Case {
    const char* current;
    bool removeSlot5;
    const char* last;  // the label of the last entry
    bool lastEnabled;
  } cases[] = {
      {"", false, "Output 1", true},
      {"none", false, "Output 1", true},
      {"layer:2/5", false, "Output 1", true},
      {"layer:2/5", true, "Deck 3 \xC2\xB7 Visuals \xC2\xB7 Layer 6 (not available)", false},
      {"deck:9", false, "\"deck:9\" (not available)", false},
      {"deck:x", false, "\"deck:x\" (not available)", false},
  };
  for (const Case& c : cases) {
    StateTree t = rsTree();
    if (c.removeSlot5) schema::removeLayer(t, 2, 5, 0);
    const std::vector<RouteSourceEntry> e = routeSourceEntries(t, nullptr, c.current, false);
    ASSERT_GE(e.size(), 2u);
    EXPECT_EQ(e.front().id, "none");
    EXPECT_EQ(e.back().label, c.last) << c.current;
    EXPECT_EQ(e.back().enabled, c.lastEnabled) << c.current;
    if (!c.lastEnabled) {
      EXPECT_EQ(e.back().id, c.current);
      EXPECT_TRUE(e.back().separatorBefore);
    }
  }
  const StateTree t = rsTree();
  const std::vector<std::string> labels = rsLabels(routeSourceEntries(t, nullptr, "", false));
  const std::vector<std::string> want = {"None",
                                         "Deck 1 \xC2\xB7 Program",
                                         "Deck 1 \xC2\xB7 Layer 1 \xC2\xB7 Empty",
                                         "Deck 1 \xC2\xB7 Layer 2 \xC2\xB7 Empty",
                                         "Deck 1 \xC2\xB7 Layer 3 \xC2\xB7 Empty",
                                         "Deck 3 \xC2\xB7 Visuals \xC2\xB7 Program",
                                         "Deck 3 \xC2\xB7 Visuals \xC2\xB7 Layer 1 \xC2\xB7 Empty",
                                         "Deck 3 \xC2\xB7 Visuals \xC2\xB7 Layer 2 \xC2\xB7 Empty",
                                         "Deck 3 \xC2\xB7 Visuals \xC2\xB7 Layer 3 \xC2\xB7 Empty",
                                         "Deck 3 \xC2\xB7 Visuals \xC2\xB7 Layer 4 \xC2\xB7 Empty",
                                         "Deck 3 \xC2\xB7 Visuals \xC2\xB7 Layer 5 \xC2\xB7 Empty",
                                         layer6 + " \xC2\xB7 Ocean Waves",
                                         "Output 1"};
  EXPECT_EQ(labels, want);
}

TEST(RouteSources, RenderingFollowsTheReadoutsAndAGoodRoute) {
  StateTree t = rsTree();
  t.ensureProp(paths::parse("debug/decks/0/passes"), PropType::Float).fval = 4.f;
  t.ensureProp(paths::parse("debug/decks/2/contentLive"), PropType::Float).fval = float(1 << 5);
  const auto rendering = [&](const char* current, bool good, const char* id) {
    for (const RouteSourceEntry& e : routeSourceEntries(t, nullptr, current, good))
      if (e.id == id) return e.rendering;
    ADD_FAILURE() << "no entry " << id;
    return false;
  };
  EXPECT_TRUE(rendering("", false, "deck:0"));
  EXPECT_FALSE(rendering("", false, "deck:2"));
  EXPECT_TRUE(rendering("", false, "layer:2/5"));
  EXPECT_FALSE(rendering("", false, "layer:2/4"));
  EXPECT_TRUE(rendering("", false, "output:0"));
  EXPECT_FALSE(rendering("deck:2", false, "deck:2"));
  EXPECT_TRUE(rendering("deck:2", true, "deck:2"));  // the current source with a good route
}

// The list in a window of its own over a harness's ImGui context.
struct RouteListFixture : ::testing::Test {
  test::TempFolder tmp;
  test::ShellHarness h{tmp.path().string()};
  StateTree t = rsTree();
  std::string current = "deck:2";
  std::optional<std::string> picked;

  void frame() {
    ImGuiIO& io = ImGui::GetIO();
    io.DisplaySize = ImVec2(1920.f, 1080.f);
    io.DeltaTime = 1.f / 60.f;
    ImGui::NewFrame();
    ImGui::SetNextWindowPos(ImVec2(10.f, 10.f));
    ImGui::SetNextWindowSize(ImVec2(600.f, 700.f));
    ImGui::Begin("route list test");
    if (std::optional<std::string> p = routeSourceList(t, nullptr, current, false)) picked = p;
    ImGui::End();
    ImGui::Render();
  }
  void clickEntry(const std::string& id) {
    ASSERT_GT(h.probes.count("route/" + id), 0u) << id;
    const ProbeRect r = h.probes.at("route/" + id);
    ImGui::GetIO().MousePos = ImVec2(r.cx(), r.cy());
    frame();
    ImGui::GetIO().MouseDown[0] = true;
    frame();
    ImGui::GetIO().MouseDown[0] = false;
    frame();
  }
};

TEST_F(RouteListFixture, APickReturnsItsTextAndTheSelectedOrKeptEntryReturnsNothing) {
  frame();
  clickEntry("deck:2");
  EXPECT_FALSE(picked);  // already the source
  clickEntry("layer:2/5");
  EXPECT_EQ(picked, "layer:2/5");
  picked.reset();
  current = "deck:7";
  frame();
  clickEntry("deck:7");  // the kept, disabled entry
  EXPECT_FALSE(picked);
  clickEntry("none");
  EXPECT_EQ(picked, "none");
}

}  // namespace
}  // namespace ovrak::ui
