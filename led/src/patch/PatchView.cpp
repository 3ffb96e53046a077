// The patch view texts of a published rig.
#include "ovrak/led/PatchView.h"

#include <cmath>
#include <cstdlib>

#include <nlohmann/json.hpp>

#include "ovrak/StateTree.h"
#include "ovrak/led/Budgets.h"

namespace led_ent {

namespace {

using PvJson = nlohmann::json;

std::string pvDump(const PvJson& j) { return j.dump(-1, ' ', false, PvJson::error_handler_t::replace); }

}  // namespace

std::int32_t controllerIndex(const zorp::led::Rig& rig, std::int32_t controllerId) {
  for (std::size_t i = 0; i < rig.controllers.size(); ++i)
    if (rig.controllers[i].id == controllerId) return static_cast<std::int32_t>(i);
  return -1;
}

std::int32_t displayUniverseOf(const zorp::led::Rig& rig, const zorp::led::Library& library, std::int32_t controllerId,
                               std::int32_t universe) {
  const std::int32_t i = controllerIndex(rig, controllerId);
  if (i < 0) return universe;
  return effectiveProfile(rig.controllers[static_cast<std::size_t>(i)], library).profile.displayUniverse(universe);
}

PvJson universeCells(const UniverseUse& use, const Patch& patch) {
  PvJson cells = PvJson::array();
  bool open = false;
  std::int32_t start = 0, owner = 0, minLocal = 0, maxLocal = 0;
  auto close = [&](std::int32_t end) {
    if (open) cells.push_back({start, end, owner, minLocal, maxLocal});
    open = false;
  };
  for (std::int32_t s = 0; s < 512; ++s) {
    const std::int32_t claim = use.slots[static_cast<std::size_t>(s)];
    if (claim == -1) {
      close(s);
      continue;
    }
    std::int32_t who = -1, local = 0;
    if (claim < 0) {
      who = claim;
    } else if (static_cast<std::size_t>(claim) < patch.pixelFixture.size()) {
      who = patch.pixelFixture[static_cast<std::size_t>(claim)];
      const std::size_t f = static_cast<std::size_t>(who);
      local = who >= 0 && f < patch.fixtureFirst.size() ? claim - patch.fixtureFirst[f] : 0;
    }
    if (open && who == owner && (owner < 0 || std::abs(local - maxLocal) <= 1)) {
      minLocal = std::min(minLocal, local);
      maxLocal = std::max(maxLocal, local);
      continue;
    }
    close(s);
    open = true;
    start = s, owner = who, minLocal = maxLocal = local;
  }
  close(512);
  return cells;
}

void issueJson(const PatchIssue& issue, bool conflict, const zorp::led::Rig& rig, PvJson& target) {
  target.push_back({{"kind", issueKindName(issue.kind)},
                    {"conflict", conflict},
                    {"message", issue.message},
                    {"controller", issue.controller < 0 ? -1 : controllerIndex(rig, issue.controller)},
                    {"port", issue.port},
                    {"universe", issue.universe},
                    {"channel", issue.channel}});
}

void publishPatchView(ovrak::StateTree& tree, const Baked& baked) {
  const zorp::led::Rig& rig = baked.rig;
  const Patch& patch = baked.patch;
  PvJson runs = PvJson::array();
  for (const PatchRun& r : patch.runs) {
    std::int32_t fixture = -1;
    for (std::size_t i = 0; i < rig.fixtures.size(); ++i)
      if (rig.fixtures[i].id == r.fixture) fixture = static_cast<std::int32_t>(i);
    runs.push_back({{"chain", r.chain},
                    {"controller", controllerIndex(rig, r.controller)},
                    {"port", r.port},
                    {"fixture", fixture},
                    {"from", r.from},
                    {"to", r.to},
                    {"pixels", r.to - r.from},
                    {"u0", displayUniverseOf(rig, baked.library, r.first.controller, r.first.universe)},
                    {"c0", r.first.channel + 1},
                    {"u1", displayUniverseOf(rig, baked.library, r.last.controller, r.last.universe)},
                    {"c1", r.last.channel + 1},
                    {"wu0", r.first.universe},
                    {"wu1", r.last.universe}});
  }
  PvJson map = PvJson::array();
  for (const auto& [key, use] : patch.universes) {
    const auto [controller, port, universe] = key;
    map.push_back({{"controller", controllerIndex(rig, controller)},
                   {"port", port},
                   {"protocol", use.protocol},
                   {"universe", universe},
                   {"display", displayUniverseOf(rig, baked.library, controller, universe)},
                   {"pixels", use.pixels},
                   {"highest", use.highest},
                   {"cells", universeCells(use, patch)}});
  }
  PvJson issues = PvJson::array();
  for (const PatchIssue& i : patch.conflicts) issueJson(i, true, rig, issues);
  for (const PatchIssue& i : patch.warnings) issueJson(i, false, rig, issues);
  static const ovrak::Path runsPath = ovrak::paths::parse("led/patch/runs"), mapPath = ovrak::paths::parse("led/patch/map"),
                           issuesPath = ovrak::paths::parse("led/patch/issueList");
  ovrak::setTextIfChanged(tree, runsPath, pvDump(runs));
  ovrak::setTextIfChanged(tree, mapPath, pvDump(map));
  ovrak::setTextIfChanged(tree, issuesPath, pvDump(issues));
}

std::string sourceLabel(const zorp::led::Rig& rig, const SourceRef& source) {
  if (source.kind == 4 && source.index >= 0 && static_cast<std::size_t>(source.index) < rig.groups.size())
    return "group '" + rig.groups[static_cast<std::size_t>(source.index)].name + "'";
  static constexpr const char* kNames[8] = {"default", "pixel type", "rig",   "controller",
                                            "group",   "fixture",    "range", "double-gamma guard"};
  return source.kind >= 0 && source.kind < 8 ? kNames[source.kind] : "?";
}

namespace {

const char* pvRoleName(std::uint8_t role) {
  switch (role) {
    case 0: return "R";
    case 1: return "G";
    case 2: return "B";
    case 3: return "W";
    case 4: return "WW";
    case 5: return "CW";
    case 10: return "Dim";
    case 11: return "Strobe";
    case 12: return "Fixed";
    case 13: return "Pad";
    case 14: return "Expr";
    case 15: return "Coverage";
    default: return "other";
  }
}

template <std::size_t N>
PvJson pvStage(const std::array<float, N>& v) {
  PvJson a = PvJson::array();
  for (float x : v) a.push_back(std::round(static_cast<double>(x) * 10000.0) / 10000.0);
  return a;
}

}  // namespace

std::string traceJson(const PixelTrace& t, const Baked* baked) {
  const zorp::led::Rig* rig = baked ? &baked->rig : nullptr;
  PvJson j = PvJson::object();
  j["pixel"] = t.pixel;
  j["fixture"] = t.fixtureId;
  j["local"] = t.local;
  if (rig)
    if (const zorp::led::Fixture* f = rig->findFixture(t.fixtureId)) j["name"] = f->name;
  j["hidden"] = t.hidden;
  j["dummy"] = t.dummy;
  j["dead"] = t.dead;
  j["sample"] = pvStage(t.sample);
  j["direct"] = rig && t.direct >= 0 && static_cast<std::size_t>(t.direct) < rig->groups.size()
                    ? rig->groups[static_cast<std::size_t>(t.direct)].name
                    : std::string();
  j["source"] = pvStage(t.source);
  j["hueSat"] = pvStage(t.hueSat);
  j["matrix"] = pvStage(t.matrix);
  j["white"] = pvStage(t.white);
  j["gamma"] = pvStage(t.gamma);
  j["corrected"] = pvStage(t.corrected);
  j["level"] = t.level;
  j["groupLevel"] = t.groupLevel;
  j["master"] = t.master;
  j["blackout"] = t.blackout;
  j["look"] = pvStage(t.look);
  j["test"] = t.test;
  j["smoothed"] = t.smoothed;
  j["gain"] = t.gain;
  j["mA"] = std::round(static_cast<double>(t.mA) * 100.0) / 100.0;
  j["final"] = pvStage(t.final);
  j["has"] = t.has;
  if (rig)
    j["correction"] = {{"index", t.correctionIndex},
                       {"gamma", t.correction.gamma[0]},
                       {"gammaFrom", sourceLabel(*rig, t.correction.source[1])},
                       {"level", t.correction.level},
                       {"levelFrom", sourceLabel(*rig, t.correction.source[0])}};
  PvJson bytes = PvJson::array();
  for (const TraceChannel& c : t.channels) {
    PvJson b = {{"controller", rig ? controllerIndex(*rig, c.controller) : -1},
                {"port", c.port},
                {"universe", c.universe},
                {"channel", c.channel + 1},
                {"role", pvRoleName(c.role)},
                {"value", c.value}};
    if (baked) {
      b["display"] = displayUniverseOf(*rig, baked->library, c.controller, c.universe);
      if (const zorp::led::Controller* ctl = rig->findController(c.controller)) b["name"] = ctl->name;
    }
    bytes.push_back(std::move(b));
  }
  j["bytes"] = std::move(bytes);
  return pvDump(j);
}

}  // namespace led_ent
