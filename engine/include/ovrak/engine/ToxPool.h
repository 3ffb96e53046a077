#pragma once
// The TouchEngine warm pool as the engine frame drives it. TouchEngine does
// not run on this platform, so the pool keeps its targets and stays empty.
#include <cstdint>
#include <string>
#include <vector>

namespace ovrak::engine {

struct ToxPoolTargets {
  std::int32_t warm = 0;
  std::int32_t minimum = 0;
  std::int32_t maximum = 1;
};

// Engine thread. Warm and minimum below 1 become 0, a maximum below 2 becomes 1.
void tickToxPool(int warm, int minimum, int maximum, float dt);
ToxPoolTargets toxPoolTargets();
void toxPoolCounts(int& pooled, int& entries);
std::vector<std::string> toxPoolEntries();
// The pool's engine limit: 8 until configured.
int toxPoolLimit();
// 0 none, 1 configured (text: the engine's path), 2 failed (text: why).
int toxStatus(std::string& text);
// Releases every pooled instance; at engine finish.
void shutdownToxPool();

}  // namespace ovrak::engine
