#include <gtest/gtest.h>

#include <algorithm>
#include <functional>

#include <nlohmann/json.hpp>

#include "LedRigFixtures.h"
#include "ovrak/StateTree.h"
#include "ovrak/led/Health.h"
#include "ovrak/led/PatchSheet.h"
#include "ovrak/led/PatchView.h"

namespace {

using Json = nlohmann::json;
using Items = std::vector<led_ent::HealthItem>;

void lhSet(ovrak::StateTree& t, const std::string& path, float v) {
  const ovrak::Path p = ovrak::paths::parse(path);
  t.ensureProp(p, ovrak::PropType::Float);
  t.setFloat(p, v);
}
void lhSet(ovrak::StateTree& t, const std::string& path, const std::string& v) {
  const ovrak::Path p = ovrak::paths::parse(path);
  t.ensureProp(p, ovrak::PropType::Text);
  t.setText(p, v);
}
std::string lhText(const ovrak::StateTree& t, const char* path) {
  const ovrak::Property* p = t.findProp(ovrak::paths::parse(path));
  return p ? p->sval : "<missing>";
}
float lhNumber(const ovrak::StateTree& t, const char* path) {
  const ovrak::Property* p = t.findProp(ovrak::paths::parse(path));
  return p ? p->fval : -99.f;
}

// Every case starts Live with one Art-Net controller 'node 1' at 10.0.0.9 and no fixtures.
struct LhCase {
  const char* what;
  std::function<void(ovrak::StateTree&, led_ent::Baked&, led_ent::WorkerStatus&, std::vector<std::string>&, bool&)> edit;
  Items want;
  std::int32_t offline = 0;
};

TEST(LedHealth, ChecksInOrder) {
  const LhCase cases[] = {
      {"a node that answers: nothing to say", [](auto&, auto&, auto&, auto& answered, auto&) { answered = {"10.0.0.9"}; },
       {}},
      {"a node that does not answer",
       [](auto&...) {},
       {{"warn", "'node 1' (10.0.0.9) is not answering polls"}},
       1},
      {"output Off: nothing polled, sent or limited",
       [](auto& t, auto& b, auto& s, auto&, auto&) {
         lhSet(t, "led/mode", 0.f);
         b.rig.controllers[0].nic = "eth9";
         s.nics.push_back({"eth9", false, "", "eth9 is down"});
         s.power.controllers.resize(1);
         s.power.controllers[0].flag = 1;
       },
       {{"info", "the output is Off: nothing is sent, nothing is polled"}}},
      {"no name, no ip", [](auto&, auto& b, auto&, auto&, auto&) { b.rig.controllers[0].name.clear(), b.rig.controllers[0].ip.clear(); },
       {{"info", "'controller 1' sends to the broadcast / multicast address: no health from it"}}},
      {"sACN has no discovery", [](auto&, auto& b, auto&, auto&, auto&) { b.rig.controllers[0].ports[0].protocol = 1; },
       {{"info", "'node 1' (10.0.0.9): sACN and DDP have no discovery \u2014 configured, not polled"}}},
      {"disabled", [](auto&, auto& b, auto&, auto&, auto&) { b.rig.controllers[0].enabled = false; },
       {{"info", "'node 1' is disabled"}}},
      {"its interface is down",
       [](auto&, auto& b, auto& s, auto& answered, auto&) {
         answered = {"10.0.0.9"};
         b.rig.controllers[0].nic = "eth9";
         s.nics = {{"eth0", false, "", "other"}, {"eth9", false, "", "eth9 has no address"}};
       },
       {{"error", "'node 1' sends nothing: eth9 has no address"}}},
      {"three conflicts, one warning",
       [](auto& t, auto&, auto&, auto& answered, auto&) {
         answered = {"10.0.0.9"};
         lhSet(t, "led/patch/conflicts", 3.f);
         lhSet(t, "led/patch/warnings", 1.f);
       },
       {{"error", "3 patch conflicts"}, {"warn", "1 patch warning"}}},
      {"one conflict: no plural s",
       [](auto& t, auto&, auto&, auto& answered, auto&) {
         answered = {"10.0.0.9"};
         lhSet(t, "led/patch/conflicts", 1.f);
       },
       {{"error", "1 patch conflict"}}},
      {"fixtures placed twice, not at all, or fed from a desk",
       [](auto& t, auto& b, auto&, auto& answered, auto&) {
         answered = {"10.0.0.9"};
         for (int i = 1; i <= 4; ++i) b.rig.fixtures.push_back(ovrak::test::ledStrip(i, 4));
         b.rig.fixtures[3].extra = R"({"source":{"universe":3}})";
         lhSet(t, "led/fixtures/0/placed", 2.f);
         lhSet(t, "led/fixtures/0/placedIn", "Mapping 2");
         lhSet(t, "led/fixtures/1/placed", 1.f);
         lhSet(t, "led/fixtures/1/status", "partly unpatched");
       },
       {{"warn", "1 fixture is not fully patched"},
        {"error", "'strip 1' is placed 2 times \u2014 Mapping 2 drives it"},
        {"info", "1 fixture is in no mapping (the look's direct colour or black)"}}},
      {"missing names, power and a placement without its fixture",
       [](auto& t, auto&, auto&, auto& answered, bool& installOk) {
         answered = {"10.0.0.9"};
         installOk = false;
         lhSet(t, "led/missing/library", "model bar");
         lhSet(t, "mapping/1/fixtures/count", 2.f);
         lhSet(t, "mapping/1/fixtures/1/status", 1.f);
         lhSet(t, "mapping/1/fixtures/1/fixture", 17.f);
       },
       {{"warn", "missing library: model bar"},
        {"info", "at full white the rig is over a power limit: the limiter will hold it"},
        {"error", "Mapping 2: placement 2 names fixture id 17, which the rig lacks"}}},
      {"limits at every level, a slow loop and another sender",
       [](auto&, auto&, auto& s, auto& answered, auto&) {
         answered = {"10.0.0.9"};
         s.power.limiting = 1;
         s.power.controllers.resize(1);
         s.power.controllers[0].flag = 1;
         s.power.ports.resize(2);
         s.power.ports[1].flag = 1;
         s.power.firstPort = {0};
         s.power.chains.resize(3);
         s.power.chains[2].flag = 1;
         s.fps = 30.f;
         s.composeConflicts = 12;
       },
       {{"warn", "the rig's power limit is dimming it"},
        {"warn", "'node 1' is at its current limit"},
        {"warn", "'node 1' port 2 is at its current limit"},
        {"warn", "chain 3 is at its current limit"},
        {"warn", "the LED loop runs at 30.0 fps of 44"},
        {"warn", "another sender claims 12 of the rig's channels"}}},
  };
  for (const LhCase& c : cases) {
    ovrak::StateTree tree;
    lhSet(tree, "led/mode", 2.f);
    led_ent::Baked baked;
    baked.rig.controllers.push_back(ovrak::test::ledController(1, "generic-artnet", 2, 0, "10.0.0.9"));
    led_ent::WorkerStatus status;
    std::vector<std::string> answered;
    bool installOk = true;
    c.edit(tree, baked, status, answered, installOk);
    std::int32_t offline = -1;
    EXPECT_EQ(led_ent::healthIssues(tree, &baked, status, answered, installOk, &offline), c.want) << c.what;
    EXPECT_EQ(offline, c.offline) << c.what;
  }
  ovrak::StateTree tree;
  std::int32_t offline = -1;
  EXPECT_EQ(led_ent::healthIssues(tree, nullptr, {}, {}, true, &offline), (Items{{"info", "no rig attached"}}));
  EXPECT_EQ(offline, 0);
}

TEST(LedHealth, SmallHelpers) {
  const std::uint8_t bytes[] = {0x00, 0x0f, 0xa5, 0xff};
  EXPECT_EQ(led_ent::hexBytes(bytes, 4), "000fa5ff");
  zorp::led::Rig rig;
  rig.controllers.push_back(ovrak::test::ledController(7, "generic-artnet", 1));
  rig.controllers.push_back(ovrak::test::ledController(8, "generic-artnet", 1));
  rig.controllers[1].name.clear();
  EXPECT_EQ(led_ent::controllerLabel(rig, 0), "'node 7'");
  EXPECT_EQ(led_ent::controllerLabel(rig, 1), "controller 2");
  EXPECT_EQ(led_ent::controllerLabel(rig, 5), "controller 6");
  const std::vector<ovrak::dmx::SenderStatus> nics = {{"eth0", true, "10.0.0.2", ""}, {"eth1", false, "", "eth1 is down"}};
  EXPECT_EQ(led_ent::nicStateText("eth0", nics), "eth0 \u2014 10.0.0.2");
  EXPECT_EQ(led_ent::nicStateText("eth1", nics), "eth1 is down");
  EXPECT_EQ(led_ent::nicStateText("eth2", nics), "");
  EXPECT_EQ(led_ent::nicStateText("", nics), "");
}

constexpr std::int64_t kLhMs = 1'000'000;

TEST(LedHealth, StatusSectionsRunOnTheirOwnClocks) {
  ovrak::StateTree tree;
  lhSet(tree, "led/mode", 2.f);
  lhSet(tree, "led/controllers/count", 2.f);
  lhSet(tree, "led/controllers/0/ip", "10.0.0.9");
  lhSet(tree, "led/controllers/0/lastSeen", "");
  lhSet(tree, "led/controllers/1/ip", "10.0.0.10");
  lhSet(tree, "led/controllers/1/lastSeen", "");
  lhSet(tree, "led/probe/pixel", -1.f);
  led_ent::Baked baked;  // no controllers: an empty health list
  led_ent::StatusCache cache;
  led_ent::WorkerStatus status;
  status.outputsActive = 1;
  led_ent::UniverseFrame monitor;
  monitor.length = 600;
  monitor.data.fill(0xab);
  monitor.used[0] = 0x0102;  // channels 2 and 9
  status.monitor = monitor;
  const std::int64_t t0 = 1000 * kLhMs;
  led_ent::publishLedStatus(cache, tree, &baked, status, {"10.0.0.9"}, true, t0);
  EXPECT_EQ(lhText(tree, "led/health/report"), "[]");
  EXPECT_EQ(lhNumber(tree, "led/health/ok"), 1.f);
  EXPECT_EQ(lhNumber(tree, "led/health/offline"), 0.f);
  std::string ab;
  for (int i = 0; i < 512; ++i) ab += "ab";
  EXPECT_EQ(lhText(tree, "led/monitor/data"), ab) << "only 512 of the 600 bytes";
  EXPECT_EQ(lhText(tree, "led/monitor/mask").substr(0, 4), "0201");
  EXPECT_EQ(lhText(tree, "led/monitor/mask").size(), 128u);
  EXPECT_EQ(lhNumber(tree, "led/monitor/length"), 600.f);
  EXPECT_EQ(lhNumber(tree, "led/monitor/live"), 1.f);
  EXPECT_EQ(lhText(tree, "led/probe/report"), "");
  EXPECT_EQ(lhText(tree, "led/controllers/0/lastSeen"), "0 s ago");
  EXPECT_EQ(lhText(tree, "led/controllers/1/lastSeen"), "never");

  // 3 s later, the node silent since: its last answer ages; a node now online reads "now".
  lhSet(tree, "led/controllers/1/online", 1.f);
  lhSet(tree, "led/patch/conflicts", 2.f);
  status.monitor.reset();
  led_ent::publishLedStatus(cache, tree, &baked, status, {}, true, t0 + 3000 * kLhMs);
  EXPECT_EQ(lhText(tree, "led/controllers/0/lastSeen"), "3 s ago");
  EXPECT_EQ(lhText(tree, "led/controllers/1/lastSeen"), "now");
  EXPECT_EQ(lhText(tree, "led/health/report"), R"([{"level":"error","text":"2 patch conflicts"}])");
  EXPECT_EQ(lhNumber(tree, "led/health/ok"), 0.f);
  EXPECT_EQ(lhText(tree, "led/monitor/data"), "");
  EXPECT_EQ(lhNumber(tree, "led/monitor/live"), 0.f);

  // 60 ms on: the monitor runs again, the health does not.
  lhSet(tree, "led/patch/conflicts", 0.f);
  status.monitor = monitor;
  led_ent::publishLedStatus(cache, tree, &baked, status, {}, true, t0 + 3060 * kLhMs);
  EXPECT_EQ(lhNumber(tree, "led/monitor/live"), 1.f);
  EXPECT_EQ(lhNumber(tree, "led/health/ok"), 0.f);
  led_ent::publishLedStatus(cache, tree, &baked, status, {}, true, t0 + 3200 * kLhMs);
  EXPECT_EQ(lhNumber(tree, "led/health/ok"), 1.f);
}

TEST(LedHealth, ProbeReportFollowsTheTracedPixel) {
  ovrak::StateTree tree;
  led_ent::StatusCache cache;
  led_ent::WorkerStatus status;
  std::int64_t now = 1000 * kLhMs;
  auto step = [&] {
    now += 150 * kLhMs;
    led_ent::publishLedStatus(cache, tree, nullptr, status, {}, true, now);
    return lhText(tree, "led/probe/report");
  };
  lhSet(tree, "led/probe/pixel", 4.f);
  EXPECT_EQ(step(), "{\"off\":true}") << "no outputs and no trace";
  status.outputsActive = 1;
  led_ent::PixelTrace trace;
  trace.valid = true;
  trace.pixel = 4;
  status.trace = trace;
  const std::string four = step();
  EXPECT_EQ(Json::parse(four)["pixel"], 4);
  lhSet(tree, "led/probe/pixel", 5.f);
  EXPECT_EQ(step(), four) << "the worker still traces pixel 4: the report keeps its text";
  lhSet(tree, "led/probe/pixel", -1.f);
  EXPECT_EQ(step(), "");
}

// A strip of RGB pixels on one Art-Net port, for the pixel trace.
struct LhTraceRig {
  led_ent::Baked baked;
  led_ent::OutputPlan plan;
  std::vector<led_ent::UniverseFrame> frames;
  led_ent::SampleFrame samples;
  explicit LhTraceRig(const std::function<void(zorp::led::Rig&)>& edit) {
    zorp::led::Rig& rig = baked.rig;
    rig.pixelTypes.push_back(ovrak::test::ledType("RGB16", "[R:16][G:16][B:16]"));
    rig.fixtures.push_back(ovrak::test::ledStrip(3, 4, "RGB16"));
    rig.controllers.push_back(ovrak::test::ledController(9, "generic-artnet", 1));
    rig.controllers[0].ports[0].universe = 2;
    zorp::led::Group g;
    g.id = 1;
    g.name = "front";
    g.members = {{3, 0, -1}};
    rig.groups.push_back(g);
    rig.patchFixture(3, 9, 0);
    edit(rig);
    baked.library = zorp::led::Library::builtin();
    baked.patch = led_ent::validateRig(rig, baked.library);
    led_ent::bakeRig(plan, rig, baked.patch, baked.library);
    samples.resize(plan.pixelCount);
  }
};

TEST(LedTrace, StagesAndWireBytesOfOnePixel) {
  LhTraceRig r([](zorp::led::Rig& rig) {
    rig.fixtures[0].correction.hasLevel = true;
    rig.fixtures[0].correction.level = 0.5f;
  });
  ASSERT_EQ(r.plan.pixelCount, 4);
  r.samples.r[2] = 1.f, r.samples.g[2] = 0.5f, r.samples.b[2] = 0.f, r.samples.a[2] = 1.f;
  led_ent::FrameSettings fs;
  fs.level = 0.8f;
  fs.groupLevels = {0.5f};
  led_ent::computeFrame(r.plan, r.samples, fs, nullptr, 0, r.frames);
  const led_ent::PixelTrace t = led_ent::tracePixel(r.plan, 2, r.samples, fs, nullptr, r.frames);
  ASSERT_TRUE(t.valid);
  EXPECT_EQ(t.fixtureId, 3);
  EXPECT_EQ(t.local, 2);
  EXPECT_EQ(t.sample, (std::array<float, 4>{1.f, 0.5f, 0.f, 1.f}));
  EXPECT_FLOAT_EQ(t.level, 0.5f);
  EXPECT_FLOAT_EQ(t.groupLevel, 0.5f);
  EXPECT_FLOAT_EQ(t.master, 0.8f);
  EXPECT_FLOAT_EQ(t.look[0], 0.2f);  // 1 × 0.5 × 0.5 × 0.8
  EXPECT_FLOAT_EQ(t.final[1], 0.1f);
  // Three 16-bit channels: six bytes, each the byte now in the frame.
  ASSERT_EQ(t.channels.size(), 6u);
  const auto& a = r.baked.patch.pixelAddress[2];
  for (std::size_t i = 0; i < 6; ++i) {
    EXPECT_EQ(t.channels[i].channel, a.channel + static_cast<std::int32_t>(i));
    EXPECT_EQ(t.channels[i].universe, 2);
    EXPECT_EQ(t.channels[i].value, r.frames[0].data[static_cast<std::size_t>(a.channel) + i]);
  }
  EXPECT_EQ(t.channels[0].value * 256 + t.channels[1].value, 13107);  // 0.2 × 65535, rounded
  EXPECT_FALSE(led_ent::tracePixel(r.plan, 4, r.samples, fs, nullptr, r.frames).valid);
  EXPECT_FALSE(led_ent::tracePixel(r.plan, -1, r.samples, fs, nullptr, r.frames).valid);

  const Json with = Json::parse(led_ent::traceJson(t, &r.baked));
  EXPECT_EQ(with["name"], "strip 3");
  EXPECT_EQ(with["look"][0], 0.2);
  EXPECT_EQ(with["correction"]["levelFrom"], "fixture");
  EXPECT_EQ(with["bytes"].size(), 6u);
  EXPECT_EQ(with["bytes"][0]["controller"], 0);
  EXPECT_EQ(with["bytes"][0]["channel"], a.channel + 1);
  EXPECT_EQ(with["bytes"][0]["role"], "R");
  EXPECT_EQ(with["bytes"][0]["name"], "node 9");
  EXPECT_TRUE(with["bytes"][0].contains("display"));

  const Json bare = Json::parse(led_ent::traceJson(t, nullptr));
  EXPECT_FALSE(bare.contains("name"));
  EXPECT_FALSE(bare.contains("correction"));
  EXPECT_EQ(bare["direct"], "");
  for (const Json& b : bare["bytes"]) {
    EXPECT_EQ(b["controller"], -1);
    EXPECT_FALSE(b.contains("display"));
    EXPECT_FALSE(b.contains("name"));
  }
}

TEST(LedTrace, ADirectLookNamesItsGroup) {
  LhTraceRig r([](zorp::led::Rig&) {});
  led_ent::FrameSettings fs;
  fs.groupLevels = {1.f};
  fs.groupColours = {{0.f, 0.f, 1.f, 1.f}};
  fs.groupDirect = {1};
  led_ent::computeFrame(r.plan, r.samples, fs, nullptr, 0, r.frames);
  const led_ent::PixelTrace t = led_ent::tracePixel(r.plan, 0, r.samples, fs, nullptr, r.frames);
  EXPECT_EQ(t.direct, 0);
  EXPECT_EQ(t.source, (std::array<float, 3>{0.f, 0.f, 1.f}));
  EXPECT_EQ(Json::parse(led_ent::traceJson(t, &r.baked))["direct"], "front");
  zorp::led::Rig rig;
  EXPECT_EQ(led_ent::sourceLabel(r.baked.rig, {4, 0}), "group 'front'");
  EXPECT_EQ(led_ent::sourceLabel(rig, {4, 0}), "group");
  EXPECT_EQ(led_ent::sourceLabel(rig, {7, -1}), "double-gamma guard");
  EXPECT_EQ(led_ent::sourceLabel(rig, {9, -1}), "?");
}

// The plan the worker compiles, the trace of each pixel and the installer's
// sheet all place every pixel where the patch does: split pixels across a
// universe edge and a port header included.
TEST(LedTrace, PlanTraceAndSheetAgreeOnEveryAddress) {
  led_ent::Baked baked;
  zorp::led::Rig& rig = baked.rig;
  rig.controllers.push_back(ovrak::test::ledController(1, "falcon-fpp", 2, 0, "10.0.0.1"));
  rig.controllers.push_back(ovrak::test::ledController(2, "generic-artnet", 1, 0, "10.0.0.2"));
  rig.controllers[0].ports[0].universe = 3;
  rig.controllers[0].ports[1].header = {9, 9};
  rig.fixtures.push_back(ovrak::test::ledStrip(1, 200));  // 600 bytes: pixel 170 splits
  rig.fixtures.push_back(ovrak::test::ledStrip(2, 50));
  rig.fixtures.push_back(ovrak::test::ledStrip(3, 30));
  rig.patchFixture(1, 1, 0);
  rig.patchFixture(2, 1, 1);
  rig.patchFixture(3, 2, 0);
  baked.library = zorp::led::Library::builtin();
  baked.patch = led_ent::validateRig(rig, baked.library);
  ASSERT_TRUE(baked.patch.conflicts.empty());
  led_ent::OutputPlan plan;
  led_ent::bakeRig(plan, rig, baked.patch, baked.library);
  ASSERT_EQ(plan.pixelCount, 280);
  led_ent::SampleFrame samples;
  samples.resize(plan.pixelCount);
  std::vector<led_ent::UniverseFrame> frames;
  led_ent::computeFrame(plan, samples, {}, nullptr, 0, frames);
  std::vector<led_ent::PixelTrace> traces;
  bool split = false;
  for (std::int32_t i = 0; i < plan.pixelCount; ++i) {
    traces.push_back(led_ent::tracePixel(plan, i, samples, {}, nullptr, frames));
    const led_ent::PixelTrace& t = traces.back();
    const led_ent::PatchAddress& a = baked.patch.pixelAddress[static_cast<std::size_t>(i)];
    const zorp::led::Controller* c = rig.findController(a.controller);
    ASSERT_TRUE(c) << "pixel " << i;
    ASSERT_EQ(t.channels.size(), static_cast<std::size_t>(a.width)) << "pixel " << i;
    EXPECT_EQ(t.channels.front().controller, a.controller) << "pixel " << i;
    EXPECT_EQ(t.channels.front().port, a.port) << "pixel " << i;
    EXPECT_EQ(t.channels.front().universe, a.universe) << "pixel " << i;
    EXPECT_EQ(t.channels.front().channel, a.channel) << "pixel " << i;
    for (std::size_t b = 1; b < t.channels.size(); ++b) {
      const led_ent::TraceChannel& x = t.channels[b - 1];
      const led_ent::TraceChannel& y = t.channels[b];
      const bool next = y.universe == x.universe ? y.channel == x.channel + 1 : y.universe == x.universe + 1 && y.channel == 0;
      EXPECT_TRUE(next) << "pixel " << i << " byte " << b;
      split = split || y.universe != x.universe;
    }
  }
  EXPECT_TRUE(split) << "a pixel runs over a universe edge";
  const std::vector<led_ent::PatchSheetRow> rows = led_ent::patchSheetRows(rig, baked.library, baked.patch);
  // Each run of the patch as a sheet row would show it: port, pixels, first and last byte (1-based).
  using Row = std::array<std::int32_t, 6>;
  std::vector<Row> fromRuns, fromSheet;
  for (const led_ent::PatchRun& run : baked.patch.runs) {
    const std::int32_t base = baked.patch.fixtureFirst[static_cast<std::size_t>(run.fixture - 1)];  // ids 1, 2, 3
    const led_ent::TraceChannel& first = traces[static_cast<std::size_t>(base + run.from)].channels.front();
    const led_ent::TraceChannel& last = traces[static_cast<std::size_t>(base + run.to - 1)].channels.back();
    fromRuns.push_back({first.port + 1, run.to - run.from, first.universe, first.channel + 1, last.universe, last.channel + 1});
  }
  for (const led_ent::PatchSheetRow& r : rows)
    fromSheet.push_back({r.port, r.pixels, r.fromUniverse, r.fromChannel, r.toUniverse, r.toChannel});
  std::sort(fromRuns.begin(), fromRuns.end());
  std::sort(fromSheet.begin(), fromSheet.end());
  EXPECT_EQ(fromSheet, fromRuns);
}

}  // namespace
