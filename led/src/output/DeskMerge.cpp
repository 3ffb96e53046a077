// The readers of the desk keys, the bridge routes from a fixture's desk
// universe into the output frames, and the per-tick copy along them.
#include "ovrak/led/DeskMerge.h"

#include <algorithm>
#include <cmath>
#include <tuple>

#include <nlohmann/json.hpp>

namespace led_ent {

namespace {

using Json = nlohmann::json;

bool dmModeOf(const Json& v, std::uint8_t& mode) {
  if (!v.is_string()) return false;
  const std::string& s = v.get_ref<const std::string&>();
  if (s == "htp") mode = 0;
  else if (s == "ltp") mode = 1;
  else return false;
  return true;
}

Json dmExtra(const std::string& text) {
  Json j = Json::parse(text, nullptr, false);
  return j.is_discarded() ? Json() : j;
}

}  // namespace

bool readMergeRanges(const Json& value, std::vector<MergeRange>& out, std::string& message) {
  out.clear();
  if (value.is_null()) return true;
  if (!value.is_array()) {
    message = "merge ranges are [[first, last, \"htp\"|\"ltp\"], \xE2\x80\xA6]";
    return false;
  }
  for (const Json& e : value) {
    if (!e.is_array() || e.size() != 3 || !e[0].is_number() || !e[1].is_number() || !e[2].is_string()) {
      message = "a merge range is [first, last, \"htp\"|\"ltp\"]";
      return false;
    }
    const double first = e[0].get<double>(), last = e[1].get<double>();
    MergeRange r;
    if (!(first >= 1 && first <= last && last <= 512) || !dmModeOf(e[2], r.mode)) {
      message = "a merge range is channels 1..512, first \xE2\x89\xA4 last, \"htp\" or \"ltp\"";
      return false;
    }
    r.first = static_cast<std::uint16_t>(first);
    r.last = static_cast<std::uint16_t>(last);
    out.push_back(r);
  }
  return true;
}

std::optional<MergeConfig> readMergeConfig(const zorp::led::Controller& controller) {
  const Json extra = dmExtra(controller.extra);
  if (!extra.is_object()) return std::nullopt;
  auto merge = extra.find("merge");
  if (merge == extra.end() || !merge->is_object()) return std::nullopt;
  MergeConfig c;
  auto mode = merge->find("mode");
  if (mode == merge->end() || !dmModeOf(*mode, c.mode)) return std::nullopt;
  if (auto ranges = merge->find("ranges"); ranges != merge->end()) {
    std::string ignored;  // a bad list keeps the ranges before the bad element
    readMergeRanges(*ranges, c.ranges, ignored);
  }
  if (auto t = merge->find("timeoutSec"); t != merge->end() && t->is_number())
    c.timeoutSec = std::max(t->get<double>(), 0.1);
  return c;
}

std::optional<DmxSource> readDmxSource(const Json& value, std::string& message) {
  if (!value.is_object() || value.empty()) return std::nullopt;
  DmxSource s;
  if (auto p = value.find("protocol"); p != value.end() && p->is_string()) {
    const std::string& name = p->get_ref<const std::string&>();
    if (name == "sacn") s.protocol = 1;
    else if (name != "artnet" && name != "art-net") {
      message = "a source's protocol is \"artnet\" or \"sacn\"";
      return std::nullopt;
    }
  }
  auto u = value.find("universe");
  if (u == value.end() || !u->is_number_integer()) {
    message = "a source names its universe";
    return std::nullopt;
  }
  const std::int64_t universe = u->get<std::int64_t>();
  const bool valid = s.protocol == 1 ? universe >= 1 && universe <= 63999 : universe >= 0 && universe <= 32767;
  if (!valid) {
    message = "universe " + std::to_string(universe) + " is not a valid " + (s.protocol == 1 ? "sACN" : "Art-Net") +
              " universe";
    return std::nullopt;
  }
  s.universe = static_cast<std::uint16_t>(universe);
  std::int64_t channel = 1;
  if (auto c = value.find("channel"); c != value.end() && c->is_number_integer()) channel = c->get<std::int64_t>();
  if (channel < 1 || channel > 512) {
    message = "a source's channel is 1..512";
    return std::nullopt;
  }
  s.start = static_cast<std::int32_t>(channel - 1);
  return s;
}

std::optional<DmxSource> fixtureSource(const zorp::led::Fixture& fixture, std::string* message) {
  const Json extra = dmExtra(fixture.extra);
  if (!extra.is_object()) return std::nullopt;
  auto source = extra.find("source");
  if (source == extra.end()) return std::nullopt;
  std::string m;
  auto s = readDmxSource(*source, m);
  if (message) *message = m;
  return s;
}

std::vector<BridgeRoute> buildBridgeRoutes(const zorp::led::Rig& rig, const Patch& patch,
                                           const std::vector<UniverseFrame>& frames) {
  std::map<std::tuple<std::int32_t, std::int32_t, std::int32_t>, std::int32_t> bufferOf;
  for (std::size_t i = 0; i < frames.size(); ++i)
    bufferOf.emplace(std::make_tuple(frames[i].universe, frames[i].port, frames[i].controllerId),
                     static_cast<std::int32_t>(i));
  auto buffer = [&](std::int32_t universe, std::int32_t port, std::int32_t controller) {
    auto it = bufferOf.find({universe, port, controller});
    return it == bufferOf.end() ? -1 : it->second;
  };
  std::vector<BridgeRoute> routes;
  auto add = [&](const BridgeRoute& r) {
    if (!routes.empty()) {
      BridgeRoute& last = routes.back();
      if (last.protocol == r.protocol && last.universe == r.universe && last.frame == r.frame &&
          last.from + last.count == r.from && last.to + last.count == r.to) {
        last.count += r.count;
        return;
      }
    }
    routes.push_back(r);
  };
  for (std::size_t j = 0; j < rig.fixtures.size() && j < patch.fixtureFirst.size(); ++j) {
    const auto source = fixtureSource(rig.fixtures[j]);
    if (!source) continue;
    std::int32_t g = source->start;
    const std::int32_t first = patch.fixtureFirst[j], count = patch.fixturePixels[j];
    for (std::int32_t p = first; p < first + count && p < static_cast<std::int32_t>(patch.pixelAddress.size()); ++p) {
      const PatchAddress& a = patch.pixelAddress[p];
      if (a.controller < 0) continue;
      const std::int32_t n = a.width, k = a.firstPart;
      const std::int32_t m = k >= 1 ? std::min(k, n) : n;
      if (const std::int32_t b = buffer(a.universe, a.port, a.controller); b >= 0 && m > 0) {
        const std::int32_t c = std::min({m, 512 - g, 512 - a.channel});
        if (c > 0 && g >= 0) add({source->protocol, source->universe, g, b, a.channel, c});
      }
      if (m < n) {
        const std::int32_t b = buffer(a.universe + 1, a.port, a.controller);
        const std::int32_t c = std::min({n - m, 512 - (g + m), 512 - a.continueAt});
        if (b >= 0 && c > 0 && g + m >= 0) add({source->protocol, source->universe, g + m, b, a.continueAt, c});
      }
      g += n;
    }
  }
  return routes;
}

ListenSet listenSetOf(const std::vector<BridgeRoute>& routes) {
  ListenSet s;
  s.active = routes.empty() ? 0 : 1;
  for (const BridgeRoute& r : routes) (r.protocol == 0 ? s.artnetUniverses : s.sacnUniverses).push_back(r.universe);
  for (auto* list : {&s.artnetUniverses, &s.sacnUniverses}) {
    std::sort(list->begin(), list->end());
    list->erase(std::unique(list->begin(), list->end()), list->end());
  }
  s.valid = 1;
  return s;
}

void takeDeskInput(const std::vector<ovrak::dmx::InputFrame>& input, DeskBuffers& desk) {
  for (const ovrak::dmx::InputFrame& f : input) {
    auto& buffer = desk[{f.protocol, f.universe}];
    buffer.fill(0);
    const std::size_t n = std::min<std::size_t>({f.length, f.values.size(), buffer.size()});
    std::copy_n(f.values.begin(), n, buffer.begin());
  }
}

void bridgeDesk(const std::vector<BridgeRoute>& routes, const DeskBuffers& desk, float blackout,
                std::vector<UniverseFrame>& frames) {
  const float x = 1.f - std::clamp(blackout, 0.f, 1.f);
  for (const BridgeRoute& r : routes) {
    auto it = desk.find({r.protocol, r.universe});
    if (it == desk.end() || r.frame < 0 || r.frame >= static_cast<std::int32_t>(frames.size())) continue;
    std::uint8_t* out = frames[r.frame].data.data();
    for (std::int32_t i = 0; i < r.count; ++i) {
      const std::uint8_t v = it->second[static_cast<std::size_t>(r.from + i)];
      out[r.to + i] = x >= 1.f ? v : static_cast<std::uint8_t>(std::lround(v * x));
    }
  }
}

}  // namespace led_ent
