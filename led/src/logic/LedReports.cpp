// The LED reports: the issues of a freshly compiled plan (per fixture a status
// word, its pixel count and patch address; the patch counts and what the rig
// names but cannot resolve) and which placement drives each fixture.
#include <algorithm>
#include <array>
#include <cmath>
#include <set>
#include <unordered_map>

#include <nlohmann/json.hpp>

#include "ovrak/Keys.h"
#include "ovrak/StateTree.h"
#include "ovrak/persistence/NameOrder.h"
#include "ovrak/led/LedLogic.h"
#include "ovrak/led/OutputPlan.h"
#include "ovrak/mapping/MappingPlacements.h"

namespace led_ent {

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
  lrSetText(tree, P.issues, ovrak::joinLines(issues));
  lrSetText(tree, P.groups, ovrak::joinLines(led_ent::orphanLookGroups(tree, rig)));
  lrSetText(tree, P.controllers, ovrak::joinLines(missingControllers));
  lrSetText(tree, P.library, ovrak::joinLines(library));
}

}  // namespace ovrak


namespace ovrak {

namespace {

struct LrPlacementKeys {
  KeyId fixtures = keys::intern("fixtures"), slices = keys::intern("slices"), count = keys::intern("count"),
        id = keys::intern("id"), fixture = keys::intern("fixture"), parent = keys::intern("parent"),
        name = keys::intern("name");
  Path ledFixtures = paths::parse("led/fixtures"), mapping = paths::parse("mapping");
  Path missing = paths::parse("led/conflicts/missing"), duplicated = paths::parse("led/conflicts/duplicated"),
       unplaced = paths::parse("led/conflicts/unplaced");
};

const StateNode* lrChild(const StateNode* n, KeyId k) { return n ? n->child(k) : nullptr; }
float lrValue(const StateNode* n, KeyId k) {
  const Property* p = n ? n->prop(k) : nullptr;
  return p ? p->fval : 0.f;
}
int lrCount(const StateNode* list) {
  static const KeyId count = keys::intern("count");
  return std::clamp(static_cast<int>(std::lround(lrValue(list, count))), 0, 256);
}

}  // namespace

void LedLogic::reportPlacements(StateTree& tree) {
  static const LrPlacementKeys K;
  auto signature = [&tree] {
    std::array<std::uint64_t, 25> sig{};  // fixed size: an idle tick allocates nothing
    std::size_t n = 0;
    const StateNode* fx = tree.findNode(K.ledFixtures);
    sig[n++] = fx ? fx->version : 0;
    const StateNode* mapping = tree.findNode(K.mapping);
    for (int s = 0; s < 8; ++s) {
      const StateNode* slot = lrChild(mapping, keys::index(s));
      const StateNode* list = lrChild(slot, K.fixtures);
      const StateNode* slices = lrChild(slot, K.slices);
      sig[n++] = list ? list->version : 0;
      sig[n++] = slices ? slices->version : 0;
      sig[n++] = static_cast<std::uint64_t>(lrCount(list));
    }
    return sig;
  };
  const std::array<std::uint64_t, 25> sig = signature();
  if (placementSigValid_ && sig == placementSig_) return;

  const StateNode* fixtures = tree.findNode(K.ledFixtures);
  const int nf = std::max(0, static_cast<int>(std::lround(lrValue(fixtures, K.count))));
  std::vector<int> ids(static_cast<std::size_t>(nf));
  std::vector<std::string> names(ids.size());
  for (int j = 0; j < nf; ++j) {
    const StateNode* f = lrChild(fixtures, keys::index(j));
    ids[static_cast<std::size_t>(j)] = static_cast<int>(std::lround(lrValue(f, K.id)));
    if (const Property* n = f ? f->prop(K.name) : nullptr) names[static_cast<std::size_t>(j)] = n->sval;
  }
  const std::vector<mapping::PlacementRef> rows = mapping::readPlacementRefs(tree);
  const StateNode* mappingNode = tree.findNode(K.mapping);
  const mapping::PlacementCensus r = mapping::placementCensus(ids, rows);

  std::unordered_map<int, std::size_t> first;
  for (std::size_t j = 0; j < ids.size(); ++j) first.try_emplace(ids[j], j);
  for (std::size_t k = 0; k < rows.size(); ++k) {
    const std::string base =
        "mapping/" + std::to_string(rows[k].slot) + "/fixtures/" + std::to_string(rows[k].index) + "/";
    lrSetFloat(tree, paths::parse(base + "status"), static_cast<float>(r.placementStatus[k]));
    const auto it = first.find(rows[k].fixture);
    lrSetText(tree, paths::parse(base + "name"),
              r.placementStatus[k] == 1 || it == first.end() ? std::string() : names[it->second]);
  }

  const bool bakeCurrent = [&] {
    if (!watchedValid_) return false;
    for (std::size_t k = 0; k < watched_.size(); ++k) {
      const StateNode* node = tree.findNode(led_ent::watchedPath(k));
      if ((node ? node->version : 0) != watched_[k]) return false;
    }
    return true;
  }();
  for (int j = 0; j < nf; ++j) {
    const std::string base = "led/fixtures/" + std::to_string(j) + "/";
    lrSetFloat(tree, paths::parse(base + "placed"), static_cast<float>(r.fixtureRefs[static_cast<std::size_t>(j)]));
    std::string where;
    if (const auto [pslot, prow] = r.fixturePlacement[static_cast<std::size_t>(j)]; pslot >= 0) {
      where = "Mapping " + std::to_string(pslot + 1);
      const StateNode* slot = lrChild(mappingNode, keys::index(pslot));
      const auto parent = std::lround(lrValue(lrChild(lrChild(slot, K.fixtures), keys::index(prow)), K.parent));
      if (parent != 0) {
        const StateNode* slices = lrChild(slot, K.slices);
        for (int v = 0; v < lrCount(slices); ++v) {
          const StateNode* slice = lrChild(slices, keys::index(v));
          if (std::lround(lrValue(slice, K.id)) != parent) continue;
          if (const Property* n = slice ? slice->prop(K.name) : nullptr) where += " \xE2\x80\xBA " + n->sval;
          break;
        }
      }
    }
    lrSetText(tree, paths::parse(base + "placedIn"), where);
  }
  lrSetFloat(tree, K.missing, static_cast<float>(r.missingCount));
  lrSetFloat(tree, K.duplicated, static_cast<float>(r.duplicatedCount));
  lrSetFloat(tree, K.unplaced, static_cast<float>(r.unplacedCount));
  if (bakeCurrent) {
    const StateNode* fx = tree.findNode(K.ledFixtures);
    watched_[0] = fx ? fx->version : 0;
  }
  placementSig_ = signature();
  placementSigValid_ = true;
}

}  // namespace ovrak

namespace ovrak {

void LedLogic::reportNodes(StateTree& tree) {
  static const Path count = paths::parse("led/discovered/count"), nodes = paths::parse("led/discovered/nodes");
  nlohmann::json list = nlohmann::json::array();
  for (const dmx::ArtnetNodeInfo& n : discovered) {
    nlohmann::json ports = nlohmann::json::array();
    for (std::uint16_t u : n.universes) ports.push_back(static_cast<std::int32_t>(u));
    list.push_back({{"ip", n.address}, {"shortName", n.shortName}, {"longName", n.longName}, {"ports", std::move(ports)}});
  }
  lrSetFloat(tree, count, static_cast<float>(discovered.size()));
  lrSetText(tree, nodes, list.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace));
}

namespace {

struct LrPowerKeys {
  KeyId count = keys::intern("count"), ports = keys::intern("ports"), drawA = keys::intern("drawA"),
        limiting = keys::intern("limiting");
  Path controllers = paths::parse("led/controllers"), chains = paths::parse("led/chains"),
       drawW = paths::parse("led/power/drawW"), rigLimiting = paths::parse("led/power/limiting");
};

int lrListCount(const StateNode* list, KeyId count, int most) {
  const Property* p = list ? list->prop(count) : nullptr;
  return p && std::isfinite(p->fval) ? static_cast<int>(std::clamp(std::lround(p->fval), 0L, static_cast<long>(most))) : 0;
}

// In place, and only into keys that exist: the bake watches these lists.
void lrPowerItem(StateNode* item, const LrPowerKeys& k, const led_ent::LimiterEntry* e) {
  if (!item) return;
  if (Property* p = item->prop(k.drawA)) p->fval = e ? e->amps : 0.f;
  if (Property* p = item->prop(k.limiting)) p->fval = e && e->flag ? 1.f : 0.f;
}

}  // namespace

void LedLogic::reportPower(StateTree& tree, const led_ent::PowerLimiter& power) {
  static const LrPowerKeys K;
  if (Property* p = tree.findProp(K.drawW)) p->fval = power.watts;
  if (Property* p = tree.findProp(K.rigLimiting)) p->fval = power.limiting ? 1.f : 0.f;
  StateNode* controllers = tree.findNode(K.controllers);
  const int nc = lrListCount(controllers, K.count, zorp::led::kMaxControllers);
  for (int i = 0; i < nc; ++i) {
    StateNode* c = controllers->child(keys::index(i));
    lrPowerItem(c, K, static_cast<std::size_t>(i) < power.controllers.size() ? &power.controllers[static_cast<std::size_t>(i)] : nullptr);
    StateNode* ports = c ? c->child(K.ports) : nullptr;
    const int np = lrListCount(ports, K.count, zorp::led::kMaxPorts);
    for (int j = 0; j < np; ++j) lrPowerItem(ports->child(keys::index(j)), K, power.portEntry(i, j));
  }
  StateNode* chains = tree.findNode(K.chains);
  const int nk = lrListCount(chains, K.count, zorp::led::kMaxChains);
  for (int i = 0; i < nk; ++i)
    lrPowerItem(chains->child(keys::index(i)), K,
                static_cast<std::size_t>(i) < power.chains.size() ? &power.chains[static_cast<std::size_t>(i)] : nullptr);
}

}  // namespace ovrak
