#pragma once
// The shows: one document per show in the folder "shows", holding the show
// part of the state tree (the paths the persistence rules give to the show).
// One show is active at a time; the machine part stays in "tree.json".
// Application thread only; the show document of a background save is built on
// the writer's thread from an immutable snapshot.
#include <functional>
#include <map>
#include <string>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "ovrak/persistence/NamedSetStore.h"

namespace ovrak {

class ShowStore : public NamedSetStore {
 public:
  using SideSource = std::function<std::map<std::string, std::string>(const StateTree&)>;

  struct KeptMissing {
    Path activeSetPath;
    std::string missingSlug;
  };
  struct ReplacedMissing {
    std::string storeName;
    Path activeSetPath;
    std::string missingSlug;
    std::string newSlug;
    std::string newName;
  };

  explicit ShowStore(Path activeSetPath);
  ~ShowStore() override;

  // True when the folder held no show file (the tree as it stands became the show).
  bool openActive(StateTree& tree);
  std::string newShow(StateTree& tree, const std::string& name);
  std::string newDefaultShow(StateTree& tree);
  bool switchShow(StateTree& tree, const std::string& slug);
  // The slug of the copy, empty when nothing was done; an empty slug copies the active show.
  std::string duplicateShow(StateTree& tree, const std::string& slug);
  bool renameShow(StateTree& tree, const std::string& slug, const std::string& name);
  bool deleteShow(const std::string& slug);
  // A show by slug, name, or name ignoring ASCII case; empty when none matches.
  std::string resolveShow(const std::string& text) const;
  // Rewrites every show file that `convert` changes; answers how many were rewritten.
  int migrateShow(const std::function<bool(Json&)>& convert);
  std::string rootDir() const;
  std::vector<KeptMissing> keptMissingSets() const;
  std::vector<ReplacedMissing> replacedMissingSets() const;
  std::vector<Path> showPaths(const StateTree& tree) const;
  // Makes the show paths of `live` equal to those of `show`; transient
  // properties keep their live values.
  void applyShowTree(StateTree& live, StateTree& show) const;
  static Json showDocument(const StoreSnapshot& snapshot);
  // Lets every other named-set store of the hub follow a new show.
  void syncSetStores(StateTree& tree, bool fresh);

  // Store and set slots
  void attached(StoreHub& hub) override;
  std::string kind() const override;
  const Path& activeSetPath() const override;
  Json payloadJson(const StateTree& tree) const override;
  void applyPayload(StateTree& tree, Json& document, bool restoring) override;
  void resetPayload(StateTree& tree) override;
  const char* slugBase() const override;
  bool acceptsDocument(const Json& document) const override;
  bool writesInBackground() const override;
  std::function<Json()> serializeLater(std::shared_ptr<const StoreSnapshot> snapshot) const override;
  std::uint64_t payloadVersion(const StateTree& tree) const override;
  std::string sideSuffix() const override;
  std::map<std::string, std::string> sideFiles(const StateTree& tree) const override;

  Path activePath;
  std::function<void(const Json& document, StateTree& tree)> adoptHook;
  std::function<void(StateTree& tree)> freshTreeHook;
  std::function<void(StateTree& tree)> firstRunHook;
  std::function<bool(Json& document)> upgradeHook;
  bool opening = false;
  bool keepTree = false;
  bool makingDefault = false;
  std::vector<SideSource> sideSources;

 private:
  void flushEverything(StateTree& tree);
};

}  // namespace ovrak
