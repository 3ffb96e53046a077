#include "ovrak/services/TreeSwaps.h"

#include <gtest/gtest.h>

#include <string>

#include "ovrak/Binds.h"
#include "ovrak/KeyCatalog.h"
#include "ovrak/SchemaPaths.h"
#include "ovrak/StateTree.h"
#include "ovrak/schema/DeckDeclare.h"

namespace ovrak {
namespace {

Path treeSwapsAt(const Path& base, const char* rest) {
  Path p = base;
  for (const Seg& s : paths::parse(rest)) p.push_back(s);
  return p;
}

struct TreeSwapsFixture : ::testing::Test {
  StateTree tree;
  void SetUp() override {
    schema::declareCompositor(tree);
    schema::declareDeck(tree, 0, 6);
    schema::declarePick(tree, 0, 6);
    for (int s = 0; s < 6; ++s) {
      tree.setText(treeSwapsAt(schema::slotPath(s), "content/plugin"), "main" + std::to_string(s));
      tree.setText(treeSwapsAt(schema::slotPath(128 + s), "content/plugin"), "preview" + std::to_string(s));
      tree.setText(treeSwapsAt(schema::slotPath(s), "mask/plugin"), "mask" + std::to_string(s));
    }
  }
  std::string plugin(int s, const char* part = "content") {
    const Property* p = tree.findProp(treeSwapsAt(schema::slotPath(s), (std::string(part) + "/plugin").c_str()));
    return p ? p->sval : "<none>";
  }
  std::string refusal(auto&& op) {
    testing::internal::CaptureStderr();
    const std::uint64_t v = tree.version;
    EXPECT_FALSE(op());
    EXPECT_EQ(tree.version, v);
    return testing::internal::GetCapturedStderr();
  }
};

TEST_F(TreeSwapsFixture, BankSwapKeepsProtocolBindsAndSharedFlagsInPlaceAndMovesTheRest) {
  const Path opacity = treeSwapsAt(schema::slotPath(2), "opacity");
  const Path previewOpacity = treeSwapsAt(schema::slotPath(130), "opacity");
  const PathId midi = PathId::fromText("midi/ch1/cc7");
  const PathId lfo = PathId::fromText("transport/tempo");
  ASSERT_TRUE(tree.bindAs(opacity, midi, BindClass::Midi));
  ASSERT_TRUE(tree.bindAs(opacity, lfo, BindClass::Value));
  tree.setFloat(treeSwapsAt(schema::slotPath(129), "content/shared"), 1.f);

  ASSERT_TRUE(deck::swapBanks(tree, 0));
  EXPECT_EQ(plugin(2), "preview2");
  EXPECT_EQ(plugin(130), "main2");
  EXPECT_EQ(tree.findProp(opacity)->binds[static_cast<std::size_t>(BindClass::Midi)], midi);
  EXPECT_EQ(tree.findProp(opacity)->binds[static_cast<std::size_t>(BindClass::Value)], PathId());
  EXPECT_EQ(tree.findProp(previewOpacity)->binds[static_cast<std::size_t>(BindClass::Value)], lfo);
  EXPECT_EQ(tree.findProp(previewOpacity)->binds[static_cast<std::size_t>(BindClass::Midi)], PathId());
  for (int s = 0; s < 6; ++s) {
    EXPECT_EQ(tree.findProp(treeSwapsAt(schema::slotPath(s), "content/shared")), nullptr) << s;
    const Property* shared = tree.findProp(treeSwapsAt(schema::slotPath(128 + s), "content/shared"));
    ASSERT_NE(shared, nullptr);
    EXPECT_EQ(shared->fval, s == 1 ? 1.f : 0.f) << s;
  }
  EXPECT_EQ(refusal([&] { return deck::swapBanks(tree, 3); }), "Bank swap ignored: deck 3 has no preview open\n");
}

TEST_F(TreeSwapsFixture, RowSwapMovesTheContentOnly) {
  ASSERT_TRUE(deck::swapRow(tree, 0, 1));
  EXPECT_EQ(plugin(1), "preview1");
  EXPECT_EQ(plugin(129), "main1");
  EXPECT_EQ(plugin(1, "mask"), "mask1");
  EXPECT_EQ(refusal([&] { return deck::swapRow(tree, 0, 9); }),
            "Row swap ignored: deck 0 row 9 is not live in both banks\n");
}

TEST_F(TreeSwapsFixture, ContentSwapExchangesContentMaskFxAndEffectsButNotLayerSettings) {
  tree.setFloat(treeSwapsAt(schema::slotPath(3), "opacity"), 0.25f);
  tree.ensureNode(treeSwapsAt(schema::slotPath(3), "fx/marker"));
  if (StateNode* l4 = tree.findNode(schema::slotPath(4)))
    std::erase_if(l4->children, [](const auto& c) { return c.first == keys::intern("fx"); });
  ASSERT_TRUE(deck::swapContent(tree, 3, 4));
  EXPECT_EQ(plugin(3), "main4");
  EXPECT_EQ(plugin(4, "mask"), "mask3");
  EXPECT_NE(tree.findNode(treeSwapsAt(schema::slotPath(4), "fx/marker")), nullptr);
  EXPECT_NE(tree.findNode(treeSwapsAt(schema::slotPath(3), "fx")), nullptr);
  EXPECT_FLOAT_EQ(tree.findProp(treeSwapsAt(schema::slotPath(3), "opacity"))->fval, 0.25f);
  ASSERT_TRUE(deck::swapContent(tree, 131, 132));  // within one deck's preview

  const std::pair<std::pair<int, int>, const char*> refused[] = {
      {{3, 3}, ""},
      {{3, 131}, "Content swap ignored: layer 3 <-> layer 131 crosses a bank\n"},
      {{131, 147}, "Content swap ignored: layer 131 <-> layer 147 crosses a bank\n"},
      {{3, 20}, "Content swap ignored: layer 20 does not exist\n"},
      {{3, 300}, ""},
  };
  for (const auto& [ab, line] : refused)
    EXPECT_EQ(refusal([&] { return deck::swapContent(tree, ab.first, ab.second); }), line)
        << ab.first << "," << ab.second;
}

TEST_F(TreeSwapsFixture, ShiftMovesOneLayerAndSlidesTheOnesBetween) {
  ASSERT_TRUE(deck::shiftLayerInTree(tree, 2, 5));
  EXPECT_EQ(plugin(5), "main2");
  EXPECT_EQ(plugin(2), "main3");
  EXPECT_EQ(plugin(3), "main4");
  EXPECT_EQ(plugin(4), "main5");
  ASSERT_TRUE(deck::shiftLayerInTree(tree, 5, 2));
  EXPECT_EQ(plugin(2), "main2");

  schema::removeLayer(tree, 0, 4, 0);
  EXPECT_EQ(refusal([&] { return deck::shiftLayerInTree(tree, 2, 5); }),
            "Layer shift ignored: layer 4 does not exist\n");
  EXPECT_EQ(refusal([&] { return deck::shiftLayerInTree(tree, 15, 16); }),
            "Layer shift ignored: layer 15 -> layer 16 is not one deck's one bank\n");
}

}  // namespace
}  // namespace ovrak
