#pragma once
// Installation budgets of a published rig: what each controller's network
// link carries, and the worst-case current and power at full white per
// controller, port, chain and for the whole rig, against their limits.
// Application thread; recomputed only when a new plan is published.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "ovrak/Keys.h"
#include "ovrak/led/OutputPlan.h"

namespace ovrak {
class StateTree;
// Writes only when the prop is missing or its value differs.
void setTextIfChanged(StateTree& tree, const Path& path, std::string_view text);
void setFloatIfChanged(StateTree& tree, const Path& path, float value);
}  // namespace ovrak

namespace led_ent {

struct BandwidthLine {
  std::int32_t controller = 0, universes = 0;
  double fps = 0, packetsPerSec = 0, bytesPerSec = 0, link = 0, share = 0, ceiling = 0;
  bool overCeiling = false, overLink = false;
};
struct BandwidthReport {
  std::vector<BandwidthLine> lines;
  double total = 0;
};

struct BudgetLine {
  std::int32_t controller = -1, port = -1, chain = -1;
  std::int32_t pixels = 0;
  double worstA = 0, worstW = 0, limit = 0, share = 0;
  bool over = false;
};
struct InstallBudget {
  BudgetLine rig;
  std::vector<BudgetLine> controllers, ports, chains;
};

BandwidthReport controllerBandwidth(const zorp::led::Rig& rig, const zorp::led::Library& library, const Patch& patch,
                                    double rate);
InstallBudget installBudget(const zorp::led::Rig& rig, const Patch& patch);
bool installOk(const InstallBudget& budget);
nlohmann::json budgetLineJson(const BudgetLine& line);
nlohmann::json budgetLinesJson(const std::vector<BudgetLine>& lines);
// led/report/bandwidth.
void publishBandwidth(ovrak::StateTree& tree, const Baked& baked, double rate);
// led/report/install and led/report/installOk; the verdict.
bool publishInstall(ovrak::StateTree& tree, const Baked& baked);

}  // namespace led_ent
