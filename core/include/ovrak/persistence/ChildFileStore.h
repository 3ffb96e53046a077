#pragma once
// Keeps every node a fixed number of levels below one tree path in a JSON
// file of its own (the presets: presets/<plugin>/<name>), saved one second
// after it changed, restored at boot and deleted on request. Its subtree stays
// out of the whole-tree document. Application thread only; it writes on that
// thread, never through the store writer.
#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "ovrak/persistence/Store.h"

namespace ovrak {

class ChildFileStore : public Store {
 public:
  using KeyTexts = std::vector<std::string>;

  ChildFileStore(std::string name, int formatVersion, Path rootPath, std::vector<std::string> levelNames);
  ~ChildFileStore() override;

  std::vector<Path> ownedPaths() const override;
  void tick(StateTree& tree, double now) override;
  void saveNow(const StateTree& tree) override;
  bool isBusy() const override;
  void attached(StoreHub& hub) override;

  // Reads every child file under the folder into the tree.
  void load(StateTree& tree);
  // Deletes one child's file, its emptied folders, its recorded version and its node.
  void remove(StateTree& tree, const KeyTexts& texts);
  // The file of a child: the folder, one component per level, ".json".
  std::string childFile(const KeyTexts& texts) const;
  // One key text as a file-name component.
  static std::string childFileName(std::string_view text);

  Path rootPath;
  std::vector<std::string> levelNames;
  bool loaded = false;
  bool dirty = false;
  std::uint64_t lastRootVersion = 0;
  double changeTime = 0.0;
  std::map<KeyTexts, std::uint64_t> savedVersions;

 private:
  template <typename Fn>
  void walk(const StateNode& root, Fn&& visit) const;
  void savePass(const StateTree& tree);
  void loadFolder(StateTree& tree, const std::string& folder, int depth);
};

// The presets, one file per preset under "presets/<plugin>/<name>.json".
class PresetManager : public ChildFileStore {
 public:
  PresetManager();
};

}  // namespace ovrak
