// A protocol's map sets: which sections a set holds, the payload format and
// how a loaded set is merged into the tree. Application thread only.
#include "ovrak/protocols/ProtocolStore.h"

#include <algorithm>
#include <cmath>
#include <iostream>

#include <nlohmann/json.hpp>

#include "ovrak/Binds.h"
#include "ovrak/protocols/ProtocolBase.h"
#include "TreeFields.h"

namespace ovrak::protocols {
namespace {

using Json = nlohmann::json;

bool contains(const std::vector<Seg>& list, KeyId key) {
  return std::any_of(list.begin(), list.end(), [key](Seg s) { return s.key == key; });
}

// The persisted fields present on the node, in list order.
Json fieldsOf(const StateNode& node, const std::vector<Seg>& persisted) {
  Json out = Json::object();
  for (Seg key : persisted) {
    const Property* p = node.prop(key.key);
    if (!p) continue;
    if (p->type == PropType::Text) out[keys::nameOf(key.key)] = p->sval;
    else out[keys::nameOf(key.key)] = p->fval;
  }
  return out;
}

// Applies the object's values to the node's declared, persisted, lasting
// fields; values of the wrong JSON type are ignored, numbers are clamped.
void applyFields(StateNode& node, const Json& object, const std::vector<Seg>& persisted) {
  if (!object.is_object()) return;
  for (auto& [key, prop] : node.props) {
    if (prop.transient || !contains(persisted, key)) continue;
    auto it = object.find(keys::nameOf(key));
    if (it == object.end()) continue;
    if (prop.type == PropType::Text) {
      if (it->is_string()) prop.sval = it->get<std::string>();
      continue;
    }
    if (prop.type == PropType::Bool) {
      if (it->is_boolean()) prop.fval = it->get<bool>() ? 1.f : 0.f;
      else if (it->is_number()) prop.fval = it->get<double>() >= 0.5 ? 1.f : 0.f;
      continue;
    }
    if (!it->is_number()) continue;
    float v = static_cast<float>(it->get<double>());
    if (!std::isfinite(v)) continue;
    if (prop.maxValue > prop.minValue) v = std::clamp(v, prop.minValue, prop.maxValue);
    if (prop.type == PropType::Option) {
      const int count = prop.optionNames ? static_cast<int>(prop.optionNames->size()) : 0;
      v = static_cast<float>(std::clamp(rounded(v), 0, std::max(0, count - 1)));
    } else if (prop.type == PropType::Int) {
      v = static_cast<float>(rounded(v));
    }
    prop.fval = v;
  }
}

std::string textOf(const Json& object, const char* key) {
  auto it = object.find(key);
  return it != object.end() && it->is_string() ? it->get<std::string>() : std::string();
}

bool holdsKeys(const Json& element, const std::vector<Seg>& required) {
  if (!element.is_object()) return false;
  auto node = element.find("node");
  if (node == element.end() || !node->is_object()) return false;
  for (Seg k : required)
    if (!node->contains(keys::nameOf(k.key))) return false;
  return true;
}

}  // namespace

ProtocolStore::ProtocolStore(ProtocolBase& p)
    : NamedSetStore(std::string(p.descriptor.displayName) + " set", 3),
      protocol(&p),
      mapsPath(p.sectionPath("maps")),
      sendsPath(p.descriptor.hasSends ? p.sectionPath("sends") : Path{}),
      activePath(p.sectionPath("activeSet")) {
  oldestFormatVersion = 2;
}

std::vector<Path> ProtocolStore::ownedPaths() const {
  if (sendsPath.empty()) return {mapsPath};
  return {mapsPath, sendsPath};
}

std::string ProtocolStore::kind() const { return protocol->name(); }

NamedSetStore::Json ProtocolStore::payloadJson(const StateTree& tree) const {
  Json payload = Json::object();
  Json endpoints = Json::array();
  if (const StateNode* node = tree.findNode(protocol->endpointsSection)) {
    const std::vector<Seg> persisted = protocol->endpointFieldKeys();
    for (const auto& [key, endpoint] : node->children) {
      if (protocol->descriptor.numberedEndpoints) {
        const Property* o = endpoint.prop(keys::intern("ordinal"));
        if (!o || rounded(o->fval) < 1) continue;
      }
      Json e = fieldsOf(endpoint, persisted);
      e["slug"] = keys::nameOf(key);
      endpoints.push_back(std::move(e));
    }
  }
  payload["endpoints"] = std::move(endpoints);
  Json maps = Json::array();
  if (const StateNode* node = tree.findNode(mapsPath)) {
    const std::vector<Seg> persisted = protocol->mapFieldKeys();
    for (const auto& [key, map] : node->children) {
      Json m{{"id", keys::nameOf(key)}, {"node", fieldsOf(map, persisted)}};
      auto records = bindRecords.find(keys::nameOf(key));
      if (records != bindRecords.end() && !records->second.empty()) {
        Json binds = Json::array();
        for (const BindRecord& r : records->second) binds.push_back(r.path);
        m["binds"] = std::move(binds);
      }
      maps.push_back(std::move(m));
    }
  }
  payload["maps"] = std::move(maps);
  if (!sendsPath.empty()) {
    Json sends = Json::array();
    if (const StateNode* node = tree.findNode(sendsPath)) {
      const std::vector<Seg> persisted = protocol->sendFieldKeys();
      for (const auto& [key, send] : node->children)
        sends.push_back(Json{{"id", keys::nameOf(key)}, {"node", fieldsOf(send, persisted)}});
    }
    payload["sends"] = std::move(sends);
  }
  return payload;
}

void ProtocolStore::applyPayload(StateTree& tree, Json& document, bool restoring) {
  Json sends;
  if (!sendsPath.empty()) {
    auto it = document.find("sends");
    // A set without sends keeps the sends the tree holds now.
    sends = it != document.end() && it->is_array() ? *it : payloadJson(tree)["sends"];
  }
  unload(tree);

  auto endpoints = document.find("endpoints");
  if (endpoints != document.end() && endpoints->is_array()) {
    const Path endpointsPath = protocol->endpointsSection;
    const std::vector<Seg> persisted = protocol->endpointFieldKeys();
    const KeyId nameKey = keys::intern("name");
    const KeyId ordinalKey = keys::intern("ordinal");
    NodeEditScope scope(tree, endpointsPath);
    scope.changed = true;
    StateNode& section = scope.node();
    for (const Json& e : *endpoints) {
      if (!e.is_object()) continue;
      const std::string slug = textOf(e, "slug");
      const std::string endpointName = textOf(e, "name");
      if (slug.empty()) continue;
      StateNode* found = nullptr;
      if (auto key = keys::find(slug)) found = section.child(*key);
      if (!found && !endpointName.empty()) {
        int matches = 0;
        StateNode* match = nullptr;
        for (auto& [k, child] : section.children) {
          const Property* n = child.prop(nameKey);
          if (n && n->sval == endpointName) ++matches, match = &child;
        }
        if (matches == 1) found = match;
      }
      if (found) {
        auto ordinal = e.find("ordinal");
        Property* o = found->prop(ordinalKey);
        if (protocol->descriptor.numberedEndpoints && o && ordinal != e.end() && ordinal->is_number())
          o->fval = std::clamp(static_cast<float>(rounded(ordinal->get<float>())), 0.f, 8.f);
        continue;
      }
      StateNode& created = section.ensureChild(keys::intern(slug));
      protocol->declareEndpointFields(created, true);
      applyFields(created, e, persisted);
      field(created, "present", PropType::Bool).fval = 0.f;
    }
  }

  auto maps = document.find("maps");
  if (maps != document.end() && maps->is_array()) {
    const std::vector<Seg> persisted = protocol->mapFieldKeys();
    NodeEditScope scope(tree, mapsPath);
    scope.changed = true;
    for (const Json& m : *maps) {
      if (!m.is_object()) continue;
      const std::string id = textOf(m, "id");
      if (id.size() < 2 || id[0] != protocol->descriptor.idLetter) continue;
      StateNode& map = scope.node().ensureChild(keys::intern(id));
      protocol->declareMapFields(map);
      auto node = m.find("node");
      if (node != m.end()) applyFields(map, *node, persisted);
      const Property* target = map.prop(keys::intern("target"));
      if (target && !target->sval.empty()) continue;
      std::vector<std::string> candidates;
      auto binds = m.find("binds");
      if (binds != m.end() && binds->is_array()) {
        for (const Json& b : *binds)
          if (b.is_string() && !b.get<std::string>().empty()) candidates.push_back(b.get<std::string>());
      } else if (std::string old = textOf(m, "target"); !old.empty()) {
        candidates.push_back(old);
      }
      std::vector<BindRecord>& records = bindRecords[id];
      for (std::string& c : candidates) {
        // A trigger or an indirect target is named by the map's target text.
        if (const std::optional<Path> path = paths::find(c); path && ProtocolBase::needsTargetText(tree, *path)) {
          field(map, "target", PropType::Text).sval = c;
          break;
        }
        const bool known = std::any_of(records.begin(), records.end(), [&](const BindRecord& r) { return r.path == c; });
        if (!known) records.push_back({std::move(c), false});
      }
      if (records.empty()) bindRecords.erase(id);
    }
  }

  if (!sendsPath.empty() && sends.is_array()) {
    const std::vector<Seg> persisted = protocol->sendFieldKeys();
    NodeEditScope scope(tree, sendsPath);
    scope.changed = true;
    for (const Json& s : sends) {
      if (!s.is_object()) continue;
      const std::string id = textOf(s, "id");
      if (id.size() < 2 || id[0] != 's') continue;
      StateNode& send = scope.node().ensureChild(keys::intern(id));
      protocol->declareSendFields(send);
      auto node = s.find("node");
      if (node != s.end()) applyFields(send, *node, persisted);
    }
  }
  rebind(tree, restoring ? 1 : 0, {});
}

void ProtocolStore::resetPayload(StateTree& tree) {
  unload(tree);
  rebind(tree, 0, {});
}

void ProtocolStore::unload(StateTree& tree) {
  protocol->clearCaches();
  for (const Path& section : ownedPaths()) {
    NodeEditScope scope(tree, section);
    scope.changed = true;
    scope.node().children.clear();
  }
  bindRecords.clear();
  unboundPaths.clear();
}

void ProtocolStore::tick(StateTree& tree, double now) {
  // The records move only with the class's binds or the tree's shape: value
  // edits and other classes' binds leave them as they were, so most ticks walk
  // nothing. A Hard bind refuses a waiting record, so its going counts too.
  const BindClass cls = static_cast<BindClass>(protocol->descriptor.bindClass);
  if (tree.bindsMoved(synced_, cls) || tree.bindsMoved(syncedHard_, BindClass::Hard) || !unboundPaths.empty()) {
    syncBinds(tree);
    synced_ = tree.bindMark(cls);
    syncedHard_ = tree.bindMark(BindClass::Hard);
  }
  NamedSetStore::tick(tree, now);
}

void ProtocolStore::showLoaded(StateTree& tree, const std::vector<Path>& showPaths) { rebind(tree, 2, showPaths); }

std::string ProtocolStore::outText(const std::string& id) const { return mapsPrefix_ + id + "/out"; }

void ProtocolStore::walkNode(const StateNode& node, bool top) {
  const std::size_t slot = std::size_t(protocol->descriptor.bindClass);
  for (const auto& [key, prop] : node.props) {
    const PathId bound = prop.binds[slot];
    if (!bound) continue;
    const std::string& text = PathId::text(bound);
    if (text.compare(0, mapsPrefix_.size() - 1, mapsPrefix_, 0, mapsPrefix_.size() - 1) != 0) continue;
    walkAt_.push_back(Seg(key));
    // protocols/<kind>/maps/<id>/out of a map that exists
    std::string id;
    if (text.size() > mapsPrefix_.size() + 4 && text.compare(0, mapsPrefix_.size(), mapsPrefix_) == 0 &&
        text.compare(text.size() - 4, 4, "/out") == 0) {
      id = text.substr(mapsPrefix_.size(), text.size() - mapsPrefix_.size() - 4);
      const StateNode* maps = id.find('/') == std::string::npos ? walkMaps_ : nullptr;
      const auto mapKey = maps ? keys::find(id) : std::nullopt;
      if (!mapKey || !maps->child(*mapKey)) id.clear();
    }
    if (id.empty()) dangling_.push_back(walkAt_);
    else current_.push_back({paths::toText(walkAt_), std::move(id)});
    walkAt_.pop_back();
  }
  static const KeyId presets = keys::intern("presets");
  static const KeyId liveShelf = keys::intern("liveShelf");
  for (const auto& [key, child] : node.children) {
    if ((top && key == presets) || key == liveShelf) continue;
    walkAt_.push_back(Seg(key));
    walkNode(child, false);
    walkAt_.pop_back();
  }
}

void ProtocolStore::bindWalk(const StateTree& tree) {
  if (mapsPrefix_.empty()) mapsPrefix_ = paths::toText(mapsPath) + "/";
  current_.clear();
  dangling_.clear();
  walkAt_.clear();
  walkMaps_ = tree.findNode(mapsPath);
  walkNode(tree.root, true);
}

bool ProtocolStore::tryBind(StateTree& tree, const std::string& path, const std::string& id) const {
  const std::optional<Path> at = paths::find(path);
  const Property* prop = at ? tree.findProp(*at) : nullptr;
  if (!prop || !prop->bindable || prop->type == PropType::Trigger ||
      prop->binds[std::size_t(BindClass::Hard)])
    return false;
  const BindClass cls = static_cast<BindClass>(protocol->descriptor.bindClass);
  const PathId source = PathId::fromText(outText(id));
  return prop->binds[std::size_t(cls)] == source || tree.bindAs(*at, source, cls);
}

void ProtocolStore::syncBinds(StateTree& tree) {
  bindWalk(tree);
  const BindClass cls = static_cast<BindClass>(protocol->descriptor.bindClass);
  for (const Path& p : dangling_) tree.unbind(p, cls);
  bool changed = !dangling_.empty();
  const StateNode* maps = tree.findNode(mapsPath);
  auto currentOf = [&](const std::string& path) -> CurrentBind* {
    for (CurrentBind& c : current_)
      if (c.path == path) return &c;
    return nullptr;
  };
  for (auto it = bindRecords.begin(); it != bindRecords.end();) {
    const auto mapKey = maps ? keys::find(it->first) : std::nullopt;
    if (!mapKey || !maps->child(*mapKey)) {
      it = bindRecords.erase(it);
      changed = true;
      continue;
    }
    std::vector<BindRecord>& records = it->second;
    for (auto r = records.begin(); r != records.end();) {
      CurrentBind* now = currentOf(r->path);
      const bool unbound = std::find(unboundPaths.begin(), unboundPaths.end(), r->path) != unboundPaths.end();
      if (now && now->id == it->first) {
        now->consumed = true;
        if (!r->bound) changed = true;
        r->bound = true;
      } else if (now || unbound) {
        r = records.erase(r);
        changed = true;
        continue;
      } else {
        const bool bound = tryBind(tree, r->path, it->first);
        if (bound != r->bound) changed = true;
        r->bound = bound;
      }
      ++r;
    }
    ++it;
  }
  for (CurrentBind& c : current_) {
    if (c.consumed) continue;
    bindRecords[c.id].push_back({c.path, true});
    changed = true;
  }
  unboundPaths.clear();
  if (changed) publishMissing(tree);
}

void ProtocolStore::rebind(StateTree& tree, int mode, const std::vector<Path>& under) {
  bindWalk(tree);
  if (mode != 0) {
    for (CurrentBind& c : current_) {
      if (mode == 2) {
        const std::optional<Path> at = paths::find(c.path);
        const bool inside = at && std::any_of(under.begin(), under.end(), [&](const Path& u) {
                              return at->size() >= u.size() && std::equal(u.begin(), u.end(), at->begin());
                            });
        if (!inside) continue;
      }
      std::vector<BindRecord>& records = bindRecords[c.id];
      if (std::none_of(records.begin(), records.end(), [&](const BindRecord& r) { return r.path == c.path; }))
        records.push_back({c.path, false});
    }
  }
  const BindClass cls = static_cast<BindClass>(protocol->descriptor.bindClass);
  for (const CurrentBind& c : current_)
    if (const std::optional<Path> at = paths::find(c.path)) tree.unbind(*at, cls);
  for (const Path& p : dangling_) tree.unbind(p, cls);
  const StateNode* maps = tree.findNode(mapsPath);
  for (auto it = bindRecords.begin(); it != bindRecords.end();) {
    const auto mapKey = maps ? keys::find(it->first) : std::nullopt;
    if (!mapKey || !maps->child(*mapKey)) {
      it = bindRecords.erase(it);
      continue;
    }
    for (BindRecord& r : it->second) r.bound = tryBind(tree, r.path, it->first);
    ++it;
  }
  unboundPaths.clear();
  publishMissing(tree);
}

void ProtocolStore::publishMissing(StateTree& tree) const {
  const StateNode* maps = tree.findNode(mapsPath);
  if (!maps) return;
  const auto missingKey = keys::find("missing");
  if (!missingKey) return;
  for (const auto& [key, map] : maps->children) {
    const Property* field = map.prop(*missingKey);
    if (!field) continue;
    std::string text;
    if (auto it = bindRecords.find(std::string(keys::nameOf(key))); it != bindRecords.end())
      for (const BindRecord& r : it->second)
        if (!r.bound) text += (text.empty() ? "" : "\n") + r.path;
    if (text == field->sval) continue;
    Path at = mapsPath;
    at.push_back(Seg(key));
    at.push_back(Seg(*missingKey));
    tree.setText(at, text);
  }
}

void ProtocolStore::deleteMap(StateTree& tree, const std::string& id) {
  bindRecords.erase(id);
  const auto key = keys::find(id);
  StateNode* maps = tree.findNode(mapsPath);
  if (!key || !maps || !maps->child(*key)) return;
  {
    NodeEditScope scope(tree, mapsPath);
    scope.changed = true;
    const Seg seg(*key);
    scope.node().removeKey(PathView(&seg, 1));
  }
  std::cout << name << ": deleted mapping '" << id << "'" << std::endl;
}

bool ProtocolStore::acceptsDocument(const Json& document) const {
  if (!document.is_object() || document.contains("root") || document.contains("slices")) return false;
  auto maps = document.find("maps");
  if (maps == document.end() || !maps->is_array()) return false;
  for (const Json& m : *maps)
    if (!holdsKeys(m, protocol->mapInputKeys())) return false;
  auto sends = document.find("sends");
  if (sends == document.end()) return true;
  if (!sends->is_array()) return false;
  if (sends->empty()) return true;
  if (sendsPath.empty()) return false;
  const std::vector<Seg> required = protocol->sendFieldKeys();
  for (const Json& s : *sends)
    if (!holdsKeys(s, required)) return false;
  return true;
}

}  // namespace ovrak::protocols
