// The Cards service's tick on 8 live decks, 64 cards each (every card with a
// look of its own): decks 0-5 of 4 layers with their autopilots running, decks
// 6 and 7 Grid decks of 16 rows with every row's autopilot running (Beats, the
// beat standing still, so nothing becomes due), with a picture mailbox and an
// interface attached, so the picture watches run too:
// - BM_CardsTickIdle: a tick in which nothing changed; target: no allocation
//   and at most 1/20 of the tick below;
// - BM_CardsTickOneCardChanged: the baseline: one card's look is rewritten
//   before each tick, so that deck's steps run and its autopilot rebuilds its
//   card table.
#include <benchmark/benchmark.h>

#include <array>
#include <iostream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "AllocCounter.h"
#include "ovrak/CardThumbs.h"
#include "ovrak/Commands.h"
#include "ovrak/EventBus.h"
#include "ovrak/Services.h"
#include "ovrak/SlotMirrors.h"
#include "ovrak/StateTree.h"
#include "ovrak/cards/CardRecord.h"
#include "ovrak/cards/Cards.h"
#include "ovrak/cards/DeckModes.h"
#include "ovrak/cards/Looks.h"
#include "ovrak/schema/DeckDeclare.h"
#include "ovrak/schema/Sections.h"
#include "ovrak/services/Deck.h"

namespace {

constexpr int kCardsTickGridDecks = 6;  // decks 6 and 7

struct CardsTickProject {
  ovrak::EventBus bus;
  ovrak::CardThumbs mailbox;  // no engine answers: the picture watches run and find nothing due
  ovrak::EditFilterList filters;
  std::array<ovrak::SlotMirror, 512> mirrors{};
  ovrak::ServiceRegistry registry;
  ovrak::Cards* cardsService = nullptr;
  ovrak::StateTree tree;
  ovrak::CommandRegistry commands;
  std::vector<std::string> looks;
  double now = 1.0;

  CardsTickProject() {
    using namespace ovrak;
    std::vector<ServiceSpec> specs = serviceCatalog();
    installServiceFactories(specs);
    installCardsService(specs);
    ServiceWiring w;
    w.bus = &bus;
    w.editFilters = &filters;
    w.slotMirrors = &mirrors;
    w.cardThumbs = &mailbox;
    registry.registerAll(std::vector<ServiceSpec>(specs), w, nullptr);
    for (const auto& s : registry.services)
      if (auto* c = dynamic_cast<Cards*>(s.get())) cardsService = c;
    schema::declareCompositor(tree);
    schema::declareSwapOps(tree);
    for (int d = 0; d < 8; ++d) {
      tree.setFloat(paths::parse("compositor/decks/" + std::to_string(d) + "/live"), 1.f);
      schema::declareDeck(tree, d, d >= kCardsTickGridDecks ? 16 : 4);
    }
    ServiceRegistry::declareAll(tree, specs);
    registry.bootAll({&tree, &commands});
    commands.attach(tree);
    std::ostringstream sink;
    std::streambuf* old = std::cout.rdbuf(sink.rdbuf());
    tick();
    for (int d = 0; d < 8; ++d) {
      const std::string deck = "compositor/decks/" + std::to_string(d);
      std::vector<cards::CardRecord> list = cards::readCard(tree, d);
      while (list.size() < 64) {
        cards::CardRecord c;
        c.id = cards::nextCardId(tree, d);
        c.name = "Card " + std::to_string(list.size() + 1);
        list.push_back(c);
      }
      for (std::size_t c = 1; c < list.size(); ++c) {
        tree.setText(paths::parse(deck + "/layers/0/content/plugin"), "look" + std::to_string(c));
        list[c].state = cards::contentText(cards::captureContent(tree, d, 0));
        if (d == 0 && c < 3) looks.push_back(list[c].state);
      }
      tree.setText(paths::parse(deck + "/layers/0/content/plugin"), "look0");
      cards::writeCards(tree, d, list);
      tree.setFloat(paths::parse(deck + "/autopilot/timing"), 1.f);
      tree.setFloat(paths::parse(deck + "/autopilot/seed"), 1.f);
      tree.setFloat(paths::parse(deck + "/autopilot/enabled"), 1.f);
      if (d < kCardsTickGridDecks) continue;
      cards::setDeckMode(tree, d, cards::checkDeckModeChange(tree, d, 2), nullptr);
      for (int r = 0; r < 16; ++r) {
        const std::string row = deck + "/layers/" + std::to_string(r) + "/autopilot/";
        tree.setFloat(paths::parse(row + "timing"), 1.f);
        tree.setFloat(paths::parse(row + "seed"), 1.f);
        tree.setFloat(paths::parse(row + "enabled"), 1.f);
      }
    }
    for (int i = 0; i < 4; ++i) tick();
    std::cout.rdbuf(old);
  }

  // The cards service's own phases only.
  void tick() {
    ovrak::ServiceCtx ctx{&tree, &bus, now, 0.016f, &commands};
    ctx.interfaceAttached = true;
    cardsService->onPhase(ovrak::phaseStructure, ctx);
    cardsService->onPhase(ovrak::phaseMirrors, ctx);
  }
};

void BM_CardsTickIdle(benchmark::State& st) {
  CardsTickProject p;
  ovrak::bench::AllocCount allocs{st};
  for (auto _ : st) p.tick();
}
BENCHMARK(BM_CardsTickIdle);

void BM_CardsTickOneCardChanged(benchmark::State& st) {
  CardsTickProject p;
  const ovrak::Path state = ovrak::cards::cardKeyPath(3, 5, "state");
  int n = 0;
  for (auto _ : st) {
    p.tree.setText(state, p.looks[static_cast<std::size_t>(++n % 2)]);
    p.tick();
  }
}
BENCHMARK(BM_CardsTickOneCardChanged);

}  // namespace
