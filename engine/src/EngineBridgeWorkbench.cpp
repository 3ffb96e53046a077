// The workbench slot in line with workbench/plugin, its size and its
// generation: a new file loads afresh, a new generation of the same file
// reloads in place, and each outcome is reported once.
#include <cmath>
#include <string>
#include <string_view>

#include "ovrak/engine/EngineBridge.h"
#include "ovrak/engine/Renderer.h"
#include "ovrak/schema/BridgePaths.h"

namespace ovrak::engine {
namespace {

std::string_view fileNameOf(std::string_view path) {
  const std::size_t slash = path.find_last_of("/\\");
  return slash == std::string_view::npos ? path : path.substr(slash + 1);
}

int roundedProp(const StateTree& tree, PathView path) {
  const Property* p = tree.findProp(path);
  return p && std::isfinite(p->fval) ? schema::roundedValue(p->fval) : 0;
}

}  // namespace

void EngineBridge::resetWorkbench() {
  workbench.clear();
  const std::uint64_t serial = workbenchState.loadSerial;
  workbenchState = WorkbenchState{};
  workbenchState.loadSerial = serial;
}

void EngineBridge::syncWorkbench(const StateTree& published, std::int32_t& budget) {
  WorkbenchState& ws = workbenchState;
  const Property* plugin = published.findProp(schema::workbenchPluginPath());
  static const std::string kNone;
  const std::string& id = plugin ? plugin->sval : kNone;
  if (id != ws.pluginId) {
    if (workbench.host) {
      const bool wasReady = workbench.isReady();
      workbench.clear();
      if (wasReady && onWorkbenchDeactivated) onWorkbenchDeactivated();
    }
    // A new file starts from nothing; parameter mirrors of the old one go with it.
    resetWorkbench();
    ws.pluginId = id;
    ++stateSerial_;
  }
  if (id.empty()) return;

  int w = roundedProp(published, schema::workbenchWidthPath());
  int h = roundedProp(published, schema::workbenchHeightPath());
  if (w < 1 || h < 1) {
    // The view gives no size: the active deck's, as the last frame resolved it.
    const int deck = activeDeck >= 0 && activeDeck <= 7 ? activeDeck : 0;
    const RenderSize size = renderer ? renderer->deckRenderSize(deck) : RenderSize{};
    w = size.width > 0 ? size.width : kDefaultRenderWidth;
    h = size.height > 0 ? size.height : kDefaultRenderHeight;
  }
  if (workbench.host) workbench.resize(w, h);

  if (ws.compilePending) {
    switch (workbench.pump(budget)) {
      case 0:
        return;
      case 1:
        ws.compilePending = false;
        ws.forceParams = true;
        ++stateSerial_;
        if (onWorkbenchActivated) onWorkbenchActivated(SlotActivation(ws.activation));
        return;
      default:
        ws.compilePending = false;
        ++stateSerial_;
        if (onWorkbenchFailed) onWorkbenchFailed(workbench.errorText());
        if (!workbench.isReady()) workbench.clear();
        return;
    }
  }

  const Property* genProp = published.findProp(schema::workbenchGenerationPath());
  const float g = genProp && genProp->fval == genProp->fval ? genProp->fval : 0.f;  // NaN reads as 0
  if (g == ws.generation) return;
  // The catalogue publishes one workbench record; until it names this file it belongs to another.
  std::shared_ptr<const IsfInfo> record = resolver ? resolver->shaderState() : nullptr;
  if (!record || record->fileName != fileNameOf(id)) return;
  ws.generation = g;
  if (record == ws.source && (workbench.isReady() || ws.compilePending)) return;
  ws.source = record;
  ++stateSerial_;
  if (workbench.isReady()) {
    ++ws.loadSerial;
    if (workbench.update(record)) {
      ws.compilePending = true;
      ws.activation = std::int32_t(SlotActivation::Reloaded);
    } else if (onWorkbenchFailed) {
      onWorkbenchFailed(workbench.errorText());
    }
    return;
  }
  const bool started = workbench.load(record, w, h);
  ++plays;
  if (started) {
    ws.compilePending = true;
    ws.activation = std::int32_t(SlotActivation::Fresh);
  } else {
    if (onWorkbenchFailed) onWorkbenchFailed(workbench.errorText());
    workbench.clear();
  }
}

}  // namespace ovrak::engine
