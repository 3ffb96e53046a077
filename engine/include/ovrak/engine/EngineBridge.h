#pragma once
// The engine bridge as the engine part drives it: the callbacks through which
// it reports, its per-frame tick that returns the compositor plan, and the
// records the frame reads back. The bridge's own work (swap operations, fades,
// parameter sync, the working tree's binds) is built on top of this.
#include <array>
#include <bitset>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "ovrak/Events.h"
#include "ovrak/Keys.h"
#include "ovrak/ParameterInfo.h"
#include "ovrak/Signals.h"
#include "ovrak/StateTree.h"
#include "ovrak/engine/EngineEvents.h"
#include "ovrak/engine/Generators.h"

namespace ovrak {
struct TempoClock;
struct ClockExchange;
}

namespace ovrak::engine {

class Renderer;
class IsfCompiler;

inline constexpr int kSlotPairs = 512;

// What the interface and the captures watch, as the bridge read it this frame.
struct WatchedViews {
  bool selection = false;
  bool workbench = false;
  std::uint32_t deckWindows = 0;  // bit d: a deck window of d is open
  std::uint32_t outputs = 0;
  std::uint32_t decks = 0;
  std::uint32_t previews = 0;
};

// The flat per-frame record the bridge hands the compositor (the part of it
// the frame reads before rendering).
struct CompositorPlan {
  std::int32_t backgroundKind = 0;  // 0..3
  EffectSlotRef selection;
  bool selectionIsWorkbench = false;
  WatchedViews watch;
  bool workbenchProbe = false;
  std::int32_t workbenchInputKind = 0;  // 0 none, 1 a deck, 2 a layer
  std::int32_t workbenchInputDeck = -1;
  std::array<bool, 8> deckLive{};
  std::array<bool, 8> deckPreview{};
};

// One swap the bridge carried out this frame, for the statistics to follow.
struct SwapRecord {
  std::int32_t a = 0;  // layer slots
  std::int32_t b = 0;
  bool content = false;
  bool mask = false;
  bool layer = false;
};

// One occupied effect slot: its player and the generator identity it plays.
struct EffectSlot {
  std::unique_ptr<Source> source;
  std::string generatorId;
};

// The 6272 effect slots with their occupancy. Engine thread.
struct EffectSlotTable {
  EffectSlotTable();
  std::vector<EffectSlot> slots;  // kEffectSlots entries
  std::bitset<kEffectSlots> occupied;
  std::int32_t count = 0;

  // Installs a player in a slot (replacing what was there).
  void place(int index, std::unique_ptr<Source> source, std::string generatorId);
  void release(int index);
  void releaseAll();
  // Calls fn(index, source) for each occupied slot in ascending order.
  template <class Fn>
  void forEachOccupied(Fn&& fn) {
    if (count == 0) return;
    for (int i = 0; i < kEffectSlots; ++i)
      if (occupied.test(std::size_t(i)) && slots[std::size_t(i)].source) fn(i, *slots[std::size_t(i)].source);
  }
};

// The shader workbench's single player. Engine thread.
struct WorkbenchSlot {
  std::unique_ptr<GeneratorHost> host;  // its ISF host, null when empty
  bool filter = false;                  // the shader takes an input image
  std::int32_t width = 0;
  std::int32_t height = 0;
  std::uint64_t frames = 0;
  IsfCompiler* compiler = nullptr;

  bool isReady() const { return host && host->isLoaded(); }
  void clear() { host.reset(); }
};

// The features' engine parts and the time each took in the last tick.
struct EnginePartEntry {
  std::string name;
  float ms = 0.f;
};

// Engine thread only; the engine embeds it and wires its callbacks.
class EngineBridge {
 public:
  EngineBridge(std::array<SlotPair, kSlotPairs>& pairs, Renderer& renderer, GeneratorResolver* resolver,
               TempoClock& tempo);
  EngineBridge(const EngineBridge&) = delete;
  EngineBridge& operator=(const EngineBridge&) = delete;

  // Reports, in declaration order.
  std::function<void(int slot, SlotActivation activation, bool solo)> onSlotActivated;
  std::function<void(int slot, bool solo)> onSlotDeactivated;
  std::function<void(int slot, const std::string& message, bool solo)> onSlotFailed;
  std::function<void(const Path& path, float value)> onValueAdopted;
  std::function<void(const Path& path, const std::string& text)> onTextAdopted;
  std::function<void(const Path& path, const ParameterInfo& info)> onMetaAdopted;
  std::function<void(int slot, SlotActivation activation)> onEffectActivated;
  std::function<void(int slot)> onEffectDeactivated;
  std::function<void(int slot, const std::string& message)> onEffectFailed;
  std::function<void(SlotActivation activation)> onWorkbenchActivated;
  std::function<void()> onWorkbenchDeactivated;
  std::function<void(const std::string& message)> onWorkbenchFailed;
  std::function<void(int deck)> onCardFadeDone;
  std::function<void(int deck, int row)> onRowFadeDone;
  std::function<bool(ToxPoolState& out)> onToxPoolState;

  // One frame of the bridge over the engine's tree; returns this frame's plan.
  const CompositorPlan& tickEntities(StateTree& tree, float dt, float throttle);

  // A float setting read from the previous working tree (binds applied);
  // `fallback` when it is missing.
  float readSetting(PathView path, float fallback) const;

  // True for a preview-bank slot whose deck has a preview side and which plays
  // its on-air twin's generator.
  bool previewSharesOnAir(int generatorSlot) const;

  // The time of the engine part with this name in the last tick; 0 when none.
  float enginePartMs(std::string_view name) const;

  // Advances the journal clock and opens a new batch of the signal journal.
  void beginJournalBatch(float dt);

  // Read by the frame after each tick.
  std::array<float, 6> spans{};        // ms: feedback, lifecycle, generators, resolve, apply, extract
  std::array<float, 3> resolveSubs{};  // ms: copy, scan, walk
  std::vector<SwapRecord> swaps;       // this frame's swaps
  std::array<bool, 8> hasPreview{};
  std::array<bool, 8> banksSwapped{};
  std::array<bool, 256> sharesOnAir{};  // by preview slot id mod 256: plays its on-air twin
  std::int32_t lastSwapSerial = 0;
  std::int32_t activeDeck = 0;
  std::int32_t peakHostBuilds = 0;
  std::uint64_t plays = 0;
  std::uint64_t triggerFires = 0;

  std::array<std::string, kSlotPairs> slotGeneratorIds;
  EffectSlotTable effects;
  WorkbenchSlot workbench;
  std::vector<EnginePartEntry> engineParts;
  SignalJournal journal;
  double journalClock = 0.0;
  StateTree working;  // the previous frame's working tree
  IsfCompiler* compiler = nullptr;
  ClockExchange* clockExchange = nullptr;  // the application's clock samples, for the tempo transport

  std::array<SlotPair, kSlotPairs>& pairs;
  Renderer& renderer;
  GeneratorResolver* resolver;
  TempoClock& tempo;

 private:
  CompositorPlan plan_;
};

}  // namespace ovrak::engine
