#include "ovrak/schema/BridgePaths.h"

#include <array>
#include <initializer_list>
#include <string>
#include <string_view>
#include <vector>

#include "ovrak/KeyCatalog.h"
#include "ovrak/SchemaPaths.h"
#include "ovrak/schema/KeyPathTables.h"

namespace ovrak::schema {

namespace {

Path fixed(std::initializer_list<std::string_view> names) {
  Path p;
  p.reserve(names.size());
  for (std::string_view n : names) p.emplace_back(keys::intern(n));
  return p;
}


template <std::size_t N, std::size_t K, class Base>
std::array<paths::KeyPathTable, N> tables(Base&& base, const std::array<std::string_view, K>& names) {
  std::array<paths::KeyPathTable, N> t;
  for (std::size_t i = 0; i < N; ++i) t[i] = paths::keyPathTable(base(static_cast<int>(i)), names);
  return t;
}

// Table hit for an index in range and a listed key; else the parked on-demand path.
template <std::size_t N, class Make>
const Path& keyedOr(const std::array<paths::KeyPathTable, N>& t, int i, Seg key, Make&& make) {
  if (static_cast<unsigned>(i) < N)
    if (const Path* p = paths::findKeyPath(t[static_cast<unsigned>(i)], key)) return *p;
  return paths::scratch(make());
}

constexpr std::array<std::string_view, 15> kDeckKeys = {
    "live", "name",  "width", "height",     "masks",          "fx",          "mode",          "pick",
    "pickPos", "fadeSec", "card", "cardSelect", "cardTransition", "cardFadeSec", "paletteFadeSec"};
constexpr std::array<std::string_view, 5> kSwapOpKeys = {"serial", "kind", "layerA", "layerB", "deck"};
constexpr std::array<std::string_view, 3> kFlowItemKeys = {"mode", "active", "fadeSec"};
constexpr std::array<std::string_view, 4> kFlowDriveKeys = {"live", "from", "to", "mix"};
constexpr std::array<std::string_view, 3> kEffectEntryKeys = {"effect", "amount", "character"};

}  // namespace

#define OVRAK_FIXED_PATH(fn, ...)                 \
  const Path& fn() {                              \
    static const Path p = fixed({__VA_ARGS__});   \
    return p;                                     \
  }
OVRAK_FIXED_PATH(cardCutPath, "compositor", "cardCut")
OVRAK_FIXED_PATH(activeDeckPath, "compositor", "activeDeck")
OVRAK_FIXED_PATH(activePath, "compositor", "active")
OVRAK_FIXED_PATH(swapOpsHeadPath, "engine", "swapOps", "head")
OVRAK_FIXED_PATH(flowCutPath, "flow", "cut")
OVRAK_FIXED_PATH(uiSelectionIndexPath, "ui", "selectionIndex")
OVRAK_FIXED_PATH(uiSelectionKindPath, "ui", "selectionKind")
OVRAK_FIXED_PATH(uiSelectionSpanPath, "ui", "selectionSpan")
OVRAK_FIXED_PATH(tempoSourcePath, "tempo", "source")
OVRAK_FIXED_PATH(workbenchGenerationPath, "workbench", "generation")
OVRAK_FIXED_PATH(workbenchHeightPath, "workbench", "height")
OVRAK_FIXED_PATH(workbenchInputPath, "workbench", "input")
OVRAK_FIXED_PATH(workbenchParamsForPath, "workbench", "paramsFor")
OVRAK_FIXED_PATH(workbenchParamsPath, "workbench", "params")
OVRAK_FIXED_PATH(workbenchPluginPath, "workbench", "plugin")
OVRAK_FIXED_PATH(workbenchWidthPath, "workbench", "width")
OVRAK_FIXED_PATH(workbenchProbePath, "workbench", "probe")
OVRAK_FIXED_PATH(projectBackgroundPath, "project", "background")
#undef OVRAK_FIXED_PATH

const Path& deckKeyPath(int deck, Seg key) {
  static const auto t = tables<8>(deckPath, kDeckKeys);
  return keyedOr(t, deck, key, [&] { return paths::withSeg(deckPath(deck), key); });
}

namespace {

const Path& deckListedKey(int deck, const char* key) { return deckKeyPath(deck, Seg(keys::intern(key))); }

}  // namespace

const Path& deckLivePath(int deck) { return deckListedKey(deck, "live"); }
const Path& deckMasksPath(int deck) { return deckListedKey(deck, "masks"); }
const Path& deckWidthPath(int deck) { return deckListedKey(deck, "width"); }
const Path& deckHeightPath(int deck) { return deckListedKey(deck, "height"); }

namespace {

Path makeDeckDebugPath(int deck) { return paths::parse("debug/decks/" + std::to_string(deck)); }

std::array<Path, 7> makeDeckDebugStats(int deck) {
  static constexpr std::array<const char*, 7> kStats = {"contentLive", "maskLive",    "delayedInputs", "previewMs",
                                                        "passes",      "effectsLive", "effectsMs"};
  std::array<Path, 7> out;
  const Path base = makeDeckDebugPath(deck);
  for (std::size_t i = 0; i < kStats.size(); ++i) out[i] = paths::withSeg(base, Seg(keys::intern(kStats[i])));
  return out;
}

}  // namespace

const Path& deckDebugPath(int deck) {
  static const std::array<Path, 8> table = [] {
    std::array<Path, 8> a;
    for (int d = 0; d < 8; ++d) a[std::size_t(d)] = makeDeckDebugPath(d);
    return a;
  }();
  if (static_cast<unsigned>(deck) < 8) return table[std::size_t(deck)];
  return paths::scratch(makeDeckDebugPath(deck));
}

const std::array<Path, 7>& deckDebugStatPaths(int deck) {
  static const std::array<std::array<Path, 7>, 8> table = [] {
    std::array<std::array<Path, 7>, 8> a;
    for (int d = 0; d < 8; ++d) a[std::size_t(d)] = makeDeckDebugStats(d);
    return a;
  }();
  if (static_cast<unsigned>(deck) < 8) return table[std::size_t(deck)];
  thread_local std::array<Path, 7> other;  // parked like the scratch path: valid until this thread's next call
  other = makeDeckDebugStats(deck);
  return other;
}

const Path& swapOpKeyPath(int index, Seg key) {
  static const auto t = tables<8>(swapOpPath, kSwapOpKeys);
  return keyedOr(t, index, key, [&] { return paths::withSeg(swapOpPath(index), key); });
}

const Path& flowItemKeyPath(int index, Seg key) {
  static const auto t = tables<8>(flowItemPath, kFlowItemKeys);
  return keyedOr(t, index, key, [&] { return paths::withSeg(flowItemPath(index), key); });
}

const Path& flowDrivePath(int index, Seg key) {
  static const Seg drive(keys::intern("drive"));
  static const auto t = tables<8>([](int i) { return paths::withSeg(flowItemPath(i), drive); }, kFlowDriveKeys);
  return keyedOr(t, index, key, [&] {
    Path p = paths::withSeg(flowItemPath(index), drive);
    p.push_back(key);
    return p;
  });
}

const Path& slotEffectKeyPath(int layerSlot, int item, Seg key) {
  static const auto t = tables<1024>([](int i) -> const Path& { return slotEffectPath(i / 4, i % 4); },
                                     kEffectEntryKeys);
  const bool inside = static_cast<unsigned>(layerSlot) < 256u && static_cast<unsigned>(item) < 4u;
  return keyedOr(t, inside ? layerSlot * 4 + item : -1, key,
                 [&] { return paths::withSeg(slotEffectPath(layerSlot, item), key); });
}

const Path& masterEffectKeyPath(int deck, int item, Seg key) {
  static const auto t = tables<32>([](int i) -> const Path& { return masterEffectPath(i / 4, i % 4); },
                                   kEffectEntryKeys);
  const bool inside = static_cast<unsigned>(deck) < 8u && static_cast<unsigned>(item) < 4u;
  return keyedOr(t, inside ? deck * 4 + item : -1, key,
                 [&] { return paths::withSeg(masterEffectPath(deck, item), key); });
}

const Path& effectsEnabledPath(int target) { return compositorEffectEnabledPath(target); }

}  // namespace ovrak::schema
