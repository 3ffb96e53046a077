#pragma once
// The process-wide shortcut table that the help window lists: rows registered
// by units during static initialisation, and the text form of a key chord.
// Registration takes a mutex; it normally happens before main.
#include <string>
#include <vector>

namespace ovrak::ui {

// A key chord: a GLFW key code or'ed with the modifier bits below.
inline constexpr int kChordCtrl = 1 << 16;
inline constexpr int kChordShift = 1 << 17;
inline constexpr int kChordAlt = 1 << 18;
inline constexpr int kChordSuper = 1 << 19;

// The display name of a key without modifiers: arrows as arrows, Escape as
// "Esc", letters and digits as themselves, "" for key 0, the interface
// library's name for the rest ("None" for a key it has no name for).
const char* keyName(int key);
// "Ctrl", "Shift", "Alt", "Super" and the key's name joined by "+"; key 0 is a
// chord of modifiers alone ("Shift").
std::string chordName(int chord);
// The same, written into a string the caller owns.
void chordLabel(int chord, std::string& out);

struct ShortcutRow {
  const char* action = "";  // static text
  const char* keys = "";    // kept in the table's store for the life of the process
  const char* scope = "";   // static text
};

// Appends a row; `keys` is moved into the table's store.
void registerShortcut(const char* action, std::string&& keys, const char* scope);
// Every row in registration order.
const std::vector<ShortcutRow>& shortcutTable();

// The deck window's rows for a selected effect (its stacks' keys and gestures).
void registerEffectShortcuts();
// The Grid deck window's rows for its cells (arrows, Enter, Escape, Delete, Ctrl keys, clicks, Alt drop).
void registerGridShortcuts();

}  // namespace ovrak::ui

namespace zorp::codeeditor {

struct KeyBinding {
  const char* action = "";
  int chord = 0;  // as ovrak::ui::chordName reads it
};

// The code editor's key table; empty until the code editor is built.
const std::vector<KeyBinding>& keyBindings();

}  // namespace zorp::codeeditor
