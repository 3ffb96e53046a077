// The bridges between the tree's LED keys and the rig document.
#include "ovrak/led/RigTree.h"

#include <cmath>
#include <nlohmann/json.hpp>

#include "ovrak/Keys.h"
#include "ovrak/StateTree.h"
#include "ovrak/schema/Declare.h"
#include "ovrak/led/RigJson.h"

namespace zorp::led {

nlohmann::json parseJsonOr(std::string_view text, const nlohmann::json& fallback) {
  if (text.empty()) return fallback;
  nlohmann::json v = nlohmann::json::parse(text, nullptr, false);
  if (v.is_discarded() || v.type() != fallback.type()) return fallback;
  return v;
}

bool parseRanges(std::string_view text, std::vector<PixelRange>& out, std::string& error) {
  out.clear();
  nlohmann::json v = text.empty() ? nlohmann::json::array() : nlohmann::json::parse(text, nullptr, false);
  if (!v.is_array()) {
    error = "ranges must be a JSON array of [fixtureId, from, to]";
    return false;
  }
  if (!v.empty() && v[0].is_number()) v = nlohmann::json::array({v});
  for (const auto& r : v) {
    bool ok = r.is_array() && !r.empty() && r.size() <= 3;
    if (ok)
      for (const auto& n : r) ok = ok && n.is_number();
    if (!ok) {
      error = "a range is [fixtureId] or [fixtureId, from, to]";
      return false;
    }
    auto at = [&](std::size_t i, std::int32_t fallback) {
      if (i >= r.size()) return fallback;
      const double d = std::trunc(r[i].get<double>());
      return static_cast<std::int32_t>(std::clamp(d, -2147483648.0, 2147483647.0));
    };
    out.push_back({at(0, 0), at(1, 0), at(2, -1)});
  }
  return true;
}

}  // namespace zorp::led

namespace led_ent {

namespace {

using Json = nlohmann::json;

// Tree access under one item node ("led/fixtures/3/").
struct RtItem {
  std::string base;

  ovrak::Path path(std::string_view key) const { return ovrak::paths::parse(base + std::string(key)); }
  float number(const ovrak::StateTree& t, std::string_view key, float fallback = 0.f) const {
    const ovrak::Property* p = t.findProp(path(key));
    return p ? p->fval : fallback;
  }
  bool has(const ovrak::StateTree& t, std::string_view key) const { return t.findProp(path(key)) != nullptr; }
  std::int32_t integer(const ovrak::StateTree& t, std::string_view key, std::int32_t fallback = 0) const {
    const ovrak::Property* p = t.findProp(path(key));
    if (!p || !std::isfinite(p->fval)) return fallback;
    return static_cast<std::int32_t>(std::clamp(std::round(static_cast<double>(p->fval)), -2147483648.0, 2147483647.0));
  }
  bool boolean(const ovrak::StateTree& t, std::string_view key) const { return number(t, key) >= 0.5f; }
  std::string text(const ovrak::StateTree& t, std::string_view key) const {
    const ovrak::Property* p = t.findProp(path(key));
    return p ? p->sval : std::string();
  }
  Json json(const ovrak::StateTree& t, std::string_view key, const Json& fallback) const {
    return zorp::led::parseJsonOr(text(t, key), fallback);
  }

  // What the reports fill in: pixel count, patch address, status word, placements.
  void declareReadouts(ovrak::StateTree& t) const {
    declareNumberReadouts(t, {"pixelCount", "placed"});
    for (const char* key : {"addr", "status", "placedIn"}) {
      const ovrak::Path p = ovrak::paths::parse(base + key);
      if (!t.findProp(p)) ovrak::schema::declareText(t, p, "", ovrak::schema::kReadoutFlags);
    }
  }
  // Controllers, ports and chains: what the power report fills in.
  void declareNumberReadouts(ovrak::StateTree& t, std::initializer_list<const char*> keys) const {
    for (const char* key : keys) {
      const ovrak::Path p = ovrak::paths::parse(base + key);
      if (!t.findProp(p)) ovrak::schema::declareValue(t, p, ovrak::PropType::Float, 0.f, ovrak::schema::kReadoutFlags);
    }
  }
  // The writers declare a key the schema has not declared yet, so a write is never lost.
  void setNumber(ovrak::StateTree& t, std::string_view key, double v) const {
    const ovrak::Path p = path(key);
    if (!t.findProp(p)) t.ensureProp(p, ovrak::PropType::Float);
    t.setFloat(p, static_cast<float>(v));
  }
  void setText(ovrak::StateTree& t, std::string_view key, std::string_view v) const {
    const ovrak::Path p = path(key);
    if (!t.findProp(p)) t.ensureProp(p, ovrak::PropType::Text);
    t.setText(p, v);
  }
  void setJson(ovrak::StateTree& t, std::string_view key, const Json& v) const {
    setText(t, key, v.dump(-1, ' ', false, Json::error_handler_t::replace));
  }
};

// Lenient readers of document fields.
std::int32_t rtInt(const Json& o, const char* key, std::int32_t fallback) {
  if (!o.is_object()) return fallback;
  auto it = o.find(key);
  if (it == o.end() || it->is_null()) return fallback;
  if (it->is_boolean()) return it->get<bool>() ? 1 : 0;
  if (!it->is_number()) return fallback;
  const double d = std::trunc(it->get<double>());
  return std::isfinite(d) ? static_cast<std::int32_t>(std::clamp(d, -2147483648.0, 2147483647.0)) : fallback;
}
double rtNum(const Json& o, const char* key, double fallback) {
  if (!o.is_object()) return fallback;
  auto it = o.find(key);
  if (it == o.end() || it->is_null()) return fallback;
  if (it->is_boolean()) return it->get<bool>() ? 1 : 0;
  return it->is_number() ? it->get<double>() : fallback;
}
std::string rtText(const Json& o, const char* key, const std::string& fallback = {}) {
  if (!o.is_object()) return fallback;
  auto it = o.find(key);
  return it != o.end() && it->is_string() ? it->get<std::string>() : fallback;
}
bool rtBool(const Json& o, const char* key, bool fallback) {
  if (!o.is_object()) return fallback;
  auto it = o.find(key);
  return it != o.end() && it->is_boolean() ? it->get<bool>() : fallback;
}
Json rtField(const Json& o, const char* key, const Json& fallback) {
  if (!o.is_object()) return fallback;
  auto it = o.find(key);
  return it != o.end() && !it->is_null() ? *it : fallback;
}
const Json& rtList(const Json& o, const char* key) {
  static const Json empty = Json::array();
  if (!o.is_object()) return empty;
  auto it = o.find(key);
  return it != o.end() && it->is_array() ? *it : empty;
}
Json rtWithout(const Json& o, std::initializer_list<const char*> keys) {
  Json out = o.is_object() ? o : Json::object();
  for (const char* k : keys) out.erase(k);
  return out;
}
void rtFill(Json& o, const Json& extra) {
  if (!extra.is_object()) return;
  for (auto it = extra.begin(); it != extra.end(); ++it)
    if (!o.contains(it.key())) o[it.key()] = *it;
}
int rtIndexOf(const Json& o, const char* key, std::initializer_list<const char*> names) {
  const std::string v = rtText(o, key, *names.begin());
  int i = 0;
  for (const char* n : names) {
    if (v == n) return i;
    ++i;
  }
  return 0;
}
const char* rtNameOf(std::int32_t v, std::initializer_list<const char*> names) {
  const int i = std::clamp(v, 0, static_cast<int>(names.size()) - 1);
  return *(names.begin() + i);
}

constexpr std::initializer_list<const char*> kRtKinds = {"path", "grid", "points"};
constexpr std::initializer_list<const char*> kRtProtocols = {"artnet", "sacn", "ddp"};

std::int32_t rtCount(const ovrak::StateTree& t, const std::string& list) {
  return std::max(RtItem{list + "/"}.integer(t, "count"), 0);
}

// Sets the list's count and drops the items at or beyond it.
void rtSetListCount(ovrak::StateTree& t, const std::string& list, int n) {
  RtItem{list + "/"}.setNumber(t, "count", n);
  t.trimChildren(ovrak::paths::parse(list), n, false);
}

}  // namespace

Json rigDocFromTree(const ovrak::StateTree& t) {
  const RtItem led{"led/"};
  Json doc = {{"formatVersion", 1}, {"name", ""}};
  doc["pixelTypes"] = led.json(t, "defs/pixelTypes", Json::array());
  doc["models"] = led.json(t, "defs/models", Json::array());
  Json fixtures = Json::array();
  for (std::int32_t i = 0; i < rtCount(t, "led/fixtures"); ++i) {
    const RtItem f{"led/fixtures/" + std::to_string(i) + "/"};
    Json o = {{"id", f.integer(t, "id")}, {"name", f.text(t, "name")}};
    const std::string model = f.text(t, "model");
    if (!model.empty()) {
      o["model"] = model;
    } else {
      Json m = f.json(t, "geom", Json::object());
      const std::int32_t kind = f.integer(t, "kind");
      m["kind"] = rtNameOf(kind, kRtKinds);
      m["pixelType"] = f.text(t, "pixelType");
      m["spacing"] = f.number(t, "spacing");
      if (kind == 0) m["count"] = f.integer(t, "count");
      if (!m.contains("name")) m["name"] = "";
      o["inlineModel"] = std::move(m);
    }
    if (Json c = f.json(t, "correction", Json::object()); !c.empty()) o["correction"] = c;
    if (Json fl = f.json(t, "flags", Json::array()); !fl.empty()) o["flags"] = fl;
    o["footprint"] = f.number(t, "footprint");
    o["enabled"] = f.boolean(t, "enabled");
    o["notes"] = f.text(t, "notes");
    if (Json s = f.json(t, "source", Json::object()); !s.empty()) o["source"] = s;
    rtFill(o, f.json(t, "extra", Json::object()));
    fixtures.push_back(std::move(o));
  }
  doc["fixtures"] = std::move(fixtures);
  Json controllers = Json::array();
  for (std::int32_t i = 0; i < rtCount(t, "led/controllers"); ++i) {
    const std::string base = "led/controllers/" + std::to_string(i);
    const RtItem c{base + "/"};
    Json o = {{"id", c.integer(t, "id")},         {"name", c.text(t, "name")}, {"profile", c.text(t, "profile")},
              {"ip", c.text(t, "ip")},            {"nic", c.text(t, "nic")},   {"enabled", c.boolean(t, "enabled")},
              {"fps", c.integer(t, "fps")},       {"overrides", c.json(t, "overrides", Json::object())}};
    if (Json cor = c.json(t, "correction", Json::object()); !cor.empty()) o["correction"] = cor;
    Json ports = Json::array();
    for (std::int32_t j = 0; j < rtCount(t, base + "/ports"); ++j) {
      const RtItem p{base + "/ports/" + std::to_string(j) + "/"};
      ports.push_back({{"protocol", rtNameOf(p.integer(t, "protocol"), kRtProtocols)},
                       {"universe", p.integer(t, "universe", -1)},
                       {"pad", p.integer(t, "pad")},
                       {"header", p.json(t, "header", Json::array())},
                       {"footer", p.json(t, "footer", Json::array())},
                       {"limitA", p.number(t, "limitA")}});
    }
    o["ports"] = std::move(ports);
    o["delayMs"] = c.number(t, "delayMs");
    o["limitA"] = c.number(t, "limitA");
    if (const std::int32_t mode = c.integer(t, "merge/mode"); mode > 0)
      o["merge"] = {{"mode", mode == 2 ? "ltp" : "htp"},
                    {"ranges", c.json(t, "merge/ranges", Json::array())},
                    {"timeoutSec", c.number(t, "merge/timeoutSec", 10.f)}};
    rtFill(o, c.json(t, "extra", Json::object()));
    controllers.push_back(std::move(o));
  }
  doc["controllers"] = std::move(controllers);
  Json chains = Json::array();
  for (std::int32_t i = 0; i < rtCount(t, "led/chains"); ++i) {
    const RtItem c{"led/chains/" + std::to_string(i) + "/"};
    Json o = {{"controller", c.integer(t, "controller")},
              {"port", c.integer(t, "port")},
              {"start", {{"universe", c.integer(t, "startUniverse", -1)}, {"channel", c.integer(t, "startChannel", -1)}}},
              {"ranges", c.json(t, "ranges", Json::array())},
              {"padding", c.json(t, "padding", Json::object())},
              {"reverse", c.boolean(t, "reverse")},
              {"limitA", c.number(t, "limitA")}};
    rtFill(o, c.json(t, "extra", Json::object()));
    chains.push_back(std::move(o));
  }
  doc["chains"] = std::move(chains);
  Json groups = Json::array();
  for (std::int32_t i = 0; i < rtCount(t, "led/groups"); ++i) {
    const RtItem g{"led/groups/" + std::to_string(i) + "/"};
    Json o = {{"id", g.integer(t, "id")}, {"name", g.text(t, "name")}, {"members", g.json(t, "members", Json::array())}};
    if (Json cor = g.json(t, "correction", Json::object()); !cor.empty()) o["correction"] = cor;
    rtFill(o, g.json(t, "extra", Json::object()));
    groups.push_back(std::move(o));
  }
  doc["groups"] = std::move(groups);
  Json correction = led.json(t, "correction/more", Json::object());
  const float level = led.has(t, "correction/level") ? led.number(t, "correction/level") : -1.f;
  if (level >= 0) correction["level"] = level;
  const float gamma = led.has(t, "correction/gamma") ? led.number(t, "correction/gamma") : -1.f;
  if (gamma > 0) correction["gamma"] = {gamma, gamma, gamma, gamma};
  correction["space"] = led.integer(t, "correction/space") == 1 ? "linear" : "srgb";
  doc["correction"] = std::move(correction);
  doc["limitW"] = led.number(t, "power/limitW");
  doc["temporal"] = {{"smoothSec", led.number(t, "correction/smoothSec")}, {"dither", led.boolean(t, "correction/dither")}};
  rtFill(doc, led.json(t, "defs/extra", Json::object()));
  return doc;
}

void rigDocToTree(ovrak::StateTree& t, const Json& doc) {
  ovrak::NodeEditScope scope(t, ovrak::paths::parse("led"));
  const RtItem led{"led/"};
  led.setJson(t, "defs/pixelTypes", rtField(doc, "pixelTypes", Json::array()));
  led.setJson(t, "defs/models", rtField(doc, "models", Json::array()));
  led.setJson(t, "defs/extra", rtWithout(doc, {"formatVersion", "name", "kind", "created", "pixelTypes", "models",
                                               "fixtures", "controllers", "chains", "groups", "correction", "limitW",
                                               "temporal"}));
  const Json& fixtures = rtList(doc, "fixtures");
  const int nf = std::min<int>(static_cast<int>(fixtures.size()), zorp::led::kMaxFixtures);
  rtSetListCount(t, "led/fixtures", nf);
  for (int i = 0; i < nf; ++i) {
    const Json& x = fixtures[static_cast<std::size_t>(i)];
    const RtItem f{"led/fixtures/" + std::to_string(i) + "/"};
    f.setNumber(t, "id", rtInt(x, "id", i));
    f.setText(t, "name", rtText(x, "name"));
    f.setText(t, "model", rtText(x, "model"));
    f.declareReadouts(t);
    const Json inl = rtField(x, "inlineModel", Json());
    if (inl.is_object()) {
      f.setNumber(t, "kind", rtIndexOf(inl, "kind", kRtKinds));
      f.setText(t, "pixelType", rtText(inl, "pixelType"));
      f.setNumber(t, "count", rtInt(inl, "count", 0));
      f.setNumber(t, "spacing", rtNum(inl, "spacing", 1.0 / 60));
      f.setJson(t, "geom", rtWithout(inl, {"kind", "pixelType", "count", "spacing"}));
    } else {
      f.setNumber(t, "kind", 0);
      f.setText(t, "pixelType", "");
      f.setNumber(t, "count", 0);
      f.setNumber(t, "spacing", 1.0 / 60);
      f.setJson(t, "geom", Json::object());
    }
    f.setJson(t, "correction", rtField(x, "correction", Json::object()));
    f.setJson(t, "flags", rtField(x, "flags", Json::array()));
    f.setNumber(t, "footprint", rtNum(x, "footprint", 0));
    f.setNumber(t, "enabled", rtBool(x, "enabled", true) ? 1 : 0);
    f.setText(t, "notes", rtText(x, "notes"));
    const Json source = rtField(x, "source", Json::object());
    f.setJson(t, "source", source.is_object() ? source : Json::object());
    f.setJson(t, "extra", rtWithout(x, {"id", "name", "model", "inlineModel", "correction", "flags", "footprint",
                                        "enabled", "notes", "source"}));
  }
  const Json& controllers = rtList(doc, "controllers");
  const int nc = std::min<int>(static_cast<int>(controllers.size()), zorp::led::kMaxControllers);
  rtSetListCount(t, "led/controllers", nc);
  for (int i = 0; i < nc; ++i) {
    const Json& x = controllers[static_cast<std::size_t>(i)];
    const std::string base = "led/controllers/" + std::to_string(i);
    const RtItem c{base + "/"};
    c.setNumber(t, "id", rtInt(x, "id", i));
    // The controller push writes its state, log and diff here.
    for (const char* key : {"pushState", "pushLog", "pushDiff", "lastSeen", "nicState"})
      if (const ovrak::Path p = c.path(key); !t.findProp(p))
        ovrak::schema::declareText(t, p, "", ovrak::schema::kReadoutFlags);
    for (const char* key : {"name", "profile", "ip", "nic"}) c.setText(t, key, rtText(x, key));
    c.setNumber(t, "enabled", rtBool(x, "enabled", true) ? 1 : 0);
    c.setNumber(t, "fps", rtInt(x, "fps", 0));
    c.setJson(t, "overrides", rtField(x, "overrides", Json::object()));
    c.setJson(t, "correction", rtField(x, "correction", Json::object()));
    c.setNumber(t, "delayMs", rtNum(x, "delayMs", 0));
    c.setNumber(t, "limitA", rtNum(x, "limitA", 0));
    c.declareNumberReadouts(t, {"drawA", "limiting", "online", "fpsOut"});
    const Json merge = rtField(x, "merge", Json());
    if (merge.is_object()) {
      const std::string mode = rtText(merge, "mode");
      c.setNumber(t, "merge/mode", mode == "ltp" ? 2 : mode == "htp" ? 1 : 0);
      const Json ranges = rtField(merge, "ranges", Json::array());
      c.setJson(t, "merge/ranges", ranges.is_array() ? ranges : Json::array());
      c.setNumber(t, "merge/timeoutSec", rtNum(merge, "timeoutSec", 10));
    } else {
      c.setNumber(t, "merge/mode", 0);
      c.setJson(t, "merge/ranges", Json::array());
      c.setNumber(t, "merge/timeoutSec", 10);
    }
    c.setJson(t, "extra", rtWithout(x, {"id", "name", "profile", "ip", "nic", "enabled", "fps", "overrides",
                                        "correction", "ports", "delayMs", "limitA", "merge"}));
    const Json& ports = rtList(x, "ports");
    const int np = std::min<int>(static_cast<int>(ports.size()), zorp::led::kMaxPorts);
    rtSetListCount(t, base + "/ports", np);
    for (int j = 0; j < np; ++j) {
      const Json& y = ports[static_cast<std::size_t>(j)];
      const RtItem p{base + "/ports/" + std::to_string(j) + "/"};
      // The rig writer gives the protocol as its number; names are read too.
      const Json proto = rtField(y, "protocol", Json("artnet"));
      p.setNumber(t, "protocol", proto.is_number() ? std::clamp(rtInt(y, "protocol", 0), 0, 2)
                                                   : rtIndexOf(y, "protocol", kRtProtocols));
      p.setNumber(t, "universe", rtInt(y, "universe", -1));
      p.setNumber(t, "pad", rtInt(y, "pad", 0));
      p.setJson(t, "header", rtField(y, "header", Json::array()));
      p.setJson(t, "footer", rtField(y, "footer", Json::array()));
      p.setNumber(t, "limitA", rtNum(y, "limitA", 0));
      p.declareNumberReadouts(t, {"drawA", "limiting"});
    }
  }
  const Json& chains = rtList(doc, "chains");
  const int nk = std::min<int>(static_cast<int>(chains.size()), zorp::led::kMaxChains);
  rtSetListCount(t, "led/chains", nk);
  for (int i = 0; i < nk; ++i) {
    const Json& x = chains[static_cast<std::size_t>(i)];
    const RtItem c{"led/chains/" + std::to_string(i) + "/"};
    c.setNumber(t, "controller", rtInt(x, "controller", 0));
    c.setNumber(t, "port", rtInt(x, "port", 0));
    c.declareNumberReadouts(t, {"drawA", "limiting"});
    const Json start = rtField(x, "start", Json());
    c.setNumber(t, "startUniverse", rtInt(start, "universe", -1));
    c.setNumber(t, "startChannel", rtInt(start, "channel", -1));
    c.setJson(t, "ranges", rtField(x, "ranges", Json::array()));
    c.setJson(t, "padding", rtField(x, "padding", Json::object()));
    c.setNumber(t, "reverse", rtBool(x, "reverse", false) ? 1 : 0);
    c.setNumber(t, "limitA", rtNum(x, "limitA", 0));
    c.setJson(t, "extra", rtWithout(x, {"controller", "port", "start", "ranges", "padding", "reverse", "limitA"}));
  }
  const Json& groups = rtList(doc, "groups");
  const int ng = std::min<int>(static_cast<int>(groups.size()), zorp::led::kMaxGroups);
  rtSetListCount(t, "led/groups", ng);
  for (int i = 0; i < ng; ++i) {
    const Json& x = groups[static_cast<std::size_t>(i)];
    const RtItem g{"led/groups/" + std::to_string(i) + "/"};
    g.setNumber(t, "id", rtInt(x, "id", i));
    g.setText(t, "name", rtText(x, "name"));
    g.setJson(t, "members", rtField(x, "members", Json::array()));
    g.setJson(t, "correction", rtField(x, "correction", Json::object()));
    g.setJson(t, "extra", rtWithout(x, {"id", "name", "members", "correction"}));
  }
  Json c = rtField(doc, "correction", Json::object());
  if (!c.is_object()) c = Json::object();
  led.setNumber(t, "correction/level", c.contains("level") ? rtNum(c, "level", -1) : -1);
  const Json gamma = rtField(c, "gamma", Json());
  if (gamma.is_array() && gamma.size() == 4 && gamma[0].is_number() && gamma[1] == gamma[0] && gamma[2] == gamma[0] &&
      gamma[3] == gamma[0] && gamma[1].is_number()) {
    led.setNumber(t, "correction/gamma", gamma[0].get<double>());
    c.erase("gamma");
  } else {
    led.setNumber(t, "correction/gamma", -1);
  }
  led.setNumber(t, "correction/space", rtText(c, "space", "srgb") == "linear" ? 1 : 0);
  c.erase("level");
  c.erase("space");
  led.setJson(t, "correction/more", c);
  const Json temporal = rtField(doc, "temporal", Json::object());
  led.setNumber(t, "correction/smoothSec", rtNum(temporal, "smoothSec", 0));
  led.setNumber(t, "correction/dither", rtBool(temporal, "dither", false) ? 1 : 0);
  led.setNumber(t, "power/limitW", rtNum(doc, "limitW", 0));
}

std::optional<zorp::led::Rig> rigFromTree(const ovrak::StateTree& tree, std::vector<std::string>* messages) {
  std::vector<std::string> local;
  auto rig = zorp::led::readRig(rigDocFromTree(tree), messages ? *messages : local);
  return rig;
}

void rigToTree(ovrak::StateTree& tree, const zorp::led::Rig& rig) { rigDocToTree(tree, zorp::led::writeRig(rig)); }

void emptyRigToTree(ovrak::StateTree& tree) { rigToTree(tree, zorp::led::Rig{}); }

}  // namespace led_ent
