#include "ovrak/Entities.h"

#include <functional>
#include <queue>
#include <unordered_map>
#include <unordered_set>

#include "ovrak/Binds.h"
#include "ovrak/SignalNumbers.h"
#include "ovrak/StateTree.h"

namespace ovrak {

// ---- FeatureSpec ----

Path FeatureSpec::statePath(int n) const {
  Path p = paths::parse(stateKey);
  if (listState) p.push_back(Seg(keys::index(n)));
  return p;
}

std::vector<Path> FeatureSpec::ownedPathList(int n) const {
  std::vector<Path> out;
  out.reserve(ownedPaths.size());
  const Path base = statePath(n);
  for (const std::string& text : ownedPaths) {
    Path p = base;
    const Path rest = paths::parse(text);
    p.insert(p.end(), rest.begin(), rest.end());
    out.push_back(std::move(p));
  }
  return out;
}

std::vector<std::pair<Path, bool>> FeatureSpec::persistRules() const {
  const Path state = paths::parse(stateKey);
  Path base = state;
  if (listState) base.push_back(Seg(keys::intern("*")));
  std::vector<std::pair<Path, bool>> rules;
  rules.reserve(1 + rulePaths0.size() + rulePaths1.size());
  rules.emplace_back(state, stateRuleFlag);
  auto add = [&](const std::string& text, bool flag) {
    Path p = base;
    const Path rest = paths::parse(text);
    p.insert(p.end(), rest.begin(), rest.end());
    rules.emplace_back(std::move(p), flag);
  };
  for (const std::string& t : rulePaths0) add(t, false);
  for (const std::string& t : rulePaths1) add(t, true);
  return rules;
}

bool FeatureSpec::windowOnly() const {
  return makeUi && !makeLogic && !makeEngine && !declare && !pathsFn && prefix.empty() && ownedPaths.empty();
}

// ---- EntityRegistry ----

const FeatureSpec* EntityRegistry::find(std::string_view name) const {
  for (const FeatureSpec& s : specs)
    if (s.id == name) return &s;
  return nullptr;
}

std::vector<const FeatureSpec*> EntityRegistry::withPrefix() const {
  std::vector<const FeatureSpec*> out;
  for (const FeatureSpec& s : specs)
    if (!s.prefix.empty()) out.push_back(&s);
  return out;
}

std::vector<FeaturePanel> EntityRegistry::collectPanels() const {
  std::vector<FeaturePanel> out;
  for (const FeatureSpec& s : specs) out.insert(out.end(), s.panels.begin(), s.panels.end());
  return out;
}

void EntityRegistry::declareAll(StateTree& tree) const {
  for (const FeatureSpec& s : specs) {
    if (s.declare) s.declare(tree);
    if (s.prefix.empty()) continue;
    const Path path = s.statePath(0);
    if (const StateNode* node = tree.findNode(path)) node->numberSignals(PathId::of(path));
  }
}

// ---- Tick order ----

namespace entities {

namespace {

struct Node {
  std::string name;
  std::vector<std::string> runsAfter;
};

using NameMap = std::unordered_map<std::string, int>;

// The cycle that blocked the sort, walked along first unmet constraints.
std::string describeCycle(const std::vector<Node>& nodes, const NameMap& byName, const std::vector<int>& unmet) {
  int at = -1;
  for (std::size_t i = 0; i < nodes.size(); ++i)
    if (unmet[i] > 0) {
      at = int(i);
      break;
    }
  if (at < 0) return {};
  std::unordered_set<int> visited;
  std::vector<int> walk;
  while (true) {
    if (visited.count(at)) {
      std::string text;
      std::size_t from = 0;
      while (walk[from] != at) ++from;
      for (std::size_t k = from; k < walk.size(); ++k) text += nodes[walk[k]].name + " -> ";
      return text + nodes[at].name;
    }
    visited.insert(at);
    walk.push_back(at);
    int next = -1;
    for (const std::string& name : nodes[at].runsAfter) {
      auto it = byName.find(name);
      if (it != byName.end() && unmet[it->second] > 0) {
        next = it->second;
        break;
      }
    }
    if (next < 0) return {};
    at = next;
  }
}

// Kahn's sort; among the free nodes the smallest number goes first. Empty
// text and the full order, or the error text and an empty order.
std::string sortNodes(const std::vector<Node>& nodes, std::vector<int>& order) {
  const int n = int(nodes.size());
  NameMap byName;
  for (int i = 0; i < n; ++i) byName.emplace(nodes[i].name, i);
  std::vector<std::vector<int>> successors(n);
  std::vector<int> unmet(n, 0);
  for (int i = 0; i < n; ++i) {
    for (const std::string& name : nodes[i].runsAfter) {
      auto it = byName.find(name);
      if (it == byName.end() || it->second == i) continue;
      successors[it->second].push_back(i);
      ++unmet[i];
    }
  }
  std::priority_queue<int, std::vector<int>, std::greater<int>> free;
  for (int i = 0; i < n; ++i)
    if (unmet[i] == 0) free.push(i);
  order.clear();
  while (!free.empty()) {
    const int i = free.top();
    free.pop();
    order.push_back(i);
    for (int s : successors[i])
      if (--unmet[s] == 0) free.push(s);
  }
  if (int(order.size()) == n) return {};
  order.clear();
  std::string cycle = describeCycle(nodes, byName, unmet);
  return cycle.empty() ? std::string("(unresolved tick-order constraints)") : cycle;
}

}  // namespace

bool tickOrder(EntityRegistry& registry, std::vector<FeatureSpec>&& specs, std::string* reason) {
  std::vector<FeatureSpec> taken = std::move(specs);
  specs.clear();
  std::vector<Node> nodes;
  nodes.reserve(taken.size());
  for (const FeatureSpec& s : taken) nodes.push_back({s.id, s.runsAfter});
  std::vector<int> order;
  const std::string error = sortNodes(nodes, order);
  if (!error.empty()) {
    if (reason) *reason = "entity tick-order cycle: " + error;
    return false;
  }
  registry.specs.clear();
  registry.specs.reserve(taken.size());
  for (int i : order) registry.specs.push_back(std::move(taken[std::size_t(i)]));
  std::vector<std::string> requested;
  requested.reserve(registry.specs.size());
  for (FeatureSpec& s : registry.specs) {
    if (!s.windowOnly()) s.bindClass = static_cast<std::int32_t>(bindclasses::registerEntity(s.id));
    requested.push_back(s.prefix);
  }
  std::vector<std::string> assigned = signals::assignPrefixes(requested);
  for (std::size_t i = 0; i < registry.specs.size() && i < assigned.size(); ++i)
    registry.specs[i].signalPrefix = std::move(assigned[i]);
  return true;
}

}  // namespace entities

}  // namespace ovrak
