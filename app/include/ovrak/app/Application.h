#pragma once
// The logic part of the program: owns the authoritative state tree and
// everything that reads or changes it (stores, event bus, undo history,
// command sets, services, logic parts, remote servers). Constructed and
// booted on the main thread; stepped and finished on the "app" thread;
// shut down on the main thread after that worker was joined.
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "ovrak/Commands.h"
#include "ovrak/EntityParts.h"
#include "ovrak/EventBus.h"
#include "ovrak/InterfaceViews.h"
#include "ovrak/Part.h"
#include "ovrak/ProtocolHost.h"
#include "ovrak/SeamFlows.h"
#include "ovrak/Seams.h"
#include "ovrak/Services.h"
#include "ovrak/Signals.h"
#include "ovrak/SlotMirrors.h"
#include "ovrak/StateTree.h"
#include "ovrak/WakeSignal.h"
#include "ovrak/SchemaPaths.h"
#include "ovrak/persistence/ShowStore.h"
#include "ovrak/persistence/Store.h"
#include "ovrak/persistence/TreeJsonStore.h"
#include "ovrak/protocols/MidiDevices.h"
#include "ovrak/remote/RemoteServers.h"
#include "ovrak/app/UiBridge.h"

namespace ovrak {

class EntityRegistry;
class IsfCatalog;
namespace mcp { class LookSlot; }
class History;
class Waker;
class GeneratorResolver;
class PaletteSnapshotMailbox;
namespace perf {
class TraceRecorder;
}
namespace protocols {
class ProtocolSet;
}
namespace engine {
class EnginePeer;
struct EngineFrameStats;
}  // namespace engine

// References to objects the top-level object owns; each outlives the Application.
struct ApplicationWiring {
  GeneratorResolver* generators = nullptr;
  const EntityRegistry* entities = nullptr;
  engine::EnginePeer* engine = nullptr;
  UiBridge* bridge = nullptr;
  PerfStatsEpoch* perfStatsEpoch = nullptr;
  Waker* waker = nullptr;
  perf::TraceRecorder* traceRecorder = nullptr;
  // Where the workbench publishes the shader it plays: the ISF catalogue,
  // whose published record the engine reads through the generator resolver.
  IsfCatalog* workbenchExchange = nullptr;
  void* cardThumbExchange = nullptr;
  mcp::LookSlot* lookRequests = nullptr;
  PaletteSnapshotMailbox* colourSamples = nullptr;
};

// Values from the command line.
struct ApplicationOptions {
  int apiPort = 0;  // 0: the patch API is left to the settings
  bool perfLog = false;
  std::string show;  // empty: no --show
  bool firstRunSeed = true;
  int mcpPort = 0;  // 0: the MCP server is left to the settings
  bool thumbnailPriming = true;
  // Folders searched for the first-run seed's plug-ins (delivered, user); empty ones are skipped.
  std::vector<std::string> pluginDirs;
};

// Recycled engine state trees: take gives the last one put back, or an empty tree.
class EngineStatePool {
 public:
  static constexpr std::size_t kCapacity = 3;
  StateTree take();
  void put(std::optional<StateTree> tree);
  std::size_t size() const { return trees_.size(); }

 private:
  std::vector<StateTree> trees_;
};

// Frees the logic-part list; defined where the entity store is known.
struct LogicPartsDeleter {
  void operator()(LogicEntities* parts) const;
};

// What the performance service reads of the application.
struct PerfFeed {
  const engine::EngineFrameStats* engineStats = nullptr;
  bool fresh = false;
  ProfileHistory* appHistory = nullptr;
  std::unique_ptr<ProfileHistory> interfaceReport;
  perf::TraceRecorder* traceRecorder = nullptr;
  bool perfLog = false;
  PerfStatsEpoch* perfStatsEpoch = nullptr;
  int storesBusy = 0;
};

class Application final : public Part, public protocols::ProtocolHost {
 public:
  static constexpr std::string_view kVersion = "2026.11.11-beta";

  Application(const ApplicationWiring& wiring, const ApplicationOptions& options);
  ~Application() override;
  Application(const Application&) = delete;
  Application& operator=(const Application&) = delete;

  // Part.
  TickColumns tickColumns() override;
  void start(ProfileHistory& history) override;
  StepResult step(const StepContext& ctx) override;
  void finish() override;
  // An idle step waits out its period, then until an edit, an engine report
  // or event, a client knocking on a remote door, or `until`.
  void waitIdle(double until) override;
  void wake() override { wakeSignal.raise(); }

  // Main thread, before the workers start; false when the services' specs are refused.
  bool boot(double now);
  // Main thread, after the "app" worker was joined: the final save.
  void shutdown();

  // ProtocolHost.
  StateTree& tree() override { return tree_; }
  double now() const override { return now_; }
  int applyEdit(const UiEdit& edit) override;
  std::int64_t selectionSignature() override;
  bool isDriven(PathView path) override;
  void revealFolder(std::string_view folder) override;
  std::string appVersion() const override { return std::string(kVersion); }
  EventBus& events() override { return bus; }
  protocols::MidiSyncExchange* midiSync() override { return &midiSync_; }

  // Edit pipeline: 0 applied as given, 1 refused, 2 handled by a filter, 3 applied changed.
  int applyThroughFilters(const UiEdit& edit, bool recordUndo, std::uint8_t origin);
  void applyEditNow(const UiEdit& edit, bool recordUndo);
  void drainInterfaceInbox();

  // Remote-access switch: opens, closes and reports both servers by the settings.
  void applyRemoteAccess();

  // Commands and main-thread requests.
  static void describeCommands(CommandSet<Application, void>& set);
  void revealConfigDir();
  void undo();
  void redo();
  void checkForUpdates();
  void quit();
  void postMainIntent(MainIntent intent);
  void requestMain(int kind);

  // Snapshots.
  StateTree buildEngineTree();
  void publishToEngine();
  // Only after the interface asked for a snapshot.
  void publishInterfaceSnapshot();
  std::uint64_t engineVersionOf(const StateTree& tree) const;
  void adoptEngineReport();
  // Rebuilds the top-level "engines" node when the engine's list changed.
  void publishEngineList(const std::vector<std::string>& list);
  // The palette snapshot facts under compositor/paletteSnapshot, when the source has a new one.
  void publishPaletteSnapshot();

  // First run and start-up settings.
  void seedFirstRun(StateTree& tree, bool fresh);
  std::string findPlugin(std::string_view stem) const;
  std::string readLastRunVersion() const;
  void makeSampleSurface();
  // Hands a restored document to every service; answers whether its root holds compositor/decks.
  bool onRestoredDocument(const nlohmann::json& doc);
  // Declares every node of a fresh tree.
  void declareTree(StateTree& tree) const;

  bool isQuitting() const { return quitting.load(); }
  bool serverOpen(int server) const { return server == 0 ? api.isOpen() : mcp.isOpen(); }
  int serverPort(int server) const { return server == 0 ? api.port() : mcp.port(); }

  // Members, in construction order.
  Waker* waker = nullptr;
  bool interfaceAttached = false;
  std::string showOption;
  bool firstRunSeed = true;
  bool thumbnailPriming = true;
  bool samplePending = false;
  std::vector<std::string> pluginDirs;
  GeneratorResolver* generators = nullptr;
  TreeJsonStore treeStore;
  ShowStore showStore{schema::activeShowPath()};
  StoreHub stores;
  StateTree tree_;
  const EntityRegistry* entities = nullptr;
  std::unique_ptr<LogicEntities, LogicPartsDeleter> logicParts;  // null until boot made it
  double lastNow = 0.0;
  float dt = 0.f;
  std::uint64_t tickCount = 0;
  std::uint64_t listVersion = 0;
  engine::EnginePeer* engine = nullptr;
  protocols::MidiSyncExchange midiSync_;
  IsfCatalog* workbenchExchange = nullptr;
  void* cardThumbExchange = nullptr;
  PaletteSnapshotMailbox* colourSamples = nullptr;
  std::uint64_t paletteGeneration = 0;  // answers count of the palette snapshot last turned into readouts
  std::unique_ptr<engine::EngineFrameStats> engineReport;
  std::vector<std::string> publishedEngines;  // the engine list last written under "engines"
  bool engineReportFresh = false;
  SignalRingStore signalRings;
  std::vector<Path> watchedPaths;
  UiBridge* bridge = nullptr;
  std::vector<InterfaceMessage> inboxTaken;  // kept for its storage
  PerfStatsEpoch* perfStatsEpoch = nullptr;
  SnapshotPool snapshotPool;
  InterfaceAnswerSeam interfaceAnswer{seamSyncEnabled()};  // the staging copy for the interface
  std::shared_ptr<const StateNode> sharedPresets;
  std::uint64_t sharedPresetsVersion = 0;
  std::shared_ptr<const StateTree> schemaDefaults;
  std::shared_ptr<const SchemaDefaultsView> schemaDefaultsView;  // handed on while schemaDefaults stands
  // The palette snapshot view handed on until the mailbox has a newer answer.
  std::shared_ptr<const PaletteSnapshotView> paletteSnapshotView;
  std::uint64_t paletteViewAnswers = 0;  // answers count the view was made at
  bool snapshotWanted = false;
  std::vector<KeyId> wholeCopyKeys;
  ApiServer api;
  McpServer mcp;
  int mcpPort = 0;
  PerfFeed perfFeed;
  CommandSet<Application, void> projectCommands;
  CommandSet<Application, void> rootCommands;
  CommandSet<Application, void> tempoCommands;
  CommandRegistry commandRegistry;
  EventBus bus;
  EditFilterList editFilters;
  std::uint8_t editOrigin = 0;  // the origin of the edit the filters see: 0 inside, 1 outside
  std::function<void(const UiEdit&)> editSink;
  // What the engine loaded per generator slot; the Deck service keeps it.
  std::unique_ptr<std::array<SlotMirror, 512>> slotMirrors = std::make_unique<std::array<SlotMirror, 512>>();
  ServiceRegistry services;
  std::unique_ptr<History> history;
  std::unique_ptr<Clipboard> clipboard;  // shared by the services' copy and paste
  CardHooks cardHooks;                   // filled by the cards service
  bool suppressUndo = false;  // keeps interface and remote edits out of the undo history
  bool uiVisible = true;
  std::atomic<bool> quitting{false};
  // Raised by whoever hands the application work from another thread (the
  // interface inbox, the engine's news); the bridge's and the engine's links
  // are set before the workers start.
  WakeSignal wakeSignal;
  double idleEarliest = 0.0;         // seconds: an idle wait lasts at least until here
  std::uint64_t signalsMoved = 0;    // signal readouts the engine's reports changed
  ProfileHistory* profile = nullptr;
  double now_ = 0.0;
  float* timingRow = nullptr;
  std::uint64_t lastEngineVersion = 0;
  int publishCount = 0;
  double rateWindowStart = 0.0;
  float publishRate = 0.f;
  EngineStatePool engineStatePool;
  bool seamSync = true;
  SeamOracle engineSeam{"engine snapshot"};
  EngineTreeFilter engineKeys;
  std::vector<ServiceSpec> serviceSpecs;  // kept for every later declaration of a fresh tree
  // The control protocols, one per kind; made at the end of the constructor, destroyed first.
  std::unique_ptr<protocols::ProtocolSet> protocols;

  AppliedRemoteAccess remoteDoors[2];  // what the remote-access switch last applied, per door
  int apiPort = 0;

 private:
  ServiceCtx stepCtx();
  void checkVisibility();
  void takeInterfaceReport();
  void tickStores();
  float applicationRate();
  // A readout written in place, without a version step: only it goes to the
  // interface's next snapshot. True when the value changed.
  bool writeInPlace(PathId path, float value);
  void makeLogicParts();
};

}  // namespace ovrak
