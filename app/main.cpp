// Until the application and engine stand, the program shows the state tree at work:
// it declares a small show, changes it and prints it back.
#include <cstdio>
#include <cstring>

#include "ovrak/StateTree.h"

int main(int argc, char** argv) {
  for (int i = 1; i < argc; ++i) {
    if (!std::strcmp(argv[i], "-v") || !std::strcmp(argv[i], "--version")) {
      std::printf("Ovrak 0.1.0\n");
      return 0;
    }
  }
  using namespace ovrak;
  StateTree tree;
  for (int d = 0; d < 8; ++d) {
    Path deck = paths::parse("compositor/decks");
    deck.emplace_back(keys::index(d));
    Path opacity = deck;
    opacity.emplace_back(keys::intern("opacity"));
    tree.ensureProp(opacity, PropType::Float).fval = 1.f;
  }
  tree.setFloat(paths::parse("compositor/decks/3/opacity"), 0.5f);
  std::printf("Ovrak 0.1.0\n=====\nstate tree: version %llu, deck 3 opacity %.2f\n",
              static_cast<unsigned long long>(tree.version),
              readFloat(tree, paths::parse("compositor/decks/3/opacity"), 0.f));
  return 0;
}
