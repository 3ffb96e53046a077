// What a configuration push wants of one controller, from the rig and its
// patch, and the take-over after a WLED push that keeps the rig and the
// controller from applying colour order and null pixels twice.
#include <algorithm>
#include <cmath>
#include <set>

#include <nlohmann/json.hpp>

#include "ovrak/led/Push.h"
#include "ovrak/led/RigTree.h"

namespace led_ent {

namespace {

using PpJson = nlohmann::json;
using zorp::led::ChannelRole;

constexpr const char* kPpWledOrders[6] = {"GRB", "RGB", "BRG", "RBG", "BGR", "GBR"};

PpJson ppObject(const std::string& text) {
  PpJson j = zorp::led::parseJsonOr(text, PpJson::object());
  return j.is_object() ? j : PpJson::object();
}

// A JSON number as an integer; floats are held in range before converting.
std::int64_t ppInteger(const PpJson& v) {
  if (v.is_number_float()) {
    const double d = v.get<double>();
    return std::isfinite(d) ? static_cast<std::int64_t>(std::clamp(d, -1e12, 1e12)) : 0;
  }
  return v.is_number_unsigned() ? static_cast<std::int64_t>(std::min<std::uint64_t>(v.get<std::uint64_t>(), 1u << 30))
                                : v.get<std::int64_t>();
}

// "nodeNulls" of a chain's extra members; 0 when absent or not a number.
std::int32_t ppNodeNulls(const zorp::led::Chain& chain) {
  const PpJson extra = ppObject(chain.extra);
  auto it = extra.find("nodeNulls");
  return it != extra.end() && it->is_number() ? static_cast<std::int32_t>(std::clamp<std::int64_t>(ppInteger(*it), -(1 << 30), 1 << 30)) : 0;
}

const zorp::led::Chain* ppFirstChain(const zorp::led::Rig& rig, std::int32_t controllerId, std::int32_t port) {
  for (const zorp::led::Chain& c : rig.chains)
    if (c.controller == controllerId && c.port == port) return &c;
  return nullptr;
}

}  // namespace

int wledOrderCode(const std::string& letters) {
  for (int i = 0; i < 6; ++i)
    if (letters == kPpWledOrders[i]) return i;
  return -1;
}

std::string wledOrderName(int code) { return code >= 0 && code < 6 ? kPpWledOrders[code] : "?"; }

WledLetters wledOrderLetters(const zorp::led::PixelType& type) {
  WledLetters out;
  for (const zorp::led::LayoutChannel& c : type.layout) {
    switch (c.role) {
      case ChannelRole::R: out.letters += 'R'; break;
      case ChannelRole::G: out.letters += 'G'; break;
      case ChannelRole::B: out.letters += 'B'; break;
      case ChannelRole::W: out.hasWhite = true; break;
      case ChannelRole::WW: case ChannelRole::CW: case ChannelRole::A: case ChannelRole::UV: case ChannelRole::L:
      case ChannelRole::C:
        out.inexpressible = true;
        break;
      default: break;
    }
  }
  return out;
}

PushPlan planPush(const zorp::led::Rig& rig, const Patch& patch, const zorp::led::Library& library,
                  std::int32_t controllerIndex, std::string& error) {
  PushPlan plan;
  if (controllerIndex < 0 || controllerIndex >= static_cast<std::int32_t>(rig.controllers.size())) {
    error = "no controller " + std::to_string(controllerIndex) + " (the rig has " +
            std::to_string(rig.controllers.size()) + ")";
    return plan;
  }
  const zorp::led::Controller& c = rig.controllers[static_cast<std::size_t>(controllerIndex)];
  const zorp::led::Profile profile = effectiveProfile(c, library).profile;
  plan.controllerId = c.id;
  plan.ip = c.ip;
  plan.name = c.name;

  std::int64_t http = 80;
  const PpJson extra = ppObject(profile.extra);
  if (auto it = extra.find("httpPort"); it != extra.end() && it->is_number()) http = ppInteger(*it);
  const PpJson overrides = ppObject(c.overrides);
  if (auto it = overrides.find("httpPort"); it != overrides.end() && it->is_number())
    http = it->is_number_float() ? static_cast<std::int64_t>(std::clamp(it->get<double>(), -1e12, 1e12))
                                   : it->get<std::int64_t>();
  plan.httpPort = static_cast<std::uint16_t>(std::clamp<std::int64_t>(http, 1, 65535));

  if (c.profile == "wled" || profile.name == "wled") {
    plan.kind = "wled";
  } else if (std::any_of(c.ports.begin(), c.ports.end(),
                         [](const zorp::led::Port& p) { return p.protocol == zorp::led::kProtocolArtnet; })) {
    plan.kind = "artaddress";
  } else {
    error = "no push adapter for '" + c.profile + "' \xE2\x80\x94 WLED (its JSON API) and Art-Net nodes (ArtAddress) only";
    return plan;
  }
  if (c.ip.empty()) {
    error = "controller '" + c.name + "' has no IP to push to";
    plan.kind.clear();
    return plan;
  }

  for (std::int32_t n = 0; n < static_cast<std::int32_t>(c.ports.size()); ++n) {
    PortPlan q;
    q.port = n;
    for (const auto& [key, use] : patch.universes)
      if (std::get<0>(key) == c.id && std::get<1>(key) == n) q.pixels += use.pixels;
    const zorp::led::Port& port = c.ports[static_cast<std::size_t>(n)];
    q.universe = port.universe >= 0 ? port.universe : c.portUniverse(profile, n);

    std::set<std::string> names;
    for (std::size_t p = 0; p < patch.pixelAddress.size(); ++p) {
      const PatchAddress& a = patch.pixelAddress[p];
      if (a.controller != c.id || a.port != n || p >= patch.pixelType.size()) continue;
      const std::int32_t t = patch.pixelType[p];
      if (t >= 0 && t < static_cast<std::int32_t>(patch.pixelTypes.size()))
        names.insert(patch.pixelTypes[static_cast<std::size_t>(t)].name);
    }
    const std::string label = "port " + std::to_string(n + 1) + ": ";
    if (names.size() == 1) {
      q.pixelType = *names.begin();
      const zorp::led::PixelType* type = rig.findPixelType(library, q.pixelType);
      WledLetters letters;
      if (type) {
        letters = wledOrderLetters(*type);
        q.order = letters.letters;
        q.hasWhite = letters.hasWhite;
      }
      if (!type || letters.inexpressible || letters.letters.size() != 3) {
        plan.notes.push_back(label + q.pixelType + " has no WLED colour order \xE2\x80\x94 left as is");
        q.order.clear();
      }
    } else if (names.size() > 1) {
      plan.notes.push_back(label + "mixed pixel types \xE2\x80\x94 its colour order is left as is");
    }

    if (const zorp::led::Chain* chain = ppFirstChain(rig, c.id, n)) {
      q.nulls = ppNodeNulls(*chain) + (chain->padding.inPixels ? chain->padding.startOffset : 0);
      if (!chain->padding.inPixels && chain->padding.startOffset > 0)
        plan.notes.push_back(label + "a start offset in channels is not null pixels \xE2\x80\x94 kept in the rig");
    }
    plan.ports.push_back(std::move(q));
  }
  return plan;
}

std::vector<std::string> adoptPushedSettings(zorp::led::Rig& rig, const PushPlan& plan) {
  std::vector<std::string> lines;
  if (plan.kind != "wled") return lines;
  zorp::led::Controller* c = nullptr;
  for (zorp::led::Controller& x : rig.controllers)
    if (x.id == plan.controllerId) c = &x;
  if (!c) return lines;

  for (const PortPlan& q : plan.ports) {
    if (q.pixels <= 0 || wledOrderCode(q.order) < 0) continue;
    PpJson overrides = zorp::led::parseJsonOr(c->overrides, PpJson::object());
    if (!overrides.is_object()) overrides = PpJson::object();
    auto it = overrides.find("nodeColorOrder");
    if (it == overrides.end() || !it->is_boolean() || !it->get<bool>()) {
      overrides["nodeColorOrder"] = true;
      c->overrides = overrides.dump();
      lines.push_back("the colour order is the controller's now: Ovrak sends R G B");
    }
    break;
  }

  for (const PortPlan& q : plan.ports) {
    if (q.pixels <= 0) continue;
    zorp::led::Chain* chain = nullptr;
    for (zorp::led::Chain& x : rig.chains)
      if (x.controller == c->id && x.port == q.port) {
        chain = &x;
        break;
      }
    if (!chain || !chain->padding.inPixels || chain->padding.startOffset <= 0) continue;
    PpJson extra = zorp::led::parseJsonOr(chain->extra, PpJson::object());
    if (!extra.is_object()) extra = PpJson::object();
    const std::int32_t offset = chain->padding.startOffset;
    extra["nodeNulls"] = ppNodeNulls(*chain) + offset;
    chain->extra = extra.dump();
    lines.push_back("port " + std::to_string(q.port + 1) + ": " + std::to_string(offset) +
                    " null pixels are the controller's now");
    chain->padding.startOffset = 0;
  }
  return lines;
}

}  // namespace led_ent
