// WLED's JSON API: its LED outputs ("hw"/"led"/"ins") and its live DMX start
// universe, compared with the plan and written back as a partial configuration.
#include <cmath>
#include <algorithm>
#include <cstdint>

#include <nlohmann/json.hpp>

#include "ovrak/led/Push.h"
#include "ovrak/remote/HttpClient.h"

namespace led_ent {

namespace {

using WaJson = nlohmann::json;

const WaJson* waIns(const WaJson& config) {
  if (!config.is_object()) return nullptr;
  auto hw = config.find("hw");
  if (hw == config.end() || !hw->is_object()) return nullptr;
  auto led = hw->find("led");
  if (led == hw->end() || !led->is_object()) return nullptr;
  auto ins = led->find("ins");
  return ins != led->end() && ins->is_array() ? &*ins : nullptr;
}

const PortPlan* waPortPlan(const PushPlan& plan, std::size_t i) {
  for (const PortPlan& q : plan.ports)
    if (q.port == static_cast<std::int32_t>(i)) return &q;
  return nullptr;
}

std::string waUrl(const PushPlan& plan) { return "http://" + plan.ip + ":" + std::to_string(plan.httpPort) + "/json/cfg"; }

}  // namespace

std::int32_t jsonInt(const WaJson& object, const char* key, std::int32_t fallback) {
  if (!object.is_object()) return fallback;
  auto it = object.find(key);
  if (it == object.end()) return fallback;
  if (it->is_boolean()) return it->get<bool>() ? 1 : 0;
  if (it->is_number_integer()) return static_cast<std::int32_t>(std::clamp<std::int64_t>(it->get<std::int64_t>(), INT32_MIN, INT32_MAX));
  if (it->is_number()) {
    const double v = it->get<double>();
    return std::isfinite(v) ? static_cast<std::int32_t>(std::clamp(v, -2147483648.0, 2147483647.0)) : fallback;
  }
  return fallback;
}

std::int32_t wledLiveUniverse(const WaJson& config) {
  const WaJson* at = &config;
  for (const char* key : {"if", "live", "dmx"}) {
    if (!at->is_object()) return -1;
    auto it = at->find(key);
    if (it == at->end() || !it->is_object()) return -1;
    at = &*it;
  }
  return at->contains("uni") ? jsonInt(*at, "uni", -1) : -1;
}

bool WledAdapter::read(const PushPlan& plan, const std::vector<DiscoveredNode>&, WaJson& config, std::string& error) {
  const ovrak::HttpClientResult r = ovrak::HttpClient::get(plan.ip, plan.httpPort, "/json/cfg", timeoutMs_);
  if (!r.ok) {
    error = "GET " + waUrl(plan) + ": " + r.error;
    return false;
  }
  WaJson doc = WaJson::parse(r.body, nullptr, false);
  if (doc.is_discarded() || !waIns(doc)) {
    error = "the answer is not WLED's configuration (no hw.led.ins)";
    return false;
  }
  config = std::move(doc);
  return true;
}

std::vector<PushChange> WledAdapter::diff(const PushPlan& plan, const WaJson& config, std::vector<std::string>& notes) {
  std::vector<PushChange> out;
  const WaJson* ins = waIns(config);
  if (!ins) return out;
  for (const PortPlan& q : plan.ports)
    if (q.port >= static_cast<std::int32_t>(ins->size()) && q.pixels > 0) {
      const std::string n = std::to_string(q.port + 1);
      notes.push_back("port " + n + ": WLED has no output " + n + " \xE2\x80\x94 add it (its pin) in WLED first");
    }
  std::int32_t s = 0;
  for (std::size_t i = 0; i < ins->size(); ++i) {
    const WaJson& output = (*ins)[i];
    const std::string label = "port " + std::to_string(i + 1);
    const PortPlan* q = waPortPlan(plan, i);
    const bool driven = q && q->pixels >= 1;
    std::int32_t n = jsonInt(output, "len", 0);
    if (driven) {
      n = q->pixels;
      if (jsonInt(output, "len", -1) != q->pixels)
        out.push_back({label + " count", std::to_string(jsonInt(output, "len", 0)), std::to_string(q->pixels)});
    }
    if (i > 0 && jsonInt(output, "start", -1) != s)
      out.push_back({label + " start", std::to_string(jsonInt(output, "start", 0)), std::to_string(s)});
    s += n;
    if (!driven) continue;
    const int code = wledOrderCode(q->order);
    const std::int32_t order = jsonInt(output, "order", 0);
    if (code >= 0 && (order & 0xF) != code) out.push_back({label + " colour order", wledOrderName(order & 0xF), q->order});
    const std::int32_t skip = jsonInt(output, "skip", 0);
    if (skip != q->nulls) out.push_back({label + " null pixels", std::to_string(skip), std::to_string(q->nulls)});
    const std::int32_t type = jsonInt(output, "type", 0);
    const bool white = type == 30 || type == 31;
    if (white != q->hasWhite)
      notes.push_back(label + ": WLED's LED type " + std::to_string(type) + (q->hasWhite ? " has no white" : " has a white") +
                      " but " + q->pixelType + (q->hasWhite ? " does" : " does not") + " \xE2\x80\x94 the type is not pushed");
  }
  if (!plan.ports.empty() && plan.ports.front().universe >= 0) {
    const std::int32_t current = wledLiveUniverse(config);
    if (current != plan.ports.front().universe)
      out.push_back({"universe", std::to_string(current), std::to_string(plan.ports.front().universe)});
  }
  if (plan.ports.size() >= 2) {
    const std::int32_t first = plan.ports.front().universe;
    for (std::size_t k = 1; k < plan.ports.size(); ++k) {
      const PortPlan& q = plan.ports[k];
      if (q.pixels > 0 && q.universe >= 0 && q.universe < first)
        notes.push_back("port " + std::to_string(q.port + 1) + ": WLED maps its universes on from port 1's");
    }
  }
  return out;
}

WaJson buildWledConfig(const PushPlan& plan, const WaJson& config) {
  const WaJson* read = waIns(config);
  WaJson ins = read ? *read : WaJson::array();
  std::int32_t s = 0;
  for (std::size_t i = 0; i < ins.size(); ++i) {
    WaJson& output = ins[i];
    if (!output.is_object()) output = WaJson::object();
    const PortPlan* q = waPortPlan(plan, i);
    if (q && q->pixels >= 1) {
      output["len"] = q->pixels;
      if (const int code = wledOrderCode(q->order); code >= 0) output["order"] = code | (jsonInt(output, "order", 0) & 0xF0);
      output["skip"] = q->nulls;
    }
    if (i > 0) output["start"] = s;
    s += jsonInt(output, "len", 0);
  }
  WaJson body = {{"hw", {{"led", {{"ins", std::move(ins)}}}}}};
  if (!plan.ports.empty() && plan.ports.front().universe >= 0)
    body["if"] = {{"live", {{"dmx", {{"uni", plan.ports.front().universe}}}}}};
  return body;
}

bool WledAdapter::push(const PushPlan& plan, const WaJson& config, std::string& error) {
  const std::string body = buildWledConfig(plan, config).dump(-1, ' ', false, WaJson::error_handler_t::replace);
  const ovrak::HttpClientResult r =
      ovrak::HttpClient::post(plan.ip, plan.httpPort, "/json/cfg", body, "application/json", timeoutMs_);
  if (!r.ok) {
    error = "POST " + waUrl(plan) + ": " + r.error;
    return false;
  }
  const WaJson answer = WaJson::parse(r.body, nullptr, false);
  if (answer.is_object()) {
    auto it = answer.find("success");
    if (it != answer.end() && it->is_boolean() && !it->get<bool>()) {
      error = "WLED refused the configuration";
      return false;
    }
  }
  return true;
}

}  // namespace led_ent
