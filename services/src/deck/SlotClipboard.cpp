#include "ovrak/services/SlotClipboard.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <iostream>

#include <nlohmann/json.hpp>

#include "ovrak/Clipboard.h"
#include "ovrak/History.h"
#include "ovrak/KeyCatalog.h"
#include "ovrak/SchemaPaths.h"
#include "ovrak/StateTree.h"
#include "ovrak/TreeJson.h"
#include "ovrak/engine/EngineBridge.h"
#include "ovrak/schema/CellsBlock.h"
#include "ovrak/schema/DeckQueries.h"
#include "ovrak/schema/Declare.h"

namespace ovrak {

namespace {

struct SlotClipPaths {
  Path kind = paths::parse("clipboard/kind");
  Path label = paths::parse("clipboard/label");
  Path count = paths::parse("clipboard/count");
  Path role = paths::parse("clipboard/role");
  Path fxEffect = paths::parse("clipboard/fxEffect");
  Path palette = paths::parse("clipboard/palette");
};

const SlotClipPaths& slotClipPaths() {
  static const SlotClipPaths p;
  return p;
}

struct SoloPaths {
  Path active = paths::parse("compositor/solo/active");
  Path deck = paths::parse("compositor/solo/deck");
  Path layer = paths::parse("compositor/solo/layer");
  Path plugin = paths::parse("compositor/solo/plugin");
  Path width = paths::parse("compositor/solo/width");
  Path height = paths::parse("compositor/solo/height");
};

const SoloPaths& soloPaths() {
  static const SoloPaths p;
  return p;
}

// An integer member of a JSON object, 0 when absent or not a number.
int slotClipInt(const nlohmann::json& payload, const char* key) {
  if (!payload.is_object()) return 0;
  const auto it = payload.find(key);
  if (it == payload.end() || !it->is_number()) return 0;
  const double v = it->get<double>();
  if (!std::isfinite(v)) return 0;
  return static_cast<int>(std::clamp(std::round(v), -2147483648.0, 2147483647.0));
}

void slotClipSetFloat(StateTree& tree, const Path& path, float v) {
  const Property* p = tree.findProp(path);
  if (p && p->fval != v) tree.setFloat(path, v);
}

void slotClipSetText(StateTree& tree, const Path& path, std::string_view v) {
  const Property* p = tree.findProp(path);
  if (p && p->sval != v) tree.setText(path, v);
}

}  // namespace

std::string generatorLabel(std::string_view identity) {
  if (identity == "ovrak:router" || identity == "ovrak:router-fx") return "Ovrak Router";
  std::string_view rest = identity;
  if (const std::size_t cut = rest.find_last_of("/\\"); cut != std::string_view::npos) rest.remove_prefix(cut + 1);
  if (const std::size_t dot = rest.find('.'); dot != std::string_view::npos && dot > 0) rest = rest.substr(0, dot);
  if (rest.size() >= 12 && rest.substr(0, 12) == "ffgl-plugin-") rest.remove_prefix(12);
  std::string out;
  out.reserve(rest.size());
  bool capital = true;
  for (char c : rest) {
    if (c == '-' || c == '_') {
      out += ' ';
      capital = true;
    } else if (capital) {
      out += static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
      capital = false;
    } else {
      out += c;
    }
  }
  return out.empty() ? std::string(identity) : out;
}

namespace deck {

Outcome slotCopy(StateTree& tree, int g, Clipboard& clipboard) {
  if (g < 0 || g >= 512 || !tree.findNode(schema::generatorSlotPath(g)))
    return {false, "slot copy refused: that slot is not there"};
  const Path& slot = schema::generatorSlotPath(g);
  const StateNode* node = tree.findNode(slot);
  const int role = g % 2;
  std::string label = "empty slot";
  const Property* plugin = node->prop(keys::plugin().key);
  const Property* input = role == 0 ? node->prop(keys::deck().key) : nullptr;
  if (plugin && !plugin->sval.empty()) {
    label = generatorLabel(plugin->sval);
  } else if (input && std::isfinite(input->fval) && input->fval >= 0.f) {
    label = "Deck " + std::to_string(schema::roundedValue(input->fval) + 1) + " input";
  }
  const std::string text = "copied " + engine::slotLabel(g) + " (" + label + ")";
  nlohmann::json payload{{"role", role}, {"node", treejson::nodeJsonAt(tree, slot)}};
  clipboard.put(Clipboard::layerSlot, label, payload, 1);
  return {true, text};
}

Outcome slotPaste(StateTree& tree, int g, const Clipboard& clipboard) {
  if (g < 0 || g >= 512 || !tree.findNode(schema::generatorSlotPath(g)))
    return {false, "slot paste refused: that slot is not there"};
  nlohmann::json payload;
  if (clipboard.kind == Clipboard::layerSlot) {
    payload = clipboard.payload;
  } else if (clipboard.kind == Clipboard::gridCells) {
    const auto block = schema::CellsBlock::fromJson(clipboard.payload);
    if (!block || block->rows != 1 || block->columns != 1)
      return {false, "slot paste refused: a block of cells pastes only into a Grid deck (cellPaste)"};
    if (auto doc = schema::slotClipFromBlock(*block)) payload = std::move(*doc);
  }
  if (!payload.is_object() || !payload.contains("node") || !payload["node"].is_object())
    return {false, "slot paste refused: the clipboard holds no deck slot"};
  const int role = slotClipInt(payload, "role");
  if (role != g % 2) {
    const char* r = role == 1 ? "mask" : "content";
    return {false, std::string("slot paste refused: a ") + r + " slot pastes only onto a " + r + " slot"};
  }
  const Path& slot = schema::generatorSlotPath(g);
  const Path at(slot.begin(), slot.end());
  assignSubtree(tree, at, payload["node"]);
  tree.touch(at);
  return {true, "pasted " + clipboard.label + " into " + engine::slotLabel(g)};
}

void declareClipboardReadouts(StateTree& tree) {
  using namespace schema;
  const SlotClipPaths& p = slotClipPaths();
  declareValue(tree, p.kind, PropType::Float, 0, 0, 16, kReadoutFlags);
  declareText(tree, p.label, "", kReadoutFlags);
  declareValue(tree, p.count, PropType::Float, 0, 0, 1000000, kReadoutFlags);
  declareValue(tree, p.role, PropType::Float, -1, -1, 1, kReadoutFlags);
  declareValue(tree, p.fxEffect, PropType::Float, -1, -1, 64, kReadoutFlags);
  declareText(tree, p.palette, "", kReadoutFlags);
}

void mirrorClipboard(StateTree& tree, const Clipboard& c) {
  const SlotClipPaths& p = slotClipPaths();
  const bool empty = c.kind == Clipboard::empty;
  slotClipSetFloat(tree, p.kind, static_cast<float>(c.kind));
  slotClipSetText(tree, p.label, c.label);
  slotClipSetFloat(tree, p.count, empty ? 0.f : static_cast<float>(c.count));
  slotClipSetFloat(tree, p.role, c.kind == Clipboard::layerSlot ? static_cast<float>(slotClipInt(c.payload, "role")) : -1.f);
  slotClipSetFloat(tree, p.fxEffect, c.kind == Clipboard::fxSlot ? static_cast<float>(slotClipInt(c.payload, "effect")) : -1.f);
  std::string_view palette;
  if (c.kind == Clipboard::palette && c.payload.is_object()) {
    const auto it = c.payload.find("text");
    if (it != c.payload.end() && it->is_string()) palette = it->get_ref<const std::string&>();
  }
  slotClipSetText(tree, p.palette, palette);
}

void declareSoloReadouts(StateTree& tree) {
  using namespace schema;
  const SoloPaths& p = soloPaths();
  declareValue(tree, p.active, PropType::Bool, 0, kReadoutFlags);
  declareValue(tree, p.deck, PropType::Float, -1, -1, 7, kReadoutFlags);
  declareValue(tree, p.layer, PropType::Float, 0, 0, 15, kReadoutFlags);
  declareText(tree, p.plugin, "", kReadoutFlags);
  declareValue(tree, p.width, PropType::Float, -1, -1, 16384, kReadoutFlags);
  declareValue(tree, p.height, PropType::Float, -1, -1, 16384, kReadoutFlags);
}

bool deckSolo(StateTree& tree, int deck, int layer, std::string_view plugin, int width, int height) {
  const SoloPaths& p = soloPaths();
  const Property* active = tree.findProp(p.active);
  if (!active) return false;
  if (deck < 0) {
    const bool was = active->fval != 0.f;
    tree.setFloat(p.active, 0.f);
    tree.setFloat(p.deck, -1.f);
    tree.setFloat(p.layer, 0.f);
    tree.setText(p.plugin, "");
    if (tree.findProp(p.width)) {
      tree.setFloat(p.width, -1.f);
      tree.setFloat(p.height, -1.f);
    }
    if (was) std::cout << "Deck solo cleared" << std::endl;
    return was;
  }
  if (deck <= 7 && layer >= 0 && layer <= 15 && schema::isDeckLive(tree, deck) &&
      schema::layerOccupancy(tree, deck, 0)[static_cast<std::size_t>(layer)]) {
    tree.setFloat(p.deck, static_cast<float>(deck));
    tree.setFloat(p.layer, static_cast<float>(layer));
    tree.setText(p.plugin, plugin);
    if (tree.findProp(p.width)) {
      const bool sized = width >= 16 && height >= 16;
      tree.setFloat(p.width, sized ? static_cast<float>(std::min(width, 16384)) : -1.f);
      tree.setFloat(p.height, sized ? static_cast<float>(std::min(height, 16384)) : -1.f);
    }
    tree.setFloat(p.active, 1.f);
    return true;
  }
  std::cerr << "Deck solo ignored: deck " << deck + 1 << " layer slot " << layer << " does not exist" << std::endl;
  return false;
}

bool checkSoloTarget(StateTree& tree) {
  if (!schema::soloTargetGone(tree)) return false;
  std::cout << "Deck solo target gone; " << std::flush;
  deckSolo(tree, -1, 0, {}, -1, -1);
  return true;
}

}  // namespace deck
}  // namespace ovrak
