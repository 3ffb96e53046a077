#pragma once
// A reference to one picture the interface can draw: a kind and an index, the
// surface slot the engine publishes it in, and what the interface sends back
// to the engine's publishing pool after drawing.
#include <cstdint>
#include <vector>

namespace ovrak {

enum class UiFrameSurface : std::uint8_t {
  Composition = 1,  // the picture output 0 shows
  Output = 4,       // the picture of output n
  Generator = 8,    // the picture of a generator slot
};

struct UiFrameSurfaceRef {
  UiFrameSurface kind = UiFrameSurface::Composition;
  std::int32_t index = 0;
  friend bool operator==(const UiFrameSurfaceRef&, const UiFrameSurfaceRef&) = default;
};

// Packed frame-surface id: kind in the low byte, index in the high 32 bits.
constexpr std::uint64_t packFrameSurface(std::uint8_t kind, std::int32_t index) {
  return (std::uint64_t(std::uint32_t(index)) << 32) | kind;
}
constexpr std::uint64_t packFrameSurface(UiFrameSurfaceRef ref) {
  return packFrameSurface(std::uint8_t(ref.kind), ref.index);
}

// The surface slot 0..802 of a packed id, -1 when it names none. Kinds: 1
// master, 2 selection, 3 mapping input 0..7, 4 output 0..7, 5 deck output,
// 6 deck preview, 7 layer 0..255, 8 generator slot 0..511, 9 workbench.
int frameSurfaceSlot(std::uint64_t packed);

// One surface the interface draws, as it tells the publishing pool (8 bytes).
struct FrameSurfaceRequest {
  std::uint16_t slot = 0;    // surface slot; 803 or more is ignored
  std::uint16_t width = 0;   // pixels wanted at least, 0 = no wish
  std::uint16_t height = 0;
  std::uint8_t live = 0;     // 1: refresh every frame; 0: may be staggered
  std::uint8_t reserved = 0;
};
static_assert(sizeof(FrameSurfaceRequest) == 8);

// Where a consumer of published frames returns them. `fence` is a GL sync
// object made in the consumer's context after drawing `frame` (may be null);
// ackSeq is 1 for the consumer's first ack and one more for each further one.
class AckSink {
 public:
  virtual ~AckSink() = default;
  virtual void ack(std::uint64_t frame, void* fence, std::vector<FrameSurfaceRequest> requests,
                   std::uint64_t ackSeq) = 0;
};

// The interface's list of surfaces it drew lately: a surface drawn within the
// last 0.25 s stays listed with the largest size asked for it. Owned by the
// interface thread.
class SurfaceRequestList {
 public:
  SurfaceRequestList() { entries_.reserve(64); }
  // A surface drawn now; slots above 802 are ignored.
  void note(int slot, int width, int height, bool live, double nowSeconds);
  // The current requests (dropping surfaces not drawn for more than 0.25 s) into `out`.
  void gather(double nowSeconds, std::vector<FrameSurfaceRequest>& out);

 private:
  struct Entry {
    FrameSurfaceRequest request;
    double lastDrawn = 0.0;
    double sizeAsked = 0.0;  // when the kept size was last asked for
  };
  std::vector<Entry> entries_;
};

}  // namespace ovrak
