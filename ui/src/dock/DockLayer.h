#pragma once
// The dock layer over Dear ImGui 1.86, which has no docking of its own: a
// docked panel stays an ordinary ImGui window under its own name, placed on
// its leaf's content rectangle and begun only while it is the selected tab.
// Leaves draw their tab bars in host windows behind the floating ones. The
// layout is saved by an ini settings handler as "[Docking][Data]" lines.
// Main thread, with the ImGui context current.
#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "dock/DockModel.h"

struct ImGuiContext;

namespace ovrak::ui::dock {

class DockLayer {
 public:
  // Registers the "Docking" settings handler with the current context.
  void install();
  // Lays the space out over `rect` and draws its leaves' tab bars, split bars
  // and, while a window is dragged, the drop targets. Once per frame, before
  // the windows of the frame are begun.
  void dockSpace(std::uint32_t space, Rect rect);
  // Before a window is begun: false when it is a docked tab that is not
  // selected (it is not begun this frame); for a docked window the next
  // window's place and size are set and `flags` gets the docked window flags.
  bool prepareWindow(const char* name, int& flags);
  // A window begun under a label other than its name ("Deck 1###Deck0" for
  // "###Deck0") is still docked under its name.
  void nameWindow(std::uint32_t windowId, const std::string& name);

  // Windows whose tab close button was pressed this frame (their owner closes them).
  const std::vector<std::string>& closedTabs() const { return closed_; }
  // Height of a leaf's tab bar in pixels at the current font.
  static float tabBarHeight();

  DockModel model;
  // The visible title of a docked window's tab; the name's visible part when unset.
  std::function<void(const std::string& name, std::string& title)> titleOf;
  // Drop target size in pixels (scaled with the interface).
  float targetSize = 32.f;

 private:
  void drawLeaf(const Node& leaf);
  void splitBars(std::uint32_t space);
  void markChanged();

  std::uint32_t space_ = 0;
  std::vector<std::string> closed_;
  // The floating window ImGui moved in the last frame and the target under the pointer.
  std::string dragged_;
  std::uint32_t dragNode_ = 0;
  int dragSide_ = -1;
  // A tab pulled out of its leaf this frame: ImGui starts moving it next frame.
  std::string pulled_;
  std::uint32_t activeSplit_ = 0;
  std::string label_;  // scratch, reused every frame
  std::vector<std::string> order_;
  std::map<std::uint32_t, std::string> names_;  // window id → name, for labelled windows
};

// The visible part of a window name: up to "##" or "###".
std::string visibleTitle(const std::string& name);

}  // namespace ovrak::ui::dock
