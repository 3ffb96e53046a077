#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <functional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "MappingLogicFixture.h"
#include "ovrak/ListSchemas.h"
#include "ovrak/StateTree.h"
#include "ovrak/Views.h"
#include "ovrak/Entities.h"
#include "ovrak/mapping/MappingLogic.h"
#include "ovrak/mapping/MappingSchema.h"
#include "ovrak/mapping/MaskOutline.h"
#include "ovrak/persistence/Store.h"

namespace ovrak::mapping {
namespace {

TEST(MappingIndexLists, ReadDigitRunsAndSides) {
  const std::pair<const char*, std::vector<int>> slices[] = {
      {"3,1 3;12", {1, 3, 12}}, {"400", {256}}, {"", {}}, {"a7b", {7}}};
  for (const auto& [text, want] : slices) EXPECT_EQ(parseSliceIndices(text), want) << text;
  using Pairs = std::vector<std::pair<int, int>>;
  const std::pair<const char*, Pairs> masks[] = {
      {"i0i2o1", {{0, 0}, {0, 2}, {1, 1}}}, {"i0,2", {{0, 0}}}, {"o9", {{1, 6}}}, {"12", {}}, {"o1o1i3", {{0, 3}, {1, 1}}}};
  for (const auto& [text, want] : masks) EXPECT_EQ(parseMaskIndices(text), want) << text;
}

class MappingCommandsTest : public MappingLogicFixture {};

TEST_F(MappingCommandsTest, SliceAndMaskCommands) {
  struct Case {
    const char* name;
    std::function<void()> before;
    const char* command;
    std::function<void()> check;
  };
  const std::string outline = pointsJson(defaultOutline());
  const Case cases[] = {
      {"add", [] {}, "mappingSliceAdd",
       [&] {
         EXPECT_EQ(names(), (std::vector<std::string>{"Slice 1", "Slice 2"}));
         EXPECT_EQ(f("mapping/0/slices/1/fit"), 0.f);
         EXPECT_EQ(f("mapping/0/slices/1/in/w"), 1920.f);
         EXPECT_NE(t("mapping/0/slices/1/geom"), "");
       }},
      {"duplicate a named slice",
       [&] {
         tree.setText(paths::parse("mapping/0/slices/0/name"), "Wall");
         arg("mappingSliceIndex", 0.f);
       },
       "mappingSliceDuplicate", [&] { EXPECT_EQ(names(), (std::vector<std::string>{"Wall", "Wall copy", "Slice 2"})); }},
      {"duplicate several", [&] { arg("mappingSliceIndices", "0,2"); }, "mappingSlicesDuplicate",
       [&] {
         EXPECT_EQ(names(), (std::vector<std::string>{"Wall", "Wall copy", "Wall copy", "Slice 2", "Slice 2 copy"}));
         EXPECT_EQ(f("mapping/0/slices/4/id"), 5.f);
       }},
      {"move", [&] { arg("mappingSliceFrom", 0.f), arg("mappingSliceTo", 4.f); }, "mappingSliceMove",
       [&] { EXPECT_EQ(names().back(), "Wall"); }},
      {"remove several", [&] { arg("mappingSliceIndices", "0 1 400"); }, "mappingSlicesRemove",
       [&] { EXPECT_EQ(names(), (std::vector<std::string>{"Slice 2", "Slice 2 copy", "Wall"})); }},
      {"image mask", [&] { arg("mappingSliceIndex", 2.f), arg("mappingMaskSide", 0.f), arg("mappingMaskFile", "a.png"); },
       "mappingMaskAddImage",
       [&] {
         EXPECT_EQ(f("mapping/0/slices/2/inMasks/count"), 1.f);
         EXPECT_EQ(t("mapping/0/slices/2/inMasks/0/file"), "a.png");
       }},
      {"faces mask", [&] { arg("mappingMaskSide", 1.f), arg("mappingMaskFaces", "3, 1,3"); }, "mappingMaskAddFaces",
       [&] {
         EXPECT_EQ(f("mapping/0/slices/2/outMasks/0/kind"), 2.f);
         EXPECT_EQ(t("mapping/0/slices/2/outMasks/0/faces"), "1,3");
       }},
      {"unreadable outline", [&] { arg("mappingMaskShape", "{nope"); }, "mappingMaskAddOutline",
       [&] { EXPECT_EQ(t("mapping/0/slices/2/outMasks/1/shape"), outline); }},
      {"no mask on a follower", [&] { tree.setFloat(paths::parse("mapping/0/slices/2/lead"), 2.f); }, "mappingMaskAdd",
       [&] {
         // The command adds nothing; the follower shows its leader's masks (slice 0 has id 2).
         EXPECT_EQ(f("mapping/0/slices/2/outMasks/count"), f("mapping/0/slices/0/outMasks/count"));
       }},
      {"copy of nothing keeps the clipboard empty", [&] { arg("mappingSliceIndices", "9"); }, "mappingSliceCopy", [] {}},
      {"paste of an empty clipboard", [&] { arg("mappingSliceIndex", 0.f); }, "mappingSlicePaste",
       [&] { EXPECT_EQ(names().size(), 3u); }},
      {"cut", [&] { arg("mappingSliceIndices", "2"); }, "mappingSliceCut",
       [&] { EXPECT_EQ(names(), (std::vector<std::string>{"Slice 2", "Slice 2 copy"})); }},
      {"paste keeps a lead in its own set", [&] { arg("mappingSliceIndex", -1.f); }, "mappingSlicePaste",
       [&] {
         EXPECT_EQ(names(), (std::vector<std::string>{"Slice 2", "Slice 2 copy", "Wall"}));
         EXPECT_EQ(f("mapping/0/slices/2/lead"), 2.f);
         EXPECT_EQ(f("mapping/0/slices/2/outMasks/count"), f("mapping/0/slices/0/outMasks/count"));
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    c.before();
    fire(c.command);
    c.check();
  }
}

TEST_F(MappingCommandsTest, ReferencesFollowMovedAndRemovedSlices) {
  fire("mappingSliceAdd");
  fire("mappingSliceAdd");
  Property& ref = tree.ensureProp(paths::parse("test/ref"), PropType::Text);
  ref.pathRef = true;
  tree.setText(paths::parse("test/ref"), "mapping/0/slices/2/opacity");
  arg("mappingSliceFrom", 2.f);
  arg("mappingSliceTo", 0.f);
  fire("mappingSliceMove");
  EXPECT_EQ(t("test/ref"), "mapping/0/slices/0/opacity");
  arg("mappingSliceIndex", 0.f);
  fire("mappingSliceRemove");
  EXPECT_EQ(t("test/ref"), "mapping/0/slices/removed3/opacity");
}

TEST_F(MappingCommandsTest, SetsStayInOneSlot) {
  EXPECT_EQ(logic.store(0).activeSlug, "default");
  EXPECT_EQ(logic.store(3).activeSlug, "");
  arg("mappingSlot", 4.f);
  arg("mappingSetName", "Side");
  fire("mappingSetNew");
  EXPECT_EQ(t("mapping/4/activeSet"), "side");

  testing::internal::CaptureStdout();
  arg("mappingSlot", 1.f);
  arg("mappingSetName", "side");
  fire("mappingSetSwitch");
  const std::string said = testing::internal::GetCapturedStdout();
  EXPECT_NE(said.find("Mapping: Mapping 2 took set 'side' from Mapping 5"), std::string::npos) << said;
  EXPECT_EQ(t("mapping/1/activeSet"), "side");
  EXPECT_EQ(t("mapping/4/activeSet"), "");

  arg("mappingSetSlug", "side");
  fire("mappingSetDuplicate");
  EXPECT_EQ(t("mapping/commands/mappingSetCreated"), "side-copy");
  EXPECT_EQ(t("mapping/1/activeSet"), "side-copy");
  EXPECT_EQ(t("mapping/commands/mappingSetSlug"), "");

  arg("mappingSetSlug", "side");
  fire("mappingSetDelete");
  EXPECT_FALSE(std::filesystem::exists(dir.path() / "mappings" / "side.json"));
  EXPECT_EQ(t("mapping/1/activeSet"), "side-copy");

  arg("mappingSetName", "");
  fire("mappingSetSwitch");
  EXPECT_EQ(t("mapping/1/activeSet"), "");
}

TEST_F(MappingCommandsTest, RemovedMasksGoOnFollowersTooAndReferencesFollow) {
  fire("mappingSliceAdd");
  fire("mappingSliceAdd");
  tree.setFloat(paths::parse("mapping/0/slices/1/lead"), 1.f);  // follows slice id 1
  tree.setFloat(paths::parse("mapping/0/slices/2/lead"), 2.f);  // follows the follower
  arg("mappingMaskSide", 0.f);
  for (int s = 0; s < 3; ++s) {
    // Followers take no new masks through the commands: give them theirs directly.
    for (const char* file : {"a", "b", "c"}) {
      if (s == 0) {
        arg("mappingSliceIndex", 0.f);
        arg("mappingMaskFile", file);
        fire("mappingMaskAddImage");
      } else {
        const std::string list = "mapping/0/slices/" + std::to_string(s) + "/inMasks";
        ListRef ref(tree, paths::parse(list));
        ref.grow(ref.count() + 1);
        tree.setText(paths::parse(list + "/" + std::to_string(ref.count() - 1) + "/file"), file);
      }
    }
  }
  EXPECT_EQ(f("mapping/0/slices/0/inMasks/count"), 3.f);
  Property& ref = tree.ensureProp(paths::parse("test/ref"), PropType::Text);
  ref.pathRef = true;
  tree.setText(paths::parse("test/ref"), "mapping/0/slices/0/inMasks/2/opacity");
  Property& gone = tree.ensureProp(paths::parse("test/gone"), PropType::Text);
  gone.pathRef = true;
  tree.setText(paths::parse("test/gone"), "mapping/0/slices/0/inMasks/0/opacity");

  arg("mappingSliceIndex", 1.f);
  arg("mappingMaskIndex", 0.f);
  fire("mappingMaskRemove");  // a follower: nothing
  EXPECT_EQ(f("mapping/0/slices/1/inMasks/count"), 3.f);

  arg("mappingSliceIndex", 0.f);
  fire("mappingMaskRemove");
  for (int s = 0; s < 3; ++s) {
    const std::string list = "mapping/0/slices/" + std::to_string(s) + "/inMasks";
    EXPECT_EQ(f(list + "/count"), 2.f) << s;
    EXPECT_EQ(t(list + "/0/file"), "b") << s;
    EXPECT_EQ(t(list + "/1/file"), "c") << s;
  }
  EXPECT_EQ(t("test/ref"), "mapping/0/slices/0/inMasks/1/opacity");
  EXPECT_EQ(t("test/gone"), "mapping/0/slices/0/inMasks/removed/opacity");

  arg("mappingMaskIndices", "i1,o0");
  fire("mappingMasksRemove");
  EXPECT_EQ(f("mapping/0/slices/2/inMasks/count"), 1.f);
  EXPECT_EQ(t("mapping/0/slices/2/inMasks/0/file"), "b");
}

TEST_F(MappingCommandsTest, EachOutputHasOneSlot) {
  EXPECT_EQ(f("mapping/0/output"), 0.f);  // slot 0 takes output 0 at start
  EXPECT_EQ(f("mapping/3/output"), -1.f);
  tree.ensureProp(paths::parse("outputs/1/live"), PropType::Bool).fval = 1.f;
  tree.ensureProp(paths::parse("outputs/1/width"), PropType::Float).fval = 800.f;
  tree.ensureProp(paths::parse("outputs/1/height"), PropType::Float).fval = 600.f;
  tree.setFloat(paths::parse("mapping/2/output"), 1.f);
  tree.setFloat(paths::parse("mapping/4/output"), 9.f);
  tree.setFloat(paths::parse("mapping/6/output"), 3.f);  // not live
  logic.tick(ctx());
  EXPECT_EQ(f("mapping/2/output"), 1.f);
  EXPECT_EQ(f("mapping/2/canvasWidth"), 800.f);
  EXPECT_EQ(f("mapping/2/canvasHeight"), 600.f);
  EXPECT_EQ(f("mapping/4/output"), -1.f);
  EXPECT_EQ(f("mapping/6/output"), -1.f);

  tree.setFloat(paths::parse("mapping/5/output"), 1.f);
  testing::internal::CaptureStdout();
  logic.tick(ctx());
  const std::string said = testing::internal::GetCapturedStdout();
  EXPECT_NE(said.find("Mapping: Mapping 6 took output 2 from Mapping 3"), std::string::npos) << said;
  EXPECT_EQ(f("mapping/5/output"), 1.f);
  EXPECT_EQ(f("mapping/2/output"), -1.f);
  EXPECT_EQ(f("mapping/0/output"), 0.f);
}

}  // namespace
}  // namespace ovrak::mapping

namespace ovrak::mapping {
namespace {

TEST_F(MappingCommandsTest, SetListViewImportExportAndOrder) {
  arg("mappingSetName", "Beta");
  fire("mappingSetNew");
  const MappingSetsSection& view = logic.view();
  EXPECT_EQ(view.slots[0].activeSlug, "beta");
  EXPECT_EQ(view.slots[0].sets.size(), 2u);
  EXPECT_EQ(view.slots[3].sets, view.slots[0].sets);
  EXPECT_EQ(view.slots[0].attachedOutput, 0);

  arg("mappingSetSlug", "beta");
  arg("mappingSetPosition", 0.f);
  fire("mappingSetMove");
  step();
  EXPECT_EQ(view.slots[0].sets.front().first, "beta");
  EXPECT_EQ(t("mapping/sets/list/0/slug"), "beta");
  EXPECT_EQ(t("mapping/sets/list/0/holders"), "1");

  const std::string target = (dir.path() / "out.json").string();
  arg("mappingSetPath", target);
  fire("mappingSetExport");
  EXPECT_EQ(f("mapping/sets/resultOk"), 1.f) << t("mapping/sets/result");
  EXPECT_TRUE(std::filesystem::exists(target));
  arg("mappingSetPath", (dir.path() / "mappings" / "x.json").string());
  fire("mappingSetExport");
  EXPECT_EQ(f("mapping/sets/resultOk"), 0.f);
  EXPECT_NE(t("mapping/sets/result"), "");

  arg("mappingSetPath", target);
  fire("mappingSetImport");
  const std::string created = t("mapping/commands/mappingSetCreated");
  EXPECT_EQ(f("mapping/sets/resultOk"), 1.f) << t("mapping/sets/result");
  EXPECT_FALSE(created.empty());
  EXPECT_NE(created, "beta");
  EXPECT_EQ(view.slots[0].activeSlug, "beta");  // importing shows nothing
  step();
  EXPECT_EQ(view.slots[0].sets.size(), 3u);

  fire("mappingSetResetOrder");
  step();
  EXPECT_EQ(t("mapping/sets/order"), "");

  EXPECT_FALSE(view.slots[0].canUndo);
  fire("mappingSliceAdd");
  EXPECT_TRUE(view.slots[0].canUndo);
  ViewTable views;
  FeatureSpec spec;
  spec.id = "mapping";
  logic.publishViews(&spec, views);
  const MappingSetsSection* published = views.get<MappingSetsSection>("mapping");
  ASSERT_NE(published, nullptr);
  logic.publishViews(&spec, views);
  EXPECT_EQ(views.get<MappingSetsSection>("mapping"), published);  // unchanged: the same view
  EXPECT_TRUE(published->slots[0].canUndo);
}

}  // namespace
}  // namespace ovrak::mapping

namespace ovrak::mapping {
namespace {

TEST_F(MappingCommandsTest, GroupsKeepSlicesAlignedAndReferencesFollow) {
  auto groupNames = [&] {
    std::vector<std::string> out;
    for (int i = 0; i < f("mapping/0/groups/count"); ++i) out.push_back(t("mapping/0/groups/" + std::to_string(i) + "/name"));
    return out;
  };
  const std::size_t start = groupNames().size();
  ASSERT_GE(start, 3u);
  fire("mappingGroupAdd");
  EXPECT_EQ(groupNames().back(), "Group " + std::to_string(start + 1));
  EXPECT_EQ(f("mapping/0/slices/0/groups/count"), float(start + 1));
  EXPECT_EQ(f("mapping/0/slices/0/groups/" + std::to_string(start) + "/on"), 1.f);
  arg("mappingGroupName", "Front");
  fire("mappingGroupAdd");
  EXPECT_EQ(groupNames().back(), "Front");
  EXPECT_EQ(t("mapping/commands/mappingGroupName"), "");

  Property& name = tree.ensureProp(paths::parse("test/name"), PropType::Text);
  name.pathRef = true;
  tree.setText(paths::parse("test/name"), "mapping/0/groups/1/name");
  Property& gone = tree.ensureProp(paths::parse("test/gone"), PropType::Text);
  gone.pathRef = true;
  tree.setText(paths::parse("test/gone"), "mapping/0/slices/0/groups/0/opacity");
  const std::string second = groupNames()[1];
  arg("mappingGroupIndex", 0.f);
  fire("mappingGroupRemove");
  EXPECT_EQ(groupNames().front(), second);
  EXPECT_EQ(f("mapping/0/slices/0/groups/count"), float(start + 1));
  EXPECT_EQ(t("test/name"), "mapping/0/groups/0/name");
  EXPECT_EQ(t("test/gone"), "mapping/0/slices/0/groups/removed1/opacity");

  std::vector<std::string> before = groupNames();
  tree.setFloat(paths::parse("mapping/0/slices/0/groups/0/opacity"), 0.25f);
  arg("mappingGroupIndex", 0.f), arg("mappingGroupTo", 2.f);
  fire("mappingGroupMove");
  std::vector<std::string> moved = before;
  std::rotate(moved.begin(), moved.begin() + 1, moved.begin() + 3);
  EXPECT_EQ(groupNames(), moved);
  EXPECT_EQ(f("mapping/0/slices/0/groups/2/opacity"), 0.25f);

  for (std::size_t i = 0; i < start + 4; ++i) fire("mappingGroupRemove");
  EXPECT_EQ(groupNames().size(), 1u);  // the last group stays
}

}  // namespace
}  // namespace ovrak::mapping

namespace ovrak::mapping {
namespace {

TEST_F(MappingCommandsTest, MaskClipboardKeepsSidesAndRoom) {
  fire("mappingSliceAdd");
  arg("mappingSliceIndex", 0.f);
  for (const char* file : {"a.png", "b.png"}) {
    arg("mappingMaskSide", 0.f), arg("mappingMaskFile", file);
    fire("mappingMaskAddImage");
  }
  arg("mappingMaskSide", 1.f);
  fire("mappingMaskAddShape");
  tree.setText(paths::parse("mapping/0/slices/0/inMasks/0/groups"), "1,3");
  arg("mappingMaskIndices", "i0o0");
  fire("mappingMaskCopy");
  EXPECT_EQ(logic.view().maskClipboardIn, 1);
  EXPECT_EQ(logic.view().maskClipboardOut, 1);
  EXPECT_EQ(logic.view().lastClipboardKind, 2);

  arg("mappingSliceIndex", 1.f);
  fire("mappingMaskPaste");
  EXPECT_EQ(f("mapping/0/slices/1/inMasks/count"), 1.f);
  EXPECT_EQ(t("mapping/0/slices/1/inMasks/0/file"), "a.png");
  EXPECT_EQ(t("mapping/0/slices/1/inMasks/0/groups"), "1,3");
  EXPECT_EQ(f("mapping/0/slices/1/outMasks/0/kind"), 1.f);
  EXPECT_EQ(t("mapping/0/slices/1/outMasks/0/groups"), "<missing>");

  arg("mappingMaskSide", 0.f);
  for (int i = 0; i < 5; ++i) fire("mappingMaskAdd");
  EXPECT_EQ(f("mapping/0/slices/1/inMasks/count"), 6.f);
  fire("mappingMaskPaste");  // the full in-side takes nothing; the out-side takes its mask
  EXPECT_EQ(f("mapping/0/slices/1/inMasks/count"), 6.f);
  EXPECT_EQ(f("mapping/0/slices/1/outMasks/count"), 2.f);

  arg("mappingSliceIndex", 0.f), arg("mappingMaskIndices", "i1");
  fire("mappingMaskCut");
  EXPECT_EQ(f("mapping/0/slices/0/inMasks/count"), 1.f);
  EXPECT_EQ(logic.view().maskClipboardIn, 1);
  EXPECT_EQ(logic.view().maskClipboardOut, 0);
}

}  // namespace
}  // namespace ovrak::mapping

namespace ovrak::mapping {
namespace {

// The outline points of a shape text, or none.
MaskOutline mcOutlineOf(const std::string& text) {
  MaskOutline o;
  parseOutline(text, o);
  return o;
}

TEST_F(MappingCommandsTest, ExportAndImportCarryTheSetsOutlineFolder) {
  namespace fs = std::filesystem;
  arg("mappingSetName", "Gamma");
  fire("mappingSetNew");
  ASSERT_EQ(t("mapping/0/activeSet"), "gamma");
  arg("mappingSliceIndex", 0.f);
  arg("mappingMaskSide", 1.f);
  arg("mappingMaskShape", R"({"points":[[0.125,0.25],[0.875,0.25],[0.5,0.75]]})");
  fire("mappingMaskAddOutline");
  const MaskOutline triangle = mcOutlineOf(t("mapping/0/slices/0/outMasks/0/shape"));
  ASSERT_EQ(triangle.size(), 3u);

  const fs::path away = dir.path() / "away";
  fs::create_directories(away / "gamma.masks");
  std::ofstream(away / "gamma.masks" / "stale.svg") << "<svg/>";
  arg("mappingSetPath", (away / "gamma.json").string());
  fire("mappingSetExport");
  ASSERT_EQ(f("mapping/sets/resultOk"), 1.f) << t("mapping/sets/result");
  const fs::path own = dir.path() / "mappings" / "gamma.masks" / "slice1-out1.svg";
  const fs::path exported = away / "gamma.masks" / "slice1-out1.svg";
  ASSERT_TRUE(fs::exists(own));
  ASSERT_TRUE(fs::exists(exported));
  auto bytes = [](const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  };
  EXPECT_EQ(bytes(exported), bytes(own));
  EXPECT_FALSE(fs::exists(away / "gamma.masks" / "stale.svg"));  // the folder is the set's, as exported

  // Imported (the folder beside the file comes along) and shown in slot 2: the same outline.
  fire("mappingSetImport");
  const std::string created = t("mapping/commands/mappingSetCreated");
  ASSERT_EQ(f("mapping/sets/resultOk"), 1.f) << t("mapping/sets/result");
  ASSERT_FALSE(created.empty());
  EXPECT_EQ(bytes(dir.path() / "mappings" / (created + ".masks") / "slice1-out1.svg"), bytes(own));
  arg("mappingSlot", 2.f);
  arg("mappingSetName", created);
  fire("mappingSetSwitch");
  ASSERT_EQ(t("mapping/2/activeSet"), created);
  const MaskOutline back = mcOutlineOf(t("mapping/2/slices/0/outMasks/0/shape"));
  ASSERT_EQ(back.size(), triangle.size());
  for (std::size_t i = 0; i < back.size(); ++i) {
    EXPECT_NEAR(back[i].x, triangle[i].x, 1e-5) << i;
    EXPECT_NEAR(back[i].y, triangle[i].y, 1e-5) << i;
  }

  // A set file imported without its folder loads, its outline masking nothing.
  fs::copy_file(away / "gamma.json", away / "lone.json");
  arg("mappingSetPath", (away / "lone.json").string());
  fire("mappingSetImport");
  const std::string lone = t("mapping/commands/mappingSetCreated");
  ASSERT_EQ(f("mapping/sets/resultOk"), 1.f) << t("mapping/sets/result");
  EXPECT_FALSE(fs::exists(dir.path() / "mappings" / (lone + ".masks")));
  testing::internal::CaptureStderr();
  testing::internal::CaptureStdout();
  arg("mappingSetName", lone);
  fire("mappingSetSwitch");
  const std::string said = testing::internal::GetCapturedStdout() + testing::internal::GetCapturedStderr();
  EXPECT_EQ(t("mapping/2/activeSet"), lone);
  EXPECT_NE(said.find("is missing or unreadable; that mask masks nothing"), std::string::npos) << said;
  EXPECT_EQ(f("mapping/2/slices/0/outMasks/count"), 1.f);
  EXPECT_TRUE(mcOutlineOf(t("mapping/2/slices/0/outMasks/0/shape")).empty());
}

}  // namespace
}  // namespace ovrak::mapping
