#pragma once
// A library of named sets, one <slug>.json each in the store's folder, of
// which one is active: its content lives in the state tree while it is
// active, and the tree names it by its slug in one text property. Subclasses
// supply the content through the virtual operations. Application thread only;
// the folder listing and, for subclasses that ask, the serialising of the
// document run on other threads from copies and snapshots.
#include <cstdint>
#include <functional>
#include <future>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "ovrak/persistence/SetCatalog.h"
#include "ovrak/persistence/Store.h"

namespace ovrak {

class VersionedJsonFile;

// A slug made from the name that no entry of the folder uses yet.
std::string uniqueSlug(const std::string& folder, std::string_view name);
// A display name equal to no name of the list, ignoring ASCII case.
std::string uniqueName(const std::string& base, const std::vector<std::string>& names);
bool containsName(const std::vector<std::string>& names, const std::string& text);
// A slug that names a file directly in a set folder: not empty, not "." or
// "..", no separator or NUL, at most 200 bytes. Slugs from the tree, commands
// or callers that are not safe name no set.
bool isSafeSlug(std::string_view slug);

class NamedSetStore : public Store {
 public:
  using Json = nlohmann::json;
  using SetList = std::vector<std::pair<std::string, std::string>>;

  struct Replacement {
    std::string missingSlug;
    std::string newSlug;
    std::string newName;
  };

  struct FileOutcome {
    bool ok = false;
    std::string slug;
    std::string name;
    std::string message;
  };

  NamedSetStore(std::string name, int formatVersion);
  ~NamedSetStore() override;

  // Store slots
  void tick(StateTree& tree, double now) override;
  void saveNow(const StateTree& tree) override;
  bool isBusy() const override;
  void attached(StoreHub& hub) override;

  // Content slots
  virtual std::string kind() const;
  virtual void showLoaded(StateTree& tree, const std::vector<Path>& showPaths);
  virtual const Path& activeSetPath() const = 0;
  virtual Json payloadJson(const StateTree& tree) const = 0;
  virtual void applyPayload(StateTree& tree, Json& document, bool restoring) = 0;
  virtual void resetPayload(StateTree& tree) = 0;
  virtual bool allowsNoSet() const;
  virtual void clearPayload(StateTree& tree);
  virtual const char* slugBase() const;
  virtual bool keepsMissing() const;
  virtual bool replacesMissing() const;
  virtual std::string newSetName() const;
  virtual bool acceptsDocument(const Json& document) const;
  virtual bool writesInBackground() const;
  virtual std::function<Json()> serializeLater(std::shared_ptr<const StoreSnapshot> snapshot) const;
  virtual std::uint64_t payloadVersion(const StateTree& tree) const;
  virtual std::string sideSuffix() const;
  virtual std::map<std::string, std::string> sideFiles(const StateTree& tree) const;

  // Loading and switching
  void open(StateTree& tree);
  void reload(StateTree& tree);
  void activate(StateTree& tree, const std::string& slug);
  void clearActive(StateTree& tree);
  void setDocument(StateTree& tree, const std::string& slug, bool restoring);
  void writeSidecar(const StateTree& tree);
  std::map<std::string, std::string> readSideFiles(const std::string& slug) const;

  // Listing (never waits)
  const SetList& setsCached(double now) const;
  SetList listSetFiles() const;
  const SetCatalog& setCatalog() const { return *catalog; }

  // Set operations
  std::pair<std::string, std::string> startNewSet(StateTree& tree, bool restoring);
  std::string createEmpty(StateTree& tree);
  void switchToNewSet(StateTree& tree, const std::string& name);
  void copySet(StateTree& tree);
  std::string duplicateSet(StateTree& tree, const std::string& slug);
  bool renameSet(StateTree& tree, const std::string& slug, const std::string& newName);
  bool deleteSet(StateTree& tree, const std::string& slug);
  void removeSetFiles(StateTree& tree);
  FileOutcome exportSet(StateTree& tree, const std::string& slug, const std::string& target);
  FileOutcome importSet(const std::string& path);
  void copySideFolder(const std::string& from, const std::string& to);
  static bool readJsonObject(const std::string& path, Json& out);
  static bool writeJsonFile(const std::string& path, const Json& doc, const std::string& name);

  std::string activeSlug;
  std::string activeName;
  std::string created;
  std::string missingSlug;
  std::optional<Replacement> replacement;
  std::uint64_t activeGeneration = 0;
  std::shared_ptr<SetCatalog> catalog = std::make_shared<SetCatalog>();

 protected:
  void saveIfMoved(const StateTree& tree, bool force);
  // The active set's document text; empty (with a message) when it cannot be serialised.
  std::string documentText(const StateTree& tree) const;
  static std::string composeDocument(Json payload, const std::string& kind, const std::string& name,
                                     const std::string& created, const VersionedJsonFile& file);
  void writeDocument(const std::string& text);
  std::string sidePath(const std::string& slug) const;
  VersionedJsonFile versionedFile(const std::string& file) const;
  void keepMissing(StateTree& tree, const std::string& slug);
  void replaceMissing(StateTree& tree, const std::string& slug, bool restoring);
  void takeFirstSet(StateTree& tree, bool restoring, bool clear);
  void createDefault(StateTree& tree, bool restoring);
  void bookChange();
  void dispatch(StateTree& tree, bool reloading);
  std::string activeSetText(const StateTree& tree) const;
  void writeActiveSetText(StateTree& tree, const std::string& text);
  std::vector<std::string> catalogNames() const;

  bool busy = false;

 private:
  struct Listing {
    SetList sets;
    std::future<SetList> task;
    double listedAt = 0.0;
    double requestedAt = 0.0;
    bool fresh = false;
    std::uint64_t listCount = 0;
    std::uint64_t generation = 0;
    std::uint64_t requestedGeneration = 0;
  };

  std::shared_ptr<std::string> lastText_ = std::make_shared<std::string>();
  std::map<std::string, std::string> sideFilesWritten_;
  bool seeded_ = false;
  bool dirty_ = false;
  std::uint64_t lastVersion_ = 0;
  double lastChangeTime_ = 0.0;
  mutable Listing listing_;
};

}  // namespace ovrak
