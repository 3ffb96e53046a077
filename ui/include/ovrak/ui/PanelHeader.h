#pragma once
// The gear (the window's settings menu) and "?" (its help article) at the
// right end of a window's first line. Main thread, inside the window.
namespace ovrak::ui {

struct PanelDef;
struct PanelCtx;

// Draws them for the current window and answers the width they take at the
// right of its work area, spacing included; 0 when nothing was drawn. The
// cursor is where it was.
float panelHeader(const PanelDef& def, PanelCtx& ctx);
// A square frameless button at (x, y) in screen pixels.
bool iconButton(const char* label, float x, float y, float size);

}  // namespace ovrak::ui
