// The live LED readouts: packet monitor, pixel probe, last answers and the health list.
#include "ovrak/led/Health.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>

#include <nlohmann/json.hpp>

#include "ovrak/StateTree.h"
#include "ovrak/led/Budgets.h"
#include "ovrak/led/PatchView.h"

namespace led_ent {

namespace {

const ovrak::Property* hlProp(const ovrak::StateTree& t, const std::string& path) {
  return t.findProp(ovrak::paths::parse(path));
}
// A number of the tree rounded to the nearest integer; 0 when missing.
std::int64_t hlInt(const ovrak::StateTree& t, const std::string& path) {
  const ovrak::Property* p = hlProp(t, path);
  if (!p || !std::isfinite(p->fval)) return 0;
  return static_cast<std::int64_t>(std::clamp(std::round(static_cast<double>(p->fval)), -1e15, 1e15));
}
std::string hlText(const ovrak::StateTree& t, const std::string& path) {
  const ovrak::Property* p = hlProp(t, path);
  return p ? p->sval : std::string();
}
std::string hlPlural(std::int64_t n, const char* word) {
  return std::to_string(n) + " " + word + (n == 1 ? "" : "s");
}
bool hlHasSource(const std::string& extra) {
  const nlohmann::json j = nlohmann::json::parse(extra, nullptr, false);
  return j.is_object() && j.contains("source");
}

}  // namespace

std::string hexBytes(const std::uint8_t* bytes, std::size_t count) {
  static constexpr char kDigits[] = "0123456789abcdef";
  std::string out(count * 2, '0');
  for (std::size_t i = 0; i < count; ++i) {
    out[2 * i] = kDigits[bytes[i] >> 4];
    out[2 * i + 1] = kDigits[bytes[i] & 15];
  }
  return out;
}

std::string controllerLabel(const zorp::led::Rig& rig, std::int32_t index) {
  if (index >= 0 && static_cast<std::size_t>(index) < rig.controllers.size() &&
      !rig.controllers[static_cast<std::size_t>(index)].name.empty())
    return "'" + rig.controllers[static_cast<std::size_t>(index)].name + "'";
  return "controller " + std::to_string(static_cast<std::int64_t>(index) + 1);
}

std::string nicStateText(const std::string& name, const std::vector<ovrak::dmx::SenderStatus>& nics) {
  if (name.empty()) return {};
  for (const ovrak::dmx::SenderStatus& n : nics)
    if (n.interface == name) return n.open ? name + " \u2014 " + n.address : n.message;
  return {};
}

std::vector<HealthItem> healthIssues(const ovrak::StateTree& tree, const Baked* baked, const WorkerStatus& status,
                                     const std::vector<std::string>& answered, bool installOk, std::int32_t* offline) {
  std::vector<HealthItem> items;
  std::int32_t notAnswering = 0;
  if (!baked) {
    items.emplace_back("info", "no rig attached");
    if (offline) *offline = 0;
    return items;
  }
  const zorp::led::Rig& rig = baked->rig;
  const std::int64_t mode = hlInt(tree, "led/mode");
  if (mode == 0) items.emplace_back("info", "the output is Off: nothing is sent, nothing is polled");
  for (std::size_t i = 0; i < rig.controllers.size(); ++i) {
    const zorp::led::Controller& c = rig.controllers[i];
    const std::string label = "'" + (c.name.empty() ? "controller " + std::to_string(i + 1) : c.name) + "'";
    if (!c.enabled) {
      items.emplace_back("info", label + " is disabled");
      continue;
    }
    if (!c.nic.empty() && mode != 0)
      for (const ovrak::dmx::SenderStatus& n : status.nics)
        if (n.interface == c.nic && !n.open) items.emplace_back("error", label + " sends nothing: " + n.message);
    const bool polled = !c.ports.empty() && c.ports.front().protocol == zorp::led::kProtocolArtnet;
    if (c.ip.empty()) {
      items.emplace_back("info", label + " sends to the broadcast / multicast address: no health from it");
    } else if (!polled) {
      items.emplace_back("info", label + " (" + c.ip + "): sACN and DDP have no discovery \u2014 configured, not polled");
    } else if (mode != 0 && std::find(answered.begin(), answered.end(), c.ip) == answered.end()) {
      ++notAnswering;
      items.emplace_back("warn", label + " (" + c.ip + ") is not answering polls");
    }
  }
  if (const std::int64_t n = hlInt(tree, "led/patch/conflicts"); n > 0)
    items.emplace_back("error", hlPlural(n, "patch conflict"));
  if (const std::int64_t m = hlInt(tree, "led/patch/warnings"); m > 0)
    items.emplace_back("warn", hlPlural(m, "patch warning"));
  std::int64_t partly = 0;
  for (std::size_t j = 0; j < rig.fixtures.size(); ++j) {
    const std::string s = hlText(tree, "led/fixtures/" + std::to_string(j) + "/status");
    partly += s == "unpatched" || s == "partly unpatched";
  }
  if (partly > 0)
    items.emplace_back("warn", std::to_string(partly) + (partly == 1 ? " fixture is" : " fixtures are") +
                                   " not fully patched");
  for (const char* key : {"groups", "controllers", "library"})
    if (const std::string text = hlText(tree, std::string("led/missing/") + key); !text.empty())
      items.emplace_back("warn", std::string("missing ") + key + ": " + text);
  if (!installOk) items.emplace_back("info", "at full white the rig is over a power limit: the limiter will hold it");
  for (int s = 0; s < 8; ++s) {
    const std::string base = "mapping/" + std::to_string(s) + "/fixtures/";
    const std::int64_t n = std::clamp<std::int64_t>(hlInt(tree, base + "count"), 0, 256);
    for (std::int64_t p = 0; p < n; ++p) {
      const std::string item = base + std::to_string(p) + "/";
      if (hlInt(tree, item + "status") == 1)
        items.emplace_back("error", "Mapping " + std::to_string(s + 1) + ": placement " + std::to_string(p + 1) +
                                        " names fixture id " + std::to_string(hlInt(tree, item + "fixture")) +
                                        ", which the rig lacks");
    }
  }
  std::int64_t unplaced = 0;
  for (std::size_t j = 0; j < rig.fixtures.size(); ++j) {
    const std::string base = "led/fixtures/" + std::to_string(j) + "/";
    const std::int64_t placed = hlInt(tree, base + "placed");
    if (placed > 1)
      items.emplace_back("error", "'" + rig.fixtures[j].name + "' is placed " + std::to_string(placed) +
                                      " times \u2014 " + hlText(tree, base + "placedIn") + " drives it");
    else if (placed == 0 && !hlHasSource(rig.fixtures[j].extra))
      ++unplaced;
  }
  if (unplaced > 0)
    items.emplace_back("info", std::to_string(unplaced) + (unplaced == 1 ? " fixture is" : " fixtures are") +
                                   " in no mapping (the look's direct colour or black)");
  if (mode != 0) {
    const PowerLimiter& power = status.power;
    if (power.limiting) items.emplace_back("warn", "the rig's power limit is dimming it");
    for (std::size_t i = 0; i < power.controllers.size(); ++i) {
      const auto ci = static_cast<std::int32_t>(i);
      const std::string label = controllerLabel(rig, ci);
      if (power.controllers[i].flag) items.emplace_back("warn", label + " is at its current limit");
      const std::size_t ports = i < rig.controllers.size() ? rig.controllers[i].ports.size() : 0;
      for (std::size_t j = 1; j <= ports; ++j)
        if (const LimiterEntry* e = power.portEntry(ci, static_cast<std::int32_t>(j) - 1); e && e->flag)
          items.emplace_back("warn", label + " port " + std::to_string(j) + " is at its current limit");
    }
    for (std::size_t i = 0; i < power.chains.size(); ++i)
      if (power.chains[i].flag) items.emplace_back("warn", "chain " + std::to_string(i + 1) + " is at its current limit");
  }
  const ovrak::Property* fps = hlProp(tree, "led/fps");
  const double target = fps ? fps->fval : 44.0;
  if (mode != 0 && status.fps > 0.f && status.fps < 0.9 * target) {
    char text[96];
    std::snprintf(text, sizeof text, "the LED loop runs at %.1f fps of %.0f", static_cast<double>(status.fps), target);
    items.emplace_back("warn", text);
  }
  if (status.composeConflicts > 0)
    items.emplace_back("warn", "another sender claims " + std::to_string(status.composeConflicts) + " of the rig's channels");
  if (offline) *offline = notAnswering;
  return items;
}

void publishLedStatus(StatusCache& cache, ovrak::StateTree& tree, const Baked* baked, const WorkerStatus& status,
                      const std::vector<std::string>& answered, bool installOk, std::int64_t now) {
  static const ovrak::Path monitorData = ovrak::paths::parse("led/monitor/data"),
                           monitorMask = ovrak::paths::parse("led/monitor/mask"),
                           monitorLength = ovrak::paths::parse("led/monitor/length"),
                           monitorLive = ovrak::paths::parse("led/monitor/live"),
                           probePixel = ovrak::paths::parse("led/probe/pixel"),
                           probeReport = ovrak::paths::parse("led/probe/report"),
                           controllerCount = ovrak::paths::parse("led/controllers/count"),
                           healthReport = ovrak::paths::parse("led/health/report"),
                           healthOk = ovrak::paths::parse("led/health/ok"),
                           healthOffline = ovrak::paths::parse("led/health/offline");
  constexpr std::int64_t kMs = 1'000'000;
  for (const std::string& a : answered) cache.lastSeen[a] = now;

  if (now - cache.lastMonitor >= 50 * kMs) {
    cache.lastMonitor = now;
    std::int32_t length = 0;
    std::string data, mask;
    if (status.monitor) {
      length = status.monitor->length;
      data = hexBytes(status.monitor->data.data(), static_cast<std::size_t>(std::clamp(length, 0, 512)));
      std::uint8_t bits[64];
      for (int b = 0; b < 64; ++b) bits[b] = static_cast<std::uint8_t>(status.monitor->used[b / 8] >> (8 * (b % 8)));
      mask = hexBytes(bits, 64);
    }
    if (data != cache.monitorData || mask != cache.monitorMask) {
      cache.monitorData = data;
      cache.monitorMask = mask;
      ovrak::setTextIfChanged(tree, monitorData, data);
      ovrak::setTextIfChanged(tree, monitorMask, mask);
    }
    ovrak::setFloatIfChanged(tree, monitorLength, static_cast<float>(length));
    ovrak::setFloatIfChanged(tree, monitorLive, status.monitor ? 1.f : 0.f);
  }

  const ovrak::Property* probe = tree.findProp(probePixel);
  if (probe && probe->fval >= 0.f) {
    if (now - cache.lastProbe >= 100 * kMs) {
      cache.lastProbe = now;
      std::string text;
      if (status.trace && status.trace->pixel == std::lround(probe->fval)) text = traceJson(*status.trace, baked);
      else if (!status.outputsActive) text = "{\"off\":true}";
      if (!text.empty()) ovrak::setTextIfChanged(tree, probeReport, text);
    }
  } else {
    ovrak::setTextIfChanged(tree, probeReport, "");
  }

  if (now - cache.lastHealth >= 200 * kMs) {
    cache.lastHealth = now;
    const ovrak::Property* count = tree.findProp(controllerCount);
    const std::int64_t n = count && std::isfinite(count->fval) ? std::max<std::int64_t>(std::llround(count->fval), 0) : 0;
    for (std::int64_t i = 0; i < std::min<std::int64_t>(n, 1024); ++i) {
      const std::string base = "led/controllers/" + std::to_string(i) + "/";
      ovrak::Property* seen = tree.findProp(ovrak::paths::parse(base + "lastSeen"));
      if (!seen) continue;
      const ovrak::Property* online = tree.findProp(ovrak::paths::parse(base + "online"));
      const ovrak::Property* ipProp = tree.findProp(ovrak::paths::parse(base + "ip"));
      const std::string ip = ipProp ? ipProp->sval : std::string();
      std::string text = "never";
      if (online && online->fval >= 0.5f) {
        text = "now";
      } else if (auto it = cache.lastSeen.find(ip); !ip.empty() && it != cache.lastSeen.end()) {
        text = std::to_string((now - it->second) / 1'000'000'000) + " s ago";
      }
      seen->sval = text;  // in place: a readout that must not mark the controllers changed
    }
    std::int32_t offline = 0;
    const std::vector<HealthItem> items = healthIssues(tree, baked, status, answered, installOk, &offline);
    nlohmann::json list = nlohmann::json::array();
    bool ok = true;
    for (const HealthItem& item : items) {
      list.push_back({{"level", item.first}, {"text", item.second}});
      ok = ok && item.first == "info";
    }
    std::string json = list.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
    if (json != cache.healthJson) {
      cache.healthJson = json;
      ovrak::setTextIfChanged(tree, healthReport, json);
    }
    ovrak::setFloatIfChanged(tree, healthOk, ok ? 1.f : 0.f);
    ovrak::setFloatIfChanged(tree, healthOffline, static_cast<float>(offline));
  }
}

void publishLedStatus(StatusCache& cache, ovrak::StateTree& tree, const Baked* baked, const WorkerStatus& status,
                      const std::vector<std::string>& answered, bool installOk) {
  const auto now = std::chrono::duration_cast<std::chrono::nanoseconds>(
                       std::chrono::steady_clock::now().time_since_epoch())
                       .count();
  publishLedStatus(cache, tree, baked, status, answered, installOk, static_cast<std::int64_t>(now));
}

}  // namespace led_ent
