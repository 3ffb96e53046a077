// The entities' side of persistence and their logic parts, which each come
// with an entity store of their own.
#include <vector>

#include "ovrak/EntityParts.h"
#include "ovrak/persistence/Store.h"

// The logic list needs the entity store; until the store lands only the
// hub wiring is built here.
#if __has_include("ovrak/persistence/EntityStore.h")
#include "ovrak/persistence/EntityStore.h"
#define OVRAK_HAVE_ENTITY_STORE 1
#endif

namespace ovrak {

void EntityRegistry::wireStores(StoreHub& hub) const {
  for (const FeatureSpec& s : specs) {
    if (s.windowOnly()) continue;
    for (Path& p : s.ownedPathList(0)) hub.addOwnedPath(std::move(p));
    if (s.pathsFn) hub.addSerializer(StoreHub::Serializer(s.pathsFn));
    for (auto& [path, flag] : s.persistRules()) {
      hub.rules.set(std::move(path), flag ? 1 : 0);
      hub.dropSnapshot();
    }
  }
}

#ifdef OVRAK_HAVE_ENTITY_STORE

LogicEntities::Entry::Entry() = default;
LogicEntities::Entry::Entry(Entry&&) noexcept = default;
LogicEntities::Entry& LogicEntities::Entry::operator=(Entry&&) noexcept = default;
LogicEntities::Entry::~Entry() = default;

void LogicEntities::create(const EntityRegistry& registry, StoreHub& hub) {
  // The hub must not keep the stores about to be destroyed.
  for (const Entry& e : entries)
    std::erase(hub.stores, static_cast<Store*>(e.store.get()));
  entries.clear();
  for (const FeatureSpec& s : registry.specs) {
    if (!s.makeLogic) continue;
    Entry e;
    e.spec = &s;
    e.part = s.makeLogic();
    if (!e.part) continue;  // a feature whose part is not built yet: no store either
    e.part->spec = &s;
    e.store = std::make_unique<EntityStore>(s.id, s.formatVersion);
    hub.add(*e.store, s.id);
    e.part->registerStores(hub);
    entries.push_back(std::move(e));
  }
}

#endif

}  // namespace ovrak
