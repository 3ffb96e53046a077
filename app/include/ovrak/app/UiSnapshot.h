#pragma once
// What the application hands the user interface: a copy of the tree, the
// shared presets section, the published views, the watched signal rings and a
// few facts. Records are recycled between the two threads; a record is owned
// by one thread at a time.
#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "ovrak/InterfaceViews.h"
#include "ovrak/Keys.h"
#include "ovrak/PreviewPacing.h"
#include "ovrak/Signals.h"
#include "ovrak/SlotMirrors.h"
#include "ovrak/StateTree.h"
#include "ovrak/Views.h"
#include "ovrak/protocols/ProtocolUiModel.h"

namespace ovrak {

struct UiSnapshot {
  StateTree tree;                            // every root section but "presets"
  std::uint64_t treeFilledAt = 0;            // the staging pass `tree` last received (0: none)
  std::shared_ptr<const StateNode> presets;  // shared, copied only when it changed
  ViewTable views;
  std::vector<Path> ringPaths;    // the watched paths that have a ring, in watch order
  std::vector<SignalRing> rings;  // copies, one per entry of ringPaths
  std::uint64_t treeVersion = 0;
  std::uint64_t engineEvents = 0;
  bool engineReportFresh = false;
  std::uint64_t appTicks = 0;  // application ticks so far
  // The engine frame this snapshot carries (0: none published yet). The fence
  // is the engine's; it is deleted 32 engine frames on, so the interface waits
  // on it only when it adopts this snapshot.
  std::uint64_t engineFrame = 0;
  void* engineFence = nullptr;
  std::array<std::uint32_t, kSurfaceSlots> surfaces{};  // texture per surface slot, 0 = none
  // One record per control protocol (MIDI, OSC, Art-Net), refilled in place.
  std::vector<protocols::ProtocolUiModel> protocolModels;
};

// Recycled snapshot records: take gives the last one put back, or a new one.
// Application thread.
class SnapshotPool {
 public:
  static constexpr std::size_t kCapacity = 2;
  std::unique_ptr<UiSnapshot> take();
  // Kept when it holds a record and the pool has room; freed otherwise.
  void put(std::unique_ptr<UiSnapshot> record);
  std::size_t size() const { return records_.size(); }

 private:
  std::vector<std::unique_ptr<UiSnapshot>> records_;
};

}  // namespace ovrak
