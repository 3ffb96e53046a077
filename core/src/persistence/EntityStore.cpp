#include "ovrak/persistence/EntityStore.h"

#include <exception>

#include "ovrak/Log.h"
#include "ovrak/persistence/VersionedJson.h"

namespace ovrak {

EntityStore::EntityStore(std::string n, int version) : Store(std::move(n), version) {}

bool EntityStore::read(const std::string& doc, Json& out) const {
  VersionedJsonFile file(filePath(doc), formatVersion, name, oldestFormatVersion);
  return file.read(out) == 1;
}

void EntityStore::queue(const std::string& doc, Json document) {
  Pending& p = pending[doc];
  p.document = std::move(document);
  p.dirty = true;
  p.queuedAt = lastTick;
}

bool EntityStore::write(const std::string& doc, const Json& document) {
  VersionedJsonFile file(filePath(doc), formatVersion, name, oldestFormatVersion);
  std::string text;
  try {
    text = file.stamp(document);
  } catch (const std::exception& e) {
    // Text that is not valid UTF-8 cannot be written; keep the file as it is.
    log::write(LogLevel::Error, name + ": cannot write " + file.path + ": " + e.what());
    return false;
  }
  auto it = written.find(doc);
  if (it != written.end() && it->second == text) return true;
  if (!file.writeText(text)) return false;
  written[doc] = std::move(text);
  return true;
}

void EntityStore::tick(StateTree&, double now) {
  lastTick = now;
  if (!ticked) {
    ticked = true;
    return;
  }
  for (auto it = pending.begin(); it != pending.end();) {
    if (it->second.dirty && now - it->second.queuedAt >= 1.0) {
      write(it->first, it->second.document);
      it = pending.erase(it);
    } else {
      ++it;
    }
  }
}

void EntityStore::saveNow(const StateTree&) {
  for (const auto& [doc, p] : pending) write(doc, p.document);
  pending.clear();
}

bool EntityStore::isBusy() const { return !pending.empty(); }

}  // namespace ovrak
