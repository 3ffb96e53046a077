// The chain of the services' edit filters that every user edit passes.
#include "ovrak/Services.h"
#include "ovrak/StateTree.h"

namespace ovrak {

EditFilterResult filterEdit(const EditFilterList& filters, StateTree& tree, const UiEdit& edit) {
  EditFilterResult result;
  result.edit = edit;
  bool replaced = false;
  for (const EditFilter& f : filters) {
    if (!f.filter || (f.test && !f.test(result.edit.path))) continue;
    EditVerdict v = f.filter(tree, result.edit);
    switch (v.kind) {
      case EditVerdict::refuse:
        result.code = 1;
        return result;
      case EditVerdict::handled:
        result.code = 2;
        return result;
      case EditVerdict::replace:
        // A replace without an edit keeps the one it was given.
        if (v.edit) {
          result.edit = std::move(*v.edit);
          replaced = true;
        }
        break;
      default:
        break;
    }
  }
  result.code = replaced ? 3 : 0;
  return result;
}

int filterAndApply(const EditFilterList& filters, StateTree& tree, const UiEdit& edit) {
  EditFilterResult r = filterEdit(filters, tree, edit);
  if (r.code == 0 || r.code == 3) applyEdit(tree, r.edit);
  return r.code;
}

}  // namespace ovrak
