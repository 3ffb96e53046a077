#pragma once
// The statistics record of one engine frame, moved to the application through
// the engine's statistics mailbox. Plain record; copying copies every field.
#include <array>
#include <cstdint>
#include <vector>

#include "ovrak/PreviewPacing.h"
#include "ovrak/ProfileHistory.h"
#include "ovrak/Signals.h"
#include "ovrak/engine/EngineLinks.h"

namespace ovrak::engine {

struct EngineFrameStats {
  std::uint64_t frame = 0;
  void* fence = nullptr;  // GL sync object of the frame; null without an interface
  std::int32_t masterWidth = 0;
  std::int32_t masterHeight = 0;
  std::array<std::uint32_t, kSurfaceSlots> surfaces{};  // texture per surface slot, 0 when not published
  std::vector<SignalJournal::Entry> signals;
  float bpm = 0.f;
  double beats = 0.0;
  std::int32_t linkPeers = 0;
  bool linkActive = false;
  bool clockAlive = false;
  bool clockLost = false;
  float frameMs = 0.f;
  float adoptionAgeMs = 0.f;  // since the last snapshot was adopted
  std::uint64_t treeVersion = 0;
  HitchRing hitches;
  float peakFrameMs = 0.f;
  float gpuFrameMs = -1.f;
  std::int32_t peakLoads = 0;
  std::uint64_t plays = 0;
  std::uint64_t triggerFires = 0;
  std::array<std::int32_t, 4> stateCensus{};
  std::array<WorstFrame, 4> worst{};
  std::int32_t worstCount = 0;
  std::int32_t loadedEffects = 0;
  bool workbenchReady = false;
  std::int32_t workbenchWidth = 0;
  std::int32_t workbenchHeight = 0;
  std::uint64_t workbenchFrames = 0;
  std::array<float, 512> playheads{};
  std::int32_t thumbnailHz = 60;
  float previewCostMs = 0.f;
  float governorLoad = 0.f;
  std::uint64_t governorChanges = 0;
  OutputStatus output0;
  float finalFlushMs = 0.f;
};

}  // namespace ovrak::engine
