#pragma once
// The LED rig document and the library items it names. Value types: a rig is
// copied whole, edited, and moved back. Members that a reader does not take are
// kept as compact JSON text (`extra`) and written back after the known ones.
#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace zorp::led {

inline constexpr int kMaxFixtures = 256;
inline constexpr int kMaxControllers = 32;
inline constexpr int kMaxPorts = 16;
inline constexpr int kMaxChains = 64;
inline constexpr int kMaxGroups = 32;
inline constexpr int kMaxPixels = 100000;
inline constexpr int kMaxPoints = 4096;

enum class ChannelRole : std::uint8_t {
  R = 0, G, B, W, WW, CW, A, UV, L, C, Dim, Strobe, Fixed, Pad, Expr, Coverage
};
inline constexpr int kChannelRoles = 16;
// Roles 0..9 are colour kinds; 0..5 have a colour plane of their own.
inline bool isValidChannelKind(ChannelRole r) { return static_cast<int>(r) <= 9; }

const char* channelRoleName(ChannelRole role);
std::optional<ChannelRole> channelRoleFromName(std::string_view name);

struct LayoutChannel {
  ChannelRole role = ChannelRole::R;
  std::int32_t bits = 8;       // 8 or 16
  std::int32_t byteOrder = 0;  // 1: low byte first
  std::int32_t fixed = 0;
  std::string expr;
  bool operator==(const LayoutChannel&) const = default;
};
using ChannelList = std::vector<LayoutChannel>;

// Bytes per item: 2 for a channel wider than 8 bits, else 1.
std::int32_t channelBytes(const ChannelList& channels);
std::string channelLayoutText(const ChannelList& channels);
std::optional<ChannelList> parseChannelLayout(std::string_view text);

enum : std::uint8_t { kProtocolArtnet = 0, kProtocolSacn = 1, kProtocolDdp = 2 };
const char* protocolName(std::uint8_t protocol);

// A correction sets only the members whose flag is on.
struct Correction {
  float level = 1.f;
  std::array<float, 4> gamma{1.f, 1.f, 1.f, 1.f};
  std::array<float, 3> white{1.f, 1.f, 1.f};
  std::array<float, 4> floor{0.f, 0.f, 0.f, 0.f};
  std::array<float, 4> ceiling{1.f, 1.f, 1.f, 1.f};
  std::array<float, 9> matrix{1.f, 0.f, 0.f, 0.f, 1.f, 0.f, 0.f, 0.f, 1.f};
  float hue = 0.f;
  float sat = 1.f;
  std::array<float, 3> tint{1.f, 1.f, 1.f};
  std::int32_t space = 0;  // 0 sRGB, 1 linear
  bool hasLevel = false, hasGamma = false, hasWhite = false, hasFloor = false, hasCeiling = false,
       hasMatrix = false, hasHue = false, hasSat = false, hasTint = false, hasSpace = false;
  bool operator==(const Correction&) const = default;
};

struct PixelType {
  std::string name;
  ChannelList layout, header, footer;
  std::int32_t globalBrightnessBits = 0;
  struct White {
    std::uint8_t mode = 0;  // 0 none, 1 min-subtract, 2 white-only, 3 tunable
    float factor = 1.f, cctK = 4000.f, warmK = 2700.f, coolK = 6500.f;
    bool operator==(const White&) const = default;
  } white;
  struct Power {
    std::vector<float> mAPerChannel;
    float idleMA = 0.f, volts = 5.f;
    bool operator==(const Power&) const = default;
  } power;
  float gammaDefault = 2.2f;

  std::int32_t channelBytes() const { return led::channelBytes(layout); }
  float fullCurrentMA() const;
  bool operator==(const PixelType&) const = default;
};

struct CubicSegment {
  std::array<double, 2> p0{}, c0{}, c1{}, p1{};
  bool operator==(const CubicSegment&) const = default;
};
struct ModelPoint {
  double x = 0, y = 0, z = 0;
  bool hasZ = false;
  bool operator==(const ModelPoint&) const = default;
};
struct GridWiring {
  std::uint8_t startCorner = 0;  // 0 top-left, 1 top-right, 2 bottom-left, 3 bottom-right
  bool rowsFirst = true, serpentine = true, flipRows = false;
  bool operator==(const GridWiring&) const = default;
};
struct ModelSegment {
  std::int32_t from = 0, to = 0;
  bool reversed = false;
  bool operator==(const ModelSegment&) const = default;
};
struct Model {
  std::string name;
  std::uint8_t kind = 0;  // 0 path, 1 grid, 2 points
  std::vector<CubicSegment> path;
  std::int32_t count = 0;
  double spacing = 0, inset = -1;
  struct Grid {
    std::int32_t w = 1, h = 1;
    GridWiring wiring;
    std::int32_t m = 1, n = 1;
    GridWiring order;
    bool operator==(const Grid&) const = default;
  } grid;
  std::vector<ModelPoint> points;
  std::vector<ModelSegment> segments;
  std::string subFixtures = "[]";  // JSON text, carried
  std::string pixelType;
  bool operator==(const Model&) const = default;
};

struct Transform {
  double x = 0, y = 0, rot = 0, sx = 1, sy = 1;
  bool mirror = false;
  bool operator==(const Transform&) const = default;
};

struct RangeCorrection {
  std::int32_t from = 0, to = -1;
  Correction correction;
  bool operator==(const RangeCorrection&) const = default;
};
struct PixelFlagRange {
  std::int32_t from = 0, to = -1;
  std::uint8_t kind = 0;  // 0 dummy, 1 hidden, 2 dead
  bool operator==(const PixelFlagRange&) const = default;
};
struct TypeRange {
  std::int32_t from = 0, to = -1;
  std::string pixelType;
  bool operator==(const TypeRange&) const = default;
};

struct Fixture {
  std::int32_t id = 0;
  std::string name;
  std::string model;
  Model inlineModel;
  bool hasInlineModel = false;
  bool enabled = true;
  double footprint = 0;
  std::string notes;
  Correction correction;
  std::vector<RangeCorrection> rangeCorrections;
  std::vector<PixelFlagRange> flags;
  std::vector<TypeRange> typeRanges;
  std::string extra = "{}";
  bool operator==(const Fixture&) const = default;
};

struct Port {
  std::uint8_t protocol = kProtocolArtnet;
  std::int32_t universe = -1;  // -1: automatic
  std::int32_t pad = 0;
  std::vector<std::uint8_t> header, footer;
  float limitA = 0.f;
  bool operator==(const Port&) const = default;
};

struct Profile;

struct Controller {
  std::int32_t id = 0;
  std::string name, profile, ip, nic;
  bool enabled = true;
  std::int32_t fps = 0;
  std::int32_t delayMs = 0;
  float limitA = 0.f;
  Correction correction;
  std::string overrides = "{}";  // JSON text; an empty object overrides nothing
  std::vector<Port> ports;
  std::string extra = "{}";

  // Where port `port` starts when its own universe is automatic.
  std::int32_t portUniverse(const Profile& profile, int port) const;
  bool operator==(const Controller&) const = default;
};

struct FixtureRange {
  std::int32_t fixture = 0, from = 0, to = -1;
  bool operator==(const FixtureRange&) const = default;
};

struct Chain {
  std::int32_t controller = 0, port = 0;
  struct Start {
    std::int32_t universe = -1, channel = -1;
    bool operator==(const Start&) const = default;
  } start;
  std::vector<FixtureRange> ranges;
  struct Padding {
    std::int32_t startOffset = 0, gapBefore = 0, gapAfter = 0, blankEvery = 0;
    std::vector<std::int32_t> blankAt;
    std::int32_t trailingPad = 0, reservedFirst = 0;
    bool inPixels = false;
    bool operator==(const Padding&) const = default;
  } padding;
  bool reverse = false;
  float limitA = 0.f;
  std::string extra = "{}";
  bool operator==(const Chain&) const = default;
};

struct Group {
  std::int32_t id = 0;
  std::string name;
  std::vector<FixtureRange> members;
  Correction correction;
  std::string extra = "{}";
  bool operator==(const Group&) const = default;
};

// A controller profile: what a controller model can and cannot do.
struct Profile {
  std::string name, vendor;
  std::int32_t ports = 1, universesPerPort = 1, maxPixelsPerPort = 0;
  std::vector<std::uint8_t> protocols{kProtocolArtnet};
  bool splitPixels = false;
  std::int32_t pixelsPerUniverse = 0, channelsPerUniverse = 512, reservedFirst = 0;
  bool oneBasedDisplay = false;
  std::int32_t universeOffset = 0;
  bool ignoresNetSubnet = false, everyUniverseEveryFrame = false, fullFrames = false, evenLength = true,
       sequence = true;
  std::string sync = "off";  // off, use, required
  double syncTimeoutSec = 0.1;
  std::string cast = "either";
  double minIntervalSec = 1.0 / 44.0, keepaliveSec = 1.0, maxRateHz = 0;
  std::int32_t maxUniversesPerBurst = 0;
  double burstGapSec = 0, maxUniverseFps = 0;
  bool blankOnStop = false;
  double startupDelaySec = 0;
  bool needsPollReply = false, fixedSourcePort = false;
  std::int32_t sacnPriority = 100;
  bool nodeColorOrder = false, nodeGamma = false, nodeLimiter = false, supports16Bit = true,
       expands8BitWithGamma = false;
  std::int32_t leadInPixels = 0;
  bool configResetsBrightness = false, wifi = false;
  std::string extra = "null";  // JSON text of the keys no member takes

  std::int32_t displayUniverse(std::int32_t universe) const;
  bool operator==(const Profile&) const = default;
};

struct Library {
  std::vector<PixelType> pixelTypes;
  std::vector<Model> models;
  std::vector<Profile> profiles;

  const Profile* findProfile(std::string_view name) const;
  // The built-in items, each list after any items already held.
  static Library builtin();
};

struct Rig {
  std::string name = "rig";
  std::vector<PixelType> pixelTypes;
  std::vector<Model> models;
  std::vector<Fixture> fixtures;
  std::vector<Controller> controllers;
  std::vector<Chain> chains;
  std::vector<Group> groups;
  Correction correction;
  float limitW = 0.f;
  struct Temporal {
    float smoothSec = 0.f;
    bool dither = false;
    bool operator==(const Temporal&) const = default;
  } temporal;
  std::string extra = "{}";

  const Fixture* findFixture(std::int32_t id) const;
  const Controller* findController(std::int32_t id) const;
  const Model* findModel(const Library& library, std::string_view name) const;
  const PixelType* findPixelType(const Library& library, std::string_view name) const;
  const Model* modelOf(const Library& library, const Fixture& fixture) const;
  // Puts the whole fixture at the end of the last chain on one controller port
  // (or a new chain there), taking it out of every chain first; chains left
  // empty, or empty before, go.
  void patchFixture(std::int32_t fixtureId, std::int32_t controllerId, std::int32_t port);
  void dropEmptyChains();
  // The sum of the fixtures' model pixel counts; a model that does not resolve counts 0.
  std::int32_t pixelCount(const Library& library) const;
  // Moves every port universe and explicit chain start of the controller by
  // up to `shift`, held inside each protocol's universe range; the shift done.
  std::int32_t shiftControllerUniverses(const Library& library, std::int32_t controllerId, std::int32_t shift);
  void swapChainPorts(std::int32_t controllerId, std::int32_t a, std::int32_t b);
  // Chain and group ranges after a fixture of `count` pixels is cut at `at`,
  // its tail becoming fixture `newId`; and after `merged` is appended to `kept`
  // of `keptCount` pixels.
  void splitFixtureRanges(std::int32_t id, std::int32_t count, std::int32_t at, std::int32_t newId);
  void joinFixtureRanges(std::int32_t kept, std::int32_t keptCount, std::int32_t merged);
  // One more than the largest fixture id (1 for a rig without positive ids).
  std::int32_t nextFixtureId() const;
  std::int32_t nextGroupId() const;
  bool operator==(const Rig&) const = default;
};

// A range end: n when `to` is -1 or beyond n, else max(to, 0).
inline std::int32_t rangeEnd(std::int32_t to, std::int32_t n) { return (to == -1 || to > n) ? n : (to < 0 ? 0 : to); }

const std::vector<PixelType>& builtinPixelTypesCached();
const std::vector<Profile>& builtinProfilesCached();

// A reusable piece of a rig: its fixtures with the models and pixel types
// they use, chains and groups cut to them, and where each fixture stood.
struct KitPlacement {
  std::int32_t fixture = 0;
  Transform transform;
  bool operator==(const KitPlacement&) const = default;
};
struct Kit {
  Rig rig;  // its name is the kit's; controllers stay empty
  std::vector<KitPlacement> placements;  // placed fixtures only, in fixture order
  bool operator==(const Kit&) const = default;
};
// The fixtures of `ids` in that order (unknown ids skipped) with what they use
// by name; chains and groups keep only their ranges on those fixtures.
Kit kitFromRig(const Rig& rig, const Library& library, const std::vector<std::int32_t>& ids, bool withChainsAndGroups,
               const std::unordered_map<std::int32_t, Transform>& transforms);

}  // namespace zorp::led
