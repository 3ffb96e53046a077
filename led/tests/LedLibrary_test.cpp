#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include <nlohmann/json.hpp>

#include "LedCommandHarness.h"
#include "LedRigFixtures.h"
#include "TempFolder.h"
#include "ovrak/StateTree.h"
#include "ovrak/led/Importers.h"
#include "ovrak/led/LedLibrary.h"
#include "ovrak/led/RigJson.h"

namespace {

using Kind = ovrak::LedLibrary::Kind;
namespace fs = std::filesystem;

void llbWrite(const fs::path& file, const std::string& text) {
  fs::create_directories(file.parent_path());
  std::ofstream(file, std::ios::binary) << text;
}

std::string llbRead(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

nlohmann::json llbType(const std::string& name) {
  zorp::led::PixelType t = zorp::led::builtinPixelTypesCached().front();
  t.name = name;
  return zorp::led::writePixelType(t);
}

nlohmann::json llbModel(const std::string& name) {
  zorp::led::Model m = ovrak::test::ledStrip(1, 10).inlineModel;
  m.name = name;
  return zorp::led::writeModel(m);
}

struct LlbLibrary {
  ovrak::test::TempFolder dir;
  ovrak::LedLibrary library;
  LlbLibrary() { library.path = dir.path().string(); }
  fs::path at(const std::string& sub) const { return dir.path() / sub; }
};

std::vector<std::pair<Kind, std::string>> llbUserIds(const ovrak::LedLibrary& l) {
  std::vector<std::pair<Kind, std::string>> out;
  for (const auto& e : l.entries)
    if (!e.builtin) out.emplace_back(e.kind, e.id);
  return out;
}

TEST(LedLibrary, RescanReadsEachKindsFolderAndSkipsWhatDoesNotRead) {
  LlbLibrary s;
  llbWrite(s.at("types/a.json"), llbType("Neon").dump());
  llbWrite(s.at("types/b.JSON"), llbType("Upper").dump());
  llbWrite(s.at("types/c.json"), llbType("WS2812B").dump());  // a built-in's name
  llbWrite(s.at("types/notes.txt"), llbType("Text").dump());
  fs::create_directories(s.at("types/dir.json"));
  llbWrite(s.at("types/array.json"), "[1, 2]");
  llbWrite(s.at("types/comment.json"), "// old\n" + llbType("Commented").dump());
  llbWrite(s.at("types/.json"), llbType("Nameless").dump());
  llbWrite(s.at("models/arc.json"), llbModel("Arc").dump());
  llbWrite(s.at("models/plain.json"), llbModel("").dump());
  llbWrite(s.at("kits/stage.json"), R"({"kind": "led-kit", "name": "Stage"})");
  llbWrite(s.at("kits/bare.json"), R"({"kind": "led-kit"})");
  llbWrite(s.at("kits/rig.json"), R"({"kind": "rig", "name": "No kit"})");
  zorp::led::Profile profile = zorp::led::builtinProfilesCached().front();
  profile.name = "My node";
  llbWrite(s.at("controllers/p.json"), zorp::led::writeProfile(profile).dump());

  EXPECT_TRUE(s.library.rescan());
  using V = std::vector<std::pair<Kind, std::string>>;
  EXPECT_EQ(llbUserIds(s.library), (V{{Kind::Types, "a"}, {Kind::Types, "c"}, {Kind::Models, "arc"},
                                      {Kind::Models, "plain"}, {Kind::Controllers, "p"}, {Kind::Kits, "bare"},
                                      {Kind::Kits, "stage"}}));
  ASSERT_GE(s.library.lists.pixelTypes.size(), 3u);
  EXPECT_EQ(s.library.lists.pixelTypes[1].name, "WS2812B") << "the user's type comes before the built-in";
  EXPECT_EQ(s.library.lists.pixelTypes.size(), 2 + zorp::led::builtinPixelTypesCached().size());
  EXPECT_EQ(s.library.lists.models.size(), 2u);
  EXPECT_EQ(s.library.lists.profiles.front().name, "My node");

  ovrak::StateTree tree;
  ovrak::schema::declareLed(tree);
  s.library.publishLists(tree);
  EXPECT_EQ(tree.findProp(ovrak::paths::parse("led/library/models"))->sval, "Arc\nplain");
  EXPECT_EQ(tree.findProp(ovrak::paths::parse("led/library/kits"))->sval, "bare\nstage");
  const std::string types = tree.findProp(ovrak::paths::parse("led/library/types"))->sval;
  EXPECT_EQ(types.rfind("a\nc\nWS2811\n", 0), 0u) << types;
  EXPECT_NE(types.find("\nWS2812B"), std::string::npos);

  const std::uint64_t generation = s.library.generation;
  EXPECT_FALSE(s.library.rescan());
  EXPECT_EQ(s.library.generation, generation);
}

TEST(LedLibrary, WritesNewFilesOnlyAndAnswersEachCase) {
  LlbLibrary s;
  struct Step {
    Kind kind;
    const char* name;
    bool ok;
    const char* id;
  };
  for (const Step& step : {Step{Kind::Types, "Spot", true, "spot"}, Step{Kind::Types, "Spot", true, "spot-2"},
                           Step{Kind::Models, "", true, "models"}}) {
    const auto out = s.library.writeItem(step.kind, step.name,
                                         step.kind == Kind::Models ? llbModel(step.name) : llbType(step.name));
    EXPECT_EQ(out.ok, step.ok) << step.name;
    EXPECT_EQ(out.id, step.id);
    EXPECT_EQ(out.message, "");
  }
  EXPECT_EQ(llbRead(s.at("types/spot-2.json")), llbType("Spot").dump(2));
  EXPECT_EQ(llbUserIds(s.library).size(), 3u) << "the rescan came at once";

  const auto kit = s.library.saveKit("Stage left", R"({"kind": "led-kit", "name": "Stage left"})"_json);
  EXPECT_EQ(kit.message, "saved kit 'Stage left' as stage-left");
  ASSERT_TRUE(s.library.loadKitFile("Stage left"));
  EXPECT_EQ(s.library.loadKitFile("stage-left")->at("name"), "Stage left");
  EXPECT_FALSE(s.library.loadKitFile("../types/spot"));
  EXPECT_EQ(s.library.saveModel("Arc", llbModel("Arc")).message, "saved model 'Arc' as arc");

  llbWrite(s.at("controllers"), "a file where the folder should be");
  const auto blocked = s.library.writeItem(Kind::Controllers, "Node", R"({"name": "Node"})"_json);
  EXPECT_FALSE(blocked.ok);
  EXPECT_EQ(blocked.message, "could not write " + s.at("controllers").string() + "/node.json");

  ovrak::LedLibrary none;
  EXPECT_EQ(none.writeItem(Kind::Types, "Spot", llbType("Spot")).message, "the library has no directory");
  EXPECT_EQ(none.lists.pixelTypes, zorp::led::builtinPixelTypesCached());
  EXPECT_FALSE(none.loadKitFile("stage-left"));
}

TEST(LedLibrary, ExportsBuiltInsAndUserItems) {
  LlbLibrary s;
  s.library.writeItem(Kind::Models, "Arc", llbModel("Arc"));
  const std::string target = s.at("out.json").string();
  struct Case {
    const char* name;
    std::optional<Kind> kind;
    std::string target;
    bool ok;
    std::string message;
  };
  const Case cases[] = {
      {"WS2812B", std::nullopt, target, true, "exported types 'WS2812B' to " + target},
      {"arc", Kind::Models, target, true, "exported models 'Arc' to " + target},
      {"Arc", std::nullopt, target, true, "exported models 'Arc' to " + target},
      {"arc", Kind::Kits, target, false, "no library item 'arc'"},
      {"Nothing", std::nullopt, target, false, "no library item 'Nothing'"},
      {"arc", std::nullopt, "", false, "no target path"},
  };
  for (const Case& c : cases) {
    const auto out = s.library.exportItem(c.name, c.kind, c.target);
    EXPECT_EQ(out.ok, c.ok) << c.name;
    EXPECT_EQ(out.message, c.message) << c.name;
  }
  EXPECT_EQ(nlohmann::json::parse(llbRead(target)), llbModel("Arc"));
  s.library.exportItem("WS2812B", Kind::Types, target);
  const auto& builtins = zorp::led::builtinPixelTypesCached();
  const auto ws = std::find_if(builtins.begin(), builtins.end(), [](const auto& t) { return t.name == "WS2812B"; });
  ASSERT_NE(ws, builtins.end());
  EXPECT_EQ(nlohmann::json::parse(llbRead(target)), zorp::led::writePixelType(*ws));
}

TEST(LedLibrary, TheTickRescansWhenAFolderMovesAtMostOnceASecond) {
  LlbLibrary s;
  s.library.rescan();
  EXPECT_EQ(s.library.stamp, (std::vector<std::int64_t>{-1, -1, -1, -1}));
  ovrak::StateTree tree;
  s.library.tick(tree, 10.0);
  const std::uint64_t generation = s.library.generation;
  llbWrite(s.at("models/arc.json"), llbModel("Arc").dump());
  s.library.tick(tree, 10.5);
  EXPECT_EQ(s.library.generation, generation) << "checked at most once a second";
  s.library.tick(tree, 11.0);
  EXPECT_EQ(s.library.generation, generation + 1);
  EXPECT_NE(s.library.stamp[1], -1);
  ASSERT_EQ(s.library.lists.models.size(), 1u);
}

// The LED logic's library: the store hub's "led" folder, its lists in the tree, and rig names resolve in it.
TEST(LedLibrary, TheLogicPublishesAndResolvesAgainstIt) {
  ovrak::test::LcSetup s;
  EXPECT_EQ(s.logic->itemLibrary().path, s.dir.path().string() + "/led");
  const auto out = s.logic->itemLibrary().writeItem(Kind::Types, "Neon strip", llbType("Neon strip"));
  ASSERT_TRUE(out.ok) << out.message;
  s.logic->tick(s.ctx);
  EXPECT_EQ(s.text("led/library/types").rfind("neon-strip\n", 0), 0u);
  EXPECT_TRUE(s.logic->currentPlan()->library.pixelTypes.front().name == "Neon strip") << "the plan was baked again";
  zorp::led::Rig rig;
  EXPECT_TRUE(rig.findPixelType(s.logic->library(), "Neon strip"));
}

}  // namespace

namespace {

// Fixtures Arc (4), a nameless one (5), one of the rig's model Bar (6) and one whose model is gone (7);
// a chain over 4 and 5, a group over 4 and 6; fixture 4 placed at (2, 3) in mapping 0.
void llbRig(ovrak::test::LcSetup& s) {
  zorp::led::Rig rig;
  rig.fixtures = {ovrak::test::ledStrip(4, 10), ovrak::test::ledStrip(5, 10), ovrak::test::ledStrip(6, 4),
                  ovrak::test::ledStrip(7, 4)};
  rig.fixtures[0].name = "Arc";
  rig.fixtures[1].name = "";
  zorp::led::Model bar = rig.fixtures[2].inlineModel;
  bar.name = "Bar";
  rig.models.push_back(bar);
  rig.fixtures[2].hasInlineModel = false;
  rig.fixtures[2].model = "Bar";
  rig.fixtures[3].hasInlineModel = false;
  rig.fixtures[3].model = "Gone";
  rig.controllers.push_back(ovrak::test::ledController(1, "generic-artnet", 1));
  rig.patchFixture(4, 1, 0);
  rig.patchFixture(5, 1, 0);
  zorp::led::Group g;
  g.id = 1;
  g.name = "G";
  g.members = {{4, 0, -1}, {6, 0, 2}};
  rig.groups.push_back(g);
  led_ent::rigToTree(s.tree, rig);
  for (const auto& [key, v] : {std::pair<const char*, float>{"count", 1}, {"0/fixture", 4}, {"0/x", 2}, {"0/y", 3}})
    s.tree.ensureProp(ovrak::paths::parse(std::string("mapping/0/fixtures/") + key), ovrak::PropType::Float).fval = v;
  s.logic->tick(s.ctx);
}

TEST(LedLibraryCommands, KitSave) {
  ovrak::test::LcSetup s;
  llbRig(s);
  s.tree.setFloat(ovrak::paths::parse("led/mode"), 2);  // Live: the live lock does not hold a kit save back
  auto args = [](const char* ranges, const char* name) {
    return [=](ovrak::test::LcSetup& x) {
      x.arg("ledRanges", ranges);
      x.arg("ledName", name);
    };
  };
  ovrak::test::lcRunSteps(
      s, {
             {"no ranges", args("", "Stage"), "ledKitSave", false, "name the kit's fixtures in ledRanges"},
             {"empty list", args("[]", "Stage"), "ledKitSave", false, "name the kit's fixtures in ledRanges"},
             {"unknown fixture", args("[[4], [9]]", "Stage"), "ledKitSave", false, "no fixture with id 9"},
             {"not ranges", args("{}", "Stage"), "ledKitSave", false,
              "ranges must be a JSON array of [fixtureId, from, to]"},
             {"two ranges of 4 and fixture 6", args("[[4, 0, 10], [4, 20, 30], [6]]", "Stage left"), "ledKitSave",
              true, "saved kit 'Stage left' as stage-left"},
             {"again", args("[[5]]", "Stage left"), "ledKitSave", true, "saved kit 'Stage left' as stage-left-2"},
             {"no name", args("[[5]]", ""), "ledKitSave", true, "saved kit 'Kit' as kit"},
         });
  EXPECT_EQ(s.text("led/commands/ledCreated"), "kit");
  const auto doc = s.logic->itemLibrary().loadKitFile("stage-left");
  ASSERT_TRUE(doc);
  zorp::led::Messages messages;
  const auto kit = zorp::led::readKit(*doc, messages);
  ASSERT_TRUE(kit) << (messages.empty() ? "" : messages.front());
  EXPECT_EQ(kit->rig.name, "Stage left");
  ASSERT_EQ(kit->rig.fixtures.size(), 2u);
  EXPECT_EQ(kit->rig.fixtures[0].id, 4);
  EXPECT_EQ(kit->rig.fixtures[1].model, "Bar");
  ASSERT_EQ(kit->rig.models.size(), 1u);
  EXPECT_EQ(kit->rig.models[0].name, "Bar");
  ASSERT_EQ(kit->placements.size(), 1u) << "fixture 6 is placed nowhere";
  EXPECT_EQ(kit->placements[0].fixture, 4);
  EXPECT_EQ(kit->placements[0].transform.x, 2);
  EXPECT_EQ(kit->placements[0].transform.y, 3);
  ASSERT_EQ(kit->rig.chains.size(), 1u);
  EXPECT_EQ(kit->rig.chains[0].ranges, (std::vector<zorp::led::FixtureRange>{{4, 0, -1}}));
  ASSERT_EQ(kit->rig.groups.size(), 1u);
  EXPECT_EQ(kit->rig.groups[0].members.size(), 2u);
  EXPECT_EQ(kit, zorp::led::readKit(zorp::led::writeKit(*kit), messages)) << "the file form reads back";
  EXPECT_EQ(s.text("led/library/kits"), "kit\nstage-left-2\nstage-left") << "files in path order";
}

std::vector<std::string> llbGroupNames(const zorp::led::Rig& rig) {
  std::vector<std::string> names;
  for (const auto& g : rig.groups) names.push_back(g.name);
  return names;
}

TEST(LedLibraryCommands, KitDropCarriesPlacementsChainsAndGroups) {
  ovrak::test::LcSetup s;
  s.fire("ledRigNew");
  llbRig(s);
  ovrak::test::lcMappingCommand(s);
  s.arg("ledRanges", "[[4], [6]]");
  s.arg("ledName", "Stage left");
  ASSERT_TRUE(s.fire("ledKitSave").first);
  const auto rigNow = [&s] { return *led_ent::rigFromTree(s.tree); };
  const zorp::led::Rig before = rigNow();
  auto drop = [](const char* slug, float slot, float controller, float port) {
    return [=](ovrak::test::LcSetup& x) {
      x.arg("ledSlug", slug);
      x.arg("mappingSlot", slot);
      x.arg("mappingX", 10.f);
      x.arg("ledController", controller);
      x.arg("ledPort", port);
    };
  };
  ovrak::test::lcRunSteps(
      s, {
             {"no slug", drop("", 0, 0, 0), "ledKitDrop", false, "no kit ''"},
             {"no such kit", drop("nope", 0, 0, 0), "ledKitDrop", false, "no kit 'nope'"},
             {"a port the controller lacks", drop("stage-left", 0, 0, 3), "ledKitDrop", false,
              "controller 'node 1' has no port 3"},
             {"no controller there", drop("stage-left", 0, 4, 0), "ledKitDrop", false, "no controller 4 (the rig has 1)"},
         });
  EXPECT_EQ(rigNow(), before) << "a refused drop changes nothing";
  ovrak::test::lcRunSteps(s, {{"placed and chained", drop("stage-left", 0, 0, 0), "ledKitDrop", true,
                               "dropped kit 'stage-left': 2 fixtures, chained on port 1, placed in Mapping 1"}});
  zorp::led::Rig after = rigNow();
  ASSERT_EQ(after.fixtures.size(), 6u);
  EXPECT_EQ(after.fixtures[4].id, 8);
  EXPECT_EQ(after.fixtures[4].name, "Arc");
  EXPECT_EQ(after.fixtures[5].model, "Bar");
  EXPECT_EQ(after.models.size(), 1u) << "the rig's own model of the same name wins";
  EXPECT_EQ(llbGroupNames(after), (std::vector<std::string>{"G", "G 2", "Stage left"}));
  EXPECT_EQ(after.groups[1].members, (std::vector<zorp::led::FixtureRange>{{8, 0, -1}, {9, 0, 2}}));
  EXPECT_EQ(after.groups[2].members, (std::vector<zorp::led::FixtureRange>{{8, 0, -1}, {9, 0, -1}}));
  EXPECT_EQ(after.chains[0].ranges,
            (std::vector<zorp::led::FixtureRange>{{4, 0, -1}, {5, 0, -1}, {8, 0, -1}, {9, 0, -1}}));
  EXPECT_EQ(s.text("mapping/commands/mappingPlacements"),
            "[[8,12.0,3.0,0.0,1.0,1.0,0],[9,10.0,0.0,0.0,1.0,1.0,0]]")
      << "kit placements moved by the drop point; an unplaced kit fixture at the point itself";
  EXPECT_EQ(s.text("led/look/0/group"), "Stage left");

  ovrak::test::lcRunSteps(s, {{"unplaced, unchained", drop("stage-left", -1, -1, 0), "ledKitDrop", true,
                               "dropped kit 'stage-left': 2 fixtures, unplaced"}});
  after = rigNow();
  EXPECT_EQ(llbGroupNames(after), (std::vector<std::string>{"G", "G 2", "Stage left", "G 3", "Stage left 2"}));
  EXPECT_EQ(after.chains.size(), 1u);

  // A rig with no room for groups still takes the fixtures, and gives no look slot.
  for (std::int32_t i = static_cast<std::int32_t>(after.groups.size()); i < zorp::led::kMaxGroups; ++i) {
    zorp::led::Group g;
    g.id = 100 + i;
    g.name = "full " + std::to_string(i);
    after.groups.push_back(g);
  }
  led_ent::rigToTree(s.tree, after);
  s.logic->tick(s.ctx);
  s.tree.setText(ovrak::paths::parse("led/look/1/group"), "");
  ovrak::test::lcRunSteps(s, {{"groups full", drop("stage-left", -1, -1, 0), "ledKitDrop", true,
                               "dropped kit 'stage-left': 2 fixtures, unplaced"}});
  EXPECT_EQ(rigNow().groups.size(), static_cast<std::size_t>(zorp::led::kMaxGroups));
  EXPECT_EQ(rigNow().fixtures.size(), 10u);
  EXPECT_EQ(s.text("led/look/1/group"), "");
}

TEST(LedLibraryCommands, ModelSaveExportAndRescan) {
  ovrak::test::LcSetup s;
  llbRig(s);
  ASSERT_TRUE(s.logic->itemLibrary().writeItem(Kind::Models, "Arc", llbModel("Arc")).ok);
  auto model = [](int fixture, const char* name) {
    return [=](ovrak::test::LcSetup& x) {
      x.arg("ledFixture", static_cast<float>(fixture));
      x.arg("ledName", name);
    };
  };
  const std::string target = (s.dir.path() / "out.json").string();
  auto exportArgs = [target](const char* slug, const char* kind) {
    return [=](ovrak::test::LcSetup& x) {
      x.arg("ledSlug", slug);
      x.arg("ledLibraryKind", kind);
      x.arg("ledPath", target);
    };
  };
  ovrak::test::lcRunSteps(
      s, {
             {"slot -1", model(-1, ""), "ledModelSave", false, "no fixture in slot -1"},
             {"slot 4", model(4, ""), "ledModelSave", false, "no fixture in slot 4"},
             {"Arc is taken", model(0, ""), "ledModelSave", true, "saved model 'Arc 2' as arc-2"},
             {"so is Arc 2", model(0, ""), "ledModelSave", true, "saved model 'Arc 3' as arc-3"},
             {"nameless fixture", model(1, ""), "ledModelSave", true, "saved model 'Model' as model"},
             {"Bar is the rig's", model(2, "Bar"), "ledModelSave", true, "saved model 'Bar 2' as bar-2"},
             {"model gone", model(3, "X"), "ledModelSave", false, "the fixture's model is missing: nothing to save"},
             {"capital kind means none", exportArgs("arc-3", "Models"), "ledLibraryExport", true,
              "exported models 'Arc 3' to " + target},
             {"kit kind", exportArgs("arc-3", "kits"), "ledLibraryExport", false, "no library item 'arc-3'"},
             {"rescan", [](ovrak::test::LcSetup&) {}, "ledLibraryRescan", true, "library rescanned"},
         });
  EXPECT_EQ(s.text("led/commands/ledCreated"), "bar-2");
  EXPECT_EQ(nlohmann::json::parse(llbRead(target)).at("name"), "Arc 3");
}

}  // namespace

namespace {

TEST(LedLibraryImport, EachRouteAndItsRefusals) {
  LlbLibrary s;
  const fs::path in = s.at("in");
  nlohmann::json neon = llbType("Neon strip");
  nlohmann::json both = neon;
  both["protocols"] = nlohmann::json::array();
  zorp::led::Profile profile = zorp::led::builtinProfilesCached().front();
  profile.name = "My node";
  nlohmann::json unnamedPoints = {{"kind", "points"}, {"points", {{0, 0}, {1, 0}}}};
  struct Case {
    const char* file;
    std::string content;
    std::optional<Kind> kind;
    bool ok;
    std::string message;  // "@" stands for the file's path
    std::string id;
  };
  const Case cases[] = {
      {"neon.json", neon.dump(), std::nullopt, true, "imported types 'Neon strip' as neon-strip", "neon-strip"},
      {"neon.json", neon.dump(), Kind::Types, true, "imported types 'Neon strip' as neon-strip-2", "neon-strip-2"},
      {"both.json", both.dump(), std::nullopt, true, "imported controllers 'Neon strip' as neon-strip", "neon-strip"},
      {"node.json", zorp::led::writeProfile(profile).dump(), std::nullopt, true,
       "imported controllers 'My node' as my-node", "my-node"},
      {"dots.json", unnamedPoints.dump(), std::nullopt, true, "imported models 'dots' as dots", "dots"},
      {"kit.json", R"({"kind": "led-kit"})", std::nullopt, true, "imported kits 'kit' as kit", "kit"},
      {"kit2.json", R"({"kind": "led-kit"})", Kind::Kits, true, "imported kits 'kit' as kit-2", "kit-2"},
      {"rig.json", R"({"kind": "rig", "name": "R"})", Kind::Kits, false,
       "not a readable kits file: not a kit file (kind is not \"led-kit\")", ""},
      {"ofl.json", R"({"modes": [], "availableChannels": {}})", std::nullopt, false,
       "an Open Fixture Library file this build cannot read", ""},
      {"modes.json", R"({"modes": [], "name": "x"})", std::nullopt, false,
       "not a pixel type, model, kit, profile or OFL fixture: @", ""},
      {"list.json", "[1, 2]", std::nullopt, false, "not a JSON file: @", ""},
      {"comment.json", "// x\n" + neon.dump(), std::nullopt, false, "not a JSON file: @", ""},
      {"text.json", "hello", std::nullopt, false, "not a JSON file: @", ""},
      {"points.csv", "x,y\n0,0\n1,0.5,2\n", std::nullopt, true, "imported 1 model from points.csv: points", "points"},
      {"SHOUT.CSV", "0,0\nbad\n", Kind::Models, true,
       "imported 1 model from SHOUT.CSV: shout (line 2: not x,y or x,y,z)", "shout"},
      {"typed.csv", "0,0\n", Kind::Types, false, "not a JSON file: @", ""},
      {"empty.csv", "x,y\n\n# none\n", std::nullopt, false, "no points in @", ""},
      {"junk.csv", "a\nb\n", std::nullopt, false, "no points in @: line 2: not x,y or x,y,z", ""},
  };
  for (const Case& c : cases) {
    const fs::path file = in / c.file;
    llbWrite(file, c.content);
    const auto out = s.library.importFile(file.string(), c.kind);
    std::string want = c.message;
    if (const auto at = want.find('@'); at != std::string::npos) want.replace(at, 1, file.string());
    EXPECT_EQ(out.ok, c.ok) << c.file;
    EXPECT_EQ(out.message.rfind(want, 0), 0u) << c.file << ": " << out.message;
    EXPECT_EQ(out.id, c.id) << c.file;
  }
  EXPECT_EQ(s.library.importFile((in / "missing.csv").string(), std::nullopt).message,
            "cannot read " + (in / "missing.csv").string());
  ASSERT_EQ(s.library.lists.models.size(), 3u);
  const zorp::led::Model& points = s.library.lists.models[1];
  EXPECT_EQ(points.name, "points");
  EXPECT_EQ(points.kind, 2);
  EXPECT_EQ(points.pixelType, "WS2812B");
  ASSERT_EQ(points.points.size(), 2u);
  EXPECT_TRUE(points.points[1].hasZ);
  EXPECT_EQ(points.points[1].z, 2);
  EXPECT_EQ(s.library.lists.pixelTypes[0].name, "Neon strip");
  EXPECT_EQ(s.library.lists.pixelTypes[1].name, "Neon strip") << "imported twice, listed twice";
}

TEST(LedLibraryImport, CsvPointsAreCappedAndNamed) {
  std::string text;
  for (int i = 0; i < zorp::led::kMaxCsvPoints + 5; ++i) text += std::to_string(i) + ", -" + std::to_string(i) + "\r\n";
  zorp::led::Messages messages;
  const auto points = zorp::led::readCsvPoints(text, messages);
  ASSERT_EQ(points.size(), static_cast<std::size_t>(zorp::led::kMaxCsvPoints));
  EXPECT_EQ(points.back().y, -(zorp::led::kMaxCsvPoints - 1));
  EXPECT_EQ(messages, zorp::led::Messages{"more than 4096 points; the rest dropped"});
  messages.clear();
  EXPECT_TRUE(zorp::led::readCsvPoints("1,2,3,4\n1,nan\n1,1e400\n", messages).empty());
  EXPECT_EQ(messages.size(), 2u) << "the first line may be a header";
}

TEST(LedLibraryCommands, ImportNamesItsKindExactly) {
  ovrak::test::LcSetup s;
  const fs::path file = s.dir.path() / "neon.json";
  llbWrite(file, llbType("Neon").dump());
  auto args = [&file](const char* kind) {
    return [=](ovrak::test::LcSetup& x) {
      x.arg("ledPath", file.string());
      x.arg("ledLibraryKind", kind);
    };
  };
  ovrak::test::lcRunSteps(s, {
                                 {"capital kind", args("Models"), "ledLibraryImport", false,
                                  "unknown library kind 'Models' (types, models, kits, controllers)"},
                                 {"no kind", args(""), "ledLibraryImport", true, "imported types 'Neon' as neon"},
                                 {"as a type", args("type"), "ledLibraryImport", true, "imported types 'Neon' as neon-2"},
                             });
  EXPECT_EQ(s.text("led/commands/ledCreated"), "neon-2");
}

}  // namespace
