#pragma once
// One protocol's named map sets: a JSON file per set in the folder named
// after the kind. A set holds the protocol's endpoints, maps (with the tree
// values bound to them) and sends. Application thread only.
#include <map>
#include <string>
#include <vector>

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

  ProtocolBase* protocol;
  Path mapsPath;
  Path sendsPath;  // empty for kinds without sends
  Path activePath;
  // Tree values bound to each map, by map id; kept through save and load.
  std::map<std::string, std::vector<BindRecord>> bindRecords;
};

}  // namespace ovrak::protocols
