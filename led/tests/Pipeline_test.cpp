#include <gtest/gtest.h>

#include <cmath>
#include <functional>

#include "LedRigFixtures.h"
#include "ovrak/led/OutputPlan.h"

namespace {

using ovrak::test::ledController;
using ovrak::test::ledStrip;
using ovrak::test::ledType;

// One fixture of `pixels` pixels of `type` on one Art-Net port, universe 0.
struct PipeRig {
  zorp::led::Rig rig;
  zorp::led::Library library = zorp::led::Library::builtin();
  led_ent::Patch patch;
  led_ent::OutputPlan plan;
  std::vector<led_ent::UniverseFrame> frames;
  led_ent::SampleFrame samples;

  PipeRig(zorp::led::PixelType type, int pixels, const std::function<void(zorp::led::Rig&)>& edit = nullptr) {
    rig.pixelTypes.push_back(type);
    rig.fixtures.push_back(ledStrip(1, pixels, type.name));
    rig.controllers.push_back(ledController(1, "generic-artnet", 1));
    rig.controllers[0].ports[0].universe = 0;
    rig.patchFixture(1, 1, 0);
    if (edit) edit(rig);
    patch = led_ent::validateRig(rig, library);
    led_ent::bakeRig(plan, rig, patch, library);
    samples.resize(plan.pixelCount);
  }
  void set(int i, float r, float g, float b, float a = 1.f) {
    samples.r[i] = r, samples.g[i] = g, samples.b[i] = b, samples.a[i] = a;
  }
  void run(const led_ent::FrameSettings& fs = {}, double now = 0) {
    led_ent::computeFrame(plan, samples, fs, nullptr, now, frames);
  }
  std::vector<int> bytes(int pixel) const {
    const auto& a = patch.pixelAddress[pixel];
    std::vector<int> out;
    for (int i = 0; i < a.width; ++i) out.push_back(frames[0].data[a.channel + i]);
    return out;
  }
};

int pipeCode(double v) { return v <= 0 ? 0 : v >= 1 ? 255 : static_cast<int>(std::floor(255 * v + 0.5)); }

TEST(LedPipeline, CorrectionsAndWhiteModesAgainstAReference) {
  struct Case {
    const char* what;
    const char* layout;
    std::function<void(zorp::led::PixelType&, zorp::led::Rig&)> edit;
    std::array<float, 3> in;
    std::vector<double> want;  // channel values 0..1 in layout order
  };
  const double g = 2.2;
  const Case cases[] = {
      {"plain", "RGB", nullptr, {0.5f, 0.25f, 1.f}, {0.5, 0.25, 1.0}},
      {"order GRB", "GRB", nullptr, {0.5f, 0.25f, 1.f}, {0.25, 0.5, 1.0}},
      {"gamma 2.2", "RGB", [](auto& t, auto&) { t.gammaDefault = 2.2f; }, {0.5f, 0.3f, 0.9f},
       {std::pow(0.5, g), std::pow(0.3, g), std::pow(0.9, g)}},
      {"rig level and fixture white", "RGB",
       [](auto&, auto& r) {
         r.correction.hasLevel = true, r.correction.level = 0.5f;
         r.fixtures[0].correction.hasWhite = true, r.fixtures[0].correction.white = {1.f, 0.5f, 0.25f};
       },
       {1.f, 1.f, 1.f}, {0.5, 0.25, 0.125}},
      {"hue 120", "RGB", [](auto&, auto& r) { r.correction.hasHue = true, r.correction.hue = 120; }, {1, 0, 0}, {0, 1, 0}},
      {"saturation 0", "RGB", [](auto&, auto& r) { r.correction.hasSat = true, r.correction.sat = 0; }, {1, 0, 0},
       {0.2126, 0.2126, 0.2126}},
      {"matrix swaps red and blue", "RGB",
       [](auto&, auto& r) { r.correction.hasMatrix = true, r.correction.matrix = {0, 0, 1, 0, 1, 0, 1, 0, 0}; },
       {0.2f, 0.4f, 0.8f}, {0.8, 0.4, 0.2}},
      {"floor and ceiling", "RGB",
       [](auto&, auto& r) {
         r.correction.hasFloor = true, r.correction.floor = {0.3f, 0.3f, 0.3f, 0.f};
         r.correction.hasCeiling = true, r.correction.ceiling = {0.6f, 0.6f, 0.6f, 1.f};
       },
       {0.2f, 0.3f, 0.9f}, {0.0, 0.3, 0.6}},
      {"min-subtract RGBW", "RGBW", [](auto& t, auto&) { t.white.mode = 1; }, {1.f, 0.5f, 0.25f},
       {0.75, 0.25, 0.0, 0.25}},
      {"white-only RGBW", "RGBW", [](auto& t, auto&) { t.white.mode = 2; }, {1.f, 1.f, 1.f}, {0, 0, 0, 1.0}},
      {"tunable at 4600 K", "RGB[WW][CW]",
       [](auto& t, auto&) { t.white.mode = 3, t.white.cctK = 4600; }, {0.8f, 0.2f, 0.f}, {0.8, 0.2, 0, 0.4, 0.4}},
      {"16-bit big and little endian", "[R:16][G:16le]B", nullptr, {1.f, 0.5f, 0.f}, {1.0, 0.5, 0.0}},
  };
  for (const Case& c : cases) {
    zorp::led::PixelType t = ledType("T", c.layout);
    std::function<void(zorp::led::Rig&)> rigEdit;
    if (c.edit) {
      zorp::led::Rig scratch;  // the type edits land on t; rig edits are made again below
      scratch.fixtures.resize(1);
      c.edit(t, scratch);
      rigEdit = [&c, t](zorp::led::Rig& r) mutable { c.edit(t, r); };
    }
    PipeRig p(t, 3, rigEdit);
    p.set(1, c.in[0], c.in[1], c.in[2]);
    p.run();
    const auto got = p.bytes(1);
    std::vector<int> want;
    std::size_t v = 0;
    for (const auto& ch : t.layout) {
      const double x = c.want[v++];
      if (ch.bits == 16) {
        const int code = x <= 0 ? 0 : x >= 1 ? 65535 : static_cast<int>(std::floor(65535 * x + 0.5));
        want.push_back(ch.byteOrder == 1 ? code & 0xFF : code >> 8);
        want.push_back(ch.byteOrder == 1 ? code >> 8 : code & 0xFF);
      } else {
        want.push_back(pipeCode(x));
      }
    }
    ASSERT_EQ(got.size(), want.size()) << c.what;
    for (std::size_t i = 0; i < got.size(); ++i) EXPECT_NEAR(got[i], want[i], 1) << c.what << " byte " << i;
    EXPECT_EQ(p.bytes(0), std::vector<int>(want.size(), 0)) << c.what << ": black stays black";
  }
}

TEST(LedPipeline, GlobalBrightnessCodeScalesTheColour) {
  zorp::led::PixelType apa = ledType("APA", "[Dim]RGB");
  apa.globalBrightnessBits = 5;
  PipeRig q(apa, 1);
  q.set(0, 0.1f, 0.f, 0.f);
  q.run();
  EXPECT_EQ(q.bytes(0), (std::vector<int>{4, pipeCode(0.1 * 31 / 4), 0, 0}));
}

TEST(LedPipeline, LevelBlackoutFreezeAndSampleMismatch) {
  PipeRig p(ledType("T", "RGB"), 2);
  p.set(0, 1, 1, 1);
  led_ent::FrameSettings fs;
  fs.level = 0.5f;
  p.run(fs);
  EXPECT_EQ(p.bytes(0), (std::vector<int>{128, 128, 128}));
  fs.blackout = 1.f;
  fs.freeze = true;
  p.run(fs);
  EXPECT_EQ(p.bytes(0), (std::vector<int>{128, 128, 128})) << "freeze repeats the last frame";
  fs.freeze = false;
  p.run(fs);
  EXPECT_EQ(p.bytes(0), (std::vector<int>{0, 0, 0}));
  fs.blackout = 0.f;
  p.samples.resize(5);  // another plan's samples: black
  p.run(fs);
  EXPECT_EQ(p.bytes(0), (std::vector<int>{0, 0, 0}));
}

TEST(LedPipeline, DitherMeanWithinHalfAStep) {
  PipeRig p(ledType("T", "RGB"), 64, [](zorp::led::Rig& r) { r.temporal.dither = true; });
  const float value = 100.37f / 255.f;
  for (int i = 0; i < 64; ++i) p.set(i, value, value, value);
  double sum = 0;
  for (int f = 0; f < 256; ++f) {
    p.run({}, f / 44.0);
    for (int i = 0; i < 64; ++i) sum += p.bytes(i)[0];
  }
  EXPECT_NEAR(sum / (256 * 64), 100.37, 0.5);
}

TEST(LedPipeline, SmoothingFollowsTheTimeConstant) {
  PipeRig p(ledType("T", "RGB"), 1, [](zorp::led::Rig& r) { r.temporal.smoothSec = 0.5f; });
  p.run({}, 0.0);
  p.set(0, 1, 1, 1);
  p.run({}, 0.5);
  EXPECT_NEAR(p.bytes(0)[0], 255 * (1 - std::exp(-1.0)), 1);
}

TEST(LedPipeline, TestPatterns) {
  PipeRig p(ledType("T", "RGBW"), 4);
  led_ent::FrameSettings fs;
  fs.mode = 1;
  led_ent::TestPattern t;
  t.kind = 1;
  t.phase = 0.5;  // chase: the third of four pixels
  led_ent::computeFrame(p.plan, p.samples, fs, &t, 0, p.frames);
  EXPECT_EQ(p.bytes(2), (std::vector<int>{255, 255, 255, 255}));
  EXPECT_EQ(p.bytes(1), (std::vector<int>{0, 0, 0, 0}));
  t.kind = 2;
  t.phase = 0.3;  // channel test: green
  led_ent::computeFrame(p.plan, p.samples, fs, &t, 0, p.frames);
  EXPECT_EQ(p.bytes(0), (std::vector<int>{0, 255, 0, 0}));
  t.kind = 6;
  led_ent::computeFrame(p.plan, p.samples, fs, &t, 0, p.frames);
  EXPECT_EQ(p.bytes(3), (std::vector<int>{255, 255, 255, 255}));
  EXPECT_EQ(p.bytes(1)[0], pipeCode(1.0 / 3));
  t.kind = 3;
  t.targets = {{1, 1, 2}};
  led_ent::computeFrame(p.plan, p.samples, fs, &t, 0, p.frames);
  EXPECT_EQ(p.bytes(1)[0], 255);
  EXPECT_EQ(p.bytes(2)[0], 0);
}

}  // namespace

namespace {

// 10 white pixels of 60 mA (20 per channel) and 1 mA idle at 5 V on one chain:
// 600 mA and 3 W of load. Each budget scales the chain to what is left after
// the idle current; the tightest one wins.
TEST(LedPipeline, PowerLimitAgainstAReference) {
  struct Case {
    const char* what;
    float chainA, portA, controllerA, rigW;
    double scale;
  };
  const double load = 600, idle = 10;
  const Case cases[] = {
      {"no limits", 0, 0, 0, 0, 1.0},
      {"limits above the load", 2, 2, 2, 20, 1.0},
      {"chain", 0.31f, 0, 0, 0, (310 - idle) / load},
      {"port", 0, 0.16f, 0, 0, (160 - idle) / load},
      {"controller", 0, 0, 0.13f, 0, (130 - idle) / load},
      {"rig watts", 0, 0, 0, 1.55f, (1550 - 5 * idle) / (5 * load)},
      {"tightest of chain and port", 0.31f, 0.16f, 0, 0, (160 - idle) / load},
      {"below the idle current", 0.005f, 0, 0, 0, 0.0},
  };
  for (const Case& c : cases) {
    zorp::led::PixelType t = ledType("P", "RGB");
    t.power.mAPerChannel = {20, 20, 20};
    t.power.idleMA = 1;
    PipeRig p(t, 10, [&c](zorp::led::Rig& r) {
      r.chains[0].limitA = c.chainA;
      r.controllers[0].ports[0].limitA = c.portA;
      r.controllers[0].limitA = c.controllerA;
      r.limitW = c.rigW;
    });
    for (int i = 0; i < 10; ++i) p.set(i, 1, 1, 1);
    p.run();
    for (int i : {0, 9})
      for (int b : p.bytes(i)) EXPECT_NEAR(b, pipeCode(c.scale), 1) << c.what;
    const led_ent::PowerLimiter& l = p.plan.limiter;
    ASSERT_EQ(l.chains.size(), 1u) << c.what;
    EXPECT_NEAR(l.chains[0].amps, (c.scale * load + idle) / 1000, 1e-5) << c.what;
    EXPECT_NEAR(l.watts, 5 * (c.scale * load + idle) / 1000, 1e-4) << c.what;
    ASSERT_TRUE(l.portEntry(0, 0)) << c.what;
    EXPECT_FALSE(l.portEntry(0, 1)) << c.what;
    EXPECT_NEAR(l.portEntry(0, 0)->amps, l.chains[0].amps, 1e-6) << c.what;
    EXPECT_EQ(l.limiting, c.rigW > 0 && c.scale < 1 ? 1 : 0) << c.what;
    EXPECT_EQ(l.chains[0].flag, c.chainA > 0 && c.chainA < 0.6f ? 1 : 0) << c.what;
  }
}

}  // namespace
