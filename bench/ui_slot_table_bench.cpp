// The interface's per-frame slot table: labels, shared preview slots and live
// macros of all 512 generator slots, over 8 decks × 16 layers with previews on
// four decks, every content slot loaded with four live macros out of eight.
// Compares ui::fillSlotTable (layer lists found once per run of neighbours,
// nodes walked by key) with the same rules read by the plainest means: one
// full-path lookup per property, the parameter path built per macro. Both
// write into kept records, so allocs/iter shows what each costs the frame.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <array>
#include <memory>
#include <string>

#include "AllocCounter.h"
#include "ovrak/KeyCatalog.h"
#include "ovrak/SchemaPaths.h"
#include "ovrak/SlotMirrors.h"
#include "ovrak/StateTree.h"
#include "ovrak/UiFrameSurface.h"
#include "ovrak/Views.h"
#include "ovrak/schema/BridgePaths.h"
#include "ovrak/schema/DeckDeclare.h"
#include "ovrak/schema/DeckQueries.h"
#include "ovrak/ui/MacroPaths.h"
#include "ovrak/ui/PanelFrame.h"

namespace {

using namespace ovrak;

struct SlotBenchShow {
  StateTree tree;
  ViewTable views;

  SlotBenchShow() {
    const Seg param(keys::intern("param"));
    auto mirror = std::make_shared<SlotMirror>();
    mirror->active = true;
    mirror->generatorId = "OVPL";
    mirror->name = "Ovrak Plasma with a long name";
    auto deck = std::make_shared<SlotMirrorsView>();
    for (int d = 0; d < 8; ++d) {
      schema::declareDeck(tree, d, 16);
      tree.setFloat(schema::deckKeyPath(d, Seg(keys::intern("live"))), 1.f);
      for (int l = 0; l < 16; ++l) {
        const int g = 2 * (d * 16 + l);
        deck->slots[std::size_t(g)] = mirror;
        tree.ensureProp(schema::generatorKeyPath(g, keys::plugin()), PropType::Text).sval = "OVPL";
        tree.ensureProp(schema::generatorParamPath(g, "speed"), PropType::Float);
        for (int m = 0; m < 8; ++m)
          tree.ensureProp(ui::macroKeyPath(g, m, param), PropType::Text).sval = m < 4 ? "speed" : "";
        for (int m = 0; m < 4; ++m) tree.ensureProp(ui::macroValuePath(g, m), PropType::Float).fval = 0.2f * float(m);
        // Even decks preview the same content as on air.
        if (d % 2 == 0)
          tree.ensureProp(schema::generatorKeyPath(256 + g, keys::shared()), PropType::Bool).fval = 1.f;
      }
    }
    views.put<SlotMirrorsView>("deck", deck);
  }
};

SlotBenchShow& slotBenchShow() {
  static SlotBenchShow show;
  return show;
}

// The same rules, every property looked up by its full path.
void slotBenchPlain(const StateTree& tree, const ViewTable& views, std::array<ui::SlotInfo, 512>& slots) {
  static const Seg param(keys::intern("param"));
  for (int i = 0; i < 512; ++i) {
    ui::SlotInfo& s = slots[std::size_t(i)];
    s.status = &slotMirrorOf(views, i);
    s.sharedSurface = {};
    s.macroValue.fill(0.f);
    s.macroLive.fill(false);
    if (i >= 256 && !schema::hasPreviewSide(tree, (i - 256) / 32)) {
      s.surface = {};
      s.label.assign("Empty");
      continue;
    }
    s.surface = FrameSurfaceId(UiFrameSurface::Generator, std::uint32_t(i));
    const Property* shared = i >= 256 ? tree.findProp(schema::generatorKeyPath(i, keys::shared())) : nullptr;
    if (!s.status->active && shared && shared->fval >= 0.5f) {
      s.status = &slotMirrorOf(views, i - 256);
      s.sharedSurface = FrameSurfaceId(UiFrameSurface::Generator, std::uint32_t(i - 256));
    }
    const Property* plugin = tree.findProp(schema::generatorPluginPath(i));
    const std::string_view id = plugin ? std::string_view(plugin->sval) : std::string_view();
    if (s.status->active) ui::generatorDisplayName(s.status->generatorId, s.status->name, s.label);
    else if (!id.empty()) (s.label.assign(id)).append(" (loading...)");
    else s.label.assign("Empty");
    if (!s.status->active) continue;
    for (int m = 0; m < 8; ++m) {
      const Property* name = tree.findProp(ui::macroKeyPath(i, m, param));
      if (!name || name->sval.empty()) continue;
      const Property* p = tree.findProp(schema::generatorParamPath(i, name->sval));
      const Property* v = tree.findProp(ui::macroValuePath(i, m));
      if (!p || !p->bindable || !v) continue;
      s.macroLive[std::size_t(m)] = true;
      s.macroValue[std::size_t(m)] = std::clamp(v->fval, 0.f, 1.f);
    }
  }
}

void BM_SlotTable(benchmark::State& state) {
  SlotBenchShow& show = slotBenchShow();
  static std::array<ui::SlotInfo, 512> slots;
  ui::fillSlotTable(show.tree, &show.views, slots);  // warm: the labels have grown
  ovrak::bench::AllocCount allocs{state};
  for (auto _ : state) {
    ui::fillSlotTable(show.tree, &show.views, slots);
    benchmark::DoNotOptimize(slots.data());
  }
}

void BM_SlotTablePlainLookups(benchmark::State& state) {
  SlotBenchShow& show = slotBenchShow();
  static std::array<ui::SlotInfo, 512> slots;
  slotBenchPlain(show.tree, show.views, slots);
  ovrak::bench::AllocCount allocs{state};
  for (auto _ : state) {
    slotBenchPlain(show.tree, show.views, slots);
    benchmark::DoNotOptimize(slots.data());
  }
}

BENCHMARK(BM_SlotTable)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_SlotTablePlainLookups)->Unit(benchmark::kMicrosecond);

}  // namespace
