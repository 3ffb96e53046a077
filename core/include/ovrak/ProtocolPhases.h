#pragma once
// The control protocols as the service registry drives them in its phases.
// Application thread.
namespace ovrak {

class CommandRegistry;

namespace protocols {

class ProtocolPhases {
 public:
  virtual ~ProtocolPhases() = default;
  // Phase "inputs": every protocol reads what arrived.
  virtual void tickInputs() = 0;
  // Phase "commands": the protocols' command sets run with the registry.
  virtual void runCommands(CommandRegistry* commands) = 0;
  // Phase "outputs": every protocol sends its feedback.
  virtual void tickOutputs() = 0;
};

}  // namespace protocols
}  // namespace ovrak
