#pragma once
// The Notepad window: one tab per note with a "+" button and close buttons,
// and a word-wrapped editor of the selected note. Changes leave only as
// UiTree edits and command fires. Main thread.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "ovrak/ui/Modals.h"
#include "ovrak/ui/TextFit.h"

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

// A tab's "title###note<id>" label, kept between frames: built again only
// when the title's fit or the tab's id changed.
struct NoteTabLabel {
  FitMemo fit;
  std::string built;
  std::int64_t labelId = -1;
  const std::string& label(std::string_view text, float maxWidth, std::int64_t id);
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
  ConfirmModal confirm;  // the delete question; its target is the position asked about
  TextEditBuffer editor;
  std::string editorKey;
  std::int64_t editorKeyId = -1;
  std::vector<NoteTabLabel> tabLabels;
};

// First line, trimmed, at most 256 bytes on a whole character; "Note" when empty.
std::string noteTabTitle(std::string_view text);
// The same as a view into `text` (or of "Note").
std::string_view noteTabTitleView(std::string_view text);
// Puts a thin space between the two characters of every "##".
std::string escapeIdHashes(const std::string& s);
void escapeIdHashesInto(std::string_view s, std::string& out);
// The text of notepad/notes/<index>/text; a shared empty string when there is none.
const std::string& noteText(UiTree& ui, int index);

}  // namespace ovrak::ui
