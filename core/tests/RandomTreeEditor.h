#pragma once
// Random edits of a state tree through its own operations, for the seam tests.
#include <algorithm>
#include <memory>
#include <random>
#include <string>

#include "ovrak/StateTree.h"

namespace seamtest {

using namespace ovrak;

class RandomEditor {
 public:
  explicit RandomEditor(unsigned seed) : rng_(seed) {}

  std::mt19937& rng() { return rng_; }
  int pick(int n) { return std::uniform_int_distribution<int>(0, n - 1)(rng_); }

  // A path to an existing node, from the root down a random number of steps.
  Path randomNode(const StateTree& t) {
    Path p;
    const StateNode* n = &t.root;
    while (!n->children.empty() && pick(4) != 0) {
      const KeyId k = n->children[pick(static_cast<int>(n->children.size()))].first;
      p.emplace_back(k);
      n = n->child(k);  // the first sibling with the key: what the path reaches
    }
    return p;
  }

  Path randomProp(const StateTree& t) {
    for (int tries = 0; tries < 20; ++tries) {
      Path p = randomNode(t);
      const StateNode* n = t.findNode(p);
      if (n->props.empty()) continue;
      p.emplace_back(n->props[pick(static_cast<int>(n->props.size()))].first);
      return p;
    }
    return {};
  }

  KeyId childKey() {
    static const char* names[] = {"a", "b", "c", "0", "1", "2", "3", "commands"};
    return keys::intern(names[pick(8)]);
  }
  KeyId propKey() {
    static const char* names[] = {"p", "q", "s", "level", "gate", "count"};
    return keys::intern(names[pick(6)]);
  }

  void edit(StateTree& t) {
    switch (pick(12)) {
      case 0:
      case 1: {  // set a value
        const Path p = randomProp(t);
        if (p.empty()) break;
        if (pick(2)) t.setFloat(p, static_cast<float>(pick(100)));
        else t.setText(p, std::to_string(pick(100)));
        break;
      }
      case 2: {  // live values, unstamped
        const Path p = randomProp(t);
        if (p.empty()) break;
        Property& prop = *t.findProp(p);
        if (!(prop.signal || prop.engineOut)) break;
        prop.fval = static_cast<float>(pick(1000));
        prop.gate = pick(2);
        if (pick(3) == 0) prop.sval = "live" + std::to_string(pick(10));
        t.noteQuietWrite(p.front().key);
        break;
      }
      case 3: {  // add a property, sometimes live or bound
        Path p = randomNode(t);
        p.emplace_back(propKey());
        if (t.findProp(p)) break;
        Property& prop = t.ensureProp(p, PropType::Float);
        prop.signal = pick(3) == 0;
        prop.engineOut = pick(5) == 0;
        if (pick(4) == 0) prop.optionNames = options_;
        break;
      }
      case 4: {  // add a node
        Path p = randomNode(t);
        if (p.size() > 5) break;
        p.emplace_back(childKey());
        t.ensureNode(p);
        break;
      }
      case 5: {  // remove a node or property
        const Path p = pick(2) ? randomNode(t) : randomProp(t);
        if (p.empty()) break;
        t.root.removeKey(p);
        t.markPath(PathView(p).first(p.size() - 1), ++t.version);
        break;
      }
      case 6: {
        t.swapNodes(randomNode(t), randomNode(t));
        break;
      }
      case 7: {  // copy a subtree, to an existing or a new place
        const Path from = randomNode(t);
        Path to = randomNode(t);
        if (to.size() > 4) break;
        if (pick(2)) to.emplace_back(childKey());
        if (to.empty()) break;
        t.copyNode(from, to);
        break;
      }
      case 8: {
        t.trimChildren(randomNode(t), pick(3), pick(2));
        break;
      }
      case 9: {  // reorder children
        const Path p = randomNode(t);
        StateNode& n = *t.findNode(p);
        if (n.children.size() < 2) break;
        std::shuffle(n.children.begin(), n.children.end(), rng_);
        t.markPath(p, ++t.version);
        // Same-key siblings are told apart by position only: moving them is a new content.
        for (std::size_t i = 0; i < n.children.size(); ++i)
          for (std::size_t j = i + 1; j < n.children.size(); ++j)
            if (n.children[i].first == n.children[j].first) {
              t.markSubtree(n, t.version, false);
              i = j = n.children.size();
            }
        break;
      }
      case 10: {  // a duplicate sibling key, below the root (root keys stay unique)
        const Path p = randomNode(t);
        StateNode& n = *t.findNode(p);
        if (n.children.empty() || p.empty() || p.size() > 4) break;
        const auto copy = n.children[pick(static_cast<int>(n.children.size()))];
        n.children.insert(n.children.begin() + pick(static_cast<int>(n.children.size())), copy);
        t.markPath(p, ++t.version);
        t.markSubtree(*t.findNode(p), t.version, false);
        break;
      }
      case 11: {  // a bind edit
        const Path p = randomProp(t);
        if (p.empty()) break;
        Property& prop = *t.findProp(p);
        prop.binds[pick(kBindSlots)] = pick(2) ? PathId::fromText("a/b") : PathId();
        prop.bindMin = static_cast<float>(pick(10)) / 10.f;
        t.markChanged(p, ++t.version, prop, true);
        break;
      }
    }
  }

 private:
  std::mt19937 rng_;
  std::shared_ptr<std::vector<std::string>> options_ =
      std::make_shared<std::vector<std::string>>(std::vector<std::string>{"one", "two"});
};

}  // namespace seamtest
