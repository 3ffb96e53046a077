#include "ovrak/mapping/MappingLogic.h"

#include <algorithm>
#include <cmath>
#include <iostream>

#include <nlohmann/json.hpp>

#include "ovrak/SchemaPaths.h"
#include "ovrak/StateTree.h"
#include "ovrak/Views.h"
#include "ovrak/mapping/MappingFeed.h"
#include "ovrak/mapping/MappingPaths.h"
#include "ovrak/persistence/Store.h"
#include "ovrak/schema/DeckQueries.h"

namespace ovrak::mapping {

MappingLogic::MappingLogic()
    : commands_(paths::parse("mapping/commands"), &MappingLogic::describeCommands),
      sliceClipboard_(std::make_unique<nlohmann::json>(nlohmann::json::array())),
      maskClipboard_(std::make_unique<nlohmann::json>(nlohmann::json::array())),
      placementClipboard_(std::make_unique<nlohmann::json>(nlohmann::json::array())),
      readout_(paths::parse("mapping/sets"), true) {
  for (int i = 0; i < kMappingSlotCount; ++i) {
    stores_[std::size_t(i)] = std::make_unique<MappingStore>();
    stores_[std::size_t(i)]->setSlot(i);
    histories_[std::size_t(i)].setSlot(i);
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
  hub.addOwnedPath(readout_.listPath());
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
  for (int i = 0; i < kMappingSlotCount; ++i) watchSlices(tree, i);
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
  for (int i = 0; i < kMappingSlotCount; ++i) watchSlices(*ctx.tree, i);
  for (int i = 0; i < kMappingSlotCount; ++i) histories_[std::size_t(i)].tick(*ctx.tree, *stores_[std::size_t(i)]);
  fillView(*ctx.tree);
  static const Path feedPath = paths::parse("mapping/feed");
  if (feed_.update(*ctx.tree)) ctx.tree->setText(feedPath, feed_.text());
}

void MappingLogic::watchSlices(StateTree& tree, int slot) {
  const std::size_t i = std::size_t(slot);
  const MappingStore& store = *stores_[i];
  if (store.activeGeneration != watchedLoads_[i]) {
    watchedLoads_[i] = store.activeGeneration;
    leadMemory_[i].clear();
    watchedSlices_[i] = ~std::uint64_t(0);
  }
  // Read through the slot's node: an idle tick builds no path.
  auto slicesVersion = [&tree, slot] {
    const StateNode* node = tree.findNode(schema::mappingPath(slot));
    const StateNode* slices = node ? node->child(keys::intern("slices")) : nullptr;
    return slices ? slices->version : std::uint64_t(0);
  };
  const std::uint64_t version = slicesVersion();
  if (version == watchedSlices_[i]) return;
  bool changed = repairLeadCycles(tree, slot, leadMemory_[i]);
  changed = syncFollowers(tree, slot) || changed;
  if (changed) histories_[i].foldAutomaticChange(tree, store, version);
  watchedSlices_[i] = slicesVersion();
}

void MappingLogic::fillView(StateTree& tree) {
  holders_.resize(kMappingSlotCount);
  for (int i = 0; i < kMappingSlotCount; ++i) holders_[std::size_t(i)] = stores_[std::size_t(i)]->activeSlug;
  const bool newList = readout_.publishFromStore(tree, stores_[0]->setCatalog(), holders_, false);
  for (int i = 0; i < kMappingSlotCount; ++i) {
    MappingSetsSection::Sets& v = view_.slots[std::size_t(i)];
    const MappingStore& s = *stores_[std::size_t(i)];
    if (newList) v.sets = readout_.list;
    if (v.activeSlug != s.activeSlug) v.activeSlug = s.activeSlug;
    if (v.activeName != s.activeName) v.activeName = s.activeName;
    v.canUndo = histories_[std::size_t(i)].canUndo();
    v.canRedo = histories_[std::size_t(i)].canRedo();
    v.attachedOutput = attachedOutput(tree, i);
    const StateNode* out = v.attachedOutput >= 0 ? tree.findNode(schema::outputPath(v.attachedOutput)) : nullptr;
    const Property* routing = out ? out->prop(keys::intern("routing")) : nullptr;
    v.outputRouting = v.attachedOutput >= 0 && (!routing || routing->fval >= 0.5f);
  }
  view_.sliceClipboard = static_cast<std::int32_t>(sliceClipboard_->size());
  view_.lastClipboardKind = lastClipboardKind_;
  view_.maskClipboardIn = view_.maskClipboardOut = 0;
  for (const nlohmann::json& m : *maskClipboard_) {
    auto side = m.is_object() ? m.find("side") : m.end();
    const bool out = m.is_object() && side != m.end() && side->is_number() && side->get<double>() == 1.0;
    ++(out ? view_.maskClipboardOut : view_.maskClipboardIn);
  }
  view_.placementClipboard = static_cast<std::int32_t>(placementClipboard_->size());
}

void MappingLogic::currentView(void* out) {
  auto* section = static_cast<MappingSetsSection*>(out);
  if (section && section != &view_) *section = view_;
}

void MappingLogic::publishViews(const FeatureSpec* spec, ViewTable& views) {
  // Readers keep the last one as long as they hold it; an unchanged view is handed on.
  if (!published_ || !(*published_ == view_)) published_ = std::make_shared<const MappingSetsSection>(view_);
  views.put<MappingSetsSection>(spec && !spec->id.empty() ? std::string_view(spec->id) : std::string_view("mapping"),
                                published_);
}

void MappingLogic::arbitrateOutputs(StateTree& tree) {
  std::array<int, kMappingSlotCount> claims{};
  for (int i = 0; i < kMappingSlotCount; ++i) {
    const Property* out = tree.findProp(mapping::outputPath(i));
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
    tree.setFloat(mapping::outputPath(j), float(o));
    givenOutputs_[std::size_t(j)] = o;
    if (o < 0) continue;
    const StateNode* out = tree.findNode(schema::outputPath(o));
    const Property* w = out ? out->prop(keys::intern("width")) : nullptr;
    const Property* h = out ? out->prop(keys::intern("height")) : nullptr;
    const bool sized = w && h && w->fval >= 1.f && h->fval >= 1.f;
    tree.setFloat(canvasWidthPath(j), sized ? w->fval : 1920.f);
    tree.setFloat(canvasHeightPath(j), sized ? h->fval : 1080.f);
  }
}

void MappingLogic::claimSet(StateTree& tree, int slot, const std::string& slug) {
  if (slug.empty()) return;
  for (int i = 0; i < kMappingSlotCount; ++i) {
    MappingStore& other = *stores_[std::size_t(i)];
    if (i == slot || other.activeSlug != slug) continue;
    std::cout << "Mapping: Mapping " << slot + 1 << " took set '" << slug << "' from Mapping " << i + 1 << "\n";
    other.clearActive(tree);
    histories_[std::size_t(i)].forgetSet(slug);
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
