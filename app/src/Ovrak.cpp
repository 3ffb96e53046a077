#include "ovrak/app/Ovrak.h"

#include <cstdio>
#include <iostream>

#include "ovrak/StateTree.h"

namespace ovrak {

Ovrak::Ovrak(const StartConfig& cfg) : config(cfg) {}

Ovrak::~Ovrak() = default;

// Until the application and the engine stand, a run shows the state tree at
// work: it declares a small show, changes it and prints it back.
int Ovrak::run() {
  StateTree tree;
  for (int d = 0; d < 8; ++d) {
    Path deck = paths::parse("compositor/decks");
    deck.emplace_back(keys::index(d));
    Path opacity = deck;
    opacity.emplace_back(keys::intern("opacity"));
    tree.ensureProp(opacity, PropType::Float).fval = 1.f;
  }
  tree.setFloat(paths::parse("compositor/decks/3/opacity"), 0.5f);
  char line[128];
  std::snprintf(line, sizeof line, "state tree: version %llu, deck 3 opacity %.2f",
                static_cast<unsigned long long>(tree.version),
                readFloat(tree, paths::parse("compositor/decks/3/opacity"), 0.f));
  std::cout << line << std::endl;
  return 0;
}

}  // namespace ovrak
