#pragma once
// The render engine as a part of its own worker thread, with its own GL
// context, and the peer interface through which other threads reach it.
#include <array>
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

#include "ovrak/Events.h"
#include "ovrak/Part.h"
#include "ovrak/StateTree.h"
#include "ovrak/WakeSignal.h"
#include "ovrak/engine/CardThumbCapture.h"
#include "ovrak/engine/EngineBridge.h"
#include "ovrak/engine/EngineEvents.h"
#include "ovrak/engine/EngineLinks.h"
#include "ovrak/engine/EngineRules.h"
#include "ovrak/engine/EngineStats.h"
#include "ovrak/engine/FramePasses.h"
#include "ovrak/engine/FramePictures.h"
#include "ovrak/engine/FrameSurfaces.h"
#include "ovrak/engine/Generators.h"
#include "ovrak/engine/GpuTiming.h"
#include "ovrak/engine/IsfCompiler.h"
#include "ovrak/engine/LookCapture.h"
#include "ovrak/engine/PaletteSnapshot.h"
#include "ovrak/engine/LedSampler.h"
#include "ovrak/engine/LibraryPreview.h"
#include "ovrak/engine/PublishPool.h"
#include "ovrak/engine/Renderer.h"
#include "ovrak/engine/RenderPlan.h"
#include "ovrak/engine/RouteTaps.h"

namespace ovrak {
class ProfileHistory;
class BeatClockShare;  // the MIDI input's newest beat-clock sample
}  // namespace ovrak

namespace ovrak::engine {

// The engine as other threads see it. Thread-safe: every operation holds one
// mailbox's mutex only to move a record, and never waits for the engine.
class EnginePeer {
 public:
  virtual ~EnginePeer() = default;
  // Puts the tree in the snapshot mailbox; returns an older tree it displaced.
  virtual std::optional<StateTree> postSnapshot(StateTree tree) = 0;
  // The tree the engine stopped reading, if one is waiting.
  virtual std::optional<StateTree> takeAnswer() = 0;
  virtual std::optional<EngineFrameStats> takeStats() = 0;
  virtual std::vector<EngineEvent> takeEvents() = 0;
  virtual std::uint64_t eventCount() = 0;
  // Once, from the application's constructor.
  virtual void setHandle(BeatClockShare* share) = 0;
  // Ends an idle wait: the application handed the engine something outside the tree.
  virtual void wake() {}
};

// Part operations and every GL call run on the engine thread; the peer
// operations on any thread; withContextReleased and the wiring on the main thread.
// Large: keep it on the heap.
class Engine final : public Part, public EnginePeer {
 public:
  static constexpr int kStageColumns = 17;

  explicit Engine(GeneratorResolver& resolver);
  ~Engine() override;
  Engine(const Engine&) = delete;
  Engine& operator=(const Engine&) = delete;

  // Wiring, before the worker starts.
  void setContextWindow(GlContextWindow* window) { contextWindow_ = window; }
  GlContextWindow* compilerWindow = nullptr;
  std::array<OutputWindow*, 8>* outputs = nullptr;
  const std::atomic<std::uint64_t>* statsToken = nullptr;  // raised by the application to reset statistics
  // Raised when the program quits: a start still compiling its programs gives up.
  const std::atomic<bool>* stopFlag = nullptr;
  // Raised when the engine has news for the application: events, or the
  // report of a frame in which something moved. Null: nobody waits for it.
  WakeSignal* newsSignal = nullptr;

  // The features whose engine parts the start makes; null: none.
  const EntityRegistry* features = nullptr;

  // Picture services; the top-level object sets their exchange links
  // (thumbCapture.thumbs, lookCapture.slot, paletteSnapshot.mailbox) before start.
  CardThumbCapture thumbCapture;
  LookCapture lookCapture;
  PaletteSnapshotCapture paletteSnapshot;
  // The library's preview request block; null: no library previews.
  LibraryPreviewRequest* libraryPreview = nullptr;

  // Part.
  TickColumns tickColumns() override;
  void start(ProfileHistory& history) override;
  StepResult step(const StepContext& ctx) override;
  void finish() override;
  // An idle engine waits out its frame period, then sleeps until a new tree,
  // a context request, a picture request, the stop, or `until`.
  void waitIdle(double until) override;
  void wake() override { wake_.raise(); }

  // EnginePeer.
  std::optional<StateTree> postSnapshot(StateTree tree) override;
  std::optional<StateTree> takeAnswer() override;
  std::optional<EngineFrameStats> takeStats() override;
  std::vector<EngineEvent> takeEvents() override;
  std::uint64_t eventCount() override;
  void setHandle(BeatClockShare* share) override;

  // Main thread: runs the job while the engine thread holds no GL context
  // (parked, not yet started or finished). An empty job throws
  // std::bad_function_call; the request is withdrawn in every case.
  void withContextReleased(const std::function<void()>& job);

  // Activation reports (engine thread).
  void postSlotActivated(int slot, SlotActivation activation, bool solo);
  void postEffectActivated(int slot, SlotActivation activation);
  void postWorkbenchActivated(SlotActivation activation);

  void resetPerfStats();

  static bool pairHasPendingReady(const SlotPair& pair);
  // counts: nodes, properties, live nodes, nodes with a bound property. True when `node` is live.
  static bool stateCensus(const StateNode& node, std::array<std::int32_t, 4>& counts);
  // This thread's kernel plus user time; 0 when it cannot be read.
  static std::int64_t threadCpuNs();
  static int dominantStage(const float* row, int count, const TickColumns& columns);
  // The clock a host is fed: unscaled when it asks for it, else the throttled one.
  double hostClock(const GeneratorHost& host) const;
  // The effect-rack tap of the palette capture: the straight picture,
  // premultiplied into the renderer's scratch target, offered to the capture;
  // the scratch target is released again in every case.
  static void paletteCaptureTap(const PaletteTapData& tap, unsigned picture);

  // This frame's picture of each generator slot (0: none), cleared as each frame
  // starts and filled as the slots render.
  std::array<unsigned, kSlotIds>& slotTextures() { return slotTextures_; }
  // Kind 1: the preview-side content picture of the layer, or its on-air
  // twin's when the preview slot plays the same generator; any other kind:
  // the on-air content picture. 0 outside decks 0..7 and layers 0..15.
  unsigned slotTextureOf(int deck, int kind, int layer) const;

  // Engine-thread state, for the top-level object and for checks after a run.
  std::array<SlotPair, kSlotPairs>& slotPairs() { return *slotPairs_; }
  EngineBridge& bridge() { return bridge_; }
  Renderer& renderer() { return *renderer_; }
  PublishPool& publishPool() { return publishPool_; }
  // This frame's pictures for the interface, filled by the passes, published at the frame's end.
  FrameSurfaces& frameSurfaces() { return frameSurfaces_; }
  // Sampled by the frame's passes once the decks are composited (LedSampler::frame).
  LedSampler& ledSampler() { return ledSampler_; }
  TempoClock& tempoClock() { return tempoClock_; }
  const StateTree& currentState() const { return currentState_; }
  bool ready() const { return ready_; }
  // Any thread: a relaxed read of the engine's frame count.
  std::uint64_t frameCounter() const { return frameCounter_.load(std::memory_order_relaxed); }
  double scaledClock() const { return scaledClock_; }
  double unscaledClock() const { return unscaledClock_; }
  float throttleFactor() const { return throttle_.smoothed; }
  float lastDt() const { return lastDt_; }
  const RenderNeeds& renderNeeds() const { return renderNeeds_; }
  std::uint8_t pendingHitchFlags() const { return hitchFlags_; }
  const std::array<std::int32_t, 4>& census() const { return stateCensus_; }
  bool picturesRepeat() const { return picturesRepeat_; }
  // Seconds: the earliest end of the idle wait the last idle step asked for.
  double idleEarliest() const { return idleEarliest_; }
  // This frame's render plan, pictures and route taps (engine thread).
  const RenderPlan& renderPlan() const { return *renderPlan_; }
  const FramePictures& framePictures() const { return *pictures_; }
  RouteTaps& routeTaps() { return *routeTaps_; }

 private:
  void wireBridgeCallbacks();
  void push(EngineEvent record);
  void frame(float dt);
  void adoptSnapshot();
  void pollParameterEvents();
  // The frame's passes for the application: clocks of the slot pairs on the
  // live walk, clocks of the loaded effects, gray previews of the live masks.
  void feedHostClocks(float tempo, float barPhase, double beats);
  void feedEffectClocks(float tempo, float barPhase, double beats);
  void previewLayerMasks(const CompositorPlan& plan, const std::array<unsigned, kSlotIds>& pictures,
                         std::array<unsigned, kLayerIds>& previews);
  PreviewSides previewSides() const;
  void requestChangedShaders();
  void postCompileResults();
  void followSwaps();
  void addPictureRequests(const CompositorPlan& plan, double nowSeconds);
  void publishStats(float dt, std::int64_t frameStartNs, std::int64_t cpuStartNs, float fenceMs);
  void releaseContextForJobs();
  void openGpuFrame(std::int64_t frameStartNs);
  void collectGpuTimers();
  void fillTimingStats(EngineFrameStats& s);
  void releaseGpuTimers();

  // The road from generator slots to outputs, inside frame: "plugin process"
  // (after the plan), "compositor passes" and "output present".
  void buildFramePlan(const CompositorPlan& plan);
  void processSlots(const CompositorPlan& plan);
  void compositeFrame(const CompositorPlan& plan);
  // Nothing in this frame moves by itself: no generator played, no effect host
  // ran, no master rack follows the clock or feeds back, no workbench drew.
  bool frameIsStill(const CompositorPlan& plan) const;
  // A still frame after which nothing is pending: no output window, no
  // interface, no picture capture or compile in flight, no running transport.
  bool mayIdle() const;
  void presentOutputs(const CompositorPlan& plan);
  void renderSlotSides(int slot, unsigned input);
  unsigned renderSlot(GeneratorHost* host, int slot, unsigned input);
  void finishSlot(int slot);
  void applySlotRack(int slot);
  unsigned runRack(int target, unsigned picture, bool master, bool ownKey, bool keepStraight, bool mayCapture);
  int collectRack(int target, std::array<EffectChainEntry, 8>& entries);
  void captureRackInput(int side, int key, unsigned picture, RenderSize size, bool premultiplied);
  void cellWaits(std::array<bool, 8>& ready, std::array<bool, 8>& fading) const;
  // A slot's switch-over mixes its two premultiplied pictures and hands the
  // result on straight, from a target of its own while the fade runs; 0 when a
  // target fails.
  unsigned crossfadeSlotPictures(int slot, unsigned outgoing, float outgoingWeight, unsigned incoming,
                                 float incomingWeight);
  void releaseSlotFade(int slot);
  void releaseSlotFades();
  FxRackParams layerFxRack(int layer) const;
  LayerFxInput layerFxInput(int layer) const;
  AutoMask layerAutoMask(int layer) const;
  // The palette snapshot is pending, not yet captured, and asks for this layer or deck side.
  bool snapshotWants(std::int32_t kind, int index) const;
  // Hands a scratch picture of the deck's render size to the snapshot, then releases the scratch target.
  void captureSnapshot(unsigned scratchPicture, int deck);
  unsigned previewTwinTexture(int layer);
  void renderLayer(int layer);
  unsigned blendStack(int deck, int bank, int count);
  unsigned renderDeckSide(int deck, int bank);
  void pickWatchedLayer();
  // Library preview and workbench steps of the frame (PreviewPasses.cpp).
  void playLibraryPreview();
  void renderWorkbench(const CompositorPlan& plan);
  void serveLibraryPreviewSlot();
  void renderMaster();
  const ResolvedOutput& resolveOutput(int output);
  void publishRouteTaps();
  int stackLayer(int deck, int bank, int position) const;
  int stackCount(int side) const;
  // Pictures leaving the frame (FrameOutputs.cpp): LED sampling, the
  // interface's surfaces, the selection and the look capture's target.
  void sampleLeds();
  LedSampler::GroupMasks ledGroupMasks(const LedTapGroup& group);
  SizedPicture monitorSlotPicture(int slot);
  void selectPicture();
  void fillFrameSurfaces();
  void serveLookCapture(double nowSeconds);
  void fillPlanStats(EngineFrameStats& s);
  void fillSideStats(EngineFrameStats& s);

  GeneratorResolver* resolver_;
  std::unique_ptr<IsfCompiler> compiler_;
  GlContextWindow* contextWindow_ = nullptr;
  std::uint64_t lastStatsToken_ = 0;

  std::unique_ptr<std::array<SlotPair, kSlotPairs>> slotPairs_;
  std::unique_ptr<Renderer> renderer_;
  TempoClock tempoClock_;
  EngineBridge bridge_;
  PublishPool publishPool_;
  std::array<unsigned, 2> publishFbos_{};
  FrameSurfaces frameSurfaces_;
  LedSampler ledSampler_;

  bool ready_ = false;
  double lastStepTime_ = -1.0;
  float lastDt_ = 0.f;
  bool pacedByOutput_ = false;
  bool frameStill_ = false;  // paced by a plain sleep: exact timing buys nothing
  bool picturesRepeat_ = false;  // this frame's pictures are the previous frame's
  WakeSignal wake_;
  double idleEarliest_ = 0.0;  // seconds: an idle wait lasts at least until here
  int pacedOutput_ = -1;
  StateTree currentState_;
  std::array<std::int32_t, 4> stateCensus_{};
  std::atomic<std::uint64_t> frameCounter_{0};
  float* profileRow_ = nullptr;
  std::uint8_t hitchFlags_ = 0;
  float frameMs_ = 0.f;
  float peakFrameMs_ = 0.f;
  float fpsTarget_ = 60.f;
  FenceRing fences_;
  std::uint64_t lastFenceSweep_ = 0;
  float fenceSweepMs_ = 0.f;
  float gpuFrameMs_ = -1.f;

  // GPU timing.
  std::array<GpuTimer, kSlotIds> slotTimers_{};
  std::array<GpuTimer, kLayerIds> layerTimers_{};
  std::array<GpuTimer, kSides> sideTimers_{};
  std::array<GpuTimer, kDecks> deckTimers_{};
  std::array<GpuTimer, 48> rackTimers_{};
  GpuTimer outputTimer_;
  GpuTimer frameTimer_;
  GpuTimer workbenchTimer_;
  GpuFrameTimeline timeline_;
  GpuTimelineRows timelineRows_;
  double seenRowEnd_ = -1.0;
  std::uint64_t seenHitchSequence_ = 0;
  std::array<std::uint64_t, GpuTimelineRows::kRing> rowHitch_{};  // hitch sequence of each row, 0 none
  std::int64_t presentStartNs_ = 0;
  std::int64_t presentStartCpuNs_ = 0;
  std::int64_t frameStartNs_ = 0;
  ThrottleSmoother throttle_;
  std::int64_t startTimeNs_ = 0;
  ProfileHistory* profile_ = nullptr;

  // Frame state.
  double scaledClock_ = 0.0;
  double unscaledClock_ = 0.0;
  std::array<unsigned, 8> previousDeckOutput_{};
  std::array<int, 8> lastDeckWidth_{};
  std::array<int, 8> lastDeckHeight_{};
  std::array<float, kSlotIds> slotCpuMs_{};
  std::array<float, kLayerIds> layerCpuMs_{};
  std::array<float, kSlotIds> slotGpuMs_{};
  std::array<float, kLayerIds> layerGpuMs_{};
  std::array<std::array<float, 3>, 16> rackCpuMs_{};
  std::array<std::array<float, 3>, 16> rackGpuMs_{};
  std::array<float, 8> previewDeckMs_{};
  std::array<bool, 8> hadPreview_{};
  float deckPassCpuMs_ = 0.f;
  float deckPassGpuMs_ = -1.f;
  float mappingCpuMs_ = 0.f;
  float mappingGpuMs_ = -1.f;
  float workbenchCpuMs_ = 0.f;
  float workbenchGpuMs_ = 0.f;
  bool workbenchRendered_ = false;
  float workbenchFrameMs_ = 0.f;  // this frame's workbench render and probe, 0 when it did not render
  RenderNeeds renderNeeds_;
  MonitorDemand lookDemand_;  // what the look capture asked for this frame
  std::array<unsigned, kSlotIds> slotTextures_{};
  EngineFrameStats stats_;
  std::unique_ptr<RenderPlan> renderPlan_;
  std::unique_ptr<FramePictures> pictures_;
  std::unique_ptr<RouteTaps> routeTaps_;
  std::array<float, 8> masterRackMs_{};
  // The straight pictures of slots in a switch-over; GL objects only while one runs.
  std::array<RenderTarget, kSlotIds> slotFadeTargets_{};
  // Smoothed program-side master rack times and the LED mask routine's state.
  std::array<float, 8> masterRackCpuMs_{};
  std::array<float, 8> masterRackGpuMs_{};
  LedSampler::MaskProvider ledMasks_;
  // The library preview: its player and the probe that answers its requests.
  Source previewPlayer_;
  LibraryPreviewProbe previewProbe_;
  SliceMaskSet ledMaskSet_;

  // Context hand-over.
  std::atomic<bool> requested_{false};
  std::mutex handOverMutex_;
  std::condition_variable handOver_;
  int requests_ = 0;
  bool parked_ = false;
  bool ownsContext_ = false;

  // Mailboxes.
  std::mutex snapshotMutex_;
  std::optional<StateTree> snapshot_;
  std::mutex answerMutex_;
  std::optional<StateTree> answer_;
  std::mutex statsMutex_;
  std::optional<EngineFrameStats> statsMailbox_;
  EngineEventQueue events_;
};

}  // namespace ovrak::engine
