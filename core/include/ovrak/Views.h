#pragma once
// The list of published views: immutable values that the application's
// services and logic parts hand to the engine and the user interface, kept
// sorted by name (byte order) so readers find them by binary search. A list
// is filled on the application thread; once published it is only read.
#include <memory>
#include <string>
#include <string_view>
#include <typeindex>
#include <typeinfo>
#include <vector>

namespace ovrak {

class ViewTable {
 public:
  struct Entry {
    std::string name;
    std::shared_ptr<const void> view;
    std::type_index type = typeid(void);
  };

  // Replaces the entry of that name (value and type) or inserts one in name order.
  void put(std::string_view name, std::shared_ptr<const void> view, std::type_index type);
  template <class T>
  void put(std::string_view name, std::shared_ptr<const T> view) {
    put(name, std::shared_ptr<const void>(std::move(view)), std::type_index(typeid(T)));
  }

  // The entry of exactly that name, or null.
  const Entry* find(std::string_view name) const;
  // The view of that name when its recorded type is exactly T, else null.
  template <class T>
  const T* get(std::string_view name) const {
    const Entry* e = find(name);
    if (!e || e->type != std::type_index(typeid(T))) return nullptr;
    return static_cast<const T*>(e->view.get());
  }

  const std::vector<Entry>& entries() const { return entries_; }
  std::size_t size() const { return entries_.size(); }
  void clear() { entries_.clear(); }

 private:
  std::vector<Entry> entries_;
};

}  // namespace ovrak
