#pragma once
// Every window of the interface, described once: its definition and the
// callbacks that draw it. The shell's registry binds the callbacks to itself.
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "ovrak/Entities.h"

namespace ovrak {
class StateTree;
}

namespace ovrak::ui {

class UiShell;
struct PanelCtx;

// The built-in table's entry: plain functions given the shell.
struct BuiltinPanel {
  FeaturePanel def;
  void (*body)(UiShell&, PanelCtx&) = nullptr;
  std::string (*label)(UiShell&, PanelCtx&) = nullptr;
  void (*tick)(UiShell&, PanelCtx&, bool open) = nullptr;
};

struct PanelDef {
  FeaturePanel def;
  std::function<void(PanelCtx&)> body;
  std::function<std::string(PanelCtx&)> label;
  std::function<void(PanelCtx&, bool)> tick;
  std::function<void(PanelCtx&)> menu;
  std::function<bool()> enabled;
  // The interface library's window name: the definition's, else title + "###" + id.
  std::string imguiName() const;
};

// The built-in windows in table order (built once, read-only).
const std::vector<BuiltinPanel>& panelDefs();
// Their bare definitions, in the same order.
const std::vector<FeaturePanel>& builtinWindowDefs();

// Deck i has something to show while the tree holds it.
bool panelTitleOfDeck(const StateTree& tree, int deck, std::string& title);

class PanelRegistry {
 public:
  // Appends unless the id is already present (the earlier entry stays).
  bool add(PanelDef def);
  void clear() { entries_.clear(); }
  const PanelDef* find(std::string_view id) const;
  const std::vector<PanelDef>& entries() const { return entries_; }
  // The window's live title: false when its titleFor says it has nothing to show.
  bool titleFor(std::string_view id, const StateTree& tree, std::string& out) const;

 private:
  std::vector<PanelDef> entries_;
};

}  // namespace ovrak::ui
