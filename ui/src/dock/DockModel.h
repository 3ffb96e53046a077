#pragma once
// The dock layer's model: dock spaces split into nodes, leaves holding windows
// as tabs, the rectangles a layout gives, and the saved layout text. Knows
// nothing of the interface library, so layouts are tested as tables. Main thread.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace ovrak::ui::dock {

struct Rect {
  float x = 0.f, y = 0.f, w = 0.f, h = 0.f;
  bool contains(float px, float py) const { return px >= x && py >= y && px < x + w && py < y + h; }
  friend bool operator==(const Rect&, const Rect&) = default;
};

// Split direction of a node: X puts children side by side (left, right), Y one
// above the other (top, bottom).
enum class Split : std::uint8_t { none = 0, x = 1, y = 2 };
// Where a window goes relative to a node: the four edges or into its tabs.
enum class Side : std::int32_t { left = 0, right = 1, up = 2, down = 3, center = 4 };

struct Node {
  std::uint32_t id = 0;
  std::uint32_t parent = 0;  // 0 for a dock space's root
  Split split = Split::none;
  float ratio = 0.5f;  // share of the first child
  std::uint32_t child[2] = {0, 0};
  std::vector<std::string> tabs;  // window names in docking order (leaves only)
  std::string selected;           // the tab shown; empty when there is none
  Rect rect;                      // from the last layout
  bool leaf() const { return split == Split::none; }
};

class DockModel {
 public:
  static constexpr float kMinRatio = 0.05f;

  // A dock space and its root node; the root's id is the space's id.
  void addSpace(std::uint32_t id);
  bool hasSpace(std::uint32_t id) const;
  // Removes a node and everything below it; a space's root is emptied instead.
  void removeNode(std::uint32_t id);
  // Splits a leaf in two: its tabs go to the child on `keepSide` (0 or 1).
  // Answers the new children's ids, or false when the node is missing or split.
  bool splitNode(std::uint32_t id, Split dir, float ratio, std::uint32_t& first, std::uint32_t& second,
                 int keepSide = 0);
  // Puts a window into a leaf as its last, selected tab; it leaves its old place.
  bool dockWindow(std::string_view window, std::uint32_t nodeId);
  // Docks `window` beside the leaf holding `neighbour`: a new leaf on that side
  // taking `ratio` of the space, or into its tabs for center.
  bool dockBeside(std::string_view window, std::string_view neighbour, Side side, float ratio);
  // Docks a window onto a node's drop target.
  bool dockAt(std::string_view window, std::uint32_t nodeId, Side side, float ratio);
  // Takes a window out of its leaf (it floats); an emptied leaf merges away.
  bool undock(std::string_view window);
  void moveTab(std::uint32_t leaf, int from, int to);
  void select(std::string_view window);
  void setRatio(std::uint32_t nodeId, float ratio);

  const Node* node(std::uint32_t id) const;
  Node* node(std::uint32_t id);
  // The leaf that holds the window, or null (floating or unknown).
  const Node* nodeOfWindow(std::string_view window) const;
  bool docked(std::string_view window) const { return nodeOfWindow(window) != nullptr; }
  // Docked but not the leaf's selected tab.
  bool hiddenTab(std::string_view window) const;
  // The leaf of `space` whose rectangle holds the point, or null.
  const Node* leafAt(std::uint32_t space, float x, float y) const;
  const std::vector<Node>& nodes() const { return nodes_; }

  // Lays the space out over `rect`, giving every node its rectangle.
  void layout(std::uint32_t space, Rect rect);

  // The saved form: "DockSpace", "DockNode" and "DockWindow" lines (no header).
  std::string save() const;
  // Replaces the model with the lines of `text`; broken lines are skipped and
  // a node whose parent is unknown is dropped with its windows. Answers the
  // number of lines skipped.
  int load(std::string_view text);
  void clear() {
    nodes_.clear();
    nextId_ = 1;
  }

 private:
  std::uint32_t newId();
  void removeFromLeaf(Node& leaf, std::string_view window);
  void collapse(std::uint32_t leafId);
  void layoutNode(std::uint32_t id, Rect rect);
  void eraseSubtree(std::uint32_t id);

  std::vector<Node> nodes_;
  std::uint32_t nextId_ = 1;
};

// The five drop targets of a node's rectangle, each `size` square, around its
// centre; Side::center is in the middle.
Rect dropTarget(const Rect& node, Side side, float size);
// The drop target under the point, or -1.
int dropTargetAt(const Rect& node, float size, float x, float y);

}  // namespace ovrak::ui::dock
