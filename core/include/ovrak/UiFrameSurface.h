#pragma once
// The pictures the engine can publish for the interface: how a window names
// one (a kind and an index), the slot it is published in, and the table in
// which the interface's windows ask for pictures each frame. The live
// requests go back to the engine's publishing pool with the frame's
// acknowledgement. The table is the interface thread's alone.
#include <array>
#include <cstdint>
#include <vector>

namespace ovrak {

inline constexpr unsigned kSurfaceSlots = 803;  // slots 0..802

enum class UiFrameSurface : std::uint8_t {
  None = 0,
  Composition = 1,   // what output 0 shows
  Selection = 2,     // the selected layer or effect target
  MappingInput = 3,  // 0..7
  Output = 4,        // output n; index 0 is the composition
  DeckOut = 5,       // a deck's composite, by deck
  DeckPreview = 6,   // a deck's preview-bank composite, by deck
  Layer = 7,         // one whole layer, by global layer 0..255
  Generator = 8,     // a generator target 0..511
  Workbench = 9,
};

// A picture by kind and index; kind 0 names none.
struct FrameSurfaceId {
  std::uint8_t kind = 0;
  std::uint32_t index = 0;

  constexpr FrameSurfaceId() = default;
  constexpr FrameSurfaceId(std::uint8_t k, std::uint32_t i) : kind(k), index(i) {}
  constexpr FrameSurfaceId(UiFrameSurface k, std::uint32_t i) : kind(std::uint8_t(k)), index(i) {}
  friend bool operator==(const FrameSurfaceId&, const FrameSurfaceId&) = default;
};

// The slot 0..802 of an id, -1 when it has none (an unknown kind or an index
// out of its kind's range).
int frameSurfaceSlot(FrameSurfaceId id);

// A picture as a window asks for it: the size it will be drawn at, in pixels,
// and a flag passed through to the engine (1: refresh it every frame).
struct FrameSurfaceRequest {
  float width = 0.f;
  float height = 0.f;
  std::uint8_t flag = 0;
};

// One live request as the engine receives it.
struct FrameRequest {
  std::uint16_t slot = 0;
  std::uint16_t width = 0;
  std::uint16_t height = 0;
  std::uint8_t flag = 0;
  friend bool operator==(const FrameRequest&, const FrameRequest&) = default;
};
static_assert(sizeof(FrameRequest) == 8);

// What the windows asked for, per slot; lastAsked is in the interface's
// seconds since start.
struct FrameRequestTable {
  struct Entry {
    double lastAsked = 0.0;
    std::uint16_t width = 0;  // as published
    std::uint16_t height = 0;
    std::uint16_t askWidth = 0;  // largest of the current frame
    std::uint16_t askHeight = 0;
    std::uint8_t flag = 0;
    std::uint8_t askFlag = 0;
    std::uint8_t asked = 0;
    std::uint8_t active = 0;
  };

  // The lists hold every slot at most once, so reserving them all keeps a
  // frame's requests free of allocation.
  FrameRequestTable() {
    askedSlots.reserve(kSurfaceSlots);
    activeSlots.reserve(kSurfaceSlots);
  }

  std::array<Entry, kSurfaceSlots> entries{};
  std::vector<std::uint16_t> askedSlots;   // asked this frame, in first-ask order
  std::vector<std::uint16_t> activeSlots;  // requests still alive
};

// Notes one request of the current frame: the frame keeps the largest size and
// the OR of the flags asked for a slot. An id without a slot is ignored.
void requestFrameSurface(FrameRequestTable& table, FrameSurfaceId id, FrameSurfaceRequest request);

// Closes the frame's requests at `now` (seconds) and fills `out` with the live
// ones, sorted by slot: a slot stays listed, with the size last asked, until
// 0.25 s after the last frame that asked for it.
void publishFrameRequests(FrameRequestTable& table, double now, std::vector<FrameRequest>& out);

// Where a consumer of published frames returns them. `fence` is a GL sync
// object made in the consumer's context after drawing `frame` (may be null);
// ackSeq is 1 for the consumer's first ack and one more for each further one.
class AckSink {
 public:
  virtual ~AckSink() = default;
  virtual void ack(std::uint64_t frame, void* fence, std::vector<FrameRequest> requests, std::uint64_t ackSeq) = 0;
};

}  // namespace ovrak
