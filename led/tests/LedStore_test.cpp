#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include <nlohmann/json.hpp>

#include "LedRigFixtures.h"
#include "TempFolder.h"
#include "ovrak/Keys.h"
#include "ovrak/Log.h"
#include "ovrak/StateTree.h"
#include "ovrak/led/LedLogic.h"
#include "ovrak/led/LedStore.h"
#include "ovrak/led/RigJson.h"
#include "ovrak/led/RigTree.h"
#include "ovrak/persistence/Store.h"

namespace {

using nlohmann::json;
using ovrak::paths::parse;

// A rig store in led/rigs of a fresh configuration folder, over a tree with the LED section.
struct LsSetup {
  ovrak::test::TempFolder dir;
  ovrak::StoreHub hub{dir.path().string()};
  ovrak::LedStore store;
  ovrak::StateTree tree;
  std::filesystem::path folder = dir.path() / "led" / "rigs";
  std::uint64_t logMark = 0;

  LsSetup() {
    ovrak::schema::declareLed(tree);
    hub.add(store, "led/rigs");
    std::filesystem::create_directories(folder);
    markLog();
  }
  void put(const std::string& slug, const std::string& text) const {
    std::ofstream(folder / (slug + ".json")) << text;
  }
  json read(const std::string& slug) const {
    std::ifstream in(folder / (slug + ".json"));
    std::stringstream s;
    s << in.rdbuf();
    return json::parse(s.str(), nullptr, false);
  }
  void markLog() {
    const auto all = ovrak::log::ring().since(0);
    logMark = all.empty() ? 0 : all.back().seq;
  }
  std::vector<std::string> ledLines() const {
    std::vector<std::string> out;
    for (const auto& e : ovrak::log::ring().since(logMark))
      if (e.text.rfind("LED: ", 0) == 0) out.push_back(e.text);
    return out;
  }
  int fixtures() const {
    const ovrak::Property* p = tree.findProp(parse("led/fixtures/count"));
    return p ? static_cast<int>(p->fval) : -1;
  }
  void openAt(const std::string& slug) {
    tree.setText(parse("led/rig"), slug);
    store.open(tree);
  }
};

zorp::led::Rig lsRig(int strips) {
  zorp::led::Rig rig;
  rig.controllers.push_back(ovrak::test::ledController(1, "generic-artnet", 4));
  for (int i = 0; i < strips; ++i) {
    rig.fixtures.push_back(ovrak::test::ledStrip(i + 1, 170));
    rig.controllers[0].ports[i].universe = i + 1;
    rig.patchFixture(i + 1, 1, i);
  }
  return rig;
}

TEST(LedStore, ANewRigIsWrittenAndComesBack) {
  LsSetup s;
  s.store.open(s.tree);
  EXPECT_EQ(s.tree.findProp(parse("led/rig"))->sval, "");
  led_ent::rigToTree(s.tree, lsRig(4));
  s.store.switchToNewSet(s.tree, "Stage Left");
  const std::string slug = s.store.activeSlug;
  ASSERT_FALSE(slug.empty());
  EXPECT_EQ(s.tree.findProp(parse("led/rig"))->sval, slug);

  led_ent::rigToTree(s.tree, lsRig(3));
  s.store.saveNow(s.tree);
  const json file = s.read(slug);
  ASSERT_TRUE(file.is_object());
  EXPECT_EQ(file["formatVersion"], 1);
  EXPECT_EQ(file["kind"], "led-rig");
  EXPECT_EQ(file["name"], "Stage Left");
  EXPECT_TRUE(file.contains("created"));
  EXPECT_EQ(file["fixtures"].size(), 3u);

  // Another rig in the tree, then the stored one loaded back.
  led_ent::emptyRigToTree(s.tree);
  ovrak::LedStore again;
  s.hub.add(again, "led/rigs");
  s.tree.setText(parse("led/rig"), slug);
  again.open(s.tree);
  EXPECT_EQ(s.fixtures(), 3);
  const auto rig = led_ent::rigFromTree(s.tree);
  ASSERT_TRUE(rig);
  EXPECT_EQ(*rig, *led_ent::rigFromTree([&] {
    ovrak::StateTree t;
    ovrak::schema::declareLed(t);
    led_ent::rigToTree(t, lsRig(3));
    return t;
  }()));
  EXPECT_TRUE(s.ledLines().empty());
}

TEST(LedStore, SetFilesThatAreNoRig) {
  struct Case {
    const char* what;
    std::string text;
    int fixtures;
    std::string line;  // the one LED line expected, empty for none
  };
  json named = zorp::led::writeRig(lsRig(2));
  named["name"] = "Its own name";
  named["kind"] = "led-rig";
  const std::string rig = named.dump();
  const Case cases[] = {
      {"envelope only", R"({"formatVersion":1,"kind":"led-rig","name":"Bare","created":"x"})", 0, ""},
      {"envelope without a name", R"({"formatVersion":1,"kind":"led-rig","created":"x"})", 0, ""},
      {"fixtures as an object", R"({"formatVersion":1,"kind":"led-rig","name":"F","fixtures":{}})", 0,
       "LED: rig 'f' unreadable \xE2\x80\x94 "},
      {"a rig with a name of its own", rig, 2, ""},
      {"not JSON", "{{{ not json", 0, ""},
      {"another format version", R"({"formatVersion":7,"fixtures":[]})", 0, ""},
  };
  for (const Case& c : cases) {
    LsSetup s;
    led_ent::rigToTree(s.tree, lsRig(4));  // whatever was there goes
    s.put("f", c.text);
    s.openAt("f");
    EXPECT_EQ(s.fixtures(), c.fixtures) << c.what;
    EXPECT_EQ(s.store.activeSlug, "f") << c.what;
    const auto lines = s.ledLines();
    if (c.line.empty()) {
      EXPECT_TRUE(lines.empty()) << c.what << ": " << (lines.empty() ? "" : lines[0]);
    } else {
      ASSERT_EQ(lines.size(), 1u) << c.what;
      EXPECT_EQ(lines[0].substr(0, c.line.size()), c.line) << c.what;
      EXPECT_GT(lines[0].size(), c.line.size()) << "the reader's complaint follows";
    }
    // Saving writes the set's name, whatever the rig was called.
    led_ent::rigToTree(s.tree, lsRig(1));
    s.store.saveNow(s.tree);
    const json file = s.read("f");
    ASSERT_TRUE(file.is_object()) << c.what;
    EXPECT_EQ(file["fixtures"].size(), 1u) << c.what;
    EXPECT_EQ(file.value("name", ""), s.store.activeName) << c.what;
    EXPECT_EQ(file.value("formatVersion", 0), 1) << c.what;
  }
}

TEST(LedStore, ImportTakesBareRigsOnly) {
  LsSetup s;
  s.store.open(s.tree);
  struct Case {
    const char* what;
    const char* text;
    bool ok;
  };
  const Case cases[] = {
      {"empty lists", R"({"formatVersion":1,"fixtures":[],"chains":[],"controllers":[]})", true},
      {"fixtures as an object", R"({"formatVersion":1,"fixtures":{},"chains":[],"controllers":[]})", false},
      {"no chains", R"({"formatVersion":1,"fixtures":[],"controllers":[]})", false},
      {"a list", R"([1,2])", false},
  };
  int n = 0;
  for (const Case& c : cases) {
    const std::string path = (s.dir.path() / ("in" + std::to_string(n++) + ".json")).string();
    std::ofstream(path) << c.text;
    const auto out = s.store.importSet(path);
    EXPECT_EQ(out.ok, c.ok) << c.what << ": " << out.message;
  }
}

TEST(LedStore, SavesOnlyWhenTheRigMoves) {
  LsSetup s;
  led_ent::rigToTree(s.tree, lsRig(2));
  s.store.switchToNewSet(s.tree, "rig");
  const std::string slug = s.store.activeSlug;
  const auto file = s.folder / (slug + ".json");
  double now = 10;
  auto settle = [&] {
    for (int i = 0; i < 5; ++i) s.hub.tickAll(s.tree, now += 0.6);
  };
  settle();
  const auto stamp = std::filesystem::last_write_time(file);
  s.tree.setFloat(parse("led/master"), 0.25f);
  settle();
  EXPECT_EQ(std::filesystem::last_write_time(file), stamp) << "a look setting is no rig edit";
  led_ent::rigToTree(s.tree, lsRig(4));
  settle();
  EXPECT_EQ(s.read(slug)["fixtures"].size(), 4u);
}

// led/rig written from outside: the logic part saves the old rig and loads the named one.
TEST(LedStore, TheLogicFollowsTheActiveSlug) {
  LsSetup s;
  s.put("b", zorp::led::writeRig(lsRig(1)).dump());
  led_ent::LedOptions options;
  options.sinkFactory = [](const std::string&) { return std::unique_ptr<led_ent::LedSink>(); };
  ovrak::LedLogic logic(options);
  logic.registerStores(s.hub);
  led_ent::rigToTree(s.tree, lsRig(3));
  s.tree.setText(parse("led/rig"), "");
  ovrak::LogicCtx ctx;
  ctx.tree = &s.tree;
  logic.start(ctx);
  logic.rigStore().switchToNewSet(s.tree, "a");
  EXPECT_EQ(logic.rigStore().activeSlug, "a");
  led_ent::rigToTree(s.tree, lsRig(2));

  ctx.dt = 0.02f;
  s.tree.setText(parse("led/rig"), "b");
  logic.tick(ctx);
  EXPECT_EQ(logic.rigStore().activeSlug, "b");
  EXPECT_EQ(s.fixtures(), 1);
  EXPECT_EQ(s.read("a")["fixtures"].size(), 2u) << "the old rig saved before the switch";
  logic.tick(ctx);
  EXPECT_EQ(logic.currentPlan()->rig.fixtures.size(), 1u);

  s.tree.setText(parse("led/rig"), "");
  logic.tick(ctx);
  EXPECT_EQ(logic.rigStore().activeSlug, "");
  EXPECT_EQ(s.fixtures(), 0);
  logic.stop(ctx);
}

}  // namespace
