#pragma once
// The engine thread's memory of the application state from one frame to the
// next: it brings the slots in line with the published tree, keeps the
// working tree with every bind baked, and fills the compositor plan.
#include <array>
#include <cstdint>
#include <functional>
#include <initializer_list>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "ovrak/Binds.h"
#include "ovrak/EntityParts.h"
#include "ovrak/Events.h"
#include "ovrak/Keys.h"
#include "ovrak/ParameterInfo.h"
#include "ovrak/Signals.h"
#include "ovrak/StateTree.h"
#include "ovrak/engine/BeatFollower.h"
#include "ovrak/engine/CompositorPlan.h"
#include "ovrak/engine/LedExchange.h"
#include "ovrak/engine/EngineEvents.h"
#include "ovrak/engine/Fades.h"
#include "ovrak/engine/Generators.h"
#include "ovrak/engine/ImageTextures.h"
#include "ovrak/engine/PaletteFader.h"
#include "ovrak/engine/PixelProbe.h"
#include "ovrak/schema/DeckQueries.h"

namespace ovrak {
struct TempoClock;
class BeatClockShare;
}

namespace ovrak::engine {

class Renderer;
class IsfCompiler;

inline constexpr int kSlotPairs = 512;
inline constexpr int kBridgeEffectSlots = kEffectSlots;
inline constexpr int kBridgeEffectWords = kBridgeEffectSlots / 64;  // 98

// The clock record handed to the features' engine parts.
struct TempoSnapshot {
  double beats = 0.0;
  double throttledBeats = 0.0;
  double bpm = 120.0;
  float throttle = 1.f;
  bool throttledBeatsOn = false;
  bool clockAlive = false;
  bool clockLost = false;
  std::uint64_t frames = 0;
};

// The shader workbench's single player. Engine thread.
struct WorkbenchSlot {
  std::unique_ptr<GeneratorHost> host;  // its ISF host, null when empty
  std::shared_ptr<const IsfInfo> shader;  // the record last given to the slot
  bool filter = false;                  // the shader takes an input image
  std::int32_t width = 0;
  std::int32_t height = 0;
  std::uint64_t frames = 0;
  IsfCompiler* compiler = nullptr;
  ImageTextures* images = nullptr;
  AudioTextures* audio = nullptr;
  PixelProbe probe;  // the centre pixel of the workbench picture, for the workbench's probe

  // A new host for the record at width x height (each at least 1); true when its compile was requested.
  bool load(std::shared_ptr<const IsfInfo> record, int w, int h);
  // Hands a changed record to the running host; false without a host or when it cannot reload.
  bool update(std::shared_ptr<const IsfInfo> record);
  // 0 still loading (or the frame's one build is taken), 1 ready, 2 no host or failed.
  // `builds` counts this frame's program builds; a build here adds one.
  int pump(std::int32_t& builds);
  void resize(int w, int h);
  // One frame at `time` seconds over `input` (a filter only; even 0); the
  // picture, or 0 when nothing was drawn. The host may leave GL state bound.
  unsigned render(unsigned input, double time);
  std::string errorText() const;
  bool isReady() const { return host && host->isLoaded(); }
  void clear();

 private:
  std::string note_;  // why the slot could not do what it was asked, when the host cannot say
};

// The values a trigger's change sends to its host, in order (at most two).
struct TriggerPulses {
  int count = 0;
  std::array<float, 2> values{};
};
// None when `previous` is null; a new press sends 1 (then 0 unless held), a
// rising hold 1, a falling hold 0.
TriggerPulses triggerPulses(const Property* previous, const Property& next);

// "D<n> " for decks after the first, then "Preview " for bank 1.
std::string deckLabel(int deck, int bank);
// The deck label, "L<layer>" and " Content" or " Mask".
std::string slotLabel(int generatorSlot);

// Engine thread only: the engine embeds one, wires its callbacks and ticks it once per frame.
class EngineBridge {
 public:
  struct SlotRecord {
    std::string id;  // generator id the slot plays; empty = nothing
    float generation = 0.f;
    std::string failedId;
    bool solo = false;
    bool leftSolo = false;
    bool forceParams = false;
    bool loading = false;
    std::int32_t activation = 0;
    StateNode outgoingParams;
    bool outgoingValid = false;
    bool toxWaiting = false;
    std::uint64_t loadSerial = 0;
    bool noFade = false;
  };

  struct EffectRecord {
    std::string id;
    float generation = 0.f;
    std::string failedId;
    bool forceParams = false;
    bool loading = false;
    std::int32_t activation = 0;
    float mix = 1.f;
    StateNode mirror;
    std::string mirrorOwner;
    std::int32_t pathsFor = -1;
    Path paramsForPath, paramsPath, bypassPath, mixPath;
    std::int8_t routeState = 1;      // last published route state
    std::uint8_t routeHold = 0;      // frames left to publish it
  };

  struct WorkbenchState {
    std::string pluginId;
    float generation = -1.f;
    std::shared_ptr<const IsfInfo> source;  // the shader record in use
    bool compilePending = false;
    std::int32_t activation = 0;
    bool forceParams = false;
    StateNode mirror;
    std::string mirrorOwner;
    std::uint64_t loadSerial = 0;
  };

  struct SwapRecord {
    std::int32_t a = 0;
    std::int32_t b = 0;
    bool content = false;
    bool mask = false;
    bool layer = false;
  };

  struct RowReadout {
    std::int32_t state = -1;
    bool a = false;
    bool b = false;
    std::int32_t value = 0;
  };

  // What a card or row fade readout last published, for its change hold.
  struct CardFadeReadout {
    bool ready = false;
    bool live = false;
    bool armed = false;
    float mix = 0.f;
  };
  struct RowFadeReadout {
    std::int32_t next = -1;
    bool armed = false;
    bool ready = false;
    float mix = 0.f;
  };

  struct FlowDrive {
    bool live = false;
    std::int32_t from = -1;
    std::int32_t to = 64;  // 64: none
    float progress = 1.f;
  };

  // Deck facts of one frame handed to the working-tree resolve.
  struct DeckFacts {
    const std::array<bool, 8>* deckLive = nullptr;
    const std::array<std::array<std::array<bool, 16>, 8>, 2>* occupancy = nullptr;
    const std::array<std::array<std::int32_t, 8>, 2>* layerCounts = nullptr;
    const std::array<bool, 8>* hasPreview = nullptr;
  };

  struct ResolveResult {
    std::int32_t activeDeck = -1;
    std::array<float, 3> ms{};  // tree sync, bind sources, proxies and baking
  };

  EngineBridge(SlotPair* pairs, Renderer* renderer, GeneratorResolver* resolver, TempoClock* tempo);
  ~EngineBridge();
  EngineBridge(const EngineBridge&) = delete;
  EngineBridge& operator=(const EngineBridge&) = delete;

  // Reports, engine thread; each is called only when set.
  std::function<void(int slot, SlotActivation activation, bool solo)> onSlotActivated;
  std::function<void(int slot, bool solo)> onSlotDeactivated;
  std::function<void(int slot, const std::string& error, bool solo)> onSlotFailed;
  std::function<void(const std::vector<Seg>& path, float value)> onValueAdopted;
  std::function<void(const std::vector<Seg>& path, const std::string& text)> onTextAdopted;
  std::function<void(const std::vector<Seg>& path, const ParameterInfo& info)> onMetaAdopted;
  std::function<void(int effectSlot, SlotActivation activation)> onEffectActivated;
  std::function<void(int effectSlot)> onEffectDeactivated;
  std::function<void(int effectSlot, const std::string& error)> onEffectFailed;
  std::function<void(SlotActivation activation)> onWorkbenchActivated;
  std::function<void()> onWorkbenchDeactivated;
  std::function<void(const std::string& error)> onWorkbenchFailed;
  std::function<void(int deck)> onCardFadeDone;
  std::function<void(int deck, int row)> onRowFadeDone;
  std::function<bool(ToxPoolState& state)> onToxPoolState;

  // One bridge frame over the engine's published tree; returns this frame's plan.
  const CompositorPlan& tickEntities(StateTree& published, float dt, float throttle);
  // A float of the previous working tree (binds resolved), or `fallback`.
  float readSetting(PathView path, float fallback) const;

  // Records. Out-of-range slots and never-asked effect slots give a static empty record.
  const SlotRecord& slotRecord(int slot) const;
  SlotRecord& slotRecordMut(int slot);
  const EffectRecord& effectRecord(int effectSlot) const;
  // Find or create; its four paths are rebuilt when they were built for another slot.
  EffectRecord& effectRecordFor(int effectSlot);
  void setEffectOccupied(int effectSlot, bool on);
  bool effectOccupied(int effectSlot) const;
  // Installs (or with null removes) the player of an effect slot, keeping the occupied bits in step.
  void setEffectSource(int effectSlot, std::unique_ptr<Source> source);
  Source* effectSource(int effectSlot) const;
  void markPreviewEffectDecks();
  // Calls fn(effectSlot, source) for each occupied effect slot in ascending order.
  template <class Fn>
  void forEachEffect(Fn&& fn) const {
    if (occupiedCount_ == 0) return;
    for (int w = 0; w < kBridgeEffectWords; ++w) {
      std::uint64_t bits = occupiedBits_[std::size_t(w)];
      while (bits) {
        const int e = w * 64 + __builtin_ctzll(bits);
        bits &= bits - 1;
        if (Source* s = effectSources_[std::size_t(e)].get()) fn(e, *s);
      }
    }
  }
  // Drops every effect player (engine finish).
  void clearEffects() { releaseEffects(); }
  std::uint32_t occupiedEffectCount() const { return occupiedCount_; }
  // A preview-bank slot of a deck with a preview side that plays its on-air twin's generator.
  bool previewSharesOnAir(int generatorSlot) const;
  // The time of the engine part with this name in the last tick; 0 when none.
  float enginePartMs(std::string_view name) const;
  // Advances the journal clock and opens a new batch of the signal journal.
  void beginJournalBatch(float dt);
  void collectEffectActivity(StateTree& working);

  // Working tree and bind baking.
  ResolveResult resolveWorkTree(const StateTree& published, StateTree& working, BindResolver& resolver,
                                const DeckFacts& facts, std::vector<PathId>& bound);
  static bool mergeBinds(const BindResolver& resolver, const StateTree& tree, Property* target,
                         const Property* source0, const Property* source1);
  static void bakeProp(const BindResolver& resolver, const StateTree& tree, Property& prop);
  static bool bakeBinds(const BindResolver& resolver, const StateTree& tree, StateNode& node);

  // Starting generators: 0 the id is unknown, 1 playing, 2 failed. The size
  // is the deck's render size; playSlot plays on the slot pair's on-air player.
  int playInto(Source& source, int deck, const std::string& id);
  int playSlot(int slot, const std::string& id);

  // Generator slots: started, reloaded, crossfaded out and released in line
  // with the published tree, at most one budgeted load per frame.
  void syncGenerators(StateTree& published);
  void syncGeneratorSlot(const StateTree& published, int slot);
  // The deck's preview side can go on air: every preview generator it shows
  // is loaded and, where rendered this frame, delivered a picture.
  bool previewReady(int deck, std::span<const bool, kSlotPairs> renderOnAir,
                    std::span<const unsigned, kSlotPairs> slotTextures) const;
  bool previewSwapPending(int deck) const;
  bool isGridPreviewSlot(int slot) const;
  // The TouchEngine cap: whether the slot may create an instance now. A
  // program slot may take a preview slot's instance; a preview slot waits.
  bool mayTakeEngine(int slot);
  void yieldEngine(int slot);
  // The workbench follows workbench/plugin, size and generation.
  void syncWorkbench(const StateTree& published, std::int32_t& budget);
  // Destroys the workbench host and resets its state, keeping the load serial (engine finish).
  void resetWorkbench();

  // Layer slot synchronisation.
  void syncLayers(StateTree& working);
  void readSlotInputs(int slot);
  void readLayerInputs(int layerId);
  RouteSource routeInputOf(int slot) const;

  // Swap operations queued under engine/swapOps, carried out in serial order.
  void applySwapOps(const StateTree& published);
  void swapLayerSlots(int a, int b);
  void moveLayerSlot(int from, int to);
  void swapBanks(int deck);
  void swapRow(int deck, int row);
  void moveEffectInRack(int target, int from, int to);
  void moveEffectSlot(const StateTree& published, int from, int to);
  void swapEffectSlots(int a, int b);

  // Effect slot table. effectSourceFor gets or creates a slot's player (an
  // idle one); releaseEffectSource destroys it and clears its occupied bit.
  Source& effectSourceFor(int effectSlot);
  void releaseEffectSource(int effectSlot);
  // Unloads and destroys the player of an effect slot; its record keeps its
  // failed id and generation. The last player of a rack also drops the
  // renderer's chain targets of that rack. With `notify`, a loaded effect is
  // reported deactivated.
  void clearEffectSlot(int effectSlot, bool notify);
  // Clears every effect slot without reports and forgets every record.
  void releaseEffects();
  // The deck whose render size an effect slot plays at.
  static int effectDeckOf(int effectSlot);

  // Effect activation, driven by the host reload driver with its frame's
  // load budget (loads used so far this frame; one is allowed).
  void activateRack(StateTree& tree, int target, int& budget);
  // Clears every occupied effect slot no rack marked seen this frame; drops unseen empty records.
  void dropUnseenEffects();
  void activatePreviewRacks(StateTree& tree, int deck, int& budget);
  void activateEffect(int effectSlot, const std::string& id, float generation, int& budget);
  void notePreviewEffectPending(int target, int deck);

  // One parameter target: a generator slot's on-air host, an effect slot's
  // host or the workbench's, with the tree paths of its parameters.
  struct ParamWatch {
    GeneratorHost* host = nullptr;
    const std::string* id = nullptr;  // the generator the target plays
    PathView paramsForPath;
    PathView paramsPath;
    bool* forceParams = nullptr;      // while set, every parameter is sent
    StateNode* mirror = nullptr;      // parameters as last pushed or adopted
    std::string* mirrorOwner = nullptr;
  };
  // Pushes the parameters that changed since the previous working tree
  // (every one while a target's force flag is set) into the loaded hosts.
  // `forcedOnly` visits only targets whose force flag is set.
  void applyParameters(StateTree& working, bool forcedOnly = false);
  // Keeps outgoing generators of switching slot pairs fed with their bound values.
  void driveOutgoingParameters(StateTree& working);
  void applyTarget(const ParamWatch& watch, StateTree& working);
  // Reports the values, texts and descriptions the loaded hosts changed themselves.
  void adoptAllParameters(StateTree& published);
  void adoptHostParameters(const ParamWatch& watch, const StateTree& published);

  // Readouts into the published tree, each sample also into the journal.
  // Stores into an existing property without a version change.
  void publishValue(StateTree& published, PathView path, PathId& id, float value);
  void publishFlowDrives(StateTree& published);
  void publishRouteStates(StateTree& published);
  void publishToxWaiting(StateTree& published);
  void publishPlayheads(StateTree& published);
  // Card and row fade readouts of the live decks; the engine frame calls them
  // after it has ticked the fades.
  void publishCardFades(StateTree& published);
  void publishRowFades(StateTree& published);

  // The tempo clock and the transport, once per frame.
  void stepTempo(const StateTree& published, float dt, float throttle);
  static TransportRequests readTransportRequests(const StateTree& tree);

  // Preview sides and watch flags.
  void scanPreviews(const StateTree& published);
  static bool sameEffectPlugins(const StateTree& tree, int targetA, int targetB);
  static WatchedViews readWatched(const StateTree& tree);

  // Card, row and flow fades. The engine frame ticks the card and row fades
  // after its slots have rendered; `renderOnAir` and `slotTextures` are that
  // frame's on-air decisions and pictures per generator slot (0: none).
  bool tickCardFade(int deck, bool readyNow);
  void tickRowFades(const std::array<bool, kSlotPairs>& renderOnAir, const std::array<unsigned, kSlotPairs>& slotTextures);
  bool rowReady(int deck, int row, const std::array<bool, kSlotPairs>& renderOnAir,
                const std::array<unsigned, kSlotPairs>& slotTextures) const;
  // Main and preview weights of a grid row's take; false when none is in effect.
  bool rowWeights(int deck, int row, float& main, float& preview) const;
  static float cardTransitionSeconds(const StateTree& tree, int deck);
  void tickFlowFades(const StateTree& tree);
  // A fade or palette fade that time alone moves on; the tick then reads the tree in full.
  bool fadesInMotion() const;

  // Take, pick and grid-row inputs of the layer sync.
  void updatePickFade(int side, std::int32_t want, float seconds);
  void syncTakes(const StateTree& working);
  // The palette of a layer or master node of the working tree, through its fader.
  PaletteDraw resolvePalette(const StateNode* target, int deck, PaletteFader& fader);
  void resetPalettes();

  // The plan of the last tick.
  const CompositorPlan& plan() const { return plan_; }
  const StateTree& previousWorkingTree() const { return previousWorking_; }

  // Collaborators (not owned).
  SlotPair* const pairs;
  Renderer* const renderer;
  GeneratorResolver* const resolver;
  TempoClock* const tempo;

  BeatFollower beatFollower;
  TempoSnapshot tempoSnapshot;
  LedExchange ledExchange;  // the LED engine part <-> the engine's LED sampler

  // Generator slot state.
  std::vector<StateNode> paramMirror;        // 512
  std::vector<std::string> mirrorOwner;      // 512
  std::vector<SlotRecord> slotRecords;       // 512

  // Effect slot state.
  std::array<bool, 8> previewEffectsPending{};
  std::array<std::int32_t, 8> heldRows{};
  std::array<std::uint64_t, kBridgeEffectWords> seenBits{};

  WorkbenchSlot workbench;
  WorkbenchState workbenchState;
  // The features' engine parts, made by the engine's start when it was given
  // the feature list. Their context: the audio scope (none yet), the LED
  // exchange, the tempo snapshot and the clock handle (none yet).
  EngineEntities engineParts;
  // Set when a feature part refreshes the slice geometry; without one (an
  // engine run without features) the tick refreshes it itself.
  bool slicePartHosted = false;

  // Counters.
  std::int32_t peakLoads = 0;
  std::int32_t loadsThisFrame = 0;
  std::uint64_t plays = 0;
  std::uint64_t triggerFires = 0;

  // Swaps.
  std::uint32_t appliedSwapSerial = 0;
  std::vector<SwapRecord> swapsThisFrame;
  std::array<bool, 8> banksSwapped{};  // decks whose banks a swap exchanged this frame

  // Deck facts, refreshed each frame.
  std::array<bool, 8> deckLive{};
  std::int32_t activeDeck = -1;
  std::array<std::array<std::array<bool, 16>, 8>, 2> occupancy{};
  std::array<std::array<std::int32_t, 8>, 2> layerCounts{};
  schema::SoloState solo;
  std::array<Fade, 16> pickFades{};
  float frameDelta = 0.f;
  std::array<bool, 8> hasPreview{};
  std::array<bool, 8> hadPreview{};
  std::array<std::int32_t, 8> lastPreviewCard{};
  std::array<bool, 8> previewBusy{};
  std::array<bool, 256> shared{};
  std::array<bool, 8> gridDecks{};
  std::array<bool, 8> gridPreviewCard{};

  std::uint64_t toxLoadSerial = 0;
  float crossfadeSeconds = 1.f;  // this frame's, 0..5
  std::int32_t loadBudget = 0;   // budgeted loads taken this frame (one allowed)
  IsfCompiler* compiler = nullptr;
  // Handed to the players of shaders and routers; null until their owners exist.
  ImageTextures* imageTextures = nullptr;
  AudioTextures* audioTextures = nullptr;
  RouteTaps* routeTaps = nullptr;
  // The picture cache of ISF shaders; imageTextures points at it from construction.
  ImageTextures imageCache;
  BeatClockShare* beatClock = nullptr;  // the MIDI input's clock samples, for the tempo clock

  // Card and row takes: inputs read by the layer sync, fades ticked by the engine frame.
  std::array<CardFade, 8> cardFades{};
  std::array<float, 8> cardFadeSeconds{};
  std::array<std::int32_t, 8> cardArmSerial{};
  std::int32_t cardCutLast = 0;
  bool cardCutKnown = false;
  std::array<RowFade, 128> rowFades{};
  std::array<float, 128> rowSeconds{};
  std::array<bool, 128> rowTaking{};
  std::array<std::int32_t, 128> rowArmSerial{};
  std::array<std::int32_t, 128> rowNext{};  // -1 none, -2 a take of an empty preview layer

  // Palettes per layer id (256) and per deck side master (16).
  std::vector<PaletteFader> layerPaletteFades;
  std::vector<PaletteFader> masterPaletteFades;

  // Flows.
  std::int32_t flowCutLast = 0;
  bool flowCutKnown = false;
  std::array<Fade, 8> flowFades{};
  std::array<FlowDrive, 8> flowDrives{};
  std::array<FlowDrive, 8> flowDrivesPublished{};

  // Readout state: last published values and their hold countdowns.
  std::array<std::int8_t, 512> routeStates{};
  std::array<std::uint8_t, 512> routeHolds{};
  std::array<bool, 256> toxWaitingPublished{};
  std::array<std::int32_t, 256> toxWaitingHolds{};
  std::array<std::int32_t, 8> flowHolds{};
  bool flowReadoutsPrimed = false;
  std::array<bool, 512> playheadsPublished{};
  std::array<CardFadeReadout, 8> cardReadouts{};
  std::array<std::int32_t, 8> cardReadoutHolds{};
  std::array<RowFadeReadout, 128> rowReadouts{};
  std::array<std::int32_t, 128> rowReadoutHolds{};

  // Timings of the last tick: feedback, lifecycle, generators, resolve, apply, extract.
  std::array<float, 6> spans{};
  std::array<float, 3> resolveMs{};

  // Resolve.
  BindResolver bindResolver;
  std::vector<PathId> boundSources;

  SignalJournal journal;
  double journalTime = 0.0;

  // Ticks that reused the last plan because nothing it reads had changed.
  std::uint64_t idleTicks = 0;
  // Ticks whose generator and effect slot passes were skipped: nothing they read had changed.
  std::uint64_t idleSyncs = 0;

 private:
  void readDeckFacts(const StateTree& published);
  static void collectBoundSources(BindResolver& resolver, std::vector<PathId>& bound, const StateNode& pub,
                                  StateNode& work, PathId id);
  static bool applyPositionBinds(const BindResolver& resolver, StateTree& working, const DeckFacts& facts,
                                 std::int32_t& active, Property*& pick);
  static void applyRackBinds(const BindResolver& resolver, StateTree& working, const StateNode* proxyRack,
                             StateNode* targetRack, PathView owner, std::initializer_list<Seg> suffix);
  bool planInputsUnchanged(const StateTree& published) const;
  bool liveValuesChanged(const StateNode& pub, const StateNode& work) const;
  void readLayerNode(int layerId, const StateNode* layer);
  void readSlotNode(int slot, const StateNode* gen);
  void readOutputs(const StateTree& working);
  void exchangeGeneratorSlots(int e, int f);
  void resizeForDeck(int generatorSlot);
  void resizeDeckHosts(int deck);
  bool previewSlotBusy(int slot) const;

  StateTree previousWorking_;
  StateTree working_;
  std::unordered_map<int, EffectRecord> effectRecords_;
  std::vector<std::unique_ptr<Source>> effectSources_;  // 6272
  std::array<std::uint64_t, kBridgeEffectWords> occupiedBits_{};
  std::uint32_t occupiedCount_ = 0;
  std::array<mapping::MappingGroupFade, 8> mappingFades_{};
  // Journal keys of the readout paths, looked up on first use.
  std::array<PathId, 512> routeStateIds_{};
  std::array<PathId, 512> playheadIds_{};
  std::array<PathId, 256> toxWaitingIds_{};
  std::array<std::array<PathId, 4>, 8> flowDriveIds_{};
  std::array<std::array<PathId, 4>, 8> cardReadoutIds_{};
  std::array<std::array<PathId, 4>, 128> rowReadoutIds_{};
  std::int32_t paletteCutLast_ = 0;
  bool paletteCutSeen_ = false;
  bool palettesFading_ = false;  // a palette fade ran in the last layer sync
  CompositorPlan plan_;

  // What the last full plan read saw; a tick that finds all of it unchanged reuses the plan.
  bool planBuilt_ = false;
  std::uint64_t planVersion_ = 0;
  std::uint64_t planSerial_ = 0;
  std::uint64_t stateSerial_ = 0;  // raised whenever bridge state the plan reads changes
  bool generatorsBusy_ = false;    // a host loads or a switch-over runs: the frame cannot idle

  // What the last full slot pass saw; a pass over the same inputs that was
  // quiet then (no start, load, retry or release) would be quiet again.
  struct SlotHostStates {
    std::array<std::uint64_t, kSlotPairs / 64> onAirReady{};
    std::array<std::uint64_t, kSlotPairs / 64> standbyHolds{};
    std::array<std::uint64_t, kBridgeEffectWords> effectReady{};
    bool operator==(const SlotHostStates&) const = default;
  };
  void readSlotHostStates(SlotHostStates& out) const;
  bool slotPassesUnchanged(const StateTree& published) const;
  bool slotsBusy() const;
  bool syncSettled_ = false;
  bool syncRestless_ = false;  // a slot pass of this frame acted or left something to retry
  std::uint64_t syncVersion_ = 0;
  std::uint64_t syncRootVersion_ = 0;
  std::uint64_t syncSerial_ = 0;
  std::size_t syncRecords_ = 0;  // effect records after that pass
  SlotHostStates syncHosts_;
};

}  // namespace ovrak::engine
