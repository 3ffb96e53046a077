#pragma once
// Views that the application publishes for the user interface and that the
// interface finds by name and type in the snapshot's view table.
#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

namespace ovrak {

// The presets service's state of every generator source and effect slot,
// published as "presets".
struct PresetsView {
  static constexpr int kSources = 512;
  struct Entry {
    bool live = true;  // on the Live page (no page open)
    std::string page;
    std::string plugin;  // empty while the source holds nothing
    std::vector<std::string> names;
  };

  PresetsView() {
    effects.max_load_factor(1.f);
    effects.rehash(8);
  }

  std::array<Entry, kSources> sources;    // by generator slot id
  std::unordered_map<int, Entry> effects; // by effect slot id, only slots with presets
  std::string sharedWith;                 // other places showing the selected one's page
};

// The engine's newest palette snapshot, published as "paletteSnapshot".
struct PaletteSnapshotView {
  std::uint64_t stamp = 0;  // the request it answers
  std::string target;
  std::int32_t width = 0;
  std::int32_t height = 0;
  std::shared_ptr<const std::vector<std::uint8_t>> pixels;  // 4 bytes per pixel
};

}  // namespace ovrak
