#pragma once
// What the MIDI, OSC and Art-Net protocols share: the tree section under
// protocols/<kind>, the map-set store, the set list and the common commands.
// Application thread only.
#include <string>
#include <vector>

#include "ovrak/Commands.h"
#include "ovrak/persistence/SetListReadout.h"
#include "ovrak/protocols/Protocol.h"
#include "ovrak/protocols/ProtocolStore.h"

namespace ovrak::protocols {

class ProtocolBase : public Protocol {
 public:
  ProtocolBase(ProtocolHost& host, const ProtocolDescriptor& descriptor);
  ~ProtocolBase() override;

  // Declares the section at schema time: enabled, activeSet, endpoints, maps,
  // sends (with sends), the set list and the common commands' props.
  static void describeCommonTree(StateTree& tree, const ProtocolDescriptor& descriptor);
  // The common commands, published at protocols/<kind>/commands.
  static void describeCommon(CommandSet<ProtocolBase>& set);

  const char* name() const override { return name_.c_str(); }
  // Copies the context, loads the active set and marks every endpoint absent.
  void start(ProtocolCtx& ctx) override;
  void tick(ProtocolCtx& ctx) override;
  void feedbackTick(ProtocolCtx& ctx) override;
  void attachCommands(StateTree& tree, CommandRegistry& registry) override;
  void runCommands(ProtocolCtx& ctx, CommandRegistry& registry) override;
  void attachStores(StoreHub& hub) override;
  void clearCaches() override {}
  void describeMapExtras(StateNode&) override {}
  void describeEndpointFields(StateNode&, bool) override {}
  const std::vector<Seg>& sendKeys() const override;
  void describeSendFields(StateNode&) override {}

  bool isEnabled() const;
  // The node protocols/<kind>/<section>.
  Path sectionPath(const char* section) const;
  void declareEndpointFields(StateNode& endpoint, bool created);
  void declareMapFields(StateNode& map);
  void declareSendFields(StateNode& send);
  // Ordinal of the endpoint; with `assign`, the lowest free 1..8 is given to
  // an endpoint that has none (0 when all eight are taken).
  int endpointOrdinal(const std::string& slug, bool assign);
  std::vector<Seg> endpointFieldKeys() const;
  std::vector<Seg> mapFieldKeys() const;
  std::vector<Seg> sendFieldKeys() const;
  // idLetter + one more than the largest number among the map ids.
  static std::string newMapId(const StateTree& tree, const Path& mapsPath, char idLetter);
  // Creates protocols/<kind>/maps/<id> with its fields and name; returns the id.
  std::string newMap(const std::string& mapName);
  // Refreshes the set list readout from the store.
  void publishSetList(bool force);

  ProtocolHost* host;
  StateTree* tree;
  ProtocolSet* set = nullptr;
  double now = 0.0;
  ProtocolDescriptor descriptor;
  std::string name_;
  Path mapsPath;
  ProtocolStore store;
  SetListReadout setList;
  CommandSet<ProtocolBase> commands;
};

}  // namespace ovrak::protocols
