// The interface's snapshot: built only after the interface asked for one,
// into recycled records, from a staging copy kept up to date section by
// section.
#include <chrono>

#include "ovrak/KeyCatalog.h"
#include "ovrak/app/Application.h"
#include "ovrak/PaletteSnapshotMailbox.h"
#include "ovrak/engine/Engine.h"
#include "ovrak/protocols/ProtocolSet.h"

namespace ovrak {

std::unique_ptr<UiSnapshot> SnapshotPool::take() {
  if (records_.empty()) return std::make_unique<UiSnapshot>();
  std::unique_ptr<UiSnapshot> r = std::move(records_.back());
  records_.pop_back();
  return r;
}

void SnapshotPool::put(std::unique_ptr<UiSnapshot> record) {
  if (record && records_.size() < kCapacity) records_.push_back(std::move(record));
}

void Application::publishInterfaceSnapshot() {
  if (!snapshotWanted || !bridge) return;
  snapshotWanted = false;
  using Clock = std::chrono::steady_clock;
  const Clock::time_point start = Clock::now();

  interfaceAnswer.stage(tree_);

  const StateNode* presets = tree_.root.child(keys::presets().key);
  if (presets && (!sharedPresets || presets->version != sharedPresetsVersion)) {
    sharedPresets = std::make_shared<const StateNode>(*presets);
    sharedPresetsVersion = presets->version;
  } else if (!presets && !sharedPresets) {
    sharedPresets = std::make_shared<const StateNode>();
  }

  snapshotPool.put(bridge->takeReturnedSnapshot());
  std::unique_ptr<UiSnapshot> record = snapshotPool.take();
  interfaceAnswer.fill(record->tree, record->treeFilledAt);
  const Clock::time_point copied = Clock::now();

  record->presets = sharedPresets;
  record->treeVersion = tree_.version;
  record->engineEvents = engine ? engine->eventCount() : 0;
  record->engineReportFresh = engineReportFresh;
  record->appTicks = tickCount;
  // The interface waits on the fence only when it adopts the record, while
  // the engine still keeps it (it deletes fences 32 frames on).
  record->engineFrame = engineReport ? engineReport->frame : 0;
  record->engineFence = engineReport ? engineReport->fence : nullptr;
  if (engineReport) record->surfaces = engineReport->surfaces;
  record->views.clear();
  services.publishViews(record->views, tree_);
  if (schemaDefaults) {
    if (!schemaDefaultsView || schemaDefaultsView->tree != schemaDefaults)
      schemaDefaultsView = std::make_shared<const SchemaDefaultsView>(SchemaDefaultsView{schemaDefaults});
    record->views.put("schemaDefaults", schemaDefaultsView);
  }
  if (colourSamples) {
    // A new view only for a new answer: most publishes hand on the last one.
    // The count is read before the copy, so an answer landing in between is taken again next time.
    const std::uint64_t answers = colourSamples->answers.load();
    if (!paletteSnapshotView || answers != paletteViewAnswers) {
      PaletteSnapshotAnswer answer = colourSamples->peek();
      auto view = std::make_shared<PaletteSnapshotView>();
      view->stamp = answer.stamp;
      view->target = std::move(answer.target);
      view->width = answer.width;
      view->height = answer.height;
      view->pixels = std::move(answer.pixels);
      paletteSnapshotView = std::move(view);
      paletteViewAnswers = answers;
    }
    record->views.put("paletteSnapshot", paletteSnapshotView);
  }
  if (protocols) protocols->fillUiModels(record->protocolModels, now());
  record->ringPaths.clear();
  record->rings.clear();
  for (const Path& p : watchedPaths) {
    if (const SignalRing* ring = signalRings.find(PathView(p))) {
      record->ringPaths.push_back(p);
      record->rings.push_back(*ring);
    }
  }
  const Clock::time_point viewsDone = Clock::now();

  snapshotPool.put(bridge->exchangeSnapshot(std::move(record)));
  if (profile) {
    const auto ms = [](Clock::time_point a, Clock::time_point b) {
      return std::chrono::duration<float, std::milli>(b - a).count();
    };
    profile->subTimes.set(2, ms(start, copied));
    profile->subTimes.set(3, ms(copied, viewsDone));
    profile->subTimes.set(4, ms(viewsDone, Clock::now()));
  }
}

}  // namespace ovrak
