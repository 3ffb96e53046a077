#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <string>

#include "MappingLogicFixture.h"

namespace ovrak::mapping {
namespace {

class MappingPlacementCommandsTest : public MappingLogicFixture {
 protected:
  void led(const std::string& key, float v) {
    tree.ensureProp(paths::parse("led/" + key), PropType::Float);
    setF("led/" + key, v);
  }
  void rig() {
    tree.ensureProp(paths::parse("led/rig"), PropType::Text);
    setT("led/rig", "stage");
    led("fixtures/count", 2.f);
    led("fixtures/0/id", 11.f);
    led("fixtures/1/id", 12.f);
  }
  std::string result() { return t("mapping/commands/mappingResult"); }
  std::string row(int r, const char* leaf) { return "mapping/0/fixtures/" + std::to_string(r) + "/" + leaf; }
  float count() { return f("mapping/0/fixtures/count"); }
};

TEST_F(MappingPlacementCommandsTest, CommandsAnswerAndEditRows) {
  struct Case {
    const char* name;
    std::function<void()> before;
    const char* command;
    const char* answer;  // null: the check reads it
    std::function<void()> check;
  };
  const std::string dash = "\xE2\x80\x94";
  const Case cases[] = {
      {"no rig", [] {}, "mappingFixtureAdd", nullptr, [&] {
         EXPECT_EQ(result(), "no LED rig attached " + dash + " make one in LED Rig Management");
         EXPECT_EQ(count(), 0.f);
       }},
      {"one standalone",
       [&] {
         rig();
         arg("mappingFixtureId", 11.f), arg("mappingX", 1.f), arg("mappingY", 2.f);
       },
       "mappingFixtureAdd", "",
       [&] {
         EXPECT_EQ(t("mapping/commands/mappingFixtureCreated"), "0");
         EXPECT_EQ(f(row(0, "fixture")), 11.f);
         EXPECT_EQ(f(row(0, "id")), 1.f);
         EXPECT_EQ(f(row(0, "x")), 1.f);
       }},
      {"a short element adds nothing", [&] { arg("mappingPlacements", "[[12,0,0,0,1,1,0.5],[11,0,0,0,1]]"); },
       "mappingFixtureAdd", "a placement is [fixtureId, x, y, rot, sx, sy, mirror?]",
       [&] {
         EXPECT_EQ(count(), 1.f);
         EXPECT_EQ(t("mapping/commands/mappingPlacements"), "");
       }},
      {"mirrored into a slice as given",
       [&] {
         arg("mappingPlacements", "[[12,0.5,0.5,0,1,1,0.5]]");
         arg("mappingParent", 1.f), arg("mappingKeepPlace", 0.f);
       },
       "mappingFixtureAdd", "",
       [&] {
         EXPECT_EQ(t("mapping/commands/mappingFixtureCreated"), "1");
         EXPECT_EQ(f(row(1, "mirror")), 1.f);
         EXPECT_EQ(f(row(1, "parent")), 1.f);
         EXPECT_EQ(f(row(1, "x")), 0.5f);
       }},
      {"unknown fixture", [&] { arg("mappingPlacements", "[[99,0,0,0,1,1]]"); }, "mappingFixtureAdd",
       "the rig has no fixture with id 99", [] {}},
      {"unknown parent", [&] { arg("mappingPlacements", ""), arg("mappingParent", 42.f); }, "mappingFixtureAdd",
       "Mapping 1 has no slice with id 42", [&] { EXPECT_EQ(count(), 2.f); }},
      {"not JSON", [&] { arg("mappingPlacements", "{"), arg("mappingParent", 0.f); }, "mappingFixtureAdd",
       "mappingPlacements must be a JSON array of [fixtureId, x, y, rot, sx, sy]", [] {}},
      {"place many stops at a locked row",
       [&] {
         setF(row(1, "locked"), 1.f);
         arg("mappingPlacements", "[[0,5,5,0,1,1],[1,1,1,0,1,1]]");
       },
       "mappingFixturePlaceMany", "placement 1 is locked", [&] { EXPECT_EQ(f(row(0, "x")), 1.f); }},
      {"edits: unlock, and the later of two uv names wins",
       [&] { arg("mappingEdits", R"([[1,"locked",false],[0,"uvX",0.25],[0,"uv/x",0.5]])"); }, "mappingFixtureEdit", "",
       [&] {
         EXPECT_EQ(f(row(1, "locked")), 0.f);
         EXPECT_EQ(f(row(0, "uv/x")), 0.5f);
       }},
      {"a row written 2.0", [&] { arg("mappingEdits", R"([[2.0,"x",1]])"); }, "mappingFixtureEdit",
       "mappingEdits: each edit is [row, \"leaf\", value]", [] {}},
      {"not a leaf", [&] { arg("mappingEdits", R"([[0,"name",1]])"); }, "mappingFixtureEdit",
       "mappingEdits: 'name' is not an editable placement leaf", [] {}},
      {"x of a locked row",
       [&] {
         setF(row(0, "locked"), 1.f);
         arg("mappingEdits", R"([[0,"x",3]])");
       },
       "mappingFixtureEdit", "placement 0 is locked", [&] { EXPECT_EQ(f(row(0, "x")), 1.f); }},
      {"duplicate", [&] { arg("mappingFixtureIndex", 0.f); }, "mappingFixtureDuplicate", "",
       [&] {
         EXPECT_EQ(t("mapping/commands/mappingFixtureCreated"), "1");
         EXPECT_EQ(f(row(1, "id")), 3.f);
         EXPECT_EQ(f(row(1, "locked")), 0.f);
         EXPECT_FLOAT_EQ(f(row(1, "x")), 1.1f);
       }},
      {"place", [&] { arg("mappingFixtureIndex", 1.f), arg("mappingX", 4.f), arg("mappingMirror", 1.f); },
       "mappingFixturePlace", "",
       [&] {
         EXPECT_EQ(f(row(1, "x")), 4.f);
         EXPECT_EQ(f(row(1, "mirror")), 1.f);
       }},
      {"reorder", [&] { arg("mappingFixtureFrom", 0.f), arg("mappingFixtureTo", 2.f); }, "mappingFixtureMove", "",
       [&] { EXPECT_EQ(f(row(2, "id")), 1.f); }},
      {"to a slot without a set", [&] { arg("mappingToSlot", 3.f); }, "mappingFixtureMove", "Mapping 4 holds no set",
       [&] { EXPECT_EQ(f("mapping/commands/mappingToSlot"), -1.f); }},
      {"same parent", [&] { arg("mappingFixtureIndex", 2.f), arg("mappingParent", 0.f); }, "mappingFixtureParent", "",
       [] {}},
      {"no such rows", [&] { arg("mappingFixtureIndices", "7,9"); }, "mappingFixturesRemove", "no such placements",
       [] {}},
      {"no such row", [&] { arg("mappingFixtureIndex", 5.f); }, "mappingFixtureRemove", "no placement 5 in Mapping 1",
       [] {}},
      {"live lock without its value", [&] { led("mode", 2.f), arg("mappingFixtureIndex", 0.f); },
       "mappingFixtureRemove", nullptr, [&] {
         EXPECT_EQ(result(), "the live lock is on " + dash + " switch the LED output to Setup, or turn the live lock off");
         EXPECT_EQ(count(), 3.f);
       }},
      {"copy works under the lock", [&] { arg("mappingFixtureIndices", "0 1"); }, "mappingFixtureCopy", nullptr,
       [&] {
         EXPECT_EQ(result(), "unset");  // copy never answers
         EXPECT_EQ(logic.view().placementClipboard, 2);
       }},
      {"lock off", [&] { led("liveLock", 0.f); }, "mappingFixtureRemove", "", [&] { EXPECT_EQ(count(), 2.f); }},
      {"paste after a row", [&] { arg("mappingFixtureIndex", 0.f); }, "mappingFixturePaste", "",
       [&] {
         EXPECT_EQ(count(), 4.f);
         EXPECT_EQ(f(row(1, "id")), 4.f);
         EXPECT_EQ(f(row(2, "id")), 5.f);
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    arg("mappingResult", "unset");
    c.before();
    fire(c.command);
    if (c.answer) {
      EXPECT_EQ(result(), c.answer);
    }
    c.check();
  }
}

TEST_F(MappingPlacementCommandsTest, ReparentingKeepsTheCanvasPlace) {
  rig();
  setF("mapping/0/slices/0/in/rot", 30.f);
  setF("mapping/0/slices/0/in/w", 640.f);
  arg("mappingFixtureId", 11.f), arg("mappingX", 3.f), arg("mappingY", 4.f), arg("mappingRot", 10.f);
  fire("mappingFixtureAdd");
  arg("mappingFixtureIndex", 0.f), arg("mappingParent", 1.f), arg("mappingKeepPlace", 1.f);
  fire("mappingFixtureParent");
  EXPECT_EQ(result(), "");
  EXPECT_EQ(f(row(0, "parent")), 1.f);
  EXPECT_NE(f(row(0, "x")), 3.f);
  arg("mappingParent", 0.f);
  fire("mappingFixtureParent");
  EXPECT_NEAR(f(row(0, "x")), 3.f, 1e-4);
  EXPECT_NEAR(f(row(0, "y")), 4.f, 1e-4);
  EXPECT_NEAR(f(row(0, "rot")), 10.f, 1e-3);
}

TEST_F(MappingPlacementCommandsTest, MovingToAnotherSlotTakesBindingsAlong) {
  rig();
  arg("mappingSlot", 2.f), arg("mappingSetName", "Other");
  fire("mappingSetNew");
  arg("mappingSlot", 0.f), arg("mappingFixtureId", 12.f), arg("mappingParent", 1.f), arg("mappingKeepPlace", 0.f);
  arg("mappingX", 0.5f), arg("mappingY", 0.5f);
  setF("mapping/0/slices/0/opacity", 0.4f);
  fire("mappingFixtureAdd");
  Property& ref = tree.ensureProp(paths::parse("test/ref"), PropType::Text);
  ref.pathRef = true;
  setT("test/ref", "mapping/0/fixtures/0/opacity");
  arg("mappingFixtureFrom", 0.f), arg("mappingToSlot", 2.f);
  fire("mappingFixtureMove");
  EXPECT_EQ(result(), "");
  EXPECT_EQ(t("mapping/commands/mappingFixtureCreated"), "0");
  EXPECT_EQ(count(), 0.f);
  EXPECT_EQ(f("mapping/2/fixtures/0/parent"), 0.f);
  EXPECT_EQ(f("mapping/2/fixtures/0/fixture"), 12.f);
  EXPECT_FLOAT_EQ(f("mapping/2/fixtures/0/opacity"), 0.4f);  // the slice's sampling came along
  EXPECT_EQ(t("test/ref"), "mapping/2/fixtures/0/opacity");
  arg("mappingToSlot", 8.f);
  arg("mappingSlot", 2.f);
  fire("mappingFixtureMove");
  EXPECT_EQ(result(), "no Mapping 9");
}

}  // namespace
}  // namespace ovrak::mapping

namespace ovrak::mapping {
namespace {

TEST_F(MappingPlacementCommandsTest, ChildrenStandAloneWhereTheirSliceIsNot) {
  rig();
  setF("mapping/0/slices/0/opacity", 0.3f);
  arg("mappingMaskSide", 0.f), arg("mappingSliceIndex", 0.f);
  for (const char* file : {"a.png", "b.png", "c.png"}) {
    arg("mappingMaskFile", file);
    fire("mappingMaskAddImage");
  }
  arg("mappingFixtureId", 11.f), arg("mappingParent", 1.f), arg("mappingKeepPlace", 0.f);
  arg("mappingX", 0.5f), arg("mappingY", 0.5f);
  fire("mappingFixtureAdd");
  ASSERT_EQ(f(row(0, "parent")), 1.f);
  arg("mappingFixtureIndices", "0");
  fire("mappingFixtureCopy");

  arg("mappingSetName", "Other");
  fire("mappingSetNew");
  arg("mappingFixtureIndex", -1.f);
  fire("mappingFixturePaste");
  EXPECT_EQ(result(), "");
  EXPECT_EQ(f(row(0, "parent")), 0.f);
  const float cx = f("mapping/0/slices/0/in/cx"), ppm = f("mapping/0/pxPerMetre");
  EXPECT_NEAR(f(row(0, "x")), cx / ppm, 1e-4);  // the middle of the slice, in metres
  EXPECT_FLOAT_EQ(f(row(0, "opacity")), 0.3f);

  arg("mappingSetName", "default");
  fire("mappingSetSwitch");
  fire("mappingFixturePaste");
  EXPECT_EQ(f(row(1, "parent")), 1.f);  // back in its own set it stays a child
  EXPECT_NE(f(row(1, "id")), f(row(0, "id")));

  arg("mappingSliceIndex", 0.f);
  fire("mappingSliceRemove");
  for (int r = 0; r < 2; ++r) {
    EXPECT_EQ(f(row(r, "parent")), 0.f);
    EXPECT_NEAR(f(row(r, "x")), cx / ppm, 1e-4);
    EXPECT_FLOAT_EQ(f(row(r, "opacity")), 0.3f);
    EXPECT_EQ(f(row(r, "inMasks/count")), 2.f);
    EXPECT_EQ(t(row(r, "inMasks/1/file")), "b.png");
  }
}

}  // namespace
}  // namespace ovrak::mapping
