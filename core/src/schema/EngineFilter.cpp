#include "ovrak/schema/EngineFilter.h"

#include "ovrak/KeyCatalog.h"

namespace ovrak::schema {

EngineTreeFilter engineTreeFilter(const std::vector<KeyId>& serviceKeysA, const std::vector<KeyId>& serviceKeysB) {
  EngineTreeFilter filter;
  filter.hiddenKeys = {keys::presets().key, keys::settings().key, keys::enginesRoot.key};
  for (KeyId k : serviceKeysA) EngineTreeFilter::addOnce(filter.commandsOnlyKeys, k);
  EngineTreeFilter::addOnce(filter.commandsOnlyKeys, keys::history().key);
  for (KeyId k : serviceKeysB) EngineTreeFilter::addOnce(filter.commandsOnlyKeys, k);
  return filter;
}

}  // namespace ovrak::schema
