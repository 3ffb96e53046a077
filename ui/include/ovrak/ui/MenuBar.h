#pragma once
// The pieces of the main menu bar that read the tree or lay out the status
// chips: menu item labels, the remote-control flags, whether the chips fit,
// one loop chip, and the menu-bar clock.
#include <string>
#include <string_view>

namespace ovrak {
class StateTree;
class UiTree;
}  // namespace ovrak

namespace ovrak::ui {

class PanelShell;

// The label, a blank and the detail; the label alone when the detail is empty.
std::string withDetail(std::string_view label, std::string_view detail);

enum class RemoteServer { mcp, api };
// settings/mcp/acting or settings/api/acting exists and is not 0.
bool remoteActing(const StateTree& tree, RemoteServer which);

// Posts an article's slug to the help window.
void showHelp(PanelShell* shell, std::string_view slug);

// Widths of the menu bar's right-hand status area, in pixels.
struct ChipRow {
  float barWidth = 0.f;     // W: the menu bar window
  float cursorX = 0.f;      // X: after the last menu
  float itemSpacing = 0.f;  // IS
  float gap = 0.f;          // between loop chips
  float margin = 0.f;
  float ui = 0.f, app = 0.f, engine = 0.f;
  bool uiShown = true, appShown = true;
  float throttle = 0.f, pair = 0.f, clock = 0.f, remote = 0.f;  // clock and remote 0 when absent
};
// The status chips fit right of the menus.
bool chipsFit(const ChipRow& row);

// The menu-bar clock: the tree's ui/clocks/chip picks what it shows.
struct ClockChip {
  // 0 none, 1 tempo, 2 timecode, 3 wall; 0 when absent or out of range.
  static int choice(const StateTree& tree);
  // Empty when the chip shows nothing.
  static std::string text(const StateTree& tree);
  static std::string label(std::string_view text);
  // 0 when it shows nothing.
  static float width(const StateTree& tree);
  // True when clicked; its right-click menu picks the clock.
  static bool draw(UiTree& ui);
};

}  // namespace ovrak::ui
