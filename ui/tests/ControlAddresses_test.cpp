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
