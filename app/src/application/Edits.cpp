// The edit pipeline: every edit from outside the application's own logic
// passes the services' filters, then is applied once, maybe recorded for undo.
#include <variant>

#include "ovrak/History.h"
#include "ovrak/KeyCatalog.h"
#include "ovrak/app/Application.h"
#include "ovrak/protocols/ProtocolSet.h"

namespace ovrak {

int Application::applyThroughFilters(const UiEdit& edit, bool recordUndo, std::uint8_t origin) {
  const std::uint8_t saved = editOrigin;
  editOrigin = origin;
  const UiEdit* current = &edit;
  UiEdit changedEdit;
  bool changed = false;
  for (const EditFilter& f : editFilters) {
    if (!f.test || !f.filter || !f.test(current->path)) continue;
    EditVerdict v = f.filter(tree_, *current);
    if (v.kind == EditVerdict::refuse || v.kind == EditVerdict::handled) {
      editOrigin = saved;
      return v.kind;
    }
    if (v.kind == EditVerdict::replace && v.edit) {
      changedEdit = std::move(*v.edit);
      current = &changedEdit;
      changed = true;
    }
  }
  applyEditNow(*current, recordUndo);
  editOrigin = saved;
  return changed ? 3 : 0;
}

void Application::applyEditNow(const UiEdit& edit, bool recordUndo) {
  if (recordUndo) history->recordEdits(tree_, edit, now_);
  ovrak::applyEdit(tree_, edit);
  if (recordUndo) history->finishEdit(tree_, edit);
  if (edit.kind == UiEditKind::unbind && protocols) protocols->targetUnbound(edit.path, edit.bindClass, edit.hasClass);
}

void Application::drainInterfaceInbox() {
  if (!bridge) return;
  bridge->takeMessages(inboxTaken);
  for (InterfaceMessage& m : inboxTaken) {
    if (UiEdit* edit = std::get_if<UiEdit>(&m)) {
      applyThroughFilters(*edit, !suppressUndo, 1);
    } else if (auto* list = std::get_if<std::vector<Path>>(&m)) {
      watchedPaths = std::move(*list);
    } else {
      snapshotWanted = true;
      interfaceAttached = true;
    }
  }
  inboxTaken.clear();
}

}  // namespace ovrak
