#pragma once
// Plain configuration records of the eight output slots, read from the tree
// with their clamps and defaults, and the list of slots that changed since a
// caller's cache last saw them. The records cross threads by copy; a cache
// belongs to the thread of its caller.
#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace ovrak {
class StateTree;

namespace schema {

struct OutputConfig {
  std::int32_t kind = 0;  // 0 Off, 1 Window, 2 Syphon, 3 Spout, 4 NDI
  std::int32_t tap = 0;
  std::int32_t display = 0;
  std::int32_t mode = 1;  // 0 Windowed, 1 Borderless, 2 Fullscreen
  bool vsync = true;
  std::int32_t scaling = 0;
  std::int32_t filter = 0;
  std::int32_t pacing = 0;
  std::string serverName = "Ovrak";
  friend bool operator==(const OutputConfig&, const OutputConfig&) = default;
};

struct OutputConfigCache {
  struct Entry {
    OutputConfig config;
    bool valid = false;
  };
  std::array<Entry, 8> entries;
};

struct OutputChange {
  std::int32_t slot = 0;
  OutputConfig config;
};

// Whether this platform can run an output kind; may be null (nothing runs).
using OutputKindSupported = bool (*)(int kind);

// A slot that is not live, or whose kind is not supported, gets kind 0.
OutputConfig outputConfig(const StateTree& tree, int output, OutputKindSupported kindSupported);
// Slots 0..7; only the first window output with vsync keeps it.
std::array<OutputConfig, 8> outputConfigs(const StateTree& tree, OutputKindSupported kindSupported);
// The slots whose record differs from the cache (or the cache has none), in
// slot order; the cache takes the new records.
std::vector<OutputChange> outputChanges(const std::array<OutputConfig, 8>& configs, OutputConfigCache& cache);

}  // namespace schema
}  // namespace ovrak
