#include "ovrak/Views.h"

#include <algorithm>

namespace ovrak {

namespace {
// std::string_view compares as unsigned bytes (char_traits<char>::lt does),
// a prefix before the longer name.
template <class Entries>
auto lowerBound(Entries& entries, std::string_view name) {
  return std::lower_bound(entries.begin(), entries.end(), name,
                          [](const ViewTable::Entry& e, std::string_view n) { return std::string_view(e.name) < n; });
}
}  // namespace

void ViewTable::put(std::string_view name, std::shared_ptr<const void> view, std::type_index type) {
  auto it = lowerBound(entries_, name);
  if (it != entries_.end() && it->name == name) {
    it->view = std::move(view);
    it->type = type;
    return;
  }
  entries_.insert(it, Entry{std::string(name), std::move(view), type});
}

const ViewTable::Entry* ViewTable::find(std::string_view name) const {
  auto it = lowerBound(entries_, name);
  if (it == entries_.end() || it->name != name) return nullptr;
  return &*it;
}

}  // namespace ovrak
