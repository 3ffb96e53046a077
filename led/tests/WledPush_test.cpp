#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "WledFake.h"
#include "ovrak/led/Push.h"

namespace {

using ovrak::test::WledFake;
using Json = nlohmann::json;

led_ent::PortPlan wpPort(std::int32_t port, std::int32_t pixels, std::string order = "", std::int32_t nulls = 0,
                         std::int32_t universe = -1, bool white = false) {
  led_ent::PortPlan q;
  q.port = port;
  q.pixels = pixels;
  q.order = std::move(order);
  q.nulls = nulls;
  q.universe = universe;
  q.hasWhite = white;
  q.pixelType = white ? "SK6812 RGBW" : "WS2812B";
  return q;
}

led_ent::PushPlan wpPlan(std::vector<led_ent::PortPlan> ports, int httpPort = 80) {
  led_ent::PushPlan p;
  p.controllerId = 3;
  p.kind = "wled";
  p.ip = "127.0.0.1";
  p.httpPort = static_cast<std::uint16_t>(httpPort);
  p.name = "porch";
  p.ports = std::move(ports);
  return p;
}

struct WpDiff {
  std::vector<led_ent::PushChange> changes;
  std::vector<std::string> notes;
};
WpDiff wpDiff(const led_ent::PushPlan& plan, const Json& config) {
  led_ent::WledAdapter a;
  WpDiff d;
  d.changes = a.diff(plan, config, d.notes);
  return d;
}

TEST(WledAdapter, DiffLinesAndNotes) {
  using C = std::vector<led_ent::PushChange>;
  using N = std::vector<std::string>;
  struct Case {
    const char* what;
    Json ins;
    int universe;
    std::vector<led_ent::PortPlan> ports;
    C changes;
    N notes;
  };
  const Case cases[] = {
      {"in sync", {WledFake::output(0, 30)}, 1, {wpPort(0, 30, "GRB", 0, 1)}, {}, {}},
      {"a third port WLED lacks",
       {WledFake::output(0, 30), WledFake::output(30, 10)},
       1,
       {wpPort(0, 30), wpPort(1, 10), wpPort(2, 5)},
       {},
       {"port 3: WLED has no output 3 \xE2\x80\x94 add it (its pin) in WLED first"}},
      {"an undriven port keeps its own length in the starts",
       {WledFake::output(10, 30), WledFake::output(40, 7), WledFake::output(0, 4)},
       1,
       {wpPort(0, 20), wpPort(1, 0), wpPort(2, 4)},
       C{{"port 1 count", "30", "20"}, {"port 2 start", "40", "20"}, {"port 3 start", "0", "27"}},
       {}},
      {"order keeps WLED's high bits; skip",
       {WledFake::output(0, 30, 0x21, 1)},
       1,
       {wpPort(0, 30, "GRB", 3)},
       C{{"port 1 colour order", "RGB", "GRB"}, {"port 1 null pixels", "1", "3"}},
       {}},
      {"an order WLED does not have", {WledFake::output(0, 30, 7)}, 1, {wpPort(0, 30, "BGR")},
       C{{"port 1 colour order", "?", "BGR"}}, {}},
      {"white in the plan, none in WLED", {WledFake::output(0, 30, 0, 0, 22)}, 1, {wpPort(0, 30, "GRB", 0, -1, true)}, {},
       {"port 1: WLED's LED type 22 has no white but SK6812 RGBW does \xE2\x80\x94 the type is not pushed"}},
      {"white both sides", {WledFake::output(0, 30, 0, 0, 31)}, 1, {wpPort(0, 30, "GRB", 0, -1, true)}, {}, {}},
      {"universe", {WledFake::output(0, 30)}, 1, {wpPort(0, 30, "", 0, 4)}, C{{"universe", "1", "4"}}, {}},
      {"a later port below port 1's universe",
       {WledFake::output(0, 30), WledFake::output(30, 5)},
       4,
       {wpPort(0, 30, "", 0, 4), wpPort(1, 5, "", 0, 2)},
       {},
       {"port 2: WLED maps its universes on from port 1's"}},
  };
  for (const Case& c : cases) {
    const WpDiff d = wpDiff(wpPlan(c.ports), WledFake::configOf(c.ins, c.universe));
    EXPECT_EQ(d.changes, c.changes) << c.what;
    EXPECT_EQ(d.notes, c.notes) << c.what;
  }
}

TEST(WledAdapter, TheBodyWritesOnlyOutputsAndTheUniverse) {
  const Json config = WledFake::configOf({WledFake::output(10, 30, 0x21), WledFake::output(40, 7), WledFake::output(0, 4)}, 1);
  const Json body = led_ent::buildWledConfig(wpPlan({wpPort(0, 20, "GRB", 2, 5), wpPort(1, 0)}), config);
  Json want = {{"hw", {{"led", {{"ins", config["hw"]["led"]["ins"]}}}}}, {"if", {{"live", {{"dmx", {{"uni", 5}}}}}}}};
  auto& ins = want["hw"]["led"]["ins"];
  ins[0]["len"] = 20, ins[0]["order"] = 0x20, ins[0]["skip"] = 2;  // output 1's start is WLED's own
  ins[1]["start"] = 20;
  ins[2]["start"] = 27;
  EXPECT_EQ(body, want);

  const Json noUniverse = led_ent::buildWledConfig(wpPlan({wpPort(0, 20)}), config);
  EXPECT_FALSE(noUniverse.contains("if")) << "a first port at universe -1 sends no \"if\"";
}

TEST(WledAdapter, ReadDiffPushThenInSync) {
  WledFake fake(WledFake::configOf({WledFake::output(0, 60, 1, 0), WledFake::output(60, 10)}, 1));
  const led_ent::PushPlan plan = wpPlan({wpPort(0, 30, "GRB", 2, 3), wpPort(1, 10)}, fake.port());
  led_ent::PushJob job;
  job.plan = plan;
  led_ent::WledAdapter adapter;
  const led_ent::PushResult read = led_ent::runPushJob(adapter, job);
  ASSERT_TRUE(read.ok) << read.message;
  EXPECT_EQ(read.message, "5 changes");
  EXPECT_EQ(read.changes, (std::vector<led_ent::PushChange>{{"port 1 count", "60", "30"},
                                                             {"port 1 colour order", "RGB", "GRB"},
                                                             {"port 1 null pixels", "0", "2"},
                                                             {"port 2 start", "60", "30"},
                                                             {"universe", "1", "3"}}));
  job.kind = 1;
  job.changes = read.changes;
  const led_ent::PushResult pushed = led_ent::runPushJob(adapter, job);
  EXPECT_TRUE(pushed.ok) << pushed.message;
  EXPECT_EQ(pushed.message, "pushed 5 changes");
  ASSERT_EQ(fake.posted().size(), 1u);
  EXPECT_EQ(Json::parse(fake.posted()[0])["if"]["live"]["dmx"]["uni"], 3);
  EXPECT_EQ(fake.config()["hw"]["led"]["ins"][1]["pin"], Json::array({2})) << "members not named go back as read";

  job.kind = 0;
  const led_ent::PushResult again = led_ent::runPushJob(adapter, job);
  EXPECT_TRUE(again.ok);
  EXPECT_EQ(again.message, "in sync");
  EXPECT_TRUE(again.changes.empty());
}

TEST(WledAdapter, APushAfterTheControllerChangedWritesNothing) {
  WledFake fake(WledFake::configOf({WledFake::output(0, 60)}, 1));
  led_ent::PushJob job;
  job.kind = 1;
  job.plan = wpPlan({wpPort(0, 30)}, fake.port());
  job.changes = {{"port 1 count", "50", "30"}};  // what the user saw before someone else changed it
  led_ent::WledAdapter adapter;
  const led_ent::PushResult r = led_ent::runPushJob(adapter, job);
  EXPECT_FALSE(r.ok);
  EXPECT_TRUE(r.stale);
  EXPECT_EQ(r.message,
            "the controller's configuration changed since the diff \xE2\x80\x94 nothing written; run ledPushDiff again");
  EXPECT_TRUE(fake.posted().empty());
}

TEST(WledAdapter, BadAnswersGiveTheirSentences) {
  WledFake fake(WledFake::configOf({WledFake::output(0, 60)}, 1));
  const led_ent::PushPlan plan = wpPlan({wpPort(0, 30)}, fake.port());
  const std::string get = "GET http://127.0.0.1:" + std::to_string(fake.port()) + "/json/cfg: ";
  struct Case {
    WledFake::Mode mode;
    std::string prefix;  // the error begins so
    bool exact;
  };
  const Case cases[] = {
      {WledFake::Mode::NotFound, get, false},
      {WledFake::Mode::Garbage, "the answer is not WLED's configuration (no hw.led.ins)", true},
      {WledFake::Mode::Truncated, get, false},
      {WledFake::Mode::Delay, get, false},
  };
  for (const Case& c : cases) {
    fake.setMode(c.mode);
    led_ent::WledAdapter adapter(c.mode == WledFake::Mode::Delay ? 300 : 3000);
    Json config;
    std::string error;
    EXPECT_FALSE(adapter.read(plan, {}, config, error));
    if (c.exact) {
      EXPECT_EQ(error, c.prefix);
    } else {
      EXPECT_EQ(error.rfind(c.prefix, 0), 0u) << error;
      EXPECT_GT(error.size(), c.prefix.size()) << "the client's own words follow";
    }
  }
}

TEST(WledAdapter, OnlySuccessFalseIsARefusal) {
  WledFake fake(WledFake::configOf({WledFake::output(0, 60)}, 1));
  const led_ent::PushPlan plan = wpPlan({wpPort(0, 30)}, fake.port());
  led_ent::WledAdapter adapter;
  Json config;
  std::string error;
  ASSERT_TRUE(adapter.read(plan, {}, config, error)) << error;
  fake.setMode(WledFake::Mode::Refuse);
  EXPECT_FALSE(adapter.push(plan, config, error));
  EXPECT_EQ(error, "WLED refused the configuration");
  fake.setMode(WledFake::Mode::Garbage);
  EXPECT_TRUE(adapter.push(plan, config, error)) << "an answer that is not JSON counts as accepted";
}

TEST(WledAdapter, AnyConfigurationBuildsABody) {
  // Odd shapes WLED never sends must neither throw nor lose the outputs' members.
  const Json odd[] = {Json(), Json::array(), Json{{"hw", 1}}, Json{{"hw", {{"led", {{"ins", {1, "x", nullptr}}}}}}},
                      Json{{"hw", {{"led", {{"ins", {{{"len", "many"}, {"order", 3.7}, {"start", true}}}}}}}}}};
  for (const Json& c : odd) {
    const Json body = led_ent::buildWledConfig(wpPlan({wpPort(0, 8, "RGB", 1, 2), wpPort(1, 4)}), c);
    EXPECT_TRUE(body["hw"]["led"]["ins"].is_array()) << c.dump();
    std::vector<std::string> notes;
    led_ent::WledAdapter{}.diff(wpPlan({wpPort(0, 8, "RGB")}), c, notes);
  }
}

}  // namespace
