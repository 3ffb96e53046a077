#include "ovrak/services/ShowAdoption.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "ovrak/Keys.h"
#include "ovrak/StateTree.h"
#include "ovrak/schema/DeckDeclare.h"
#include "ovrak/schema/DeckQueries.h"

namespace ovrak {
namespace {

nlohmann::json adoptionNode(const char* name, nlohmann::json children = nlohmann::json::array()) {
  return {{"name", name}, {"children", std::move(children)}};
}

nlohmann::json adoptionShow(nlohmann::json decks) {
  return {{"root", adoptionNode("", {adoptionNode("compositor", {adoptionNode("decks", std::move(decks))})})}};
}

TEST(ShowAdoption, LiveDecksAreDeclaredWithExactlyTheListedMainLayers) {
  StateTree tree;
  schema::declareCompositor(tree);  // deck 0 with 3 layers
  nlohmann::json deck0 = adoptionNode("0", {adoptionNode("layers", {adoptionNode("0"), adoptionNode("1"),
                                                                       adoptionNode("4"), adoptionNode("x")})});
  nlohmann::json deck2 = adoptionNode("2", {adoptionNode("layers", {adoptionNode("3")})});
  deck2["props"] = {{{"name", "live"}, {"fval", 1}}};
  nlohmann::json deck3 = adoptionNode("3");
  deck3["props"] = {{{"name", "live"}, {"fval", 0}}};
  deck::adoptDecks(adoptionShow({deck0, deck2, deck3, adoptionNode("x"), adoptionNode("12"), adoptionNode("-1"), 7}),
                   tree);
  const auto occ0 = schema::layerOccupancy(tree, 0, 0);
  for (int l = 0; l < 16; ++l) EXPECT_EQ(occ0[static_cast<std::size_t>(l)], l == 0 || l == 1 || l == 4) << l;
  EXPECT_TRUE(schema::deckHasLayerNode(tree, 2));
  // Deck 2 is not live in the tree yet (the document's values come in elsewhere): read its nodes.
  EXPECT_NE(tree.findNode(paths::parse("compositor/decks/2/layers/3")), nullptr);
  EXPECT_EQ(tree.findNode(paths::parse("compositor/decks/2/layers/0")), nullptr);
  EXPECT_FALSE(schema::deckHasLayerNode(tree, 3));
}

TEST(ShowAdoption, MalformedDocumentsAreSkippedSilently) {
  const nlohmann::json docs[] = {
      nullptr, 3, nlohmann::json::object(), {{"root", 1}}, {{"root", {{"children", 5}}}},
      adoptionShow({{{"name", "0"}, {"children", {{{"name", "layers"}}}}}}),
      adoptionShow({{{"name", "0"}, {"props", "live"}}}),
  };
  for (const nlohmann::json& doc : docs) {
    StateTree tree;
    schema::declareCompositor(tree);
    deck::adoptDecks(doc, tree);
    EXPECT_EQ(schema::deckLayerCount(tree, 0), 3) << doc.dump();
  }
}

}  // namespace
}  // namespace ovrak
