#pragma once
// The palette editors' colour picture: a request in the tree names the
// palette being edited; the engine resolves it to a place in its rendering,
// renders that deck side, captures the picture there (at most 256 pixels on
// its long side), reads it back without waiting for the GPU and hands it to
// the application's mailbox. Engine thread only, with its context current.
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "ovrak/engine/ReadbackTarget.h"

namespace ovrak {
class StateTree;
class PaletteSnapshotMailbox;
}  // namespace ovrak

namespace ovrak::engine {

struct PaletteTarget {
  enum Kind : std::int32_t { kNone = 0, kLayer = 1, kDeckMaster = 2, kEffectSlot = 3 };
  std::int32_t kind = kNone;
  std::int32_t layer = -1;       // layer slot 0..255 for kLayer
  std::int32_t effectSlot = -1;  // target * 8 + rack index for kEffectSlot
  std::int32_t deckSide = -1;    // bank * 8 + deck
  std::int32_t deck = -1;
  std::int32_t bank = 0;
};

// Palette property path text -> target, for every layer slot and deck master
// of both banks; built once on first use (any thread).
const std::unordered_map<std::string, PaletteTarget>& paletteTargetTable();
// The table's entry, or an effect slot's "params" path, or kind kNone.
PaletteTarget resolvePaletteTarget(std::string_view text);

class PaletteSnapshotCapture {
 public:
  static constexpr int kMaxEdge = 256;
  static constexpr double kTimeoutSeconds = 1.5;

  PaletteSnapshotCapture() = default;
  PaletteSnapshotCapture(const PaletteSnapshotCapture&) = delete;
  PaletteSnapshotCapture& operator=(const PaletteSnapshotCapture&) = delete;

  // Set by the top-level object before the engine starts; null disables snapshots.
  PaletteSnapshotMailbox* mailbox = nullptr;

  // Before the frame decides what to render: leaves bank0Decks / bank1Decks.
  void scanRequest(const StateTree& tree, double now);
  // At the resolved place while the frame renders, while pending() and not
  // captured(): fits the picture within 256 pixels and starts its read-back.
  bool capture(unsigned texture, int width, int height);
  // After rendering: hands a finished read-back over, or answers empty once
  // 1.5 s have passed since the request.
  void afterRender(double now);
  // Engine finish: every GL object goes and the request is forgotten.
  void release();

  std::uint32_t bank0Decks = 0;
  std::uint32_t bank1Decks = 0;
  bool pending() const { return pending_; }
  bool captured() const { return captured_; }
  const PaletteTarget& target() const { return target_; }
  std::uint64_t stamp() const { return stamp_; }

 private:
  void poll();
  void finish(std::shared_ptr<std::vector<std::uint8_t>> pixels, int width, int height);
  void resetRequest();

  bool pending_ = false;
  bool captured_ = false;
  std::uint64_t stamp_ = 0;
  std::string targetText_;
  PaletteTarget target_;
  double requestTime_ = 0.0;
  int readWidth_ = 0, readHeight_ = 0;
  std::uint64_t lastStamp_ = 0;

  ReadbackTarget readback_;
};

}  // namespace ovrak::engine
