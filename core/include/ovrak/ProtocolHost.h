#pragma once
// The control protocols' view of the application: the tree, the clock, the
// edit path, the selection, the event bus, the version and the shared clock
// exchange. Every operation runs on the application thread; the MIDI sync
// exchange is then handed to the MIDI input thread.
#include <cstdint>
#include <string>
#include <string_view>

#include "ovrak/Keys.h"
#include "ovrak/UiEdit.h"

namespace ovrak {
class StateTree;
class EventBus;

namespace protocols {

struct MidiSyncExchange;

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
  // Where the MIDI input thread publishes beat clock and time code; null: no sync.
  virtual MidiSyncExchange* midiSync() = 0;
};

}  // namespace protocols
}  // namespace ovrak
