#pragma once
// The statistics record of one engine frame, moved to the application through
// the engine's statistics mailbox. Plain record; copying copies every field.
#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "ovrak/PreviewPacing.h"
#include "ovrak/ProfileHistory.h"
#include "ovrak/Signals.h"
#include "ovrak/engine/EngineLinks.h"
#include "ovrak/engine/GpuTiming.h"
#include "ovrak/engine/RenderPlan.h"

namespace ovrak::engine {

// One program generator slot's figures.
struct SlotStats {
  float cpuMs = 0.f;
  float gpuMs = -1.f;
  float hostFrameMs = -1.f;
  std::uint64_t missedFrames = 0;
  std::int32_t hardwareDecoding = -1;
};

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
  bool transportRunning = false;     // the beat follower's transport runs
  std::vector<std::string> toxPool;  // the TouchEngine warm pool's entries
  float profileFps = 0.f;            // the engine worker's smoothed rate
  float frameMs = 0.f;
  float profileWorkMs = 0.f;  // the worker's last step time
  float adoptionAgeMs = 0.f;  // since the last snapshot was adopted
  std::uint64_t treeVersion = 0;
  std::array<ProfileRow, kProfileRows> profileRows{};
  std::int32_t profileHead = 0;
  std::int32_t profileCount = 0;
  std::array<const char*, kProfileStages> stageNames{};
  std::array<const char*, kProfileSubs> subNames{};
  HitchRing hitches;
  float profileWorstFrameMs = 0.f;
  float peakFrameMs = 0.f;
  float gpuMaxGapMs = -1.f;   // -1 until a frame was measured
  float gpuMaxWorkMs = -1.f;
  std::int32_t gpuLimitedFrames = 0;
  float gpuMaxLimitedMs = 0.f;
  std::uint64_t gpuOverruns = 0;
  std::array<GpuWorstFrame, 4> gpuWorst{};
  std::int32_t gpuWorstCount = 0;
  float gpuFrameMs = -1.f;
  std::int32_t peakLoads = 0;
  std::uint64_t plays = 0;
  std::uint64_t triggerFires = 0;
  std::array<std::int32_t, 4> stateCensus{};
  std::array<WorstFrame, 4> worst{};
  std::int32_t worstCount = 0;
  std::array<std::uint16_t, 8> deckPasses{};
  std::int32_t loadedEffects = 0;
  bool workbenchReady = false;
  bool workbenchRendered = false;
  float workbenchCpuMs = 0.f;
  float workbenchGpuMs = -1.f;
  std::int32_t workbenchWidth = 0;
  std::int32_t workbenchHeight = 0;
  std::uint64_t workbenchFrames = 0;
  std::array<float, 48> rackCpuMs{};
  std::array<float, 48> rackGpuMs{};
  std::array<float, 8> previewDeckMs{};
  std::array<SlotStats, 256> programSlots{};
  std::array<float, 512> playheads{};
  std::array<float, 128> layerCpuMs{};
  std::array<float, 128> layerGpuMs{};
  float deckPassCpuMs = 0.f;
  float deckPassGpuMs = -1.f;
  float mappingCpuMs = 0.f;
  float mappingGpuMs = -1.f;
  // The publishing pool's counters after this frame's publishes.
  std::uint32_t publishBlits = 0;
  std::uint32_t publishStarved = 0;
  std::uint64_t consumedAtPublish = 0;
  std::uint32_t previewBlits = 0;
  std::uint32_t outputBlits = 0;
  std::uint64_t previewBytes = 0;
  std::uint64_t outputBytes = 0;
  std::int32_t thumbnailHz = 60;
  std::uint64_t publishResizes = 0;  // cumulative
  float previewCostMs = 0.f;
  float governorLoad = 0.f;
  std::uint64_t governorChanges = 0;
  std::uint32_t publishReuses = 0;
  OutputStatus output0;
  float finalFlushMs = 0.f;
  std::int32_t toxPooled = 0;
  std::int32_t toxEntries = 0;
  std::int32_t toxStatus = 0;  // 0 none, 1 configured, 2 failed
  std::string toxText;
  // The frame's render plan and the figures taken from it.
  RenderPlan renderPlan;
  bool clockFlag = false;   // the tempo clock follows the MIDI beat clock
  double clockValue = -1.0;  // its last tick, seconds; -1 none yet
  std::int32_t programDecks = 0;
  std::array<std::uint16_t, 8> contentSlotsRendered{};  // per deck, bit per layer position
  std::array<std::uint16_t, 8> maskSlotsRendered{};
  std::array<std::uint8_t, 8> deckCycles{};
  std::array<std::int32_t, 3> routeTapCounters{};  // lookups, misses, copies
  std::array<std::uint16_t, 8> effectsRun{};       // on each deck's program side
  std::array<float, 8> masterRackMs{};             // smoothed CPU + GPU of each program master rack
  bool probeValid = false;
  std::array<std::uint8_t, 4> probePixel{};
};

}  // namespace ovrak::engine
