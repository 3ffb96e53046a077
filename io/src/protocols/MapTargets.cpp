// How a map reaches its targets: ordinary props follow its bound "out",
// triggers and indirect paths are named by its "target" text. Learning,
// assigning, claiming and removing maps. Application thread only.
#include <algorithm>
#include <optional>

#include "ovrak/Binds.h"
#include "ovrak/ProtocolHost.h"
#include "ovrak/StateTree.h"
#include "ovrak/UiEdit.h"
#include "ovrak/schema/SlotIds.h"
#include "ovrak/protocols/ProtocolBase.h"
#include "ovrak/protocols/ProtocolSet.h"
#include "../TreeFields.h"

namespace ovrak::protocols {
namespace {

// Props before children, children in order, depth first.
bool mapTargetsFind(const StateNode& node, Path& at, std::size_t slot, PathId source, Path& out) {
  for (const auto& [key, prop] : node.props) {
    if (prop.binds[slot] == source) {
      out = at;
      out.push_back(Seg(key));
      return true;
    }
  }
  for (const auto& [key, child] : node.children) {
    at.push_back(Seg(key));
    const bool found = mapTargetsFind(child, at, slot, source, out);
    at.pop_back();
    if (found) return true;
  }
  return false;
}

void mapTargetsCollect(const StateNode& node, Path& at, std::size_t slot, PathId source, std::vector<Path>& out) {
  for (const auto& [key, prop] : node.props) {
    if (prop.binds[slot] == source) {
      out.push_back(at);
      out.back().push_back(Seg(key));
    }
  }
  for (const auto& [key, child] : node.children) {
    at.push_back(Seg(key));
    mapTargetsCollect(child, at, slot, source, out);
    at.pop_back();
  }
}

// The PathId of maps/<id>/out, without interning anything new.
std::optional<PathId> mapTargetsOutId(PathView maps, const std::string& mapId) {
  const auto key = keys::find(mapId);
  const auto out = keys::find("out");
  if (!key || !out) return std::nullopt;
  Path p(maps.begin(), maps.end());
  p.push_back(Seg(*key));
  p.push_back(Seg(*out));
  return PathId::find(p);
}

bool mapTargetsSlotOk(int bindClass) { return bindClass >= 0 && bindClass < kBindSlots; }

}  // namespace

bool ProtocolBase::isIndirectTarget(PathView path) {
  int generatorSlot = 0;
  KeyId param = 0;
  if (schema::parseParamValuePath(path, generatorSlot, param)) return true;
  if (path.size() != 4) return false;
  const int index = keys::indexOf(path[2].key);
  return keys::nameOf(path[0].key) == "macros" && keys::nameOf(path[1].key) == "sel" && index >= 0 &&
         index <= 7 && keys::nameOf(path[3].key) == "value";
}

bool ProtocolBase::needsTargetText(const StateTree& t, PathView path) {
  const Property* prop = t.findProp(path);
  return (prop && prop->type == PropType::Trigger) || isIndirectTarget(path);
}

TargetInfo ProtocolBase::findTargetDriver(PathView path) const {
  TargetInfo info;
  const Property* prop = tree->findProp(path);
  if ((prop && prop->type == PropType::Trigger) || isIndirectTarget(path)) {
    info.targetText = paths::toText(path);
    if (const StateNode* maps = tree->findNode(mapsPath)) {
      for (const auto& [key, map] : maps->children) {
        if (textField(map, "target") == info.targetText) {
          info.driver = TargetInfo::byMap;
          info.mapId = keys::nameOf(key);
          return info;
        }
      }
    }
    info.driver = TargetInfo::direct;
    info.targetClass = prop && prop->type == PropType::Trigger ? 2 : 0;
    return info;
  }
  if (prop && mapTargetsSlotOk(descriptor.bindClass)) {
    if (const PathId source = prop->binds[descriptor.bindClass]) {
      const Path& segs = PathId::entry(source).segs;
      const std::size_t n = mapsPath.size();
      if (segs.size() == n + 2 && std::equal(mapsPath.begin(), mapsPath.end(), segs.begin()) &&
          keys::nameOf(segs.back().key) == "out") {
        const StateNode* maps = tree->findNode(mapsPath);
        if (maps && maps->child(segs[n].key)) {
          info.driver = TargetInfo::byMap;
          info.mapId = keys::nameOf(segs[n].key);
          return info;
        }
      }
    }
  }
  info.driver = TargetInfo::unbound;
  info.targetClass = prop && (prop->type == PropType::Bool || prop->type == PropType::Option) ? 1 : 0;
  return info;
}

void ProtocolBase::assign(const std::string& mapId, const std::vector<Seg>& target) {
  const auto key = keys::find(mapId);
  const StateNode* maps = tree->findNode(mapsPath);
  if (!key || !maps || !maps->child(*key)) return;
  const Path map = under(mapsPath, mapId);
  const bool indirect = isIndirectTarget(target);
  tree->setText(under(map, "target"), indirect ? paths::toText(target) : std::string());
  if (!indirect) tree->bindAs(target, PathId::of(under(map, "out")), static_cast<BindClass>(descriptor.bindClass));
}

std::string ProtocolBase::learnInto(PathView target, const std::string& mapName,
                                    const std::function<void(const std::string&)>& fill) {
  const TargetInfo info = findTargetDriver(target);
  if (info.driver == TargetInfo::byMap) {
    const auto key = keys::find(info.mapId);
    const StateNode* maps = tree->findNode(mapsPath);
    if (key && maps && maps->child(*key)) {
      fill(info.mapId);
      claimInput(info.mapId);
    }
    return info.mapId;
  }
  const std::string id = newMap(mapName);
  const Path map = under(mapsPath, id);
  tree->setFloat(under(map, "mode"), static_cast<float>(defaultMode(info.targetClass)));
  fill(id);
  if (info.driver == TargetInfo::direct) tree->setText(under(map, "target"), info.targetText);
  else tree->bindAs(target, PathId::of(under(map, "out")), static_cast<BindClass>(descriptor.bindClass));
  claimInput(id);
  return id;
}

void ProtocolBase::relearnMap(const std::string& mapId, const std::function<void(const std::string&)>& fill) {
  const auto key = keys::find(mapId);
  const StateNode* maps = tree->findNode(mapsPath);
  if (!key || !maps || !maps->child(*key)) return;
  fill(mapId);
  claimInput(mapId);
}

void ProtocolBase::claimInput(const std::string& mapId) {
  const auto key = keys::find(mapId);
  const StateNode* maps = tree->findNode(mapsPath);
  const StateNode* claimed = key && maps ? maps->child(*key) : nullptr;
  if (!claimed || !hasInput(*claimed)) return;
  std::vector<std::string> others;
  for (const auto& [k, map] : maps->children) {
    if (k != *key && sameInput(*claimed, map)) others.push_back(keys::nameOf(k));
  }
  for (const std::string& other : others) removeMap(other);
}

void ProtocolBase::removeMap(const std::string& mapId) {
  if (mapId.empty()) return;
  unbindAllFrom(*tree, mapsPath, descriptor.bindClass, mapId);
  store.deleteMap(*tree, mapId);
  feedbackMemo.erase(mapId);
  forgetLight(lights, mapId);
  if (set) set->mapRemoved(*this, mapId);
}

bool ProtocolBase::findBoundTarget(const StateTree& t, PathView maps, int bindClass, const std::string& mapId,
                                   Path& out) {
  const auto source = mapTargetsOutId(maps, mapId);
  if (!source || !mapTargetsSlotOk(bindClass)) return false;
  Path at;
  return mapTargetsFind(t.root, at, static_cast<std::size_t>(bindClass), *source, out);
}

void ProtocolBase::unbindAllFrom(StateTree& t, PathView maps, int bindClass, const std::string& mapId) {
  const auto source = mapTargetsOutId(maps, mapId);
  if (!source || !mapTargetsSlotOk(bindClass)) return;
  std::vector<Path> bound;
  Path at;
  mapTargetsCollect(t.root, at, static_cast<std::size_t>(bindClass), *source, bound);
  for (const Path& p : bound) t.unbind(p, static_cast<BindClass>(bindClass));
}

float ProtocolBase::applyMapValue(StateNode& map, const std::string& mapId, const std::function<float(float)>& compute) {
  const KeyId outKey = keys::intern("out");
  const Property* out = map.prop(outKey);
  std::optional<Path> target;
  if (const std::string_view text = textField(map, "target"); !text.empty()) target = paths::find(text);
  const Property* targetProp = target ? tree->findProp(*target) : nullptr;
  const bool valueTarget = targetProp && targetProp->type != PropType::Trigger;
  const float current = valueTarget ? std::clamp(targetProp->fval, 0.f, 1.f) : out ? out->fval : 0.f;
  const float value = compute(current);
  if (valueTarget) {
    UiEdit edit;
    edit.kind = UiEditKind::setFloat;
    edit.path = *target;
    edit.value = value;
    host->applyEdit(edit);
  } else if (target && current < 0.5f && value >= 0.5f) {
    tree->fire(*target);
  }
  const bool outChanged = !out || out->fval != value;
  if (outChanged) {
    outPath.assign(mapsPath.begin(), mapsPath.end());
    outPath.push_back(Seg(keys::intern(mapId)));
    outPath.push_back(Seg(outKey));
    if (!tree->setFloat(outPath, value)) {
      // "out" is missing: declare it as the map's fields do, then write.
      declareMapFields(map);
      tree->setFloat(outPath, value);
    }
  }
  return value;
}

}  // namespace ovrak::protocols
