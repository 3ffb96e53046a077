#include "ovrak/mapping/MappingLogic.h"

#include <algorithm>
#include <iostream>

#include <nlohmann/json.hpp>

#include "ovrak/SchemaPaths.h"
#include "ovrak/StateTree.h"
#include "ovrak/persistence/Store.h"
#include "ovrak/schema/DeckQueries.h"

namespace ovrak::mapping {

MappingLogic::MappingLogic()
    : commands_(paths::parse("mapping/commands"), &MappingLogic::describeCommands),
      sliceClipboard_(std::make_unique<nlohmann::json>(nlohmann::json::array())) {
  for (int i = 0; i < kMappingSlotCount; ++i) {
    stores_[std::size_t(i)] = std::make_unique<MappingStore>();
    stores_[std::size_t(i)]->setSlot(i);
  }
}

MappingLogic::~MappingLogic() {
  // The hub outlives the logic parts; it must not keep stores that go now.
  if (hub_)
    for (auto& s : stores_) std::erase(hub_->stores, static_cast<Store*>(s.get()));
}

void MappingLogic::registerStores(StoreHub& hub) {
  hub_ = &hub;
  for (auto& s : stores_) hub.add(*s, "mappings");
}

int MappingLogic::slotOfSet(const std::string& slug) const {
  if (slug.empty()) return -1;
  for (int i = 0; i < kMappingSlotCount; ++i)
    if (stores_[std::size_t(i)]->activeSlug == slug) return i;
  return -1;
}

void MappingLogic::start(const LogicCtx& ctx) {
  if (!ctx.tree) return;
  StateTree& tree = *ctx.tree;
  for (int i = 1; i < kMappingSlotCount; ++i) stores_[std::size_t(i)]->catalog = stores_[0]->catalog;
  for (int i = 0; i < kMappingSlotCount; ++i) {
    const Path slot = schema::mappingPath(i);
    Path outputPath = slot;
    outputPath.push_back(Seg(keys::intern("output")));
    const Property* out = tree.findProp(outputPath);
    if (out && schema::roundedValue(out->fval) == -2) {
      Path activePath = slot;
      activePath.push_back(Seg(keys::intern("activeSet")));
      const Property* active = tree.findProp(activePath);
      tree.setFloat(outputPath, i == 0 || (active && !active->sval.empty()) ? float(i) : -1.f);
    }
  }
  for (int i = 0; i < kMappingSlotCount; ++i) {
    MappingStore& s = *stores_[std::size_t(i)];
    s.setSlot(i);
    s.setTemplates(tree);
    s.open(tree);
  }
  resolveSetConflicts(tree);
  commands_.publish(tree, ctx.commands);
}

void MappingLogic::tick(const LogicCtx& ctx) {
  if (!ctx.tree) return;
  LogicCtx run = ctx;
  commands_.run(*ctx.tree, ctx.commands, *this, run);
  for (int i = 0; i < kMappingSlotCount; ++i)
    if (stores_[std::size_t(i)]->activeGeneration != seenLoads_[std::size_t(i)]) {
      resolveSetConflicts(*ctx.tree);
      break;
    }
}

void MappingLogic::claimSet(StateTree& tree, int slot, const std::string& slug) {
  if (slug.empty()) return;
  for (int i = 0; i < kMappingSlotCount; ++i) {
    MappingStore& other = *stores_[std::size_t(i)];
    if (i == slot || other.activeSlug != slug) continue;
    std::cout << "Mapping: Mapping " << slot + 1 << " took set '" << slug << "' from Mapping " << i + 1 << "\n";
    other.clearActive(tree);
  }
}

void MappingLogic::resolveSetConflicts(StateTree& tree) {
  for (int i = 1; i < kMappingSlotCount; ++i) {
    MappingStore& s = *stores_[std::size_t(i)];
    if (s.activeSlug.empty()) continue;
    const int j = slotOfSet(s.activeSlug);
    if (j < 0 || j >= i) continue;
    std::cout << "Mapping: set '" << s.activeSlug << "' was in Mapping " << j + 1 << " and " << i + 1 << "; Mapping "
              << j + 1 << " keeps it\n";
    s.clearActive(tree);
  }
  for (int i = 0; i < kMappingSlotCount; ++i) seenLoads_[std::size_t(i)] = stores_[std::size_t(i)]->activeGeneration;
}

}  // namespace ovrak::mapping
