#include "ovrak/mapping/MappingLogic.h"

#include <algorithm>
#include <cmath>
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
  arbitrateOutputs(tree);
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
  arbitrateOutputs(*ctx.tree);
}

void MappingLogic::arbitrateOutputs(StateTree& tree) {
  auto at = [](int slot, const char* key) {
    Path p = schema::mappingPath(slot);
    p.push_back(Seg(keys::intern(key)));
    return p;
  };
  std::array<int, kMappingSlotCount> claims{};
  for (int i = 0; i < kMappingSlotCount; ++i) {
    const Property* out = tree.findProp(at(i, "output"));
    int c = out && std::isfinite(out->fval) ? schema::roundedValue(out->fval) : -1;
    const MappingStore& s = *stores_[std::size_t(i)];
    if (c == -2) c = !s.activeSlug.empty() || !s.missingSlug.empty() ? i : -1;
    if (c >= kMappingSlotCount) c = -1;
    if (c >= 0 && !schema::isOutputLive(tree, c)) c = -1;
    claims[std::size_t(i)] = std::max(c, -1);
  }
  const std::array<int, kMappingSlotCount> claimed = claims;
  for (int i = 0; i < kMappingSlotCount; ++i) {
    const int o = claims[std::size_t(i)];
    if (o < 0 || o == givenOutputs_[std::size_t(i)]) continue;
    for (int j = 0; j < kMappingSlotCount; ++j)
      if (j != i && claims[std::size_t(j)] == o) claims[std::size_t(j)] = -1;
  }
  for (int i = 1; i < kMappingSlotCount; ++i)
    for (int j = 0; j < i; ++j)
      if (claims[std::size_t(i)] >= 0 && claims[std::size_t(i)] == claims[std::size_t(j)]) claims[std::size_t(i)] = -1;
  for (int j = 0; j < kMappingSlotCount; ++j) {
    const int o = claimed[std::size_t(j)];
    if (o < 0 || claims[std::size_t(j)] >= 0) continue;
    for (int k = 0; k < kMappingSlotCount; ++k)
      if (k != j && claims[std::size_t(k)] == o)
        std::cout << "Mapping: Mapping " << k + 1 << " took output " << o + 1 << " from Mapping " << j + 1 << "\n";
  }
  for (int j = 0; j < kMappingSlotCount; ++j) {
    const int o = claims[std::size_t(j)];
    tree.setFloat(at(j, "output"), float(o));
    givenOutputs_[std::size_t(j)] = o;
    if (o < 0) continue;
    const StateNode* out = tree.findNode(schema::outputPath(o));
    const Property* w = out ? out->prop(keys::intern("width")) : nullptr;
    const Property* h = out ? out->prop(keys::intern("height")) : nullptr;
    const bool sized = w && h && w->fval >= 1.f && h->fval >= 1.f;
    tree.setFloat(at(j, "canvasWidth"), sized ? w->fval : 1920.f);
    tree.setFloat(at(j, "canvasHeight"), sized ? h->fval : 1080.f);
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
