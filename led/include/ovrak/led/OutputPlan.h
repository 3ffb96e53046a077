#pragma once
// The published rig snapshot (`Baked`) and the output worker's own flat plan of
// it, which the per-frame pipeline walks by index only. The plan is built and
// used on the "led" thread alone; a Baked is immutable once published.
#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "ovrak/led/Patch.h"
#include "ovrak/led/PixelExpr.h"
#include "ovrak/led/Rig.h"

namespace led_ent {

struct Baked {
  std::int64_t version = 0;
  zorp::led::Rig rig;
  zorp::led::Library library;
  Patch patch;
};

struct PixelTypeInfo {
  std::array<float, 6> mA{};
  std::array<bool, 6> has{};
  bool hasWhite = false, hasTunableWhite = false;
  std::int32_t globalBrightnessBits = 0;
  std::uint8_t whiteMode = 0;
  float whiteFactor = 1.f, cctK = 4000.f, warmK = 2700.f, coolK = 6500.f;
  float idleMA = 0.f, volts = 5.f;
};

struct ChannelOp {
  std::uint8_t role = 0, width = 8, byteOrder = 0, colour = 255;
  std::int32_t fixed = 0;
  std::int32_t expr = -1;
};

struct PixelProgram {
  std::int32_t bodyFirst = 0, bodyEnd = 0, headFirst = 0, headEnd = 0, tailFirst = 0, tailEnd = 0;
  std::int32_t pixelTypeIndex = 0;
  std::int32_t bytesPerPixel = 0;
  bool hasExpr = false;  // some op of the program evaluates an expression
};

struct SourceRef {
  std::int32_t kind = 0;  // 0 default, 1 pixel type, 2 rig, 3 controller, 4 group, 5 fixture, 6 range, 7 guard
  std::int32_t index = -1;
};

struct EffectiveCorrection {
  float level = 1.f;
  std::array<float, 4> gamma{1.f, 1.f, 1.f, 1.f};
  std::array<float, 3> white{1.f, 1.f, 1.f};
  std::array<float, 4> floor{};
  std::array<float, 4> ceiling{1.f, 1.f, 1.f, 1.f};
  std::array<float, 9> matrix{1.f, 0.f, 0.f, 0.f, 1.f, 0.f, 0.f, 0.f, 1.f};
  float hue = 0.f, sat = 1.f;
  std::array<float, 3> tint{1.f, 1.f, 1.f};
  std::int32_t space = 0;
  // level, gamma, white, floor, ceiling, matrix, hue, sat, tint, space
  std::array<SourceRef, 10> source{};
};

struct CorrectionSources {
  float gammaDefault = 1.f;
  const zorp::led::Correction* rig = nullptr;
  const zorp::led::Correction* controller = nullptr;
  std::vector<std::pair<const zorp::led::Correction*, std::int32_t>> groups;
  const zorp::led::Correction* fixture = nullptr;
  const zorp::led::Correction* range = nullptr;
  bool nodeGamma = false;
};
EffectiveCorrection resolveCorrection(const CorrectionSources& sources);

struct CorrectionFlags {
  bool hueSat = false, matrix = false, gamma = false, floorCeiling = false;
  std::array<float, 3> gain{1.f, 1.f, 1.f};
  std::array<std::int16_t, 4> gammaTable{-1, -1, -1, -1};
};

struct GammaTable {
  float gamma = 1.f;
  std::array<float, 1026> table{};
};

struct PixelRoute {
  std::int32_t universe = -1, start = 0, firstCount = 0, next = -1, nextStart = 0;
};

struct UniverseFrame {
  std::int32_t controllerId = 0, port = 0;
  std::uint8_t protocol = 0;
  std::int32_t universe = 0;
  std::array<std::uint8_t, 512> data{};
  std::array<std::uint64_t, 8> used{};  // bit c: channel c has an owner
  std::int32_t length = 0;
  bool isUsed(int c) const { return (used[c >> 6] >> (c & 63)) & 1u; }
};

// One frame of sampled colours: four planes R, G, B, A of `pixelCount` floats.
struct SampleFrame {
  std::int32_t pixelCount = 0;
  std::vector<float> r, g, b, a;
  void resize(std::int32_t n) {
    pixelCount = n;
    for (auto* plane : {&r, &g, &b, &a}) plane->assign(static_cast<std::size_t>(n), 0.f);
  }
};

struct FrameSettings {
  float level = 1.f;
  float blackout = 0.f;
  bool freeze = false;
  std::vector<float> groupLevels;
  std::vector<std::array<float, 4>> groupColours;
  std::vector<std::uint8_t> groupDirect;
  float cct = 0.f;
  std::int32_t mode = 2;  // 0 off, 1 setup, 2 live
};

struct TestTarget {
  std::int32_t fixtureId = 0, from = 0, to = -1;
};
struct TestPattern {
  std::int32_t kind = 0;  // 0 none, 1 chase, 2 channel test, 3 identify, 4 numbering, 5 full white, 6 gradient
  float level = 1.f;
  double phase = 0;
  std::vector<TestTarget> targets;
};

// One level of the power budget (controller, port or chain) after a frame.
struct LimiterEntry {
  float amps = 0.f, watts = 0.f;
  float limitA = 0.f;
  float scale = 1.f;
  std::uint8_t flag = 0;  // 1: this level limits
};

// The rig's power topology, made once per plan. Chains are rig chains; the
// slot after the last is the "no chain" bucket. Ports are numbered across all
// controllers in rig order.
struct PowerModel {
  std::vector<std::int32_t> pixelChain;  // chain slot of each pixel
  std::vector<float> pixelVolts, pixelIdleMA;
  std::vector<float> chainLimitA, chainIdleMA, chainIdleMW, chainScale;
  std::vector<std::int32_t> chainPort;  // -1: no port
  std::vector<float> portLimitA, portIdleMA, portScale;
  std::vector<std::int32_t> portController;
  std::vector<std::int32_t> controllerFirstPort;
  std::vector<float> controllerLimitA, controllerIdleMA, controllerScale;
  float limitW = 0.f;
  // Running per-frame sums, per chain slot: mA and mW; per port and controller: mA.
  std::vector<double> chainMA, chainMW, portMA, controllerMA;
  bool anyLimit = false;
  std::int32_t chains() const { return static_cast<std::int32_t>(chainLimitA.size()); }
};

struct PowerLimiter {
  float amps = 0.f, watts = 0.f;  // rig totals
  float limitW = 0.f;
  float scale = 1.f;
  std::uint8_t limiting = 0;
  std::vector<LimiterEntry> controllers, ports, chains;
  std::vector<std::int32_t> firstPort;  // per controller
  std::uint64_t frames = 0;
  // Port `port` of controller index `controller`; null when either is out of range.
  const LimiterEntry* portEntry(std::int32_t controller, std::int32_t port) const;
};

// One output byte of a traced pixel (channel 0-based).
struct TraceChannel {
  std::int32_t controller = 0, port = 0, universe = 0, channel = 0;
  std::uint8_t protocol = 0, role = 0, value = 0;
};

// One pixel's way through the pipeline stages, for the pixel probe.
struct PixelTrace {
  bool valid = false;
  std::int32_t pixel = -1, fixtureId = -1, local = 0;
  bool hidden = false, dummy = false, dead = false;
  std::array<float, 4> sample{};
  std::int32_t direct = -1;  // the group whose look colour replaced the sample
  std::array<float, 3> source{}, hueSat{}, matrix{};
  std::array<float, 6> white{}, gamma{}, corrected{};
  float level = 1.f, groupLevel = 1.f, master = 1.f, blackout = 0.f;
  std::array<float, 6> look{};
  std::uint16_t correctionIndex = 0;
  EffectiveCorrection correction;
  bool test = false, smoothed = false;
  float gain = 1.f, mA = 0.f;
  std::array<bool, 6> has{};
  std::array<float, 6> final{};
  std::vector<TraceChannel> channels;
};

struct OutputPlan {
  std::int32_t pixelCount = 0;
  std::vector<PixelTypeInfo> typeInfo;
  std::vector<ChannelOp> ops;
  std::vector<PixelExpr> exprs;
  std::vector<PixelProgram> programs;
  std::vector<EffectiveCorrection> corrections;
  std::vector<CorrectionFlags> correctionFlags;
  std::vector<GammaTable> gammaTables;
  std::vector<std::string> notes;

  std::vector<std::uint16_t> pixelProgram, pixelCorrection, pixelTypeIndex;
  std::vector<std::uint8_t> pixelFlags;
  std::vector<std::uint32_t> pixelGroups;
  std::vector<std::int32_t> pixelFixture, pixelLocal, pixelFixtureId, displayUniverse;
  std::vector<float> placedX, placedY, pixelU, pixelV, fixtureSize, modelX, modelY;
  std::vector<PixelRoute> route;

  std::vector<std::int32_t> fixtureFirst;
  std::vector<PixelRoute> headRoute, tailRoute;

  std::vector<std::int32_t> order;
  std::vector<UniverseFrame> universes;
  std::array<std::vector<float>, 6> colour, smoothed;
  std::vector<float> alpha, coverage, current, powerScale;
  PowerModel power;
  PowerLimiter limiter;
  float smoothSec = 0.f;
  bool dither = false;
  std::vector<UniverseFrame> lastFrame;
  bool hasFrame = false, hasLastTime = false, smoothingPrimed = false, needsTemplate = false;
  double lastTime = 0;
  std::uint64_t frameCounter = 0;

  float gammaLookup(std::int32_t table, float v) const;
  // Six colour values, coverage and alpha of pixel i for this frame.
  void shadePixel(std::int32_t i, const SampleFrame& samples, const FrameSettings& settings, float k,
                  std::array<float, 6>& out, float& coverageOut, float& alphaOut,
                  PixelTrace* trace = nullptr) const;
  // The expression inputs of pixel i at frame time `now`.
  void exprInputs(std::int32_t i, double now, ExprInputs& out) const;
  void encodeChannels(std::int32_t first, std::int32_t end, std::int32_t pixel, const PixelRoute& route,
                      const ExprInputs& vars, float coverage, float k, float scale, std::int32_t code,
                      std::vector<UniverseFrame>& frames) const;
  void place(const std::unordered_map<std::int32_t, zorp::led::Transform>& transforms);
};

void buildPowerModel(PowerModel& model, const zorp::led::Rig& rig, const Patch& patch,
                     const std::vector<PixelTypeInfo>& typeInfo);
// Scales every chain slot to its chain, port, controller and rig limits and
// writes `powerScale` (one step of the pipeline; `current` must be this frame's).
void limitPower(OutputPlan& plan);

// Compiles a snapshot's rig, patch and library into `plan` (cleared first).
void bakeRig(OutputPlan& plan, const zorp::led::Rig& rig, const Patch& patch, const zorp::led::Library& library);

// One frame of samples into the channel bytes of `frames` (one step of the worker's tick).
void computeFrame(OutputPlan& plan, const SampleFrame& samples, const FrameSettings& settings,
                  const TestPattern* test, double now, std::vector<UniverseFrame>& frames);
// Pixel `pixel` of the frame just computed, stage by stage, with the bytes it put into `frames`.
PixelTrace tracePixel(const OutputPlan& plan, std::int32_t pixel, const SampleFrame& samples,
                      const FrameSettings& settings, const TestPattern* test, const std::vector<UniverseFrame>& frames);

}  // namespace led_ent
