// Readouts: values only the engine knows, written into its published tree and
// sampled into the frame's signal journal. A steady value is published in the
// 30 frames after its last change and then left alone.
#include <algorithm>
#include <bit>

#include "ovrak/KeyCatalog.h"
#include "ovrak/SchemaPaths.h"
#include "ovrak/engine/EngineBridge.h"
#include "ovrak/schema/BridgePaths.h"

namespace ovrak::engine {

namespace {

constexpr int kReadoutHoldFrames = 30;

Seg readoutKey(const char* text) { return Seg(keys::intern(text)); }

// Floats compared bitwise-unequal or by value: a NaN always counts as a change.
bool readoutDiffers(float a, float b) { return !(a == b); }

}  // namespace

void EngineBridge::publishValue(StateTree& published, PathView path, PathId& id, float value) {
  if (Property* p = published.findProp(path)) p->fval = value;
  if (!id) id = PathId::of(path);
  journal.record(id, value, journalTime);
}

void EngineBridge::publishFlowDrives(StateTree& published) {
  static const std::array<Seg, 4> kKeys = {keys::live(), readoutKey("from"), readoutKey("to"), keys::mix()};
  for (int i = 0; i < 8; ++i) {
    const std::size_t n = std::size_t(i);
    const FlowDrive& now = flowDrives[n];
    FlowDrive& last = flowDrivesPublished[n];
    if (!flowReadoutsPrimed || now.live != last.live || now.from != last.from || now.to != last.to ||
        readoutDiffers(now.progress, last.progress)) {
      last = now;
      flowHolds[n] = kReadoutHoldFrames;
    }
    if (flowHolds[n] <= 0) continue;
    --flowHolds[n];
    const float values[4] = {now.live ? 1.f : 0.f, float(now.from), float(now.to), now.progress};
    for (int k = 0; k < 4; ++k)
      publishValue(published, schema::flowDrivePath(i, kKeys[std::size_t(k)]), flowDriveIds_[n][std::size_t(k)],
                   values[k]);
  }
  flowReadoutsPrimed = true;
}

void EngineBridge::publishRouteStates(StateTree& published) {
  for (int s = 0; s < 512; s += 2) {
    const std::size_t i = std::size_t(s);
    const GeneratorHost* host = pairs ? pairs[s].onAirSource().host() : nullptr;
    int state = host ? host->routeState() : -1;
    if (state < 0) state = 1;
    if (state != routeStates[i]) {
      routeStates[i] = std::int8_t(state);
      routeHolds[i] = kReadoutHoldFrames;
    }
    if (routeHolds[i] == 0) continue;
    --routeHolds[i];
    publishValue(published, schema::routeStatePath(s), routeStateIds_[i], float(state));
  }
  static const Seg kRoute = readoutKey("route");
  for (auto& [e, rec] : effectRecords_) {
    const Source* src = static_cast<unsigned>(e) < unsigned(kBridgeEffectSlots) ? effectSources_[std::size_t(e)].get()
                                                                                 : nullptr;
    const GeneratorHost* host = src ? src->host() : nullptr;
    int state = host ? host->routeState() : -1;
    if (state < 0) state = 1;
    if (state != rec.routeState) {
      rec.routeState = std::int8_t(state);
      rec.routeHold = kReadoutHoldFrames;
    }
    if (rec.routeHold == 0) continue;
    --rec.routeHold;
    Path path = schema::effectSlotKeyPath(e / 8, e % 8, kRoute);
    path.push_back(keys::state());
    PathId id;
    publishValue(published, path, id, float(state));
  }
}

void EngineBridge::publishToxWaiting(StateTree& published) {
  for (int d = 0; d < 8; ++d) {
    const bool side = hasPreview[std::size_t(d)];
    if (!side && !previewBusy[std::size_t(d)]) continue;
    for (int k = 0; k < 32; ++k) {
      const std::size_t i = std::size_t(32 * d + k);
      const bool waiting = slotRecords[256 + i].toxWaiting;
      if (waiting != toxWaitingPublished[i]) {
        toxWaitingPublished[i] = waiting;
        toxWaitingHolds[i] = side ? kReadoutHoldFrames : 0;
      }
      if (toxWaitingHolds[i] <= 0 || !side) continue;
      --toxWaitingHolds[i];
      publishValue(published, schema::toxWaitingPath(d, k), toxWaitingIds_[i], waiting ? 1.f : 0.f);
    }
  }
}

void EngineBridge::publishPlayheads(StateTree& published) {
  if (!pairs) return;
  for (int s = 0; s < 512; ++s) {
    const std::size_t i = std::size_t(s);
    const GeneratorHost* host = pairs[s].onAirSource().host();
    const double p = host ? host->playhead() : -1.0;
    if (p >= 0.0) {
      playheadsPublished[i] = true;
      publishValue(published, schema::videoPositionPath(s), playheadIds_[i], float(std::min(p, 1.0)));
    } else if (playheadsPublished[i]) {
      playheadsPublished[i] = false;
      publishValue(published, schema::videoPositionPath(s), playheadIds_[i], 0.f);
    }
  }
}

}  // namespace ovrak::engine
