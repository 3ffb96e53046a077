#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ovrak/Keys.h"
#include "ovrak/StateTree.h"
#include "ovrak/ui/ControlAddresses.h"

namespace ovrak::ui {
namespace {

Path caP(std::string_view t) { return paths::parse(t); }

// Deck 0 active and live with layer 3; the mirrors the deck model declares.
class ControlAddressesTest : public ::testing::Test {
 protected:
  ControlAddressesTest() {
    prop("compositor/activeDeck", 0.f);
    prop("compositor/decks/0/live", 1.f);
    prop("compositor/decks/1/live", 1.f);
    prop("compositor/decks/0/layers/3/opacity", 1.f);
    prop("compositor/decks/0/pos/3/opacity", 1.f);
    prop("compositor/active/pos/3/opacity", 1.f);
    prop("compositor/decks/0/pick", 0.f);
    prop("compositor/decks/0/pickPos", 0.f);
    prop("compositor/active/pick", 0.f);
    prop("compositor/active/pickPos", 0.f);
  }
  void prop(std::string_view path, float v) { tree.ensureProp(caP(path), PropType::Float).fval = v; }
  std::vector<std::string> answer(std::string_view path, bool labels = true) {
    std::vector<std::string> out;
    for (const ControlAddress& a : controlAddressesFor(tree, nullptr, caP(path), labels))
      out.push_back(paths::toText(a.path) + " | " + a.label + (a.positionTwin ? " | twin" : ""));
    return out;
  }
  StateTree tree;
};

TEST_F(ControlAddressesTest, ALayerValueReachesItsPositionAndTheActiveDeck) {
  EXPECT_EQ(answer("compositor/decks/0/layers/3/opacity"),
            (std::vector<std::string>{"compositor/decks/0/layers/3/opacity | This layer (slot 4)",
                                      "compositor/decks/0/pos/3/opacity | Position 4 of Deck 1 | twin",
                                      "compositor/active/pos/3/opacity | Position 4 of the active deck"}));
  EXPECT_EQ(answer("compositor/decks/0/layers/3/opacity", false),
            (std::vector<std::string>{"compositor/decks/0/layers/3/opacity | ",
                                      "compositor/decks/0/pos/3/opacity |  | twin",
                                      "compositor/active/pos/3/opacity | "}));
  prop("compositor/activeDeck", 1.f);
  EXPECT_EQ(answer("compositor/decks/0/layers/3/opacity").size(), 2u);
  EXPECT_EQ(answer("compositor/decks/0/layers/2/opacity"),
            (std::vector<std::string>{"compositor/decks/0/layers/2/opacity | "}));
}

TEST_F(ControlAddressesTest, APositionMirrorHasTheLayerAsTwin) {
  EXPECT_EQ(answer("compositor/decks/0/pos/3/opacity"),
            (std::vector<std::string>{"compositor/decks/0/pos/3/opacity | Position 4 of Deck 1",
                                      "compositor/decks/0/layers/3/opacity | This layer (slot 4) | twin",
                                      "compositor/active/pos/3/opacity | Position 4 of the active deck"}));
  EXPECT_EQ(answer("compositor/decks/0/pos/2/effects/enabled").size(), 1u);
}

TEST_F(ControlAddressesTest, PickAndPickPos) {
  EXPECT_EQ(answer("compositor/decks/0/pick"),
            (std::vector<std::string>{"compositor/decks/0/pick | Pick by slot",
                                      "compositor/decks/0/pickPos | Pick by position | twin",
                                      "compositor/active/pick | Pick by slot (active deck)",
                                      "compositor/active/pickPos | Pick by position (active deck)"}));
  for (const char* alone : {"compositor/decks/x/pick", "compositor/decks/9/pick", "compositor/decks/0/preview/pickPos",
                            "compositor/decks/0/master/fx/5/amount", ""})
    EXPECT_EQ(answer(alone).size(), 1u) << alone;
}

TEST_F(ControlAddressesTest, APreviewLayerReachesItsPositionOnlyWithAPreviewSide) {
  const char* layer = "compositor/decks/1/preview/layers/0/opacity";
  EXPECT_EQ(answer(layer), (std::vector<std::string>{std::string(layer) + " | "})) << "no preview side yet";
  prop(layer, 1.f);
  EXPECT_EQ(answer(layer), (std::vector<std::string>{std::string(layer) + " | This layer (slot 1)",
                                                     "compositor/decks/1/pos/0/opacity | Position 1 of Deck 2 | twin"}));
}

// A source's macro and the macro pad are each other's twin while that source is the selection.
TEST_F(ControlAddressesTest, TheMacroPadFollowsTheSelectedSource) {
  const std::string own = "compositor/decks/0/layers/3/content/macros/2/value";
  prop(own, 0.f);
  prop("macros/sel/2/value", 0.f);
  prop("ui/selectionKind", 0.f);
  prop("ui/selectionIndex", 6.f);  // generator slot 6: deck 0, layer 3, content
  EXPECT_EQ(answer("macros/sel/2/value"),
            (std::vector<std::string>{"macros/sel/2/value | Macro pad 3 (follows the selection)",
                                      own + " | Macro 3 of this source | twin"}));
  EXPECT_EQ(answer(own), (std::vector<std::string>{own + " | Macro 3 of this source",
                                                   "macros/sel/2/value | Macro pad 3 (follows the selection) | twin"}));
  EXPECT_EQ(answer(own, false), (std::vector<std::string>{own + " | ", "macros/sel/2/value |  | twin"}));
  for (const float other : {7.f, -1.f}) {  // another source, then a layer selected
    if (other < 0) prop("ui/selectionKind", 1.f);
    else prop("ui/selectionIndex", other);
    EXPECT_EQ(answer("macros/sel/2/value").size(), 1u) << other;
    EXPECT_EQ(answer(own).size(), 1u) << other;
  }
}

TEST_F(ControlAddressesTest, LabelsNameADeckByItsNameWhenItHasOne) {
  struct Case {
    const char* name;  // null: no name property
    const char* shown;
  };
  const Case cases[] = {{nullptr, "Deck 1"}, {"", "Deck 1"}, {"Left", "Left"}};
  for (const Case& c : cases) {
    if (c.name) tree.ensureProp(caP("compositor/decks/0/name"), PropType::Text).sval = c.name;
    const std::vector<std::string> a = answer("compositor/decks/0/layers/3/opacity");
    ASSERT_EQ(a.size(), 3u);
    EXPECT_EQ(a[1], std::string("compositor/decks/0/pos/3/opacity | Position 4 of ") + c.shown + " | twin");
  }
}

TEST_F(ControlAddressesTest, ActiveDeckIndexRoundsAndClamps) {
  struct Case {
    float v;
    int want;
  };
  for (const Case c : {Case{2.5f, 3}, Case{-0.5f, 0}, Case{9.f, 7}}) {
    prop("compositor/activeDeck", c.v);
    EXPECT_EQ(activeDeckIndex(tree, nullptr), c.want) << c.v;
  }
  StateTree empty;
  EXPECT_EQ(activeDeckIndex(empty, nullptr), -1);
}

// The mirrors between a deck's own settings and the active deck's, both ways.
TEST_F(ControlAddressesTest, ActiveDeckMirrorsBothWays) {
  for (const char* p :
       {"compositor/decks/0/autopilot/dwell", "compositor/active/autopilot/dwell", "compositor/decks/0/autopilot/skip",
        "compositor/active/autopilot/skip", "compositor/decks/0/cards/pads/4/select",
        "compositor/active/cards/pads/4/select", "compositor/decks/0/cards/commands/take",
        "compositor/active/cards/commands/take", "compositor/decks/0/fadeSec", "compositor/active/fadeSec",
        "compositor/decks/0/cardFadeSec", "compositor/active/cardFadeSec", "compositor/decks/0/master/hue",
        "compositor/active/master/hue", "compositor/decks/0/master/fx/1/amount", "compositor/active/master/fx/1/amount",
        "compositor/decks/0/master/effects/slots/1/mix", "compositor/active/master/effects/slots/1/mix",
        
        "compositor/active/master/effects/slots/2/bypass", "compositor/decks/0/layers/2/mask/opacity",
        "compositor/active/pos/2/mask/opacity", "compositor/decks/0/pos/2/mask/opacity",
        "compositor/active/pos/2/mask/effects/slots/0/bypass", "compositor/decks/0/layers/2/mask/effects/slots/0/bypass",
        "compositor/decks/0/layers/2/effects/enabled", "compositor/active/pos/2/effects/enabled",
        "compositor/decks/0/cards/pads/40/select", "compositor/decks/0/autopilot/order"})
    prop(p, 0.f);
  prop("compositor/decks/0/layers/2/opacity", 1.f);
  struct Case {
    const char* path;
    std::vector<std::string> want;
  };
  const Case cases[] = {
      {"compositor/decks/0/autopilot/dwell",
       {"compositor/decks/0/autopilot/dwell | Autopilot dwell of Deck 1",
        "compositor/active/autopilot/dwell | Autopilot dwell of the active deck"}},
      {"compositor/active/autopilot/dwell",
       {"compositor/active/autopilot/dwell | Autopilot dwell of the active deck",
        "compositor/decks/0/autopilot/dwell | Autopilot dwell of Deck 1"}},
      {"compositor/active/autopilot/skip",
       {"compositor/active/autopilot/skip | Autopilot skip of the active deck",
        "compositor/decks/0/autopilot/skip | Autopilot skip of Deck 1"}},
      {"compositor/decks/0/autopilot/order", {"compositor/decks/0/autopilot/order | "}},
      {"compositor/decks/0/cards/pads/4/select",
       {"compositor/decks/0/cards/pads/4/select | Card 5 of Deck 1",
        "compositor/active/cards/pads/4/select | Card 5 of the active deck"}},
      {"compositor/active/cards/pads/4/select",
       {"compositor/active/cards/pads/4/select | Card 5 of the active deck",
        "compositor/decks/0/cards/pads/4/select | Card 5 of Deck 1"}},
      {"compositor/decks/0/cards/pads/40/select", {"compositor/decks/0/cards/pads/40/select | "}},
      {"compositor/decks/0/cards/commands/take",
       {"compositor/decks/0/cards/commands/take | Take of Deck 1",
        "compositor/active/cards/commands/take | Take of the active deck"}},
      {"compositor/active/cards/commands/take",
       {"compositor/active/cards/commands/take | Take of the active deck",
        "compositor/decks/0/cards/commands/take | Take of Deck 1"}},
      {"compositor/decks/0/fadeSec",
       {"compositor/decks/0/fadeSec | Pick fade of Deck 1", "compositor/active/fadeSec | Pick fade of the active deck"}},
      {"compositor/active/cardFadeSec",
       {"compositor/active/cardFadeSec | Card fade of the active deck",
        "compositor/decks/0/cardFadeSec | Card fade of Deck 1"}},
      // Declared only on the deck side: nothing to mirror.
      {"compositor/decks/0/cardSelect", {"compositor/decks/0/cardSelect | "}},
      {"compositor/active/pickPos",
       {"compositor/active/pickPos | Pick by position (active deck)", "compositor/decks/0/pickPos | Pick by position",
        "compositor/decks/0/pick | Pick by slot", "compositor/active/pick | Pick by slot (active deck)"}},
      {"compositor/active/pick",
       {"compositor/active/pick | Pick by slot (active deck)", "compositor/decks/0/pick | Pick by slot",
        "compositor/decks/0/pickPos | Pick by position", "compositor/active/pickPos | Pick by position (active deck)"}},
      {"compositor/decks/0/master/hue",
       {"compositor/decks/0/master/hue | Master hue of Deck 1", "compositor/active/master/hue | Master hue of the active deck"}},
      {"compositor/active/master/hue",
       {"compositor/active/master/hue | Master hue of the active deck", "compositor/decks/0/master/hue | Master hue of Deck 1"}},
      {"compositor/decks/0/master/opacity", {"compositor/decks/0/master/opacity | "}},
      {"compositor/decks/0/master/fx/1/amount",
       {"compositor/decks/0/master/fx/1/amount | Master FX 2 amount of Deck 1",
        "compositor/active/master/fx/1/amount | Master FX 2 amount of the active deck"}},
      {"compositor/active/master/fx/1/amount",
       {"compositor/active/master/fx/1/amount | Master FX 2 amount of the active deck",
        "compositor/decks/0/master/fx/1/amount | Master FX 2 amount of Deck 1"}},
      {"compositor/decks/0/master/effects/slots/1/mix",
       {"compositor/decks/0/master/effects/slots/1/mix | Deck effect 2 mix of Deck 1",
        "compositor/active/master/effects/slots/1/mix | Deck effect 2 mix of the active deck"}},
      {"compositor/active/master/effects/slots/1/mix",
       {"compositor/active/master/effects/slots/1/mix | Deck effect 2 mix of the active deck",
        "compositor/decks/0/master/effects/slots/1/mix | Deck effect 2 mix of Deck 1"}},
      // The preview master mirrors only while the deck has a preview side.
      {"compositor/decks/0/preview/master/effects/slots/2/bypass",
       {"compositor/decks/0/preview/master/effects/slots/2/bypass | "}},
      {"compositor/active/master/effects/slots/x/mix", {"compositor/active/master/effects/slots/x/mix | "}},
      {"compositor/active/pos/2/mask/effects/slots/0/bypass",
       {"compositor/active/pos/2/mask/effects/slots/0/bypass | Mask effect 1 bypass at position 3 of the active deck",
        "compositor/decks/0/layers/2/mask/effects/slots/0/bypass | Mask effect 1 bypass of layer slot 3"}},
      {"compositor/decks/0/layers/2/effects/enabled",
       {"compositor/decks/0/layers/2/effects/enabled | Layer effects of layer slot 3",
        "compositor/active/pos/2/effects/enabled | Layer effects at position 3 of the active deck"}},
      {"compositor/active/pos/2/effects/enabled",
       {"compositor/active/pos/2/effects/enabled | Layer effects at position 3 of the active deck",
        "compositor/decks/0/layers/2/effects/enabled | Layer effects of layer slot 3"}},
      {"compositor/active/pos/2/mask/opacity",
       {"compositor/active/pos/2/mask/opacity | Position 3 of the active deck",
        "compositor/decks/0/layers/2/mask/opacity | This layer (slot 3)",
        "compositor/decks/0/pos/2/mask/opacity | Position 3 of Deck 1"}},
      {"compositor/active/pos/9/opacity", {"compositor/active/pos/9/opacity | "}},
      {"compositor/active/live", {"compositor/active/live | "}},
  };
  for (const Case& c : cases) EXPECT_EQ(answer(c.path), c.want) << c.path;
  prop("compositor/decks/0/preview/fadeSec", 0.f);
  EXPECT_EQ(answer("compositor/decks/0/preview/master/effects/slots/2/bypass"),
            (std::vector<std::string>{
                "compositor/decks/0/preview/master/effects/slots/2/bypass | Deck effect 3 bypass of Deck 1",
                "compositor/active/master/effects/slots/2/bypass | Deck effect 3 bypass of the active deck"}));

  // Another active deck, or none live: the mirrors are not offered either way.
  prop("compositor/activeDeck", 1.f);
  EXPECT_EQ(answer("compositor/decks/0/autopilot/dwell"),
            (std::vector<std::string>{"compositor/decks/0/autopilot/dwell | "}));
  prop("compositor/decks/1/live", 0.f);
  EXPECT_EQ(answer("compositor/active/autopilot/dwell"),
            (std::vector<std::string>{"compositor/active/autopilot/dwell | "}));
}

TEST(ControlAddressKeys, Sets) {
  for (const char* k : {"enabled", "mode", "timing", "dwell", "jitter", "followDeck", "nextGate"})
    EXPECT_TRUE(isAutopilotSetting(keys::intern(k))) << k;
  for (const char* k : {"next", "skip", "hold"}) {
    EXPECT_TRUE(isAutopilotAction(keys::intern(k))) << k;
    EXPECT_FALSE(isAutopilotSetting(keys::intern(k))) << k;
  }
  for (const char* k : {"hue", "saturation", "paletteMode", "paletteAmount"})
    EXPECT_TRUE(isMasterColourKey(keys::intern(k))) << k;
  EXPECT_FALSE(isMasterColourKey(keys::intern("opacity")));
  EXPECT_EQ(deckIndexOfKey(keys::intern("7")), 7);
  for (const char* k : {"8", "07", "x", "-1"}) EXPECT_EQ(deckIndexOfKey(keys::intern(k)), -1) << k;
  EXPECT_STREQ(activeKeyLabel(keys::intern("cardTransition")), "Card transition");
  EXPECT_EQ(activeKeyLabel(keys::intern("pick")), nullptr);
}

TEST(LayerTail, Kinds) {
  struct Case {
    const char* tail;
    int kind, part, index, target;
  };
  const Case cases[] = {
      {"opacity", 1, 0, -1, 2},        {"effects/enabled", 5, 0, -1, 2}, {"mask/opacity", 2, 1, -1, 2},
      {"fx/3/amount", 3, 0, 3, 2},     {"fx/4/amount", 0, 0, -1, 2},      {"effects/slots/7/mix", 4, 0, 7, 2},
      {"content/effects/slots/0/bypass", 4, 0, 0, 0}, {"fx/x/amount", 0, 0, -1, 2}, {"column", 0, 0, -1, 2},
  };
  for (const Case& c : cases) {
    const LayerTail t = parseLayerTail(paths::parse(c.tail), 0);
    EXPECT_EQ(t.kind, c.kind) << c.tail;
    EXPECT_EQ(t.part, c.part) << c.tail;
    EXPECT_EQ(t.index, c.index) << c.tail;
    EXPECT_EQ(t.target, c.target) << c.tail;
  }
}

}  // namespace
}  // namespace ovrak::ui
