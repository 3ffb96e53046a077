// The deck, effects and outputs services on a full project (8 live decks of
// 16 layers in both banks, 8 effects on every stack of deck 0): one idle tick
// (their commands, structure and pre-publish phases and the views) against
// the same tick after one change (an engine report and an output setting; a
// layer shift), which is the work an idle tick must stay far below.
// The bank swap of a 16-layer deck (tree swap with binds kept, path retarget,
// swap log) is set beside the plain way of writing both banks from their
// documents (assignSubtree).
#include <benchmark/benchmark.h>

#include <iostream>
#include <memory>
#include <sstream>
#include <string>

#include "AllocCounter.h"
#include "ovrak/Commands.h"
#include "ovrak/EventBus.h"
#include "ovrak/Events.h"
#include "ovrak/KeyCatalog.h"
#include "ovrak/SchemaPaths.h"
#include "ovrak/Services.h"
#include "ovrak/SlotMirrors.h"
#include "ovrak/StateTree.h"
#include "ovrak/Views.h"
#include "ovrak/schema/DeckDeclare.h"
#include "ovrak/schema/OutputConfig.h"
#include "ovrak/schema/Sections.h"
#include "ovrak/History.h"
#include "ovrak/TreeJson.h"
#include "ovrak/services/Deck.h"
#include "ovrak/services/SwapLog.h"
#include "ovrak/services/TreeSwaps.h"

namespace {

struct ServicesProject {
  ovrak::EventBus bus;
  ovrak::EditFilterList filters;
  std::array<ovrak::SlotMirror, 512> mirrors{};
  ovrak::ServiceRegistry registry;
  ovrak::StateTree tree;
  ovrak::CommandRegistry commands;
  ovrak::ViewTable views;
  int sent = 0;

  ServicesProject() {
    std::vector<ovrak::ServiceSpec> specs = ovrak::serviceCatalog();
    ovrak::installServiceFactories(specs);
    ovrak::ServiceWiring w;
    w.bus = &bus;
    w.editFilters = &filters;
    w.slotMirrors = &mirrors;
    w.mainRequest = [this](int, const ovrak::schema::OutputConfig&) { ++sent; };
    registry.registerAll(std::vector<ovrak::ServiceSpec>(specs), w, nullptr);
    ovrak::schema::declareCompositor(tree);
    ovrak::schema::declareSwapOps(tree);
    for (int d = 0; d < 8; ++d) {
      tree.setFloat(ovrak::paths::parse("compositor/decks/" + std::to_string(d) + "/live"), 1.f);
      ovrak::schema::declareDeck(tree, d, 16);
      ovrak::schema::declarePick(tree, d, 16);
    }
    for (int bank = 0; bank < 2; ++bank) {
      for (int l = 0; l < 16; ++l)
        for (int part = 0; part < 3; ++part) fillStack(3 * (bank * 128 + l) + part);
      fillStack(768 + bank * 8);
    }
    ovrak::ServiceRegistry::declareAll(tree, specs);
    registry.bootAll({&tree, &commands});
    commands.attach(tree);
    for (int i = 0; i < 3; ++i) tick();  // warm: first publish, first output hand-over
  }

  void fillStack(int t) {
    tree.setFloat(ovrak::schema::effectCountPath(t), 8.f);
    for (int i = 0; i < 8; ++i) ovrak::schema::declareEffectSlot(tree, t * 8 + i);
  }

  void tick() {
    ovrak::ServiceCtx ctx{&tree, &bus, 0.0, 0.016f, &commands};
    for (int phase : {ovrak::phaseCommands, ovrak::phaseStructure, ovrak::phasePrePublish})
      registry.runPhase(phase, ctx);
    registry.publishViews(views, tree);
  }
};

void BM_ServicesIdleTick(benchmark::State& st) {
  ServicesProject p;
  ovrak::bench::AllocCount allocs{st};
  for (auto _ : st) p.tick();
  benchmark::DoNotOptimize(p.views.size());
}
BENCHMARK(BM_ServicesIdleTick);

void BM_ServicesTickAfterOneChange(benchmark::State& st) {
  ServicesProject p;
  const ovrak::Path display = ovrak::schema::outputKeyPath(0, ovrak::Seg(ovrak::keys::intern("display")));
  int n = 0;
  for (auto _ : st) {
    ++n;
    p.bus.emit(SlotFailed{n % 512, "x", false});
    p.tree.setFloat(display, static_cast<float>(n % 2));
    p.tick();
  }
  benchmark::DoNotOptimize(p.sent);
}
BENCHMARK(BM_ServicesTickAfterOneChange);

void BM_ServicesTickAfterOneLayerShift(benchmark::State& st) {
  ServicesProject p;
  const ovrak::Path from = ovrak::paths::parse("compositor/commands/layerSlot");
  const ovrak::Path to = ovrak::paths::parse("compositor/commands/layerTo");
  const ovrak::Path shift = ovrak::paths::parse("compositor/commands/layerShift");
  p.tree.setFloat(to, 1.f);
  std::ostringstream quiet;
  std::streambuf* old = std::cout.rdbuf(quiet.rdbuf());
  for (auto _ : st) {
    p.tree.fire(shift);
    p.tick();
    quiet.str({});
  }
  std::cout.rdbuf(old);
  benchmark::DoNotOptimize(p.views.size());
}
BENCHMARK(BM_ServicesTickAfterOneLayerShift);

void BM_BankSwapSixteenLayers(benchmark::State& st) {
  ServicesProject p;
  for (auto _ : st) {
    ovrak::deck::swapBanks(p.tree, 0);
    ovrak::deck::recordBankSwap(p.tree, 0);
  }
  benchmark::DoNotOptimize(p.tree.version);
}
BENCHMARK(BM_BankSwapSixteenLayers);

// Baseline: the same exchange written from the two banks' documents.
void BM_BankCopyFromDocuments(benchmark::State& st) {
  ServicesProject p;
  const ovrak::Path main = ovrak::paths::parse("compositor/decks/0/layers");
  const ovrak::Path preview = ovrak::paths::parse("compositor/decks/0/preview/layers");
  const auto a = ovrak::treejson::nodeJsonAt(p.tree, main);
  const auto b = ovrak::treejson::nodeJsonAt(p.tree, preview);
  bool flip = false;
  for (auto _ : st) {
    ovrak::assignSubtree(p.tree, main, flip ? a : b);
    ovrak::assignSubtree(p.tree, preview, flip ? b : a);
    flip = !flip;
  }
  benchmark::DoNotOptimize(p.tree.version);
}
BENCHMARK(BM_BankCopyFromDocuments);

}  // namespace
