// Learn, find and assign: the set holds what is armed, each protocol offers
// its input messages here before applying them to its maps. Application
// thread only.
#include <algorithm>
#include <iostream>

#include "ovrak/ProtocolHost.h"
#include "ovrak/StateTree.h"
#include "ovrak/protocols/ProtocolBase.h"
#include "ovrak/protocols/ProtocolSet.h"
#include "../TreeFields.h"

namespace ovrak::protocols {
namespace {

const Path& learnStatePath(const char* group, const char* key) {
  // Five readouts, each built once.
  static const Path learnTarget{Seg(keys::intern("protocols")), Seg(keys::intern("learn")), Seg(keys::intern("target"))};
  static const Path learnProtocols{Seg(keys::intern("protocols")), Seg(keys::intern("learn")),
                                   Seg(keys::intern("protocols"))};
  static const Path learnMap{Seg(keys::intern("protocols")), Seg(keys::intern("learn")), Seg(keys::intern("map"))};
  static const Path findArmed{Seg(keys::intern("protocols")), Seg(keys::intern("find")), Seg(keys::intern("armed"))};
  static const Path findSerial{Seg(keys::intern("protocols")), Seg(keys::intern("find")), Seg(keys::intern("serial"))};
  static const Path findResult{Seg(keys::intern("protocols")), Seg(keys::intern("find")), Seg(keys::intern("result"))};
  const std::string_view g(group), k(key);
  if (g == "learn") return k == "target" ? learnTarget : k == "protocols" ? learnProtocols : learnMap;
  return k == "armed" ? findArmed : k == "serial" ? findSerial : findResult;
}

void learnSetText(StateTree& tree, const Path& path, const std::string& text) {
  const Property* p = tree.findProp(path);
  if (p && p->sval != text) tree.setText(path, text);
}

void learnSetNumber(StateTree& tree, const Path& path, float value) {
  const Property* p = tree.findProp(path);
  if (p && p->fval != value) tree.setFloat(path, value);
}

std::string_view learnTrimmed(std::string_view s) {
  while (!s.empty() && s.front() == ' ') s.remove_prefix(1);
  while (!s.empty() && s.back() == ' ') s.remove_suffix(1);
  return s;
}

}  // namespace

void ProtocolSet::describeShared(CommandSet<ProtocolSet>& s) {
  const TextArg learnPath = s.addTextArg("learnPath");
  const TextArg protocolsArg = s.addTextArg("learnProtocols");
  const TextArg assignProtocol = s.addTextArg("assignProtocol");
  const TextArg assignId = s.addTextArg("assignId");
  const TextArg assignPath = s.addTextArg("assignPath");

  s.add("learnArm", [learnPath, protocolsArg](ProtocolSet& set) {
    StateTree& tree = set.host->tree();
    const std::string text = learnPath.get(tree);
    const std::optional<Path> path = text.empty() ? std::nullopt : paths::find(text);
    if (path && tree.findProp(*path)) {
      set.learnTarget = *path;
      set.learnProtocols = protocolsArg.get(tree);
      set.pendingLearnMap.clear();
      set.publishLearnState();
      return;
    }
    if (set.learnTarget || !set.pendingLearnMap.empty()) {
      set.learnTarget.reset();
      set.learnProtocols.clear();
      set.pendingLearnMap.clear();
      set.publishLearnState();
    }
    if (!text.empty()) std::cerr << "protocols: learn target '" << text << "' names nothing\n";
  });
  s.add("learnDisarm", [](ProtocolSet& set) { set.disarm(); });
  s.add("findByInput", [](ProtocolSet& set) {
    set.findArmed = !set.findArmed;
    set.publishLearnState();
  });
  s.addWithArgs("assign", {assignProtocol.path, assignId.path, assignPath.path},
                [assignProtocol, assignId, assignPath](ProtocolSet& set, const FireArgs& args) {
                  const std::string kind = assignProtocol.fromFire(args);
                  Protocol* protocol = nullptr;
                  for (auto& p : set.protocols) {
                    if (kind == p->name()) protocol = p.get();
                  }
                  if (!protocol) return;
                  const std::string text = assignPath.fromFire(args);
                  const std::optional<Path> path = text.empty() ? std::nullopt : paths::find(text);
                  if (path && set.host->tree().findProp(*path)) protocol->assign(assignId.fromFire(args), *path);
                  else std::cerr << "protocols: assign target '" << text << "' names nothing\n";
                });
}

void ProtocolSet::publishLearnState() {
  StateTree& tree = host->tree();
  learnSetText(tree, learnStatePath("learn", "target"), learnTarget ? paths::toText(*learnTarget) : std::string());
  learnSetText(tree, learnStatePath("learn", "protocols"), learnTarget ? learnProtocols : std::string());
  learnSetText(tree, learnStatePath("learn", "map"), pendingLearnMap);
  learnSetNumber(tree, learnStatePath("find", "armed"), findArmed ? 1.f : 0.f);
  learnSetNumber(tree, learnStatePath("find", "serial"), static_cast<float>(findSerial));
}

void ProtocolSet::disarm() {
  if (!learnTarget && pendingLearnMap.empty()) return;
  learnTarget.reset();
  learnProtocols.clear();
  pendingLearnMap.clear();
  publishLearnState();
}

void ProtocolSet::learnMap(const Protocol& protocol, const std::string& mapId) {
  learnTarget.reset();
  learnProtocols.clear();
  pendingLearnMap = qualifiedId(protocol, mapId);
  publishLearnState();
}

void ProtocolSet::mapRemoved(const Protocol& protocol, const std::string& mapId) {
  if (pendingLearnMap.empty() || pendingLearnMap != qualifiedId(protocol, mapId)) return;
  pendingLearnMap.clear();
  publishLearnState();
}

void ProtocolSet::foundInput(const Protocol& protocol, const std::string& key) {
  findArmed = false;
  ++findSerial;
  StateTree& tree = host->tree();
  const Path& result = learnStatePath("find", "result");
  if (tree.findProp(result)) tree.setText(result, qualifiedId(protocol, key));
  publishLearnState();
}

std::optional<std::vector<Seg>> ProtocolSet::learnTargetFor(const Protocol& protocol) const {
  if (!learnTarget) return std::nullopt;
  if (learnProtocols.empty()) return learnTarget;
  const std::string_view name(protocol.name());
  std::string_view rest(learnProtocols);
  while (true) {
    const std::size_t comma = rest.find(',');
    if (learnTrimmed(rest.substr(0, comma)) == name) return learnTarget;
    if (comma == std::string_view::npos) return std::nullopt;
    rest.remove_prefix(comma + 1);
  }
}

std::optional<std::string> ProtocolSet::learnMapFor(const Protocol& protocol) const {
  const std::string prefix = std::string(protocol.name()) + "/";
  if (pendingLearnMap.size() > prefix.size() && pendingLearnMap.compare(0, prefix.size(), prefix) == 0)
    return pendingLearnMap.substr(prefix.size());
  return std::nullopt;
}

std::string ProtocolSet::qualifiedId(const Protocol& protocol, const std::string& id) {
  return std::string(protocol.name()) + "/" + id;
}

bool ProtocolBase::offerInput(const std::function<std::string()>& findKey,
                              const std::function<std::string(const std::vector<Seg>&)>& learnTarget,
                              const std::function<void(const std::string&)>& learnMap) {
  if (!set) return false;
  if (set->findArmed) {
    const std::string key = findKey();
    if (!key.empty()) set->foundInput(*this, key);
    return true;
  }
  if (const auto target = set->learnTargetFor(*this)) {
    learnTarget(*target);
    set->disarm();
    return true;
  }
  if (const auto mapId = set->learnMapFor(*this)) {
    learnMap(*mapId);
    set->disarm();
    return true;
  }
  return false;
}

bool ProtocolBase::endpointInUse(const std::string& slug) const {
  const StateNode* maps = tree->findNode(mapsPath);
  if (!maps) return false;
  if (descriptor.numberedEndpoints) {
    const StateNode* endpoints = tree->findNode(endpointsSection);
    const auto key = keys::find(slug);
    const StateNode* endpoint = endpoints && key ? endpoints->child(*key) : nullptr;
    const Property* ordinal = endpoint ? findField(*endpoint, "ordinal") : nullptr;
    if (!ordinal || rounded(ordinal->fval) < 1) return false;
    for (const auto& [k, map] : maps->children)
      if (intField(map, "endpoint") == rounded(ordinal->fval)) return true;
    return false;
  }
  for (const auto& [k, map] : maps->children)
    if (textField(map, "endpoint") == slug) return true;
  if (const StateNode* sends = descriptor.hasSends ? tree->findNode(sectionPath("sends")) : nullptr) {
    for (const auto& [k, send] : sends->children)
      if (textField(send, "endpoint") == slug) return true;
  }
  return false;
}

std::string ProtocolBase::removeEndpoint(const std::string& slug) {
  const auto key = slug.empty() ? std::nullopt : keys::find(slug);
  const Path endpointsPath = endpointsSection;
  StateNode* endpoints = tree->findNode(endpointsPath);
  const StateNode* endpoint = endpoints && key ? endpoints->child(*key) : nullptr;
  if (!endpoint) return {};
  if (endpointInUse(slug)) {
    std::cerr << name_ << ": endpoint '" << slug
              << "' is still named by a mapping or send \u2014 delete those first\n";
    return {};
  }
  if (const Property* present = findField(*endpoint, "present"); present && present->fval >= 0.5f) {
    std::cerr << name_ << ": endpoint '" << slug << "' is present \u2014 it would only reappear\n";
    return {};
  }
  {
    NodeEditScope scope(*tree, endpointsPath);
    scope.changed = true;
    const Seg seg(*key);
    scope.node().removeKey(PathView(&seg, 1));
  }
  monitor.erase(slug);
  return slug;
}

void ProtocolBase::recordTraffic(const std::string& key, double time, std::string_view text) {
  auto it = monitor.find(key);
  if (it == monitor.end()) it = monitor.emplace(key, std::deque<MonitorLine>{}).first;
  std::deque<MonitorLine>& lines = it->second;
  while (lines.size() > kMonitorLines) lines.pop_front();
  if (lines.size() < kMonitorLines) {
    lines.push_back({time, std::string(text)});
    return;
  }
  // Full: the oldest line moves to the back and takes the new text in its own storage.
  std::rotate(lines.begin(), lines.begin() + 1, lines.end());
  lines.back().time = time;
  lines.back().text.assign(text);
}

bool ProtocolBase::inputWanted() const {
  return set && (set->findArmed || set->learnTarget || !set->pendingLearnMap.empty());
}

}  // namespace ovrak::protocols
