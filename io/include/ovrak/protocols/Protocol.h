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
  virtual void attachStores(StoreHub& hub) = 0;
  // Forgets runtime state derived from the maps; called after a set was loaded.
  virtual void clearCaches() = 0;
  // The kind's input-address fields of a map record.
  virtual void describeMapFields(StateNode& map) = 0;
  virtual const std::vector<std::string>& modeNames() const = 0;
  virtual void describeMapExtras(StateNode& map) = 0;
  virtual void describeEndpointFields(StateNode& endpoint, bool created) = 0;
  // Persisted keys the kind adds to maps, endpoints and sends.
  virtual const std::vector<Seg>& mapInputKeys() const = 0;
  virtual const std::vector<Seg>& endpointKeys() const = 0;
  virtual const std::vector<Seg>& sendKeys() const = 0;
  virtual void describeSendFields(StateNode& send) = 0;
};

}  // namespace protocols
}  // namespace ovrak
