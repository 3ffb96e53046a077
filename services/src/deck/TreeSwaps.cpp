#include "ovrak/services/TreeSwaps.h"

#include <iostream>
#include <string>
#include <utility>

#include "ovrak/Binds.h"
#include "ovrak/KeyCatalog.h"
#include "ovrak/SchemaPaths.h"
#include "ovrak/StateTree.h"
#include "ovrak/schema/DeckQueries.h"
#include "ovrak/services/LayerEdits.h"
#include "ovrak/services/SwapLog.h"

namespace ovrak::deck {

namespace {

constexpr BindClass kTreeSwapProtocolClasses[] = {BindClass::Midi, BindClass::Osc, BindClass::ArtNet};

const Seg& treeSwapFx() {
  static const Seg k{keys::intern("fx")};
  return k;
}

void treeSwapCollectNode(const StateNode& node, Path& at, std::vector<ProtocolBind>& out) {
  if (node.refFree()) return;  // no bind of any class below
  for (const auto& [key, p] : node.props)
    for (BindClass c : kTreeSwapProtocolClasses)
      if (const PathId src = p.binds[static_cast<std::size_t>(c)]) {
        Path path = at;
        path.push_back(Seg(key));
        out.push_back({std::move(path), static_cast<int>(c), src});
      }
  for (const auto& [key, child] : node.children) {
    at.push_back(Seg(key));
    treeSwapCollectNode(child, at, out);
    at.pop_back();
  }
}

void treeSwapClearNode(StateNode& node, bool& cleared) {
  if (node.refFree()) return;
  for (auto& [key, p] : node.props)
    for (BindClass c : kTreeSwapProtocolClasses) {
      PathId& slot = p.binds[static_cast<std::size_t>(c)];
      if (slot) {
        slot = PathId();
        cleared = true;
      }
    }
  for (auto& [key, child] : node.children) treeSwapClearNode(child, cleared);
}

bool treeSwapShared(const StateTree& tree, int generatorSlot) {
  Path p = schema::generatorSlotPath(generatorSlot);
  p.push_back(keys::shared());
  const Property* s = tree.findProp(p);
  return s && s->fval >= 0.5f;
}

void treeSwapRetarget(StateTree& tree, const PathRewrites& table) {
  std::vector<std::pair<Path, Path>> pairs;
  pairs.reserve(table.size());
  for (const PathRewrite& r : table) pairs.emplace_back(r.from, r.to);
  tree.retargetPaths(pairs);
}

void treeSwapDropShared(StateTree& tree, PathView layers) {
  StateNode* n = tree.findNode(layers);
  if (!n) return;
  Path at(layers.begin(), layers.end());
  for (auto& [l, layer] : n->children)
    for (Seg part : {keys::content(), keys::mask()})
      if (StateNode* g = layer.child(part.key))
        if (std::erase_if(g->props, [](const auto& p) { return p.first == keys::shared().key; }) > 0) {
          ++structureCount();
          at.push_back(Seg(l));
          at.push_back(part);
          tree.markPath(at, ++tree.version);
          at.resize(at.size() - 2);
        }
}

}  // namespace

std::vector<ProtocolBind> collectProtocolBinds(const StateTree& tree, const std::vector<Path>& paths) {
  std::vector<ProtocolBind> out;
  for (const Path& p : paths) {
    if (const StateNode* n = tree.findNode(p)) {
      Path at = p;
      treeSwapCollectNode(*n, at, out);
    } else if (const Property* prop = tree.findProp(p)) {
      for (BindClass c : kTreeSwapProtocolClasses)
        if (const PathId src = prop->binds[static_cast<std::size_t>(c)])
          out.push_back({p, static_cast<int>(c), src});
    }
  }
  return out;
}

void restoreProtocolBinds(StateTree& tree, const std::vector<Path>& paths, const std::vector<ProtocolBind>& saved) {
  for (const Path& p : paths) {
    bool cleared = false;
    if (StateNode* n = tree.findNode(p)) {
      treeSwapClearNode(*n, cleared);
      if (cleared) tree.touch(p);
    } else if (Property* prop = tree.findProp(p)) {
      for (BindClass c : kTreeSwapProtocolClasses)
        if (prop->binds[static_cast<std::size_t>(c)]) {
          prop->binds[static_cast<std::size_t>(c)] = PathId();
          cleared = true;
        }
      if (cleared) tree.touch(PathView(p).first(p.size() - 1));
    }
  }
  for (const ProtocolBind& b : saved) {
    const Property* prop = tree.findProp(b.path);
    if (prop && prop->bindable) tree.bindAs(b.path, b.source, static_cast<BindClass>(b.bindClass));
  }
}

bool swapProps(StateTree& tree, PathView a, PathView b) {
  Property* pa = tree.findProp(a);
  Property* pb = tree.findProp(b);
  if (!pa || !pb || pa == pb) return false;
  std::swap(*pa, *pb);
  tree.markPath(a.first(a.size() - 1), ++tree.version);
  tree.markPath(b.first(b.size() - 1), ++tree.version);
  return true;
}

bool swapBanks(StateTree& tree, int d) {
  if (d < 0 || d > 7 || !schema::deckHasLayers(tree, d) || !schema::hasPreviewSide(tree, d)) {
    std::cerr << "Bank swap ignored: deck " << d << " has no preview open" << std::endl;
    return false;
  }
  const Path& deck = schema::deckPath(d);
  const Path& preview = schema::deckPreviewPath(d);
  const Path layers0 = keyPath(deck, keys::layers()), layers1 = keyPath(preview, keys::layers());
  const Path master0 = keyPath(deck, keys::master()), master1 = keyPath(preview, keys::master());
  const Path pick0 = keyPath(deck, keys::pick()), pick1 = keyPath(preview, keys::pick());
  const Path pos0 = keyPath(deck, keys::pickPos()), pos1 = keyPath(preview, keys::pickPos());
  for (const Path* p : {&layers0, &layers1, &master0, &master1}) tree.ensureNode(*p);

  bool shared[32];
  for (int i = 0; i < 32; ++i) shared[i] = treeSwapShared(tree, 256 + d * 32 + i);
  const std::vector<Path> kept{layers0, layers1, master0, master1, pick0, pick1, pos0, pos1};
  const std::vector<ProtocolBind> binds = collectProtocolBinds(tree, kept);

  tree.swapNodes(layers0, layers1);
  tree.swapNodes(master0, master1);
  swapProps(tree, pick0, pick1);
  swapProps(tree, pos0, pos1);
  restoreProtocolBinds(tree, kept, binds);

  treeSwapDropShared(tree, layers0);
  for (int i = 0; i < 32; ++i) {
    const int g = 256 + d * 32 + i;
    const Path& slot = schema::generatorSlotPath(g);
    if (!tree.findNode(slot)) continue;
    Path p = slot;
    p.push_back(keys::shared());
    if (!tree.findProp(p)) tree.ensureProp(p, PropType::Bool);
    tree.setFloat(p, shared[i] ? 1.f : 0.f);
  }
  treeSwapRetarget(tree, bankRewrites(d));
  // The moved subtrees were stamped by the swaps, each changed node since by its own write.
  tree.markPath(deck, ++tree.version);
  tree.markPath(preview, ++tree.version);
  return true;
}

bool swapRow(StateTree& tree, int d, int r) {
  if (d < 0 || d > 7 || !schema::deckHasLayers(tree, d) || !schema::hasPreviewSide(tree, d)) {
    std::cerr << "Row swap ignored: deck " << d << " has no preview open" << std::endl;
    return false;
  }
  const int m = d * 16 + r, p = m + 128;
  if (r < 0 || r > 15 || !tree.findNode(schema::generatorSlotPath(2 * m)) ||
      !tree.findNode(schema::generatorSlotPath(2 * p))) {
    std::cerr << "Row swap ignored: deck " << d << " row " << r << " is not live in both banks" << std::endl;
    return false;
  }
  const bool shared = treeSwapShared(tree, 2 * p);
  const std::vector<Path> kept{schema::generatorSlotPath(2 * m), schema::generatorSlotPath(2 * p)};
  const std::vector<ProtocolBind> binds = collectProtocolBinds(tree, kept);
  tree.swapNodes(kept[0], kept[1]);
  restoreProtocolBinds(tree, kept, binds);
  if (StateNode* c = tree.findNode(kept[0]))
    if (std::erase_if(c->props, [](const auto& q) { return q.first == keys::shared().key; }) > 0)
      ++structureCount();
  Path sharedPath = kept[1];
  sharedPath.push_back(keys::shared());
  if (!tree.findProp(sharedPath)) tree.ensureProp(sharedPath, PropType::Bool);
  tree.setFloat(sharedPath, shared ? 1.f : 0.f);
  treeSwapRetarget(tree, rowRewrites(d, r));
  tree.touch(schema::slotPath(m));
  tree.touch(schema::slotPath(p));
  return true;
}

bool swapContent(StateTree& tree, int a, int b) {
  if (a == b || a < 0 || b < 0 || a > 255 || b > 255) return false;
  if (a / 128 != b / 128 || (a >= 128 && a / 16 != b / 16)) {
    std::cerr << "Content swap ignored: layer " << a << " <-> layer " << b << " crosses a bank" << std::endl;
    return false;
  }
  for (int s : {a, b}) {
    const StateNode* layer = tree.findNode(schema::slotPath(s));
    if (!layer || !layer->child(keys::content().key)) {
      std::cerr << "Content swap ignored: layer " << s << " does not exist" << std::endl;
      return false;
    }
  }
  const Seg parts[] = {keys::content(), keys::mask(), treeSwapFx(), keys::effects()};
  std::vector<Path> kept;
  for (int s : {a, b})
    for (Seg k : parts) kept.push_back(keyPath(schema::slotPath(s), k));
  const std::vector<ProtocolBind> binds = collectProtocolBinds(tree, kept);
  for (int i = 0; i < 4; ++i) {
    tree.ensureNode(kept[static_cast<std::size_t>(i)]);
    tree.ensureNode(kept[static_cast<std::size_t>(i + 4)]);
    tree.swapNodes(kept[static_cast<std::size_t>(i)], kept[static_cast<std::size_t>(i + 4)]);
  }
  restoreProtocolBinds(tree, kept, binds);
  treeSwapRetarget(tree, contentSwapRewrites(a, b));
  tree.touch(schema::slotPath(a));
  tree.touch(schema::slotPath(b));
  return true;
}

bool shiftLayerInTree(StateTree& tree, int from, int to) {
  const PathRewrites table = layerShiftRewrites(from, to);
  if (table.empty()) {
    if (from != to)
      std::cerr << "Layer shift ignored: layer " << from << " -> layer " << to << " is not one deck's one bank"
                << std::endl;
    return false;
  }
  const int dir = from < to ? 1 : -1;
  std::vector<Path> kept;
  for (int s = from;; s += dir) {
    if (!tree.findNode(schema::slotPath(s))) {
      std::cerr << "Layer shift ignored: layer " << s << " does not exist" << std::endl;
      return false;
    }
    kept.push_back(schema::slotPath(s));
    if (s == to) break;
  }
  const std::vector<ProtocolBind> binds = collectProtocolBinds(tree, kept);
  for (int s = from; s != to; s += dir) tree.swapNodes(schema::slotPath(s), schema::slotPath(s + dir));
  restoreProtocolBinds(tree, kept, binds);
  treeSwapRetarget(tree, table);
  for (const Path& p : kept) tree.touch(p);
  return true;
}

}  // namespace ovrak::deck
