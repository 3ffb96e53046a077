#pragma once
// The deck window's side of the autopilot: what a settings panel edits, the
// small controls it is made of, and the questions other deck pieces ask.
// The panels themselves are DeckPanel operations. Main thread.
#include <string>
#include <string_view>
#include <vector>

#include "ovrak/Keys.h"

namespace ovrak {
class StateTree;
class UiTree;
}  // namespace ovrak

namespace ovrak::ui {

struct CardStripEntry;

// A deck's own autopilot (rowSlot -1) or one row's (its layer slot id).
struct AutopilotTarget {
  int deck = 0;
  int rowSlot = -1;
  std::string rowLabel;
  bool isRow() const { return rowSlot >= 0; }
  // The settings node's key; a row's "next" is its pad beside its status.
  Path keyPath(std::string_view key) const;
};

// "bars", "beats", "s" for timings 0..2; empty for any other.
const char* timingUnitName(int timing);
// True only while the deck's "previewOwner" rounds to 1.
bool autopilotOwnsPreview(const StateTree& tree, int deck);
// "3 · Intro" for the card at position 2 named Intro.
std::string cardPickLabel(int position, std::string_view name);

// A combo over explicit values; true when a choice was written.
bool valueCombo(UiTree& tree, const Path& p, const char* id, const std::vector<std::string>& names,
                const std::vector<int>& values, float width, const char* tooltip, const char* fallbackPreview);
// A checkbox over a 0/1 number; true when it was written.
bool flagCheckbox(UiTree& tree, const Path& p, const char* label, const char* tooltip);

}  // namespace ovrak::ui
