#include "ovrak/persistence/PersistRules.h"

#include "ovrak/StateTree.h"

namespace ovrak {

namespace {

KeyId wildcardKey() {
  static const KeyId key = keys::intern("*");
  return key;
}

bool keyMatches(Seg pattern, Seg key) { return pattern == key || pattern.key == wildcardKey(); }

bool isPrefixOf(PathView prefix, PathView path) {
  if (prefix.size() > path.size()) return false;
  for (std::size_t i = 0; i < prefix.size(); ++i)
    if (!(prefix[i] == path[i])) return false;
  return true;
}

bool hasNonTransient(const StateNode& node) {
  for (const auto& [k, p] : node.props)
    if (!p.transient) return true;
  for (const auto& [k, c] : node.children)
    if (hasNonTransient(c)) return true;
  return false;
}

struct ShowWalk {
  const PersistRules& rules;
  const std::vector<Path>& excluded;
  std::vector<Path> out;

  bool somethingBelow(PathView p) const {
    for (const auto& r : rules.ruleList) {
      if (r.pattern.size() <= p.size()) continue;
      bool match = true;
      for (std::size_t i = 0; i < p.size() && match; ++i) match = keyMatches(r.pattern[i], p[i]);
      if (match) return true;
    }
    for (const Path& e : excluded)
      if (e.size() > p.size() && isPrefixOf(p, e)) return true;
    return false;
  }

  bool isExcluded(PathView q) const {
    for (const Path& e : excluded)
      if (isPrefixOf(e, q)) return true;
    return false;
  }

  void classify(PathView q) {
    auto flag = rules.ruleFor(q);
    if (flag && *flag == 0) out.emplace_back(q.begin(), q.end());
  }

  void walk(const StateNode& node, Path& p) {
    if (!p.empty() && !somethingBelow(p)) {
      if (hasNonTransient(node)) classify(p);
      return;
    }
    for (const auto& [k, prop] : node.props) {
      if (prop.transient) continue;
      p.push_back(Seg(k));
      // A property that a store persists itself belongs to neither document.
      if (!isExcluded(p)) classify(p);
      p.pop_back();
    }
    for (const auto& [k, child] : node.children) {
      p.push_back(Seg(k));
      if (!isExcluded(p)) walk(child, p);
      p.pop_back();
    }
  }
};

}  // namespace

void PersistRules::set(Path pattern, std::uint8_t flag) {
  for (const Rule& r : ruleList)
    if (r.pattern == pattern) return;
  ruleList.push_back(Rule{std::move(pattern), flag});
}

bool PersistRules::matches(const Rule& rule, PathView path) {
  if (rule.pattern.size() > path.size()) return false;
  for (std::size_t i = 0; i < rule.pattern.size(); ++i)
    if (!keyMatches(rule.pattern[i], path[i])) return false;
  return true;
}

std::optional<std::uint8_t> PersistRules::ruleFor(PathView path) const {
  const Rule* best = nullptr;
  const KeyId star = wildcardKey();
  for (const Rule& r : ruleList) {
    if (!matches(r, path)) continue;
    bool better = !best || r.pattern.size() > best->pattern.size();
    if (!better && r.pattern.size() == best->pattern.size()) {
      for (std::size_t i = 0; i < r.pattern.size(); ++i) {
        const bool rStar = r.pattern[i].key == star;
        const bool bStar = best->pattern[i].key == star;
        if (rStar != bStar) {
          better = bStar;  // the concrete key wins
          break;
        }
      }
    }
    if (better) best = &r;
  }
  if (!best) return std::nullopt;
  return best->flag;
}

std::vector<Path> PersistRules::showPaths(const StateTree& tree, const std::vector<Path>& excluded) const {
  ShowWalk w{*this, excluded, {}};
  Path p;
  w.walk(tree.root, p);
  return std::move(w.out);
}

}  // namespace ovrak
