#include "ovrak/ui/Shortcuts.h"

#ifndef GLFW_INCLUDE_NONE
#define GLFW_INCLUDE_NONE  // no GL header here: GLEW may follow in the same unity batch
#endif
#include <GLFW/glfw3.h>

#include <deque>
#include <mutex>

namespace ovrak::ui {
namespace {

struct Registry {
  std::mutex mutex;
  std::vector<ShortcutRow> rows;
  std::deque<std::string> keys;  // a deque never moves what it holds
};

// Built on first use: other units register from their static initialisers.
Registry& registry() {
  static Registry r;
  return r;
}

// Dear ImGui's own names of the keys the table above leaves out, by GLFW key.
struct NamedKey {
  int key;
  const char* name;
};
constexpr NamedKey kLibraryKeyNames[] = {
    {GLFW_KEY_APOSTROPHE, "Apostrophe"},   {GLFW_KEY_COMMA, "Comma"},
    {GLFW_KEY_MINUS, "Minus"},             {GLFW_KEY_PERIOD, "Period"},
    {GLFW_KEY_SLASH, "Slash"},             {GLFW_KEY_SEMICOLON, "Semicolon"},
    {GLFW_KEY_EQUAL, "Equal"},             {GLFW_KEY_BACKSLASH, "Backslash"},
    {GLFW_KEY_GRAVE_ACCENT, "GraveAccent"}, {GLFW_KEY_CAPS_LOCK, "CapsLock"},
    {GLFW_KEY_SCROLL_LOCK, "ScrollLock"},  {GLFW_KEY_NUM_LOCK, "NumLock"},
    {GLFW_KEY_PRINT_SCREEN, "PrintScreen"}, {GLFW_KEY_PAUSE, "Pause"},
    {GLFW_KEY_INSERT, "Insert"},           {GLFW_KEY_KP_DECIMAL, "KeypadDecimal"},
    {GLFW_KEY_KP_DIVIDE, "KeypadDivide"},  {GLFW_KEY_KP_MULTIPLY, "KeypadMultiply"},
    {GLFW_KEY_KP_SUBTRACT, "KeypadSubtract"}, {GLFW_KEY_KP_ADD, "KeypadAdd"},
    {GLFW_KEY_KP_EQUAL, "KeypadEqual"},    {GLFW_KEY_LEFT_SHIFT, "LeftShift"},
    {GLFW_KEY_LEFT_CONTROL, "LeftCtrl"},   {GLFW_KEY_LEFT_ALT, "LeftAlt"},
    {GLFW_KEY_LEFT_SUPER, "LeftSuper"},    {GLFW_KEY_RIGHT_SHIFT, "RightShift"},
    {GLFW_KEY_RIGHT_CONTROL, "RightCtrl"}, {GLFW_KEY_RIGHT_ALT, "RightAlt"},
    {GLFW_KEY_RIGHT_SUPER, "RightSuper"},  {GLFW_KEY_MENU, "Menu"},
};
constexpr const char* kKeypadDigits[10] = {"Keypad0", "Keypad1", "Keypad2", "Keypad3", "Keypad4",
                                           "Keypad5", "Keypad6", "Keypad7", "Keypad8", "Keypad9"};

// The Dear ImGui we build on (1.86) has no key names: its later names,
// through the same GLFW key mapping, with "None" for a key it does not map.
const char* libraryKeyName(int key) {
  if (key >= GLFW_KEY_KP_0 && key <= GLFW_KEY_KP_9) return kKeypadDigits[key - GLFW_KEY_KP_0];
  for (const NamedKey& k : kLibraryKeyNames)
    if (k.key == key) return k.name;
  return "None";
}

constexpr const char* kLetters[26] = {"A", "B", "C", "D", "E", "F", "G", "H", "I", "J", "K", "L", "M",
                                      "N", "O", "P", "Q", "R", "S", "T", "U", "V", "W", "X", "Y", "Z"};
constexpr const char* kDigits[10] = {"0", "1", "2", "3", "4", "5", "6", "7", "8", "9"};
constexpr const char* kFunctionKeys[24] = {"F1",  "F2",  "F3",  "F4",  "F5",  "F6",  "F7",  "F8",
                                           "F9",  "F10", "F11", "F12", "F13", "F14", "F15", "F16",
                                           "F17", "F18", "F19", "F20", "F21", "F22", "F23", "F24"};

}  // namespace

const char* keyName(int key) {
  if (key == 0) return "";  // a chord of modifiers alone
  if (key >= GLFW_KEY_A && key <= GLFW_KEY_Z) return kLetters[key - GLFW_KEY_A];
  if (key >= GLFW_KEY_0 && key <= GLFW_KEY_9) return kDigits[key - GLFW_KEY_0];
  if (key >= GLFW_KEY_F1 && key <= GLFW_KEY_F24) return kFunctionKeys[key - GLFW_KEY_F1];
  switch (key) {
    case GLFW_KEY_UP: return "\xE2\x86\x91";
    case GLFW_KEY_DOWN: return "\xE2\x86\x93";
    case GLFW_KEY_LEFT: return "\xE2\x86\x90";
    case GLFW_KEY_RIGHT: return "\xE2\x86\x92";
    case GLFW_KEY_ESCAPE: return "Esc";
    case GLFW_KEY_SPACE: return "Space";
    case GLFW_KEY_ENTER:
    case GLFW_KEY_KP_ENTER: return "Enter";
    case GLFW_KEY_TAB: return "Tab";
    case GLFW_KEY_BACKSPACE: return "Backspace";
    case GLFW_KEY_DELETE: return "Delete";
    case GLFW_KEY_HOME: return "Home";
    case GLFW_KEY_END: return "End";
    case GLFW_KEY_PAGE_UP: return "PgUp";
    case GLFW_KEY_PAGE_DOWN: return "PgDn";
    case GLFW_KEY_LEFT_BRACKET: return "[";
    case GLFW_KEY_RIGHT_BRACKET: return "]";
    default: return libraryKeyName(key);
  }
}

void chordLabel(int chord, std::string& out) {
  out.clear();
  const auto join = [&out](const char* part) {
    if (!out.empty()) out += '+';
    out += part;
  };
  if (chord & kChordCtrl) join("Ctrl");
  if (chord & kChordShift) join("Shift");
  if (chord & kChordAlt) join("Alt");
  if (chord & kChordSuper) join("Super");
  if (const char* key = keyName(chord & 0xFFFF); key[0] != 0) join(key);
}

std::string chordName(int chord) {
  std::string out;
  chordLabel(chord, out);
  return out;
}

void registerShortcut(const char* action, std::string&& keys, const char* scope) {
  Registry& r = registry();
  std::lock_guard<std::mutex> lock(r.mutex);
  r.keys.push_back(std::move(keys));
  r.rows.push_back({action, r.keys.back().c_str(), scope});
}

const std::vector<ShortcutRow>& shortcutTable() { return registry().rows; }

}  // namespace ovrak::ui

namespace zorp::codeeditor {

const std::vector<KeyBinding>& keyBindings() {
  static const std::vector<KeyBinding> table;
  return table;
}

}  // namespace zorp::codeeditor
