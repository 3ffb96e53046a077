#pragma once
// The registry of protocol kinds and the set that owns one protocol per
// kind, in registry order (MIDI, OSC, Art-Net). The application drives the
// set: stores at boot, start after the tree is restored, commands once the
// application's own are published, then phases 2, 4 and 9 of every tick.
// Application thread only.
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "ovrak/Commands.h"
#include "ovrak/ProtocolPhases.h"
#include "ovrak/protocols/Protocol.h"
#include "ovrak/protocols/ProtocolUiModel.h"

namespace ovrak::protocols {

struct ProtocolKind {
  const char* kind = "";
  std::int32_t bindClass = 0;
  void (*describeTree)(StateTree&) = nullptr;                   // may be null
  std::unique_ptr<Protocol> (*create)(ProtocolHost&) = nullptr;  // may be null
};

// A new vector on every call: "midi", "osc", "artnet".
std::vector<ProtocolKind> registry();

class ProtocolSet final : public ProtocolPhases {
 public:
  ProtocolSet(ProtocolHost& host, std::vector<ProtocolKind> kinds);
  ~ProtocolSet() override;

  // At schema time: the shared readouts and commands, then every kind's section.
  static void describeTree(StateTree& tree, const std::vector<ProtocolKind>& kinds);
  // The shared commands at protocols/commands.
  static void describeShared(CommandSet<ProtocolSet>& set);

  void attachStores(StoreHub& hub);
  void startAll();
  void publishCommands(CommandRegistry& registry);
  void tickInputs() override;
  void runCommands(CommandRegistry* registry) override;
  void tickOutputs() override;
  // One record per protocol, in set order, refilled in place.
  void fillUiModels(std::vector<ProtocolUiModel>& models, double now);
  // The user unbound the value: every protocol of that class forgets its record.
  void targetUnbound(const std::vector<Seg>& target, int bindClass, bool classGiven);
  // ---- Learn and find (the state is not persisted) ----
  // Writes protocols/learn/* and protocols/find/{armed,serial} where they differ.
  void publishLearnState();
  // Ends every armed learn (target, protocols and map).
  void disarm();
  // Arms a learn of the protocol's next input into an existing map.
  void learnMap(const Protocol& protocol, const std::string& mapId);
  // Ends a learn into that map.
  void mapRemoved(const Protocol& protocol, const std::string& mapId);
  // Reports that an input moved `key` of the protocol while find was armed.
  void foundInput(const Protocol& protocol, const std::string& key);
  // The armed learn target when the protocol may answer it.
  std::optional<std::vector<Seg>> learnTargetFor(const Protocol& protocol) const;
  // The map a pending learn of this protocol goes into.
  std::optional<std::string> learnMapFor(const Protocol& protocol) const;
  static std::string qualifiedId(const Protocol& protocol, const std::string& id);

  ProtocolHost* host;
  std::vector<std::unique_ptr<Protocol>> protocols;
  std::optional<std::vector<Seg>> learnTarget;
  std::string learnProtocols;
  std::string pendingLearnMap;  // kind/id
  bool findArmed = false;
  std::uint64_t findSerial = 0;
  CommandSet<ProtocolSet> commands;

 private:
  ProtocolCtx ctx() { return ProtocolCtx{host, this}; }
};

}  // namespace ovrak::protocols
