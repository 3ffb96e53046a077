// The power model of a plan and the per-frame limiter over it: every chain is
// scaled down to the tightest of its own, its port's, its controller's and the
// rig's budgets, idle current counted first.
#include <algorithm>

#include "ovrak/led/OutputPlan.h"

namespace led_ent {

namespace {

float plScale(float limitMA, float idleMA, double loadMA) {
  if (limitMA <= 0.f || loadMA <= 0.0) return 1.f;
  return static_cast<float>(std::clamp((limitMA - idleMA) / loadMA, 0.0, 1.0));
}

}  // namespace

const LimiterEntry* PowerLimiter::portEntry(std::int32_t controller, std::int32_t port) const {
  if (controller < 0 || controller >= static_cast<std::int32_t>(firstPort.size()) || port < 0) return nullptr;
  const std::int32_t end = controller + 1 < static_cast<std::int32_t>(firstPort.size())
                               ? firstPort[controller + 1]
                               : static_cast<std::int32_t>(ports.size());
  const std::int32_t at = firstPort[controller] + port;
  return at < end ? &ports[at] : nullptr;
}

void buildPowerModel(PowerModel& m, const zorp::led::Rig& rig, const Patch& patch,
                     const std::vector<PixelTypeInfo>& typeInfo) {
  PowerModel fresh;  // the per-pixel lists keep their memory
  fresh.pixelChain = std::move(m.pixelChain);
  fresh.pixelVolts = std::move(m.pixelVolts);
  fresh.pixelIdleMA = std::move(m.pixelIdleMA);
  m = std::move(fresh);
  for (const zorp::led::Controller& c : rig.controllers) {
    m.controllerFirstPort.push_back(static_cast<std::int32_t>(m.portLimitA.size()));
    m.controllerLimitA.push_back(c.limitA);
    for (const zorp::led::Port& p : c.ports) {
      m.portLimitA.push_back(p.limitA);
      m.portController.push_back(static_cast<std::int32_t>(m.controllerLimitA.size() - 1));
    }
  }
  for (const zorp::led::Chain& ch : rig.chains) {
    m.chainLimitA.push_back(ch.limitA);
    std::int32_t port = -1;
    for (std::size_t k = 0; k < rig.controllers.size(); ++k)
      if (rig.controllers[k].id == ch.controller) {
        if (ch.port >= 0 && ch.port < static_cast<std::int32_t>(rig.controllers[k].ports.size()))
          port = m.controllerFirstPort[k] + ch.port;
        break;
      }
    m.chainPort.push_back(port);
  }
  m.limitW = rig.limitW;
  const std::int32_t chains = m.chains();
  const auto n = static_cast<std::size_t>(patch.pixelCount);
  m.pixelChain.resize(n);
  m.pixelVolts.resize(n);
  m.pixelIdleMA.resize(n);
  m.chainIdleMA.assign(static_cast<std::size_t>(chains) + 1, 0.f);
  m.chainIdleMW.assign(static_cast<std::size_t>(chains) + 1, 0.f);
  for (std::size_t i = 0; i < n; ++i) {
    const std::int32_t c = i < patch.pixelChain.size() ? patch.pixelChain[i] : -1;
    const std::int32_t slot = c >= 0 && c < chains ? c : chains;
    const std::int32_t t = i < patch.pixelType.size() ? patch.pixelType[i] : -1;
    const PixelTypeInfo info = t >= 0 && t < static_cast<std::int32_t>(typeInfo.size()) ? typeInfo[t] : PixelTypeInfo{};
    m.pixelChain[i] = slot;
    m.pixelVolts[i] = info.volts;
    m.pixelIdleMA[i] = info.idleMA;
    m.chainIdleMA[slot] += info.idleMA;
    m.chainIdleMW[slot] += info.idleMA * info.volts;
  }
  m.portIdleMA.assign(m.portLimitA.size(), 0.f);
  m.controllerIdleMA.assign(m.controllerLimitA.size(), 0.f);
  for (std::int32_t c = 0; c < chains; ++c) {
    const std::int32_t p = m.chainPort[c];
    if (p < 0) continue;
    m.portIdleMA[p] += m.chainIdleMA[c];
    m.controllerIdleMA[m.portController[p]] += m.chainIdleMA[c];
  }
  m.chainScale.assign(static_cast<std::size_t>(chains) + 1, 1.f);
  m.portScale.assign(m.portLimitA.size(), 1.f);
  m.controllerScale.assign(m.controllerLimitA.size(), 1.f);
  m.chainMA.assign(static_cast<std::size_t>(chains) + 1, 0.0);
  m.chainMW.assign(static_cast<std::size_t>(chains) + 1, 0.0);
  m.portMA.assign(m.portLimitA.size(), 0.0);
  m.controllerMA.assign(m.controllerLimitA.size(), 0.0);
  auto positive = [](const std::vector<float>& v) { return std::any_of(v.begin(), v.end(), [](float x) { return x > 0.f; }); };
  m.anyLimit = m.limitW > 0.f || positive(m.chainLimitA) || positive(m.portLimitA) || positive(m.controllerLimitA);
}

void limitPower(OutputPlan& plan) {
  PowerModel& m = plan.power;
  PowerLimiter& l = plan.limiter;
  const std::int32_t chains = m.chains();
  const std::int32_t n = std::min<std::int32_t>(plan.pixelCount, static_cast<std::int32_t>(m.pixelChain.size()));
  std::fill(m.chainMA.begin(), m.chainMA.end(), 0.0);
  std::fill(m.chainMW.begin(), m.chainMW.end(), 0.0);
  for (std::int32_t i = 0; i < n; ++i) {
    const std::int32_t slot = m.pixelChain[i];
    m.chainMA[slot] += plan.current[i];
    m.chainMW[slot] += static_cast<double>(plan.current[i]) * m.pixelVolts[i];
  }
  std::fill(m.portMA.begin(), m.portMA.end(), 0.0);
  std::fill(m.controllerMA.begin(), m.controllerMA.end(), 0.0);
  double P = 0, P0 = 0;
  for (std::int32_t c = 0; c < chains; ++c) {
    P += m.chainMW[c];
    P0 += m.chainIdleMW[c];
    const std::int32_t p = m.chainPort[c];
    if (p < 0) continue;
    m.portMA[p] += m.chainMA[c];
    m.controllerMA[m.portController[p]] += m.chainMA[c];
  }
  const float sRig = m.limitW <= 0.f || P <= 0.0
                         ? 1.f
                         : static_cast<float>(std::clamp((1000.0 * m.limitW - P0) / P, 0.0, 1.0));
  for (std::size_t p = 0; p < m.portScale.size(); ++p) m.portScale[p] = plScale(1000.f * m.portLimitA[p], m.portIdleMA[p], m.portMA[p]);
  for (std::size_t k = 0; k < m.controllerScale.size(); ++k)
    m.controllerScale[k] = plScale(1000.f * m.controllerLimitA[k], m.controllerIdleMA[k], m.controllerMA[k]);

  if (l.chains.size() != static_cast<std::size_t>(chains) || l.ports.size() != m.portLimitA.size() ||
      l.controllers.size() != m.controllerLimitA.size()) {
    l = PowerLimiter{};
    for (float a : m.controllerLimitA) l.controllers.push_back({0.f, 0.f, a, 1.f, 0});
    for (float a : m.portLimitA) l.ports.push_back({0.f, 0.f, a, 1.f, 0});
    for (std::int32_t c = 0; c < chains; ++c) l.chains.push_back({0.f, 0.f, m.chainLimitA[c], 1.f, 0});
    l.firstPort = m.controllerFirstPort;
    l.limitW = m.limitW;
  }
  l.limitW = m.limitW;
  for (auto* list : {&l.ports, &l.controllers})
    for (LimiterEntry& e : *list) e.amps = e.watts = 0.f;
  double amps = 0, watts = 0;
  for (std::int32_t c = 0; c < chains; ++c) {
    const float own = plScale(1000.f * m.chainLimitA[c], m.chainIdleMA[c], m.chainMA[c]);
    const std::int32_t p = m.chainPort[c];
    float s = std::min(own, sRig);
    if (p >= 0) s = std::min({s, m.portScale[p], m.controllerScale[m.portController[p]]});
    m.chainScale[c] = s;
    LimiterEntry& e = l.chains[c];
    e.amps = static_cast<float>((s * m.chainMA[c] + m.chainIdleMA[c]) / 1000.0);
    e.watts = static_cast<float>((s * m.chainMW[c] + m.chainIdleMW[c]) / 1000.0);
    e.scale = own;
    e.flag = own < 1.f ? 1 : 0;
    if (p >= 0) {
      for (LimiterEntry* up : {&l.ports[p], &l.controllers[m.portController[p]]}) up->amps += e.amps, up->watts += e.watts;
    }
    amps += e.amps;
    watts += e.watts;
  }
  for (std::size_t p = 0; p < l.ports.size(); ++p) l.ports[p].scale = m.portScale[p], l.ports[p].flag = m.portScale[p] < 1.f;
  for (std::size_t k = 0; k < l.controllers.size(); ++k)
    l.controllers[k].scale = m.controllerScale[k], l.controllers[k].flag = m.controllerScale[k] < 1.f;
  l.amps = static_cast<float>(amps);
  l.watts = static_cast<float>(watts);
  l.scale = sRig;
  l.limiting = sRig < 1.f ? 1 : 0;
  l.frames += 1;
  for (std::int32_t i = 0; i < n; ++i) plan.powerScale[i] = m.chainScale[m.pixelChain[i]];
}

}  // namespace led_ent
