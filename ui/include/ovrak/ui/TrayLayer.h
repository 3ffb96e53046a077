#pragma once
// The edge trays' state: a tray shows windows' bodies inline through the
// shell, which installs both callbacks once; every frame sets the store and
// outbox pointers. Main thread.
#include <functional>
#include <string>

#include "ovrak/ui/WorkspaceStore.h"

namespace ovrak {
class UiOutbox;
class UiTree;
}  // namespace ovrak

namespace ovrak::ui {

class TrayLayer {
 public:
  // Draws the window's body inside the window being drawn; false when nothing was drawn.
  std::function<bool(const std::string& id)> drawWindowBody;
  // The window's live title into the text; false when it has nothing to show.
  std::function<bool(const WorkspaceStore::WindowDef& def, UiTree& tree, std::string& title)> windowTitle;
  WorkspaceStore* workspace = nullptr;
  UiOutbox* outbox = nullptr;

  // One window's body in a tray, or the note that this build has none for it.
  void body(const std::string& id);
};

}  // namespace ovrak::ui
