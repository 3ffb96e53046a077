#pragma once
// What every control protocol offers the protocol set, and the static facts
// of each kind. Application thread only.
#include <string>
#include <vector>

#include "ovrak/Keys.h"

namespace ovrak {

class StateTree;
class StoreHub;
class CommandRegistry;
struct StateNode;

namespace protocols {

class ProtocolHost;
class ProtocolSet;
struct ProtocolUiModel;

// One immutable record per kind, built once by the kind's descriptor function.
struct ProtocolDescriptor {
  KeyId key = 0;                    // the kind text, interned
  const char* displayName = "";
  int bindClass = 0;                // the BindClass in which the protocol drives targets
  char idLetter = 'x';              // first character of the map ids
  bool numberedEndpoints = false;   // endpoints carry an "ordinal" 1..8 that maps name
  bool hasSends = false;
  bool hasFeedback = false;
  bool enabledByDefault = false;
};

// Handed to the per-tick slots; built by the set for each call, never kept.
struct ProtocolCtx {
  ProtocolHost* host = nullptr;
  ProtocolSet* set = nullptr;
};

class Protocol {
 public:
  virtual ~Protocol() = default;
  virtual const char* name() const = 0;
  // Once at boot after the tree was restored: loads the active map set.
  virtual void start(ProtocolCtx& ctx) = 0;
  // Phase "inputs": drains what arrived since the last tick.
  virtual void tick(ProtocolCtx& ctx) = 0;
  // Phase "outputs": sends feedback.
  virtual void feedbackTick(ProtocolCtx& ctx) = 0;
  virtual void attachCommands(StateTree& tree, CommandRegistry& registry) = 0;
  // Phase "commands".
  virtual void runCommands(ProtocolCtx& ctx, CommandRegistry& registry) = 0;
  // Drives the prop at `target` from the map (bound to its "out", or named by
  // its "target" text for an indirect path).
  virtual void assign(const std::string& mapId, const std::vector<Seg>& target) = 0;
  virtual void attachStores(StoreHub& hub) = 0;
  // The user unbound the value (in `bindClass` when `classGiven`).
  virtual void targetUnbound(const std::vector<Seg>& target, int bindClass, bool classGiven) = 0;
  // Fills the protocol's record of the interface snapshot.
  virtual void fillUiModel(ProtocolUiModel& model, double now) = 0;
  // Forgets runtime state derived from the maps; called after a set was loaded.
  virtual void clearCaches() = 0;
  // The kind's input-address fields of a map record.
  virtual void describeMapFields(StateNode& map) = 0;
  virtual const std::vector<std::string>& modeNames() const = 0;
  // Mode of a newly learned map by target class: 0 value, 1 bool or option, 2 trigger.
  virtual int defaultMode(int targetClass) const = 0;
  virtual void describeMapExtras(StateNode& map) = 0;
  virtual void describeEndpointFields(StateNode& endpoint, bool created) = 0;
  // Persisted keys the kind adds to maps, endpoints and sends.
  virtual const std::vector<Seg>& mapInputKeys() const = 0;
  virtual const std::vector<Seg>& endpointKeys() const = 0;
  virtual const std::vector<Seg>& sendKeys() const = 0;
  virtual void describeSendFields(StateNode& send) = 0;
  // Whether two maps listen to the same input; whether a map listens at all.
  virtual bool sameInput(const StateNode& mapA, const StateNode& mapB) const = 0;
  virtual bool hasInput(const StateNode& map) const = 0;
  // After a send was removed: forget what was remembered of it.
  virtual void sendRemoved(const std::string& sendId) = 0;
};

}  // namespace protocols
}  // namespace ovrak
