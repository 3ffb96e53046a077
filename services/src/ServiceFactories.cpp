#include "ovrak/services/Deck.h"
#include "ovrak/services/Effects.h"
#include "ovrak/services/Outputs.h"

namespace ovrak {

void installServiceFactories(std::vector<ServiceSpec>& specs) {
  for (ServiceSpec& s : specs)
    if (s.name == "deck") {
      s.factory = &makeDeckService;
      s.declare = &declareDeckService;
    } else if (s.name == "effects") {
      s.factory = &makeEffectsService;
      s.declare = &declareEffectsService;
    } else if (s.name == "outputs") {
      s.factory = &makeOutputsService;
      s.declare = &declareOutputsService;
    }
}

}  // namespace ovrak
