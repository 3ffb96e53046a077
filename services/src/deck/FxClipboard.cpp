#include "ovrak/services/FxClipboard.h"

#include <algorithm>
#include <cmath>
#include <iostream>
#include <vector>

#include <nlohmann/json.hpp>

#include "ovrak/Clipboard.h"
#include "ovrak/History.h"
#include "ovrak/KeyCatalog.h"
#include "ovrak/SchemaPaths.h"
#include "ovrak/TreeJson.h"
#include "ovrak/schema/Declare.h"

namespace ovrak::deck {

namespace {

const Seg& fxClipEffectKey() {
  static const Seg k{keys::intern("effect")};
  return k;
}

Path fxClipItemPath(const FxRackRef& rack, int item) {
  Path p = fxRackPath(rack);
  p.push_back(Seg(keys::index(item)));
  return p;
}

int fxClipKindOf(double v) {
  if (!std::isfinite(v)) return 0;
  return static_cast<int>(std::lround(std::clamp(v, 0.0, 11.0)));
}

std::string fxClipName(int kind) { return schema::fxKindName(kind); }

}  // namespace

void Outcome::print() const {
  if (text.empty()) return;
  (ok ? std::cout : std::cerr) << "Deck: " << text << std::endl;
}

FxRackRef fxRackRef(int deck, int bank, int layer) {
  if (layer < 0) return {-1, std::clamp(deck, 0, 7), std::clamp(bank, 0, 1)};
  const int s = std::clamp(layer, 0, 255);
  return {s, (s % 128) / 16, s / 128};
}

Path fxRackPath(const FxRackRef& rack) {
  if (rack.slot >= 0) return schema::slotEffectsPath(rack.slot);
  return schema::masterEffectsPathOfBank(rack.deck, rack.bank);
}

std::string fxRackName(const FxRackRef& rack) {
  if (rack.slot < 0) return "the master FX rack";
  return "the FX rack of Layer " + std::to_string(rack.slot % 16 + 1);
}

int fxSlotKind(const StateTree& tree, const FxRackRef& rack, int item) {
  Path p = fxClipItemPath(rack, item);
  p.push_back(fxClipEffectKey());
  const Property* e = tree.findProp(p);
  return e ? fxClipKindOf(e->fval) : 0;
}

Outcome fxCopy(StateTree& tree, const FxRackRef& rack, int slot, Clipboard& clipboard) {
  if (!rack.valid() || !tree.findNode(fxRackPath(rack))) return {false, "FX copy refused: that rack is not there"};
  auto docOf = [&](int item) {
    const Path p = fxClipItemPath(rack, item);
    return tree.findNode(p) ? treejson::nodeJsonAt(tree, p) : nlohmann::json();
  };
  if (slot < 0) {
    nlohmann::json items = nlohmann::json::array();
    std::string label;
    for (int i = 0; i < 4; ++i) {
      items.push_back(docOf(i));
      if (const int k = fxSlotKind(tree, rack, i); k != 0) label += (label.empty() ? "" : ", ") + fxClipName(k);
    }
    if (label.empty()) label = "empty rack";
    nlohmann::json payload = {{"slots", std::move(items)}};
    clipboard.put(Clipboard::fxRack, label, payload, 1);
    return {true, "copied " + fxRackName(rack)};
  }
  const int kind = fxSlotKind(tree, rack, slot);
  std::string label = kind == 0 ? std::string("empty FX slot") : fxClipName(kind);
  nlohmann::json payload = {{"effect", kind}, {"node", docOf(slot)}};
  clipboard.put(Clipboard::fxSlot, label, payload, 1);
  return {true, "copied FX slot " + std::to_string(slot + 1) + " of " + fxRackName(rack)};
}

Outcome fxPaste(StateTree& tree, const FxRackRef& rack, int slot, const Clipboard& clipboard) {
  const Path rackPath = fxRackPath(rack);
  if (!rack.valid() || !tree.findNode(rackPath)) return {false, "FX paste refused: that rack is not there"};
  const nlohmann::json& pay = clipboard.payload;
  if (slot < 0) {
    const auto it = pay.is_object() ? pay.find("slots") : pay.end();
    if (clipboard.kind != Clipboard::fxRack || !pay.is_object() || it == pay.end() || !it->is_array() ||
        it->size() != 4)
      return {false, "FX paste refused: the clipboard holds no FX rack"};
    for (int i = 0; i < 4; ++i) {
      const nlohmann::json& doc = (*it)[static_cast<std::size_t>(i)];
      if (doc.is_object()) assignSubtree(tree, fxClipItemPath(rack, i), doc);
    }
    tree.touch(rackPath);
    return {true, "pasted an FX rack over " + fxRackName(rack)};
  }
  if (clipboard.kind != Clipboard::fxSlot || !pay.is_object() || !pay.contains("node"))
    return {false, "FX paste refused: the clipboard holds no FX slot"};
  const auto e = pay.find("effect");
  const int kind = e != pay.end() && e->is_number() ? fxClipKindOf(e->get<double>()) : 0;
  bool feedbackElsewhere = false;
  for (int i = 0; i < 4; ++i)
    if (i != slot && fxSlotKind(tree, rack, i) == 11) feedbackElsewhere = true;
  const char* reason = nullptr;
  if (kind >= 1 && kind <= 5 && slot >= 2)
    reason = "a space effect goes in slot 1 or 2";
  else if (kind >= 6 && kind <= 10 && slot <= 1)
    reason = "a colour effect goes in slot 3 or 4";
  else if (kind == 11 && feedbackElsewhere)
    reason = "Feedback is already loaded in this rack";
  if (reason) return {false, std::string("FX paste refused: ") + reason};
  const nlohmann::json& node = pay["node"];
  if (node.is_object()) assignSubtree(tree, fxClipItemPath(rack, slot), node);
  tree.touch(rackPath);
  return {true, "pasted " + fxClipName(kind) + " into slot " + std::to_string(slot + 1) + " of " + fxRackName(rack)};
}

Outcome fxClear(StateTree& tree, const FxRackRef& rack, int slot) {
  if (!rack.valid() || !tree.findNode(fxRackPath(rack))) return {false, "FX clear refused: that rack is not there"};
  for (int i = slot < 0 ? 0 : slot; i <= (slot < 0 ? 3 : slot); ++i) {
    Path p = fxClipItemPath(rack, i);
    p.push_back(fxClipEffectKey());
    if (tree.findProp(p) && fxSlotKind(tree, rack, i) != 0) tree.setFloat(p, 0.f);
  }
  if (slot < 0) return {true, "cleared " + fxRackName(rack)};
  return {true, "cleared FX slot " + std::to_string(slot + 1) + " of " + fxRackName(rack)};
}

}  // namespace ovrak::deck
