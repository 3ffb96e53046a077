#pragma once
// The control protocols' view of the application: the tree, the clock, the
// edit path, the selection, the event bus, the version and the shared clock
// block. Every operation but midiClock runs on the application thread.
#include <cstdint>
#include <string>
#include <string_view>

#include "ovrak/Keys.h"
#include "ovrak/UiEdit.h"

namespace ovrak {
class StateTree;
class EventBus;
struct ClockExchange;

namespace protocols {

class ProtocolHost {
 public:
  virtual ~ProtocolHost() = default;
  virtual StateTree& tree() = 0;
  // Seconds since the program started, as of the current step.
  virtual double now() const = 0;
  // Through the services' edit filters, never recorded for undo: 0 applied,
  // 1 refused, 2 handled by a filter, 3 applied in changed form.
  virtual int applyEdit(const UiEdit& edit) = 0;
  // Changes whenever the interface's selection (or the selected slot's content) changes.
  virtual std::int64_t selectionSignature() = 0;
  // Whether the value at the path is driven by a binding.
  virtual bool isDriven(PathView path) = 0;
  virtual void revealFolder(std::string_view folder) = 0;
  virtual std::string appVersion() const = 0;
  virtual EventBus& events() = 0;
  // Written by the MIDI input thread, read by the engine.
  virtual ClockExchange* midiClock() = 0;
};

}  // namespace protocols
}  // namespace ovrak
