#include "ovrak/services/SwapLog.h"

#include <cmath>
#include <string>

#include "ovrak/Events.h"
#include "ovrak/KeyCatalog.h"
#include "ovrak/SchemaPaths.h"
#include "ovrak/StateTree.h"
#include "ovrak/schema/BridgePaths.h"

namespace ovrak::deck {

namespace {

struct SwapOpKeys {
  Seg serial{keys::intern("serial")};
  Seg kind{keys::intern("kind")};
  Seg layerA{keys::intern("layerA")};
  Seg layerB{keys::intern("layerB")};
  Seg deck{keys::intern("deck")};
};

const SwapOpKeys& swapOpKeys() {
  static const SwapOpKeys k;
  return k;
}

int swapLogInt(const StateTree& tree, const Path& path) {
  const Property* p = tree.findProp(path);
  if (!p || !std::isfinite(p->fval)) return 0;
  return static_cast<int>(std::lround(p->fval));
}

// The other bank of a layer slot.
int otherBank(int l) { return (l % 128) + 128 * (1 - l / 128); }
int slotDeck(int l) { return (l % 128) / 16; }

// i = a goes to b; what lies after a up to b moves one back towards a.
int shifted(int i, int a, int b) {
  if (a == b) return i;
  if (i == a) return b;
  if (a < b && i > a && i <= b) return i - 1;
  if (a > b && i < a && i >= b) return i + 1;
  return i;
}

bool startsWith(PathView path, const Path& prefix) {
  if (prefix.size() > path.size()) return false;
  for (std::size_t i = 0; i < prefix.size(); ++i)
    if (!(path[i] == prefix[i])) return false;
  return true;
}

Path withKey(const Path& base, Seg key) {
  Path p = base;
  p.push_back(key);
  return p;
}

}  // namespace

SwapLog SwapLog::read(const StateTree& tree) {
  SwapLog log;
  log.head = swapLogInt(tree, schema::swapOpsHeadPath());
  if (log.head <= 0) {
    log.head = std::max(log.head, 0);
    return log;
  }
  const SwapOpKeys& k = swapOpKeys();
  for (int i = 0; i < kRing; ++i) {
    SwapOp& op = log.entries[static_cast<std::size_t>(i)];
    op.serial = swapLogInt(tree, schema::swapOpKeyPath(i, k.serial));
    op.kind = static_cast<SwapKind>(swapLogInt(tree, schema::swapOpKeyPath(i, k.kind)));
    op.layerA = swapLogInt(tree, schema::swapOpKeyPath(i, k.layerA));
    op.layerB = swapLogInt(tree, schema::swapOpKeyPath(i, k.layerB));
    op.deck = swapLogInt(tree, schema::swapOpKeyPath(i, k.deck));
  }
  return log;
}

int SwapLog::push(StateTree& tree, SwapOp op) {
  if (swapLogInt(tree, schema::swapOpsHeadPath()) > head) *this = read(tree);
  const int serial = head + 1;
  head = serial;
  op.serial = serial;
  const int i = serial % kRing;
  entries[static_cast<std::size_t>(i)] = op;
  const SwapOpKeys& k = swapOpKeys();
  tree.setFloat(schema::swapOpKeyPath(i, k.kind), static_cast<float>(op.kind));
  tree.setFloat(schema::swapOpKeyPath(i, k.layerA), static_cast<float>(op.layerA));
  tree.setFloat(schema::swapOpKeyPath(i, k.layerB), static_cast<float>(op.layerB));
  tree.setFloat(schema::swapOpKeyPath(i, k.deck), static_cast<float>(op.deck));
  tree.setFloat(schema::swapOpKeyPath(i, k.serial), static_cast<float>(serial));
  tree.setFloat(schema::swapOpsHeadPath(), static_cast<float>(serial));
  return serial;
}

template <class Fn>
void SwapLog::walk(int since, Fn&& fn) const {
  for (int t = std::max(since, 0) + 1; t <= head; ++t) {
    if (head - t >= kRing) continue;
    const SwapOp& op = entries[static_cast<std::size_t>(t % kRing)];
    if (op.serial == t) fn(op);
  }
}

int SwapLog::remapGeneratorSlot(int g, int since) const {
  if (g < 0) return g;
  int l = g / 2;
  const int part = g % 2;
  walk(since, [&](const SwapOp& op) {
    switch (op.kind) {
      case SwapKind::BankSwap:
        if (slotDeck(l) == op.deck) l = otherBank(l);
        break;
      case SwapKind::LayerShift: l = shifted(l, op.layerA, op.layerB); break;
      case SwapKind::EffectMove:
      case SwapKind::EffectSwap: break;
      case SwapKind::RowSwap:
        if (part == 0 && slotDeck(l) == op.deck && l % 16 == op.layerA) l = otherBank(l);
        break;
      default:
        if (l == op.layerA)
          l = op.layerB;
        else if (l == op.layerB)
          l = op.layerA;
    }
  });
  return l * 2 + part;
}

int SwapLog::remapEffectSlot(int x, int since) const {
  if (x < 0 || x > 6271) return x;
  int t = x / 8, i = x % 8;
  walk(since, [&](const SwapOp& op) {
    const bool master = t >= schema::kMasterTargetBase;
    const int l = master ? -1 : t / 3, p = master ? 0 : t % 3;
    switch (op.kind) {
      case SwapKind::BankSwap:
        if (master) {
          const int mb = (t - schema::kMasterTargetBase) / 8, md = (t - schema::kMasterTargetBase) % 8;
          if (md == op.deck) t = schema::kMasterTargetBase + (1 - mb) * 8 + md;
        } else if (slotDeck(l) == op.deck) {
          t = 3 * otherBank(l) + p;
        }
        break;
      case SwapKind::LayerShift:
        if (!master) t = 3 * shifted(l, op.layerA, op.layerB) + p;
        break;
      case SwapKind::EffectMove:
        if (t == op.deck) i = shifted(i, op.layerA, op.layerB);
        break;
      case SwapKind::EffectSwap: {
        int e = t * 8 + i;
        if (e == op.layerA)
          e = op.layerB;
        else if (e == op.layerB)
          e = op.layerA;
        t = e / 8;
        i = e % 8;
        break;
      }
      case SwapKind::RowSwap:
        if (!master && p == 0 && slotDeck(l) == op.deck && l % 16 == op.layerA) t = 3 * otherBank(l);
        break;
      default:
        if (master) break;
        if (l == op.layerA)
          t = 3 * op.layerB + p;
        else if (l == op.layerB)
          t = 3 * op.layerA + p;
    }
  });
  return t * 8 + i;
}

int SwapLog::remapRow(int deck, int row, int since) const {
  if (deck < 0 || deck > 7 || row < 0 || row > 15) return row;
  int v = deck * 16 + row;
  walk(since, [&](const SwapOp& op) {
    if (op.kind == SwapKind::LayerShift && op.layerA >= 0 && op.layerA < 128 && slotDeck(op.layerA) == deck)
      v = shifted(v, op.layerA, op.layerB);
  });
  return v % 16;
}

Path SwapLog::remapPath(PathView path, int since) const {
  Path out(path.begin(), path.end());
  walk(since, [&](const SwapOp& op) {
    PathRewrites table;
    switch (op.kind) {
      case SwapKind::ContentSwap: table = contentSwapRewrites(op.layerA, op.layerB); break;
      case SwapKind::BankSwap: table = bankRewrites(op.deck); break;
      case SwapKind::LayerShift: table = layerShiftRewrites(op.layerA, op.layerB); break;
      case SwapKind::RowSwap: table = rowRewrites(op.deck, op.layerA); break;
      default: break;
    }
    for (const PathRewrite& r : table) {
      if (!startsWith(out, r.from)) continue;
      Path next = r.to;
      next.insert(next.end(), out.begin() + static_cast<std::ptrdiff_t>(r.from.size()), out.end());
      out = std::move(next);
      break;
    }
  });
  return out;
}

void SwapLog::remapEvent(::EngineEvent& e) const {
  const int stamp = e.frame;
  if (stamp >= head) return;
  if (e.kind == kEngineRowFadeDone) e.row = remapRow(e.deck, e.row, stamp);
  if (e.slot >= 0) e.slot = e.isEffect ? remapEffectSlot(e.slot, stamp) : remapGeneratorSlot(e.slot, stamp);
  if (!e.path.empty()) e.path = remapPath(e.path, stamp);
}

bool SwapLog::rowSwappedSince(int deck, int row, int since) const {
  if (deck < 0 || deck > 7 || row < 0 || row > 15) return false;
  for (int t = std::max(since + 1, 1); t <= head; ++t) {
    if (head - t >= kRing) continue;
    const SwapOp& op = entries[static_cast<std::size_t>(t % kRing)];
    if (op.serial != t || op.kind != SwapKind::RowSwap || op.deck != deck) continue;
    if (remapRow(deck, op.layerA, t) == row) return true;
  }
  return false;
}

namespace {
int recordSwapOp(StateTree& tree, SwapKind kind, int a, int b, int deck) {
  SwapLog log = SwapLog::read(tree);
  return log.push(tree, SwapOp{0, kind, a, b, deck});
}
}  // namespace

int recordContentSwap(StateTree& tree, int a, int b) {
  return recordSwapOp(tree, SwapKind::ContentSwap, a, b, 0);
}
int recordBankSwap(StateTree& tree, int deck) { return recordSwapOp(tree, SwapKind::BankSwap, 0, 0, deck); }
int recordRowSwap(StateTree& tree, int deck, int row) { return recordSwapOp(tree, SwapKind::RowSwap, row, 0, deck); }
int recordLayerShift(StateTree& tree, int from, int to) {
  return recordSwapOp(tree, SwapKind::LayerShift, from, to, 0);
}
int recordEffectMove(StateTree& tree, int target, int from, int to) {
  return recordSwapOp(tree, SwapKind::EffectMove, from, to, target);
}
int recordEffectSwap(StateTree& tree, int a, int b) { return recordSwapOp(tree, SwapKind::EffectSwap, a, b, 0); }

PathRewrites contentSwapRewrites(int a, int b) {
  PathRewrites r;
  if (a < 0 || b < 0 || a > 255 || b > 255) return r;
  static const Seg fx{keys::intern("fx")};
  for (Seg key : {keys::content(), keys::mask(), fx, keys::effects()}) {
    r.push_back({withKey(schema::slotPath(a), key), withKey(schema::slotPath(b), key)});
    r.push_back({withKey(schema::slotPath(b), key), withKey(schema::slotPath(a), key)});
  }
  return r;
}

PathRewrites bankRewrites(int deck) {
  PathRewrites r;
  if (deck < 0 || deck > 7) return r;
  const Path main = withKey(schema::deckPath(deck), keys::layers());
  const Path preview = withKey(schema::deckPreviewPath(deck), keys::layers());
  r.push_back({main, preview});
  r.push_back({preview, main});
  const Path& masterMain = schema::deckMasterPath(deck);
  const Path masterPreview = withKey(schema::deckPreviewPath(deck), masterMain.back());
  r.push_back({masterMain, masterPreview});
  r.push_back({masterPreview, masterMain});
  return r;
}

PathRewrites layerShiftRewrites(int from, int to) {
  PathRewrites r;
  if (from == to || from < 0 || to < 0 || from > 255 || to > 255 || from / 16 != to / 16) return r;
  r.push_back({schema::slotPath(from), schema::slotPath(to)});
  const int dir = from < to ? 1 : -1;
  for (int c = from + dir;; c += dir) {
    r.push_back({schema::slotPath(c), schema::slotPath(c - dir)});
    if (c == to) break;
  }
  return r;
}

PathRewrites rowRewrites(int deck, int row) {
  PathRewrites r;
  if (deck < 0 || deck > 7 || row < 0 || row > 15) return r;
  const int l = deck * 16 + row;
  r.push_back({withKey(schema::slotPath(l), keys::content()), withKey(schema::slotPath(l + 128), keys::content())});
  r.push_back({withKey(schema::slotPath(l + 128), keys::content()), withKey(schema::slotPath(l), keys::content())});
  return r;
}

}  // namespace ovrak::deck
