#include "ovrak/services/Deck.h"

namespace ovrak {

void installServiceFactories(std::vector<ServiceSpec>& specs) {
  for (ServiceSpec& s : specs)
    if (s.name == "deck") s.factory = &makeDeckService;
}

}  // namespace ovrak
