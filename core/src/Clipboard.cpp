#include "ovrak/Clipboard.h"

#include <utility>

namespace ovrak {

void Clipboard::put(int k, std::string& l, nlohmann::json& p, int n) {
  if (k != empty && !p.is_null()) {
    kind = k;
    label = std::move(l);
    l.clear();
    count = n > 0 ? n : 1;
    payload = std::move(p);
    p = nullptr;
    ++generation;
    return;
  }
  if (kind == empty && payload.is_null()) return;
  kind = empty;
  label.clear();
  count = 0;
  payload = nullptr;
  ++generation;
}

}  // namespace ovrak
