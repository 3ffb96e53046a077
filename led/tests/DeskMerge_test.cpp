#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "LedRigFixtures.h"
#include "ovrak/led/DeskMerge.h"

namespace {

using nlohmann::json;

TEST(DeskMerge, MergeKeysOfAController) {
  struct Case {
    const char* extra;
    bool merges;
    std::uint8_t mode;
    std::vector<led_ent::MergeRange> ranges;
    double timeout;
  };
  const Case cases[] = {
      {R"({})", false, 0, {}, 0},
      {R"({"merge":"htp"})", false, 0, {}, 0},
      {R"({"merge":{"mode":"HTP"}})", false, 0, {}, 0},
      {R"({"merge":{"mode":1}})", false, 0, {}, 0},
      {R"({"merge":{"mode":"htp"}})", true, 0, {}, 10.0},
      {R"({"merge":{"mode":"ltp","timeoutSec":0}})", true, 1, {}, 0.1},
      {R"({"merge":{"mode":"ltp","timeoutSec":"5"}})", true, 1, {}, 10.0},
      {R"({"merge":{"mode":"htp","timeoutSec":2.5,"ranges":[[1,10,"ltp"],[11.0,512,"htp"]]}})", true, 0,
       {{1, 10, 1}, {11, 512, 0}}, 2.5},
      {R"({"merge":{"mode":"htp","ranges":[[1,10,"ltp"],[0,5,"htp"],[20,30,"ltp"]]}})", true, 0, {{1, 10, 1}}, 10.0},
      {"not json", false, 0, {}, 0},
  };
  for (const Case& c : cases) {
    zorp::led::Controller ctl;
    ctl.extra = c.extra;
    const auto got = led_ent::readMergeConfig(ctl);
    ASSERT_EQ(got.has_value(), c.merges) << c.extra;
    if (!got) continue;
    EXPECT_EQ(got->mode, c.mode) << c.extra;
    EXPECT_EQ(got->ranges, c.ranges) << c.extra;
    EXPECT_DOUBLE_EQ(got->timeoutSec, c.timeout) << c.extra;
  }
}

TEST(DeskMerge, ReadersRefuseWithTheirSentence) {
  const std::string rangeShape = "a merge range is [first, last, \"htp\"|\"ltp\"]";
  const std::string rangeBounds = "a merge range is channels 1..512, first \xE2\x89\xA4 last, \"htp\" or \"ltp\"";
  struct RangeCase {
    const char* text;
    bool ok;
    std::string message;
    std::size_t kept;
  };
  const RangeCase ranges[] = {
      {"null", true, "", 0},
      {"[]", true, "", 0},
      {"{}", false, "merge ranges are [[first, last, \"htp\"|\"ltp\"], \xE2\x80\xA6]", 0},
      {R"([[1,2,"htp"],[1,2]])", false, rangeShape, 1},
      {R"([["1",2,"htp"]])", false, rangeShape, 0},
      {R"([[3,2,"htp"]])", false, rangeBounds, 0},
      {R"([[1,513,"htp"]])", false, rangeBounds, 0},
      {R"([[1,2,"max"]])", false, rangeBounds, 0},
  };
  for (const RangeCase& c : ranges) {
    std::vector<led_ent::MergeRange> out{{5, 6, 1}};
    std::string message;
    EXPECT_EQ(led_ent::readMergeRanges(json::parse(c.text), out, message), c.ok) << c.text;
    EXPECT_EQ(message, c.message) << c.text;
    EXPECT_EQ(out.size(), c.kept) << c.text;
  }

  struct SourceCase {
    const char* text;
    bool ok;
    std::string message;
    std::uint8_t protocol;
    std::uint16_t universe;
    std::int32_t start;
  };
  const SourceCase sources[] = {
      {"{}", false, "", 0, 0, 0},
      {"[1]", false, "", 0, 0, 0},
      {R"({"universe":0})", true, "", 0, 0, 0},
      {R"({"protocol":"art-net","universe":32767,"channel":512})", true, "", 0, 32767, 511},
      {R"({"protocol":7,"universe":3,"channel":"x"})", true, "", 0, 3, 0},
      {R"({"protocol":"sacn","universe":3,"channel":10})", true, "", 1, 3, 9},
      {R"({"protocol":"sacn","universe":0})", false, "universe 0 is not a valid sACN universe", 0, 0, 0},
      {R"({"universe":32768})", false, "universe 32768 is not a valid Art-Net universe", 0, 0, 0},
      {R"({"protocol":"dmx","universe":1})", false, "a source's protocol is \"artnet\" or \"sacn\"", 0, 0, 0},
      {R"({"universe":1.5})", false, "a source names its universe", 0, 0, 0},
      {R"({"channel":3})", false, "a source names its universe", 0, 0, 0},
      {R"({"universe":1,"channel":513})", false, "a source's channel is 1..512", 0, 0, 0},
  };
  for (const SourceCase& c : sources) {
    std::string message;
    const auto got = led_ent::readDmxSource(json::parse(c.text), message);
    ASSERT_EQ(got.has_value(), c.ok) << c.text;
    EXPECT_EQ(message, c.message) << c.text;
    if (!got) continue;
    EXPECT_EQ(got->protocol, c.protocol) << c.text;
    EXPECT_EQ(got->universe, c.universe) << c.text;
    EXPECT_EQ(got->start, c.start) << c.text;
  }
}

// Routes from a fixture's desk universe into the output frames, merged where
// they run on, split where a pixel crosses into the next universe.
TEST(DeskMerge, BridgeRoutesFollowThePatch) {
  struct Case {
    const char* what;
    int pixels;
    const char* source;
    std::vector<led_ent::BridgeRoute> want;  // frame indices as the patch orders universes 1, 2
  };
  const Case cases[] = {
      {"10 pixels in one universe", 10, R"({"protocol":"sacn","universe":3,"channel":10})", {{1, 3, 9, 0, 0, 30}}},
      {"171 pixels cross into universe 2", 171, R"({"universe":4})", {{0, 4, 0, 0, 0, 510}, {0, 4, 510, 1, 0, 2}}},
      {"no source", 10, R"(null)", {}},
  };
  for (const Case& c : cases) {
    zorp::led::Rig rig;
    rig.fixtures.push_back(ovrak::test::ledStrip(1, c.pixels));
    rig.fixtures[0].extra = json{{"source", json::parse(c.source)}}.dump();
    rig.controllers.push_back(ovrak::test::ledController(1, "generic-artnet", 1));
    rig.controllers[0].ports[0].universe = 1;
    rig.patchFixture(1, 1, 0);
    const zorp::led::Library library = zorp::led::Library::builtin();
    const led_ent::Patch patch = led_ent::validateRig(rig, library);
    led_ent::OutputPlan plan;
    led_ent::bakeRig(plan, rig, patch, library);
    const auto routes = led_ent::buildBridgeRoutes(rig, patch, plan.universes);
    EXPECT_EQ(routes, c.want) << c.what;
    if (routes.empty()) continue;

    led_ent::DeskBuffers desk;
    ovrak::dmx::InputFrame in;
    in.protocol = c.want[0].protocol;
    in.universe = c.want[0].universe;
    in.length = 512;
    in.values.fill(201);
    led_ent::takeDeskInput({in}, desk);
    for (const auto& [blackout, value] : {std::pair{0.f, 201}, {0.5f, 101}, {1.f, 0}}) {
      std::vector<led_ent::UniverseFrame> frames = plan.universes;
      led_ent::bridgeDesk(routes, desk, blackout, frames);
      EXPECT_EQ(frames[0].data[0], value) << c.what << " at blackout " << blackout;
    }
  }
}

}  // namespace
