#include "ovrak/persistence/TreeJsonStore.h"

#include <nlohmann/json.hpp>

#include "ovrak/Log.h"
#include "ovrak/TreeJson.h"
#include "ovrak/persistence/VersionedJson.h"

namespace ovrak {

using json = nlohmann::json;

TreeJsonStore::TreeJsonStore() : Store("tree.json", 1) {}

std::string TreeJsonStore::filePath() const { return path + "/tree.json"; }

VersionedJsonFile TreeJsonStore::file() const {
  return VersionedJsonFile(filePath(), formatVersion, name, oldestFormatVersion);
}

std::uint64_t TreeJsonStore::changeVersion(const StateTree& tree) const {
  return hub_ ? hub_->changeVersion(tree) : tree.ownVersionOutside({});
}

std::string TreeJsonStore::serializeSnapshot(const std::shared_ptr<const StoreSnapshot>& snapshot,
                                             const VersionedJsonFile& file) {
  std::vector<Path> excluded = snapshot->paths;
  if (snapshot->hasShowStore) excluded.insert(excluded.end(), snapshot->showPaths.begin(), snapshot->showPaths.end());
  std::string text;
  treejson::writeStoreText(text, snapshot->tree.root, file.formatVersion, excluded);
  return text;
}

std::string TreeJsonStore::serialize(const StateTree& tree) const {
  if (hub_) return serializeSnapshot(hub_->snapshot(tree), file());
  std::string text;
  treejson::writeStoreText(text, tree.root, formatVersion, {});
  return text;
}

void TreeJsonStore::tick(StateTree& tree, double now) {
  const std::uint64_t v = changeVersion(tree);
  if (!primed_) {
    // The document just restored is not written back.
    primed_ = true;
    lastVersion_ = v;
    return;
  }
  if (v != lastVersion_) {
    lastVersion_ = v;
    pending_ = true;
    changeTime_ = now;
  }
  if (!pending_ || now - changeTime_ < 1.0) return;
  pending_ = false;
  if (hub_) {
    StoreWriter::Job job;
    job.path = filePath();
    job.name = name;
    job.store = this;
    job.serialize = [snap = hub_->snapshot(tree), f = file()] { return serializeSnapshot(snap, f); };
    job.lastText = lastText_;
    hub_->writer.submit(std::move(job));
    return;
  }
  waitWritten();
  std::string text;
  try {
    text = serialize(tree);
  } catch (const std::exception& e) {
    log::write(LogLevel::Error, name + ": cannot serialize " + filePath() + ": " + e.what());
    return;
  }
  if (text != *lastText_ && file().writeText(text)) *lastText_ = std::move(text);
}

void TreeJsonStore::saveNow(const StateTree& tree) {
  waitWritten();
  try {
    std::string text = serialize(tree);
    if (file().writeText(text)) *lastText_ = std::move(text);
  } catch (const std::exception& e) {
    log::write(LogLevel::Error, name + ": cannot serialize " + filePath() + ": " + e.what());
  }
  lastVersion_ = changeVersion(tree);
  primed_ = true;
  pending_ = false;
}

bool TreeJsonStore::isBusy() const { return pending_ || isWriting(); }

void TreeJsonStore::attached(StoreHub& h) { hub_ = &h; }

bool TreeJsonStore::restore(StateTree& tree, const std::function<void(const json&)>& inspect) {
  upgraded = false;
  json doc;
  if (file().read(doc) != 1) return false;
  if (const auto root = doc.find("root"); root != doc.end() && !treejson::fitsReadDepth(*root)) {
    VersionedJsonFile::moveAside(filePath(), name, treejson::tooDeepReason());
    return false;
  }
  if (upgradeHook) upgraded = upgradeHook(doc);
  if (inspect) inspect(doc);
  treejson::mergeJson(tree, doc);
  log::write(LogLevel::Info, "TreeJsonStore: restored tree from " + filePath());
  return true;
}

}  // namespace ovrak
