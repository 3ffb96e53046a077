#include "ovrak/engine/ToxPool.h"

namespace ovrak::engine {
namespace {

// Only the engine thread drives the pool.
ToxPoolTargets& targets() {
  static ToxPoolTargets t;
  return t;
}

}  // namespace

void tickToxPool(int warm, int minimum, int maximum, float dt) {
  (void)dt;
  ToxPoolTargets& t = targets();
  t.warm = warm < 1 ? 0 : warm;
  t.minimum = minimum < 1 ? 0 : minimum;
  t.maximum = maximum < 2 ? 1 : maximum;
}

ToxPoolTargets toxPoolTargets() { return targets(); }

void toxPoolCounts(int& pooled, int& entries) {
  pooled = 0;
  entries = 0;
}

std::vector<std::string> toxPoolEntries() { return {}; }

int toxPoolLimit() { return 8; }

int toxStatus(std::string& text) {
  text.clear();
  return 0;
}

void shutdownToxPool() {}

}  // namespace ovrak::engine
