// The issues report of a freshly compiled plan: per fixture a status word, its
// pixel count and patch address; for the rig the patch counts and what it names
// but cannot resolve.
#include <algorithm>
#include <set>

#include "ovrak/StateTree.h"
#include "ovrak/led/LedLogic.h"
#include "ovrak/led/OutputPlan.h"

namespace led_ent {

std::string joinLines(const std::vector<std::string>& lines) {
  std::string out;
  for (const std::string& l : lines) {
    if (!out.empty()) out.push_back('\n');
    out += l;
  }
  return out;
}

std::string addressText(std::int32_t universe, std::int32_t channel) {
  return "U" + std::to_string(universe) + "." + std::to_string(channel + 1);
}

}  // namespace led_ent

namespace ovrak {

namespace {

struct LrPaths {
  Path pixels = paths::parse("led/patch/pixels"), universes = paths::parse("led/patch/universes"),
       conflicts = paths::parse("led/patch/conflicts"), warnings = paths::parse("led/patch/warnings"),
       issues = paths::parse("led/patch/issues"), groups = paths::parse("led/missing/groups"),
       controllers = paths::parse("led/missing/controllers"), library = paths::parse("led/missing/library");
};

// In place: the bake watches led/fixtures, and these writes must not move it.
void lrReadout(StateTree& tree, const std::string& path, float value) {
  if (Property* p = tree.findProp(paths::parse(path))) p->fval = value;
}
void lrReadout(StateTree& tree, const std::string& path, const std::string& text) {
  if (Property* p = tree.findProp(paths::parse(path))) p->sval = text;
}

void lrSetFloat(StateTree& tree, const Path& path, float v) {
  const Property* p = tree.findProp(path);
  if (p && p->fval != v) tree.setFloat(path, v);
}
void lrSetText(StateTree& tree, const Path& path, const std::string& v) {
  const Property* p = tree.findProp(path);
  if (p && p->sval != v) tree.setText(path, v);
}

}  // namespace

void LedLogic::reportIssues(StateTree& tree, const led_ent::Baked& plan) {
  static const LrPaths P;
  const zorp::led::Rig& rig = plan.rig;
  const led_ent::Patch& patch = plan.patch;
  const auto pixelsKnown = static_cast<std::int32_t>(patch.pixelFixture.size());

  std::set<std::int32_t> inConflict;
  for (const led_ent::PatchIssue& c : patch.conflicts)
    for (std::int32_t item : {c.pixel, c.other})
      if (item >= 0 && item < pixelsKnown) inConflict.insert(patch.pixelFixture[static_cast<std::size_t>(item)]);

  std::vector<std::string> library;
  for (std::size_t i = 0; i < rig.fixtures.size(); ++i) {
    const zorp::led::Fixture& f = rig.fixtures[i];
    const std::int32_t first = i < patch.fixtureFirst.size() ? patch.fixtureFirst[i] : 0;
    const std::int32_t count = i < patch.fixturePixels.size() ? patch.fixturePixels[i] : 0;
    std::int32_t patched = 0, lo = -1, hi = -1;
    for (std::int32_t k = first; k < first + count && k < static_cast<std::int32_t>(patch.pixelAddress.size()); ++k) {
      if (patch.pixelAddress[static_cast<std::size_t>(k)].controller < 0) continue;
      ++patched;
      if (lo < 0) lo = k;
      hi = k;
    }
    std::string status;
    const zorp::led::Model* model = rig.modelOf(plan.library, f);
    if (!model) {
      status = "unknown model";
      library.push_back("model " + f.model);
    } else if (!rig.findPixelType(plan.library, model->pixelType)) {
      status = "unknown pixel type";
      library.push_back("pixel type " + model->pixelType);
    } else if (!f.enabled) {
      status = "disabled";
    } else if (inConflict.count(static_cast<std::int32_t>(i))) {
      status = "conflict";
    } else if (count > 0 && patched == 0) {
      status = "unpatched";
    } else if (patched < count) {
      status = "partly unpatched";
    } else {
      status = "ok";
    }
    std::string addr;
    if (patched > 0) {
      const led_ent::PatchAddress& a = patch.pixelAddress[static_cast<std::size_t>(lo)];
      const led_ent::PatchAddress& b = patch.pixelAddress[static_cast<std::size_t>(hi)];
      const zorp::led::Controller* c = rig.findController(a.controller);
      addr = (c && !c->name.empty() ? c->name : std::to_string(a.controller)) + " p" + std::to_string(a.port + 1) +
             " " + led_ent::addressText(a.universe, a.channel) + "-" + led_ent::addressText(b.universe, b.channel);
    }
    const std::string base = "led/fixtures/" + std::to_string(i) + "/";
    lrReadout(tree, base + "pixelCount", static_cast<float>(count));
    lrReadout(tree, base + "addr", addr);
    lrReadout(tree, base + "status", status);
  }
  for (const zorp::led::Controller& c : rig.controllers)
    if (!plan.library.findProfile(c.profile)) library.push_back("profile " + c.profile);
  std::sort(library.begin(), library.end());
  library.erase(std::unique(library.begin(), library.end()), library.end());

  std::vector<std::string> issues, missingControllers;
  for (const led_ent::PatchIssue& c : patch.conflicts) issues.push_back("conflict: " + c.message);
  for (const led_ent::PatchIssue& w : patch.warnings) {
    issues.push_back(w.message);
    if (w.kind == led_ent::kIssueUnknownController) missingControllers.push_back(w.message);
  }
  lrSetFloat(tree, P.pixels, static_cast<float>(patch.pixelCount));
  lrSetFloat(tree, P.universes, static_cast<float>(patch.universes.size()));
  lrSetFloat(tree, P.conflicts, static_cast<float>(patch.conflicts.size()));
  lrSetFloat(tree, P.warnings, static_cast<float>(patch.warnings.size()));
  lrSetText(tree, P.issues, led_ent::joinLines(issues));
  lrSetText(tree, P.groups, led_ent::joinLines(led_ent::orphanLookGroups(tree, rig)));
  lrSetText(tree, P.controllers, led_ent::joinLines(missingControllers));
  lrSetText(tree, P.library, led_ent::joinLines(library));
}

}  // namespace ovrak
