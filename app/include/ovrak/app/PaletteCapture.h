#pragma once
// The palette snapshot: the engine's capture of one picture (fitted into
// 256 x 256, read back asynchronously) and the record through which the
// application reads the result.
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace ovrak {

// Written by the engine thread when a read-back completes, read by the
// application thread (palette readouts); every access under `mutex`.
struct PaletteSnapshotSource {
  std::mutex mutex;
  std::uint64_t generation = 0;  // changes with each new snapshot
  std::uint64_t stamp = 0;       // the engine frame that completed it
  std::string target;            // what was captured, e.g. "rack 3.2"
  std::int32_t width = 0;
  std::int32_t height = 0;
  std::shared_ptr<const std::vector<std::uint8_t>> pixels;  // RGBA, 4 bytes per pixel, rows bottom up
};

// Engine thread, with the engine's GL context current (construction and the
// request fields excepted, which touch no GL).
class PaletteCapture {
 public:
  static constexpr int kMaxSide = 256;

  explicit PaletteCapture(PaletteSnapshotSource* destination = nullptr) : destination_(destination) {}
  ~PaletteCapture() = default;  // GL objects go with release(), on the engine thread
  PaletteCapture(const PaletteCapture&) = delete;
  PaletteCapture& operator=(const PaletteCapture&) = delete;

  // Request state. Kind 3 names a position in an effect rack by its effect slot id.
  bool armed = false;
  std::int32_t targetKind = 0;
  std::int32_t targetId = 0;
  std::string targetText;  // copied into the snapshot, as the requester words it
  bool readbackInFlight() const { return inFlight_; }

  // Fits the premultiplied picture into 256 x 256 and starts reading it back;
  // false, doing nothing, without a destination, unarmed, with a read-back in
  // flight, a zero picture or a size that is not positive, or when the
  // capture's own target cannot be made.
  bool capture(unsigned texture, int width, int height);
  // Completes a read-back whose fence has signalled: the pixels go to the
  // destination under its mutex (with `stamp`, the number of the answered
  // request) and the request is disarmed. True when it did.
  bool collect(std::uint64_t stamp);
  // Deletes the GL objects; a second call finds nothing.
  void release();

  int pendingWidth() const { return width_; }
  int pendingHeight() const { return height_; }

  // The longer side scaled to 256 (nearest, halves away from zero, each side 1..256).
  struct Size {
    int width = 0;
    int height = 0;
  };
  static Size fit(int width, int height);

 private:
  bool ensureTarget(int width, int height);

  PaletteSnapshotSource* destination_ = nullptr;
  bool inFlight_ = false;
  unsigned readFramebuffer_ = 0;
  unsigned drawFramebuffer_ = 0;
  unsigned texture_ = 0;
  int textureWidth_ = 0;
  int textureHeight_ = 0;
  unsigned pixelBuffer_ = 0;
  void* fence_ = nullptr;
  int width_ = 0;
  int height_ = 0;
};

}  // namespace ovrak
