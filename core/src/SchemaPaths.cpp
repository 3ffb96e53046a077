#include "ovrak/SchemaPaths.h"

#include "ovrak/KeyCatalog.h"
#include "ovrak/StateTree.h"

namespace ovrak {

namespace {

// Keys without a catalog accessor, interned once.
#define OVRAK_LOCAL_KEY(name)                         \
  Seg k_##name() {                                    \
    static const Seg s(keys::intern(#name));          \
    return s;                                         \
  }
OVRAK_LOCAL_KEY(currentBpm)
OVRAK_LOCAL_KEY(background)
OVRAK_LOCAL_KEY(workspace)
OVRAK_LOCAL_KEY(set)
OVRAK_LOCAL_KEY(paletteSnapshot)
OVRAK_LOCAL_KEY(api)
OVRAK_LOCAL_KEY(mcp)
OVRAK_LOCAL_KEY(showDebugMenu)
#undef OVRAK_LOCAL_KEY

Seg idx(int n) { return Seg(keys::index(n)); }

Path join(PathView base, std::initializer_list<Seg> more) {
  Path p;
  p.reserve(base.size() + more.size());
  p.assign(base.begin(), base.end());
  p.insert(p.end(), more.begin(), more.end());
  return p;
}

template <std::size_t N, class F>
std::array<Path, N> build(F&& entry) {
  std::array<Path, N> table;
  for (std::size_t i = 0; i < N; ++i) table[i] = entry(static_cast<int>(i));
  return table;
}

// The table entry inside the bound (negatives fail the unsigned test), else
// the path built on the fly and parked in the scratch slot.
template <std::size_t N, class F>
const Path& cachedOr(const std::array<Path, N>& table, int i, F&& make) {
  if (static_cast<unsigned>(i) < N) return table[static_cast<unsigned>(i)];
  return paths::scratch(make(i));
}

// A listed key of an index inside the bound hits the cache; anything else is
// base(i) + key, parked. `base` may itself park: withSeg copies it first.
template <std::size_t N, class Base>
const Path& keyedOr(const std::array<paths::KeyPathTable, N>& tables, int i, Seg key, Base&& base) {
  if (static_cast<unsigned>(i) < N)
    if (const Path* p = paths::findKeyPath(tables[static_cast<unsigned>(i)], key)) return *p;
  return paths::scratch(paths::withSeg(base(i), key));
}

// Forms used both to fill the tables and for out-of-range indexes.
Path makeDeck(int d) { return {keys::compositor(), keys::decks(), idx(d)}; }
Path makeDeckLayers(int d) { return join(makeDeck(d), {keys::layers()}); }
Path makeDeckPreview(int d) { return join(makeDeck(d), {keys::preview()}); }
Path makeDeckMaster(int d) { return join(makeDeck(d), {keys::master()}); }
Path makeOutput(int i) { return {keys::outputs(), idx(i)}; }
Path makeSurface(int i) { return {keys::surfaces(), idx(i)}; }
Path makeRhythmChannel(int i) { return {keys::rhythmbox(), keys::ch(), idx(i)}; }
// Outside the table a slot id always names the main side.
Path makeSlotFallback(int s) { return join(makeDeck((s % 128) / 16), {keys::layers(), idx(s % 16)}); }
// Floor division for negative ids, so that -1 (no generator) names slot -1's
// mask rather than a real slot's.
Path makeGeneratorSlot(int g) {
  const int slot = g / 2 - (g < 0 && g % 2 != 0 ? 1 : 0);
  return join(schema::slotPath(slot), {g % 2 != 0 ? keys::mask() : keys::content()});
}
// Out-of-range racks live outside the decks so they never alias a real one.
Path makeLooseEffects(int t) { return {keys::compositor(), keys::effects(), idx(t)}; }
Path makeMasterFx(int d) { return join(makeDeckMaster(d), {keys::fx()}); }
Path makePreviewMasterFx(int d) { return join(makeDeckPreview(d), {keys::master(), keys::fx()}); }
Path makeSlotFx(int s) { return join(schema::slotPath(s), {keys::fx()}); }
Path makeCardsRows(int d) { return join(makeDeck(d), {keys::cards(), keys::rows()}); }
Path makeMapping(int i) { return {keys::mapping(), idx(i)}; }

const std::array<Path, 8>& deckTable() {
  static const auto t = build<8>(makeDeck);
  return t;
}
const std::array<Path, 8>& deckLayersTable() {
  static const auto t = build<8>([](int d) { return join(schema::deckPath(d), {keys::layers()}); });
  return t;
}
const std::array<Path, 8>& deckPreviewTable() {
  static const auto t = build<8>([](int d) { return join(schema::deckPath(d), {keys::preview()}); });
  return t;
}
const std::array<Path, 8>& deckMasterTable() {
  static const auto t = build<8>([](int d) { return join(schema::deckPath(d), {keys::master()}); });
  return t;
}
const std::array<Path, 256>& slotTable() {
  static const auto t = build<256>([](int n) {
    const int deck = (n % 128) / 16, layer = n % 16;
    const Path& layers = n < 128 ? schema::deckLayersPath(deck) : schema::deckPreviewKeyPath(deck, keys::layers());
    return join(layers, {idx(layer)});
  });
  return t;
}
const std::array<Path, 512>& generatorSlotTable() {
  static const auto t = build<512>(makeGeneratorSlot);
  return t;
}
const std::array<Path, 784>& targetEffectsTable() {
  static const auto t = build<784>([](int n) -> Path {
    if (n >= 768) return schema::masterKeyPath((n - 768) % 8, (n - 768) / 8, keys::effects());
    switch (n % 3) {
      case 0: return schema::generatorKeyPath(2 * (n / 3), keys::effects());
      case 1: return schema::generatorKeyPath(2 * (n / 3) + 1, keys::effects());
      default: return schema::slotKeyPath(n / 3, keys::effects());
    }
  });
  return t;
}
const std::array<Path, 8>& outputTable() {
  static const auto t = build<8>(makeOutput);
  return t;
}
const std::array<Path, 8>& surfaceSetTable() {
  static const auto t = build<8>([](int i) { return join(makeSurface(i), {k_set()}); });
  return t;
}
const std::array<Path, 16>& rhythmChannelTable() {
  static const auto t = build<16>(makeRhythmChannel);
  return t;
}
const std::array<paths::KeyPathTable, 8>& outputKeyTable() {
  static const auto t = [] {
    std::array<paths::KeyPathTable, 8> tables;
    for (int i = 0; i < 8; ++i) tables[i] = paths::keyPathTable(schema::outputPath(i), paths::kOutputKeys);
    return tables;
  }();
  return t;
}
const Path& paletteSnapshotBase() {
  static const Path p{keys::compositor(), k_paletteSnapshot()};
  return p;
}
const std::array<Path, 8>& cardsRowsTable() {
  static const auto t = build<8>(makeCardsRows);
  return t;
}

}  // namespace

namespace paths {

const Path& scratch(Path path) {
  thread_local Path slot;
  slot = std::move(path);
  return slot;
}

Path withSeg(PathView path, Seg seg) {
  Path p;
  p.reserve(path.size() + 1);
  p.assign(path.begin(), path.end());
  p.push_back(seg);
  return p;
}

bool isUnderCompositor(PathView path) { return !path.empty() && path.front() == keys::compositor(); }

const Path& tempo() {
  static const Path p{keys::tempo()};
  return p;
}
const Path& tempoCommands() {
  static const Path p{keys::tempo(), keys::commands()};
  return p;
}
const Path& tempoCurrentBpm() {
  static const Path p{keys::tempo(), k_currentBpm()};
  return p;
}
const Path& surfacesCommands() {
  static const Path p{keys::surfaces(), keys::commands()};
  return p;
}

const Path& uiWorkspacePads() {
  static const Path p = parse("ui/workspaces/pads");
  return p;
}

const Path& uiPadSelect(int pad) {
  static const auto make = [](int n) { return join(uiWorkspacePads(), {idx(n), Seg(keys::intern("select"))}); };
  static const auto table = build<16>(make);
  return cachedOr(table, pad, make);
}

const Path& uiFocus() {
  static const Path p{keys::ui(), keys::focus()};
  return p;
}
Path uiFocusOf(std::string_view id) { return withSeg(uiFocus(), Seg(keys::intern(id))); }
const Path& showDebugMenu() {
  static const Path p{keys::settings(), k_showDebugMenu()};
  return p;
}

Path serverKeyPath(int server, Seg key) { return {keys::settings(), server == 0 ? k_api() : k_mcp(), key}; }

const ServerStatusKeys& serverStatusKeysOf(int server) {
  static const auto make = [](int s) {
    auto at = [s](const char* key) { return serverKeyPath(s, Seg(keys::intern(key))); };
    return ServerStatusKeys{at("enabled"), at("port"),      at("listening"), at("error"),
                            at("commandLine"), at("connected"), at("acting")};
  };
  static const ServerStatusKeys api = make(0);
  static const ServerStatusKeys mcp = make(1);
  return server == 0 ? api : mcp;
}

}  // namespace paths

namespace keys {
KeyId internCStr(const char* text) { return intern(text ? std::string_view(text) : std::string_view()); }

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

const Path& backgroundPath() {
  static const Path p{keys::project(), k_background()};
  return p;
}
const Path& activeShowPath() {
  static const Path p{keys::shows(), keys::active()};
  return p;
}
const Path& workspacePath() {
  static const Path p{keys::ui(), k_workspace()};
  return p;
}

const Path& deckPath(int d) { return cachedOr(deckTable(), d, makeDeck); }
const Path& deckLayersPath(int d) { return cachedOr(deckLayersTable(), d, makeDeckLayers); }
const Path& deckPreviewPath(int d) { return cachedOr(deckPreviewTable(), d, makeDeckPreview); }
const Path& deckMasterPath(int d) { return cachedOr(deckMasterTable(), d, makeDeckMaster); }
const Path& outputPath(int i) { return cachedOr(outputTable(), i, makeOutput); }
const Path& surfaceSetPath(int i) { return cachedOr(surfaceSetTable(), i, makeSurface); }
const Path& rhythmChannelPath(int i) { return cachedOr(rhythmChannelTable(), i, makeRhythmChannel); }
const Path& slotPath(int s) { return cachedOr(slotTable(), s, makeSlotFallback); }
const Path& generatorSlotPath(int g) { return cachedOr(generatorSlotTable(), g, makeGeneratorSlot); }
const Path& targetEffectsPath(int t) { return cachedOr(targetEffectsTable(), t, makeLooseEffects); }

const Path& effectCountPath(int t) {
  static const auto table = build<kEffectTargets>([](int i) { return join(targetEffectsPath(i), {keys::count()}); });
  return cachedOr(table, t, [](int i) { return join(makeLooseEffects(i), {keys::count()}); });
}

const Path& effectSlotsPath(int t) {
  static const auto table = build<kEffectTargets>([](int i) { return join(targetEffectsPath(i), {keys::slots()}); });
  return cachedOr(table, t, [](int i) { return join(makeLooseEffects(i), {keys::slots()}); });
}

const Path& compositorEffectPath(int t) { return targetEffectsPath(t); }

const Path& compositorEffectEnabledPath(int t) {
  static const auto table = keys::enabledPathTable();
  return cachedOr(table, t, [](int i) { return join(makeLooseEffects(i), {keys::enabled()}); });
}

const Path& deckPreviewKeyPath(int d, Seg key) { return keyedOr(paths::previewKeyTable(), d, key, deckPreviewPath); }
const Path& deckMasterKeyPath(int d, Seg key) { return keyedOr(paths::masterColourKeyTable(), d, key, deckMasterPath); }
const Path& outputKeyPath(int i, Seg key) { return keyedOr(outputKeyTable(), i, key, outputPath); }
const Path& slotKeyPath(int s, Seg key) { return keyedOr(paths::layerKeyTable(), s, key, slotPath); }
const Path& generatorKeyPath(int g, Seg key) { return keyedOr(paths::generatorKeyTable(), g, key, generatorSlotPath); }
const Path& rhythmChannelKeyPath(int i, Seg key) {
  return keyedOr(keys::rhythmChannelKeyTable(), i, key, rhythmChannelPath);
}

const Path& paletteSnapshotKeyPath(Seg key) {
  static const paths::KeyPathTable table = paths::keyPathTable(paletteSnapshotBase(), paths::kPaletteSnapshotKeys);
  if (const Path* p = paths::findKeyPath(table, key)) return *p;
  return paths::scratch(paths::withSeg(paletteSnapshotBase(), key));
}

const Path& layersPath(int d, int bank) {
  return bank == 1 ? deckPreviewKeyPath(d, keys::layers()) : deckLayersPath(d);
}
const Path& masterPath(int d, int bank) {
  return bank == 1 ? deckPreviewKeyPath(d, keys::master()) : deckMasterPath(d);
}
const Path& masterKeyPath(int d, int bank, Seg key) {
  if (bank != 1) return deckMasterKeyPath(d, key);
  return keyedOr(paths::previewMasterColourKeyTable(), d, key, [](int i) -> const Path& { return masterPath(i, 1); });
}

const Path& outputKindPath(int i) { return outputKeyPath(i, keys::kind()); }
const Path& generationPath(int g) { return generatorKeyPath(g, keys::generation()); }
const Path& paramsForPath(int g) { return generatorKeyPath(g, keys::paramsFor()); }
const Path& generatorParamsPath(int g) { return generatorKeyPath(g, keys::params()); }
const Path& generatorPluginPath(int g) { return generatorKeyPath(g, keys::plugin()); }

Path effectSlotPath(int t, int index) { return join(effectSlotsPath(t), {idx(index)}); }
Path effectSlotKeyPath(int t, int index, Seg key) { return join(effectSlotsPath(t), {idx(index), key}); }
Path effectSlotPluginPath(int e) { return effectSlotKeyPath(e / 8, e % 8, keys::plugin()); }
Path effectSlotParamPath(int e, Seg key) {
  Path p = effectSlotKeyPath(e / 8, e % 8, keys::params());
  p.push_back(key);
  return p;
}

Path generatorParamPath(int g, std::string_view name) {
  return paths::withSeg(generatorParamsPath(g), Seg(keys::intern(name)));
}
Path surfacePath(int i) { return makeSurface(i); }
Path surfacesCommandPath(std::string_view name) {
  return paths::withSeg(paths::surfacesCommands(), Seg(keys::intern(name)));
}

Path presetsCommandPath(std::string_view name) {
  static const Path commands = paths::parse("presets/commands");
  return paths::withSeg(commands, Seg(keys::intern(name)));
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
  return slotKeyPath(s, ontoBelow);
}

const Path& deckCardsPath(int d) {
  static const auto t = keys::deckCardsPathTable();
  return cachedOr(t, d, [](int i) { return join(makeDeck(i), {keys::cards()}); });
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

const Path& cardsKeyPath(int d, Seg key) {
  static const auto t = [] {
    static constexpr std::string_view names[] = {"onAirId", "previewId"};
    std::array<paths::KeyPathTable, 8> tables;
    for (int i = 0; i < 8; ++i) tables[i] = paths::keyPathTable(deckCardsPath(i), names);
    return tables;
  }();
  return keyedOr(t, d, key, deckCardsPath);
}

const Path& cardsRowKeyPath(int d, int row, Seg key) {
  static const auto t = [] {
    static constexpr std::string_view names[] = {"taking", "columnLevel", "overrideSec"};
    std::array<paths::KeyPathTable, 128> tables;
    for (int i = 0; i < 128; ++i) tables[i] = paths::keyPathTable(cardsRowPath(i / 16, i % 16), names);
    return tables;
  }();
  const bool inside = static_cast<unsigned>(d) < 8u && static_cast<unsigned>(row) < 16u;
  return keyedOr(t, inside ? d * 16 + row : -1, key, [d, row](int) -> const Path& { return cardsRowPath(d, row); });
}

const Path& cardsPreviewCellKeyPath(int d, Seg key) {
  static const Seg previewCell(keys::intern("previewCell"));
  static const auto t = [] {
    static constexpr std::string_view names[] = {"row", "column"};
    std::array<paths::KeyPathTable, 8> tables;
    for (int i = 0; i < 8; ++i) tables[i] = paths::keyPathTable(join(deckCardsPath(i), {previewCell}), names);
    return tables;
  }();
  if (static_cast<unsigned>(d) < 8u)
    if (const Path* p = paths::findKeyPath(t[static_cast<unsigned>(d)], key)) return *p;
  return paths::scratch(join(makeDeck(d), {keys::cards(), previewCell, key}));
}

const Path& slotColumnPath(int s) { return slotKeyPath(s, keys::column()); }

const Path& deckCardFadeSecPath(int d) {
  static const auto t = build<8>([](int i) { return join(deckPath(i), {keys::cardFadeSec()}); });
  return cachedOr(t, d, [](int i) { return join(makeDeck(i), {keys::cardFadeSec()}); });
}

const Path& deckCardTransitionPath(int d) {
  static const auto t = build<8>([](int i) { return join(deckPath(i), {keys::cardTransition()}); });
  return cachedOr(t, d, [](int i) { return join(makeDeck(i), {keys::cardTransition()}); });
}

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
