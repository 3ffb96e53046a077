// Network and power budgets of a published rig, and their reports in the tree.
#include "ovrak/led/Budgets.h"

#include <algorithm>

#include <nlohmann/json.hpp>

#include "ovrak/StateTree.h"

namespace ovrak {

void setTextIfChanged(StateTree& tree, const Path& path, std::string_view text) {
  const Property* p = tree.findProp(path);
  if (!p) tree.ensureProp(path, PropType::Text);
  else if (p->sval == text) return;
  tree.setText(path, text);
}

void setFloatIfChanged(StateTree& tree, const Path& path, float value) {
  const Property* p = tree.findProp(path);
  if (!p) tree.ensureProp(path, PropType::Float);
  else if (p->fval == value) return;
  tree.setFloat(path, value);
}

}  // namespace ovrak

namespace led_ent {

namespace {

using BgJson = nlohmann::json;

void bgAdd(BudgetLine& line, double amps, double watts) {
  ++line.pixels;
  line.worstA += amps;
  line.worstW += watts;
}

void bgVerdictA(BudgetLine& line) {
  line.share = line.limit > 0 ? line.worstA / line.limit : 0;
  line.over = line.limit > 0 && line.worstA > line.limit;
}

std::string bgDump(const BgJson& j) { return j.dump(-1, ' ', false, BgJson::error_handler_t::replace); }

}  // namespace

BandwidthReport controllerBandwidth(const zorp::led::Rig& rig, const zorp::led::Library& library, const Patch& patch,
                                    double rate) {
  BandwidthReport out;
  const double base = rate > 0 ? rate : 44;
  for (std::size_t i = 0; i < rig.controllers.size(); ++i) {
    const zorp::led::Controller& c = rig.controllers[i];
    const zorp::led::Profile p = effectiveProfile(c, library).profile;
    BandwidthLine line;
    line.controller = static_cast<std::int32_t>(i);
    double fps = base;
    if (c.fps > 0) fps = std::min<double>(c.fps, fps);
    if (p.minIntervalSec > 0) fps = std::min(1.0 / p.minIntervalSec, fps);
    if (p.maxRateHz > 0) fps = std::min(p.maxRateHz, fps);
    line.fps = fps;
    line.link = p.wifi ? 2e7 * 0.125 : 1e8 * 0.125;
    line.ceiling = p.maxUniverseFps;
    for (const auto& [key, use] : patch.universes) {
      if (std::get<0>(key) != c.id) continue;
      ++line.universes;
      line.packetsPerSec += fps;
      std::int32_t payload = 512;
      if (!p.fullFrames) {
        payload = std::max(use.highest + 1, 2);
        if (p.evenLength && payload % 2 == 1) ++payload;
      }
      payload = std::min(payload, 512);
      const int overhead = use.protocol == zorp::led::kProtocolArtnet ? 64
                           : use.protocol == zorp::led::kProtocolSacn ? 172
                           : use.protocol == zorp::led::kProtocolDdp  ? 56
                                                                      : 46;
      line.bytesPerSec += (payload + overhead) * fps;
    }
    line.share = line.link > 0 ? line.bytesPerSec / line.link : 0;
    line.overLink = line.share > 1;
    line.overCeiling = line.ceiling > 0 && line.universes * fps > line.ceiling;
    out.total += line.bytesPerSec;
    out.lines.push_back(line);
  }
  return out;
}

InstallBudget installBudget(const zorp::led::Rig& rig, const Patch& patch) {
  InstallBudget b;
  std::vector<std::size_t> firstPort;
  for (std::size_t i = 0; i < rig.controllers.size(); ++i) {
    const zorp::led::Controller& c = rig.controllers[i];
    BudgetLine line;
    line.controller = static_cast<std::int32_t>(i);
    line.limit = c.limitA;
    b.controllers.push_back(line);
    firstPort.push_back(b.ports.size());
    for (std::size_t k = 0; k < c.ports.size(); ++k) {
      BudgetLine port = line;
      port.port = static_cast<std::int32_t>(k);
      port.limit = c.ports[k].limitA;
      b.ports.push_back(port);
    }
  }
  for (std::size_t c = 0; c < rig.chains.size(); ++c) {
    const zorp::led::Chain& chain = rig.chains[c];
    BudgetLine line;
    for (std::size_t i = 0; i < rig.controllers.size() && line.controller < 0; ++i)
      if (rig.controllers[i].id == chain.controller) line.controller = static_cast<std::int32_t>(i);
    line.port = chain.port;
    line.chain = static_cast<std::int32_t>(c);
    line.limit = chain.limitA;
    b.chains.push_back(line);
  }
  b.rig.limit = rig.limitW;
  const std::size_t n = std::min<std::size_t>(static_cast<std::size_t>(std::max(patch.pixelCount, 0)), patch.pixelChain.size());
  for (std::size_t p = 0; p < n; ++p) {
    const std::int32_t c = patch.pixelChain[p];
    if (c < 0 || c >= static_cast<std::int32_t>(b.chains.size())) continue;
    double amps = 0, volts = 5;
    if (p < patch.pixelType.size()) {
      const std::int32_t t = patch.pixelType[p];
      if (t >= 0 && t < static_cast<std::int32_t>(patch.pixelTypes.size())) {
        const zorp::led::PixelType& type = patch.pixelTypes[static_cast<std::size_t>(t)];
        amps = type.fullCurrentMA() / 1000.0;
        volts = type.power.volts;
      }
    }
    const double watts = volts * amps;
    BudgetLine& chain = b.chains[static_cast<std::size_t>(c)];
    bgAdd(chain, amps, watts);
    bgAdd(b.rig, amps, watts);
    if (chain.controller < 0) continue;
    bgAdd(b.controllers[static_cast<std::size_t>(chain.controller)], amps, watts);
    const auto ports = static_cast<std::int32_t>(rig.controllers[static_cast<std::size_t>(chain.controller)].ports.size());
    if (chain.port >= 0 && chain.port < ports)
      bgAdd(b.ports[firstPort[static_cast<std::size_t>(chain.controller)] + static_cast<std::size_t>(chain.port)], amps, watts);
  }
  b.rig.share = b.rig.limit > 0 ? b.rig.worstW / b.rig.limit : 0;
  b.rig.over = b.rig.limit > 0 && b.rig.worstW > b.rig.limit;
  for (auto* list : {&b.controllers, &b.ports, &b.chains})
    for (BudgetLine& line : *list) bgVerdictA(line);
  return b;
}

bool installOk(const InstallBudget& budget) {
  if (budget.rig.over) return false;
  for (const auto* list : {&budget.controllers, &budget.ports, &budget.chains})
    for (const BudgetLine& line : *list)
      if (line.over) return false;
  return true;
}

BgJson budgetLineJson(const BudgetLine& l) {
  return {{"controller", l.controller}, {"port", l.port},     {"chain", l.chain}, {"pixels", l.pixels},
          {"worstA", l.worstA},         {"worstW", l.worstW}, {"limit", l.limit}, {"share", l.share},
          {"over", l.over}};
}

BgJson budgetLinesJson(const std::vector<BudgetLine>& lines) {
  BgJson out = BgJson::array();
  for (const BudgetLine& l : lines) out.push_back(budgetLineJson(l));
  return out;
}

void publishBandwidth(ovrak::StateTree& tree, const Baked& baked, double rate) {
  const BandwidthReport report = controllerBandwidth(baked.rig, baked.library, baked.patch, rate);
  BgJson lines = BgJson::array();
  for (const BandwidthLine& l : report.lines)
    lines.push_back({{"controller", l.controller}, {"universes", l.universes}, {"fps", l.fps},
                     {"packetsPerSec", l.packetsPerSec}, {"bytesPerSec", l.bytesPerSec}, {"link", l.link},
                     {"share", l.share}, {"ceiling", l.ceiling}, {"overCeiling", l.overCeiling},
                     {"overLink", l.overLink}});
  static const ovrak::Path path = ovrak::paths::parse("led/report/bandwidth");
  ovrak::setTextIfChanged(tree, path, bgDump({{"total", report.total}, {"controllers", std::move(lines)}}));
}

bool publishInstall(ovrak::StateTree& tree, const Baked& baked) {
  const InstallBudget budget = installBudget(baked.rig, baked.patch);
  const bool ok = installOk(budget);
  static const ovrak::Path install = ovrak::paths::parse("led/report/install"),
                           installOkPath = ovrak::paths::parse("led/report/installOk");
  ovrak::setTextIfChanged(tree, install,
                          bgDump({{"ok", ok}, {"rig", budgetLineJson(budget.rig)},
                                  {"controllers", budgetLinesJson(budget.controllers)},
                                  {"ports", budgetLinesJson(budget.ports)}, {"chains", budgetLinesJson(budget.chains)}}));
  ovrak::setFloatIfChanged(tree, installOkPath, ok ? 1.f : 0.f);
  return ok;
}

}  // namespace led_ent
