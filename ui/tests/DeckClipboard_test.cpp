// The clipboard summary and its sentences, from the node's values.
#include <gtest/gtest.h>

#include "ovrak/StateTree.h"
#include "ovrak/ui/DeckClipboard.h"

namespace ovrak::ui {
namespace {

ClipboardView cbView(int kind, std::string label, int role = -1) {
  StateTree tree;
  tree.ensureProp(paths::parse("clipboard/kind"), PropType::Int).fval = float(kind);
  tree.ensureProp(paths::parse("clipboard/label"), PropType::Text).sval = std::move(label);
  tree.ensureProp(paths::parse("clipboard/role"), PropType::Int).fval = float(role);
  return readClipboard(tree);
}

TEST(DeckClipboard, RefusalsAndLabelsFromTheNode) {
  const struct {
    ClipboardView view;
    const char* wanted;
    const char* refusal;
    const char* cells;
    const char* pasteLabel;
  } cases[] = {
      {cbView(0, ""), "a card", "The clipboard is empty \xE2\x80\x94 copy a card first.",
       "The clipboard is empty \xE2\x80\x94 copy cells first.", "Paste"},
      {cbView(4, "Plasma", 0), "a card", "The clipboard holds a slot (Plasma), not a card.", "", "Paste: Plasma"},
      {cbView(4, "Edge", 1), "effects", "The clipboard holds a slot (Edge), not effects.",
       "The clipboard holds a mask slot \xE2\x80\x94 only a content slot pastes into a cell.", "Paste"},
      {cbView(5, ""), "a deck slot", "The clipboard holds a card, not a deck slot.",
       "The clipboard holds a column \xE2\x80\x94 paste it with the column's items.", "Paste"},
      {cbView(3, ""), "cells", "The clipboard holds effects, not cells.", "The clipboard holds effects, not cells.",
       "Paste"},
      {cbView(12, "2 cells"), "a card", "The clipboard holds a cells (2 cells), not a card.", "", "Paste: 2 cells"},
      {cbView(-4, "x"), "an FX rack", "The clipboard is empty \xE2\x80\x94 copy an FX rack first.",
       "The clipboard is empty \xE2\x80\x94 copy cells first.", "Paste"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(clipboardRefusal(c.view, c.wanted), c.refusal);
    EXPECT_EQ(cellsPasteRefusal(c.view), c.cells);
    EXPECT_EQ(cellsPasteLabel(c.view, "Paste"), c.pasteLabel);
  }
  EXPECT_EQ(cbView(12, "").kind, 7);
  const ClipboardView missing = readClipboard(StateTree{});
  EXPECT_EQ(missing.kind, 0);
  EXPECT_EQ(missing.role, -1);
  EXPECT_EQ(missing.fxEffect, -1);
}

}  // namespace
}  // namespace ovrak::ui
