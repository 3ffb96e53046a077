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
  // Ends a learn into that map.
  void mapRemoved(const Protocol& protocol, const std::string& mapId);

  ProtocolHost* host;
  std::vector<std::unique_ptr<Protocol>> protocols;
  std::optional<std::vector<Seg>> learnTarget;
  std::string learnProtocols;
  std::string learnMap;
  bool findArmed = false;
  std::uint64_t findSerial = 0;
  CommandSet<ProtocolSet> commands;

 private:
  ProtocolCtx ctx() { return ProtocolCtx{host, this}; }
};

}  // namespace ovrak::protocols
