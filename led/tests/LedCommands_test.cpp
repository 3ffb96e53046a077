#include <gtest/gtest.h>

#include <filesystem>
#include <functional>

#include "LedCommandHarness.h"
#include "LedRigFixtures.h"
#include "TempFolder.h"
#include "ovrak/Keys.h"
#include "ovrak/StateTree.h"
#include "ovrak/led/LedLogic.h"
#include "ovrak/led/RigTree.h"
#include "ovrak/persistence/Store.h"

namespace {

using ovrak::paths::parse;
using ovrak::test::LcSetup;
using ovrak::test::LcStep;
using ovrak::test::lcRunSteps;

TEST(LedCommands, FreshArgumentsHaveTheirDefaults) {
  LcSetup s;
  struct Case {
    const char* key;
    float value;
  };
  const Case cases[] = {{"ledCount", 60},   {"ledSpacing", 1.f / 60.f}, {"ledGridW", 8}, {"ledGridH", 8},
                        {"mappingSlot", -1}, {"ledOnto", -1},           {"ledLevel", 1}, {"ledFixture", 0}};
  for (const Case& c : cases) {
    const ovrak::Property* p = s.tree.findProp(parse(std::string("led/commands/") + c.key));
    ASSERT_TRUE(p) << c.key;
    EXPECT_FLOAT_EQ(p->fval, c.value) << c.key;
  }
  for (const char* key : {"ledName", "ledRanges", "ledSetName", "ledCreated"})
    EXPECT_EQ(s.text(std::string("led/commands/") + key), "") << key;
}

TEST(LedCommands, RigSets) {
  LcSetup s;
  lcRunSteps(s, {
      {"a rig edit without a rig", [](LcSetup&) {}, "ledFixtureRemove", false,
       "no LED rig attached \xE2\x80\x94 make one in LED Rig Management", ""},
      {"new without a name", [](LcSetup& x) { x.arg("ledSetName", ""); }, "ledRigNew", true, "new rig Rig", "rig"},
      {"a second one", [](LcSetup&) {}, "ledRigNew", true, "new rig Rig", "rig-2"},
      {"switch to a rig that is not there", [](LcSetup& x) { x.arg("ledSetSlug", "nope"); }, "ledRigSwitch", false,
       "no rig 'nope'", "rig-2"},
      {"switch back", [](LcSetup& x) { x.arg("ledSetSlug", "rig"); }, "ledRigSwitch", true, "rig Rig", "rig"},
      {"rename", [](LcSetup& x) { x.arg("ledSetSlug", "rig"), x.arg("ledSetName", "Stage"); }, "ledRigRename", true,
       "renamed to Stage", "rig"},
      {"duplicate a rig that is not active", [](LcSetup& x) { x.arg("ledSetSlug", "rig-2"); }, "ledRigDuplicate", true,
       "duplicated as rig-copy", "rig"},
      {"live: new is refused", [](LcSetup& x) { x.tree.setFloat(parse("led/mode"), 2); }, "ledRigNew", false,
       "the live lock is on \xE2\x80\x94 switch the LED output to Setup first", "rig"},
      {"live: deleting another rig works", [](LcSetup& x) { x.arg("ledSetSlug", "rig-2"); }, "ledRigDelete", true,
       "deleted rig-2", "rig"},
      {"live: deleting the active rig is refused", [](LcSetup& x) { x.arg("ledSetSlug", ""); }, "ledRigDelete", false,
       "the live lock is on \xE2\x80\x94 switch the LED output to Setup first", "rig"},
      {"live: a rig edit is refused by the runner", [](LcSetup&) {}, "ledFixtureRemove", false,
       "the live lock is on \xE2\x80\x94 switch the LED output to Setup, or turn the live lock off", "rig"},
      {"setup: detach", [](LcSetup& x) { x.tree.setFloat(parse("led/mode"), 1), x.arg("ledSetSlug", ""); },
       "ledRigSwitch", true, "no rig attached", ""},
      {"duplicate with nothing attached", [](LcSetup& x) { x.arg("ledSetSlug", ""); }, "ledRigDuplicate", false,
       "no rig to duplicate", ""},
  });
  EXPECT_TRUE(std::filesystem::exists(s.dir.path() / "led" / "rigs" / "rig-copy.json"));
  EXPECT_FALSE(std::filesystem::exists(s.dir.path() / "led" / "rigs" / "rig-2.json"));
}

TEST(LedCommands, RigListOrder) {
  LcSetup s;
  s.arg("ledSetName", "One");
  s.fire("ledRigNew");
  s.arg("ledSetName", "Two");
  s.fire("ledRigNew");
  s.tree.setFloat(parse("led/mode"), 2);  // the live lock does not hold these
  auto listed = [&s] {
    std::vector<std::string> out;
    const int n = static_cast<int>(s.tree.findProp(parse("led/sets/count"))->fval);
    for (int i = 0; i < n; ++i) out.push_back(s.text("led/sets/list/" + std::to_string(i) + "/slug"));
    return out;
  };
  ASSERT_EQ(listed().size(), 2u);
  lcRunSteps(s, {
      {"past the end goes last", [](LcSetup& x) { x.arg("ledSetSlug", "one"), x.arg("ledSetPosition", 20000); },
       "ledRigMove", true, "moved one"},
  });
  EXPECT_EQ(listed(), (std::vector<std::string>{"two", "one"}));
  lcRunSteps(s, {
      {"the active rig to the top", [](LcSetup& x) { x.arg("ledSetSlug", ""), x.arg("ledSetPosition", 0); }, "ledRigMove",
       true, "moved two"},
      {"a rig nobody has", [](LcSetup& x) { x.arg("ledSetSlug", "nope"); }, "ledRigMove", true, "moved nope"},
      {"reset", [](LcSetup&) {}, "ledRigResetOrder", true, "rig order reset"},
  });
  EXPECT_EQ(s.text("led/sets/order"), "");
}

TEST(LedCommands, FixtureRemoveAndMove) {
  LcSetup s;
  s.fire("ledRigNew");
  zorp::led::Rig rig;
  rig.controllers.push_back(ovrak::test::ledController(1, "generic-artnet", 2));
  for (int i = 0; i < 5; ++i) rig.fixtures.push_back(ovrak::test::ledStrip(i + 1, 10));
  for (int i = 0; i < 5; ++i) rig.fixtures[i].name = std::string(1, static_cast<char>('A' + i));
  rig.patchFixture(1, 1, 0);
  rig.patchFixture(2, 1, 0);
  rig.groups.resize(1);
  rig.groups[0].members = {{1, 0, -1}, {3, 0, -1}};
  led_ent::rigToTree(s.tree, rig);
  ASSERT_EQ(s.fixtureNames(), (std::vector<std::string>{"A", "B", "C", "D", "E"}));

  struct Step {
    int fixture, to;
    const char* command;
    bool ok;
    std::string result;
    std::vector<std::string> after;
  };
  const Step steps[] = {
      {0, 3, "ledFixtureMove", true, "moved fixture 0 to 3", {"B", "C", "D", "A", "E"}},
      {3, 0, "ledFixtureMove", true, "moved fixture 3 to 0", {"A", "B", "C", "D", "E"}},
      {1, 5, "ledFixtureMove", false, "no slot 5 to move to", {"A", "B", "C", "D", "E"}},
      {-1, 0, "ledFixtureRemove", false, "no fixture -1 (the rig has 5)", {"A", "B", "C", "D", "E"}},
      {5, 0, "ledFixtureRemove", false, "no fixture 5 (the rig has 5)", {"A", "B", "C", "D", "E"}},
      {0, 0, "ledFixtureRemove", true, "removed fixture 'A' (id 1)", {"B", "C", "D", "E"}},
  };
  for (const Step& st : steps) {
    s.arg("ledFixture", static_cast<float>(st.fixture));
    s.arg("ledTo", static_cast<float>(st.to));
    const auto [ok, result] = s.fire(st.command);
    EXPECT_EQ(ok, st.ok) << st.command << " " << st.fixture;
    EXPECT_EQ(result, st.result);
    EXPECT_EQ(s.fixtureNames(), st.after) << result;
  }
  const auto after = led_ent::rigFromTree(s.tree);
  ASSERT_EQ(after->chains.size(), 1u);
  ASSERT_EQ(after->chains[0].ranges.size(), 1u) << "the removed fixture left its chain";
  EXPECT_EQ(after->chains[0].ranges[0].fixture, 2);
  ASSERT_EQ(after->groups[0].members.size(), 1u);
  EXPECT_EQ(after->groups[0].members[0].fixture, 3);
}

TEST(LedCommands, TestPatterns) {
  LcSetup s;
  struct Case {
    const char* pattern;
    const char* ranges;
    bool ok;
    std::string result;
    float index;  // -1: nothing written
    const char* target;
  };
  const Case cases[] = {
      {"channel-test", "[[3, 0, 10]]", true, "test pattern Channel test (Setup only)", 2, "[[3,0,10]]"},
      {"CHANNELTEST", "", true, "test pattern Channel test (Setup only)", 2, "[]"},
      {"Off", "[7]", true, "test pattern off", 0, "[[7,0,-1]]"},
      {"strobe", "", false, "unknown test pattern 'strobe'", -1, ""},
      {"gradient", "{}", false, "ranges must be a JSON array of [fixtureId, from, to]", -1, ""},
  };
  for (const Case& c : cases) {
    s.tree.ensureProp(parse("led/test/pattern"), ovrak::PropType::Float);
    s.tree.setFloat(parse("led/test/pattern"), 6.f);
    s.arg("ledPattern", c.pattern);
    s.arg("ledRanges", c.ranges);
    const auto [ok, result] = s.fire("ledTest");
    EXPECT_EQ(ok, c.ok) << c.pattern;
    EXPECT_EQ(result, c.result) << c.pattern;
    EXPECT_FLOAT_EQ(s.tree.findProp(parse("led/test/pattern"))->fval, c.index < 0 ? 6.f : c.index) << c.pattern;
    if (c.index >= 0) {
      EXPECT_EQ(s.text("led/test/target"), c.target) << c.pattern;
    }
  }
}

// A rig made by commands: a controller, four strips patched one per port.
TEST(LedCommands, ControllersChainsAndPatching) {
  LcSetup s;
  s.fire("ledRigNew");
  zorp::led::Rig rig;
  for (int i = 0; i < 4; ++i) rig.fixtures.push_back(ovrak::test::ledStrip(i + 1, 170));
  led_ent::rigToTree(s.tree, rig);
  lcRunSteps(s, {
      {"unknown profile", [](LcSetup& x) { x.arg("ledProfile", "nope"); }, "ledControllerAdd", false,
       "unknown controller profile 'nope'"},
      {"generic Art-Net at 127.0.0.1",
       [](LcSetup& x) { x.arg("ledProfile", ""), x.arg("ledIp", "127.0.0.1"), x.arg("ledName", "Node"); },
       "ledControllerAdd", true, "added controller 0 'Node' (16 ports)"},
      {"patch onto a missing controller", [](LcSetup& x) { x.arg("ledRanges", "[[1]]"), x.arg("ledOnto", 3); },
       "ledFixturePatch", false, "no controller 3 (the rig has 1)"},
      {"patch onto a missing port", [](LcSetup& x) { x.arg("ledOnto", 0), x.arg("ledPort", 16); }, "ledFixturePatch",
       false, "controller 'Node' has no port 17"},
      {"patch an unknown fixture", [](LcSetup& x) { x.arg("ledRanges", "[[9]]"), x.arg("ledPort", 0); },
       "ledFixturePatch", false, "no fixture with id 9"},
      {"patch nothing", [](LcSetup& x) { x.arg("ledRanges", "[]"); }, "ledFixturePatch", false, "no fixtures to patch"},
      {"strip 1 on port 1", [](LcSetup& x) { x.arg("ledRanges", "[[1], [1, 0, 5]]"); }, "ledFixturePatch", true,
       "patched 1 fixture onto 'Node' p1"},
      {"strip 2 on port 2", [](LcSetup& x) { x.arg("ledRanges", "[[2]]"), x.arg("ledPort", 1); }, "ledFixturePatch",
       true, "patched 1 fixture onto 'Node' p2"},
      {"strips 3 and 4 on ports 3 and 4",
       [](LcSetup& x) { x.arg("ledRanges", "[[3]]"), x.arg("ledPort", 2), x.fire("ledFixturePatch"),
                        x.arg("ledRanges", "[[4]]"), x.arg("ledPort", 3); },
       "ledFixturePatch", true, "patched 1 fixture onto 'Node' p4"},
      {"a chain on a missing port", [](LcSetup& x) { x.arg("ledController", 0), x.arg("ledPort", 16); }, "ledChainNew",
       false, "controller 'Node' has no port 16"},
      {"an empty chain", [](LcSetup& x) { x.arg("ledPort", 0); }, "ledChainNew", true, "added chain 4 on 'Node' port 1"},
      {"identify", [](LcSetup& x) { x.arg("ledRanges", "[[2]]"); }, "ledIdentify", true, "identifying 1 ranges (Setup only)"},
  });
  EXPECT_EQ(s.text("led/commands/ledCreated"), "4");
  s.logic->tick(s.ctx);
  const auto plan = s.logic->currentPlan();
  ASSERT_TRUE(plan);
  EXPECT_EQ(plan->patch.pixelCount, 680);
  EXPECT_EQ(plan->rig.controllers[0].ip, "127.0.0.1");
  EXPECT_EQ(plan->patch.universes.size(), 4u);
  EXPECT_TRUE(plan->patch.conflicts.empty());

  s.arg("ledRanges", "[[1], [2]]");
  s.arg("ledOnto", -1);
  EXPECT_EQ(s.fire("ledFixturePatch").second, "unpatched 2 fixtures");
  EXPECT_EQ(led_ent::rigFromTree(s.tree)->chains.size(), 2u) << "the emptied chains go, the other empty one too";
}

}  // namespace

namespace {

// The issues report of one bake: what each fixture reads and what the rig lacks.
// An address spans the first channels of the first and the last patched pixel.
TEST(LedReports, IssuesOfABake) {
  LcSetup s;
  s.fire("ledRigNew");
  zorp::led::Rig rig;
  rig.controllers.push_back(ovrak::test::ledController(1, "generic-artnet", 2));
  rig.controllers[0].name = "Stage";
  rig.controllers.push_back(ovrak::test::ledController(2, "nope", 1));
  rig.controllers.push_back(ovrak::test::ledController(3, "generic-artnet", 1));
  for (int i = 0; i < 6; ++i) rig.fixtures.push_back(ovrak::test::ledStrip(i + 1, i < 2 ? 170 : 10));
  rig.fixtures[2].hasInlineModel = rig.fixtures[3].hasInlineModel = false;
  rig.fixtures[2].model = rig.fixtures[3].model = "Gone";
  rig.fixtures[5].enabled = false;
  rig.patchFixture(1, 1, 0);
  rig.chains.push_back({});
  rig.chains.back().controller = 1;
  rig.chains.back().port = 1;
  rig.chains.back().ranges = {{2, 0, 100}};
  for (std::int32_t id : {5, 6}) {
    rig.chains.push_back({});
    rig.chains.back().controller = 3;
    rig.chains.back().start = {5, 0};
    rig.chains.back().ranges = {{id, 0, -1}};
  }
  rig.chains.push_back({});
  rig.chains.back().controller = 9;
  rig.chains.back().ranges = {{4, 0, -1}};
  led_ent::rigToTree(s.tree, rig);
  s.tree.setText(parse("led/look/0/group"), "Ghost");
  s.tree.setText(parse("led/look/3/group"), "Ghost");
  s.logic->tick(s.ctx);

  struct Row {
    const char* status;
    const char* addr;
    float pixels;
  };
  const Row rows[] = {{"ok", "Stage p1 U0.1-U0.508", 170},   {"partly unpatched", "Stage p2 U1.1-U1.298", 170},
                      {"unknown model", "", 0},                {"unknown model", "", 0},
                      {"conflict", "node 3 p1 U5.1-U5.28", 10}, {"disabled", "node 3 p1 U5.1-U5.28", 10}};
  for (int i = 0; i < 6; ++i) {
    const std::string at = "led/fixtures/" + std::to_string(i) + "/";
    EXPECT_EQ(s.text(at + "status"), rows[i].status) << i;
    EXPECT_EQ(s.text(at + "addr"), rows[i].addr) << i;
    EXPECT_EQ(s.tree.findProp(parse(at + "pixelCount"))->fval, rows[i].pixels) << i;
  }
  EXPECT_EQ(s.text("led/missing/library"), "model Gone\nprofile nope");
  EXPECT_EQ(s.text("led/missing/groups"), "Ghost\nGhost");
  EXPECT_EQ(s.text("led/missing/controllers"), "chain 4: no controller 9");
  EXPECT_GE(s.tree.findProp(parse("led/patch/conflicts"))->fval, 1.f);
  EXPECT_EQ(s.text("led/patch/issues").rfind("conflict: ", 0), 0u);

  // An idle tick writes nothing.
  const std::uint64_t v = s.tree.version;
  s.logic->tick(s.ctx);
  EXPECT_EQ(s.tree.version, v);
}

}  // namespace
