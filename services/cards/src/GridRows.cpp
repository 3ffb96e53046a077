// A Grid deck's rows: row Take keys, slot columns, cells stored back into
// their cards, the preview side that stages cells and the landing of a row.
#include "ovrak/cards/GridRows.h"

#include <algorithm>
#include <cmath>
#include <iostream>
#include <string>

#include "ovrak/Binds.h"
#include "ovrak/GeneratorResolver.h"
#include "ovrak/History.h"
#include "ovrak/SchemaPaths.h"
#include "ovrak/StateTree.h"
#include "ovrak/TreeJson.h"
#include "ovrak/cards/CardRecord.h"
#include "ovrak/cards/DeckModes.h"
#include "ovrak/persistence/PathRemap.h"
#include "ovrak/schema/BridgePaths.h"
#include "ovrak/schema/DeckDeclare.h"
#include "ovrak/schema/DeckQueries.h"
#include "ovrak/services/SwapLog.h"
#include "ovrak/services/TreeSwaps.h"

namespace ovrak::cards {

namespace {

constexpr int kGridRowsMode = 2;
constexpr int kGridRowsSerialWrap = 1 << 20;

struct GridRowsKeys {
  Seg taking{keys::intern("taking")};
  Seg armSerial{keys::intern("armSerial")};
  Seg columnLevel{keys::intern("columnLevel")};
  Seg overrideSec{keys::intern("overrideSec")};
  Seg previewCell{keys::intern("previewCell")};
  Seg row{keys::intern("row")};
  Seg column{keys::intern("column")};
  Seg onAirId{keys::intern("onAirId")};
  Seg layers{keys::intern("layers")};
  Seg master{keys::intern("master")};
  Seg content{keys::intern("content")};
  KeyId contentKey = keys::intern("content");
  KeyId columnKey = keys::intern("column");
};

const GridRowsKeys& gridRowsKeys() {
  static const GridRowsKeys k;
  return k;
}

bool gridRowsInRange(int deck, int row) {
  return static_cast<unsigned>(deck) <= 7u && static_cast<unsigned>(row) <= 15u;
}

int gridRowsSlot(int deck, int row, int bank) { return bank * 128 + deck * 16 + row; }

void gridRowsSetIfPresent(StateTree& tree, PathView path, float v) {
  const Property* p = tree.findProp(path);
  if (p && (p->fval != v || std::isnan(p->fval))) tree.setFloat(path, v);
}

int gridRowsRounded(const StateTree& tree, PathView path, int fallback) {
  const Property* p = tree.findProp(path);
  return p && std::isfinite(p->fval) ? schema::roundedValue(p->fval) : fallback;
}

const Path& gridRowsPreviewCellPath(int deck, bool column) {
  static const auto table = [] {
    std::array<std::array<Path, 2>, 8> out;
    const GridRowsKeys& k = gridRowsKeys();
    for (int d = 0; d < 8; ++d)
      for (int c = 0; c < 2; ++c)
        out[std::size_t(d)][std::size_t(c)] =
            paths::withSeg(schema::cardsKeyPath(d, k.previewCell), c ? k.column : k.row);
    return out;
  }();
  return table[std::size_t(deck)][column ? 1 : 0];
}

const Path& gridRowsPreviewLayersPath(int deck) {
  static const auto table = [] {
    std::array<Path, 8> out;
    for (int d = 0; d < 8; ++d) out[std::size_t(d)] = paths::withSeg(schema::deckPreviewPath(d), gridRowsKeys().layers);
    return out;
  }();
  return table[std::size_t(deck)];
}

const Path& gridRowsPreviewMasterPath(int deck) {
  static const auto table = [] {
    std::array<Path, 8> out;
    for (int d = 0; d < 8; ++d) out[std::size_t(d)] = paths::withSeg(schema::deckPreviewPath(d), gridRowsKeys().master);
    return out;
  }();
  return table[std::size_t(deck)];
}

std::uint64_t gridRowsVersion(const StateTree& tree, PathView path) {
  const StateNode* n = tree.findNode(path);
  return n ? n->version : 0;
}

bool gridRowsSameBinds(const Property& a, const Property& b) {
  for (int c = 0; c < kBindSlots; ++c) {
    if (c == int(BindClass::Midi) || c == int(BindClass::Osc) || c == int(BindClass::ArtNet)) continue;
    if (!(a.binds[std::size_t(c)] == b.binds[std::size_t(c)])) return false;
  }
  return true;
}

bool gridRowsSameProp(const Property& a, const Property& b) {
  const bool text = a.type == PropType::Text;
  if (text ? a.sval != b.sval : !(a.fval == b.fval || (std::isnan(a.fval) && std::isnan(b.fval)))) return false;
  return a.bindMin == b.bindMin && a.bindMax == b.bindMax && a.bindThreshold == b.bindThreshold &&
         gridRowsSameBinds(a, b);
}

// Brings the prop at path in line with source: value, bind range and the binds
// that follow content (protocol binds stay with the position).
void gridRowsCopyProp(StateTree& tree, PathView path, const Property& source) {
  const Property* now = tree.findProp(path);
  if (!now) return;
  if (now->type == PropType::Text) {
    if (now->sval != source.sval) tree.setText(path, source.sval);
  } else if (!(now->fval == source.fval)) {
    tree.setFloat(path, source.fval);
  }
  Property* p = tree.findProp(path);
  bool changed = false;
  for (int c = 0; c < kBindSlots; ++c) {
    if (c == int(BindClass::Midi) || c == int(BindClass::Osc) || c == int(BindClass::ArtNet)) continue;
    if (!(p->binds[std::size_t(c)] == source.binds[std::size_t(c)])) {
      p->binds[std::size_t(c)] = source.binds[std::size_t(c)];
      changed = true;
    }
  }
  if (p->bindMin != source.bindMin || p->bindMax != source.bindMax || p->bindThreshold != source.bindThreshold) {
    p->bindMin = source.bindMin;
    p->bindMax = source.bindMax;
    p->bindThreshold = source.bindThreshold;
    changed = true;
  }
  if (changed) tree.touch(PathView(path.data(), path.size() - 1));
}

// Copies S's document into T when their compared forms differ.
bool gridRowsMirrorNode(StateTree& tree, const Path& s, const Path& t) {
  if (!tree.findNode(s) || !tree.findNode(t)) return false;
  const Json a = treejson::nodeJsonAt(tree, s);
  Json sa = a, sb = treejson::nodeJsonAt(tree, t);
  stripForCompare(sa);
  stripForCompare(sb);
  if (sa == sb) return false;
  assignSubtree(tree, t, a);
  return true;
}

}  // namespace

// ---- row Take keys

void armRowTake(StateTree& tree, int deck, int row, int columnLevel, float overrideSec) {
  if (!gridRowsInRange(deck, row)) return;
  const GridRowsKeys& k = gridRowsKeys();
  if (const Property* s = tree.findProp(schema::cardsRowKeyPath(deck, row, k.armSerial))) {
    const long long next = (static_cast<long long>(schema::roundedValue(s->fval)) + 1) % kGridRowsSerialWrap;
    tree.setFloat(schema::cardsRowKeyPath(deck, row, k.armSerial), static_cast<float>(next < 0 ? 0 : next));
  }
  gridRowsSetIfPresent(tree, schema::cardsRowKeyPath(deck, row, k.columnLevel), static_cast<float>(columnLevel));
  gridRowsSetIfPresent(tree, schema::cardsRowKeyPath(deck, row, k.overrideSec), overrideSec);
  gridRowsSetIfPresent(tree, schema::cardsRowKeyPath(deck, row, k.taking), 1.f);
}

void clearRowTake(StateTree& tree, int deck, int row) {
  if (!gridRowsInRange(deck, row)) return;
  const GridRowsKeys& k = gridRowsKeys();
  gridRowsSetIfPresent(tree, schema::cardsRowKeyPath(deck, row, k.taking), 0.f);
  gridRowsSetIfPresent(tree, schema::cardsRowKeyPath(deck, row, k.columnLevel), -1.f);
  gridRowsSetIfPresent(tree, schema::cardsRowKeyPath(deck, row, k.overrideSec), -1.f);
}

bool isRowTaking(const StateTree& tree, int deck, int row) {
  if (!gridRowsInRange(deck, row)) return false;
  const Property* p = tree.findProp(schema::cardsRowKeyPath(deck, row, gridRowsKeys().taking));
  return p && p->fval >= 0.5f;
}

bool anyRowTaking(const StateTree& tree, int deck) {
  for (int r = 0; r < 16; ++r)
    if (isRowTaking(tree, deck, r)) return true;
  return false;
}

bool cueParams(StateTree& tree, int deck, int layer) {
  if (!gridRowsInRange(deck, layer)) return false;
  const int g = 2 * gridRowsSlot(deck, layer, 0);
  if (!tree.findNode(schema::generatorSlotPath(g))) return false;
  const Property* plugin = tree.findProp(schema::generatorPluginPath(g));
  if (!plugin || !isClipPath(plugin->sval)) return false;
  const Path cue = schema::generatorParamPath(g, "ovrak.cue");
  const Property* trigger = tree.findProp(cue);
  return trigger && trigger->type == PropType::Trigger && tree.fire(cue);
}

bool anyRowTakeToColumn(const StateTree& tree, int deck) {
  for (int r = 0; r < 16; ++r)
    if (isRowTaking(tree, deck, r) &&
        gridRowsRounded(tree, schema::cardsRowKeyPath(deck, r, gridRowsKeys().columnLevel), -1) >= 0)
      return true;
  return false;
}

// ---- slots

bool cellHasGenerator(const StateTree& tree, int deck, int row, int bank) {
  return gridRowsInRange(deck, row) && static_cast<unsigned>(bank) <= 1u &&
         tree.findNode(schema::generatorSlotPath(2 * gridRowsSlot(deck, row, bank))) != nullptr;
}

int slotColumn(const StateTree& tree, int deck, int row, int bank) {
  if (!gridRowsInRange(deck, row) || static_cast<unsigned>(bank) > 1u) return -1;
  return gridRowsRounded(tree, schema::slotColumnPath(gridRowsSlot(deck, row, bank)), -1);
}

void setSlotColumn(StateTree& tree, int deck, int row, int bank, int column) {
  if (!gridRowsInRange(deck, row) || static_cast<unsigned>(bank) > 1u) return;
  gridRowsSetIfPresent(tree, schema::slotColumnPath(gridRowsSlot(deck, row, bank)), static_cast<float>(column));
}

int columnPosition(const StateTree& tree, int deck, int cardId) {
  if (cardId < 0 || static_cast<unsigned>(deck) > 7u) return -1;
  return indexOfCard(readCard(tree, deck), cardId);
}

// ---- cells

LayerContent columnCell(const StateTree& tree, int deck, int cardId, int row) {
  LayerContent out;
  out.modulators = Json();
  if (!gridRowsInRange(deck, row) || columnPosition(tree, deck, cardId) < 0) return out;
  schema::LayerDocs docs = schema::layerContentOf(columnContent(tree, deck, cardId), row);
  out.content = std::move(docs.doc);
  if (out.content.is_object()) out.content["name"] = "content";
  out.modulators = docs.modulators.is_null() ? Json::object() : std::move(docs.modulators);
  return out;
}

LayerContent rowCellContent(const StateTree& tree, int deck, int cardId, int row) {
  LayerContent out;
  out.content = schema::blankContent();
  if (cardId < 0) return out;
  LayerContent cell = columnCell(tree, deck, cardId, row);
  if (cell.content.is_object()) {
    out.content = std::move(cell.content);
    out.modulators = std::move(cell.modulators);
  }
  return out;
}

bool contentsMatch(const Json& a, const Json& b) {
  const bool fa = a.is_object() && schema::contentIsFilled(a), fb = b.is_object() && schema::contentIsFilled(b);
  if (fa != fb) return false;
  return !fa || schema::sameContent(a, b);
}

bool storeCell(StateTree& tree, int deck, int cardId, int row, const LayerContent& cell) {
  if (!gridRowsInRange(deck, row)) return false;
  const int p = columnPosition(tree, deck, cardId);
  if (p < 0) return false;
  const std::vector<CardRecord> list = readCard(tree, deck);
  const std::string& text = list[std::size_t(p)].state;
  Json doc = parseContent(text);
  if (!isFilledCard(doc)) doc = schema::gridContent();
  schema::setLayerContent(doc, row, cell.content, cell.modulators);
  const std::string now = contentText(doc);
  if (now == text) return false;
  tree.setText(cardKeyPath(deck, p, "state"), now);
  return true;
}

bool storeRowCell(StateTree& tree, int deck, int row, int bank) {
  if (!cellHasGenerator(tree, deck, row, bank)) return false;
  const int k = slotColumn(tree, deck, row, bank);
  if (k < 0) return false;
  if ((bank == 1 || schema::hasPreviewSide(tree, deck)) && cellHasGenerator(tree, deck, row, 1 - bank) &&
      slotColumn(tree, deck, row, 1 - bank) == k)
    return false;
  return storeCell(tree, deck, k, row, layerContentDoc(tree, deck, row, bank));
}

int cellPlayState(const StateTree& tree, int deck, int row, int cardId) {
  const bool onAir = cellHasGenerator(tree, deck, row, 0) && slotColumn(tree, deck, row, 0) == cardId;
  const bool inPreview = schema::hasPreviewSide(tree, deck) && cellHasGenerator(tree, deck, row, 1) &&
                         slotColumn(tree, deck, row, 1) == cardId;
  if (isRowTaking(tree, deck, row)) return onAir || inPreview ? 3 : 0;
  return onAir ? 2 : inPreview ? 1 : 0;
}

// ---- the Grid preview side

bool isGridPreview(const StateTree& tree, int deck) {
  return static_cast<unsigned>(deck) <= 7u && schema::deckMode(tree, deck) == kGridRowsMode &&
         schema::hasPreviewSide(tree, deck);
}

std::pair<int, int> previewCellOf(const StateTree& tree, int deck) {
  if (static_cast<unsigned>(deck) > 7u) return {-1, -1};
  const int row = gridRowsRounded(tree, gridRowsPreviewCellPath(deck, false), -1);
  if (row < 0) return {-1, -1};
  return {row, gridRowsRounded(tree, gridRowsPreviewCellPath(deck, true), -1)};
}

void setPreviewCell(StateTree& tree, int deck, int row, int column) {
  if (static_cast<unsigned>(deck) > 7u) return;
  const bool none = row < 0;
  gridRowsSetIfPresent(tree, gridRowsPreviewCellPath(deck, false), none ? -1.f : static_cast<float>(row));
  gridRowsSetIfPresent(tree, gridRowsPreviewCellPath(deck, true), none ? -1.f : static_cast<float>(column));
}

bool ensureGridPreview(StateTree& tree, int deck) {
  if (static_cast<unsigned>(deck) > 7u || !schema::deckHasLayers(tree, deck)) return false;
  if (schema::hasPreviewSide(tree, deck)) return true;
  schema::declarePick(tree, deck, std::max(schema::layerCount(tree, deck, 0), 1));
  for (int r = 0; r < 16; ++r) setSlotColumn(tree, deck, r, 1, -1);
  mirrorOnAir(tree, deck, nullptr);
  return true;
}

bool previewHoldsNothing(const StateTree& tree, int deck) {
  if (!schema::hasPreviewSide(tree, deck)) return true;
  if (previewId(tree, deck) >= 0 || previewCellOf(tree, deck).first >= 0 || anyRowTaking(tree, deck)) return false;
  for (int r = 0; r < 16; ++r) {
    if (!cellHasGenerator(tree, deck, r, 1)) continue;
    if (slotColumn(tree, deck, r, 1) >= 0) return false;
    const Json content = treejson::nodeJsonAt(tree, schema::generatorSlotPath(2 * gridRowsSlot(deck, r, 1)));
    if (schema::contentIsFilled(content)) return false;
  }
  return true;
}

bool dropEmptyPreview(StateTree& tree, int deck, History* history) {
  if (static_cast<unsigned>(deck) > 7u || !schema::hasPreviewSide(tree, deck) || !previewHoldsNothing(tree, deck))
    return false;
  schema::removePreviewSide(tree, deck);
  if (history) history->forgetUnder(schema::deckPreviewPath(deck));
  return true;
}

void clearPreviewLayer(StateTree& tree, int deck, int row, History* history) {
  if (!cellHasGenerator(tree, deck, row, 1)) return;
  setLayerContent(tree, deck, row, schema::blankContent(), 1);
  setSlotColumn(tree, deck, row, 1, -1);
  if (history) history->forgetUnder(schema::generatorSlotPath(2 * gridRowsSlot(deck, row, 1)));
}

int autoPreviewCell(const StateTree& tree, int deck, int row) {
  if (!schema::hasPreviewSide(tree, deck) || !cellHasGenerator(tree, deck, row, 1) || isRowTaking(tree, deck, row) ||
      previewId(tree, deck) >= 0)
    return -1;
  if (previewCellOf(tree, deck).first == row) return -1;
  return slotColumn(tree, deck, row, 1);
}

int fillGridCardStates(StateTree& tree, int deck) {
  if (static_cast<unsigned>(deck) > 7u || schema::deckMode(tree, deck) != kGridRowsMode) return 0;
  const std::vector<CardRecord> list = readCard(tree, deck);
  int n = 0;
  for (std::size_t i = 0; i < list.size(); ++i) {
    if (!list[i].state.empty()) continue;
    tree.setText(cardKeyPath(deck, static_cast<int>(i), "state"), contentText(columnContent(tree, deck, list[i].id)));
    ++n;
  }
  return n;
}

bool syncGridOnAir(StateTree& tree, int deck) {
  if (static_cast<unsigned>(deck) > 7u || schema::deckMode(tree, deck) != kGridRowsMode) return false;
  fillGridCardStates(tree, deck);
  int k = schema::commonLayerColumn(tree, deck);
  if (columnPosition(tree, deck, k) < 0) k = -1;
  const Path& path = schema::cardsKeyPath(deck, gridRowsKeys().onAirId);
  if (gridRowsRounded(tree, path, -1) == k) return false;
  if (!tree.findProp(path)) return false;
  tree.setFloat(path, static_cast<float>(k));
  return true;
}

// ---- selection

void setUiSelection(StateTree& tree, int kind, int index) {
  if (!tree.findProp(schema::uiSelectionKindPath()) || !tree.findProp(schema::uiSelectionIndexPath())) return;
  gridRowsSetIfPresent(tree, schema::uiSelectionKindPath(), static_cast<float>(kind));
  gridRowsSetIfPresent(tree, schema::uiSelectionIndexPath(), static_cast<float>(index));
  gridRowsSetIfPresent(tree, schema::uiSelectionSpanPath(), 1.f);
}

void selectPreviewSlot(StateTree& tree, int deck, int row) {
  if (gridRowsInRange(deck, row)) setUiSelection(tree, 0, 2 * gridRowsSlot(deck, row, 1));
}

bool selectionFollowsLanding(StateTree& tree, int deck, int row) {
  if (!gridRowsInRange(deck, row)) return false;
  const Property* kind = tree.findProp(schema::uiSelectionKindPath());
  const Property* index = tree.findProp(schema::uiSelectionIndexPath());
  if (!kind || !index) return false;
  const int s = gridRowsSlot(deck, row, 1), k = schema::roundedValue(kind->fval), i = schema::roundedValue(index->fval);
  if (!((k == 0 && i / 2 == s) || ((k == 1 || k == 2) && i == s))) return false;
  setUiSelection(tree, 0, 2 * gridRowsSlot(deck, row, 0));
  return true;
}

// ---- mirror

void stripForCompare(Json& doc) {
  if (!doc.is_object()) return;
  if (auto props = doc.find("props"); props != doc.end() && props->is_array())
    props->erase(std::remove_if(props->begin(), props->end(),
                                [](const Json& p) { return schema::nameOf(p) == "pluginId"; }),
                 props->end());
  if (auto children = doc.find("children"); children != doc.end() && children->is_array())
    for (Json& c : *children) stripForCompare(c);
}

int mirrorOnAir(StateTree& tree, int deck, MirrorCache* cache) {
  if (!isGridPreview(tree, deck)) return 0;
  const std::uint64_t layersV = gridRowsVersion(tree, schema::deckLayersPath(deck));
  const std::uint64_t previewV = gridRowsVersion(tree, gridRowsPreviewLayersPath(deck));
  const std::uint64_t masterV = gridRowsVersion(tree, schema::deckMasterPath(deck));
  const std::uint64_t previewMasterV = gridRowsVersion(tree, gridRowsPreviewMasterPath(deck));
  if (cache && cache->valid && cache->layersVersion == layersV && cache->previewLayersVersion == previewV &&
      cache->masterVersion == masterV && cache->previewMasterVersion == previewMasterV)
    return 0;
  const GridRowsKeys& k = gridRowsKeys();
  const bool cardPreviewed = previewId(tree, deck) >= 0;
  int changes = 0;
  for (int l = 0; l < 16; ++l) {
    const Path& a = schema::slotPath(gridRowsSlot(deck, l, 0));
    const Path& b = schema::slotPath(gridRowsSlot(deck, l, 1));
    const StateNode* na = tree.findNode(a);
    const StateNode* nb = tree.findNode(b);
    if (!na || !nb) {
      if (cache) cache->children[std::size_t(l)].clear();
      continue;
    }
    // Copied by key: the writes below may move the nodes.
    std::vector<std::pair<KeyId, Property>> differing;
    for (const auto& [key, pa] : na->props) {
      if (pa.transient || key == k.columnKey) continue;
      const Property* pb = nb->prop(key);
      if (!pb || pb->transient || gridRowsSameProp(pa, *pb)) continue;
      differing.emplace_back(key, pa);
    }
    for (const auto& [key, pa] : differing) {
      gridRowsCopyProp(tree, paths::withSeg(b, Seg(key)), pa);
      ++changes;
    }
    if (!cardPreviewed) continue;
    std::vector<KeyId> childKeys;
    for (const auto& [key, child] : tree.findNode(a)->children)
      if (key != k.contentKey) childKeys.push_back(key);
    for (KeyId key : childKeys) {
      const Path ca = paths::withSeg(a, Seg(key)), cb = paths::withSeg(b, Seg(key));
      std::vector<MirrorCache::Child>* entries = cache ? &cache->children[std::size_t(l)] : nullptr;
      MirrorCache::Child* entry = nullptr;
      if (entries) {
        for (MirrorCache::Child& c : *entries)
          if (c.key == key) entry = &c;
        if (!entry) entry = &entries->emplace_back(MirrorCache::Child{key, 0, 0});
      }
      const std::uint64_t va = gridRowsVersion(tree, ca), vb = gridRowsVersion(tree, cb);
      if (!va || !vb || (entry && entry->onAir == va && entry->preview == vb)) continue;
      if (gridRowsMirrorNode(tree, ca, cb)) ++changes;
      if (entry) {
        entry->onAir = gridRowsVersion(tree, ca);
        entry->preview = gridRowsVersion(tree, cb);
      }
    }
  }
  if (cardPreviewed) {
    const Path& s = schema::deckMasterPath(deck);
    const Path& t = gridRowsPreviewMasterPath(deck);
    const std::pair<std::uint64_t, std::uint64_t> now{gridRowsVersion(tree, s), gridRowsVersion(tree, t)};
    if (!cache || cache->master != now) {
      if (gridRowsMirrorNode(tree, s, t)) ++changes;
      if (cache) cache->master = {gridRowsVersion(tree, s), gridRowsVersion(tree, t)};
    }
  }
  if (cache) {
    cache->valid = true;
    cache->layersVersion = gridRowsVersion(tree, schema::deckLayersPath(deck));
    cache->previewLayersVersion = gridRowsVersion(tree, gridRowsPreviewLayersPath(deck));
    cache->masterVersion = gridRowsVersion(tree, schema::deckMasterPath(deck));
    cache->previewMasterVersion = gridRowsVersion(tree, gridRowsPreviewMasterPath(deck));
  }
  return changes;
}

// ---- writing a cell

namespace {
Json gridRowsModulatorsOrNull(const Json& m) {
  if (!m.is_object()) return Json();
  const auto c = m.find("children");
  return c == m.end() || !c->is_array() || c->empty() ? Json() : m;
}
}  // namespace

bool sameCell(const LayerContent& a, const LayerContent& b) {
  if (a.content.is_null() || b.content.is_null()) return a.content.is_null() && b.content.is_null();
  return a.content == b.content && gridRowsModulatorsOrNull(a.modulators) == gridRowsModulatorsOrNull(b.modulators);
}

Json clipCellContent(const std::string& path) {
  Json out = schema::blankContent();
  out["name"] = "content";
  if (auto props = out.find("props"); props != out.end() && props->is_array())
    for (Json& p : *props)
      if (schema::nameOf(p) == "plugin") {
        if (path.empty())
          p.erase("sval");
        else
          p["sval"] = path;
      }
  return out;
}

int writeCell(StateTree& tree, int deck, int row, int column, const LayerContent& cell, const CellWriteHooks& hooks,
              bool* lookChanged) {
  if (lookChanged) *lookChanged = false;
  if (!gridRowsInRange(deck, row) || schema::deckMode(tree, deck) != kGridRowsMode ||
      !cellHasGenerator(tree, deck, row, 0) || columnPosition(tree, deck, column) < 0)
    return 5;
  LayerContent next;
  next.modulators = Json();
  if (cell.content.is_object() && schema::contentIsFilled(cell.content)) {
    next.content = cell.content;
    next.content["name"] = "content";
    next.modulators = cell.modulators;
  }
  int where = cellPlayState(tree, deck, row, column);
  if (where == 3) {
    if (hooks.settleRow) hooks.settleRow(row);
    where = cellPlayState(tree, deck, row, column);
    if (where == 3) return 5;
  }
  const LayerContent stored = columnCell(tree, deck, column, row);
  const bool storedEmpty = !stored.content.is_object(), nextEmpty = next.content.is_null();
  const bool changed = storedEmpty && nextEmpty   ? false
                       : storedEmpty != nextEmpty ? true
                                                  : !contentsMatch(stored.content, next.content);
  const auto slotCell = [&](int bank) {
    LayerContent c = layerContentDoc(tree, deck, row, bank);
    if (!c.content.is_object() || !schema::contentIsFilled(c.content)) c.content = Json();
    return c;
  };
  const Json& shown = nextEmpty ? schema::blankContent() : next.content;
  if (where == 0) {
    if (!storeCell(tree, deck, column, row, next)) return 0;
    if (lookChanged) *lookChanged = changed;
    return 1;
  }
  if (where == 1) {
    const LayerContent now = slotCell(1);
    storeCell(tree, deck, column, row, next);
    if (sameCell(now, next)) return 0;
    setLayerContent(tree, deck, row, shown, 1);
    if (lookChanged) *lookChanged = changed;
    return 2;
  }
  const LayerContent now = slotCell(0);
  if (contentsMatch(now.content, next.content)) {
    storeCell(tree, deck, column, row, next);
    if (sameCell(now, next)) return 0;
    setLayerContent(tree, deck, row, shown, 0);
    return 3;
  }
  if (previewId(tree, deck) >= 0 && hooks.dropCardPreview) hooks.dropCardPreview();
  if (previewCellOf(tree, deck).first == row && hooks.dropCellPreview) hooks.dropCellPreview();
  storeCell(tree, deck, column, row, next);
  int playing = column;
  if (nextEmpty) {
    setSlotColumn(tree, deck, row, 0, -1);
    playing = -1;
  }
  if (!ensureGridPreview(tree, deck) || !cellHasGenerator(tree, deck, row, 1)) return 5;
  setLayerContent(tree, deck, row, shown, 1);
  setSlotColumn(tree, deck, row, 1, playing);
  armRowTake(tree, deck, row, -1, -1.f);
  if (lookChanged) *lookChanged = changed;
  return 4;
}

// ---- landing

int landRow(StateTree& tree, int deck, int row, History* history, const std::function<void()>& onSwapped) {
  if (!gridRowsInRange(deck, row) || !schema::isDeckLive(tree, deck) || !schema::deckHasLayers(tree, deck) ||
      !cellHasGenerator(tree, deck, row, 0) || !cellHasGenerator(tree, deck, row, 1))
    return 0;
  const int pc = slotColumn(tree, deck, row, 1);
  const int oc = slotColumn(tree, deck, row, 0);
  if (!deck::swapRow(tree, deck, row)) return 0;
  if (onSwapped) onSwapped();
  if (history) {
    std::vector<std::pair<Path, Path>> pairs;
    for (const deck::PathRewrite& r : deck::rowRewrites(deck, row)) pairs.emplace_back(r.from, r.to);
    history->remapPaths([&pairs](const Path& p) { return remapPath(p, pairs).value_or(p); });
  }
  const int op = deck::recordRowSwap(tree, deck, row);
  setSlotColumn(tree, deck, row, 0, pc);
  setSlotColumn(tree, deck, row, 1, oc);
  clearRowTake(tree, deck, row);
  storeRowCell(tree, deck, row, 1);
  clearPreviewLayer(tree, deck, row, history);
  std::cout << "Cards: deck " << deck + 1 << " row " << row + 1 << " landed column " << pc << " (row op " << op << ")"
            << std::endl;
  return op;
}

}  // namespace ovrak::cards
