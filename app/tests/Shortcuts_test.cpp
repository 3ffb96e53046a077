// The shortcut table: key and chord names and the rows the feature table
// registers before the program's entry runs.
#ifndef GLFW_INCLUDE_NONE
#define GLFW_INCLUDE_NONE  // no GL header here: GLEW may follow in the same unity batch
#endif
#include <GLFW/glfw3.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <string_view>

#include "ovrak/app/FeatureModules.h"
#include "ovrak/ui/Shortcuts.h"

namespace ovrak::ui {
namespace {

TEST(ChordName, ModifiersInOrderThenTheKeyName) {
  const struct {
    int chord;
    const char* text;
  } rows[] = {
      {kChordCtrl | GLFW_KEY_S, "Ctrl+S"},
      {kChordCtrl | kChordShift | GLFW_KEY_UP, "Ctrl+Shift+\xE2\x86\x91"},
      {kChordShift | kChordCtrl | GLFW_KEY_DOWN, "Ctrl+Shift+\xE2\x86\x93"},
      {kChordCtrl | kChordShift | GLFW_KEY_LEFT, "Ctrl+Shift+\xE2\x86\x90"},
      {kChordCtrl | kChordShift | GLFW_KEY_RIGHT, "Ctrl+Shift+\xE2\x86\x92"},
      {GLFW_KEY_ESCAPE, "Esc"},
      {kChordAlt | kChordSuper | GLFW_KEY_F12, "Alt+Super+F12"},
      {kChordShift | GLFW_KEY_7, "Shift+7"},
      // Keys the table leaves out: the interface library's names, "None" where it has none.
      {GLFW_KEY_UNKNOWN & 0xFFFF, "None"},
      {kChordCtrl | GLFW_KEY_MINUS, "Ctrl+Minus"},
      {GLFW_KEY_SEMICOLON, "Semicolon"},
      {kChordAlt | GLFW_KEY_KP_7, "Alt+Keypad7"},
      {GLFW_KEY_KP_ADD, "KeypadAdd"},
      {GLFW_KEY_RIGHT_CONTROL, "RightCtrl"},
      {GLFW_KEY_F24, "F24"},
      {GLFW_KEY_F25, "None"},
      {GLFW_KEY_RIGHT_BRACKET, "]"},
      {kChordShift, "Shift"},  // modifiers alone: no trailing "+"
      {GLFW_KEY_F1, "F1"},     // a key alone: no leading "+"
      {GLFW_KEY_KP_ENTER, "Enter"},
      {kChordCtrl | kChordAlt | GLFW_KEY_LEFT, "Ctrl+Alt+\xE2\x86\x90"},
      {kChordCtrl | kChordAlt | GLFW_KEY_PAGE_UP, "Ctrl+Alt+PgUp"},
      {GLFW_KEY_PAGE_DOWN, "PgDn"},
  };
  std::string reused = "left over";
  for (const auto& r : rows) {
    EXPECT_EQ(chordName(r.chord), r.text) << r.chord;
    chordLabel(r.chord, reused);  // written over, not appended to
    EXPECT_EQ(reused, r.text) << r.chord;
  }
}

TEST(ShortcutTable, FeatureTableRegistersMapTrayAndShaderEntriesBeforeMain) {
  (void)entities::registeredSpecs();  // the feature table's unit is linked in
  const std::vector<ShortcutRow>& all = shortcutTable();
  auto first = std::find_if(all.begin(), all.end(),
                            [](const ShortcutRow& e) { return std::string_view(e.scope) == "Map mode"; });
  ASSERT_NE(first, all.end());
  const struct {
    const char* action;
    const char* chord;
    const char* context;
  } expected[] = {
      {"Hold to navigate normally while MAP is on (controls stop arming)", "Hold Space", "Map mode"},
      {"Toggle the top tray", "Ctrl+Shift+\xE2\x86\x91", "Anywhere (not while typing)"},
      {"Toggle the bottom tray", "Ctrl+Shift+\xE2\x86\x93", "Anywhere (not while typing)"},
      {"Toggle the left tray", "Ctrl+Shift+\xE2\x86\x90", "Anywhere (not while typing)"},
      {"Toggle the right tray", "Ctrl+Shift+\xE2\x86\x92", "Anywhere (not while typing)"},
      {"Close the open tray (when no menu or popup is up)", "Esc", "Anywhere (not while typing)"},
  };
  ASSERT_GE(std::size_t(all.end() - first), std::size(expected));
  for (const auto& e : expected) {
    EXPECT_STREQ(first->action, e.action);
    EXPECT_STREQ(first->keys, e.chord);
    EXPECT_STREQ(first->scope, e.context);
    ++first;
  }
  // The grid deck window's rows follow the trays; the shader editor's come after the effect racks'.
  ASSERT_NE(first, all.end());
  EXPECT_STREQ(first->action, "Copy / cut the selected cells");
  first = std::find_if(first, all.end(),
                       [](const ShortcutRow& e) { return std::string_view(e.scope) == "Shader Editor"; });
  ASSERT_NE(first, all.end());
  EXPECT_STREQ(first->action, "Save the shader (and recompile it)");
  EXPECT_STREQ(first->keys, "Ctrl+S");
  ++first;
  // The code editor's bindings follow under the same context.
  for (std::size_t i = 0; i < zorp::codeeditor::keyBindings().size(); ++i, ++first) {
    ASSERT_NE(first, all.end());
    EXPECT_STREQ(first->scope, "Shader Editor");
  }
}

// The rows of one context, from the first of them on, against a table.
struct ShRow {
  const char* action;
  const char* chord;
  const char* context;
};
// The first row of a run, by its action; the table's end when there is none.
std::vector<ShortcutRow>::const_iterator shFind(const std::vector<ShortcutRow>& all, const char* action) {
  return std::find_if(all.begin(), all.end(),
                      [&](const ShortcutRow& e) { return std::string_view(e.action) == action; });
}
void shExpectRun(const std::vector<ShortcutRow>& all, const std::vector<ShRow>& expected) {
  auto it = shFind(all, expected.front().action);
  ASSERT_NE(it, all.end()) << expected.front().action;
  for (const ShRow& e : expected) {
    ASSERT_NE(it, all.end());
    EXPECT_STREQ(it->action, e.action);
    EXPECT_STREQ(it->keys, e.chord);
    EXPECT_STREQ(it->scope, e.context);
    ++it;
  }
}

TEST(ShortcutTable, GlobalKeysComeBeforeMapModeAndTheGesturesLast) {
  (void)entities::registeredSpecs();
  const std::vector<ShortcutRow>& all = shortcutTable();
  const char* anywhere = "Anywhere (not while typing)";
  shExpectRun(all, {
                       {"Undo", "Ctrl+Z", anywhere},
                       {"Redo", "Ctrl+Shift+Z", anywhere},
                       {"Help for the focused window", "F1", "Anywhere"},
                       {"Turn off fullscreen and borderless outputs", "Ctrl+Shift+O", "Anywhere"},
                       {"GO", "Space", "Cues"},
                       {"Move the selection left", "Ctrl+Alt+\xE2\x86\x90", anywhere},
                       {"Move the selection right", "Ctrl+Alt+\xE2\x86\x92", anywhere},
                       {"Move the selection up", "Ctrl+Alt+\xE2\x86\x91", anywhere},
                       {"Move the selection down", "Ctrl+Alt+\xE2\x86\x93", anywhere},
                       {"Previous workspace", "Ctrl+Alt+PgUp", anywhere},
                       {"Next workspace", "Ctrl+Alt+PgDn", anywhere},
                       {"Workspace tab 1\xE2\x80\xA6" "9", "Ctrl+Alt+1 \xE2\x80\xA6 Ctrl+Alt+9", anywhere},
                       {"Hold to navigate normally while MAP is on (controls stop arming)", "Hold Space", "Map mode"},
                   });
  const char* control = "Any bindable control";
  const char* handle = "Bind range handle";
  shExpectRun(all, {
                       {"Type a value instead of dragging for it (slider, knob)", "Ctrl+Click", control},
                       {"Back to the default value (slider, fader, knob)", "Double-click", control},
                       {"The control's menu: drive, range, modulator, macro, release", "Right-click", control},
                       {"Open the bind's range popup", "Double-click the driven strip", handle},
                       {"Nudge the keyboard-active handle (up / down on a vertical strip)",
                        "\xE2\x86\x90 / \xE2\x86\x92, Shift: fine", handle},
                       {"Jump the handle to the range's start / end", "Home / End", handle},
                       {"Step the handle to the next / previous tick", "PgUp / PgDn", handle},
                       {"Drop the keyboard-active handle", "Esc", handle},
                       {"Alt-click an FX slot: learn Character (click: learn Amount)", "Alt+Click", "Deck window"},
                       {"Alt+drag an FX slot: scrub Character (drag: Amount)", "Alt+drag", "Deck window"},
                   });
  const char* fx = "Deck window (an effect selected)";
  shExpectRun(all, {
                       {"Copy / cut the selected effects", "Ctrl+C / Ctrl+X", fx},
                       {"Paste over the selection, from its first slot", "Ctrl+V", fx},
                       {"Duplicate the selected effects", "Ctrl+D", fx},
                       {"Clear the selected effects (the empty slots stay)", "Delete / Backspace", fx},
                       {"Extend the selection along the stack", "Shift+Click", fx},
                       {"Drag an effect: copy instead of move", "Hold Alt at the drop", fx},
                   });
  const char* grid = "Grid deck window (cells)";
  shExpectRun(all, {
                       {"Copy / cut the selected cells", "Ctrl+C / Ctrl+X", grid},
                       {"Paste at the selection's top-left cell", "Ctrl+V", grid},
                       {"Delete the selected cells (several ask first)", "Delete / Backspace", grid},
                       {"Move the selection and preview the cell", "Arrows", grid},
                       {"Grow the selection", "Shift+Arrows", grid},
                       {"Select every cell", "Ctrl+A", grid},
                       {"Take (put the previewed cell or column on air)", "Enter", grid},
                       {"Close the cell preview, empty the selection", "Esc", grid},
                       {"Select a rectangle / toggle a cell", "Shift+Click / Ctrl+Click", grid},
                       {"Drag cells: copy instead of move", "Hold Alt at the drop", grid},
                   });
  // The gestures follow the shader editor's rows.
  const auto shader = std::find_if(all.rbegin(), all.rend(),
                                   [](const ShortcutRow& e) { return std::string_view(e.scope) == "Shader Editor"; });
  ASSERT_NE(shader, all.rend());
  EXPECT_STREQ(std::prev(shader.base()) + 1 == all.end() ? "" : (std::prev(shader.base()) + 1)->action,
               "Type a value instead of dragging for it (slider, knob)");
  // Map mode, the trays, the grid deck window and the effect racks come before the shader editor.
  const auto mapMode = shFind(all, "Hold to navigate normally while MAP is on (controls stop arming)");
  const auto gridRows = shFind(all, "Copy / cut the selected cells");
  const auto effectRows = shFind(all, "Copy / cut the selected effects");
  const auto shaderRows = shFind(all, "Save the shader (and recompile it)");
  EXPECT_LT(mapMode, gridRows);
  EXPECT_LT(gridRows, effectRows);
  EXPECT_LT(effectRows, shaderRows);
}

TEST(ShortcutTable, KeysTextsOutliveLaterRegistrations) {
  registerShortcut("first", chordName(kChordCtrl | GLFW_KEY_A), "Test");
  const char* kept = shortcutTable().back().keys;
  for (int i = 0; i < 200; ++i) registerShortcut("more", "chord " + std::to_string(i), "Test");
  EXPECT_STREQ(kept, "Ctrl+A");
}

}  // namespace
}  // namespace ovrak::ui
