#include "ovrak/SchemaPaths.h"

#include "ovrak/KeyCatalog.h"
#include "ovrak/StateTree.h"

namespace ovrak {

namespace paths {

const Path& scratch(Path path) {
  thread_local Path slot;
  slot = std::move(path);
  return slot;
}

Path withSeg(PathView path, Seg seg) {
  Path p(path.begin(), path.end());
  p.push_back(seg);
  return p;
}

bool isUnderCompositor(PathView path) {
  static const Seg compositor = keys::compositor();
  return !path.empty() && path.front() == compositor;
}

}  // namespace paths

namespace {

Seg idx(int n) { return Seg(keys::index(n)); }

Path join(const Path& base, std::initializer_list<Seg> more) {
  Path p = base;
  p.insert(p.end(), more.begin(), more.end());
  return p;
}

template <std::size_t N, class F>
std::array<Path, N> build(F&& entry) {
  std::array<Path, N> table;
  for (std::size_t i = 0; i < N; ++i) table[i] = entry(static_cast<int>(i));
  return table;
}

// Answers from the table inside its range, else builds into the scratch slot.
template <std::size_t N, class F>
const Path& cachedOr(const std::array<Path, N>& table, int i, F&& make) {
  if (i >= 0 && static_cast<std::size_t>(i) < N) return table[i];
  return paths::scratch(make(i));
}

// Uncached forms, which the tables are built from.
Path makeDeck(int d) { return {keys::compositor(), keys::decks(), idx(d)}; }
Path makeDeckPreview(int d) { return join(makeDeck(d), {keys::preview()}); }
Path makeDeckMaster(int d) { return join(makeDeck(d), {keys::master()}); }
Path makeDeckPreviewKey(int d, Seg key) { return join(makeDeckPreview(d), {key}); }
Path makeSlot(int s) {
  const int bank = s / 128, deck = (s % 128) / 16, layer = s % 16;
  return bank == 1 ? join(makeDeckPreview(deck), {keys::layers(), idx(layer)})
                   : join(makeDeck(deck), {keys::layers(), idx(layer)});
}
Path makeGeneratorSlot(int g) { return join(makeSlot(g / 2), {g % 2 ? keys::mask() : keys::content()}); }
Path makeTargetEffects(int t) {
  if (t >= 768 && t < 784) {
    const int d = (t - 768) % 8;
    Path base = t >= 776 ? join(makeDeckPreview(d), {keys::master()}) : makeDeckMaster(d);
    return join(base, {keys::effects()});
  }
  if (t % 3 == 2) return join(makeSlot(t / 3), {keys::effects()});
  return join(makeGeneratorSlot((t / 3) * 2 + t % 3), {keys::effects()});
}
Path makeMasterFx(int d) { return join(makeDeckMaster(d), {keys::fx()}); }
Path makePreviewMasterFx(int d) { return join(makeDeckPreviewKey(d, keys::master()), {keys::fx()}); }
Path makeSlotFx(int s) { return join(makeSlot(s), {keys::fx()}); }
Path makeCardsRows(int d) { return join(makeDeck(d), {keys::cards(), keys::rows()}); }
Path makeMapping(int i) { return {keys::mapping(), idx(i)}; }

const std::array<Path, 8>& deckTable() {
  static const auto t = build<8>(makeDeck);
  return t;
}
const std::array<Path, 8>& deckPreviewTable() {
  static const auto t = build<8>(makeDeckPreview);
  return t;
}
const std::array<Path, 8>& deckMasterTable() {
  static const auto t = build<8>(makeDeckMaster);
  return t;
}
const std::array<Path, 256>& slotTable() {
  static const auto t = build<256>(makeSlot);
  return t;
}
const std::array<Path, 512>& generatorSlotTable() {
  static const auto t = build<512>(makeGeneratorSlot);
  return t;
}
const std::array<Path, 784>& targetEffectsTable() {
  static const auto t = build<784>(makeTargetEffects);
  return t;
}
const std::array<Path, 8>& cardsRowsTable() {
  static const auto t = build<8>(makeCardsRows);
  return t;
}

}  // namespace

namespace keys {
std::array<Path, 8> previewMasterFxPathTable() { return build<8>(makePreviewMasterFx); }
std::array<Path, 8> deckCardsPathTable() {
  return build<8>([](int i) { return join(schema::deckPath(i), {keys::cards()}); });
}
std::array<Path, 8> swapOpPathTable() {
  return build<8>([](int i) { return join(schema::swapOpsPath(), {idx(i)}); });
}
std::array<Path, 8> flowItemPathTable() {
  return build<8>([](int i) { return Path{keys::flow(), idx(i)}; });
}
std::array<Path, 8> mappingGroupsPathTable() {
  return build<8>([](int i) { return join(schema::mappingPath(i), {keys::groups()}); });
}
std::array<Path, 8> mappingItemPathTable() { return build<8>(makeMapping); }
std::array<Path, 8> mappingGroupsCountPathTable() {
  return build<8>([](int i) { return join(schema::mappingGroupsPath(i), {keys::count()}); });
}
std::array<Path, 8> fxPathTable() { return build<8>(makeMasterFx); }
std::array<Path, 256> fxSlotPathTable() { return build<256>(makeSlotFx); }
std::array<Path, 256> toxWaitingPathTable() {
  static const Seg toxWaiting(keys::intern("toxWaiting"));
  return build<256>([](int i) { return join(schema::deckPreviewKeyPath(i / 32, toxWaiting), {idx(i % 32)}); });
}
std::array<Path, 32> previewMasterFxItemPathTable() {
  return build<32>([](int i) { return join(schema::masterEffectsPathOfBank(i / 4, 1), {idx(i % 4)}); });
}
std::array<Path, 32> fxItemPathTable() {
  return build<32>([](int i) { return join(schema::masterEffectsPath(i / 4), {idx(i % 4)}); });
}
std::array<Path, 512> routeStatePathTable() {
  static const Seg route(keys::intern("route"));
  return build<512>([](int i) { return join(schema::generatorSlotPath(i), {route, keys::state()}); });
}
std::array<Path, 512> videoPositionPathTable() {
  static const Seg video(keys::intern("video"));
  static const Seg position(keys::intern("position"));
  return build<512>([](int i) { return join(schema::generatorSlotPath(i), {video, position}); });
}
std::array<Path, 784> enabledPathTable() {
  return build<784>([](int i) { return join(schema::targetEffectsPath(i), {keys::enabled()}); });
}
std::array<Path, 1024> slotFxItemPathTable() {
  return build<1024>([](int i) { return join(schema::slotEffectsPath(i / 4), {idx(i % 4)}); });
}
std::array<Path, 128> rowItemPathTable() {
  return build<128>([](int i) { return join(schema::cardsRowsPath(i / 16), {idx(i % 16)}); });
}
}  // namespace keys

namespace schema {

const Path& deckPath(int d) { return cachedOr(deckTable(), d, makeDeck); }
const Path& deckPreviewPath(int d) { return cachedOr(deckPreviewTable(), d, makeDeckPreview); }
const Path& deckMasterPath(int d) { return cachedOr(deckMasterTable(), d, makeDeckMaster); }

const Path& deckPreviewKeyPath(int d, Seg key) {
  static const Seg cachedKeys[] = {keys::layers(), keys::master(), keys::pick(), keys::pickPos(),
                                   keys::transition(), keys::fadeSec(), Seg(keys::intern("toxWaiting"))};
  constexpr int kKeys = sizeof(cachedKeys) / sizeof(cachedKeys[0]);
  static const auto table = [] {
    std::array<Path, 8 * kKeys> t;
    for (int deck = 0; deck < 8; ++deck)
      for (int k = 0; k < kKeys; ++k) t[deck * kKeys + k] = makeDeckPreviewKey(deck, cachedKeys[k]);
    return t;
  }();
  if (d >= 0 && d < 8)
    for (int k = 0; k < kKeys; ++k)
      if (cachedKeys[k] == key) return table[d * kKeys + k];
  return paths::scratch(makeDeckPreviewKey(d, key));
}

const Path& deckCardsPath(int d) {
  static const auto t = keys::deckCardsPathTable();
  return cachedOr(t, d, [](int i) { return join(makeDeck(i), {keys::cards()}); });
}
const Path& slotPath(int s) { return cachedOr(slotTable(), s, makeSlot); }
const Path& generatorSlotPath(int g) { return cachedOr(generatorSlotTable(), g, makeGeneratorSlot); }
const Path& targetEffectsPath(int t) { return cachedOr(targetEffectsTable(), t, makeTargetEffects); }

const Path& compositorEffectPath(int t) {
  if (t >= 0 && t < kEffectStacks) return targetEffectsTable()[t];
  return paths::scratch({keys::compositor(), keys::effects(), idx(t)});
}

const Path& compositorEffectEnabledPath(int t) {
  static const auto table = keys::enabledPathTable();
  return cachedOr(table, t, [](int i) { return join(compositorEffectPath(i), {keys::enabled()}); });
}

const Path& effectCountPath(int t) {
  static const auto table = build<kEffectStacks>([](int i) { return join(targetEffectsTable()[i], {keys::count()}); });
  return cachedOr(table, t, [](int i) { return join(compositorEffectPath(i), {keys::count()}); });
}

const Path& masterEffectsPath(int d) {
  static const auto t = keys::fxPathTable();
  return cachedOr(t, d, makeMasterFx);
}

const Path& masterEffectsPathOfBank(int d, int bank) {
  static const auto t = keys::previewMasterFxPathTable();
  if (bank != 1) return masterEffectsPath(d);
  return cachedOr(t, d, makePreviewMasterFx);
}

const Path& masterEffectPath(int d, int item) {
  static const auto t = keys::fxItemPathTable();
  if (d >= 0 && d < 8 && item >= 0 && item < 4) return t[d * 4 + item];
  return paths::scratch(join(makeMasterFx(d), {idx(item)}));
}

const Path& previewMasterEffectPath(int d, int item) {
  static const auto t = keys::previewMasterFxItemPathTable();
  if (d >= 0 && d < 8 && item >= 0 && item < 4) return t[d * 4 + item];
  return paths::scratch(join(makePreviewMasterFx(d), {idx(item)}));
}

const Path& slotEffectsPath(int s) {
  static const auto t = keys::fxSlotPathTable();
  return cachedOr(t, s, makeSlotFx);
}

const Path& slotEffectPath(int s, int item) {
  static const auto t = keys::slotFxItemPathTable();
  if (s >= 0 && s < kLayerSlots && item >= 0 && item < 4) return t[s * 4 + item];
  return paths::scratch(join(makeSlotFx(s), {idx(item)}));
}

const Path& slotOntoBelowPath(int s) {
  static const Seg ontoBelow(keys::intern("ontoBelow"));
  static const auto t = build<kLayerSlots>([](int i) { return join(makeSlot(i), {ontoBelow}); });
  return cachedOr(t, s, [](int i) { return join(makeSlot(i), {ontoBelow}); });
}

const Path& cardsRowsPath(int d) { return cachedOr(cardsRowsTable(), d, makeCardsRows); }

const Path& cardsRowPath(int d, int row) {
  static const auto t = keys::rowItemPathTable();
  if (d >= 0 && d < 8 && row >= 0 && row < 16) return t[d * 16 + row];
  return paths::scratch(join(makeCardsRows(d), {idx(row)}));
}

const Path& cardsListPath(int d) {
  static const auto t = build<8>([](int i) { return join(makeDeck(i), {keys::cards(), keys::list()}); });
  return cachedOr(t, d, [](int i) { return join(makeDeck(i), {keys::cards(), keys::list()}); });
}

const Path& cardsKeyPath(int d, Seg key) { return paths::scratch(join(deckCardsPath(d), {key})); }

const Path& swapOpsPath() {
  static const Path p{keys::engine(), keys::swapOps()};
  return p;
}

const Path& swapOpPath(int i) {
  static const auto t = keys::swapOpPathTable();
  return cachedOr(t, i, [](int n) { return join(swapOpsPath(), {idx(n)}); });
}

const Path& flowItemPath(int i) {
  static const auto t = keys::flowItemPathTable();
  return cachedOr(t, i, [](int n) { return Path{keys::flow(), idx(n)}; });
}

const Path& mappingPath(int i) {
  static const auto t = keys::mappingItemPathTable();
  return cachedOr(t, i, makeMapping);
}

const Path& mappingGroupsPath(int i) {
  static const auto t = keys::mappingGroupsPathTable();
  return cachedOr(t, i, [](int n) { return join(makeMapping(n), {keys::groups()}); });
}

const Path& mappingGroupCountPath(int i) {
  static const auto t = keys::mappingGroupsCountPathTable();
  return cachedOr(t, i, [](int n) { return join(makeMapping(n), {keys::groups(), keys::count()}); });
}

const Path& toxWaitingPath(int d, int item) {
  static const auto t = keys::toxWaitingPathTable();
  if (d >= 0 && d < 8 && item >= 0 && item < 32) return t[d * 32 + item];
  return paths::scratch(join(deckPreviewKeyPath(d, Seg(keys::intern("toxWaiting"))), {idx(item)}));
}

const Path& routeStatePath(int g) {
  static const auto t = keys::routeStatePathTable();
  return cachedOr(t, g, [](int n) {
    return join(makeGeneratorSlot(n), {Seg(keys::intern("route")), keys::state()});
  });
}

const Path& videoPositionPath(int g) {
  static const auto t = keys::videoPositionPathTable();
  return cachedOr(t, g, [](int n) {
    return join(makeGeneratorSlot(n), {Seg(keys::intern("video")), Seg(keys::intern("position"))});
  });
}

Path sequencerPath(int channel) { return {Seg(keys::intern("sequencer")), idx(channel)}; }

bool parseSlotPath(PathView path, int& slot, std::size_t& next) {
  if (path.size() < 5 || !(path[0] == keys::compositor()) || !(path[1] == keys::decks())) return false;
  const int d = keys::indexOf(path[2].key);
  if (d < 0 || d > 7) return false;
  std::size_t at = 3;
  bool preview = false;
  if (path[at] == keys::preview()) {
    preview = true;
    ++at;
  }
  if (at + 1 >= path.size() || !(path[at] == keys::layers())) return false;
  const int l = keys::indexOf(path[at + 1].key);
  if (l < 0 || l > 15) return false;
  slot = (preview ? 128 : 0) + d * 16 + l;
  next = at + 2;
  return true;
}

bool matchSlotPart(PathView path, int& generatorSlot, std::size_t& next) {
  int slot = 0;
  std::size_t at = 0;
  if (!parseSlotPath(path, slot, at) || at >= path.size()) return false;
  const bool isMask = path[at] == keys::mask();
  if (!isMask && !(path[at] == keys::content())) return false;
  if (at + 1 < path.size() && path[at + 1] == keys::effects()) return false;
  generatorSlot = slot * 2 + (isMask ? 1 : 0);
  next = at + 1;
  return true;
}

void initFlowGroupItem(StateNode& item) {
  Property& p = item.ensureProp(keys::intern("select"), PropType::Trigger);
  p.fval = 0.f;
  p.transient = true;
  p.bindable = false;
}

void initMappingGroupItem(StateNode& item) {
  Property& id = item.ensureProp(keys::intern("id"), PropType::Int);
  id.fval = 0.f;
  id.minValue = 0.f;
  id.maxValue = 1e9f;
  id.bindable = false;
  Property& name = item.ensureProp(keys::intern("name"), PropType::Text);
  name.bindable = false;
}

void initSliceGroupItem(StateNode& item) {
  Property& on = item.ensureProp(keys::intern("on"), PropType::Bool);
  on.fval = 1.f;
  on.bindable = false;
  Property& opacity = item.ensureProp(keys::intern("opacity"), PropType::Float);
  opacity.fval = 1.f;
  opacity.minValue = 0.f;
  opacity.maxValue = 1.f;
}

}  // namespace schema
}  // namespace ovrak
