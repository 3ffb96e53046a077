#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "ovrak/StateTree.h"
#include "ovrak/persistence/ChildFileStore.h"
#include "ovrak/persistence/Files.h"
#include "ovrak/persistence/VersionedJson.h"
#include "persistence/LogCapture.h"
#include "persistence/TempFolder.h"
#include "TestPaths.h"

namespace ovrak {
namespace {

using Json = nlohmann::json;
using ovrak::testing::P;

struct PresetFixture : ::testing::Test {
  testing::TempFolder dir;
  StoreHub hub{dir.path()};
  PresetManager store;
  StateTree tree;
  std::string folder = dir / "presets";

  PresetFixture() { hub.add(store, "presets"); }
  std::string file(const std::string& plugin, const std::string& preset) const {
    return folder + "/" + plugin + "/" + preset + ".json";
  }
  Json read(const std::string& p) const { return Json::parse(files::readWhole(p).value_or("null"), nullptr, false); }
};

TEST_F(PresetFixture, SavesChangedChildrenOneSecondAfterTheLastChange) {
  EXPECT_EQ(store.ownedPaths(), (std::vector<Path>{P("presets")}));
  EXPECT_EQ(files::kindOf(folder), files::Kind::Folder);
  tree.ensureProp(P("presets/blur/soft/amount"), PropType::Float).fval = 0.5f;
  tree.ensureProp(P("presets/commands/save"), PropType::Trigger);
  store.tick(tree, 0.0);  // records, writes nothing
  EXPECT_FALSE(files::exists(file("blur", "soft")));

  tree.setFloat(P("presets/blur/soft/amount"), 0.6f);
  store.tick(tree, 1.0);
  EXPECT_TRUE(store.isBusy());
  tree.setFloat(P("presets/blur/soft/amount"), 0.7f);
  store.tick(tree, 1.5);
  store.tick(tree, 2.4);
  EXPECT_FALSE(files::exists(file("blur", "soft")));
  store.tick(tree, 2.5);
  EXPECT_FALSE(store.isBusy());
  const Json doc = read(file("blur", "soft"));
  EXPECT_EQ(doc["plugin"], "blur");
  EXPECT_EQ(doc["name"], "soft");
  EXPECT_EQ(doc["formatVersion"], 1);
  EXPECT_TRUE(doc["node"].is_object());
  EXPECT_FALSE(files::exists(folder + "/commands"));

  // Only the changed child is written again.
  tree.ensureProp(P("presets/glow/hard/amount"), PropType::Float);
  tree.setFloat(P("presets/glow/hard/amount"), 1);
  ASSERT_TRUE(writeFileAtomic(file("blur", "soft"), "{\"formatVersion\": 1, \"marker\": 1}", "test"));
  store.saveNow(tree);
  EXPECT_TRUE(files::exists(file("glow", "hard")));
  EXPECT_EQ(read(file("blur", "soft"))["marker"], 1);
}

TEST_F(PresetFixture, LoadThenFirstTickWritesNothingAndRemovedNodesComeBack) {
  tree.ensureProp(P("presets/blur/soft/amount"), PropType::Float).fval = 0.25f;
  tree.ensureProp(P("presets/blur/hard/amount"), PropType::Float).fval = 0.75f;
  store.saveNow(tree);  // nothing recorded yet: every child is written
  ASSERT_TRUE(files::exists(file("blur", "soft")));
  ASSERT_TRUE(files::exists(file("blur", "hard")));

  // Files that are refused or passed over.
  ASSERT_TRUE(writeFileAtomic(folder + "/x/reserved.json",
                              R"({"formatVersion": 1, "plugin": "commands", "name": "a", "node": {}})", "test"));
  ASSERT_TRUE(writeFileAtomic(folder + "/x/nonode.json", R"({"formatVersion": 1, "plugin": "p", "name": "a"})", "test"));
  ASSERT_TRUE(writeFileAtomic(folder + "/x/emptyname.json",
                              R"({"formatVersion": 1, "plugin": "p", "name": "", "node": {}})", "test"));
  ASSERT_TRUE(writeFileAtomic(folder + "/x/newer.json",
                              R"({"formatVersion": 2, "plugin": "p", "name": "b", "node": {}})", "test"));

  StateTree fresh;
  PresetManager again;
  StoreHub hub2(dir.path());
  hub2.add(again, "presets");
  testing::LogCapture log;
  again.load(fresh);
  EXPECT_FLOAT_EQ(readFloat(fresh, P("presets/blur/soft/amount"), 0), 0.25f);
  EXPECT_FLOAT_EQ(readFloat(fresh, P("presets/blur/hard/amount"), 0), 0.75f);
  EXPECT_EQ(fresh.findNode(P("presets/commands")), nullptr);
  EXPECT_EQ(fresh.findNode(P("presets/p")), nullptr);
  EXPECT_NE(log.text().find("PresetManager: ignoring reserved.json: \"commands\" is a reserved name"),
            std::string::npos)
      << log.text();
  EXPECT_TRUE(files::exists(folder + "/x/reserved.json"));
  EXPECT_TRUE(files::exists(folder + "/x/newer.json.old"));

  const auto stamp = files::readWhole(file("blur", "soft"));
  ASSERT_TRUE(writeFileAtomic(file("blur", "soft"), "{}", "test"));
  again.tick(fresh, 5.0);
  again.tick(fresh, 7.0);
  EXPECT_EQ(files::readWhole(file("blur", "soft")).value_or(""), "{}");
  ASSERT_TRUE(writeFileAtomic(file("blur", "soft"), *stamp, "test"));

  // Removing the node alone keeps the file.
  fresh.findNode(P("presets/blur"))->removeKey(P("soft"));
  fresh.touch(P("presets/blur"));
  again.saveNow(fresh);
  EXPECT_TRUE(files::exists(file("blur", "soft")));
  StateTree third;
  again.load(third);
  EXPECT_FLOAT_EQ(readFloat(third, P("presets/blur/soft/amount"), 0), 0.25f);
}

TEST_F(PresetFixture, ANodeDeeperThanTheReaderIsMovedAside) {
  std::string node = "{";
  for (int i = 0; i <= 256; ++i) node += R"("children": [{"name": "n", )";
  node += "\"props\": []";
  for (int i = 0; i <= 256; ++i) node += "}]";
  node += "}";
  const std::string deep = R"({"formatVersion": 1, "plugin": "blur", "name": "deep", "node": )" + node + "}";
  ASSERT_TRUE(writeFileAtomic(file("blur", "deep"), deep, "test"));
  ASSERT_TRUE(writeFileAtomic(file("blur", "flat"), R"({"formatVersion": 1, "plugin": "blur", "name": "flat",
      "node": {"props": [{"name": "amount", "type": "float", "fval": 0.5}]}})", "test"));
  testing::LogCapture log;
  store.load(tree);
  EXPECT_EQ(tree.findNode(P("presets/blur/deep")), nullptr);
  EXPECT_FLOAT_EQ(readFloat(tree, P("presets/blur/flat/amount"), 0), 0.5f);
  EXPECT_EQ(log.text(), "PresetManager: moved " + file("blur", "deep") + " aside to " + file("blur", "deep") +
                            ".old (nested deeper than 256 levels); starting fresh\n");
  EXPECT_EQ(files::readWhole(file("blur", "deep") + ".old").value_or(""), deep);
}

TEST_F(PresetFixture, RemoveDeletesFileFoldersAndNode) {
  tree.ensureProp(P("presets/blur/soft/amount"), PropType::Float);
  tree.ensureProp(P("presets/blur/hard/amount"), PropType::Float);
  store.saveNow(tree);
  store.remove(tree, {"blur"});
  store.remove(tree, {"blur", "soft", "x"});
  EXPECT_TRUE(files::exists(file("blur", "soft")));
  store.remove(tree, {"blur", "soft"});
  EXPECT_FALSE(files::exists(file("blur", "soft")));
  EXPECT_EQ(tree.findNode(P("presets/blur/soft")), nullptr);
  EXPECT_EQ(store.savedVersions.count({"blur", "soft"}), 0u);
  EXPECT_TRUE(files::exists(folder + "/blur"));
  store.remove(tree, {"blur", "hard"});
  EXPECT_FALSE(files::exists(folder + "/blur"));
  EXPECT_EQ(files::kindOf(folder), files::Kind::Folder);
  store.remove(tree, {"never-seen-plugin-x", "never-seen-name-y"});
}

TEST_F(PresetFixture, FileNamesOfKeyTexts) {
  const std::string k96(96, 'a');
  EXPECT_EQ(ChildFileStore::childFileName(k96), k96);
  const std::string k97(97, 'a');
  const std::string n97 = ChildFileStore::childFileName(k97);
  ASSERT_EQ(n97.size(), 96u + 17u);
  EXPECT_EQ(n97.substr(0, 97), k96 + "-");
  EXPECT_EQ(n97.find_first_not_of("0123456789abcdef", 97), std::string::npos);
  // A UTF-8 sequence across the cut is not split.
  const std::string utf = std::string(95, 'a') + "\xC3\xA9" + "b";
  EXPECT_EQ(ChildFileStore::childFileName(utf).substr(0, 96), std::string(95, 'a') + "-");
  EXPECT_NE(ChildFileStore::childFileName(k96 + "b"), n97);

  EXPECT_EQ(ChildFileStore::childFileName("a/b\\c:d"), "a_b_c_d");
  EXPECT_EQ(ChildFileStore::childFileName(".."), "_..");
  EXPECT_EQ(ChildFileStore::childFileName("."), "_.");
  EXPECT_EQ(ChildFileStore::childFileName("..x"), "..x");

  // Names from users stay inside the folder; the document keeps the text as it is.
  StateTree t;
  Path p = P("presets");
  p.push_back(Seg(keys::intern("..")));
  p.push_back(Seg(keys::intern("../../escape")));
  t.ensureNode(p).ensureProp(keys::intern("v"), PropType::Float);
  store.saveNow(t);
  EXPECT_FALSE(files::exists(dir.path() + "/escape.json"));
  const std::string inside = folder + "/_../.._.._escape.json";
  ASSERT_TRUE(files::exists(inside));
  EXPECT_EQ(read(inside)["name"], "../../escape");
  EXPECT_EQ(read(inside)["plugin"], "..");
}

}  // namespace
}  // namespace ovrak
