#pragma once
// One protocol's named map sets: a JSON file per set in the folder named
// after the kind. A set holds the protocol's endpoints, maps (with the tree
// values bound to them) and sends. Application thread only.
#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "ovrak/StateTree.h"
#include "ovrak/persistence/NamedSetStore.h"

namespace ovrak::protocols {

class ProtocolBase;

class ProtocolStore final : public NamedSetStore {
 public:
  struct BindRecord {
    std::string path;
    bool bound = false;
  };

  explicit ProtocolStore(ProtocolBase& protocol);

  std::vector<Path> ownedPaths() const override;
  // Keeps the bind records in step with the tree's binds first.
  void tick(StateTree& tree, double now) override;
  // A show replaced the subtrees: their binds are re-made from the records.
  void showLoaded(StateTree& tree, const std::vector<Path>& showPaths) override;
  std::string kind() const override;
  const Path& activeSetPath() const override { return activePath; }
  Json payloadJson(const StateTree& tree) const override;
  void applyPayload(StateTree& tree, Json& document, bool restoring) override;
  void resetPayload(StateTree& tree) override;
  bool replacesMissing() const override { return true; }
  bool acceptsDocument(const Json& document) const override;

  // Removes the map and its bind records; unknown ids change nothing.
  void deleteMap(StateTree& tree, const std::string& id);
  // Empties the protocol's maps, sends and bind records.
  void unload(StateTree& tree);

  // ---- Bind records ----
  // Records binds the user made, drops those undone or moved, binds values
  // that arrived since and refreshes each map's "missing" text.
  void syncBinds(StateTree& tree);
  // Mode 0 forgets the tree's binds, 1 records them all first, 2 records
  // those under `paths`; then every record is bound where it can be.
  void rebind(StateTree& tree, int mode, const std::vector<Path>& paths);
  // The user unbound the value: its record goes at the next sync.
  void noteUnbound(std::string path) { unboundPaths.push_back(std::move(path)); }

  ProtocolBase* protocol;
  Path mapsPath;
  Path sendsPath;  // empty for kinds without sends
  Path activePath;
  // Tree values bound to each map, by map id; kept through save and load.
  std::map<std::string, std::vector<BindRecord>> bindRecords;
  std::vector<std::string> unboundPaths;

 private:
  struct CurrentBind {
    std::string path;
    std::string id;
    bool consumed = false;
  };
  // Values bound in the protocol's class: to an existing map's out, or
  // dangling (a map that is gone).
  void bindWalk(const StateTree& tree);
  void walkNode(const StateNode& node, bool top);
  bool tryBind(StateTree& tree, const std::string& path, const std::string& id) const;
  void publishMissing(StateTree& tree) const;
  std::string outText(const std::string& id) const;

  std::vector<CurrentBind> current_;
  std::vector<Path> dangling_;
  Path walkAt_;
  const StateNode* walkMaps_ = nullptr;
  std::string mapsPrefix_;
  BindMark synced_, syncedHard_;  // the tree after the last sync
};

}  // namespace ovrak::protocols
