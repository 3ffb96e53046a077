#include <string>

#include "ovrak/Binds.h"
#include "ovrak/Keys.h"
#include "ovrak/StateTree.h"
#include "ovrak/UiEdit.h"

namespace ovrak {

bool RemotePathApi::checkUnbind(const StateTree& tree, std::string_view target, UiEdit& edit,
                                std::string& message) {
  // Looked up without interning: a remote client must not grow the key table.
  std::optional<Path> path;
  if (target == "." || target == "/")
    path.emplace();
  else
    path = paths::find(target);
  const Property* p = path ? tree.findProp(*path) : nullptr;
  if (!p) {
    message = "unknown path";
    return false;
  }
  if (p->readout) {
    message = "readout: Ovrak writes this, a client may only read it";
    return false;
  }
  if (p->binds[static_cast<int>(BindClass::Hard)]) {
    message = "hard-bound";
    return false;
  }
  edit.kind = UiEditKind::unbind;
  edit.path = std::move(*path);
  return true;
}

std::pair<bool, std::string> RemotePathApi::unbind(const StateTree& tree, std::string_view target,
                                                   const std::function<void(const UiEdit&)>& sink) {
  UiEdit edit;
  std::string message;
  if (!checkUnbind(tree, target, edit, message)) return {false, std::move(message)};
  if (sink) sink(edit);
  return {true, "ok"};
}

}  // namespace ovrak
