#include "ovrak/schema/MirrorPaths.h"

#include <memory>

#include "ovrak/KeyCatalog.h"
#include "ovrak/SchemaPaths.h"
#include "ovrak/schema/BridgePaths.h"
#include "ovrak/schema/KeyPathTables.h"

namespace ovrak::paths {
namespace {

Seg mirrorIdx(int n) { return Seg(keys::index(n)); }
Seg mirrorPart(int part) { return part != 0 ? keys::mask() : keys::content(); }
bool mirrorInRange(int v, int n) { return static_cast<unsigned>(v) < static_cast<unsigned>(n); }

Path mirrorJoin(PathView base, std::initializer_list<Seg> tail) {
  Path p;
  p.reserve(base.size() + tail.size());
  p.assign(base.begin(), base.end());
  p.insert(p.end(), tail.begin(), tail.end());
  return p;
}

// The big caches live on the heap so that a thread's stack never holds them.
template <std::size_t N, class Make>
std::unique_ptr<const std::array<Path, N>> mirrorBuild(Make&& make) {
  auto t = std::make_unique<std::array<Path, N>>();
  for (std::size_t e = 0; e < N; ++e) (*t)[e] = make(static_cast<int>(e));
  return t;
}

template <std::size_t N, class Base, std::size_t K>
std::unique_ptr<const std::array<KeyPathTable, N>> mirrorTables(Base&& base,
                                                                 const std::array<std::string_view, K>& names) {
  auto t = std::make_unique<std::array<KeyPathTable, N>>();
  for (std::size_t e = 0; e < N; ++e) (*t)[e] = keyPathTable(base(static_cast<int>(e)), names);
  return t;
}

const Path& mirrorScratch(PathView base, std::initializer_list<Seg> tail) { return scratch(mirrorJoin(base, tail)); }

const Path& mirrorPick(const Path& base, Seg key) {
  return scratch(mirrorJoin(base, {key}));
}

}  // namespace

int effectSwitchIndex(Seg key) {
  if (key == keys::bypass()) return 0;
  if (key == keys::mix()) return 1;
  return -1;
}

const Path& decks() {
  static const Path p{keys::compositor(), keys::decks()};
  return p;
}

const Path& deckPosRoot(int d) {
  static const auto t = mirrorBuild<8>([](int e) { return mirrorJoin(decks(), {mirrorIdx(e), keys::pos()}); });
  if (mirrorInRange(d, 8)) return (*t)[d];
  return mirrorScratch(decks(), {mirrorIdx(d), keys::pos()});
}

const Path& deckPos(int d, int p) {
  static const auto t = mirrorBuild<128>([](int e) { return mirrorJoin(deckPosRoot(e / 16), {mirrorIdx(e % 16)}); });
  if (mirrorInRange(d, 8) && mirrorInRange(p, 16)) return (*t)[d * 16 + p];
  return mirrorScratch(deckPosRoot(d), {mirrorIdx(p)});
}

const Path& deckPosPartOpacity(int d, int p, int part) {
  static const auto t = mirrorBuild<256>(
      [](int e) { return mirrorJoin(deckPos(e / 32, (e / 2) % 16), {mirrorPart(e % 2), keys::opacity()}); });
  if (mirrorInRange(d, 8) && mirrorInRange(p, 16)) return (*t)[(d * 16 + p) * 2 + (part != 0)];
  return mirrorScratch(deckPos(d, p), {mirrorPart(part), keys::opacity()});
}

const Path& deckPosFx(int d, int p) {
  static const auto t = mirrorBuild<128>([](int e) { return mirrorJoin(deckPos(e / 16, e % 16), {keys::fx()}); });
  if (mirrorInRange(d, 8) && mirrorInRange(p, 16)) return (*t)[d * 16 + p];
  return mirrorScratch(deckPos(d, p), {keys::fx()});
}

const Path& deckPosFxItem(int d, int p, int i) {
  static const auto t =
      mirrorBuild<512>([](int e) { return mirrorJoin(deckPosFx(e / 64, (e / 4) % 16), {mirrorIdx(e % 4)}); });
  if (mirrorInRange(d, 8) && mirrorInRange(p, 16) && mirrorInRange(i, 4)) return (*t)[(d * 16 + p) * 4 + i];
  return mirrorScratch(deckPosFx(d, p), {mirrorIdx(i)});
}

const Path& deckPosKey(int d, int p, Seg key) {
  static const auto t = mirrorTables<128>([](int e) { return deckPos(e / 16, e % 16); }, kLayerValueKeys);
  if (mirrorInRange(d, 8) && mirrorInRange(p, 16))
    if (const Path* hit = findKeyPath((*t)[d * 16 + p], key)) return *hit;
  return mirrorPick(deckPos(d, p), key);
}

const Path& deckPosFxKey(int d, int p, int i, Seg key) {
  static const auto t =
      mirrorTables<512>([](int e) { return deckPosFxItem(e / 64, (e / 4) % 16, e % 4); }, kFxItemKeys);
  if (mirrorInRange(d, 8) && mirrorInRange(p, 16) && mirrorInRange(i, 4))
    if (const Path* hit = findKeyPath((*t)[(d * 16 + p) * 4 + i], key)) return *hit;
  return mirrorPick(deckPosFxItem(d, p, i), key);
}

const Path& deckPick(int d) { return schema::deckKeyPath(d, keys::pick()); }
const Path& deckPickPos(int d) { return schema::deckKeyPath(d, keys::pickPos()); }

const Path& deckCardPadSelect(int d, int pad) {
  static const auto t = mirrorBuild<256>([](int e) {
    return mirrorJoin(decks(), {mirrorIdx(e / 32), keys::cards(), keys::pads(), mirrorIdx(e % 32), keys::select()});
  });
  if (mirrorInRange(d, 8) && mirrorInRange(pad, 32)) return (*t)[d * 32 + pad];
  return mirrorScratch(decks(), {mirrorIdx(d), keys::cards(), keys::pads(), mirrorIdx(pad), keys::select()});
}

const Path& activeMaster() {
  static const Path p = mirrorJoin(schema::activePath(), {keys::master()});
  return p;
}

const Path& activeMasterKey(Seg key) {
  static const KeyPathTable t = keyPathTable(activeMaster(), kMasterColourMirrorKeys);
  if (const Path* hit = findKeyPath(t, key)) return *hit;
  return mirrorPick(activeMaster(), key);
}

const Path& activeMasterFx(int i) {
  static const auto t = mirrorBuild<4>([](int e) { return mirrorJoin(activeMaster(), {keys::fx(), mirrorIdx(e)}); });
  if (mirrorInRange(i, 4)) return (*t)[i];
  return mirrorScratch(activeMaster(), {keys::fx(), mirrorIdx(i)});
}

const Path& activeMasterFxKey(int i, Seg key) {
  static const auto t = mirrorTables<4>(activeMasterFx, kFxItemKeys);
  if (mirrorInRange(i, 4))
    if (const Path* hit = findKeyPath((*t)[i], key)) return *hit;
  return mirrorPick(activeMasterFx(i), key);
}

const Path& activeMasterEffectSwitch(int s, Seg key) {
  static const auto t = mirrorBuild<16>([](int e) {
    return mirrorJoin(activeMaster(),
                      {keys::effects(), keys::slots(), mirrorIdx(e / 2), e % 2 ? keys::mix() : keys::bypass()});
  });
  const int sw = effectSwitchIndex(key);
  if (mirrorInRange(s, 8) && sw >= 0) return (*t)[s * 2 + sw];
  return mirrorScratch(activeMaster(), {keys::effects(), keys::slots(), mirrorIdx(s), key});
}

const Path& activePosRoot() {
  static const Path p = mirrorJoin(schema::activePath(), {keys::pos()});
  return p;
}

const Path& activePos(int p) {
  static const auto t = mirrorBuild<16>([](int e) { return mirrorJoin(activePosRoot(), {mirrorIdx(e)}); });
  if (mirrorInRange(p, 16)) return (*t)[p];
  return mirrorScratch(activePosRoot(), {mirrorIdx(p)});
}

const Path& activePosKey(int p, Seg key) {
  static const auto t = mirrorTables<16>(activePos, kLayerValueKeys);
  if (mirrorInRange(p, 16))
    if (const Path* hit = findKeyPath((*t)[p], key)) return *hit;
  return mirrorPick(activePos(p), key);
}

const Path& activePosPartOpacity(int p, int part) {
  static const auto t =
      mirrorBuild<32>([](int e) { return mirrorJoin(activePos(e / 2), {mirrorPart(e % 2), keys::opacity()}); });
  if (mirrorInRange(p, 16)) return (*t)[p * 2 + (part != 0)];
  return mirrorScratch(activePos(p), {mirrorPart(part), keys::opacity()});
}

const Path& activePosFx(int p, int i) {
  static const auto t =
      mirrorBuild<64>([](int e) { return mirrorJoin(activePos(e / 4), {keys::fx(), mirrorIdx(e % 4)}); });
  if (mirrorInRange(p, 16) && mirrorInRange(i, 4)) return (*t)[p * 4 + i];
  return mirrorScratch(activePos(p), {keys::fx(), mirrorIdx(i)});
}

const Path& activePosFxKey(int p, int i, Seg key) {
  static const auto t = mirrorTables<64>([](int e) { return activePosFx(e / 4, e % 4); }, kFxItemKeys);
  if (mirrorInRange(p, 16) && mirrorInRange(i, 4))
    if (const Path* hit = findKeyPath((*t)[p * 4 + i], key)) return *hit;
  return mirrorPick(activePosFx(p, i), key);
}

namespace {
Path mirrorEffectSwitch(int p, int target, int s, Seg key) {
  if (target == 2) return mirrorJoin(activePos(p), {keys::effects(), keys::slots(), mirrorIdx(s), key});
  return mirrorJoin(activePos(p), {mirrorPart(target), keys::effects(), keys::slots(), mirrorIdx(s), key});
}
}  // namespace

const Path& activePosEffectSwitch(int p, int target, int s, Seg key) {
  static const auto t = mirrorBuild<768>([](int e) {
    return mirrorEffectSwitch(e / 48, (e / 16) % 3, (e / 2) % 8, e % 2 ? keys::mix() : keys::bypass());
  });
  const int sw = effectSwitchIndex(key);
  if (mirrorInRange(p, 16) && mirrorInRange(target, 3) && mirrorInRange(s, 8) && sw >= 0)
    return (*t)[p * 48 + target * 16 + s * 2 + sw];
  return scratch(mirrorEffectSwitch(p, target, s, key));
}

const Path& activePosEffectsEnabled(int p) {
  static const auto t =
      mirrorBuild<16>([](int e) { return mirrorJoin(activePos(e), {keys::effects(), keys::enabled()}); });
  if (mirrorInRange(p, 16)) return (*t)[p];
  return mirrorScratch(activePos(p), {keys::effects(), keys::enabled()});
}

const Path& activePick() {
  static const Path p = mirrorJoin(schema::activePath(), {keys::pick()});
  return p;
}

const Path& activePickPos() {
  static const Path p = mirrorJoin(schema::activePath(), {keys::pickPos()});
  return p;
}

const Path& activeCardPadSelect(int pad) {
  static const auto t = mirrorBuild<32>([](int e) {
    return mirrorJoin(schema::activePath(), {keys::cards(), keys::pads(), mirrorIdx(e), keys::select()});
  });
  if (mirrorInRange(pad, 32)) return (*t)[pad];
  return mirrorScratch(schema::activePath(), {keys::cards(), keys::pads(), mirrorIdx(pad), keys::select()});
}

const Path& activeTakeCommand() {
  static const Path p = mirrorJoin(schema::activePath(), {keys::cards(), keys::commands(), keys::take()});
  return p;
}

}  // namespace ovrak::paths
