#pragma once
// The keyboard help that the shortcuts window lists: entries registered by
// units during static initialisation, and the text form of a key chord.
// Thread-safe (one mutex); registration normally happens before main.
#include <string>
#include <vector>

namespace ovrak::ui {

// A key chord: a GLFW key code or'ed with the modifier bits below.
inline constexpr int kChordCtrl = 1 << 16;
inline constexpr int kChordShift = 1 << 17;
inline constexpr int kChordAlt = 1 << 18;
inline constexpr int kChordSuper = 1 << 19;

// "Ctrl", "Shift", "Alt", "Super" and the key's name joined by "+": arrow keys
// as arrows, Escape as "Esc", letters and digits as themselves, "?" for a key
// without a name; key 0 is a chord of modifiers alone ("Shift").
std::string chordLabel(int chord);

struct ShortcutHelpEntry {
  std::string action;
  const char* chord = "";  // kept for the life of the process
  std::string context;
};

// Appends an entry; the chord text is moved into process-lifetime storage.
void addShortcutHelp(std::string action, std::string chord, std::string context);
// Every entry in registration order.
std::vector<ShortcutHelpEntry> shortcutHelp();

// The deck window's rows for a selected effect (its stacks' keys and gestures).
void registerEffectShortcuts();
// The Grid deck window's rows for its cells (arrows, Enter, Escape, Delete, Ctrl keys, clicks, Alt drop).
void registerGridShortcuts();

}  // namespace ovrak::ui

namespace zorp::codeeditor {

struct KeyBinding {
  const char* action = "";
  int chord = 0;  // as ovrak::ui::chordLabel reads it
};

// The code editor's key table; empty until the code editor is built.
const std::vector<KeyBinding>& keyBindings();

}  // namespace zorp::codeeditor
