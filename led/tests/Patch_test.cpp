#include <gtest/gtest.h>

#include <functional>

#include "LedRigFixtures.h"
#include "ovrak/led/Patch.h"

namespace {

using ovrak::test::ledController;
using ovrak::test::ledStrip;
using ovrak::test::ledType;
using zorp::led::Library;
using zorp::led::Rig;

std::vector<std::string> patchKinds(const led_ent::Patch& p) {
  std::vector<std::string> out;
  for (const auto* list : {&p.conflicts, &p.warnings})
    for (const auto& i : *list) out.push_back(std::string(led_ent::issueKindName(i.kind)) + ": " + i.message);
  return out;
}

TEST(LedPatch, EmptyRig) {
  const auto p = led_ent::validateRig(Rig{}, Library::builtin());
  EXPECT_EQ(p.pixelCount, 0);
  EXPECT_TRUE(p.order.empty() && p.universes.empty() && p.conflicts.empty() && p.warnings.empty());
}

// Each case edits a rig of one controller (profile `p`) and one chain, then
// checks the issues and a few addresses.
TEST(LedPatch, EdgeCaseTable) {
  struct Case {
    const char* what;
    std::function<void(Rig&, Library&)> edit;
    std::vector<std::string> issues;
    std::function<void(const led_ent::Patch&)> check;
  };
  auto base = [](int pixels, const char* type = "WS2811") {
    Rig rig;
    rig.fixtures.push_back(ledStrip(1, pixels, type));
    rig.controllers.push_back(ledController(7, "p", 2));
    rig.patchFixture(1, 7, 0);
    return rig;
  };
  const Case cases[] = {
      {"unknown model", [](Rig& r, Library&) { r.fixtures[0].hasInlineModel = false, r.fixtures[0].model = "nope"; },
       {"unknown-model: fixture 1: unknown model \"nope\"",
        "unknown-pixel-type: fixture 1: unknown pixel type \"\", patched as RGB"},
       [](const led_ent::Patch& p) { EXPECT_EQ(p.pixelCount, 0); }},
      {"two fixtures naming one unknown type",
       [](Rig& r, Library&) {
         r.fixtures[0].inlineModel.pixelType = "Nova";
         r.fixtures.push_back(ledStrip(2, 2, "Nova"));
         r.patchFixture(2, 7, 0);
       },
       {"unknown-pixel-type: fixture 1: unknown pixel type \"Nova\", patched as RGB"},
       [](const led_ent::Patch& p) {
         EXPECT_EQ(p.pixelTypes.size(), 1u);
         EXPECT_EQ(p.pixelAddress[11].channel, 33);
       }},
      {"unknown profile once per chain",
       [](Rig& r, Library&) {
         r.controllers[0].profile = "mystery";
         r.fixtures.push_back(ledStrip(2, 1));
         r.chains.push_back({});
         r.chains[1].controller = 7, r.chains[1].port = 1, r.chains[1].ranges = {{2, 0, -1}};
       },
       {"unknown-profile: controller 7: unknown profile \"mystery\", patched as a generic node",
        "unknown-profile: controller 7: unknown profile \"mystery\", patched as a generic node"},
       nullptr},
      {"art-net universe 32768",
       [](Rig& r, Library&) { r.controllers[0].ports[0].universe = 32768; },
       {"universe-invalid: controller 7: universe 32768 is not a valid artnet universe"},
       [](const led_ent::Patch& p) {
         EXPECT_EQ(p.pixelAddress[0].universe, 32768);
         const auto& use = p.universes.at({7, 0, 32768});
         EXPECT_EQ(use.pixels, 10);
         EXPECT_EQ(use.highest, -1);
         EXPECT_EQ(use.slots[0], -1);
       }},
      {"sacn universe 0",
       [](Rig& r, Library&) { r.controllers[0].ports[0].protocol = 1, r.controllers[0].ports[0].universe = 0; },
       {"universe-invalid: controller 7: universe 0 is not a valid sacn universe"}, nullptr},
      {"4-channel pixels, trailing pad 2, unsplit",
       [](Rig& r, Library&) {
         r.pixelTypes.push_back(ledType("Q", "RGBW"));
         r.fixtures[0].inlineModel.pixelType = "Q";
         r.fixtures[0].inlineModel.count = 200;
         r.chains[0].padding.trailingPad = 2;
       },
       {},
       [](const led_ent::Patch& p) {
         EXPECT_EQ(p.pixelAddress[126].channel, 504);
         EXPECT_EQ(p.pixelAddress[127].universe, 1);
         EXPECT_EQ(p.pixelAddress[127].channel, 0);
       }},
      {"4-channel pixels, trailing pad 2, split",
       [](Rig& r, Library& lib) {
         r.pixelTypes.push_back(ledType("Q", "RGBW"));
         r.fixtures[0].inlineModel.pixelType = "Q";
         r.fixtures[0].inlineModel.count = 200;
         r.chains[0].padding.trailingPad = 2;
         lib.profiles[0].splitPixels = true;
       },
       {},
       [](const led_ent::Patch& p) {
         const auto& a = p.pixelAddress[127];
         EXPECT_EQ(a.universe, 0);
         EXPECT_EQ(a.channel, 508);
         EXPECT_EQ(a.firstPart, 2);
         EXPECT_EQ(a.continueAt, 0);
         EXPECT_EQ(p.pixelAddress[128].universe, 1);
         EXPECT_EQ(p.pixelAddress[128].channel, 2);
         EXPECT_EQ(p.universes.at({7, 0, 1}).slots[1], 127);
       }},
      {"600-channel pixel unsplit",
       [](Rig& r, Library&) {
         zorp::led::PixelType wide;
         wide.name = "wide";
         wide.layout.resize(600);
         r.pixelTypes.push_back(wide);
         r.fixtures[0].inlineModel.pixelType = "wide";
         r.fixtures[0].inlineModel.count = 2;
       },
       {"pixel-too-wide: chain 0: a 600-channel item does not fit a 512-channel universe unsplit",
        "pixel-too-wide: chain 0: a 600-channel item does not fit a 512-channel universe unsplit",
        "unpatched: fixture 1: 2 of 2 pixels in no chain"},
       nullptr},
      {"pixels per universe 100",
       [](Rig& r, Library& lib) {
         lib.profiles[0].pixelsPerUniverse = 100;
         r.fixtures[0].inlineModel.count = 101;
       },
       {},
       [](const led_ent::Patch& p) {
         EXPECT_EQ(p.pixelAddress[100].universe, 1);
         EXPECT_EQ(p.pixelAddress[100].channel, 0);
       }},
      {"two ports sending universe 0",
       [](Rig& r, Library&) {
         r.fixtures[0].inlineModel.count = 1;
         r.fixtures.push_back(ledStrip(2, 1));
         r.controllers[0].ports[1].universe = 0;
         r.patchFixture(2, 7, 1);
       },
       {"overlap: controller 7 universe 0 channel 1: claimed twice",
        "overlap: controller 7 universe 0 channel 2: claimed twice",
        "overlap: controller 7 universe 0 channel 3: claimed twice"},
       [](const led_ent::Patch& p) { EXPECT_EQ(p.conflicts[0].other, 0); }},
      {"same range in two chains",
       [](Rig& r, Library&) {
         r.fixtures[0].inlineModel.count = 2;
         r.chains.push_back(r.chains[0]);
         r.chains[1].port = 1;
       },
       {"pixel-twice: fixture 1 pixel 0 is in two chains", "pixel-twice: fixture 1 pixel 1 is in two chains"},
       [](const led_ent::Patch& p) {
         EXPECT_EQ(p.pixelChain[0], 0);
         EXPECT_EQ(p.universes.at({7, 1, 1}).highest, 5) << "the second chain still takes channels";
       }},
      {"reverse",
       [](Rig& r, Library&) { r.chains[0].reverse = true; }, {},
       [](const led_ent::Patch& p) {
         ASSERT_EQ(p.runs.size(), 1u);
         EXPECT_EQ(p.runs[0].from, 0);
         EXPECT_EQ(p.runs[0].to, 10);
         EXPECT_EQ(p.runs[0].first, p.pixelAddress[9]);
         EXPECT_EQ(p.pixelAddress[9].channel, 0);
       }},
      {"blank every 4",
       [](Rig& r, Library& lib) {
         r.chains[0].padding.blankEvery = 4;
         lib.profiles[0].maxPixelsPerPort = 9;
       },
       {"port-overflow: controller 7 port 1: more than 9 pixels"},
       [](const led_ent::Patch& p) {
         EXPECT_EQ(p.pixelAddress[3].channel, 9);
         EXPECT_EQ(p.pixelAddress[4].channel, 15);
         EXPECT_EQ(p.pixelAddress[8].channel, 30);
         EXPECT_EQ(p.universes.at({7, 0, 0}).pixels, 12);
         EXPECT_EQ(p.universes.at({7, 0, 0}).slots[12], -1) << "blanks claim nothing";
       }},
      {"max pixels per port with lead-in",
       [](Rig&, Library& lib) {
         lib.profiles[0].maxPixelsPerPort = 8;
         lib.profiles[0].leadInPixels = 1;
       },
       {"port-overflow: controller 7 port 1: more than 8 pixels"}, nullptr},
      {"port header of 3 bytes",
       [](Rig& r, Library&) { r.controllers[0].ports[0].header = {9, 8, 7}; }, {},
       [](const led_ent::Patch& p) {
         EXPECT_EQ(p.pixelAddress[0].channel, 3);
         ASSERT_EQ(p.constants.size(), 3u);
         EXPECT_EQ(p.constants[2].value, 7);
         EXPECT_EQ(p.universes.at({7, 0, 0}).slots[1], -3);
       }},
      {"unknown controller, port and fixture",
       [](Rig& r, Library&) {
         r.chains.push_back(r.chains[0]);
         r.chains.push_back(r.chains[0]);
         r.chains[0].controller = 99;
         r.chains[1].port = 5;
         r.chains[2].ranges = {{42, 0, -1}, {1, 0, -1}};
       },
       {"unknown-controller: chain 0: no controller 99", "unknown-port: chain 1: controller 7 has no port 5",
        "unknown-fixture: chain 2: no fixture 42"},
       nullptr},
      {"universes beyond the port's block",
       [](Rig& r, Library& lib) {
         lib.profiles[0].universesPerPort = 1;
         r.fixtures[0].inlineModel.count = 171;
       },
       {"universe-range: controller 7 port 1: universe 1 is beyond the port's 1"}, nullptr},
  };
  for (const Case& c : cases) {
    Rig rig = base(10);
    Library lib;
    zorp::led::Profile p;
    p.name = "p";
    p.universesPerPort = 0;
    lib.profiles.push_back(p);
    lib.pixelTypes = zorp::led::builtinPixelTypesCached();
    c.edit(rig, lib);
    const auto patch = led_ent::validateRig(rig, lib);
    EXPECT_EQ(patchKinds(patch), c.issues) << c.what;
    if (c.check) {
      SCOPED_TRACE(c.what);
      c.check(patch);
    }
    EXPECT_EQ(patch.order.size(), static_cast<std::size_t>(patch.pixelCount)) << c.what;
  }
}

TEST(LedPatch, FourStripsOfAUniverseEach) {
  Rig rig;
  rig.controllers.push_back(ledController(1, "generic-artnet", 4));
  for (int i = 0; i < 4; ++i) {
    rig.fixtures.push_back(ledStrip(i + 1, 170));
    rig.controllers[0].ports[i].universe = i + 1;
    rig.patchFixture(i + 1, 1, i);
  }
  const auto p = led_ent::validateRig(rig, Library::builtin());
  EXPECT_TRUE(p.conflicts.empty() && p.warnings.empty());
  EXPECT_EQ(p.pixelCount, 680);
  ASSERT_EQ(p.universes.size(), 4u);
  for (int i = 0; i < 680; ++i) {
    EXPECT_EQ(p.pixelAddress[i].universe, i / 170 + 1);
    EXPECT_EQ(p.pixelAddress[i].channel, (i % 170) * 3);
  }
  EXPECT_EQ(p.universes.at({1, 3, 4}).highest, 509);
}

TEST(LedPatch, ChainFixtureMovesAndDropsEmptyChains) {
  Rig rig;
  rig.fixtures = {ledStrip(1, 2), ledStrip(2, 2)};
  rig.patchFixture(1, 5, 0);
  rig.patchFixture(2, 5, 0);
  ASSERT_EQ(rig.chains.size(), 1u);
  EXPECT_EQ(rig.chains[0].ranges.size(), 2u);
  rig.patchFixture(1, 6, 2);
  rig.patchFixture(2, 6, 2);
  ASSERT_EQ(rig.chains.size(), 1u);
  EXPECT_EQ(rig.chains[0].controller, 6);
  EXPECT_EQ(rig.chains[0].port, 2);
}

}  // namespace
