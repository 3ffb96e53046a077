// The two card hooks: every plug-in a card names, and retargeting clips in
// every card with a count of the cards changed.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ovrak/StateTree.h"
#include "ovrak/cards/CardPlugins.h"
#include "ovrak/cards/CardRecord.h"
#include "ovrak/schema/DeckDeclare.h"

namespace ovrak::cards {
namespace {

nlohmann::json pluginsTestParam(const char* name, const std::string& value) {
  return {{"name", name}, {"type", "text"}, {"sval", value}};
}

// A look whose layers play the given clips, each with its params.
std::string pluginsTestLook(const std::vector<std::string>& clips) {
  nlohmann::json layers = nlohmann::json::array();
  for (std::size_t i = 0; i < clips.size(); ++i)
    layers.push_back({{"name", std::to_string(i)},
                      {"children",
                       {{{"name", "content"},
                         {"props", {pluginsTestParam("plugin", clips[i]), pluginsTestParam("paramsFor", clips[i]),
                                    pluginsTestParam("pluginId", "video:" + clips[i])}}}}}});
  return nlohmann::json{{"layers", {{"children", layers}}}}.dump();
}

CardRecord pluginsTestCard(std::int32_t id, std::string state) {
  CardRecord c;
  c.id = id;
  c.state = std::move(state);
  return c;
}

struct CardPluginsTest : ::testing::Test {
  void SetUp() override {
    schema::declareCompositor(tree);
    schema::declareDeck(tree, 2, 3);
    writeCards(tree, 0, {pluginsTestCard(1, pluginsTestLook({"/a.mov", "/a.mov", "/a.mov"})), pluginsTestCard(2, ""),
                         pluginsTestCard(3, "not json \"plugin\""), pluginsTestCard(4, "{\"blank\":true}")});
    writeCards(tree, 2, {pluginsTestCard(1, pluginsTestLook({"/b.mov", "/a.mov"}))});
  }
  StateTree tree;
};

TEST_F(CardPluginsTest, VisitingReportsEveryPluginParamAndParsesOnlyStatesNamingOne) {
  std::vector<std::string> seen;
  const std::uint64_t before = cardPluginParses();
  visitCardPlugins(tree, [&](const std::string& id) { seen.push_back(id); });
  EXPECT_EQ(seen, (std::vector<std::string>{"/a.mov", "/a.mov", "/a.mov", "/b.mov", "/a.mov"}));
  EXPECT_EQ(cardPluginParses() - before, 3u);  // the blank and empty states are not parsed
}

TEST_F(CardPluginsTest, RetargetingCountsCardsAndHonoursThePrefix) {
  EXPECT_EQ(retargetCardPlugins(tree, {}), 0);
  EXPECT_EQ(retargetCardPlugins(tree, {{"", "/x.mov"}, {"/nothing", "/x.mov"}}), 0);
  EXPECT_EQ(retargetCardPlugins(tree, {{"/a.mov", "/c.mov"}, {"/a.mov", "/d.mov"}}), 2);
  std::vector<std::string> seen;
  visitCardPlugins(tree, [&](const std::string& id) { seen.push_back(id); });
  EXPECT_EQ(seen, (std::vector<std::string>{"/c.mov", "/c.mov", "/c.mov", "/b.mov", "/c.mov"}));
  const std::string state = readCard(tree, 0)[0].state;
  EXPECT_NE(state.find("\"sval\":\"video:/c.mov\""), std::string::npos);
  EXPECT_EQ(state.find("/a.mov"), std::string::npos);
  // A pluginId without the prefix is no clip reference to retarget.
  nlohmann::json bare = {{"props", {pluginsTestParam("pluginId", "/c.mov")}}};
  int changed = 0;
  retargetPluginParams(bare, {{"/c.mov", "/e.mov"}}, changed, true);
  EXPECT_EQ(changed, 0);
}

}  // namespace
}  // namespace ovrak::cards
