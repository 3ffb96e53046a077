#pragma once
// Widgets many windows share: a text field over a tree value that keeps the
// user's typing across snapshots, a signal trace, an ordered list of strings
// kept in the tree as one text with its fixed first row, and picture sizes.
// Main thread, inside an interface frame.
#include <functional>
#include <string>
#include <vector>

#include "ovrak/Keys.h"

namespace ovrak {
struct SignalRing;
class UiTree;
}  // namespace ovrak

namespace ovrak::ui {

struct EditBuffer {
  char buf[1024] = {};
  std::string lastKey;
  bool loaded = false;
  // Takes `text` only when the key changed (or nothing was loaded yet).
  void load(const std::string& key, const std::string& text);
};

// Mode 0: true on every edit; 1: on Enter; 2: on Enter or leaving the field after an edit.
bool inputString(EditBuffer& b, const char* label, const std::string& key, const std::string& text, int mode,
                 int flags = 0);
// The same over a multi-line field; with a mode, Enter commits and Ctrl+Enter breaks the line.
bool inputStringMultiline(EditBuffer& b, const char* label, const std::string& key, const std::string& text,
                          int mode, float width, float height, int flags = 0);

// A point of a signal trace in screen pixels.
struct TracePoint {
  float x = 0.f, y = 0.f;
};
// The trace's polyline in the area (x, y, w, h), oldest point first: by time
// over `seconds` when above 0 and the ring holds two samples or more, else
// the newest 256 samples a fixed step apart. Empty below two samples.
void signalTracePoints(const SignalRing* ring, float x, float y, float w, float h, float seconds,
                       std::vector<TracePoint>& out);
// Draws the trace with its frame and the value dot at the cursor, as one item.
void drawSignalTrace(const SignalRing* ring, float value, unsigned colour, float width, float height, float seconds);

struct StringListSpec {
  std::function<std::vector<std::string>(const std::string&)> parse;
  std::function<std::string(const std::vector<std::string>&)> join;
  const char* itemLabel = "##item";
  const char* addLabel = "##add";
  float reserve = 0.f;
  bool commitOnDeactivate = false;
  std::function<void(int, const std::string&)> rowPrefix;
  std::function<void(int, const std::string&)> rowSuffix;
  const char* moveTooltip = nullptr;
};

struct StringListEditor {
  std::vector<std::string> items;
  std::string joined;
  std::string lastSource;
  bool loaded = false;
  char addBuf[1024] = {};
  bool dirty = false;

  void sync(const std::string& source, const StringListSpec& spec);
  bool draw(const StringListSpec& spec);
  bool commit(UiTree& tree, PathView path, const StringListSpec& spec);
};

struct ToggleRow {
  std::string label;
  std::string path;
  std::string placeholder;
  bool on = false;
  const char* tooltip = nullptr;
  std::function<void()> prefix;
  std::function<void()> suffix;
};
// True when the check box was clicked; the caller applies the toggle.
bool toggleRow(const ToggleRow& row, const StringListSpec& spec);

// "1920×1080".
std::string sizeText(int a, int b);
// Both clamped to [16, 16384] and written unless the tree holds them already.
bool applySize(UiTree& tree, PathView widthPath, PathView heightPath, int w, int h);

// ImGui::BeginPopupContextItem(id) for the last item, hashing `id` only on a
// right-click of the item or while a popup is open: most frames pass every
// control's menu by without one.
bool beginItemMenu(const char* id);

}  // namespace ovrak::ui
