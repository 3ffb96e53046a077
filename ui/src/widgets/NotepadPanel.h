#pragma once
// The Notepad window: one tab per note with a "+" button and close buttons,
// and a word-wrapped editor of the selected note. Changes leave only as
// UiTree edits and command fires. Main thread.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace ovrak {
class UiTree;
}

namespace ovrak::ui {

struct PanelCtx;

// Text being edited that survives new snapshots: reloaded from its source
// only when the key changes or the field is not active.
struct TextEditBuffer {
  std::string buffer;
  std::string key;
  bool hasKey = false;
  bool wasActive = false;
  // Mode 0: true when edited this frame.
  bool edit(const char* label, const std::string& editKey, const std::string& value, int mode, float width,
            float height, int flags);
};

class NotepadPanel {
 public:
  void body(PanelCtx& ctx);
  void syncIds(int count);
  void removeNote(UiTree& ui, int index, int count);

  std::vector<std::int64_t> ids;
  std::int64_t nextId = 1;
  int lastCount = -1;
  int pendingRemoveIndex = -1;
  int pendingRemoveCount = -1;
  int selectRequest = -1;
  int lastSelected = -1;
  std::int64_t deleteId = 0;
  int confirmTarget = -1;
  bool confirmWanted = false;
  TextEditBuffer editor;
};

// First line, trimmed, at most 256 bytes on a whole character; "Note" when empty.
std::string noteTabTitle(std::string_view text);
// Puts a thin space between the two characters of every "##".
std::string escapeIdHashes(const std::string& s);
// The text of notepad/notes/<index>/text; a shared empty string when there is none.
const std::string& noteText(UiTree& ui, int index);

}  // namespace ovrak::ui
