#pragma once
// The newest palette snapshot answer, from the engine thread (writer) to the
// application thread (reader). The mutex guards the stored answer; the
// counters rise after the unlock.
#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace ovrak {

struct PaletteSnapshotAnswer {
  std::uint64_t stamp = 0;
  std::string target;
  std::int32_t width = 0;
  std::int32_t height = 0;
  std::shared_ptr<std::vector<std::uint8_t>> pixels;  // RGBA rows top to bottom; null: no picture
};

class PaletteSnapshotMailbox {
 public:
  // Replaces the stored answer, then raises `pictures` (when it has pixels) and `answers`.
  void put(PaletteSnapshotAnswer answer);
  // A copy of the stored answer, taken under the mutex.
  PaletteSnapshotAnswer peek();

  std::atomic<std::uint64_t> answers{0};
  std::atomic<std::uint64_t> pictures{0};

 private:
  std::mutex mutex_;
  PaletteSnapshotAnswer stored_;
};

}  // namespace ovrak
