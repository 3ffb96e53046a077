// The placement commands of the mapping command set: LED fixtures placed on a
// slot's canvas or inside its slices. Unlike the other mapping commands they
// answer, in "mappingResult" (empty or "rounded" on success).
#include <algorithm>
#include <cmath>
#include <optional>

#include <nlohmann/json.hpp>

#include "ovrak/SchemaPaths.h"
#include "ovrak/StateTree.h"
#include "ovrak/mapping/MappingDocument.h"
#include "ovrak/mapping/MappingLogic.h"
#include "ovrak/mapping/MappingSchema.h"
#include "ovrak/schema/DeckQueries.h"

namespace ovrak::mapping {
namespace {

using Json = nlohmann::json;

const Property* mpcProp(const StateTree& tree, std::string_view path) { return tree.findProp(paths::parse(path)); }

std::string mpcSlotName(int slot) { return "Mapping " + std::to_string(slot + 1); }

// The slot shows a set and the LED output's live lock does not hold it; else the sentence.
std::optional<std::string> mpcEditable(const StateTree& tree, const MappingStore& store, int slot) {
  if (store.activeSlug.empty()) return mpcSlotName(slot) + " holds no set";
  const Property* mode = mpcProp(tree, "led/mode");
  const Property* lock = mpcProp(tree, "led/liveLock");
  if (mode && std::isfinite(mode->fval) && schema::roundedValue(mode->fval) == 2 && (!lock || lock->fval >= 0.5f))
    return std::string("the live lock is on \xE2\x80\x94 switch the LED output to Setup, or turn the live lock off");
  return std::nullopt;
}

std::optional<std::string> mpcRowExists(const StateTree& tree, const MappingStore& store, int slot, int row) {
  if (row >= 0 && row < store.placementCount(tree)) return std::nullopt;
  return "no placement " + std::to_string(row) + " in " + mpcSlotName(slot);
}

Path mpcRowPath(int slot, int row, std::initializer_list<std::string_view> leaf) {
  Path p = schema::mappingPath(slot);
  p.push_back(Seg(keys::intern("fixtures")));
  p.push_back(Seg(keys::index(row)));
  for (std::string_view k : leaf) p.push_back(Seg(keys::intern(k)));
  return p;
}

bool mpcLocked(const StateTree& tree, int slot, int row) {
  const Property* p = tree.findProp(mpcRowPath(slot, row, {"locked"}));
  return p && p->fval >= 0.5f;
}

std::optional<std::string> mpcUnlocked(const StateTree& tree, int slot, int row) {
  if (!mpcLocked(tree, slot, row)) return std::nullopt;
  return "placement " + std::to_string(row) + " is locked";
}

void mpcWrite(StateTree& tree, const Path& path, float v) {
  if (!std::isfinite(v)) return;
  if (!tree.findProp(path)) tree.ensureProp(path, PropType::Float);
  tree.setFloat(path, v);
}

bool mpcFixtureInRig(const StateTree& tree, int id) {
  const Property* count = mpcProp(tree, "led/fixtures/count");
  const int n = count && std::isfinite(count->fval) ? std::clamp(schema::roundedValue(count->fval), 0, 100000) : 0;
  for (int i = 0; i < n; ++i) {
    const Property* p = mpcProp(tree, "led/fixtures/" + std::to_string(i) + "/id");
    if (p && std::isfinite(p->fval) && schema::roundedValue(p->fval) == id) return true;
  }
  return false;
}

// A number or a boolean as a value; false for anything else.
bool mpcValue(const Json& v, double& out) {
  if (v.is_boolean()) {
    out = v.get<bool>() ? 1.0 : 0.0;
    return true;
  }
  if (!v.is_number()) return false;
  out = v.get<double>();
  return true;
}

int mpcRound(double v) { return std::isfinite(v) ? int(std::lround(std::clamp(v, -2e9, 2e9))) : 0; }

// The editable leaves: the name given and the leaf written, and whether a lock refuses it.
struct MpcLeaf {
  const char* name;
  const char* first;
  const char* second;
  bool lockable;
};
constexpr MpcLeaf kMpcLeaves[] = {
    {"x", "x", nullptr, true},          {"y", "y", nullptr, true},
    {"rot", "rot", nullptr, true},      {"sx", "sx", nullptr, true},
    {"sy", "sy", nullptr, true},        {"mirror", "mirror", nullptr, true},
    {"sample", "sample", nullptr, false}, {"sampleX", "sampleX", nullptr, false},
    {"sampleY", "sampleY", nullptr, false}, {"unwrap", "unwrap", nullptr, false},
    {"uvX", "uv", "x", false},          {"uv/x", "uv", "x", false},
    {"uvY", "uv", "y", false},          {"uv/y", "uv", "y", false},
    {"uvW", "uv", "w", false},          {"uv/w", "uv", "w", false},
    {"uvH", "uv", "h", false},          {"uv/h", "uv", "h", false},
    {"locked", "locked", nullptr, false}, {"hidden", "hidden", nullptr, false},
    {"enabled", "enabled", nullptr, false}, {"opacity", "opacity", nullptr, false},
    {"deck", "deck", nullptr, false},   {"fit", "fit", nullptr, false},
    {"fixture", "fixture", nullptr, false},
};

}  // namespace

void MappingLogic::describePlacementCommands(Commands& set, const IntArg& slotArg) {
  const FloatArg fixtureId = set.addFloatArg("mappingFixtureId", 0.f, 1000000000.f, 0.f);
  const FloatArg fixtureIndex = set.addFloatArg("mappingFixtureIndex", -1.f, 10000.f, 0.f);
  const TextArg fixtureIndices = set.addTextArg("mappingFixtureIndices");
  const FloatArg fixtureFrom = set.addFloatArg("mappingFixtureFrom", 0.f, 10000.f, 0.f);
  const FloatArg fixtureTo = set.addFloatArg("mappingFixtureTo", 0.f, 10000.f, 0.f);
  const FloatArg parentArg = set.addFloatArg("mappingParent", 0.f, 1000000000.f, 0.f);
  const IntArg keepPlace = set.addIntArg("mappingKeepPlace", 0, 1, 1);
  const IntArg toSlot = set.addIntArg("mappingToSlot", -1, 7, -1);
  const FloatArg xArg = set.addFloatArg("mappingX", -100000.f, 100000.f, 0.f);
  const FloatArg yArg = set.addFloatArg("mappingY", -100000.f, 100000.f, 0.f);
  const FloatArg rotArg = set.addFloatArg("mappingRot", -3600.f, 3600.f, 0.f);
  const FloatArg sxArg = set.addFloatArg("mappingSx", -100000.f, 100000.f, 1.f);
  const FloatArg syArg = set.addFloatArg("mappingSy", -100000.f, 100000.f, 1.f);
  const IntArg mirrorArg = set.addIntArg("mappingMirror", 0, 1, 0);
  const TextArg placementsArg = set.addTextArg("mappingPlacements");
  const TextArg editsArg = set.addTextArg("mappingEdits");
  const TextArg created = set.addTextArg("mappingFixtureCreated");
  const TextArg result = set.addTextArg("mappingResult");

  struct Ctx {
    MappingLogic& self;
    StateTree& tree;
    int slot;
    MappingStore& store;
  };
  auto context = [slotArg](MappingLogic& self, LogicCtx& ctx) {
    const int slot = slotArg.get(*ctx.tree);
    return Ctx{self, *ctx.tree, slot, self.store(slot)};
  };
  auto take = [](const TextArg& arg, StateTree& tree) {
    std::string text = arg.get(tree);
    arg.set(tree, "");
    return text;
  };
  // Writes the answer; true when the command may go on.
  auto answer = [result](StateTree& tree, const std::optional<std::string>& refusal) {
    if (refusal) result.set(tree, *refusal);
    return !refusal;
  };
  auto done = [result](StateTree& tree, bool rounded) { result.set(tree, rounded ? "rounded" : ""); };
  auto place = [=](const StateTree& tree) {
    Placement p;
    p.x = xArg.get(tree), p.y = yArg.get(tree), p.rot = rotArg.get(tree);
    p.sx = sxArg.get(tree), p.sy = syArg.get(tree);
    p.mirror = mirrorArg.getRaw(tree) != 0;
    return p;
  };
  // The taken list text after the editable check, parsed (discarded when not JSON); false when refused.
  auto takeList = [=](const TextArg& arg, Ctx& c, Json& list) {
    std::string text = take(arg, c.tree);
    if (!answer(c.tree, mpcEditable(c.tree, c.store, c.slot))) return false;
    list = Json::parse(text.empty() ? std::string("[]") : text, nullptr, false);
    return true;
  };

  set.add("mappingFixtureAdd", [=](MappingLogic& self, LogicCtx& lc) {
    Ctx c = context(self, lc);
    const std::string text = take(placementsArg, c.tree);
    if (!answer(c.tree, mpcEditable(c.tree, c.store, c.slot))) return;
    const Property* rig = mpcProp(c.tree, "led/rig");
    if (!rig || rig->sval.empty()) {
      result.set(c.tree, "no LED rig attached \xE2\x80\x94 make one in LED Rig Management");
      return;
    }
    std::vector<std::pair<int, Placement>> wanted;
    if (text.empty()) {
      wanted.emplace_back(fixtureId.getRounded(c.tree), place(c.tree));
    } else {
      const Json list = Json::parse(text, nullptr, false);
      if (list.is_discarded() || !list.is_array()) {
        result.set(c.tree, "mappingPlacements must be a JSON array of [fixtureId, x, y, rot, sx, sy]");
        return;
      }
      for (const Json& e : list) {
        double v[7] = {0, 0, 0, 0, 1, 1, 0};
        bool ok = e.is_array() && (e.size() == 6 || e.size() == 7);
        for (std::size_t k = 0; ok && k < e.size(); ++k) ok = mpcValue(e[k], v[k]);
        if (!ok) {
          result.set(c.tree, "a placement is [fixtureId, x, y, rot, sx, sy, mirror?]");
          return;
        }
        Placement p{v[1], v[2], v[3], v[4], v[5], false};
        p.mirror = e.size() == 7 && (e[6].is_boolean() ? e[6].get<bool>() : !(v[6] == 0.0));
        wanted.emplace_back(mpcRound(v[0]), p);
      }
    }
    for (const auto& [id, p] : wanted)
      if (!mpcFixtureInRig(c.tree, id)) {
        result.set(c.tree, "the rig has no fixture with id " + std::to_string(id));
        return;
      }
    if (c.store.placementCount(c.tree) + int(wanted.size()) > kMaxPlacements) {
      result.set(c.tree, mpcSlotName(c.slot) + " would pass 256 placements");
      return;
    }
    const int parent = parentArg.getRounded(c.tree);
    SliceRect rect;
    if (parent != 0 && c.store.sliceRectById(c.tree, parent, rect) < 0) {
      result.set(c.tree, mpcSlotName(c.slot) + " has no slice with id " + std::to_string(parent));
      return;
    }
    const bool keep = keepPlace.getRaw(c.tree) != 0;
    bool rounded = false;
    Json docs = Json::array();
    for (const auto& [id, given] : wanted) {
      Json doc = c.store.newPlacement(id);
      Placement p = given;
      if (parent != 0 && keep) {
        const SolvedPlacement solved = standaloneToChild(given, c.store.pxPerMetre(c.tree), rect);
        rounded = rounded || solved.rounded;
        p = solved.placement;
      }
      MappingStore::writePlace(doc, p);
      setDocPropFval(doc, "parent", float(parent));
      docs.push_back(std::move(doc));
    }
    const int first = docs.empty() ? -1 : c.store.insertPlacements(c.tree, docs, -1);
    created.set(c.tree, first >= 0 ? std::to_string(first) : std::string());
    done(c.tree, rounded);
  });
  set.add("mappingFixtureRemove", [=](MappingLogic& self, LogicCtx& lc) {
    Ctx c = context(self, lc);
    const int row = fixtureIndex.getRounded(c.tree);
    if (!answer(c.tree, mpcEditable(c.tree, c.store, c.slot)) || !answer(c.tree, mpcRowExists(c.tree, c.store, c.slot, row)))
      return;
    c.store.removePlacements(c.tree, {row});
    done(c.tree, false);
  });
  set.add("mappingFixturesRemove", [=](MappingLogic& self, LogicCtx& lc) {
    Ctx c = context(self, lc);
    if (!answer(c.tree, mpcEditable(c.tree, c.store, c.slot))) return;
    const bool removed = c.store.removePlacements(c.tree, parseSliceIndices(fixtureIndices.get(c.tree)));
    result.set(c.tree, removed ? "" : "no such placements");
  });
  set.add("mappingFixtureDuplicate", [=](MappingLogic& self, LogicCtx& lc) {
    Ctx c = context(self, lc);
    const int row = fixtureIndex.getRounded(c.tree);
    if (!answer(c.tree, mpcEditable(c.tree, c.store, c.slot)) || !answer(c.tree, mpcRowExists(c.tree, c.store, c.slot, row)))
      return;
    const int copy = c.store.duplicatePlacement(c.tree, row);
    created.set(c.tree, copy >= 0 ? std::to_string(copy) : std::string());
    result.set(c.tree, copy >= 0 ? "" : mpcSlotName(c.slot) + " is full");
  });
  set.add("mappingFixturePlace", [=](MappingLogic& self, LogicCtx& lc) {
    Ctx c = context(self, lc);
    const int row = fixtureIndex.getRounded(c.tree);
    if (!answer(c.tree, mpcEditable(c.tree, c.store, c.slot)) ||
        !answer(c.tree, mpcRowExists(c.tree, c.store, c.slot, row)) || !answer(c.tree, mpcUnlocked(c.tree, c.slot, row)))
      return;
    const Placement p = place(c.tree);
    mpcWrite(c.tree, mpcRowPath(c.slot, row, {"x"}), float(p.x));
    mpcWrite(c.tree, mpcRowPath(c.slot, row, {"y"}), float(p.y));
    mpcWrite(c.tree, mpcRowPath(c.slot, row, {"rot"}), float(p.rot));
    mpcWrite(c.tree, mpcRowPath(c.slot, row, {"sx"}), float(p.sx));
    mpcWrite(c.tree, mpcRowPath(c.slot, row, {"sy"}), float(p.sy));
    mpcWrite(c.tree, mpcRowPath(c.slot, row, {"mirror"}), p.mirror ? 1.f : 0.f);
    done(c.tree, false);
  });
  set.add("mappingFixturePlaceMany", [=](MappingLogic& self, LogicCtx& lc) {
    Ctx c = context(self, lc);
    Json list;
    if (!takeList(placementsArg, c, list)) return;
    if (list.is_discarded() || !list.is_array()) {
      result.set(c.tree, "mappingPlacements must be a JSON array of [row, x, y, rot, sx, sy]");
      return;
    }
    for (const Json& e : list) {
      bool ok = e.is_array() && e.size() == 6;
      for (std::size_t k = 0; ok && k < 6; ++k) ok = e[k].is_number();
      if (!ok) {
        result.set(c.tree, "a placement is [row, x, y, rot, sx, sy]");
        return;
      }
      const int row = mpcRound(e[0].get<double>());
      if (!answer(c.tree, mpcRowExists(c.tree, c.store, c.slot, row)) || !answer(c.tree, mpcUnlocked(c.tree, c.slot, row)))
        return;
    }
    static constexpr const char* kLeaves[5] = {"x", "y", "rot", "sx", "sy"};
    for (const Json& e : list) {
      const int row = mpcRound(e[0].get<double>());
      for (std::size_t k = 0; k < 5; ++k)
        mpcWrite(c.tree, mpcRowPath(c.slot, row, {kLeaves[k]}), float(e[k + 1].get<double>()));
    }
    done(c.tree, false);
  });
  set.add("mappingFixtureParent", [=](MappingLogic& self, LogicCtx& lc) {
    Ctx c = context(self, lc);
    const int row = fixtureIndex.getRounded(c.tree);
    if (!answer(c.tree, mpcEditable(c.tree, c.store, c.slot)) || !answer(c.tree, mpcRowExists(c.tree, c.store, c.slot, row)))
      return;
    const int parent = parentArg.getRounded(c.tree);
    bool rounded = false;
    if (!c.store.setPlacementParent(c.tree, row, parent, keepPlace.getRaw(c.tree) != 0, rounded)) {
      result.set(c.tree, mpcSlotName(c.slot) + " has no slice with id " + std::to_string(parent));
      return;
    }
    done(c.tree, rounded);
  });
  set.add("mappingFixtureMove", [=](MappingLogic& self, LogicCtx& lc) {
    Ctx c = context(self, lc);
    const int target = toSlot.getRaw(c.tree);
    if (target != -1) c.tree.setFloat(toSlot.path, -1.f);
    const int from = fixtureFrom.getRounded(c.tree);
    if (!answer(c.tree, mpcEditable(c.tree, c.store, c.slot)) ||
        !answer(c.tree, mpcRowExists(c.tree, c.store, c.slot, from)))
      return;
    if (target <= -1 || target == c.slot) {
      const int to = fixtureTo.getRounded(c.tree);
      if (!answer(c.tree, mpcRowExists(c.tree, c.store, c.slot, to))) return;
      c.store.movePlacement(c.tree, from, to);
      done(c.tree, false);
      return;
    }
    if (target >= kMappingSlotCount) {
      result.set(c.tree, "no Mapping " + std::to_string(target + 1));
      return;
    }
    MappingStore& other = self.store(target);
    if (other.activeSlug.empty()) {
      result.set(c.tree, mpcSlotName(target) + " holds no set");
      return;
    }
    if (other.placementCount(c.tree) >= kMaxPlacements) {
      result.set(c.tree, mpcSlotName(target) + " is full");
      return;
    }
    bool rounded = false;
    Json doc = c.store.toStandalone(c.tree, c.store.placementsJson(c.tree)[std::size_t(from)], rounded);
    const int id = mpcRound(docFval(doc, "id"));
    setDocPropFval(doc, "id", 0.f);
    c.store.removePlacements(c.tree, {from});
    const int row = other.insertPlacements(c.tree, Json::array({doc}), -1);
    if (id > 0 && row >= 0) {
      Path parked = schema::mappingPath(c.slot);
      parked.push_back(Seg(keys::intern("fixtures")));
      parked.push_back(Seg(keys::intern("removed" + std::to_string(id))));
      c.tree.retargetPaths({{parked, mpcRowPath(target, row, {})}});
    }
    created.set(c.tree, row >= 0 ? std::to_string(row) : std::string());
    done(c.tree, rounded);
  });
  set.add("mappingFixtureEdit", [=](MappingLogic& self, LogicCtx& lc) {
    Ctx c = context(self, lc);
    Json list;
    if (!takeList(editsArg, c, list)) return;
    if (list.is_discarded() || !list.is_array() || list.empty()) {
      result.set(c.tree, "mappingEdits must be a JSON array of [row, \"leaf\", value]");
      return;
    }
    std::vector<std::pair<Path, float>> writes;
    for (const Json& e : list) {
      long long row = 0;
      double value = 0;
      if (!e.is_array() || e.size() != 3 || !docInteger(e[0], row) || !e[1].is_string() || !mpcValue(e[2], value)) {
        result.set(c.tree, "mappingEdits: each edit is [row, \"leaf\", value]");
        return;
      }
      const int r = int(std::clamp<long long>(row, -1, 1 << 20));
      if (!answer(c.tree, mpcRowExists(c.tree, c.store, c.slot, r))) return;
      const std::string name = e[1].get<std::string>();
      const MpcLeaf* leaf = nullptr;
      for (const MpcLeaf& l : kMpcLeaves)
        if (name == l.name) leaf = &l;
      if (!leaf) {
        result.set(c.tree, "mappingEdits: '" + name + "' is not an editable placement leaf");
        return;
      }
      if (leaf->lockable && !answer(c.tree, mpcUnlocked(c.tree, c.slot, r))) return;
      writes.emplace_back(leaf->second ? mpcRowPath(c.slot, r, {leaf->first, leaf->second})
                                       : mpcRowPath(c.slot, r, {leaf->first}),
                          float(value));
    }
    for (const auto& [path, value] : writes) mpcWrite(c.tree, path, value);
    done(c.tree, false);
  });
  set.add("mappingFixtureCopy", [=](MappingLogic& self, LogicCtx& lc) {
    Ctx c = context(self, lc);
    Json copied = c.store.copyPlacements(c.tree, parseSliceIndices(fixtureIndices.get(c.tree)));
    if (copied.empty()) return;
    *self.placementClipboard_ = std::move(copied);
    self.placementClipboardSlug_ = c.store.activeSlug;
  });
  set.add("mappingFixtureCut", [=](MappingLogic& self, LogicCtx& lc) {
    Ctx c = context(self, lc);
    if (!answer(c.tree, mpcEditable(c.tree, c.store, c.slot))) return;
    const std::vector<int> rows = parseSliceIndices(fixtureIndices.get(c.tree));
    Json copied = c.store.copyPlacements(c.tree, rows);
    if (copied.empty()) return;
    *self.placementClipboard_ = std::move(copied);
    self.placementClipboardSlug_ = c.store.activeSlug;
    c.store.removePlacements(c.tree, rows);
    done(c.tree, false);
  });
  set.add("mappingFixturePaste", [=](MappingLogic& self, LogicCtx& lc) {
    Ctx c = context(self, lc);
    if (!answer(c.tree, mpcEditable(c.tree, c.store, c.slot))) return;
    const int pasted = c.store.pastePlacements(c.tree, *self.placementClipboard_, fixtureIndex.getRounded(c.tree),
                                               self.placementClipboardSlug_ == c.store.activeSlug);
    result.set(c.tree, pasted > 0 ? "" : "nothing to paste");
  });
}

}  // namespace ovrak::mapping
