#pragma once
// Stores own one file or folder under the configuration folder each and decide
// by themselves when to write. The hub holds them, ticks them once per
// application step, knows the tree paths they persist themselves, and builds
// the immutable snapshots that background serialisation reads. The hub and
// its stores belong to the application thread (the main thread at shutdown).
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "ovrak/Keys.h"
#include "ovrak/StateTree.h"
#include "ovrak/persistence/PersistRules.h"
#include "ovrak/persistence/StoreWriter.h"

namespace ovrak {

class StoreHub;

class Store {
 public:
  Store(std::string name, int formatVersion);
  virtual ~Store();
  Store(const Store&) = delete;
  Store& operator=(const Store&) = delete;

  // Tree paths whose subtrees this store persists itself.
  virtual std::vector<Path> ownedPaths() const;
  // Called once per application step with the application clock in seconds.
  virtual void tick(StateTree& tree, double now) = 0;
  // Writes whatever is pending, on the calling thread.
  virtual void saveNow(const StateTree& tree) = 0;
  // A write of this store is pending or running.
  virtual bool isBusy() const;
  // Called by StoreHub::add once `path` and `hub` are set.
  virtual void attached(StoreHub& hub);

  // Blocks until the hub's writer holds no job of this store.
  void waitWritten() const;
  bool isWriting() const;
  // path + "/" + name + ".json"
  std::string filePath(const std::string& name) const;

  std::string name;
  std::int32_t formatVersion;
  std::int32_t oldestFormatVersion = 0;
  std::string path;
  StoreHub* hub = nullptr;
};

// An immutable copy of the tree for serialisation on the writer's thread.
struct StoreSnapshot {
  StateTree tree;                // without the subtrees and properties at `paths`
  std::vector<Path> paths;       // persisted paths plus those the serializers added
  bool hasShowStore = false;
  std::vector<Path> showPaths;   // empty without a show store
};

class StoreHub {
 public:
  using Serializer = std::function<void(const StateTree&, std::vector<Path>&)>;

  explicit StoreHub(std::string root);
  StoreHub(const StoreHub&) = delete;
  StoreHub& operator=(const StoreHub&) = delete;

  // The store's path is the root, or root + "/" + sub.
  void add(Store& store, std::string_view sub);
  void addOwnedPath(Path path);
  void addSerializer(Serializer fn);
  // Registered paths, then every store's ownedPaths, without repeats.
  const std::vector<Path>& ownedPathList();
  // The largest ownVersion outside the persisted paths, cached per tree state.
  std::uint64_t changeVersion(const StateTree& tree);
  // A snapshot shared by every store within one tickAll while the tree does not change.
  std::shared_ptr<const StoreSnapshot> snapshot(const StateTree& tree);
  void tickAll(StateTree& tree, double now);
  // Drains the writer, then saves every store on the calling thread.
  void flushAll(const StateTree& tree);
  int busyCount() const;

  // Registers the show store (at most one) and drops the cached snapshot.
  void setShowStore(Store* store);
  void dropSnapshot();

  const std::string& rootPath() const { return root; }

  std::string root;
  std::vector<Store*> stores;
  std::vector<Path> registeredPaths;
  std::vector<Serializer> serializers;
  PersistRules rules;
  Store* showStore = nullptr;
  float snapshotMs = 0.f;
  bool snapshotBuilt = false;
  StoreWriter writer;

 private:
  void forgetChangeVersion() { cvTree_ = nullptr; }

  std::vector<Path> ownedPathCache_;
  bool ownedPathDirty_ = true;
  const StateTree* cvTree_ = nullptr;
  std::uint64_t cvCounter_ = 0;
  std::uint64_t cvRootVersion_ = 0;
  std::uint64_t changeVersionValue_ = 0;
  bool ticking_ = false;
  std::shared_ptr<const StoreSnapshot> cachedSnapshot_;
  const StateTree* snapTree_ = nullptr;
  std::uint64_t snapCounter_ = 0;
  std::uint64_t snapRootVersion_ = 0;
};

}  // namespace ovrak
