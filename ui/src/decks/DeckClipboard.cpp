#include "ovrak/ui/DeckClipboard.h"

#include <imgui.h>

#include <algorithm>

#include "ovrak/StateTree.h"
#include "ovrak/UiTree.h"
#include "ovrak/schema/DeckQueries.h"

namespace ovrak::ui {
namespace {

struct CbPaths {
  Path kind = paths::parse("clipboard/kind");
  Path label = paths::parse("clipboard/label");
  Path count = paths::parse("clipboard/count");
  Path role = paths::parse("clipboard/role");
  Path fxEffect = paths::parse("clipboard/fxEffect");
};

const CbPaths& cbPaths() {
  static const CbPaths p;
  return p;
}

int cbInt(const StateTree& tree, const Path& p, int fallback) {
  const Property* prop = tree.findProp(p);
  return prop ? schema::roundedValue(prop->fval) : fallback;
}

std::string cbLabelPart(const ClipboardView& v) { return v.label.empty() ? std::string() : " (" + v.label + ")"; }

}  // namespace

ClipboardView readClipboard(const StateTree& tree) {
  const CbPaths& p = cbPaths();
  ClipboardView v;
  v.kind = std::clamp(cbInt(tree, p.kind, 0), 0, 7);
  if (const Property* l = tree.findProp(p.label)) v.label = l->sval;
  v.count = cbInt(tree, p.count, 0);
  v.role = cbInt(tree, p.role, -1);
  v.fxEffect = cbInt(tree, p.fxEffect, -1);
  return v;
}

ClipboardView readClipboard(UiTree& tree) { return readClipboard(tree.tree()); }

std::string clipboardRefusal(const ClipboardView& view, std::string_view wanted) {
  static constexpr const char* kNouns[8] = {"", "a FX", "a FX rack", "effects", "a slot", "a card", "a palette", "a cells"};
  if (view.kind <= 0) return "The clipboard is empty \xE2\x80\x94 copy " + std::string(wanted) + " first.";
  return "The clipboard holds " + std::string(kNouns[std::clamp(view.kind, 1, 7)]) + cbLabelPart(view) + ", not " +
         std::string(wanted) + ".";
}

std::string cellsPasteRefusal(const ClipboardView& view) {
  switch (view.kind) {
    case 7: return {};
    case 4:
      if (view.role == 0) return {};
      return "The clipboard holds a mask slot \xE2\x80\x94 only a content slot pastes into a cell.";
    case 5: return "The clipboard holds a column" + cbLabelPart(view) + " \xE2\x80\x94 paste it with the column's items.";
    default: return clipboardRefusal(view, "cells");
  }
}

std::string cellsPasteLabel(const ClipboardView& view, std::string_view base) {
  if (cellsPasteRefusal(view).empty() && !view.label.empty()) return std::string(base) + ": " + view.label;
  return std::string(base);
}

void refusalTooltip(const std::string& refusal) {
  if (!refusal.empty() && ImGui::IsItemHovered(ImGuiHoveredFlags_AllowWhenDisabled))
    ImGui::SetTooltip("%s", refusal.c_str());
}

}  // namespace ovrak::ui
