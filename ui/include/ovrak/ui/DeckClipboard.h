#pragma once
// The shared clipboard as the deck windows read it from the "clipboard" node:
// what it holds, the sentence that refuses a paste, and the cells paste rule.
// Main thread.
#include <cstdint>
#include <string>
#include <string_view>

namespace ovrak {
class UiTree;
class StateTree;
}  // namespace ovrak

namespace ovrak::ui {

struct ClipboardView {
  std::int32_t kind = 0;  // 0 empty .. 7 cells, clamped
  std::string label;
  std::int32_t count = 0;
  std::int32_t role = -1;
  std::int32_t fxEffect = -1;
};

ClipboardView readClipboard(const StateTree& tree);
ClipboardView readClipboard(UiTree& tree);
// The standard sentence for a clipboard that does not hold `wanted` ("a card", "effects", ...).
std::string clipboardRefusal(const ClipboardView& view, std::string_view wanted);
// Why the clipboard cannot be pasted into Grid cells; empty when it can.
std::string cellsPasteRefusal(const ClipboardView& view);
std::string cellsPasteLabel(const ClipboardView& view, std::string_view base);
// The refusal as the tooltip of the item just drawn, also while it is disabled.
void refusalTooltip(const std::string& refusal);

}  // namespace ovrak::ui
