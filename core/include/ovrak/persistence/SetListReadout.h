#pragma once
// Publishes a named-set store's list of sets into the state tree under a base
// node, in the order the user arranged, with the outcome of the last set
// operation, so that windows read sets from the tree alone. Owned by the
// logic part that owns the store, and used on its thread (the app thread).
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "ovrak/Keys.h"

namespace ovrak {

class SetCatalog;
class StateTree;

class SetListReadout {
 public:
  SetListReadout(Path base, bool withHolders);

  // Declares order, count, list, result, resultOk and imported under `base`.
  static void declare(StateTree& tree, const Path& base);
  // Refreshes order, list, entries and count; false when nothing changed and not forced.
  bool publishFromStore(StateTree& tree, const SetCatalog& catalog, const std::vector<std::string>& holders,
                        bool force);
  void publishEntries(StateTree& tree, const SetCatalog& catalog, const std::vector<std::string>& holders);
  static void report(const Path& base, StateTree& tree, bool ok, const std::string& message,
                     const std::string& slug);
  void moveTo(StateTree& tree, const std::string& slug, int index);
  void resetOrder(StateTree& tree);
  int indexOf(const std::string& slug) const;

  Path countPath() const;
  Path listPath() const;
  Path orderPath() const;
  Path resultPath() const;
  Path resultOkPath() const;
  Path importedPath() const;
  Path entryPath(int index, std::string_view key) const;

  Path base;
  bool withHolders = false;
  std::vector<std::string> order;
  std::vector<std::pair<std::string, std::string>> list;
  std::uint64_t catalogRevision = 0;
  bool published = false;
  std::vector<std::string> holdersSeen;
  std::string orderText;
  Path orderPathKept;  // built on first use
};

}  // namespace ovrak
