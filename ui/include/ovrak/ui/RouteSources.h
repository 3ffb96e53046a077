#pragma once
// What a Router can show, as the interface offers and names it: the text form
// of a route source, the list of sources with their labels and whether each
// was drawn last frame, the list and combo that pick one, and the Router's
// reported route state. Main thread; reads the tree, writes nothing itself.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace ovrak {
class StateTree;
class UiTree;
class ViewTable;
namespace engine {
struct RouteSource;
}
}  // namespace ovrak

namespace ovrak::ui {

struct RouteSourceEntry {
  std::string id;  // the text form, or the stored text of the kept entry
  std::string label;
  bool rendering = false;
  bool enabled = true;  // false only for the kept-as-stored entry
  bool separatorBefore = false;
};

// "none", "deck:<d>", "preview:<d>", "layer:<d>/<s>", "output:<o>".
std::string routeSourceText(const engine::RouteSource& source);
bool routeSourceExists(const StateTree& tree, const engine::RouteSource& source);
// The label of a source text; a text that does not parse is shown quoted.
std::string routeSourceLabel(const StateTree& tree, std::string_view text);
// The same appended to `out`: allocates nothing once `out` has room.
void appendRouteSourceLabel(std::string& out, const StateTree& tree, std::string_view text);
// "Deck 3", or "Deck 3 · Visuals" for a deck named otherwise.
std::string deckSourceLabel(const StateTree& tree, int deck);
// What plays in the content of main-bank slot `slot` of `deck`.
std::string targetContentName(const StateTree& tree, const ViewTable* views, int deck, int slot);
// A Router's last report, 0..4 (4 when unknown or out of range).
int targetRouteState(const StateTree& tree, int target);
int effectRouteState(const StateTree& tree, int effectSlot);
// "Router: no source", "Router: source not rendering", or null.
const char* routeStateText(int state);

std::vector<RouteSourceEntry> routeSourceEntries(const StateTree& tree, const ViewTable* views,
                                                 std::string_view current, bool routeGood);
// Draws the entries inside an open popup, menu or combo; the text picked this frame.
std::optional<std::string> routeSourceList(const StateTree& tree, const ViewTable* views, std::string_view current,
                                           bool routeGood);
std::optional<std::string> routeSourceCombo(const char* label, const StateTree& tree, const ViewTable* views,
                                            std::string_view current, bool routeGood);
// The "Router source" submenu of a target that plays the router; false for any other.
bool routerSourceMenu(UiTree& tree, int target, const ViewTable* views);

}  // namespace ovrak::ui
