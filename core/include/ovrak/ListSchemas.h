#pragma once
// Declared list nodes: numbered items under index keys plus an int "count".
// A feature declares a list by a path pattern ("*" for any index level), a
// maximum count and an item initialiser; the tree keeps each declared list
// consistent with its count. ListRef edits one list and answers the (old
// path, new path) pairs of the items that moved, for StateTree::retargetPaths.
#include <memory>
#include <utility>
#include <vector>

#include "ovrak/StateTree.h"

namespace ovrak {

namespace keys {
// "*": any list index in a pattern.
Seg wildcard();
// "<i>": stands for any item of a list in a path; "*" matches it too.
Seg indexPlaceholder();
}  // namespace keys

namespace paths {
Path withCount(PathView path);
Path withRemoved(PathView path);
Path withIndex(PathView path, int index);
}  // namespace paths

struct ListSchema {
  Path pattern;  // the last key is the list node's own key
  int maxCount = 0;
  ListItemInit init = nullptr;
  StateNode itemTemplate;  // the initialiser run once on an empty node
};

// Equal lengths and every segment matches ("*" matches an index key or "<i>").
bool patternMatches(PathView pattern, PathView path);

// The declared set. Never changed once a tree points at it, so tree copies
// on other threads read it without locks.
struct ListSchemas {
  std::vector<ListSchema> schemas;  // stably sorted by pattern length

  // Replaces a schema of an equal pattern in place, else appends and re-sorts.
  void add(ListSchema schema);
  // The first schema whose pattern matches, or null.
  const ListSchema* match(PathView path) const;
};

using ListRemap = std::vector<std::pair<Path, Path>>;

// One pointer to a property, for declarations. Valid until a property is
// added to or removed from its node.
class PropRef {
 public:
  PropRef() = default;
  explicit PropRef(Property* p) : p_(p) {}

  // Missing nodes and the property are created; an existing one keeps its type.
  static PropRef at(StateTree& tree, PathView path, PropType type);
  static PropRef onNode(StateNode& node, KeyId key, PropType type);
  static PropRef onNode(StateNode& node, Seg key, PropType type) { return onNode(node, key.key, type); }
  // A transient, unbindable readout: value -1 when minimum < 0, else 0.
  static PropRef readout(StateTree& tree, PathView path, PropType type, float minimum, float maximum);

  Property* get() const { return p_; }
  Property* operator->() const { return p_; }
  Property& operator*() const { return *p_; }
  explicit operator bool() const { return p_ != nullptr; }

 private:
  Property* p_ = nullptr;
};

// A view of one list for one edit; its schema is matched when it is made.
// Edits keep the list consistent themselves and change nothing (answering an
// empty remap) without a schema, a list node or valid indexes.
// Used on the thread that owns the tree.
class ListRef {
 public:
  ListRef(StateTree& tree, Path listPath);

  const ListSchema* schema() const { return schema_; }
  const Path& path() const { return path_; }

  // The count rounded half away from zero and clamped to 0..maximum.
  int count() const;
  void setCount(int n);
  ListRemap grow(int n);
  ListRemap shrink(int n);
  ListRemap remove(int first, int n);
  ListRemap move(int from, int to);

 private:
  bool editable() const;
  void swapItems(int a, int b);
  Path itemPath(int index) const { return paths::withIndex(path_, index); }

  StateTree& tree_;
  Path path_;
  std::shared_ptr<const ListSchemas> set_;  // keeps schema_ alive across declarations
  const ListSchema* schema_ = nullptr;
};

}  // namespace ovrak
