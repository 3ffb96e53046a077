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


}  // namespace ovrak::schema
