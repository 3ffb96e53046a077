#pragma once
// The control protocols as the service registry drives them in its phases.
// Application thread.
namespace ovrak {

class CommandRegistry;

namespace protocols {

class ProtocolSet {
 public:
  virtual ~ProtocolSet() = default;
  // Phase "inputs": every protocol polls its inputs.
  virtual void pollInputs() = 0;
  // Phase "commands": the protocols' command sets run with the registry.
  virtual void runCommands(CommandRegistry* commands) = 0;
  // Phase "outputs": every protocol sends its outputs.
  virtual void sendOutputs() = 0;
};

}  // namespace protocols
}  // namespace ovrak
