#include "ovrak/services/SelectionNav.h"

#include <algorithm>
#include <array>
#include <cmath>

#include "ovrak/Binds.h"
#include "ovrak/KeyCatalog.h"
#include "ovrak/SchemaPaths.h"
#include "ovrak/StateTree.h"
#include "ovrak/schema/BridgePaths.h"
#include "ovrak/schema/DeckQueries.h"

namespace ovrak::deck {

namespace {

constexpr int kNavLastEffectSlot = 6271;

struct NavGrid {
  int deck = -1;
  int bank = 0;
  int rows = 0;                   // row 0 the master, rows 1..rows-1 layers
  std::array<int, 17> layer{};    // layer of each row (row 0 unused)
  std::array<bool, 4> columns{};  // content, mask, whole layer, effect rack
};

struct NavCell {
  int row = -1;
  int column = -1;
};

NavGrid navBuildGrid(const StateTree& tree, int deck) {
  NavGrid g;
  g.deck = deck;
  g.bank = schema::hasPreviewSide(tree, deck) ? 1 : 0;
  const schema::LayerOrder order = schema::layerOrder(tree, deck, g.bank);
  g.rows = 1;
  for (int i = order.count - 1; i >= 0; --i) g.layer[static_cast<std::size_t>(g.rows++)] = order.order[static_cast<std::size_t>(i)];
  const bool routing = schema::deckMode(tree, deck) == 1;
  g.columns = {true, !routing && schema::deckHasMasks(tree, deck), !routing, schema::deckFxOn(tree, deck)};
  return g;
}

int navRowOfLayer(const NavGrid& g, int layer) {
  for (int r = 1; r < g.rows; ++r)
    if (g.layer[static_cast<std::size_t>(r)] == layer) return r;
  return -1;
}

NavCell navMatchCell(const NavGrid& g, const Selection& s) {
  int deck = -1, bank = 0, column = -1, layer = -1;
  switch (s.kind) {
    case 0: deck = (s.index % 256) / 32, bank = s.index / 256, column = s.index % 2, layer = (s.index / 2) % 16; break;
    case 1:
    case 2: deck = (s.index % 128) / 16, bank = s.index / 128, column = s.kind == 1 ? 2 : 3, layer = s.index % 16; break;
    case 3: deck = s.index % 8, bank = s.index / 8; break;
    default: return {};
  }
  if (deck != g.deck || bank != g.bank) return {};
  if (s.kind == 3) return {0, 0};
  if (!g.columns[static_cast<std::size_t>(column)]) return {};
  const int row = navRowOfLayer(g, layer);
  return row < 0 ? NavCell{} : NavCell{row, column};
}

Selection navCellSelection(const NavGrid& g, NavCell c) {
  if (c.row == 0) return {3, g.bank * 8 + g.deck, 1};
  const int s = (g.bank * 8 + g.deck) * 16 + g.layer[static_cast<std::size_t>(c.row)];
  switch (c.column) {
    case 0: return {0, 2 * s, 1};
    case 1: return {0, 2 * s + 1, 1};
    case 2: return {1, s, 1};
    default: return {2, s, 1};
  }
}

// A selection of kinds 0..3 moved onto the same deck, layer and part in `bank`.
Selection navIntoBank(const Selection& s, int bank) {
  switch (s.kind) {
    case 0: return {0, bank * 256 + s.index % 256, 1};
    case 1:
    case 2: return {s.kind, bank * 128 + s.index % 128, 1};
    default: return {3, bank * 8 + s.index % 8, 1};
  }
}

int navDeckOf(const Selection& s) {
  switch (s.kind) {
    case 0: return (s.index % 256) / 32;
    case 1:
    case 2: return (s.index % 128) / 16;
    case 3: return s.index % 8;
    default: return -1;
  }
}

int navCellTarget(const Selection& s) {
  switch (s.kind) {
    case 0: return 3 * (s.index / 2) + s.index % 2;
    case 1: return 3 * s.index + 2;
    case 3: return 768 + s.index;
    default: return -1;
  }
}

bool navSame(const Selection& a, const Selection& b) {
  return a.kind == b.kind && a.index == b.index && a.span == b.span;
}

int navRounded(const Property* p) { return p && std::isfinite(p->fval) ? schema::roundedValue(p->fval) : 0; }

}  // namespace

std::string selectionLabel(const Selection& s) {
  if (s.kind == 5) return "Workbench";
  int deck = 0, bank = 0;
  switch (s.kind) {
    case 0: deck = (s.index % 256) / 32, bank = s.index / 256; break;
    case 1:
    case 2: deck = (s.index % 128) / 16, bank = s.index / 128; break;
    case 3: deck = s.index % 8, bank = s.index / 8; break;
    case 4: {
      const int t = s.index / 8;
      if (t >= 768) deck = (t - 768) % 8, bank = (t - 768) / 8;
      else deck = ((t / 3) % 128) / 16, bank = (t / 3) / 128;
      break;
    }
    default: break;
  }
  const std::string prefix = "Deck " + std::to_string(deck + 1) + " \u00b7 ";
  const std::string suffix = bank == 1 ? " (preview)" : "";
  switch (s.kind) {
    case 0:
      return prefix + "L" + std::to_string((s.index / 2) % 16 + 1) + (s.index % 2 ? " Mask" : " Content") + suffix;
    case 1: return prefix + "L" + std::to_string(s.index % 16 + 1) + " Layer" + suffix;
    case 2: return prefix + "L" + std::to_string(s.index % 16 + 1) + " FX" + suffix;
    case 3: return prefix + "Master" + suffix;
    case 4: {
      // The monitors' words for an effect, without their deck label.
      const int t = s.index / 8, p = s.index % 8;
      std::string rest = t >= 768 ? "Master FX " : "Layer " + std::to_string((t / 3) % 16 + 1) + " ";
      if (s.span > 1)
        rest += "Effects " + std::to_string(p + 1) + "\u2013" + std::to_string(p + s.span);
      else
        rest += "Effect " + std::to_string(p + 1);
      return prefix + rest + suffix;
    }
    default: return prefix;
  }
}

int effectCount(const StateTree& tree, int target) {
  if (target < 0 || target > 783) return 0;
  const Property* p = tree.findProp(schema::effectCountPath(target));
  if (!p || !std::isfinite(p->fval)) return 0;
  return std::clamp(schema::roundedValue(p->fval), 0, 8);
}

std::optional<Selection> effectHostOf(const Selection& s) {
  if (s.kind != 4 || s.index < 0 || s.index > kNavLastEffectSlot) return std::nullopt;
  const int t = s.index / 8;
  if (t >= 768) return Selection{3, t - 768, 1};
  const int slot = t / 3, part = t % 3;
  if (part == 2) return Selection{1, slot, 1};
  return Selection{0, 2 * slot + part, 1};
}

void rememberColumn(const Selection& s, std::uint8_t& column) {
  if (s.kind == 0) column = static_cast<std::uint8_t>(s.index % 2);
  else if (s.kind == 1) column = 2;
  else if (s.kind == 2) column = 3;
}

Selection navigateSelection(const StateTree& tree, const Selection& cur, NavDir dir, int activeDeck,
                            std::uint8_t& column) {
  if (activeDeck < 0 || activeDeck > 7 || !schema::deckHasLayers(tree, activeDeck)) return cur;
  const NavGrid g = navBuildGrid(tree, activeDeck);
  if (g.rows < 2) return cur;

  if (cur.kind == 4 && cur.index >= 0 && cur.index <= kNavLastEffectSlot) {
    const int t = cur.index / 8, pos = cur.index % 8, n = effectCount(tree, t);
    const std::optional<Selection> host = effectHostOf(cur);
    const NavCell hostCell = host ? navMatchCell(g, *host) : NavCell{};
    if (pos < n && hostCell.row >= 0) {
      const int span = std::clamp(cur.span, 1, n - pos);
      switch (dir) {
        case NavDir::up: return pos > 0 ? Selection{4, t * 8 + pos - 1, 1} : cur;
        case NavDir::down: return pos + span < n ? Selection{4, t * 8 + pos + span, 1} : cur;
        case NavDir::out: return navCellSelection(g, hostCell);
        default: return cur;
      }
    }
  }

  const NavCell here = navMatchCell(g, cur);
  if (here.row < 0) {
    std::optional<Selection> base;
    if (cur.kind >= 0 && cur.kind <= 3) base = cur;
    else if (cur.kind == 4) base = effectHostOf(cur);
    if (!base || navDeckOf(*base) != g.deck) return navCellSelection(g, {1, 0});
    const NavCell moved = navMatchCell(g, navIntoBank(*base, g.bank));
    return navCellSelection(g, moved.row < 0 ? NavCell{1, 0} : moved);
  }

  NavCell next = here;
  switch (dir) {
    case NavDir::left:
    case NavDir::right: {
      if (here.row == 0) return cur;
      const int step = dir == NavDir::left ? -1 : 1;
      int c = here.column + step;
      while (c >= 0 && c <= 3 && !g.columns[static_cast<std::size_t>(c)]) c += step;
      if (c < 0 || c > 3) return cur;
      next.column = c;
      break;
    }
    case NavDir::up:
      if (here.row == 0) return cur;
      if (here.row == 1) column = static_cast<std::uint8_t>(here.column);
      next.row = here.row - 1;
      if (next.row == 0) next.column = 0;
      break;
    case NavDir::down:
      if (here.row == g.rows - 1) return cur;
      next.row = here.row + 1;
      if (here.row == 0) {
        int c = std::min<int>(column, 3);
        while (c > 0 && !g.columns[static_cast<std::size_t>(c)]) --c;
        next.column = c;
      }
      break;
    case NavDir::in: {
      const int t = navCellTarget(cur);
      if (t < 0 || effectCount(tree, t) < 1) return cur;
      return {4, t * 8, 1};
    }
    case NavDir::out: return cur;
  }
  return navCellSelection(g, next);
}

ResolvedSelection resolveSelection(const StateTree& tree, int kind, int index) {
  ResolvedSelection r;
  auto occupied = [&](int slot) {
    return schema::layerOccupancy(tree, (slot % 128) / 16, slot / 128)[static_cast<std::size_t>(slot % 16)];
  };
  switch (kind) {
    case 0:
      if (index < 0 || index > 511) return r;
      r.deck = (index % 256) / 32, r.bank = index / 256, r.exists = occupied(index / 2);
      return r;
    case 1:
    case 2:
      if (index < 0 || index > 255) return r;
      r.deck = (index % 128) / 16, r.bank = index / 128, r.exists = occupied(index);
      return r;
    case 3:
      if (index < 0 || index > 15) return r;
      r.deck = index % 8, r.bank = index / 8, r.exists = schema::hasSide(tree, r.deck, r.bank);
      return r;
    case 4: {
      if (index < 0 || index > kNavLastEffectSlot) return r;
      const int t = index / 8;
      if (t >= 768) r.deck = (t - 768) % 8, r.bank = (t - 768) / 8;
      else r.deck = ((t / 3) % 128) / 16, r.bank = (t / 3) / 128;
      r.exists = schema::hasSide(tree, r.deck, r.bank);
      return r;
    }
    case 5: {
      const Property* p = tree.findProp(schema::workbenchPluginPath());
      r.exists = p && !p->sval.empty();
      return r;
    }
    default: return r;
  }
}

bool repairSelection(StateTree& tree) {
  const Property* kp = tree.findProp(schema::uiSelectionKindPath());
  const Property* ip = tree.findProp(schema::uiSelectionIndexPath());
  if (!kp || !ip) return false;
  const int kind0 = navRounded(kp), index0 = navRounded(ip);
  int kind = kind0, index = index0;
  ResolvedSelection r = resolveSelection(tree, kind, index);
  if (!r.exists) {
    bool mapped = false;
    if (r.bank == 1) {
      int m = -1;
      switch (kind) {
        case 0: m = index % 256; break;
        case 1:
        case 2: m = index % 128; break;
        case 3: m = index % 8; break;
        case 4: {
          const int t = index / 8;
          m = t >= 768 ? (768 + (t - 768) % 8) * 8 + index % 8 : (3 * ((t / 3) % 128) + t % 3) * 8 + index % 8;
          break;
        }
        default: break;
      }
      if (m >= 0 && resolveSelection(tree, kind, m).exists) {
        index = m;
        mapped = true;
      }
    }
    if (!mapped) {
      int d = r.deck >= 0 && schema::deckHasLayers(tree, r.deck) ? r.deck : -1;
      for (int i = 0; i < 8 && d < 0; ++i)
        if (schema::deckHasLayers(tree, i)) d = i;
      if (d < 0) return false;
      kind = 0;
      index = d * 32 + schema::firstLayerSlot(tree, d) * 2;
    }
  }
  if (kind == 2 && !schema::deckFxOn(tree, (index % 128) / 16)) kind = 1;
  if (kind == 0 && index % 2 == 1 && !schema::deckHasMasks(tree, (index % 256) / 32)) index -= 1;
  bool wrote = false;
  if (kind != kind0) wrote |= tree.setFloat(schema::uiSelectionKindPath(), static_cast<float>(kind));
  if (index != index0) wrote |= tree.setFloat(schema::uiSelectionIndexPath(), static_cast<float>(index));
  return wrote;
}

bool followSelection(StateTree& tree, std::int32_t& lastDeck) {
  const Property* active = tree.findProp(schema::activeDeckPath());
  if (!active) return false;
  bool wrote = false;
  const Property* kp = tree.findProp(schema::uiSelectionKindPath());
  const Property* ip = tree.findProp(schema::uiSelectionIndexPath());
  if (kp && ip) {
    const ResolvedSelection r = resolveSelection(tree, navRounded(kp), navRounded(ip));
    if (r.exists && r.deck >= 0 && r.deck != lastDeck) {
      const bool known = lastDeck >= 0;
      lastDeck = r.deck;
      if (known && r.deck != navRounded(active))
        wrote |= tree.setFloat(schema::activeDeckPath(), static_cast<float>(r.deck));
    }
  }
  const int a = navRounded(tree.findProp(schema::activeDeckPath()));
  if (a < 0 || a > 7 || !schema::deckHasLayers(tree, a)) {
    for (int d = 0; d < 8; ++d)
      if (schema::deckHasLayers(tree, d)) {
        wrote |= tree.setFloat(schema::activeDeckPath(), static_cast<float>(d));
        break;
      }
  }
  return wrote;
}

int activeDeckValue(const StateTree& tree, BindResolver& binds) {
  const Property* p = tree.findProp(schema::activeDeckPath());
  if (!p) return -1;
  float v = p->fval;
  if (std::any_of(p->binds.begin(), p->binds.end(), [](PathId id) { return bool(id); })) {
    ++binds.epoch;
    binds.refresh(tree);
    const BoundValue b = binds.resolve(tree, *p);
    if (b.resolved) v = b.value;
  }
  if (!std::isfinite(v)) v = 0.f;
  return std::clamp(schema::roundedValue(v), 0, 7);
}

bool applyMoves(StateTree& tree, const NavDir* moves, std::size_t count, int activeDeck, std::uint8_t& column) {
  bool wrote = false;
  for (std::size_t i = 0; i < count; ++i) {
    const Selection cur = readSelection(tree);
    const Selection next = navigateSelection(tree, cur, moves[i], activeDeck, column);
    if (navSame(cur, next)) continue;
    if (next.kind != cur.kind) wrote |= tree.setFloat(schema::uiSelectionKindPath(), static_cast<float>(next.kind));
    if (next.index != cur.index)
      wrote |= tree.setFloat(schema::uiSelectionIndexPath(), static_cast<float>(next.index));
    if (const Property* sp = tree.findProp(schema::uiSelectionSpanPath())) {
      const float span = static_cast<float>(next.span < 2 ? 1 : next.span);
      if (sp->fval != span) wrote |= tree.setFloat(schema::uiSelectionSpanPath(), span);
    }
  }
  return wrote;
}

}  // namespace ovrak::deck
