#include "ovrak/schema/Performance.h"

#include "ovrak/KeyCatalog.h"
#include "ovrak/StateTree.h"
#include "ovrak/schema/Declare.h"

namespace ovrak::schema {

const Path& engineFrameMsPath() {
  static const Path p{keys::debug(), keys::engine(), keys::frameMs()};
  return p;
}

void declarePerformance(StateTree& tree) {
  declareValue(tree, engineFrameMsPath(), PropType::Float, 0.f, 0.f, 1e6f, kReadoutFlags);
}

}  // namespace ovrak::schema
