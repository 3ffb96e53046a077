// The interface's bind refresh before each frame (ui::FrameBinds: the
// resolver's epoch, its sources and the macro mirror) over a full show: eight
// live decks of sixteen layers, sixteen rhythm channels, 32 opacities bound
// to them. Compared in one run with the plainest means of the same step, a
// whole-tree BindResolver::refresh and the mirror, for a frame drawn again
// from the same snapshot and for a frame with a new snapshot whose signals
// moved in place (both sides of that pair include making the snapshot, the
// same work on each). Counter: allocs/iter.
#include <benchmark/benchmark.h>

#include <string>

#include "AllocCounter.h"
#include "DeclaredTree.h"
#include "ovrak/Binds.h"
#include "ovrak/MacroMirror.h"
#include "ovrak/SchemaPaths.h"
#include "ovrak/Seams.h"
#include "ovrak/ui/FrameBinds.h"

namespace {

struct UiBindsShow {
  ovrak::StateTree app = ovrak::bench::fullShowTree();
  std::vector<ovrak::Path> channels;
  ovrak::StateTree records[2];
  int next = 0;

  UiBindsShow() {
    for (int c = 0; c < 16; ++c) {
      channels.push_back(ovrak::paths::parse("rhythmbox/ch/" + std::to_string(c) + "/out"));
      ovrak::Property& p = app.ensureProp(channels.back(), ovrak::PropType::Float);
      p.signal = true;
      p.bindable = false;
    }
    for (int i = 0; i < 32; ++i) {
      ovrak::Path op = ovrak::schema::slotPath(i);
      op.push_back(ovrak::keys::opacity());
      app.bindAs(op, ovrak::PathId::of(channels[std::size_t(i % 16)]), ovrak::BindClass::Rhythm);
    }
    for (ovrak::StateTree& r : records) ovrak::syncSnapshotTree(app, r, {});
  }
  // The application's next snapshot: the channels moved in place, no version step.
  ovrak::StateTree& snapshot() {
    ++next;
    for (std::size_t c = 0; c < channels.size(); ++c)
      app.findProp(channels[c])->fval = float((next + int(c)) % 100) / 100.f;
    ovrak::StateTree& r = records[next % 2];
    ovrak::syncSnapshotTree(app, r, {});
    return r;
  }
};

void BM_UiBindsRedrawn(benchmark::State& state) {
  UiBindsShow show;
  ovrak::StateTree& held = show.snapshot();
  ovrak::ui::FrameBinds binds;
  binds.refresh(held, true);
  {
    ovrak::bench::AllocCount allocs{state};
    for (auto _ : state) benchmark::DoNotOptimize(binds.refresh(held, false));
  }
}

void BM_UiBindsRedrawnPlainRefresh(benchmark::State& state) {
  UiBindsShow show;
  ovrak::StateTree& held = show.snapshot();
  ovrak::BindResolver resolver;
  ++resolver.epoch;
  resolver.refresh(held);
  {
    ovrak::bench::AllocCount allocs{state};
    for (auto _ : state) {
      ++resolver.epoch;
      resolver.refresh(held);
      ovrak::macro::mirrorTree(held, &resolver, false);
    }
  }
}

void BM_UiBindsNewSnapshot(benchmark::State& state) {
  UiBindsShow show;
  ovrak::ui::FrameBinds binds;
  for (int i = 0; i < 4; ++i) binds.refresh(show.snapshot(), true);
  {
    ovrak::bench::AllocCount allocs{state};
    for (auto _ : state) benchmark::DoNotOptimize(binds.refresh(show.snapshot(), true));
  }
}

void BM_UiBindsNewSnapshotPlainRefresh(benchmark::State& state) {
  UiBindsShow show;
  ovrak::BindResolver resolver;
  for (int i = 0; i < 4; ++i) {
    ++resolver.epoch;
    resolver.refresh(show.snapshot());
  }
  {
    ovrak::bench::AllocCount allocs{state};
    for (auto _ : state) {
      ovrak::StateTree& held = show.snapshot();
      ++resolver.epoch;
      resolver.refresh(held);
      ovrak::macro::mirrorTree(held, &resolver, false);
    }
  }
}

BENCHMARK(BM_UiBindsRedrawn)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_UiBindsRedrawnPlainRefresh)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_UiBindsNewSnapshot)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_UiBindsNewSnapshotPlainRefresh)->Unit(benchmark::kMicrosecond);

}  // namespace
