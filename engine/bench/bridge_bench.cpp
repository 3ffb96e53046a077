// The bridge tick over a whole project (8 decks of 16 layers): with nothing
// changed since the last tick, and with one layer value changed before each.
// A bound project (every layer's opacity bound to one MIDI signal): a tick
// whose sources stay put, against the baseline of the same project whose
// signal moves before every tick, so that every tick resolves every bind.
#include <benchmark/benchmark.h>

#include <atomic>
#include <cstdlib>
#include <new>

#include "BridgeFixture.h"
#include "ovrak/Binds.h"

// Every allocation of the process, so that a warm tick can show it makes none.
static std::atomic<long> gAllocations{0};

void* operator new(std::size_t n) {
  gAllocations.fetch_add(1, std::memory_order_relaxed);
  if (void* p = std::malloc(n ? n : 1)) return p;
  throw std::bad_alloc();
}
void operator delete(void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }

namespace {

using namespace ovrak;

struct Project {
  Project() : bridge(bridgetest::makeBridge()) {
    bridgetest::fillProject(tree, 8, 16);
    // Warm both working trees: they take turns from one tick to the next.
    const Path warm = paths::parse(bridgetest::layerText(0, 0) + "/hue");
    for (int i = 0; i < 3; ++i) {
      tree.setFloat(warm, 0.1f * float(i));
      bridge->tickEntities(tree, 1.f / 60.f, 1.f);
    }
  }
  StateTree tree;
  std::unique_ptr<engine::EngineBridge> bridge;
};

void BM_BridgeTickIdle(benchmark::State& state) {
  Project p;
  long allocs = 0;
  for (auto _ : state) {
    p.bridge->beginJournalBatch(1.f / 60.f);  // as the engine frame does
    const long before = gAllocations.load(std::memory_order_relaxed);
    benchmark::DoNotOptimize(&p.bridge->tickEntities(p.tree, 1.f / 60.f, 1.f));
    allocs += gAllocations.load(std::memory_order_relaxed) - before;
  }
  state.counters["allocsPerTick"] = double(allocs) / double(state.iterations());
  state.counters["idleTicks"] = double(p.bridge->idleTicks);
}
BENCHMARK(BM_BridgeTickIdle);

void BM_BridgeTickOneValueChanged(benchmark::State& state) {
  Project p;
  const Path hue = paths::parse(bridgetest::layerText(5, 9) + "/hue");
  float v = 0.f;
  long allocs = 0;
  for (auto _ : state) {
    v = v > 0.5f ? 0.f : v + 0.01f;
    p.tree.setFloat(hue, v);
    p.bridge->beginJournalBatch(1.f / 60.f);
    const long before = gAllocations.load(std::memory_order_relaxed);
    benchmark::DoNotOptimize(&p.bridge->tickEntities(p.tree, 1.f / 60.f, 1.f));
    allocs += gAllocations.load(std::memory_order_relaxed) - before;
  }
  state.counters["allocsPerTick"] = double(allocs) / double(state.iterations());
  state.counters["idleTicks"] = double(p.bridge->idleTicks);
}
BENCHMARK(BM_BridgeTickOneValueChanged);

struct BoundProject : Project {
  BoundProject() {
    Property& p = tree.ensureProp(paths::parse("midi/knob"), PropType::Float);
    p.fval = 0.5f;
    p.signal = true;
    signal = &p;
    for (int d = 0; d < 8; ++d)
      for (int l = 0; l < 16; ++l)
        tree.bindAs(paths::parse(bridgetest::layerText(d, l) + "/opacity"), PathId::fromText("midi/knob"), BindClass::Midi);
    for (int i = 0; i < 3; ++i) bridge->tickEntities(tree, 1.f / 60.f, 1.f);
  }
  Property* signal = nullptr;
};

void boundTicks(benchmark::State& state, bool moving) {
  BoundProject p;
  float v = 0.5f;
  long allocs = 0;
  for (auto _ : state) {
    if (moving) p.signal->fval = v = v > 0.9f ? 0.1f : v + 0.01f;  // in place, as the engine's signals write
    p.bridge->beginJournalBatch(1.f / 60.f);
    const long before = gAllocations.load(std::memory_order_relaxed);
    benchmark::DoNotOptimize(&p.bridge->tickEntities(p.tree, 1.f / 60.f, 1.f));
    allocs += gAllocations.load(std::memory_order_relaxed) - before;
  }
  state.counters["allocsPerTick"] = double(allocs) / double(state.iterations());
  state.counters["idleTicks"] = double(p.bridge->idleTicks);
}

void BM_BridgeTickBoundStill(benchmark::State& state) { boundTicks(state, false); }
BENCHMARK(BM_BridgeTickBoundStill);
void BM_BridgeTickBoundMovingBaseline(benchmark::State& state) { boundTicks(state, true); }
BENCHMARK(BM_BridgeTickBoundMovingBaseline);

// A generator that is always loaded and draws nothing.
class PlayingHost final : public engine::GeneratorHost {
 public:
  bool isLoaded() const override { return true; }
  const std::vector<ParameterInfo>& parameters() const override { return params_; }
  std::string name() const override { return "Gradient"; }
  std::string identifier() const override { return "GRAD"; }

 private:
  std::vector<ParameterInfo> params_;
};

// Every content slot of every deck plays the generator its tree names, so
// that the generator slot pass walks all of them each tick.
void BM_BridgeTickWithGenerators(benchmark::State& state) {
  auto pairs = std::make_unique<std::array<engine::SlotPair, engine::kSlotPairs>>();
  engine::EngineBridge bridge(pairs->data(), nullptr, nullptr, nullptr);
  StateTree tree;
  bridgetest::fillProject(tree, 8, 16);
  for (int layer = 0; layer < 128; ++layer) {
    (*pairs)[std::size_t(2 * layer)].onAirSource().play(engine::GeneratorKind::Plugin, std::make_unique<PlayingHost>());
    bridge.slotRecordMut(2 * layer).id = "Gradient";
  }
  const Path hue = paths::parse(bridgetest::layerText(5, 9) + "/hue");
  float v = 0.f;
  for (int i = 0; i < 3; ++i) {
    tree.setFloat(hue, 0.1f * float(i));
    bridge.tickEntities(tree, 1.f / 60.f, 1.f);
  }
  long allocs = 0;
  for (auto _ : state) {
    v = v > 0.5f ? 0.f : v + 0.01f;
    tree.setFloat(hue, v);
    bridge.beginJournalBatch(1.f / 60.f);
    const long before = gAllocations.load(std::memory_order_relaxed);
    benchmark::DoNotOptimize(&bridge.tickEntities(tree, 1.f / 60.f, 1.f));
    allocs += gAllocations.load(std::memory_order_relaxed) - before;
  }
  state.counters["allocsPerTick"] = double(allocs) / double(state.iterations());
  state.counters["plays"] = double(bridge.plays);
}
BENCHMARK(BM_BridgeTickWithGenerators);

}  // namespace

BENCHMARK_MAIN();
