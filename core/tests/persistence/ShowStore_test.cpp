#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "ovrak/StateTree.h"
#include "ovrak/TreeJson.h"
#include "ovrak/persistence/Files.h"
#include "ovrak/persistence/ShowStore.h"
#include "ovrak/persistence/VersionedJson.h"
#include "ovrak/schema/DeckDeclare.h"
#include "ovrak/schema/Sections.h"
#include "ovrak/schema/Settings.h"
#include "ovrak/schema/TreeUpgrades.h"
#include "ovrak/schema/Workbench.h"
#include "persistence/LogCapture.h"
#include "persistence/SetStoreFixture.h"
#include "persistence/TempFolder.h"

namespace ovrak {
namespace {

using Json = nlohmann::json;
using testing::LogCapture;
using testing::P;

// The declared tree: compositor (show), settings and shows (machine).
void declare(StateTree& t) {
  t.ensureProp(P("shows/active"), PropType::Text);
  t.ensureProp(P("settings/fps"), PropType::Float).fval = 60;
  t.ensureProp(P("compositor/deck/opacity"), PropType::Float).fval = 1;
  t.ensureProp(P("compositor/deck/title"), PropType::Text).sval = "Deck";
  t.ensureProp(P("compositor/deck/level"), PropType::Float).transient = true;
}

struct ShowFixture : ::testing::Test {
  testing::TempFolder dir;
  StoreHub hub{dir.path()};
  ShowStore store{P("shows/active")};
  StateTree tree;
  std::string folder = dir / "shows";

  ShowFixture() {
    hub.rules.set(P("compositor"), 0);
    hub.rules.set(P("settings"), 1);
    hub.rules.set(P("shows"), 1);
    declare(tree);
    store.freshTreeHook = declare;
  }
  void addStore() { hub.add(store, "shows"); }
  std::string file(const std::string& slug) const { return folder + "/" + slug + ".json"; }
  // A show document with the given deck opacity, written straight to its file.
  void putShow(const std::string& slug, const std::string& name, float opacity) const {
    StateTree t;
    t.ensureProp(P("compositor/deck/opacity"), PropType::Float).fval = opacity;
    Json doc = treejson::toJson(t);
    doc.erase("version");
    doc["name"] = name;
    doc["kind"] = "show";
    doc["created"] = "2026-01-01T00:00:00.000Z";
    doc["formatVersion"] = 1;
    ASSERT_TRUE(writeFileAtomic(file(slug), doc.dump(), "test"));
  }
  Json readShow(const std::string& slug) const {
    return Json::parse(files::readWhole(file(slug)).value_or("null"), nullptr, false);
  }
  float showOpacity(const std::string& slug) const {
    return readFloat(treejson::fromJson(readShow(slug)), P("compositor/deck/opacity"), -99);
  }
  float opacity() const { return readFloat(tree, P("compositor/deck/opacity"), -99); }
  std::string active() const { return readText(tree, P("shows/active")); }
};

TEST_F(ShowFixture, AnEmptyFolderKeepsTheTreeAsTheDefaultShow) {
  addStore();
  tree.setFloat(P("compositor/deck/opacity"), 0.3f);
  tree.setFloat(P("settings/fps"), 30);
  LogCapture log;
  EXPECT_TRUE(store.openActive(tree));
  EXPECT_EQ(store.activeSlug, "default");
  EXPECT_EQ(active(), "default");
  EXPECT_FLOAT_EQ(opacity(), 0.3f);
  EXPECT_FLOAT_EQ(readFloat(tree, P("settings/fps"), 0), 30);

  const Json doc = readShow("default");
  EXPECT_EQ(doc["name"], "Default");
  EXPECT_EQ(doc["kind"], "show");
  EXPECT_EQ(doc["formatVersion"], 1);
  EXPECT_FALSE(doc.contains("version"));
  const StateTree stored = treejson::fromJson(doc);
  EXPECT_FLOAT_EQ(readFloat(stored, P("compositor/deck/opacity"), -1), 0.3f);
  EXPECT_EQ(stored.findProp(P("settings/fps")), nullptr);  // the machine's
  EXPECT_EQ(stored.findProp(P("shows/active")), nullptr);
  EXPECT_EQ(stored.findProp(P("compositor/deck/level")), nullptr);  // transient

  EXPECT_NE(log.text().find("ShowStore: no show yet \xE2\x80\x94 the show as it stands is now \"Default\" (" +
                            file("default") + ")"),
            std::string::npos)
      << log.text();
  EXPECT_FALSE(store.opening || store.keepTree || store.makingDefault);
}

TEST_F(ShowFixture, AShowWithoutFileOpensTheFirstShowInstead) {
  files::createFolders(folder);
  putShow("beta", "Beta", 0.2f);
  putShow("alpha", "Alpha Show", 0.5f);
  addStore();
  tree.setText(P("shows/active"), "gig");
  LogCapture log;
  EXPECT_FALSE(store.openActive(tree));
  EXPECT_EQ(store.activeSlug, "alpha");
  EXPECT_EQ(active(), "alpha");
  EXPECT_FLOAT_EQ(opacity(), 0.5f);
  EXPECT_NE(log.text().find("ShowStore: show 'gig' has no file any more \xE2\x80\x94 opened \"Alpha Show\" (alpha) "
                            "instead"),
            std::string::npos)
      << log.text();
}

TEST_F(ShowFixture, SwitchingReplacesTheShowContentAndKeepsTransients) {
  files::createFolders(folder);
  putShow("alpha", "Alpha", 0.5f);
  // beta holds only the title: its opacity returns to the declared default.
  StateTree b;
  b.ensureProp(P("compositor/deck/title"), PropType::Text).sval = "Beta deck";
  Json doc = treejson::toJson(b);
  doc["name"] = "Beta";
  doc["formatVersion"] = 1;
  ASSERT_TRUE(writeFileAtomic(file("beta"), doc.dump(), "test"));
  addStore();
  tree.setText(P("shows/active"), "alpha");
  store.openActive(tree);
  ASSERT_FLOAT_EQ(opacity(), 0.5f);
  tree.setFloat(P("compositor/deck/level"), 0.7f);
  tree.setFloat(P("settings/fps"), 25);
  tree.setFloat(P("compositor/deck/opacity"), 0.25f);

  LogCapture log;
  EXPECT_FALSE(store.switchShow(tree, "alpha"));
  EXPECT_FALSE(store.switchShow(tree, ""));
  EXPECT_TRUE(log.entries().empty());
  const std::string unsafe[] = {"gig", "../alpha", "a/b"};
  for (const std::string& s : unsafe) {
    EXPECT_FALSE(store.switchShow(tree, s));
    ASSERT_FALSE(log.entries().empty());
    EXPECT_EQ(log.entries().back().level, LogLevel::Error);
    EXPECT_EQ(log.entries().back().text, "ShowStore: no show '" + s + "' to switch to");
  }

  EXPECT_TRUE(store.switchShow(tree, "beta"));
  EXPECT_EQ(active(), "beta");
  EXPECT_FLOAT_EQ(opacity(), 1.0f);
  EXPECT_EQ(readText(tree, P("compositor/deck/title")), "Beta deck");
  EXPECT_FLOAT_EQ(readFloat(tree, P("compositor/deck/level"), 0), 0.7f);
  EXPECT_FLOAT_EQ(readFloat(tree, P("settings/fps"), 0), 25);
  EXPECT_EQ(log.entries().back().text, "ShowStore: show \"Beta\" (beta)");
  // The old show was saved before the switch.
  EXPECT_FLOAT_EQ(showOpacity("alpha"), 0.25f);
}

TEST_F(ShowFixture, NewShowsStartFromTheDeclaredDefaults) {
  addStore();
  store.openActive(tree);
  tree.setFloat(P("compositor/deck/opacity"), 0.4f);
  EXPECT_EQ(store.newShow(tree, ""), "show");
  EXPECT_EQ(store.activeName, "Show");
  EXPECT_FLOAT_EQ(opacity(), 1.0f);
  EXPECT_FLOAT_EQ(showOpacity("default"), 0.4f);
  EXPECT_EQ(store.newShow(tree, ""), "show-2");
  EXPECT_EQ(store.newShow(tree, "Late Night"), "late-night");
  EXPECT_EQ(readShow("late-night")["name"], "Late Night");
}

TEST_F(ShowFixture, TheDefaultShowGetsTheFirstRunPictureAndFreshSets) {
  testing::TestSets sets;
  tree.ensureProp(P("sets/active"), PropType::Text);
  tree.ensureProp(P("sets/content/v"), PropType::Float);
  tree.ensureProp(P("sets/content/t"), PropType::Text);
  addStore();
  hub.add(sets, "sets");
  files::createFolders(folder);
  putShow("default", "Default", 0.5f);
  putShow("other", "default 2", 0.5f);
  tree.setText(P("shows/active"), "default");
  store.openActive(tree);
  sets.open(tree);
  const std::string setBefore = sets.activeSlug;
  store.firstRunHook = [](StateTree& t) { t.setFloat(P("compositor/deck/opacity"), 0.9f); };

  LogCapture log;
  EXPECT_EQ(store.newDefaultShow(tree), "default-3");
  EXPECT_EQ(store.activeName, "Default 3");
  EXPECT_FLOAT_EQ(opacity(), 0.9f);
  EXPECT_FLOAT_EQ(showOpacity("default-3"), 0.9f);
  EXPECT_NE(sets.activeSlug, setBefore);
  EXPECT_FALSE(store.makingDefault);
  EXPECT_NE(log.text().find("ShowStore: new default show \"Default 3\" (default-3) from the first-run picture"),
            std::string::npos)
      << log.text();
  // A plain new show does not paint the picture.
  store.newShow(tree, "Plain");
  EXPECT_FLOAT_EQ(opacity(), 1.0f);
}

TEST_F(ShowFixture, DuplicateDeleteResolveAndRename) {
  files::createFolders(folder);
  putShow("alpha", "alpha", 0.5f);
  putShow("beta", "Beta", 0.2f);
  addStore();
  tree.setText(P("shows/active"), "alpha");
  store.openActive(tree);
  tree.setFloat(P("compositor/deck/opacity"), 0.35f);
  const Json showBefore = treejson::nodeJsonAt(tree, P("compositor"));

  // The active show: the copy becomes active, the show content stays as it is.
  EXPECT_EQ(store.duplicateShow(tree, ""), "alpha-copy");
  EXPECT_EQ(store.activeSlug, "alpha-copy");
  EXPECT_EQ(active(), "alpha-copy");
  EXPECT_EQ(treejson::nodeJsonAt(tree, P("compositor")), showBefore);
  EXPECT_FLOAT_EQ(showOpacity("alpha-copy"), 0.35f);
  // Another show: a copy of its file, the active show stays.
  EXPECT_EQ(store.duplicateShow(tree, "beta"), "beta-copy");
  EXPECT_EQ(store.activeSlug, "alpha-copy");
  EXPECT_FLOAT_EQ(showOpacity("beta-copy"), 0.2f);

  LogCapture log;
  EXPECT_FALSE(store.deleteShow(""));
  EXPECT_FALSE(store.deleteShow("alpha-copy"));
  EXPECT_EQ(log.entries().back().text, "ShowStore: delete refused \xE2\x80\x94 'alpha-copy' is the active show");
  EXPECT_EQ(log.entries().back().level, LogLevel::Error);
  EXPECT_TRUE(files::exists(file("alpha-copy")));
  EXPECT_FALSE(store.deleteShow("../shows/beta"));
  EXPECT_TRUE(files::exists(file("beta")));
  EXPECT_TRUE(store.deleteShow("beta-copy"));
  EXPECT_FALSE(files::exists(file("beta-copy")));
  EXPECT_EQ(log.entries().back().text, "ShowStore: deleted show 'beta-copy'");

  EXPECT_EQ(store.resolveShow("ALPHA"), "alpha");
  EXPECT_EQ(store.resolveShow("Beta"), "beta");
  EXPECT_EQ(store.resolveShow("beta"), "beta");
  EXPECT_EQ(store.resolveShow("gamma"), "");
  EXPECT_EQ(store.resolveShow(""), "");

  EXPECT_TRUE(store.renameShow(tree, "beta", "Second"));
  EXPECT_EQ(readShow("beta")["name"], "Second");
}

TEST_F(ShowFixture, AcceptedDocuments) {
  const std::pair<const char*, bool> cases[] = {
      {R"({"root": {}})", true},
      {R"({"root": {}, "slices": []})", false},
      {R"({"root": {}, "maps": {}})", false},
      {R"({"root": []})", false},
      {R"({"name": "x"})", false},
      {R"([1])", false},
  };
  for (const auto& [text, accepted] : cases) EXPECT_EQ(store.acceptsDocument(Json::parse(text)), accepted) << text;
}

TEST_F(ShowFixture, SideFilesComeFromTheSourcesFirstOneWins) {
  addStore();
  store.openActive(tree);
  EXPECT_EQ(store.sideSuffix(), "");
  store.newShow(tree, "Plain");
  EXPECT_FALSE(files::exists(folder + "/plain.cards"));

  store.sideSources.push_back([](const StateTree&) {
    return std::map<std::string, std::string>{{"cards.json", "first"}, {"a.txt", "a"}};
  });
  store.sideSources.push_back([](const StateTree&) {
    return std::map<std::string, std::string>{{"cards.json", "second"}, {"b.txt", "b"}};
  });
  EXPECT_EQ(store.sideSuffix(), ".cards");
  store.newShow(tree, "Carded");
  EXPECT_EQ(files::readWhole(folder + "/carded.cards/cards.json").value_or(""), "first");
  EXPECT_EQ(files::readWhole(folder + "/carded.cards/b.txt").value_or(""), "b");
}

TEST_F(ShowFixture, MigrationRewritesReadableShowsAndRefusesNewerOnes) {
  files::createFolders(folder);
  putShow("alpha", "Alpha", 0.5f);
  putShow("beta", "Beta", 0.2f);
  ASSERT_TRUE(writeFileAtomic(file("future"), R"({"formatVersion": 2, "name": "Future", "root": {}})", "test"));
  addStore();
  EXPECT_EQ(store.migrateShow({}), 0);
  LogCapture log;
  const int n = store.migrateShow([](Json& doc) {
    if (doc.value("name", "") == "Beta") return false;
    doc["marked"] = true;
    return true;
  });
  EXPECT_EQ(n, 1);
  EXPECT_EQ(readShow("alpha")["marked"], true);
  EXPECT_EQ(readShow("alpha")["formatVersion"], 1);
  EXPECT_FALSE(readShow("beta").contains("marked"));
  EXPECT_FALSE(files::exists(file("future")));
  EXPECT_TRUE(files::exists(file("future") + ".old"));
  EXPECT_NE(log.text().find("ShowStore: migrated show \"Alpha\" (" + file("alpha") + ")"), std::string::npos)
      << log.text();
}

TEST_F(ShowFixture, UpgradeAndAdoptHooksSeeTheDocument) {
  files::createFolders(folder);
  putShow("alpha", "Alpha", 0.5f);
  putShow("beta", "Beta", 0.2f);
  addStore();
  int adopted = 0;
  store.adoptHook = [&](const Json& doc, StateTree&) {
    ++adopted;
    EXPECT_TRUE(doc.contains("root"));
  };
  store.upgradeHook = [](Json& doc) {
    treejson::Json& root = doc["root"];
    StateTree t = treejson::fromJson(Json{{"root", root}});
    t.setFloat(P("compositor/deck/opacity"), readFloat(t, P("compositor/deck/opacity"), 0) * 2);
    root = treejson::toJson(t)["root"];
    return true;
  };
  tree.setText(P("shows/active"), "alpha");
  store.openActive(tree);
  EXPECT_FLOAT_EQ(opacity(), 1.0f);
  EXPECT_TRUE(store.switchShow(tree, "beta"));
  EXPECT_FLOAT_EQ(opacity(), 0.4f);
  EXPECT_EQ(adopted, 2);
  EXPECT_FLOAT_EQ(showOpacity("beta"), 0.2f);  // the file is rewritten only by a later save
}

TEST_F(ShowFixture, BackgroundSaveOneSecondAfterTheLastChange) {
  addStore();
  hub.writer.setBackground(true);
  store.openActive(tree);
  hub.tickAll(tree, 0.0);
  tree.setFloat(P("compositor/deck/opacity"), 0.6f);
  hub.tickAll(tree, 0.5);
  hub.tickAll(tree, 1.0);
  hub.writer.flush(nullptr);
  EXPECT_FLOAT_EQ(showOpacity("default"), 1.0f);
  hub.tickAll(tree, 1.6);
  hub.writer.flush(nullptr);
  EXPECT_FLOAT_EQ(showOpacity("default"), 0.6f);
  hub.writer.setBackground(false);
}

// The project's own declarations and persistence rules.
TEST(ShowStoreTest, ProjectRulesSplitShowAndMachine) {
  testing::TempFolder dir;
  StoreHub hub(dir.path());
  for (auto& [path, flag] : schema::projectPersistRules()) hub.rules.set(path, static_cast<std::uint8_t>(flag));
  auto declareProject = [](StateTree& t) {
    schema::declareActiveShow(t);
    schema::declareCompositor(t);
    schema::declareTempo(t);
    schema::declareEngineSettings(t);
  };
  ShowStore store(P("shows/active"));
  store.freshTreeHook = declareProject;
  store.upgradeHook = [](Json& doc) { return schema::applyProjectSize(doc, schema::ProjectSize{}); };
  hub.add(store, "shows");
  StateTree tree;
  declareProject(tree);
  const Path deckName = P("compositor/decks/0/name");
  ASSERT_EQ(readText(tree, deckName), "Deck 1");
  tree.setText(deckName, "Intro");
  EXPECT_TRUE(store.openActive(tree));

  const Json doc = Json::parse(files::readWhole(dir / "shows/default.json").value_or("null"));
  const StateTree stored = treejson::fromJson(doc);
  EXPECT_EQ(readText(stored, deckName), "Intro");
  EXPECT_EQ(stored.findNode(P("settings")), nullptr);
  EXPECT_EQ(stored.findNode(P("shows")), nullptr);

  EXPECT_EQ(store.newShow(tree, "Second"), "second");
  EXPECT_EQ(readText(tree, deckName), "Deck 1");
  EXPECT_EQ(readText(tree, P("shows/active")), "second");
  EXPECT_TRUE(store.switchShow(tree, "default"));
  EXPECT_EQ(readText(tree, deckName), "Intro");
}

TEST(ShowStoreTest, WithoutAHubThePayloadIsEmpty) {
  testing::TempFolder dir;
  ShowStore store{P("shows/active")};
  store.path = dir / "shows";
  StateTree tree;
  declare(tree);
  EXPECT_EQ(store.payloadJson(tree), Json::object());
  EXPECT_TRUE(store.showPaths(tree).empty());
  EXPECT_EQ(store.rootDir(), "");
  EXPECT_FALSE(store.writesInBackground());
  EXPECT_EQ(store.newShow(tree, "Solo"), "solo");
  EXPECT_EQ(readText(tree, P("shows/active")), "solo");
}

}  // namespace
}  // namespace ovrak
