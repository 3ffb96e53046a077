#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>

#include <nlohmann/json.hpp>

#include "LedRigFixtures.h"
#include "TempFolder.h"
#include "ovrak/Keys.h"
#include "ovrak/StateTree.h"
#include "ovrak/led/LedLibrary.h"
#include "ovrak/led/LedLibraryView.h"
#include "ovrak/led/LedLogic.h"
#include "ovrak/led/RigJson.h"

namespace {

using Kind = ovrak::LedLibrary::Kind;
using ovrak::paths::parse;

// A library with the model Strip-1m, the kits stage-left (3 fixtures, two placed, one on a missing model)
// and duo (1 fixture, 2 groups), and a rig folder of two saved rigs that use Strip-1m on three fixtures each.
struct LvtSetup {
  ovrak::test::TempFolder dir;
  ovrak::LedLibrary library;
  std::string rigs = (dir.path() / "rigs").string();
  ovrak::StateTree tree;
  led_ent::LedLibraryView view;

  LvtSetup() {
    library.path = (dir.path() / "library").string();
    zorp::led::Model strip = ovrak::test::ledStrip(1, 60).inlineModel;
    strip.name = "Strip-1m";
    EXPECT_TRUE(library.writeItem(Kind::Models, strip.name, zorp::led::writeModel(strip)).ok);
    zorp::led::Kit stage;
    stage.rig.name = "Stage left";
    for (std::int32_t id : {1, 2, 3}) {
      zorp::led::Fixture f = ovrak::test::ledStrip(id, 10);
      f.hasInlineModel = false;
      f.model = id == 3 ? "Gone" : "Strip-1m";
      stage.rig.fixtures.push_back(f);
    }
    stage.placements = {{1, {0, 0, 0, 1, 1, false}}, {2, {5, 1, 90, 1, 1, false}}};
    EXPECT_TRUE(library.saveKit("stage left", zorp::led::writeKit(stage)).ok);
    zorp::led::Kit duo;
    duo.rig.name = "Duo";
    duo.rig.fixtures.push_back(ovrak::test::ledStrip(1, 4));
    duo.rig.groups.resize(2);
    duo.rig.groups[1].id = 1;
    EXPECT_TRUE(library.saveKit("duo", zorp::led::writeKit(duo)).ok);
    for (const char* name : {"a", "b"}) {
      zorp::led::Rig rig;
      rig.name = name;
      for (std::int32_t id : {1, 2, 3}) {
        zorp::led::Fixture f = ovrak::test::ledStrip(id, 10);
        f.hasInlineModel = false;
        f.model = "Strip-1m";
        rig.fixtures.push_back(f);
      }
      rig.controllers.push_back(ovrak::test::ledController(1, "generic-artnet", 1));
      lvtWrite(std::string(name) + ".json", zorp::led::writeRig(rig).dump());
    }
    lvtWrite("notes.txt", "not a rig");
    lvtWrite("broken.json", "{");
    ovrak::schema::declareLed(tree);
  }
  void lvtWrite(const std::string& file, const std::string& text) const {
    std::filesystem::create_directories(rigs);
    std::ofstream(std::filesystem::path(rigs) / file, std::ios::binary) << text;
  }
  nlohmann::json items() const { return nlohmann::json::parse(tree.findProp(parse("led/library/items"))->sval); }
  const nlohmann::json* item(const nlohmann::json& all, const char* kind, const char* slug) const {
    for (const auto& i : all)
      if (i["kind"] == kind && i["slug"] == slug) return &i;
    return nullptr;
  }
  std::string preview() const { return tree.findProp(parse("led/library/preview"))->sval; }
};

TEST(LedLibraryView, ItemsCountTheSavedRigsThatUseThem) {
  LvtSetup s;
  s.view.update(s.tree, s.library, s.rigs, 0);
  const nlohmann::json all = s.items();
  ASSERT_EQ(all.size(), s.library.entries.size());
  const auto* strip = s.item(all, "models", "strip-1m");
  ASSERT_TRUE(strip);
  EXPECT_EQ((*strip)["usedBy"], 2) << "two rigs, three fixtures each";
  EXPECT_EQ((*strip)["summary"], "Path \xC2\xB7 60 px \xC2\xB7 WS2811");
  EXPECT_EQ((*strip)["builtin"], false);
  const auto* ws = s.item(all, "types", "WS2811");
  ASSERT_TRUE(ws);
  EXPECT_EQ((*ws)["usedBy"], 2) << "through the model's pixel type";
  const auto* grb = s.item(all, "types", "WS2812B");
  ASSERT_TRUE(grb);
  EXPECT_EQ((*grb)["usedBy"], 0);
  EXPECT_EQ((*grb)["builtin"], true);
  EXPECT_EQ((*grb)["summary"], "GRB \xC2\xB7 3 ch");
  const auto* artnet = s.item(all, "controllers", "generic-artnet");
  ASSERT_TRUE(artnet);
  EXPECT_EQ((*artnet)["usedBy"], 2);
  const auto* stage = s.item(all, "kits", "stage-left");
  ASSERT_TRUE(stage);
  EXPECT_EQ((*stage)["usedBy"], -1);
  EXPECT_EQ((*stage)["summary"], "3 fixtures");
  EXPECT_EQ((*s.item(all, "kits", "duo"))["summary"], "1 fixture \xC2\xB7 2 groups");
  EXPECT_EQ(all[0].dump().rfind(R"({"builtin":)", 0), 0u) << "keys in order, compact";

  // A third rig saved is seen once the folder's time moves and a second has passed.
  zorp::led::Rig third;
  zorp::led::Fixture f = ovrak::test::ledStrip(1, 10);
  f.hasInlineModel = false;
  f.model = "Strip-1m";
  third.fixtures.push_back(f);
  s.lvtWrite("c.json", zorp::led::writeRig(third).dump());
  // The folder's time as a later save leaves it, past the coarse clock of the file system.
  std::filesystem::last_write_time(s.rigs, std::filesystem::last_write_time(s.rigs) + std::chrono::seconds(2));
  s.view.update(s.tree, s.library, s.rigs, 0.5);
  EXPECT_EQ((*s.item(s.items(), "models", "strip-1m"))["usedBy"], 2) << "the folder is looked at once a second";
  s.view.update(s.tree, s.library, s.rigs, 1.0);
  EXPECT_EQ((*s.item(s.items(), "models", "strip-1m"))["usedBy"], 3);
}

TEST(LedLibraryView, StrokesAreThinnedKeepingTheEnds) {
  struct Case {
    std::size_t n, points;
    std::size_t secondIndex;  // which position the second point is
  };
  for (const Case c : {Case{5000, 1668, 3}, Case{2048, 2048, 1}, Case{2049, 1025, 2}, Case{1, 1, 0}, Case{0, 0, 0}}) {
    std::vector<zorp::led::ModelPoint> positions(c.n);
    for (std::size_t i = 0; i < c.n; ++i) positions[i].x = double(i);
    nlohmann::json points = {{-1, -1}}, strokes = nlohmann::json::array();
    led_ent::appendStroke(points, strokes, positions);
    EXPECT_EQ(strokes, nlohmann::json({{1, c.points}})) << c.n;
    ASSERT_EQ(points.size(), c.points + 1) << c.n;
    if (c.n > 1) {
      EXPECT_EQ(points[2][0], double(c.secondIndex)) << c.n;
      EXPECT_EQ(points.back()[0], double(c.n - 1)) << c.n << ": the last point is kept";
    }
  }
}

TEST(LedLibraryView, PreviewFollowsTheSelection) {
  LvtSetup s;
  const auto select = [&s](const char* text) {
    s.tree.ensureProp(parse("ui/led/library/selected"), ovrak::PropType::Text).sval = text;
    s.view.update(s.tree, s.library, s.rigs, 0);
    return s.preview();
  };
  const nlohmann::json stage = nlohmann::json::parse(select("kits/stage-left"));
  EXPECT_EQ(stage["key"], "kits/stage-left");
  ASSERT_EQ(stage["strokes"].size(), 2u) << "the fixture on a missing model draws nothing";
  EXPECT_EQ(stage["strokes"][1][0], 60);
  EXPECT_EQ(stage["points"].size(), 120u);
  EXPECT_NEAR(stage["points"][60][0].get<double>(), 5, 1e-9) << "the second fixture placed at (5, 1), turned";
  const nlohmann::json model = nlohmann::json::parse(select("models/strip-1m"));
  EXPECT_EQ(model["strokes"], nlohmann::json({{0, 60}}));
  for (const char* none : {"types/WS2812B", "models/nope", "kits", "", "gizmos/strip-1m"})
    EXPECT_EQ(select(none), "{}") << none;

  // Without the preview in the tree nothing is remembered: it is built as soon as it is back.
  s.tree.root.removeKey(parse("led/library/preview"));
  s.tree.ensureProp(parse("ui/led/library/selected"), ovrak::PropType::Text).sval = "models/strip-1m";
  s.view.update(s.tree, s.library, s.rigs, 0);
  s.tree.ensureProp(parse("led/library/preview"), ovrak::PropType::Text).sval = "{}";
  s.view.update(s.tree, s.library, s.rigs, 0);
  EXPECT_EQ(nlohmann::json::parse(s.preview())["key"], "models/strip-1m");
}

}  // namespace
