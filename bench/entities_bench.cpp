// Per-frame and per-tick walks: the engine list's timed frame calls and one
// application tick's fifteen phases over the service catalog.
#include <benchmark/benchmark.h>

#include "ovrak/EntityParts.h"
#include "ovrak/Services.h"
#include "ovrak/StateTree.h"

using namespace ovrak;

namespace {

struct CountingEngine : EnginePartBase {
  void frame(const EngineFrame& f) override { sum += f.dt + float(f.statePath.size()); }
  float sum = 0.f;
};

}  // namespace

static void BM_EngineFrameAll(benchmark::State& st) {
  std::vector<FeatureSpec> specs;
  for (int i = 0; i < st.range(0); ++i) {
    FeatureSpec s;
    s.id = "bench" + std::to_string(i);
    s.stateKey = "bench/" + s.id;
    s.listState = (i % 2) == 0;
    s.makeEngine = [] { return std::unique_ptr<EnginePartBase>(new CountingEngine); };
    specs.push_back(std::move(s));
  }
  EntityRegistry registry;
  entities::tickOrder(registry, std::move(specs), nullptr);
  EngineEntities list;
  list.create(registry);
  StateTree tree;
  for (auto _ : st) list.frameAll(&tree, nullptr, 0.016f, 1.0, 1.f, nullptr);
  benchmark::DoNotOptimize(list.lastFrameMs("bench0"));
}
BENCHMARK(BM_EngineFrameAll)->Arg(1)->Arg(13);

static void BM_ServiceTickPhases(benchmark::State& st) {
  ServiceRegistry registry;
  registry.registerAll(serviceCatalog(), ServiceWiring{}, nullptr);
  StateTree tree;
  CommandRegistry commands;
  commands.attach(tree);
  ServiceCtx ctx{&tree, nullptr, 0.0, 0.016f, &commands};
  for (auto _ : st)
    for (int p = 0; p < kPhaseCount; ++p) registry.runPhase(p, ctx);
}
BENCHMARK(BM_ServiceTickPhases);
