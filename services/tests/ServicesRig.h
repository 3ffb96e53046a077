#pragma once
// The catalog's services with this library's factories on one tree, with an
// undo history and the shared clipboard wired in, for the services' tests.
#include <array>
#include <functional>
#include <initializer_list>
#include <string>
#include <vector>

#include "ovrak/Clipboard.h"
#include "ovrak/Commands.h"
#include "ovrak/EventBus.h"
#include "ovrak/History.h"
#include "ovrak/Keys.h"
#include "ovrak/Services.h"
#include "ovrak/SlotMirrors.h"
#include "ovrak/StateTree.h"
#include "ovrak/schema/DeckDeclare.h"
#include "ovrak/schema/Sections.h"
#include "ovrak/services/Deck.h"

namespace ovrak::test {

// A number or text of the tree, with a value no test expects when it is missing.
inline float rigValue(const StateTree& t, const std::string& path) {
  const Property* p = t.findProp(paths::parse(path));
  return p ? p->fval : -12345.f;
}
inline std::string rigText(const StateTree& t, const std::string& path) {
  const Property* p = t.findProp(paths::parse(path));
  return p ? p->sval : std::string("<missing>");
}

struct ServicesRig {
  EventBus bus;
  EditFilterList filters;
  std::array<SlotMirror, 512> mirrors{};
  History history;
  Clipboard clipboard;
  ServiceRegistry registry;
  StateTree tree;
  CommandRegistry commands;
  // Factories of services built outside this library (the cards service).
  void (*moreFactories)(std::vector<ServiceSpec>&) = nullptr;
  CardThumbs* cardThumbs = nullptr;  // the engine's picture mailbox, when a test plays the engine

  // Registers the services; `decks` declares the decks before the services
  // declare their sections and boot. False (with the reason) when refused.
  bool start(const std::function<void(StateTree&)>& decks, std::string* error = nullptr) {
    std::vector<ServiceSpec> specs = serviceCatalog();
    installServiceFactories(specs);
    if (moreFactories) moreFactories(specs);
    ServiceWiring w;
    w.bus = &bus;
    w.editFilters = &filters;
    w.slotMirrors = &mirrors;
    w.history = &history;
    w.clipboard = &clipboard;
    w.cardThumbs = cardThumbs;
    if (!registry.registerAll(std::vector<ServiceSpec>(specs), w, error)) return false;
    schema::declareCompositor(tree);
    schema::declareSwapOps(tree);
    if (decks) decks(tree);
    ServiceRegistry::declareAll(tree, specs);
    registry.bootAll({&tree, &commands});
    commands.attach(tree);
    return true;
  }
  void runPhases(std::initializer_list<int> phases) {
    ServiceCtx ctx{&tree, &bus, 0.0, 0.016f, &commands};
    for (int phase : phases) registry.runPhase(phase, ctx);
  }
};

}  // namespace ovrak::test
