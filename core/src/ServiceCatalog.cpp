// The fixed catalog of the application's services. Until a service's own
// class exists its factory makes a bare service, which owns its descriptor's
// paths and keys and does nothing in its phases. The services library sits
// above core, so it puts its own factories in (installServiceFactories).
#include "ovrak/Services.h"
#include "ovrak/schema/Performance.h"

namespace ovrak {

namespace {

void makeBare(std::unique_ptr<Service>& out, const ServiceWiring& wiring) {
  out = std::make_unique<Service>(wiring);
}

ServiceSpec spec(std::string name, std::string parent, std::initializer_list<int> phases) {
  ServiceSpec s;
  s.name = std::move(name);
  s.parent = std::move(parent);
  s.factory = &makeBare;
  for (int p : phases) s.phases |= phaseBit(p);
  return s;
}

}  // namespace

std::vector<ServiceSpec> serviceCatalog() {
  std::vector<ServiceSpec> c;
  c.reserve(13);

  ServiceSpec performance = spec("performance", "", {8, 12, 14});
  performance.ownedKeys = {"debug"};
  performance.declare = &schema::declarePerformance;
  c.push_back(std::move(performance));

  c.push_back(spec("generators", "", {0, 10}));
  c.push_back(spec("presets", "", {6, 8}));

  ServiceSpec deck = spec("deck", "", {5, 7});
  deck.ownedPaths = {"compositor/solo"};
  deck.ownedKeys = {"clipboard"};
  c.push_back(std::move(deck));

  ServiceSpec cards = spec("cards", "deck", {5, 8});
  cards.ownedKeys = {"cards"};
  c.push_back(std::move(cards));

  ServiceSpec effects = spec("effects", "deck", {5, 7});
  effects.ownedKeys = {"effects"};
  c.push_back(std::move(effects));

  c.push_back(spec("outputs", "", {7}));

  ServiceSpec flow = spec("flow", "", {7});
  flow.rulePaths0 = {"flow"};
  c.push_back(std::move(flow));

  c.push_back(spec("library", "generators", {5}));

  ServiceSpec shows = spec("shows", "", {4});
  shows.ownedPaths = {"shows/list", "shows/missing/clips"};
  c.push_back(std::move(shows));

  ServiceSpec cues = spec("cues", "", {6});
  cues.rulePaths0 = {"cues"};
  cues.rulePaths1 = {"cues/rig"};
  c.push_back(std::move(cues));

  ServiceSpec palettes = spec("palettes", "", {5});
  palettes.rulePaths0 = {"palettes"};
  c.push_back(std::move(palettes));

  ServiceSpec notepad = spec("notepad", "", {5});
  notepad.rulePaths1 = {"notepad"};
  c.push_back(std::move(notepad));

  return c;
}

}  // namespace ovrak
