#pragma once
// Rules that split the state tree between the show (flag 0) and the machine
// (any other flag). A pattern key "*" stands for any key at its position.
// Application thread only.
#include <cstdint>
#include <optional>
#include <vector>

#include "ovrak/Keys.h"

namespace ovrak {

class StateTree;

class PersistRules {
 public:
  struct Rule {
    Path pattern;
    std::uint8_t flag = 0;
  };

  // Appends the rule unless a rule with an equal pattern exists (the first one wins).
  void set(Path pattern, std::uint8_t flag);
  // True when the pattern is a (wildcard) prefix of the path.
  static bool matches(const Rule& rule, PathView path);
  // The flag of the governing rule: the longest matching one; at equal
  // length the one whose first differing wildcard position holds a concrete key.
  std::optional<std::uint8_t> ruleFor(PathView path) const;
  // The paths of the tree that belong to the show, coarsest first; `excluded`
  // are the paths persisted by stores of their own, never listed.
  std::vector<Path> showPaths(const StateTree& tree, const std::vector<Path>& excluded) const;

  const std::vector<Rule>& rules() const { return ruleList; }

  std::vector<Rule> ruleList;
};

}  // namespace ovrak
