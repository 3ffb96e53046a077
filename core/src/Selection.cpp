#include "ovrak/Selection.h"

#include <algorithm>
#include <cmath>

#include "ovrak/StateTree.h"

namespace ovrak {
namespace {

int roundedOr(const StateTree& tree, const Path& path, int missing) {
  const Property* p = tree.findProp(path);
  if (!p || !std::isfinite(p->fval)) return missing;
  const double r = std::round(static_cast<double>(p->fval));  // halves away from zero
  return static_cast<int>(std::clamp(r, -2147483648.0, 2147483647.0));
}

}  // namespace

Selection readSelection(const StateTree& tree) {
  static const Path kindPath = paths::parse("ui/selectionKind");
  static const Path indexPath = paths::parse("ui/selectionIndex");
  static const Path spanPath = paths::parse("ui/selectionSpan");

  Selection s;
  s.kind = roundedOr(tree, kindPath, 0);
  const int index = roundedOr(tree, indexPath, 0);
  switch (s.kind) {
    case 1:
    case 2:
      s.index = std::clamp(index, 0, 255);
      break;
    case 3:
      s.index = std::clamp(index, 0, 15);
      break;
    case 4: {
      s.index = std::clamp(index, 0, 6271);
      const int wanted = roundedOr(tree, spanPath, 1);
      const int room = 8 - s.index % 8;
      s.span = wanted > room ? room : std::max(wanted, 1);
      break;
    }
    case 5:
      s.index = 0;
      break;
    default:
      s.kind = 0;
      s.index = std::clamp(index, 0, 511);
      break;
  }
  return s;
}

}  // namespace ovrak
