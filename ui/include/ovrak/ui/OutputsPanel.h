#pragma once
// The "output" window: pick a live output and edit its routing, size, sink,
// publishing name, display and presentation; see whether it delivers. Every
// change is a UiTree edit or fire. Main thread, inside the window body.
#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "ovrak/OutputReports.h"

namespace ovrak {
class StateTree;
class UiTree;
}  // namespace ovrak

namespace ovrak::ui {

// The "Delivery:" lines of one output, written without allocating.
struct DeliveryLine {
  enum Tone : std::uint8_t { plain, grey, green, blue, amber };
  Tone tone = plain;
  char text[192] = {};
};
struct DeliveryReadout {
  std::array<DeliveryLine, 6> lines{};
  int count = 0;
  bool offerWindow = false;  // an Off output offers to open its window
};

struct OutputsPanelState {
  std::int32_t selected = 0;
  std::int32_t pendingAdd = -1;  // the slot an outputAdd in flight is expected to fill
  std::string addedSeen;         // "addedOutput" when that add was asked for
  std::array<char, 1024> nameBuffer{};
  std::string namePath;  // the path the buffer edits, empty when none
  bool nameActive = false;
  DeliveryReadout delivery;
};

// What the window needs each frame besides the tree; null members read as none.
struct OutputsPanelInput {
  const std::vector<OutputDisplayInfo>* displays = nullptr;
  bool engineStarted = false;
  std::array<const OutputStatus*, 8> statuses{};  // per slot; null when unknown
};

// The slot's "name" when not empty, else "Output " and the slot number + 1.
std::string outputLabel(const StateTree& tree, int output);
// The same appended to `out`: allocates nothing once `out` has room.
void appendOutputLabel(std::string& out, const StateTree& tree, int output);
// A slot is live at "live" >= 0.5; a missing value counts as live for slot 0 only.
bool outputLive(const StateTree& tree, int output);
// "Off", "Window", "Syphon", "Spout", "NDI" for 0..4.
const char* outputKindName(int kind);
// Selection upkeep: follows a pending add and leaves a slot that went away.
void keepOutputSelection(OutputsPanelState& state, const StateTree& tree);

// What the output delivers, from its status (null when the platform gave none).
void describeDelivery(DeliveryReadout& out, const OutputStatus* status, bool engineStarted, int kind, int output);

void outputsPanel(OutputsPanelState& state, UiTree& tree, const OutputsPanelInput& input);

}  // namespace ovrak::ui
