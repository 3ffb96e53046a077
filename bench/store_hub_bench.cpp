// The store hub on a show-sized tree (8 decks x 16 layers x 20 parameters):
// the per-tick cost while nothing changes, the change version after a change,
// the snapshot that background saves read, and the whole tree.json text.
#include <benchmark/benchmark.h>

#include <string>

#include "ovrak/persistence/Store.h"
#include "ovrak/persistence/TreeJsonStore.h"
#include "ovrak/persistence/VersionedJson.h"

using namespace ovrak;

namespace {

StateTree makeTree() {
  StateTree t;
  for (int d = 0; d < 8; ++d) {
    for (int l = 0; l < 16; ++l) {
      const std::string base = "compositor/decks/" + std::to_string(d) + "/layers/" + std::to_string(l);
      t.ensureProp(paths::parse(base + "/opacity"), PropType::Float).fval = 0.8f;
      t.ensureProp(paths::parse(base + "/source"), PropType::Text).sval = "shaders/plasma.glsl";
      for (int p = 0; p < 20; ++p)
        t.ensureProp(paths::parse(base + "/params/" + std::to_string(p)), PropType::Float).fval = 0.1f * float(p);
    }
  }
  t.ensureProp(paths::parse("presets/0/name"), PropType::Text).sval = "owned elsewhere";
  return t;
}

struct Quiet : Store {
  Quiet() : Store("quiet", 1) {}
  void tick(StateTree& tree, double) override { benchmark::DoNotOptimize(hub->changeVersion(tree)); }
  void saveNow(const StateTree&) override {}
};

// Several stores asking for the change version of an unchanged tree: one cached answer.
void BM_TickUnchanged(benchmark::State& state) {
  StateTree tree = makeTree();
  StoreHub hub("/tmp/ovrak-bench-unused");
  hub.addOwnedPath(paths::parse("presets"));
  Quiet a, b, c;
  hub.add(a, "a");
  hub.add(b, "b");
  hub.add(c, "c");
  double now = 0.0;
  for (auto _ : state) hub.tickAll(tree, now += 0.016);
}
BENCHMARK(BM_TickUnchanged);

void BM_ChangeVersionAfterAChange(benchmark::State& state) {
  StateTree tree = makeTree();
  StoreHub hub("/tmp/ovrak-bench-unused");
  hub.addOwnedPath(paths::parse("presets"));
  const Path p = paths::parse("compositor/decks/3/layers/7/opacity");
  float v = 0.f;
  for (auto _ : state) {
    tree.setFloat(p, v += 1.f);
    benchmark::DoNotOptimize(hub.changeVersion(tree));
  }
}
BENCHMARK(BM_ChangeVersionAfterAChange);

void BM_Snapshot(benchmark::State& state) {
  StateTree tree = makeTree();
  StoreHub hub("/tmp/ovrak-bench-unused");
  hub.addOwnedPath(paths::parse("presets"));
  for (auto _ : state) benchmark::DoNotOptimize(hub.snapshot(tree));
}
BENCHMARK(BM_Snapshot);

void BM_TreeDocumentText(benchmark::State& state) {
  StateTree tree = makeTree();
  StoreHub hub("/tmp/ovrak-bench-unused");
  hub.addOwnedPath(paths::parse("presets"));
  auto snap = hub.snapshot(tree);
  const VersionedJsonFile file("/tmp/ovrak-bench-unused/tree.json", 1, "tree.json");
  for (auto _ : state) benchmark::DoNotOptimize(TreeJsonStore::serializeSnapshot(snap, file));
}
BENCHMARK(BM_TreeDocumentText);

}  // namespace
