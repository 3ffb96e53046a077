// The tempo step: the engine's tempo clock from the tree's tempo settings, the
// transport requests to the beat follower, and the snapshot the features read.
#include <chrono>

#include "ovrak/KeyCatalog.h"
#include "ovrak/engine/EngineBridge.h"
#include "ovrak/engine/EngineLinks.h"
#include "ovrak/schema/BridgePaths.h"

namespace ovrak::engine {

namespace {

Seg tempoKey(const char* text) { return Seg(keys::intern(text)); }

float tempoValueOr(const StateNode* n, Seg key, float missing) {
  const Property* p = n ? n->prop(key.key) : nullptr;
  return p ? p->fval : missing;
}

}  // namespace

TransportRequests EngineBridge::readTransportRequests(const StateTree& tree) {
  static const Path transportPath{keys::tempo(), keys::transport()};
  static const Seg kPlay = tempoKey("playReq");
  static const Seg kStop = tempoKey("stopReq");
  static const Seg kCont = tempoKey("contReq");
  static const Seg kLocate = tempoKey("locateReq");
  static const Seg kLocateBeats = tempoKey("locateBeats");
  const StateNode* t = tree.findNode(transportPath);
  TransportRequests r;
  r.playReq = tempoValueOr(t, kPlay, 0.f);
  r.stopReq = tempoValueOr(t, kStop, 0.f);
  r.contReq = tempoValueOr(t, kCont, 0.f);
  r.locateReq = tempoValueOr(t, kLocate, 0.f);
  r.locateBeats = tempoValueOr(t, kLocateBeats, 0.f);
  return r;
}

void EngineBridge::stepTempo(const StateTree& published, float dt, float throttle) {
  if (!tempo) return;
  static const Seg kScale = tempoKey("scale");
  static const Seg kSource = keys::source();
  static const Seg kBpm = tempoKey("bpm");
  static const Path tempoPath{keys::tempo()};
  const StateNode* t = published.findNode(tempoPath);
  const float scale = tempoValueOr(t, kScale, 1.f);
  // The value plus a half, truncated towards zero; anything but 0..2 is 0.
  const float rawSource = tempoValueOr(t, kSource, 0.f) + 0.5f;
  int source = rawSource == rawSource && rawSource > -1.f && rawSource < 3.f ? int(rawSource) : 0;
  if (source < 0 || source > 2) source = 0;
  const float bpm = tempoValueOr(t, kBpm, 120.f);
  const double now =
      std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
  tempo->step(dt, bpm, source, scale, beatClock, now);
  // Before the first working tree is built there are no requests to read: the
  // values present at start must be remembered, not taken for requests.
  const TransportRequests requests = readTransportRequests(previousWorking_);
  beatFollower.applyRequests(planBuilt_ ? &requests : nullptr, *tempo, double(throttle));
  beatFollower.snapshot(tempoSnapshot, *tempo, throttle);
  ++tempoSnapshot.frames;
}

}  // namespace ovrak::engine
