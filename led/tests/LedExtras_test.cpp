#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <thread>

#include <nlohmann/json.hpp>

#include "LedCommandHarness.h"
#include "LedRigFixtures.h"
#include "WledFake.h"
#include "ovrak/led/Push.h"

namespace {

using ovrak::paths::parse;
using ovrak::test::LcSetup;
using ovrak::test::WledFake;
using Json = nlohmann::json;

// A rig attached in the tree: controller 0 is a WLED controller at the fake.
zorp::led::Rig exWledRig(int httpPort) {
  zorp::led::Rig rig;
  rig.fixtures = {ovrak::test::ledStrip(1, 30, "WS2812B")};
  zorp::led::Controller c = ovrak::test::ledController(5, "wled", 1, zorp::led::kProtocolDdp);
  c.name = "porch";
  c.overrides = Json{{"httpPort", httpPort}}.dump();
  rig.controllers = {c};
  zorp::led::Chain chain;
  chain.controller = 5;
  chain.ranges = {{1, 0, -1}};
  rig.chains = {chain};
  return rig;
}

void exAttach(LcSetup& s, const zorp::led::Rig& rig) {
  s.arg("ledSetName", "Porch");
  ASSERT_TRUE(s.fire("ledRigNew").first);
  led_ent::rigToTree(s.tree, rig);
  s.logic->tick(s.ctx);
}

// Ticks until the controller row's push state leaves `from` (bounded).
std::string exSettle(LcSetup& s, const std::string& from) {
  const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(15);
  while (std::chrono::steady_clock::now() < until) {
    s.logic->tick(s.ctx);
    const std::string state = s.text("led/controllers/0/pushState");
    if (state != from) return state;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return from;
}

TEST(LedPushCommands, ReadDiffPushAndTakeOver) {
  WledFake fake(WledFake::configOf({WledFake::output(0, 60, 1)}, 1));
  LcSetup s;
  exAttach(s, exWledRig(fake.port()));
  s.tree.setFloat(parse("led/mode"), 1);
  s.arg("ledController", 0);
  EXPECT_EQ(s.text("led/controllers/0/pushState"), "") << "never read: no push texts";
  EXPECT_EQ(s.fire("ledPushConfig"),
            std::make_pair(false, std::string("nothing read from 'porch' yet \xE2\x80\x94 read the controller first; a push "
                                              "writes only what a read showed")));

  EXPECT_EQ(s.fire("ledPushDiff"), std::make_pair(true, std::string("reading the configuration of 'porch'")));
  EXPECT_EQ(s.text("led/controllers/0/pushState"), "reading");
  EXPECT_EQ(exSettle(s, "reading"), "diffed");
  EXPECT_EQ(s.text("led/controllers/0/pushLog"), "reading 127.0.0.1 (wled)\ndiff: 3 changes");
  const Json diff = Json::parse(s.text("led/controllers/0/pushDiff"));
  ASSERT_EQ(diff.size(), 3u);
  EXPECT_EQ(diff[0], (Json{{"field", "port 1 count"}, {"current", "60"}, {"rig", "30"}}));

  s.tree.setFloat(parse("led/mode"), 2);
  EXPECT_EQ(s.fire("ledPushConfig"),
            std::make_pair(false, std::string("the live lock is on \xE2\x80\x94 a push restarts the controller; switch the "
                                              "LED output to Setup")));
  s.tree.setFloat(parse("led/mode"), 1);
  EXPECT_EQ(s.fire("ledPushConfig"), std::make_pair(true, std::string("pushing 3 changes to 'porch'")));
  EXPECT_EQ(exSettle(s, "pushing"), "pushed");
  EXPECT_EQ(fake.config()["hw"]["led"]["ins"][0]["len"], 30);
  EXPECT_EQ(s.text("led/controllers/0/pushLog"),
            "reading 127.0.0.1 (wled)\ndiff: 3 changes\npushing 3 changes\npushed 3 changes\n"
            "the colour order is the controller's now: Ovrak sends R G B");
  const auto rig = led_ent::rigFromTree(s.tree);
  EXPECT_EQ(Json::parse(rig->controllers[0].overrides)["nodeColorOrder"], true);

  EXPECT_TRUE(s.fire("ledPushDiff").first);
  EXPECT_EQ(exSettle(s, "reading"), "in sync");
  EXPECT_EQ(s.text("led/controllers/0/pushDiff"), "[]");
  EXPECT_EQ(s.fire("ledPushConfig"), std::make_pair(false, std::string("'porch' is in sync \xE2\x80\x94 nothing to push")));
}

TEST(LedPushCommands, ARigChangedSinceTheReadIsStale) {
  WledFake fake(WledFake::configOf({WledFake::output(0, 60)}, 1));
  LcSetup s;
  zorp::led::Rig rig = exWledRig(fake.port());
  exAttach(s, rig);
  s.tree.setFloat(parse("led/mode"), 1);
  s.arg("ledController", 0);
  ASSERT_TRUE(s.fire("ledPushDiff").first);
  ASSERT_EQ(exSettle(s, "reading"), "diffed");
  rig.fixtures[0].inlineModel.count = 40;
  led_ent::rigToTree(s.tree, rig);
  EXPECT_EQ(s.fire("ledPushConfig"),
            std::make_pair(false, std::string("the LED rig changed since the controller was read \xE2\x80\x94 read it again")));
  EXPECT_EQ(s.text("led/controllers/0/pushState"), "stale");
  EXPECT_NE(s.text("led/controllers/0/pushLog").find("push refused: the rig changed since the diff"), std::string::npos);
  EXPECT_FALSE(s.fire("ledPushConfig").first);
  EXPECT_EQ(s.text("led/result").rfind("nothing read from 'porch' yet", 0), 0u);
  EXPECT_TRUE(fake.posted().empty());
}

TEST(LedPushCommands, RefusalsBeforeAnyJob) {
  WledFake fake(WledFake::configOf({WledFake::output(0, 60)}, 1));
  LcSetup s;
  s.arg("ledController", 0);
  EXPECT_EQ(s.fire("ledPushDiff"), std::make_pair(false, std::string("no LED rig attached")));
  exAttach(s, exWledRig(fake.port()));
  s.arg("ledController", 5);
  EXPECT_EQ(s.fire("ledPushDiff"), std::make_pair(false, std::string("no controller 5 (the rig has 1)")));

  // A read still queued or running refuses a second one.
  fake.setMode(WledFake::Mode::Delay);
  s.arg("ledController", 0);
  s.tree.setFloat(parse("led/mode"), 2);  // a read is accepted during the live lock
  EXPECT_TRUE(s.fire("ledPushDiff").first);
  EXPECT_EQ(s.fire("ledPushDiff"), std::make_pair(false, std::string("a push of 'porch' is running")));
}

TEST(LedPushCommands, TheLogKeepsTheNewestTwelveLines) {
  led_ent::PushState st;
  for (int i = 1; i <= 13; ++i) led_ent::appendPushLog(st, std::to_string(i));
  ASSERT_EQ(st.log.size(), 12u);
  EXPECT_EQ(st.log.front(), "2");
  EXPECT_EQ(st.log.back(), "13");
  EXPECT_EQ(led_ent::pushChangesJson({{"port 1 count", "\xC3\xA9", "3"}}),
            "[{\"current\":\"\xC3\xA9\",\"field\":\"port 1 count\",\"rig\":\"3\"}]");
}

TEST(LedExtraCommands, FixtureSource) {
  LcSetup s;
  zorp::led::Rig rig;
  rig.fixtures = {ovrak::test::ledStrip(1, 10)};
  exAttach(s, rig);
  struct Case {
    int fixture;
    std::string source;
    bool ok;
    std::string result;
    Json stored;  // null: no "source"
  };
  const Case cases[] = {
      {1, "", false, "no fixture 1 (the rig has 1)", nullptr},
      {0, R"({"protocol":"sacn","universe":7})", true, "fixture 'strip 1' is fed from sACN universe 7 from channel 1",
       Json{{"protocol", "sacn"}, {"universe", 7}, {"channel", 1}}},
      {0, "", true, "fixture 'strip 1' samples the canvas", nullptr},
      {0, R"({"universe":3,"channel":10})", true, "fixture 'strip 1' is fed from Art-Net universe 3 from channel 10",
       Json{{"protocol", "artnet"}, {"universe", 3}, {"channel", 10}}},
      {0, "not json", true, "fixture 'strip 1' samples the canvas", nullptr},
      {0, R"({"protocol":"dmx","universe":1})", false, "a source's protocol is \"artnet\" or \"sacn\"", nullptr},
      {0, "{}", true, "fixture 'strip 1' samples the canvas", nullptr},
  };
  for (const Case& c : cases) {
    s.arg("ledFixture", static_cast<float>(c.fixture));
    s.arg("ledSource", c.source);
    EXPECT_EQ(s.fire("ledFixtureSource"), std::make_pair(c.ok, c.result)) << c.source;
    if (!c.ok) continue;
    const Json extra = Json::parse(led_ent::rigFromTree(s.tree)->fixtures[0].extra);
    if (c.stored.is_null()) {
      EXPECT_FALSE(extra.contains("source")) << c.source;
    } else {
      EXPECT_EQ(extra["source"], c.stored) << c.source;
    }
  }
}

TEST(LedExtraCommands, PatchSheetAndSvgFiles) {
  LcSetup s;
  s.arg("ledPath", (s.dir.path() / "x.csv").string());
  EXPECT_EQ(s.fire("ledPatchSheetExport"), std::make_pair(false, std::string("no LED rig attached")));
  zorp::led::Rig rig = exWledRig(80);
  exAttach(s, rig);
  struct Case {
    std::string file, format;
    bool ok;
    std::string kind;  // "html", "csv" or "" when refused
  };
  const Case cases[] = {
      {"a.txt", "HTML", true, "html"},
      {"b.htm", "", true, "html"},
      {"c.HTML", "", true, "csv"},
      {"d.csv", "xml", false, ""},
      {"new/deeper/e.csv", "", true, "csv"},
  };
  for (const Case& c : cases) {
    const std::string path = (s.dir.path() / c.file).string();
    s.arg("ledPath", path);
    s.arg("ledFormat", c.format);
    const auto [ok, result] = s.fire("ledPatchSheetExport");
    EXPECT_EQ(ok, c.ok) << c.file;
    if (!c.ok) {
      EXPECT_EQ(result, "ledFormat is csv or html");
      EXPECT_FALSE(std::filesystem::exists(path));
      continue;
    }
    EXPECT_EQ(result, "wrote the patch sheet (" + c.kind + ", 1 runs) to " + path);
    std::ifstream in(path);
    const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_EQ(text.find("<html") != std::string::npos || text.find("<!DOCTYPE") != std::string::npos, c.kind == "html") << c.file;
  }
  s.arg("ledPath", "");
  s.arg("ledFormat", "");
  EXPECT_EQ(s.fire("ledPatchSheetExport"), std::make_pair(false, std::string("name the file in ledPath")));

  const std::string svg = (s.dir.path() / "layout.svg").string();
  s.arg("ledPath", svg);
  s.arg("mappingSlot", -1);
  EXPECT_EQ(s.fire("ledSvgExport"), std::make_pair(true, "wrote Mapping 1's layout (0 fixtures) as SVG to " + svg));
  EXPECT_TRUE(std::filesystem::exists(svg));
  s.arg("mappingSlot", 9);
  EXPECT_EQ(s.fire("ledSvgExport"), std::make_pair(true, "wrote Mapping 10's layout (0 fixtures) as SVG to " + svg));
  EXPECT_FLOAT_EQ(s.tree.findProp(parse("led/commands/mappingSlot"))->fval, -1.f) << "the slot falls back after an export";
  s.arg("ledPath", (s.dir.path() / "file.csv" / "under-a-file.svg").string());
  std::ofstream(s.dir.path() / "file.csv") << "x";
  EXPECT_FALSE(s.fire("ledSvgExport").first);
  EXPECT_EQ(s.text("led/result"), "cannot write '" + (s.dir.path() / "file.csv" / "under-a-file.svg").string() + "'");
}

}  // namespace

namespace {

TEST(LedExtraCommands, ImportResolume) {
  LcSetup s;
  zorp::led::Rig rig;
  exAttach(s, rig);
  const auto file = s.dir.path() / "setup.xml";
  std::ofstream(file) << "<XmlState><ScreenSetup><screens><DmxOutput name=\"Bar\"><DmxLumiverse>"
                         "<Param name=\"Name\" value=\"Uni 1\"/><Param name=\"Protocol\" value=\"Art-Net\"/>"
                         "<DmxFixture><Param name=\"Name\" value=\"Top\"/><Param name=\"Columns\" value=\"8\"/>"
                         "<Param name=\"Channel Order\" value=\"RGB\"/></DmxFixture>"
                         "</DmxLumiverse></DmxOutput></screens></ScreenSetup></XmlState>";
  s.arg("ledPath", file.string());
  EXPECT_EQ(s.fire("ledImportResolume"),
            std::make_pair(true, std::string("imported 1 fixtures on 1 universes (1 controllers, 1 chains); 1 fixture to "
                                             "place on a Mapping window")));
  EXPECT_EQ(s.fixtureNames(), std::vector<std::string>{"Top"});
  const std::string missing = (s.dir.path() / "none.xml").string();
  s.arg("ledPath", missing);
  EXPECT_EQ(s.fire("ledImportResolume"), std::make_pair(false, "cannot read '" + missing + "'"));
  std::ofstream(file) << "<nope";
  s.arg("ledPath", file.string());
  const auto [ok, result] = s.fire("ledImportResolume");
  EXPECT_FALSE(ok);
  EXPECT_EQ(result.rfind("not a Resolume Advanced Output: XML parse error: ", 0), 0u) << result;
  EXPECT_EQ(s.fixtureNames(), std::vector<std::string>{"Top"}) << "a refused import changes nothing";
}

}  // namespace
