// The working tree: the published tree copied incrementally, with every bind
// and position proxy resolved into a plain value.
#include <algorithm>
#include <chrono>

#include "ovrak/KeyCatalog.h"
#include "ovrak/SchemaPaths.h"
#include "ovrak/SeamFlows.h"
#include "ovrak/engine/EngineBridge.h"
#include "ovrak/schema/BridgePaths.h"

namespace ovrak::engine {

namespace {

using Clock = std::chrono::steady_clock;

float resolveMsBetween(Clock::time_point a, Clock::time_point b) {
  return float(std::chrono::duration_cast<std::chrono::nanoseconds>(b - a).count()) / 1e6f;
}

Seg resolveKey(const char* text) { return Seg(keys::intern(text)); }

bool resolveHasBinds(const Property& p) {
  std::uint32_t any = 0;
  for (PathId id : p.binds) any |= id.value;
  return any != 0;
}

const Property* resolvePropOf(const StateNode* n, Seg key) { return n ? n->prop(key.key) : nullptr; }
Property* resolvePropOf(StateNode* n, Seg key) { return n ? n->prop(key.key) : nullptr; }
const StateNode* resolveChildOf(const StateNode* n, Seg key) { return n ? n->child(key.key) : nullptr; }
StateNode* resolveChildOf(StateNode* n, Seg key) { return n ? n->child(key.key) : nullptr; }

// What resolving reads of a property; its text stays behind (no allocation).
Property resolvable(const Property& p) {
  Property c;
  c.type = p.type;
  c.fval = p.fval;
  c.minValue = p.minValue;
  c.maxValue = p.maxValue;
  c.optionNames = p.optionNames;
  c.scale = p.scale;
  c.bindMin = p.bindMin;
  c.bindMax = p.bindMax;
  c.bindThreshold = p.bindThreshold;
  c.binds = p.binds;
  return c;
}

void invalidate(StateTree& tree, PathView base, std::initializer_list<Seg> more) {
  thread_local Path scratch;
  scratch.assign(base.begin(), base.end());
  scratch.insert(scratch.end(), more.begin(), more.end());
  tree.invalidateSync(scratch);
}

}  // namespace

bool EngineBridge::mergeBinds(const BindResolver& resolver, const StateTree& tree, Property* target,
                              const Property* source0, const Property* source1) {
  if (!target) return false;
  Property merged = resolvable(*target);
  const Property* filler = nullptr;
  for (const Property* s : {source0, source1}) {
    if (!s || !resolveHasBinds(*s)) continue;
    bool filled = false;
    for (int c = 0; c < kBindSlots; ++c) {
      if (!merged.binds[std::size_t(c)] && s->binds[std::size_t(c)]) {
        merged.binds[std::size_t(c)] = s->binds[std::size_t(c)];
        filled = true;
      }
    }
    if (filled && !filler) filler = s;
  }
  if (!filler) return false;
  if (!resolveHasBinds(*target)) {
    merged.bindMin = filler->bindMin;
    merged.bindMax = filler->bindMax;
    merged.bindThreshold = filler->bindThreshold;
  }
  target->fval = resolver.resolve(tree, merged).value;
  target->binds = {};
  return true;
}

void EngineBridge::bakeProp(const BindResolver& resolver, const StateTree& tree, Property& prop) {
  const BoundValue v = resolver.resolve(tree, prop);
  if (prop.type == PropType::Trigger)
    prop.gate = v.resolved && v.value >= 0.5f;  // low and unresolved both read as an open gate
  else
    prop.fval = v.value;
  prop.binds = {};
}

bool EngineBridge::bakeBinds(const BindResolver& resolver, const StateTree& tree, StateNode& node) {
  if (!(node.flags & kNodeBoundBelow)) return false;
  bool baked = false;
  if (node.flags & kNodeBound) {
    for (auto& [key, p] : node.props) {
      if (!resolveHasBinds(p)) continue;
      bakeProp(resolver, tree, p);
      baked = true;
    }
  }
  for (auto& [key, child] : node.children)
    if (bakeBinds(resolver, tree, child)) baked = true;
  if (baked) node.syncStamp = kSyncAgain;
  return baked;
}

void EngineBridge::collectBoundSources(BindResolver& res, std::vector<PathId>& bound, const StateNode& pub,
                                       StateNode& work, PathId id) {
  if (!(work.flags & (kNodeLiveBelow | kNodeBoundBelow))) return;
  constexpr int kValue = int(BindClass::Value);
  constexpr int kHard = int(BindClass::Hard);
  if (work.flags & (kNodeLive | kNodeBound)) {
    const std::size_t n = std::min(pub.props.size(), work.props.size());
    for (std::size_t i = 0; i < n; ++i) {
      const Property& p = pub.props[i].second;
      if (p.binds[kValue]) bound.push_back(p.binds[kValue]);
      if (p.binds[kHard]) bound.push_back(p.binds[kHard]);
      if (p.signal || p.engineOut) {
        Property& w = work.props[i].second;
        w.fval = p.fval;
        if (p.type == PropType::Text && w.sval != p.sval) w.sval = p.sval;
        if (p.signal) res.note(PathId::child(id, pub.props[i].first), p);
      }
    }
  }
  const std::size_t n = std::min(pub.children.size(), work.children.size());
  for (std::size_t i = 0; i < n; ++i) {
    StateNode& wc = work.children[i].second;
    if (wc.flags & (kNodeLiveBelow | kNodeBoundBelow))
      collectBoundSources(res, bound, pub.children[i].second, wc, PathId::child(id, pub.children[i].first));
  }
}

void EngineBridge::applyRackBinds(const BindResolver& res, StateTree& working, const StateNode* proxyRack, StateNode* targetRack,
                                  PathView owner, std::initializer_list<Seg> suffix) {
  const StateNode* proxySlots = resolveChildOf(proxyRack, keys::slots());
  StateNode* targetSlots = resolveChildOf(targetRack, keys::slots());
  if (!proxySlots || !targetSlots) return;
  for (auto& [key, slot] : targetSlots->children) {
    const StateNode* proxy = proxySlots->child(key);
    if (!proxy) continue;
    const bool a = mergeBinds(res, working, resolvePropOf(&slot, keys::bypass()), resolvePropOf(proxy, keys::bypass()), nullptr);
    const bool b = mergeBinds(res, working, resolvePropOf(&slot, keys::mix()), resolvePropOf(proxy, keys::mix()), nullptr);
    if (a || b) {
      thread_local Path p;
      p.assign(owner.begin(), owner.end());
      p.insert(p.end(), suffix.begin(), suffix.end());
      p.push_back(keys::slots());
      p.push_back(Seg(key));
      working.invalidateSync(p);
    }
  }
}

bool EngineBridge::applyPositionBinds(const BindResolver& res, StateTree& working, const DeckFacts& facts, std::int32_t& active,
                                      Property*& pick) {
  static const Seg kBlendMode = resolveKey("blendMode");
  static const Seg kPaletteMode = keys::paletteMode();
  static const Seg kPaletteAmount = keys::paletteAmount();
  static const Seg kPickPos = keys::pickPos();
  static const Seg kAmount = keys::amount();
  static const Seg kCharacter = keys::character();
  static const std::array<Seg, 6> kLayerKeys = {keys::opacity(), kBlendMode,   keys::hue(),
                                                keys::saturation(), kPaletteMode, kPaletteAmount};
  static const std::array<Seg, 4> kMasterKeys = {keys::hue(), keys::saturation(), kPaletteMode, kPaletteAmount};
  static const std::array<Seg, 3> kDeckSettingKeys = {keys::fadeSec(), keys::cardTransition(), keys::cardFadeSec()};

  active = -1;
  pick = nullptr;
  if (Property* ad = working.findProp(schema::activeDeckPath())) {
    float v = ad->fval;
    if (resolveHasBinds(*ad)) {
      const BoundValue r = res.resolve(working, *ad);
      if (r.resolved) v = r.value;
    }
    const int d = std::clamp(schema::roundedValue(v), 0, 7);
    active = (*facts.deckLive)[std::size_t(d)] ? d : -1;
  }
  StateNode* A = active >= 0 ? working.findNode(schema::activePath()) : nullptr;
  const StateNode* Apos = resolveChildOf(A, keys::pos());

  for (int d = 0; d < 8; ++d) {
    if (!(*facts.deckLive)[std::size_t(d)]) continue;
    StateNode* deck = working.findNode(schema::deckPath(d));
    const StateNode* P = resolveChildOf(deck, keys::pos());
    const StateNode* Q = d == active ? Apos : nullptr;
    if (!P && !Q) continue;
    const int count = (*facts.layerCounts)[0][std::size_t(d)];
    for (int n = 0; n < count && n < 16; ++n) {
      if (!(*facts.occupancy)[0][std::size_t(d)][std::size_t(n)]) continue;
      const int layerId = d * 16 + n;
      const Path& lpath = schema::slotPath(layerId);
      StateNode* L = working.findNode(lpath);
      if (!L) continue;
      const StateNode* p = resolveChildOf(P, Seg(keys::index(n)));
      const StateNode* q = resolveChildOf(Q, Seg(keys::index(n)));
      if (!p && !q) continue;
      bool merged = false;
      for (Seg k : kLayerKeys) merged |= mergeBinds(res, working, resolvePropOf(L, k), resolvePropOf(p, k), resolvePropOf(q, k));
      if (merged) working.invalidateSync(lpath);
      for (Seg part : {keys::content(), keys::mask()}) {
        if (mergeBinds(res, working, resolvePropOf(resolveChildOf(L, part), keys::opacity()),
                       resolvePropOf(resolveChildOf(p, part), keys::opacity()), resolvePropOf(resolveChildOf(q, part), keys::opacity())))
          invalidate(working, lpath, {part});
      }
      if (q) {
        for (Seg part : {keys::content(), keys::mask()})
          applyRackBinds(res, working, resolveChildOf(resolveChildOf(q, part), keys::effects()),
                         resolveChildOf(resolveChildOf(L, part), keys::effects()), lpath, {part, keys::effects()});
        applyRackBinds(res, working, resolveChildOf(q, keys::effects()), resolveChildOf(L, keys::effects()), lpath, {keys::effects()});
        if (mergeBinds(res, working, resolvePropOf(resolveChildOf(L, keys::effects()), keys::enabled()),
                       resolvePropOf(resolveChildOf(q, keys::effects()), keys::enabled()), nullptr))
          invalidate(working, lpath, {keys::effects()});
      }
      StateNode* Lfx = resolveChildOf(L, keys::fx());
      const StateNode* pfx = resolveChildOf(p, keys::fx());
      const StateNode* qfx = resolveChildOf(q, keys::fx());
      for (int i = 0; i < 4 && Lfx; ++i) {
        const Seg ik(keys::index(i));
        StateNode* entry = resolveChildOf(Lfx, ik);
        bool m = mergeBinds(res, working, resolvePropOf(entry, kAmount), resolvePropOf(resolveChildOf(pfx, ik), kAmount),
                            resolvePropOf(resolveChildOf(qfx, ik), kAmount));
        m |= mergeBinds(res, working, resolvePropOf(entry, kCharacter), resolvePropOf(resolveChildOf(pfx, ik), kCharacter),
                        resolvePropOf(resolveChildOf(qfx, ik), kCharacter));
        if (m) invalidate(working, lpath, {keys::fx(), ik});
      }
    }
  }

  if (active >= 0) {
    const Path& dpath = schema::deckPath(active);
    StateNode* D = working.findNode(dpath);
    if (D && A) {
      bool merged = false;
      for (Seg k : kDeckSettingKeys) merged |= mergeBinds(res, working, resolvePropOf(D, k), resolvePropOf(A, k), nullptr);
      StateNode* Dm = resolveChildOf(D, keys::master());
      const StateNode* Am = resolveChildOf(A, keys::master());
      if (Dm && Am) {
        bool mm = false;
        for (Seg k : kMasterKeys) mm |= mergeBinds(res, working, resolvePropOf(Dm, k), resolvePropOf(Am, k), nullptr);
        if (mm) invalidate(working, dpath, {keys::master()});
        StateNode* Dfx = resolveChildOf(Dm, keys::fx());
        const StateNode* Afx = resolveChildOf(Am, keys::fx());
        for (int i = 0; i < 4 && Dfx; ++i) {
          const Seg ik(keys::index(i));
          StateNode* entry = resolveChildOf(Dfx, ik);
          bool m = mergeBinds(res, working, resolvePropOf(entry, kAmount), resolvePropOf(resolveChildOf(Afx, ik), kAmount), nullptr);
          m |= mergeBinds(res, working, resolvePropOf(entry, kCharacter), resolvePropOf(resolveChildOf(Afx, ik), kCharacter),
                          nullptr);
          if (m) invalidate(working, dpath, {keys::master(), keys::fx(), ik});
        }
        applyRackBinds(res, working, resolveChildOf(Am, keys::effects()), resolveChildOf(Dm, keys::effects()), dpath,
                       {keys::master(), keys::effects()});
      }
      bool copied = false;
      Property* dPick = resolvePropOf(D, keys::pick());
      Property* dPickPos = resolvePropOf(D, kPickPos);
      if (dPick && dPickPos && !resolveHasBinds(*dPick) && !resolveHasBinds(*dPickPos)) {
        const Property* aPick = resolvePropOf(A, keys::pick());
        const Property* aPickPos = resolvePropOf(A, kPickPos);
        const Property* from = aPick && resolveHasBinds(*aPick) ? aPick : (aPickPos && resolveHasBinds(*aPickPos) ? aPickPos : nullptr);
        if (from) {
          Property* to = from == aPick ? dPick : dPickPos;
          to->binds = from->binds;
          to->bindMin = from->bindMin;
          to->bindMax = from->bindMax;
          to->bindThreshold = from->bindThreshold;
          pick = to;
          copied = true;
        }
      }
      if (merged || copied) working.invalidateSync(dpath);
    }
  }

  // A bound "pickPos" picks a layer by position unless "pick" is bound itself.
  for (int d = 0; d < 8; ++d) {
    if (!(*facts.deckLive)[std::size_t(d)]) continue;
    for (int side = 0; side < 2; ++side) {
      if (side == 1 && !(*facts.hasPreview)[std::size_t(d)]) continue;
      const int c = (*facts.layerCounts)[std::size_t(side)][std::size_t(d)];
      if (c <= 0) continue;
      const Path& npath = side == 0 ? schema::deckPath(d) : schema::deckPreviewPath(d);
      StateNode* node = working.findNode(npath);
      Property* pp = resolvePropOf(node, kPickPos);
      Property* pk = resolvePropOf(node, keys::pick());
      if (!pp || !pk || !resolveHasBinds(*pp) || resolveHasBinds(*pk)) continue;
      const BoundValue r = res.resolve(working, *pp);
      pk->fval = float(std::clamp(schema::roundedValue(r.value), 0, c - 1));
      working.invalidateSync(npath);
    }
  }
  return true;
}

EngineBridge::ResolveResult EngineBridge::resolveWorkTree(const StateTree& published, StateTree& working,
                                                          BindResolver& resolver, const DeckFacts& facts,
                                                          std::vector<PathId>& bound) {
  ResolveResult result;
  const Clock::time_point t0 = Clock::now();
  refreshEngineTree(published, working);
  const Clock::time_point t1 = Clock::now();
  result.ms[0] = resolveMsBetween(t0, t1);

  ++resolver.epoch;
  bound.clear();
  collectBoundSources(resolver, bound, published.root, working.root, PathId());
  for (PathId s : bound) {
    const BindResolver::Entry* e = resolver.find(s);
    if (e && e->seenEpoch == resolver.epoch) continue;
    if (const Property* p = working.findProp(PathId::entry(s).segs)) resolver.note(s, *p);
  }
  const Clock::time_point t2 = Clock::now();
  result.ms[1] = resolveMsBetween(t1, t2);

  Property* pick = nullptr;
  applyPositionBinds(resolver, working, facts, result.activeDeck, pick);
  if (pick && resolveHasBinds(*pick)) bakeProp(resolver, working, *pick);
  if (bakeBinds(resolver, working, working.root)) working.root.syncStamp = kSyncAgain;
  result.ms[2] = resolveMsBetween(t2, Clock::now());
  return result;
}

}  // namespace ovrak::engine
