#pragma once
// The machine's part of the state tree in "tree.json" in the configuration
// folder: every node and property that no other store persists and that does
// not belong to the show. Restored at boot, then written in the background one
// quiet second after that part of the tree last changed. Application thread
// (saveNow also on the main thread at shutdown); the text of background writes
// is produced on the writer's thread from an immutable snapshot.
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include <nlohmann/json_fwd.hpp>

#include "ovrak/persistence/Store.h"

namespace ovrak {

class VersionedJsonFile;

class TreeJsonStore : public Store {
 public:
  TreeJsonStore();

  void tick(StateTree& tree, double now) override;
  // Writes the document now, even when its text did not change.
  void saveNow(const StateTree& tree) override;
  bool isBusy() const override;
  void attached(StoreHub& hub) override;

  std::string filePath() const;
  std::uint64_t changeVersion(const StateTree& tree) const;
  std::string serialize(const StateTree& tree) const;
  static std::string serializeSnapshot(const std::shared_ptr<const StoreSnapshot>& snapshot,
                                       const VersionedJsonFile& file);
  // Merges the stored document into the tree; false when there is none or it
  // is unusable (then moved aside). `inspect` sees the document before the merge.
  bool restore(StateTree& tree, const std::function<void(const nlohmann::json&)>& inspect = {});

  // Called with the document before it is merged; answers whether it changed it.
  std::function<bool(nlohmann::json&)> upgradeHook;
  bool upgraded = false;

 private:
  VersionedJsonFile file() const;

  StoreHub* hub_ = nullptr;
  bool primed_ = false;
  bool pending_ = false;
  std::uint64_t lastVersion_ = 0;
  double changeTime_ = 0.0;
  std::shared_ptr<std::string> lastText_ = std::make_shared<std::string>();
};

}  // namespace ovrak
