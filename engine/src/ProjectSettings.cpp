#include "ovrak/engine/ProjectSettings.h"

#include "ovrak/KeyCatalog.h"
#include "ovrak/StateTree.h"

namespace ovrak::schema {
namespace {

Path projectPath(const char* key) { return Path{keys::project(), Seg(keys::intern(key))}; }

}  // namespace

const Path& projectEngineMaxPath() {
  static const Path p = projectPath("engineMax");
  return p;
}
const Path& projectEngineMinPath() {
  static const Path p = projectPath("engineMin");
  return p;
}
const Path& projectThrottlePath() {
  static const Path p = projectPath("throttle");
  return p;
}
const Path& projectWarmEnginesPath() {
  static const Path p = projectPath("warmEngines");
  return p;
}

float projectOverride(const StateTree& tree, int kind, double fallback) {
  static const Path rateOverride{keys::project(), keys::override(), keys::engineFps()};
  static const Path fadeOverride{keys::project(), keys::override(), keys::crossfadeSec()};
  static const Path rateStored{keys::project(), keys::engineFps()};
  static const Path fadeStored{keys::project(), keys::crossfadeSec()};
  const bool rate = kind == 0;
  if (const Property* o = tree.findProp(rate ? rateOverride : fadeOverride)) {
    if (o->fval >= (rate ? 1.f : 0.f)) return o->fval;
  }
  if (const Property* s = tree.findProp(rate ? rateStored : fadeStored)) return s->fval;
  return float(fallback);
}

}  // namespace ovrak::schema
