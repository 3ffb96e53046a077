// The deck and outputs services on a declared eight-deck project: one idle
// tick (their commands, structure and pre-publish phases and the views)
// against the same tick after one change (an engine report on a slot and an
// output setting), which is the work an idle tick must stay far below.
#include <benchmark/benchmark.h>

#include <memory>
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
#include "ovrak/services/Deck.h"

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
    ovrak::ServiceRegistry::declareAll(tree, specs);
    registry.bootAll({&tree, &commands});
    commands.attach(tree);
    for (int i = 0; i < 3; ++i) tick();  // warm: first publish, first output hand-over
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

}  // namespace
