// Art-Net nodes: what the node said in its last ArtPollReply against the plan,
// and ArtAddress packets (one per group of four ports) through the DMX hub.
#include <chrono>
#include <algorithm>
#include <thread>

#include <nlohmann/json.hpp>

#include "ovrak/led/Push.h"

namespace led_ent {

namespace {

using AaJson = nlohmann::json;

struct AaCurrent {
  std::string shortName, longName;
  std::vector<std::int64_t> ports;
};

AaCurrent aaCurrent(const AaJson& config) {
  AaCurrent c;
  if (!config.is_object()) return c;
  if (auto it = config.find("shortName"); it != config.end() && it->is_string()) c.shortName = it->get<std::string>();
  if (auto it = config.find("longName"); it != config.end() && it->is_string()) c.longName = it->get<std::string>();
  if (auto it = config.find("ports"); it != config.end() && it->is_array())
    for (const AaJson& p : *it)
      if (p.is_number()) c.ports.push_back(p.get<std::int64_t>());
  return c;
}

std::string aaShortName(const PushPlan& plan) { return plan.name.substr(0, 17); }
std::string aaLongName(const PushPlan& plan) { return plan.name.substr(0, 63); }

std::int64_t aaCurrentAddress(const AaCurrent& c, std::size_t k) { return k < c.ports.size() ? c.ports[k] : -1; }

}  // namespace

bool ArtAddressAdapter::read(const PushPlan& plan, const std::vector<DiscoveredNode>& nodes, AaJson& config,
                             std::string& error) {
  for (const DiscoveredNode& n : nodes) {
    if (n.address != plan.ip) continue;
    AaJson ports = AaJson::array();
    for (auto u : n.universes) ports.push_back(u);
    config = {{"shortName", n.shortName}, {"longName", n.longName}, {"ports", std::move(ports)}};
    return true;
  }
  error = "no ArtPollReply heard from " + plan.ip +
          " \xE2\x80\x94 Ovrak hears Art-Net nodes only while the LED output is Setup or Live";
  return false;
}

std::vector<std::size_t> artPushablePorts(const PushPlan& plan, std::vector<std::string>* notes) {
  std::vector<std::size_t> out;
  for (std::size_t k = 0; k < plan.ports.size(); ++k) {
    const std::int32_t u = plan.ports[k].universe;
    if (u < 0) continue;
    const std::size_t g = k / 4 * 4, end = std::min(g + 4, plan.ports.size());
    std::int32_t reference = u;
    for (std::size_t j = g; j < end; ++j)
      if (plan.ports[j].universe >= 0) {
        reference = plan.ports[j].universe;
        break;
      }
    if ((u ^ reference) < 16) out.push_back(k);
    else if (notes)
      notes->push_back("port " + std::to_string(plan.ports[k].port + 1) + ": not on its group's Net / Sub-Net \xE2\x80\x94 not pushed");
  }
  return out;
}

std::vector<PushChange> ArtAddressAdapter::diff(const PushPlan& plan, const AaJson& config,
                                                std::vector<std::string>& notes) {
  std::vector<PushChange> out;
  const AaCurrent c = aaCurrent(config);
  const std::string wantShort = aaShortName(plan), wantLong = aaLongName(plan);
  if (!wantShort.empty() && wantShort != c.shortName) out.push_back({"short name", c.shortName, wantShort});
  if (!wantLong.empty() && wantLong != c.longName) out.push_back({"long name", c.longName, wantLong});
  for (std::size_t k : artPushablePorts(plan, &notes)) {
    const PortPlan& q = plan.ports[k];
    const std::int64_t current = aaCurrentAddress(c, k);
    if (current != q.universe)
      out.push_back({"port " + std::to_string(q.port + 1) + " universe", current == -1 ? "?" : std::to_string(current),
                     std::to_string(q.universe)});
  }
  return out;
}

std::vector<ovrak::dmx::ArtAddressRequest> buildArtAddressRequests(const PushPlan& plan, const AaJson& config) {
  const AaCurrent c = aaCurrent(config);
  const std::vector<std::size_t> pushable = artPushablePorts(plan, nullptr);
  const std::string wantShort = aaShortName(plan), wantLong = aaLongName(plan);
  const bool names = (!wantShort.empty() && wantShort != c.shortName) || (!wantLong.empty() && wantLong != c.longName);
  std::vector<ovrak::dmx::ArtAddressRequest> out;
  for (std::size_t g = 0; g == 0 || 4 * g < plan.ports.size(); ++g) {
    ovrak::dmx::ArtAddressRequest r;
    r.destination = plan.ip;
    r.netSwitch = 0x7F;
    r.bindIndex = static_cast<std::uint8_t>(g == 0 ? 0 : std::min<std::size_t>(g + 1, 255));
    r.swIn = {0x7F, 0x7F, 0x7F, 0x7F};
    r.swOut = {0x7F, 0x7F, 0x7F, 0x7F};
    r.subSwitch = 0x7F;
    r.acnPriority = 0;
    r.command = 0;
    bool changes = false;
    for (std::size_t k : pushable) {
      if (k / 4 != g) continue;
      const std::int32_t u = plan.ports[k].universe;
      if (aaCurrentAddress(c, k) == u) continue;
      r.netSwitch = static_cast<std::uint8_t>(((u >> 8) & 0x7F) | 0x80);
      r.subSwitch = static_cast<std::uint8_t>(((u >> 4) & 15) | 0x80);
      r.swOut[k % 4] = static_cast<std::uint8_t>((u & 15) | 0x80);
      changes = true;
    }
    if (g == 0 && names) {
      r.shortName = wantShort;
      r.longName = wantLong;
      changes = true;
    }
    if (changes) out.push_back(std::move(r));
  }
  return out;
}

bool ArtAddressAdapter::push(const PushPlan& plan, const AaJson& config, std::string& error) {
  const std::vector<ovrak::dmx::ArtAddressRequest> requests = buildArtAddressRequests(plan, config);
  if (requests.empty()) return true;
  std::shared_ptr<ovrak::dmx::DmxIo> hub = ovrak::dmx::DmxIo::acquire(dmx_);
  bool ok = false;
  {
    std::unique_ptr<ovrak::dmx::DmxClient> client = hub->addClient("led push");
    const std::uint64_t c0 = hub->sentCount(0);
    for (const auto& r : requests) client->queueArtAddress(r);
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(2);
    while (hub->sentCount(0) < c0 + requests.size() && std::chrono::steady_clock::now() < until)
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
    ok = hub->sentCount(0) >= c0 + requests.size();
    if (!ok) error = hub->artnetOpen() ? "the ArtAddress did not leave within 2 s" : "the Art-Net port could not be opened";
  }
  return ok;
}

}  // namespace led_ent
