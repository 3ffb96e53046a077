#pragma once
// One widget for every kind of named set: a compact bar (combo, New, Rename,
// Delete, Import…, Export…, Manage…) and a manager table. Neither changes
// the tree: each answers what the user chose this frame as a SetBarAction,
// which the owning window turns into its own commands. Main thread, inside
// a window body.
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "ovrak/Keys.h"
#include "ovrak/ui/Modals.h"

namespace ovrak {
class StateTree;
}

namespace ovrak::ui {

class FilePicker;

struct SetManagerRow {
  std::string slug, name, created, holders;
  bool active = false;
};

struct SetBarAction {
  enum Kind : int {
    None = 0, Switch = 1, Create = 2, Rename = 3, Delete = 4, Duplicate = 5,
    Import = 6, Export = 7, Move = 8, ResetOrder = 9, Manage = 10,
  };
  int kind = None;
  std::string text;
  std::string slug;
  int index = 0;
};

// A row of buttons that wraps at `rightEdge`.
struct FlowRow {
  float spacing = 0.f;
  float rightEdge = 0.f;
  bool first = true;
  int lines = 1;
  // Places the next item of `width`: on this line when it fits, else on a new one.
  void next(float width);
  bool button(const std::string& label);
};

struct SetBarSpec {
  const char* label = "Set:";
  const char* comboId = "##set";
  float comboWidth = 170.f;
  const char* idSuffix = "";
  std::string newTitle = "New set";
  std::string renameTitle = "Rename set";
  const char* promptId = "##setname";
  std::function<void(FlowRow&)> afterRename;
  std::function<void(FlowRow&)> afterCombo;
  const char* deleteTitle = nullptr;  // null: Delete acts at once
  std::function<void()> deleteBody;
  const char* deleteLabel = "Delete";
  FilePicker* picker = nullptr;  // null: no Import…/Export…
  std::string pickerKey = "setbar";
  bool showManage = false;
  const char* noneLabel = nullptr;
  bool allowNone = true;
  std::function<std::string(const std::string& slug)> status;
};

struct SetBarState {
  TextPrompt prompt;
  ConfirmModal confirm;
};

struct SetManagerSpec {
  Path listPath;
  const char* noun = "set";
  FilePicker* picker = nullptr;
  std::string pickerKey = "setmanager";
  bool protectActive = false;
  int holderCount = 0;
  const char* holderNoun = "Holder";
  bool clickOpens = false;
  bool allowUnassign = true;
  const char* extraColumn = nullptr;
  std::function<void(const SetManagerRow&)> extraCell;
  std::function<void()> showInExplorer;
  std::function<void()> extraButtons;
  std::function<void()> footer;
};

// The rows of the set list at `listPath`, up to the first entry without a slug.
std::vector<SetManagerRow> setManagerRows(const StateTree& tree, const Path& listPath);
// "2024-05-01T12:34:56Z" -> "2024-05-01 12:34"; 15 characters or fewer unchanged.
std::string setCreatedText(const std::string& created);
// A set's export file name: `name` (or "set") with '/', ':' and '\' as '-', plus ".json".
std::string setExportFileName(const std::string& name);

class SetManager {
 public:
  static SetBarAction drawBar(SetBarState& state, const std::vector<std::pair<std::string, std::string>>& items,
                              const std::string& current, const std::string& currentLabel, const SetBarSpec& spec,
                              FlowRow* row);
  SetBarAction draw(const StateTree& tree, const SetManagerSpec& spec);

  static void requestExport(FilePicker& picker, const std::string& key, const std::string& name);
  static void requestImport(FilePicker& picker, const std::string& key);
  static std::optional<std::string> takeExport(FilePicker& picker, const std::string& key);
  static std::optional<std::string> takeImport(FilePicker& picker, const std::string& key);

  std::string selection;
  int holder = 0;
  TextPrompt prompt;
  std::string renameTarget;
  ConfirmModal confirm;
  std::string deleteTarget;
  std::string exportTarget;
  std::string lastCurrent;
  int lastHolder = -1;
};

}  // namespace ovrak::ui
