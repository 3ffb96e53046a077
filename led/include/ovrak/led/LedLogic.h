#pragma once
// The LED feature's logic part on the "app" thread: it declares the LED
// section of the tree, publishes a new output plan whenever the rig's keys
// move, condenses the tree into the worker's settings every tick, runs the
// output worker on its "led" thread and writes the worker's readouts back.
#include <array>
#include <functional>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "ovrak/Commands.h"
#include "ovrak/EntityParts.h"
#include "ovrak/led/LedLibrary.h"
#include "ovrak/led/LedLibraryView.h"
#include "ovrak/led/LedPlacements.h"
#include "ovrak/led/LedStore.h"
#include "ovrak/persistence/SetListReadout.h"
#include "ovrak/led/Health.h"
#include "ovrak/led/LedWorker.h"

namespace ovrak {
class PartWorker;
class StateTree;

namespace schema {
// The LED section's root settings, look slots, rig correction, list counts and readouts.
void declareLed(StateTree& tree);
}  // namespace schema
}  // namespace ovrak

namespace led_ent {

// led/resultOk (1 or 0) and led/result.
void setResult(ovrak::StateTree& tree, bool ok, const std::string& text);
// led/mode rounds to Live and led/liveLock is missing or on.
bool liveLockOn(const ovrak::StateTree& tree);
// The rig set commands' refusal while the live lock holds: answers and returns true.
bool refuseWhenLiveLocked(ovrak::StateTree& tree);
// The index of a test pattern's name (letters and digits, case ignored); -1 for none.
int testPatternIndex(const std::string& name);

// The controller profile a discovered node's short and long names suggest.
std::string guessControllerKind(const std::string& shortName, const std::string& longName);
// "U<universe>.<channel + 1>".
std::string addressText(std::int32_t universe, std::int32_t channel);

// The k-th node whose version the bake watches.
const ovrak::Path& watchedPath(std::size_t k);

WorkerSettings buildWorkerSettings(const ovrak::StateTree& tree, const zorp::led::Rig& rig, float blackoutFade);
int findLookSlot(const ovrak::StateTree& tree, const std::string& group);
std::vector<std::string> orphanLookGroups(const ovrak::StateTree& tree, const zorp::led::Rig& rig);

// Where the logic part's sinks go; empty members take the process defaults.
struct LedOptions {
  SinkFactory sinkFactory;
  std::optional<ovrak::dmx::DmxIoConfig> dmx;
  ovrak::LedHub* hub = nullptr;
};

}  // namespace led_ent

namespace ovrak {

class LedLogic;
using LedCommandSet = CommandSet<LedLogic, LogicCtx>;
// Changes the rig in place; true with a sentence for the user, or false with a refusal.
using RigEditBody = std::function<bool(LedLogic&, zorp::led::Rig&, const FireArgs&, std::string&)>;
// Turns a rig-edit body into a command handler.
using RigEditWrap = std::function<LedCommandSet::ArgsHandler(RigEditBody)>;

class LedLogic final : public LogicPartBase {
 public:
  explicit LedLogic(led_ent::LedOptions options = {});

  // Declares every command and argument on `set` (also run on a scratch set
  // for the schema); handlers need a set owned by a part.
  static void describeCommands(LedCommandSet& set);
  // The file and controller commands, registered last.
  static void describeExtras(LedCommandSet& set, const RigEditWrap& wrap);
  // Runs one rig edit: refusals, the body on a rig read from the tree, write-back, answer.
  void runRigEdit(const RigEditBody& body, LogicCtx& ctx, const FireArgs& args);
  // What the running edit created (list position, fixture id), -1 for none,
  // and the placements it asks the mapping logic to make.
  std::int32_t createdIndex = -1, createdId = -1;
  std::optional<led_ent::PendingPlacements> pending;
  // Queues placements of new fixtures beside the source fixture's first
  // placement, each moved by its (dx, dy); nothing when the source is unplaced.
  struct Offset {
    std::int32_t fixture = 0;
    double dx = 0, dy = 0;
  };
  void placeBeside(const StateTree& tree, std::int32_t sourceId, const std::vector<Offset>& offsets);
  // The LED library the rig's names resolve against.
  const zorp::led::Library& library() const;
  // Art-Net nodes the output worker found, as it reported them last.
  std::vector<ovrak::dmx::ArtnetNodeInfo> discovered;
  // The controller push states and their job thread; remade by each start.
  struct Extras;
  std::unique_ptr<Extras> extras;
  // Finished push jobs into their states, then every state into its controller row.
  void applyPushResults(StateTree& tree);
  // Whether a rig set is attached.
  bool rigAttached() const { return !rigStore_.activeSlug.empty(); }
  ~LedLogic() override;

  void registerStores(StoreHub& hub) override;
  void start(const LogicCtx& ctx) override;
  void tick(const LogicCtx& ctx) override;
  void stop(const LogicCtx& ctx) override;

  // The plan published last (null before the first).
  std::shared_ptr<const led_ent::Baked> currentPlan() const { return plan_; }
  void publishBaked(StateTree& tree, bool force);
  // Per fixture status, count and address; the patch counts and the names the rig cannot resolve.
  void reportIssues(StateTree& tree, const led_ent::Baked& plan);
  // Placement status and names, each fixture's placements and where it is driven from; only when they moved.
  void reportPlacements(StateTree& tree);
  // Rebuilds the bus taps when the plan or the placements they come from moved.
  void publishTaps(const LogicCtx& ctx);
  // Posts the taps to the engine and the fixtures' placements to the worker.
  void buildBusTaps(const StateTree& tree, const led_ent::Baked& plan);
  // led/discovered from the nodes the worker found.
  void reportNodes(StateTree& tree);
  // Draw and limiting flags of the rig, its controllers, ports and chains, written in place.
  void reportPower(StateTree& tree, const led_ent::PowerLimiter& power);
  void updateStatus(StateTree& tree);
  LedStore& rigStore() { return rigStore_; }
  LedLibrary& itemLibrary() { return library_; }
  // The rig list at led/sets, in the user's order.
  SetListReadout setList{paths::parse("led/sets"), false};

 private:
  void followRigSlug(StateTree& tree);

  led_ent::LedOptions options_;
  LedStore rigStore_;
  LedLibrary library_;
  led_ent::LedLibraryView libraryView_;
  std::uint64_t libraryPublished_ = ~std::uint64_t{0}, libraryBaked_ = ~std::uint64_t{0};
  LedCommandSet commands_;
  std::unique_ptr<led_ent::LedWorker> worker_;
  std::unique_ptr<PartWorker> thread_;
  std::shared_ptr<const led_ent::Baked> plan_;
  std::array<std::uint64_t, 7> watched_{};
  bool watchedValid_ = false;
  std::array<std::uint64_t, 25> placementSig_{};
  bool placementSigValid_ = false;
  led_ent::TapsSignature tapsSig_{};
  bool tapsSigValid_ = false;
  led_ent::BusTapsBuilder tapsBuilder_;
  std::uint64_t serial_ = 0;
  float blackout_ = 0.f;
  led_ent::WorkerSettings settings_;
  std::vector<float> fpsOut_;
  led_ent::StatusCache statusCache_;
  bool installOk_ = true;
  std::vector<std::string> answered_;  // addresses of the nodes that answered the polls
};

}  // namespace ovrak
