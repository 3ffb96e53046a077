#pragma once
// Services: long-lived owners of areas of the state tree on the application
// thread. Each is made from a ServiceSpec of the fixed catalog; the registry
// checks the catalog, creates the services and drives them through boot,
// stores, shows, views, the fifteen phases of every tick and shut-down.
// Everything here belongs to the application thread.
#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "ovrak/Commands.h"
#include "ovrak/Keys.h"
#include "ovrak/UiEdit.h"

namespace ovrak {

class StateTree;
class StoreHub;
class ShowStore;
class EventBus;
class ViewTable;
class LogicEntities;
class Service;
struct ServiceWiring;
struct CardThumbs;
class History;
struct Clipboard;
struct SlotMirror;
class GeneratorResolver;

namespace protocols {
class ProtocolPhases;
}
namespace schema {
struct OutputConfig;
}

inline constexpr int kPhaseCount = 15;
// The phase names, which are also the application's first timing columns.
const std::array<const char*, kPhaseCount>& phaseNames();

enum Phase : int {
  phaseLoaders = 0,
  phaseEngineEvents = 1,
  phaseInputs = 2,
  phaseEdits = 3,
  phaseCommands = 4,
  phaseStructure = 5,
  phaseLogic = 6,
  phasePrePublish = 7,
  phaseMirrors = 8,
  phaseOutputs = 9,
  phaseSettle = 10,
  phasePublish = 11,
  phaseStores = 12,
  phaseAnswer = 13,
  phaseTail = 14,
};

// Bit of each phase in ServiceSpec::phases.
constexpr std::uint32_t phaseBit(int phase) { return std::uint32_t(1) << phase; }

struct ServiceSpec {
  std::string name;
  void (*declare)(StateTree&) = nullptr;
  void (*factory)(std::unique_ptr<Service>& out, const ServiceWiring& wiring) = nullptr;
  std::uint32_t phases = 0;
  std::string parent;  // a service registered before this one, or empty
  std::vector<std::string> ownedPaths;
  void (*pathsFn)(const StateTree&, std::vector<Path>&) = nullptr;
  std::vector<std::string> ownedKeys;
  std::vector<std::string> rulePaths0;
  std::vector<std::string> rulePaths1;
};

// A filter's answer to an edit.
struct EditVerdict {
  enum Kind : std::int32_t { accept = 0, refuse = 1, handled = 2, replace = 3 };
  std::int32_t kind = accept;
  std::optional<UiEdit> edit;  // the replacement, for replace

  static EditVerdict accepted() { return {}; }
  static EditVerdict refused() { return {refuse, std::nullopt}; }
  static EditVerdict handledHere() { return {handled, std::nullopt}; }
  static EditVerdict replaced(UiEdit e) { return {replace, std::move(e)}; }
};

struct EditFilter {
  std::function<bool(PathView)> test;
  std::function<EditVerdict(StateTree&, const UiEdit&)> filter;
};

// The application's edit filters in the order the services added them.
using EditFilterList = std::vector<EditFilter>;

// Outcome of the chain: 0 passed unchanged, 1 refused, 2 handled by a
// filter, 3 passed changed. `edit` holds what to apply for 0 and 3.
struct EditFilterResult {
  int code = 0;
  UiEdit edit;
};

// Asks each filter whose path test accepts the current edit's path, in
// order; accept goes on, replace goes on with the carried edit, refuse and
// handled stop. Applies nothing.
EditFilterResult filterEdit(const EditFilterList& filters, StateTree& tree, const UiEdit& edit);
// The chain, then the surviving edit applied to the tree (applyEdit).
int filterAndApply(const EditFilterList& filters, StateTree& tree, const UiEdit& edit);

// The plug-in references that cards name: the cards service fills the pair,
// the shows service calls it for its missing-clip report and retargets.
struct CardHooks {
  // Calls the visitor with every plug-in id the cards of all decks name.
  std::function<void(const StateTree&, const std::function<void(const std::string&)>&)> visit;
  // Retargets the (from, to) pairs in every card; the number of cards changed.
  std::function<int(StateTree&, const std::vector<std::pair<std::string, std::string>>&)> retarget;
};

// What a factory and the service's constructor receive.
struct ServiceWiring {
  EventBus* bus = nullptr;
  EditFilterList* editFilters = nullptr;
  Service* parentService = nullptr;  // the service named as this one's parent
  History* history = nullptr;          // undo of the services' edits (may be absent)
  Clipboard* clipboard = nullptr;      // the one shared clipboard (may be absent)
  std::array<SlotMirror, 512>* slotMirrors = nullptr;  // the generator slots' mirrors, kept by "deck"
  // Hands an output slot's changed window and sender settings to the main thread.
  std::function<void(int slot, const schema::OutputConfig&)> mainRequest;
  bool (*sinkAvailable)(int kind) = nullptr;  // null: Off and Window only
  GeneratorResolver* generators = nullptr;  // the program's generator catalogues; may be null
  ShowStore* showStore = nullptr;           // the stored shows; may be null
  CardHooks* cardHooks = nullptr;           // one pair for the whole registry; may be null
  CardThumbs* cardThumbs = nullptr;         // the engine's card pictures; null: no thumbnails
};

// What a service gets each tick.
struct ServiceCtx {
  StateTree* tree = nullptr;
  EventBus* bus = nullptr;
  double now = 0.0;
  float dt = 0.f;
  CommandRegistry* commands = nullptr;
  double beats = 0.0;  // musical position
  float rate = 1.f;    // 0..1: how fully the autopilots' clocks follow time
  bool interfaceAttached = false;  // an interface has answered once; false headless
};

struct ServiceBootCtx {
  StateTree* tree = nullptr;
  CommandRegistry* commands = nullptr;
};

class Service {
 public:
  struct ServedSet {
    CommandSetCore* set = nullptr;
    std::function<void(ServiceCtx&)> run;
  };

  explicit Service(const ServiceWiring& wiring) : bus(wiring.bus), editFilters(wiring.editFilters) {}
  virtual ~Service() = default;
  Service(const Service&) = delete;
  Service& operator=(const Service&) = delete;

  virtual void attachStores(StoreHub&) {}
  // Takes the service's part of a show that was just loaded.
  virtual void adoptShow(const nlohmann::json& show, StateTree&) { (void)show; }
  virtual void boot(const ServiceBootCtx&) {}
  virtual void onPhase(int phase, ServiceCtx&) { (void)phase; }
  virtual void publishViews(ViewTable&, const StateTree&) {}
  virtual void shutdown() {}

  // Runs `set` for this service in phase 4, in the order served.
  template <class Owner>
  void serve(CommandSet<Owner, ServiceCtx>& set) {
    Owner* owner = static_cast<Owner*>(this);
    commandSets.push_back({&set, [owner, &set](ServiceCtx& ctx) {
                             set.run(*ctx.tree, ctx.commands, *owner, ctx);
                           }});
  }
  // Appends a filter to the application's list, after those added before it.
  void addEditFilter(std::function<bool(PathView)> test, std::function<EditVerdict(StateTree&, const UiEdit&)> filter);

  EventBus* bus = nullptr;
  EditFilterList* editFilters = nullptr;
  std::vector<ServedSet> commandSets;

  // The descriptor's copy, set by the registry.
  std::string name;
  void (*declare)(StateTree&) = nullptr;
  void (*factory)(std::unique_ptr<Service>&, const ServiceWiring&) = nullptr;
  std::uint32_t phases = 0;
  std::string parent;
  std::vector<std::string> ownedPaths;
  void (*pathsFn)(const StateTree&, std::vector<Path>&) = nullptr;
  std::vector<std::string> ownedKeys;
  std::vector<std::string> rulePaths0;
  std::vector<std::string> rulePaths1;
};

// The thirteen services' descriptors, in registration order.
std::vector<ServiceSpec> serviceCatalog();

class ServiceRegistry {
 public:
  std::vector<std::unique_ptr<Service>> services;
  std::array<std::vector<Service*>, kPhaseCount> phaseLists;
  LogicEntities* logicParts = nullptr;
  protocols::ProtocolPhases* protocols = nullptr;

  // Checks the descriptors (factory, unique name, parent registered before)
  // and creates every service in order; on a failure nothing is created and
  // the message goes to `error`.
  bool registerAll(std::vector<ServiceSpec>&& specs, const ServiceWiring& wiring, std::string* error);
  static void declareAll(StateTree& tree, const std::vector<ServiceSpec>& specs);
  // Registers every service's paths with the hub, then each attachStores.
  void attachStores(StoreHub& hub);
  void configureHub(StoreHub& hub);
  // boot on every service, then publishes their served command sets.
  void bootAll(const ServiceBootCtx& ctx);
  void adoptShow(const nlohmann::json& show, StateTree& tree);
  void runPhase(int phase, ServiceCtx& ctx);
  // The logic parts' views first, then every service's.
  void publishViews(ViewTable& views, const StateTree& tree);
  // Last registered first.
  void shutdownAll();
  // Interned ownedKeys of all descriptors, in order, each once.
  static std::vector<KeyId> collectKeysA(const std::vector<ServiceSpec>& specs);

 private:
  void runList(int phase, ServiceCtx& ctx);
};

}  // namespace ovrak
