// The rig document's JSON form. Readers take what they know, clamp numbers
// into their types and keep every other member as the item's extra text.
#include "ovrak/led/RigJson.h"

#include <algorithm>
#include <cmath>
#include <initializer_list>
#include <limits>
#include <nlohmann/json.hpp>
#include <string_view>

namespace zorp::led {

namespace {

using Json = nlohmann::json;

// Any number a file holds, rounded and held to the int range (a float past it
// would not convert).
std::int32_t rjIntValue(const Json& v, std::int32_t fallback) {
  if (!v.is_number()) return fallback;
  const double d = v.get<double>();
  if (!std::isfinite(d)) return fallback;
  return static_cast<std::int32_t>(std::clamp(std::round(d), -2147483648.0, 2147483647.0));
}
std::int32_t rjInt(const Json& o, const char* key, std::int32_t fallback) {
  auto it = o.find(key);
  return it == o.end() ? fallback : rjIntValue(*it, fallback);
}
double rjDouble(const Json& o, const char* key, double fallback) {
  auto it = o.find(key);
  if (it == o.end() || !it->is_number()) return fallback;
  const double v = it->get<double>();
  return std::isfinite(v) ? v : fallback;
}
float rjFloat(const Json& o, const char* key, float fallback) {
  const double v = rjDouble(o, key, fallback);
  return std::fabs(v) > std::numeric_limits<float>::max() ? fallback : static_cast<float>(v);
}
bool rjBool(const Json& o, const char* key, bool fallback) {
  auto it = o.find(key);
  if (it == o.end()) return fallback;
  if (it->is_boolean()) return it->get<bool>();
  if (it->is_number()) return it->get<double>() != 0;
  return fallback;
}
std::string rjText(const Json& o, const char* key, std::string fallback = {}) {
  auto it = o.find(key);
  return it != o.end() && it->is_string() ? it->get<std::string>() : fallback;
}
const Json* rjArray(const Json& o, const char* key) {
  auto it = o.find(key);
  return it != o.end() && it->is_array() ? &*it : nullptr;
}
const Json* rjObject(const Json& o, const char* key) {
  auto it = o.find(key);
  return it != o.end() && it->is_object() ? &*it : nullptr;
}

// The members of `o` not named in `known`, as compact JSON text.
std::string rjExtra(const Json& o, std::initializer_list<std::string_view> known) {
  Json extra = Json::object();
  for (auto it = o.begin(); it != o.end(); ++it)
    if (std::find(known.begin(), known.end(), std::string_view(it.key())) == known.end()) extra[it.key()] = *it;
  return extra.dump();
}
// Writes the extra members that the writer did not write already.
void rjMergeExtra(Json& out, const std::string& extra) {
  if (extra.empty()) return;
  Json e = Json::parse(extra, nullptr, false);
  if (!e.is_object()) return;
  for (auto it = e.begin(); it != e.end(); ++it)
    if (!out.contains(it.key())) out[it.key()] = *it;
}

template <std::size_t N>
bool rjFloats(const Json& o, const char* key, std::array<float, N>& out) {
  auto it = o.find(key);
  if (it == o.end()) return false;
  if (it->is_number()) {
    out.fill(static_cast<float>(it->get<double>()));
    return true;
  }
  if (!it->is_array() || it->size() != N) return false;
  for (std::size_t i = 0; i < N; ++i) {
    if (!(*it)[i].is_number()) return false;
    out[i] = static_cast<float>((*it)[i].get<double>());
  }
  return true;
}

Correction readCorrection(const Json* o) {
  Correction c;
  if (!o || !o->is_object()) return c;
  if (o->contains("level")) c.hasLevel = true, c.level = rjFloat(*o, "level", 1.f);
  c.hasGamma = rjFloats(*o, "gamma", c.gamma);
  c.hasWhite = rjFloats(*o, "white", c.white);
  c.hasFloor = rjFloats(*o, "floor", c.floor);
  c.hasCeiling = rjFloats(*o, "ceiling", c.ceiling);
  c.hasMatrix = rjFloats(*o, "matrix", c.matrix);
  if (o->contains("hue")) c.hasHue = true, c.hue = rjFloat(*o, "hue", 0.f);
  if (o->contains("sat")) c.hasSat = true, c.sat = rjFloat(*o, "sat", 1.f);
  c.hasTint = rjFloats(*o, "tint", c.tint);
  if (o->contains("space")) {
    c.hasSpace = true;
    const auto it = o->find("space");
    c.space = it->is_string() ? (it->get<std::string>() == "linear" ? 1 : 0) : std::clamp(rjInt(*o, "space", 0), 0, 1);
  }
  return c;
}
Json writeCorrection(const Correction& c) {
  Json o = Json::object();
  if (c.hasLevel) o["level"] = c.level;
  if (c.hasGamma) o["gamma"] = c.gamma;
  if (c.hasWhite) o["white"] = c.white;
  if (c.hasFloor) o["floor"] = c.floor;
  if (c.hasCeiling) o["ceiling"] = c.ceiling;
  if (c.hasMatrix) o["matrix"] = c.matrix;
  if (c.hasHue) o["hue"] = c.hue;
  if (c.hasSat) o["sat"] = c.sat;
  if (c.hasTint) o["tint"] = c.tint;
  if (c.hasSpace) o["space"] = c.space == 1 ? "linear" : "srgb";
  return o;
}

// [fixtureId, from, to] or {fixture, from, to}.
FixtureRange readRange(const Json& r) {
  FixtureRange out;
  if (r.is_array()) {
    auto at = [&](std::size_t i, std::int32_t fallback) {
      return i < r.size() && r[i].is_number() ? static_cast<std::int32_t>(std::llround(
                                                    std::clamp(r[i].get<double>(), -2147483648.0, 2147483647.0)))
                                              : fallback;
    };
    out.fixture = at(0, 0);
    out.from = at(1, 0);
    out.to = at(2, -1);
  } else if (r.is_object()) {
    out.fixture = rjInt(r, "fixture", 0);
    out.from = rjInt(r, "from", 0);
    out.to = rjInt(r, "to", -1);
  }
  return out;
}

std::vector<std::uint8_t> readBytes(const Json* a) {
  std::vector<std::uint8_t> out;
  if (!a) return out;
  for (const Json& v : *a)
    if (v.is_number()) out.push_back(static_cast<std::uint8_t>(std::clamp(v.get<double>(), 0.0, 255.0)));
  return out;
}

std::optional<ChannelList> readChannels(const Json* a, std::string* error) {
  ChannelList out;
  if (!a) return out;
  if (a->is_string()) {
    auto parsed = parseChannelLayout(a->get<std::string>());
    if (!parsed && error) *error = "unreadable layout \"" + a->get<std::string>() + "\"";
    return parsed;
  }
  if (!a->is_array()) return out;
  for (const Json& c : *a) {
    if (!c.is_object()) continue;
    LayoutChannel ch;
    auto role = channelRoleFromName(rjText(c, "role", "R"));
    if (!role) {
      if (error) *error = "unknown channel role \"" + rjText(c, "role") + "\"";
      return std::nullopt;
    }
    ch.role = *role;
    ch.bits = rjInt(c, "bits", 8) > 8 ? 16 : 8;
    ch.byteOrder = rjInt(c, "byteOrder", 0) == 1 ? 1 : 0;
    ch.fixed = rjInt(c, "fixed", 0);
    ch.expr = rjText(c, "expr");
    out.push_back(std::move(ch));
  }
  return out;
}
Json writeChannels(const ChannelList& list) {
  Json a = Json::array();
  for (const LayoutChannel& c : list) {
    Json o = {{"role", channelRoleName(c.role)}, {"bits", c.bits}};
    if (c.byteOrder) o["byteOrder"] = c.byteOrder;
    if (c.fixed) o["fixed"] = c.fixed;
    if (!c.expr.empty()) o["expr"] = c.expr;
    a.push_back(std::move(o));
  }
  return a;
}

GridWiring readWiring(const Json* o) {
  GridWiring w;
  if (!o) return w;
  static constexpr const char* kCorners[] = {"top-left", "top-right", "bottom-left", "bottom-right"};
  const std::string corner = rjText(*o, "startCorner", "top-left");
  for (std::uint8_t i = 0; i < 4; ++i)
    if (corner == kCorners[i]) w.startCorner = i;
  w.rowsFirst = rjBool(*o, "rowsFirst", true);
  w.serpentine = rjBool(*o, "serpentine", true);
  w.flipRows = rjBool(*o, "flipRows", false);
  return w;
}
Json writeWiring(const GridWiring& w) {
  static constexpr const char* kCorners[] = {"top-left", "top-right", "bottom-left", "bottom-right"};
  return {{"startCorner", kCorners[w.startCorner & 3]},
          {"rowsFirst", w.rowsFirst},
          {"serpentine", w.serpentine},
          {"flipRows", w.flipRows}};
}

std::array<double, 2> readPoint2(const Json& p) {
  if (p.is_array() && p.size() >= 2 && p[0].is_number() && p[1].is_number())
    return {p[0].get<double>(), p[1].get<double>()};
  if (p.is_object()) return {rjDouble(p, "x", 0), rjDouble(p, "y", 0)};
  return {0, 0};
}

template <class T, class F>
void rjList(const Json& o, const char* key, std::vector<T>& /*filled by read*/, F&& read) {
  if (const Json* a = rjArray(o, key))
    for (const Json& item : *a) read(item);
}

}  // namespace

Correction readCorrection(const nlohmann::json& doc) { return readCorrection(&doc); }

Json bytesToJson(const std::vector<std::uint8_t>& bytes) {
  Json a = Json::array();
  for (auto b : bytes) a.push_back(b);
  return a;
}

std::optional<Model> readModel(const Json& doc, Messages& messages) {
  if (!doc.is_object()) {
    messages.push_back("model: not an object");
    return std::nullopt;
  }
  Model m;
  m.name = rjText(doc, "name");
  const std::string kind = rjText(doc, "kind", "path");
  m.kind = kind == "grid" ? 1 : kind == "points" ? 2 : 0;
  if (const Json* path = rjArray(doc, "path")) {
    for (const Json& s : *path) {
      CubicSegment seg;
      if (s.is_array() && s.size() == 4) {
        seg.p0 = readPoint2(s[0]);
        seg.c0 = readPoint2(s[1]);
        seg.c1 = readPoint2(s[2]);
        seg.p1 = readPoint2(s[3]);
      } else if (s.is_array() && s.size() == 2) {  // a straight piece
        seg.p0 = seg.c0 = readPoint2(s[0]);
        seg.p1 = seg.c1 = readPoint2(s[1]);
      } else {
        messages.push_back("model " + m.name + ": a path segment is not 2 or 4 points");
        continue;
      }
      m.path.push_back(seg);
    }
  }
  m.count = rjInt(doc, "count", 0);
  m.spacing = rjDouble(doc, "spacing", 0);
  m.inset = rjDouble(doc, "inset", -1);
  if (const Json* g = rjObject(doc, "grid")) {
    m.grid.w = rjInt(*g, "w", 1);
    m.grid.h = rjInt(*g, "h", 1);
    m.grid.wiring = readWiring(rjObject(*g, "wiring"));
    if (const Json* t = rjObject(*g, "tiles")) {
      m.grid.m = rjInt(*t, "m", 1);
      m.grid.n = rjInt(*t, "n", 1);
      m.grid.order = readWiring(rjObject(*t, "order"));
    }
  }
  if (const Json* pts = rjArray(doc, "points")) {
    for (const Json& p : *pts) {
      if (m.points.size() >= static_cast<std::size_t>(kMaxPoints)) {
        messages.push_back("model " + m.name + ": more than 4096 points, the rest dropped");
        break;
      }
      ModelPoint mp;
      const auto xy = readPoint2(p);
      mp.x = xy[0];
      mp.y = xy[1];
      if (p.is_array() && p.size() >= 3 && p[2].is_number()) mp.z = p[2].get<double>(), mp.hasZ = true;
      if (p.is_object() && p.contains("z") && p["z"].is_number()) mp.z = p["z"].get<double>(), mp.hasZ = true;
      m.points.push_back(mp);
    }
  }
  rjList(doc, "segments", m.segments, [&](const Json& s) {
    if (s.is_object())
      m.segments.push_back({rjInt(s, "from", 0), rjInt(s, "to", 0), rjBool(s, "reversed", false)});
  });
  if (auto it = doc.find("subFixtures"); it != doc.end() && it->is_array()) m.subFixtures = it->dump();
  m.pixelType = rjText(doc, "pixelType");
  return m;
}

Json writeModel(const Model& m) {
  static constexpr const char* kKinds[] = {"path", "grid", "points"};
  Json o = {{"name", m.name}, {"kind", kKinds[std::min<int>(m.kind, 2)]}, {"pixelType", m.pixelType}};
  Json path = Json::array();
  for (const CubicSegment& s : m.path) path.push_back({s.p0, s.c0, s.c1, s.p1});
  o["path"] = std::move(path);
  o["count"] = m.count;
  o["spacing"] = m.spacing;
  o["inset"] = m.inset;
  o["grid"] = {{"w", m.grid.w},
               {"h", m.grid.h},
               {"wiring", writeWiring(m.grid.wiring)},
               {"tiles", {{"m", m.grid.m}, {"n", m.grid.n}, {"order", writeWiring(m.grid.order)}}}};
  Json pts = Json::array();
  for (const ModelPoint& p : m.points) {
    Json q = {p.x, p.y};
    if (p.hasZ) q.push_back(p.z);
    pts.push_back(std::move(q));
  }
  o["points"] = std::move(pts);
  Json segs = Json::array();
  for (const ModelSegment& s : m.segments) segs.push_back({{"from", s.from}, {"to", s.to}, {"reversed", s.reversed}});
  o["segments"] = std::move(segs);
  Json sub = Json::parse(m.subFixtures, nullptr, false);
  o["subFixtures"] = sub.is_array() ? sub : Json::array();
  return o;
}

std::optional<PixelType> readPixelType(const Json& doc, std::string* error) {
  if (!doc.is_object()) {
    if (error) *error = "a pixel type is an object";
    return std::nullopt;
  }
  PixelType t;
  t.name = rjText(doc, "name");
  if (t.name.empty()) {
    if (error) *error = "a pixel type needs a name";
    return std::nullopt;
  }
  for (auto [key, list] : {std::pair{"layout", &t.layout}, {"header", &t.header}, {"footer", &t.footer}}) {
    auto it = doc.find(key);
    auto read = readChannels(it == doc.end() ? nullptr : &*it, error);
    if (!read) return std::nullopt;
    *list = std::move(*read);
  }
  t.globalBrightnessBits = std::clamp(rjInt(doc, "globalBrightnessBits", 0), 0, 16);
  if (const Json* w = rjObject(doc, "white")) {
    static constexpr const char* kModes[] = {"none", "min-subtract", "white-only", "tunable"};
    const std::string mode = rjText(*w, "mode", "none");
    for (std::uint8_t i = 0; i < 4; ++i)
      if (mode == kModes[i]) t.white.mode = i;
    t.white.factor = rjFloat(*w, "factor", 1.f);
    t.white.cctK = rjFloat(*w, "cctK", 4000.f);
    t.white.warmK = rjFloat(*w, "warmK", 2700.f);
    t.white.coolK = rjFloat(*w, "coolK", 6500.f);
  }
  if (const Json* p = rjObject(doc, "power")) {
    if (const Json* a = rjArray(*p, "mAPerChannel"))
      for (const Json& v : *a) t.power.mAPerChannel.push_back(v.is_number() ? v.get<float>() : 0.f);
    t.power.idleMA = rjFloat(*p, "idleMA", 0.f);
    t.power.volts = rjFloat(*p, "volts", 5.f);
  }
  t.gammaDefault = rjFloat(doc, "gammaDefault", 2.2f);
  return t;
}

Json writePixelType(const PixelType& t) {
  static constexpr const char* kModes[] = {"none", "min-subtract", "white-only", "tunable"};
  return {{"name", t.name},
          {"layout", writeChannels(t.layout)},
          {"header", writeChannels(t.header)},
          {"footer", writeChannels(t.footer)},
          {"globalBrightnessBits", t.globalBrightnessBits},
          {"white",
           {{"mode", kModes[std::min<int>(t.white.mode, 3)]},
            {"factor", t.white.factor},
            {"cctK", t.white.cctK},
            {"warmK", t.white.warmK},
            {"coolK", t.white.coolK}}},
          {"power", {{"mAPerChannel", t.power.mAPerChannel}, {"idleMA", t.power.idleMA}, {"volts", t.power.volts}}},
          {"gammaDefault", t.gammaDefault}};
}

std::optional<Profile> readProfile(const Json& doc, std::string* error) {
  if (!doc.is_object()) {
    if (error) *error = "a profile is an object";
    return std::nullopt;
  }
  Profile p;
  p.name = rjText(doc, "name");
  if (p.name.empty()) {
    if (error) *error = "a profile needs a name";
    return std::nullopt;
  }
  p.vendor = rjText(doc, "vendor");
  p.ports = rjInt(doc, "ports", 1);
  p.universesPerPort = rjInt(doc, "universesPerPort", 1);
  p.maxPixelsPerPort = rjInt(doc, "maxPixelsPerPort", 0);
  if (const Json* a = rjArray(doc, "protocols")) {
    p.protocols.clear();
    for (const Json& v : *a) {
      const std::string s = v.is_string() ? v.get<std::string>() : "";
      if (s == "artnet") p.protocols.push_back(kProtocolArtnet);
      else if (s == "sacn") p.protocols.push_back(kProtocolSacn);
      else if (s == "ddp") p.protocols.push_back(kProtocolDdp);
    }
  }
  p.splitPixels = rjBool(doc, "splitPixels", false);
  p.pixelsPerUniverse = rjInt(doc, "pixelsPerUniverse", 0);
  p.channelsPerUniverse = rjInt(doc, "channelsPerUniverse", 512);
  p.reservedFirst = rjInt(doc, "reservedFirst", 0);
  p.oneBasedDisplay = rjBool(doc, "oneBasedDisplay", false);
  p.universeOffset = rjInt(doc, "universeOffset", 0);
  p.ignoresNetSubnet = rjBool(doc, "ignoresNetSubnet", false);
  p.everyUniverseEveryFrame = rjBool(doc, "everyUniverseEveryFrame", false);
  p.fullFrames = rjBool(doc, "fullFrames", false);
  p.evenLength = rjBool(doc, "evenLength", true);
  p.sequence = rjBool(doc, "sequence", true);
  p.sync = rjText(doc, "sync", "off");
  p.syncTimeoutSec = rjDouble(doc, "syncTimeoutSec", 0.1);
  p.cast = rjText(doc, "cast", "either");
  p.minIntervalSec = rjDouble(doc, "minIntervalSec", 1.0 / 44.0);
  p.keepaliveSec = rjDouble(doc, "keepaliveSec", 1.0);
  p.maxRateHz = rjDouble(doc, "maxRateHz", 0);
  p.maxUniversesPerBurst = rjInt(doc, "maxUniversesPerBurst", 0);
  p.burstGapSec = rjDouble(doc, "burstGapSec", 0);
  p.maxUniverseFps = rjDouble(doc, "maxUniverseFps", 0);
  p.blankOnStop = rjBool(doc, "blankOnStop", false);
  p.startupDelaySec = rjDouble(doc, "startupDelaySec", 0);
  p.needsPollReply = rjBool(doc, "needsPollReply", false);
  p.fixedSourcePort = rjBool(doc, "fixedSourcePort", false);
  p.sacnPriority = rjInt(doc, "sacnPriority", 100);
  p.nodeColorOrder = rjBool(doc, "nodeColorOrder", false);
  p.nodeGamma = rjBool(doc, "nodeGamma", false);
  p.nodeLimiter = rjBool(doc, "nodeLimiter", false);
  p.supports16Bit = rjBool(doc, "supports16Bit", true);
  p.expands8BitWithGamma = rjBool(doc, "expands8BitWithGamma", false);
  p.leadInPixels = rjInt(doc, "leadInPixels", 0);
  p.configResetsBrightness = rjBool(doc, "configResetsBrightness", false);
  p.wifi = rjBool(doc, "wifi", false);
  const std::string extra =
      rjExtra(doc, {"name", "vendor", "ports", "universesPerPort", "maxPixelsPerPort", "protocols", "splitPixels",
                    "pixelsPerUniverse", "channelsPerUniverse", "reservedFirst", "oneBasedDisplay", "universeOffset",
                    "ignoresNetSubnet", "everyUniverseEveryFrame", "fullFrames", "evenLength", "sequence", "sync",
                    "syncTimeoutSec", "cast", "minIntervalSec", "keepaliveSec", "maxRateHz", "maxUniversesPerBurst",
                    "burstGapSec", "maxUniverseFps", "blankOnStop", "startupDelaySec", "needsPollReply",
                    "fixedSourcePort", "sacnPriority", "nodeColorOrder", "nodeGamma", "nodeLimiter", "supports16Bit",
                    "expands8BitWithGamma", "leadInPixels", "configResetsBrightness", "wifi"});
  p.extra = extra == "{}" ? "null" : extra;
  return p;
}

Json writeProfile(const Profile& p) {
  Json protocols = Json::array();
  for (auto v : p.protocols) protocols.push_back(protocolName(v));
  Json o = {{"name", p.name},
            {"vendor", p.vendor},
            {"ports", p.ports},
            {"universesPerPort", p.universesPerPort},
            {"maxPixelsPerPort", p.maxPixelsPerPort},
            {"protocols", protocols},
            {"splitPixels", p.splitPixels},
            {"pixelsPerUniverse", p.pixelsPerUniverse},
            {"channelsPerUniverse", p.channelsPerUniverse},
            {"reservedFirst", p.reservedFirst},
            {"oneBasedDisplay", p.oneBasedDisplay},
            {"universeOffset", p.universeOffset},
            {"ignoresNetSubnet", p.ignoresNetSubnet},
            {"everyUniverseEveryFrame", p.everyUniverseEveryFrame},
            {"fullFrames", p.fullFrames},
            {"evenLength", p.evenLength},
            {"sequence", p.sequence},
            {"sync", p.sync},
            {"syncTimeoutSec", p.syncTimeoutSec},
            {"cast", p.cast},
            {"minIntervalSec", p.minIntervalSec},
            {"keepaliveSec", p.keepaliveSec},
            {"maxRateHz", p.maxRateHz},
            {"maxUniversesPerBurst", p.maxUniversesPerBurst},
            {"burstGapSec", p.burstGapSec},
            {"maxUniverseFps", p.maxUniverseFps},
            {"blankOnStop", p.blankOnStop},
            {"startupDelaySec", p.startupDelaySec},
            {"needsPollReply", p.needsPollReply},
            {"fixedSourcePort", p.fixedSourcePort},
            {"sacnPriority", p.sacnPriority},
            {"nodeColorOrder", p.nodeColorOrder},
            {"nodeGamma", p.nodeGamma},
            {"nodeLimiter", p.nodeLimiter},
            {"supports16Bit", p.supports16Bit},
            {"expands8BitWithGamma", p.expands8BitWithGamma},
            {"leadInPixels", p.leadInPixels},
            {"configResetsBrightness", p.configResetsBrightness},
            {"wifi", p.wifi}};
  rjMergeExtra(o, p.extra);
  return o;
}

Profile applyProfileOverrides(const Profile& profile, const std::string& overridesJson, std::string* error) {
  Json overrides;
  try {
    overrides = Json::parse(overridesJson);
  } catch (const Json::exception& e) {
    if (error) *error = std::string("unreadable overrides: ") + e.what();
    return profile;
  }
  if (!overrides.is_object() || overrides.empty()) return profile;
  Json merged = writeProfile(profile);
  for (auto it = overrides.begin(); it != overrides.end(); ++it) merged[it.key()] = *it;
  merged["name"] = profile.name;
  std::string message;
  auto read = readProfile(merged, &message);
  if (!read) {
    if (error) *error = message;
    return profile;
  }
  return *read;
}

std::optional<Rig> readRig(const Json& doc, Messages& messages) {
  if (!doc.is_object()) {
    messages.push_back("a rig file is a JSON object");
    return std::nullopt;
  }
  auto version = doc.find("formatVersion");
  if (version == doc.end()) {
    messages.push_back("not a rig file: no formatVersion");
    return std::nullopt;
  }
  if (!version->is_number() || version->get<double>() != 1) {
    messages.push_back("rig formatVersion " + version->dump() + " (written by another Ovrak)");
    return std::nullopt;
  }
  for (const char* key : {"fixtures", "controllers", "chains", "groups", "pixelTypes", "models"}) {
    auto it = doc.find(key);
    if (it != doc.end() && !it->is_array()) {
      messages.push_back(std::string("rig.") + key + ": not an array");
      return std::nullopt;
    }
  }
  Rig rig;
  rig.name = rjText(doc, "name", "rig");
  rjList(doc, "pixelTypes", rig.pixelTypes, [&](const Json& t) {
    std::string error;
    if (auto type = readPixelType(t, &error)) rig.pixelTypes.push_back(std::move(*type));
    else messages.push_back("rig.pixelTypes: " + error);
  });
  rjList(doc, "models", rig.models, [&](const Json& m) {
    if (auto model = readModel(m, messages)) rig.models.push_back(std::move(*model));
  });
  rjList(doc, "fixtures", rig.fixtures, [&](const Json& f) {
    if (!f.is_object()) return messages.push_back("rig.fixtures: an entry is not an object");
    Fixture x;
    x.id = rjInt(f, "id", 0);
    x.name = rjText(f, "name");
    x.model = rjText(f, "model");
    if (const Json* m = rjObject(f, "inlineModel")) {
      if (auto model = readModel(*m, messages)) x.inlineModel = std::move(*model), x.hasInlineModel = true;
    }
    x.enabled = rjBool(f, "enabled", true);
    x.footprint = rjDouble(f, "footprint", 0);
    x.notes = rjText(f, "notes");
    x.correction = readCorrection(rjObject(f, "correction"));
    rjList(f, "rangeCorrections", x.rangeCorrections, [&](const Json& r) {
      if (r.is_object())
        x.rangeCorrections.push_back({rjInt(r, "from", 0), rjInt(r, "to", -1), readCorrection(rjObject(r, "correction"))});
    });
    rjList(f, "flags", x.flags, [&](const Json& r) {
      if (!r.is_object()) return;
      const std::string kind = rjText(r, "kind", "dummy");
      x.flags.push_back({rjInt(r, "from", 0), rjInt(r, "to", -1),
                         static_cast<std::uint8_t>(kind == "hidden" ? 1 : kind == "dead" ? 2 : 0)});
    });
    rjList(f, "typeRanges", x.typeRanges, [&](const Json& r) {
      if (!r.is_object()) return;
      TypeRange t;
      if (const Json* range = rjArray(r, "range"); range && range->size() == 2 && (*range)[0].is_number() &&
                                                   (*range)[1].is_number()) {
        t.from = rjIntValue((*range)[0], 0);
        t.to = rjIntValue((*range)[1], 0);
      }
      t.pixelType = rjText(r, "pixelType");
      x.typeRanges.push_back(std::move(t));
    });
    x.extra = rjExtra(f, {"id", "name", "model", "inlineModel", "enabled", "footprint", "notes", "correction",
                          "rangeCorrections", "flags", "typeRanges"});
    rig.fixtures.push_back(std::move(x));
  });
  rjList(doc, "controllers", rig.controllers, [&](const Json& c) {
    if (!c.is_object()) return messages.push_back("rig.controllers: an entry is not an object");
    Controller x;
    x.id = rjInt(c, "id", 0);
    x.name = rjText(c, "name");
    x.profile = rjText(c, "profile");
    x.ip = rjText(c, "ip");
    x.nic = rjText(c, "nic");
    x.enabled = rjBool(c, "enabled", true);
    x.fps = rjInt(c, "fps", 0);
    x.delayMs = rjInt(c, "delayMs", 0);
    x.limitA = rjFloat(c, "limitA", 0.f);
    x.correction = readCorrection(rjObject(c, "correction"));
    if (auto it = c.find("overrides"); it != c.end()) x.overrides = it->dump();
    rjList(c, "ports", x.ports, [&](const Json& p) {
      if (!p.is_object()) return;
      Port port;
      const auto it = p.find("protocol");
      if (it != p.end() && it->is_string()) {
        const std::string s = it->get<std::string>();
        port.protocol = s == "sacn" ? kProtocolSacn : s == "ddp" ? kProtocolDdp : s == "artnet" ? kProtocolArtnet : 255;
      } else {
        port.protocol = static_cast<std::uint8_t>(std::clamp(rjInt(p, "protocol", 0), 0, 255));
      }
      port.universe = rjInt(p, "universe", -1);
      port.pad = rjInt(p, "pad", 0);
      port.header = readBytes(rjArray(p, "header"));
      port.footer = readBytes(rjArray(p, "footer"));
      port.limitA = rjFloat(p, "limitA", 0.f);
      x.ports.push_back(std::move(port));
    });
    x.extra = rjExtra(c, {"id", "name", "profile", "ip", "nic", "enabled", "fps", "delayMs", "limitA", "correction",
                          "overrides", "ports"});
    rig.controllers.push_back(std::move(x));
  });
  rjList(doc, "chains", rig.chains, [&](const Json& c) {
    if (!c.is_object()) return messages.push_back("rig.chains: an entry is not an object");
    Chain x;
    x.controller = rjInt(c, "controller", 0);
    x.port = rjInt(c, "port", 0);
    if (const Json* s = rjObject(c, "start")) x.start = {rjInt(*s, "universe", -1), rjInt(*s, "channel", -1)};
    rjList(c, "ranges", x.ranges, [&](const Json& r) { x.ranges.push_back(readRange(r)); });
    if (const Json* p = rjObject(c, "padding")) {
      x.padding.startOffset = rjInt(*p, "startOffset", 0);
      x.padding.gapBefore = rjInt(*p, "gapBefore", 0);
      x.padding.gapAfter = rjInt(*p, "gapAfter", 0);
      x.padding.blankEvery = rjInt(*p, "blankEvery", 0);
      if (const Json* a = rjArray(*p, "blankAt"))
        for (const Json& v : *a)
          if (v.is_number_integer()) x.padding.blankAt.push_back(rjIntValue(v, 0));
      x.padding.trailingPad = rjInt(*p, "trailingPad", 0);
      x.padding.reservedFirst = rjInt(*p, "reservedFirst", 0);
      x.padding.inPixels = rjBool(*p, "inPixels", false);
    }
    x.reverse = rjBool(c, "reverse", false);
    x.limitA = rjFloat(c, "limitA", 0.f);
    x.extra = rjExtra(c, {"controller", "port", "start", "ranges", "padding", "reverse", "limitA"});
    rig.chains.push_back(std::move(x));
  });
  rjList(doc, "groups", rig.groups, [&](const Json& g) {
    if (!g.is_object()) return messages.push_back("rig.groups: an entry is not an object");
    Group x;
    x.id = rjInt(g, "id", 0);
    x.name = rjText(g, "name");
    rjList(g, "members", x.members, [&](const Json& r) { x.members.push_back(readRange(r)); });
    x.correction = readCorrection(rjObject(g, "correction"));
    x.extra = rjExtra(g, {"id", "name", "members", "correction"});
    rig.groups.push_back(std::move(x));
  });
  rig.correction = readCorrection(rjObject(doc, "correction"));
  rig.limitW = rjFloat(doc, "limitW", 0.f);
  if (const Json* t = rjObject(doc, "temporal")) {
    rig.temporal.smoothSec = std::max(rjFloat(*t, "smoothSec", 0.f), 0.f);
    rig.temporal.dither = rjBool(*t, "dither", false);
  }
  rig.extra = rjExtra(doc, {"formatVersion", "name", "pixelTypes", "models", "fixtures", "controllers", "chains",
                            "groups", "correction", "limitW", "temporal"});
  return rig;
}

Json writeRig(const Rig& rig) {
  Json o = {{"formatVersion", 1}, {"name", rig.name}};
  Json types = Json::array();
  for (const PixelType& t : rig.pixelTypes) types.push_back(writePixelType(t));
  o["pixelTypes"] = std::move(types);
  Json models = Json::array();
  for (const Model& m : rig.models) models.push_back(writeModel(m));
  o["models"] = std::move(models);
  auto rangeJson = [](const FixtureRange& r) { return Json::array({r.fixture, r.from, r.to}); };
  Json fixtures = Json::array();
  for (const Fixture& f : rig.fixtures) {
    Json x = {{"id", f.id}, {"name", f.name}, {"model", f.model}, {"enabled", f.enabled},
              {"footprint", f.footprint}, {"notes", f.notes}, {"correction", writeCorrection(f.correction)}};
    if (f.hasInlineModel) x["inlineModel"] = writeModel(f.inlineModel);
    Json rc = Json::array();
    for (const RangeCorrection& r : f.rangeCorrections)
      rc.push_back({{"from", r.from}, {"to", r.to}, {"correction", writeCorrection(r.correction)}});
    x["rangeCorrections"] = std::move(rc);
    static constexpr const char* kFlagKinds[] = {"dummy", "hidden", "dead"};
    Json flags = Json::array();
    for (const PixelFlagRange& r : f.flags)
      flags.push_back({{"from", r.from}, {"to", r.to}, {"kind", kFlagKinds[std::min<int>(r.kind, 2)]}});
    x["flags"] = std::move(flags);
    Json tr = Json::array();
    for (const TypeRange& r : f.typeRanges) tr.push_back({{"range", {r.from, r.to}}, {"pixelType", r.pixelType}});
    x["typeRanges"] = std::move(tr);
    rjMergeExtra(x, f.extra);
    fixtures.push_back(std::move(x));
  }
  o["fixtures"] = std::move(fixtures);
  Json controllers = Json::array();
  for (const Controller& c : rig.controllers) {
    Json x = {{"id", c.id},         {"name", c.name},       {"profile", c.profile}, {"ip", c.ip},
              {"nic", c.nic},       {"enabled", c.enabled}, {"fps", c.fps},         {"delayMs", c.delayMs},
              {"limitA", c.limitA}, {"correction", writeCorrection(c.correction)}};
    Json overrides = Json::parse(c.overrides, nullptr, false);
    x["overrides"] = overrides.is_discarded() || overrides.is_null() ? Json::object() : std::move(overrides);
    Json ports = Json::array();
    for (const Port& p : c.ports)
      ports.push_back({{"protocol", p.protocol},
                       {"universe", p.universe},
                       {"pad", p.pad},
                       {"header", bytesToJson(p.header)},
                       {"footer", bytesToJson(p.footer)},
                       {"limitA", p.limitA}});
    x["ports"] = std::move(ports);
    rjMergeExtra(x, c.extra);
    controllers.push_back(std::move(x));
  }
  o["controllers"] = std::move(controllers);
  Json chains = Json::array();
  for (const Chain& c : rig.chains) {
    Json ranges = Json::array();
    for (const FixtureRange& r : c.ranges) ranges.push_back(rangeJson(r));
    Json x = {{"controller", c.controller},
              {"port", c.port},
              {"start", {{"universe", c.start.universe}, {"channel", c.start.channel}}},
              {"ranges", std::move(ranges)},
              {"padding",
               {{"startOffset", c.padding.startOffset},
                {"gapBefore", c.padding.gapBefore},
                {"gapAfter", c.padding.gapAfter},
                {"blankEvery", c.padding.blankEvery},
                {"blankAt", c.padding.blankAt},
                {"trailingPad", c.padding.trailingPad},
                {"reservedFirst", c.padding.reservedFirst},
                {"inPixels", c.padding.inPixels}}},
              {"reverse", c.reverse},
              {"limitA", c.limitA}};
    rjMergeExtra(x, c.extra);
    chains.push_back(std::move(x));
  }
  o["chains"] = std::move(chains);
  Json groups = Json::array();
  for (const Group& g : rig.groups) {
    Json members = Json::array();
    for (const FixtureRange& r : g.members) members.push_back(rangeJson(r));
    Json x = {{"id", g.id}, {"name", g.name}, {"members", std::move(members)}, {"correction", writeCorrection(g.correction)}};
    rjMergeExtra(x, g.extra);
    groups.push_back(std::move(x));
  }
  o["groups"] = std::move(groups);
  o["correction"] = writeCorrection(rig.correction);
  o["limitW"] = rig.limitW;
  o["temporal"] = {{"smoothSec", rig.temporal.smoothSec}, {"dither", rig.temporal.dither}};
  rjMergeExtra(o, rig.extra);
  return o;
}

}  // namespace zorp::led
