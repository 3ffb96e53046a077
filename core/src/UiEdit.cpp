#include "ovrak/UiEdit.h"

#include "ovrak/Binds.h"
#include "ovrak/StateTree.h"

namespace ovrak {

bool StateTree::applyFireWith(const UiEdit& edit) {
  for (const UiArgEdit& a : edit.args) {
    if (a.isText)
      setText(a.path, a.text);
    else
      setFloat(a.path, a.value);
  }
  return fire(edit.path);
}

bool applyEdit(StateTree& tree, const UiEdit& edit) {
  switch (edit.kind) {
    case UiEditKind::setFloat:
      return tree.setFloat(edit.path, edit.value);
    case UiEditKind::setText:
      return tree.setText(edit.path, edit.text);
    case UiEditKind::fire:
      return tree.applyFireWith(edit);
    case UiEditKind::bind: {
      const PathId source = PathId::fromText(edit.text);
      return edit.hasClass ? tree.bindAs(edit.path, source, static_cast<BindClass>(edit.bindClass))
                           : tree.bind(edit.path, source);
    }
    case UiEditKind::unbind:
      return edit.hasClass ? tree.unbind(edit.path, static_cast<BindClass>(edit.bindClass))
                           : tree.unbindAll(edit.path);
    case UiEditKind::bindRange:
      return tree.setBindRange(edit.path, edit.value, edit.value2);
    case UiEditKind::bindThreshold:
      return tree.setBindThreshold(edit.path, edit.value);
  }
  return false;
}

}  // namespace ovrak
