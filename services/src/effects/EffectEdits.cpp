#include "ovrak/services/EffectEdits.h"

#include <algorithm>
#include <cmath>

#include <nlohmann/json.hpp>

#include "ovrak/DeckSchema.h"
#include "ovrak/GeneratorResolver.h"
#include "ovrak/History.h"
#include "ovrak/KeyCatalog.h"
#include "ovrak/SchemaPaths.h"
#include "ovrak/StateTree.h"
#include "ovrak/TreeJson.h"
#include "ovrak/schema/BridgePaths.h"
#include "ovrak/schema/DeckDeclare.h"
#include "ovrak/schema/DeckQueries.h"
#include "ovrak/schema/SlotIds.h"
#include "ovrak/services/SwapLog.h"
#include "ovrak/services/TreeSwaps.h"

namespace ovrak::effects {

namespace {

constexpr int kEditsStackLimit = 8;
constexpr const char* kEditsDash = " \u2014 ";

struct EditsSide {
  int deck = 0;
  int bank = 0;
  int layer = -1;  // -1 for a master
};

EditsSide editsSideOf(int t) {
  if (t >= 768) return {(t - 768) % 8, (t - 768) / 8, -1};
  const int s = t / 3;
  return {(s % 128) / 16, s / 128, s % 16};
}

std::string editsCount(int n, const char* one, const char* many) {
  return n == 1 ? std::string("1 ") + one : std::to_string(n) + " " + many;
}
std::string editsEffects(int n) { return editsCount(n, "effect", "effects"); }
std::string editsSlots(int n) { return editsCount(n, "slot", "slots"); }

EditOutcome editsRefuse(std::string text) { return EditOutcome{false, std::move(text), {}, {}}; }
EditOutcome editsDone(std::string text) { return EditOutcome{true, std::move(text), {}, {}}; }

StateNode* editsSlotsNode(StateTree& tree, int t) { return tree.findNode(schema::effectSlotsPath(t)); }

void editsSetCount(StateTree& tree, int t, int n) {
  tree.setFloat(schema::effectCountPath(t), static_cast<float>(n));
}

void editsTouchSlots(StateTree& tree, int t) {
  if (tree.findNode(schema::effectSlotsPath(t))) tree.touch(schema::effectSlotsPath(t));
}

void editsRetarget(StateTree& tree, const std::vector<std::pair<Path, Path>>& pairs) {
  if (!pairs.empty()) tree.retargetPaths(pairs);
}

// Replaces slot (t, p) by a fresh one, keeping the protocol binds of its place.
template <class Fill>
void editsRenew(StateTree& tree, int t, int p, Fill&& fill) {
  const std::vector<Path> at{schema::effectSlotPath(t, p)};
  const std::vector<deck::ProtocolBind> binds = deck::collectProtocolBinds(tree, at);
  removeSlotNode(tree, t, p);
  schema::declareEffectSlot(tree, t * 8 + p);
  fill();
  deck::restoreProtocolBinds(tree, at, binds);
  tree.touch(at.front());
}

int editsSelectionValue(const StateTree& tree, const Path& p, bool& present) {
  const Property* prop = tree.findProp(p);
  present = prop != nullptr;
  return prop ? schema::roundedValue(prop->fval) : 0;
}

}  // namespace

std::string stackName(const StateTree& tree, int t) {
  if (t < 0 || t >= kEffectTargets) return "effect stack " + std::to_string(t);
  const EditsSide s = editsSideOf(t);
  std::string out = deckDisplayName(tree, s.deck);
  if (s.bank == 1) out += " preview";
  if (s.layer < 0) return out + " \u00b7 Master";
  static const char* const parts[] = {"Content", "Mask", "Layer"};
  return out + " \u00b7 Layer " + std::to_string(s.layer + 1) + " \u00b7 " + parts[t % 3];
}

std::string checkStack(const StateTree& tree, int t) {
  if (t < 0 || t >= kEffectTargets) return "no effect stack " + std::to_string(t);
  const EditsSide s = editsSideOf(t);
  if (!schema::deckHasLayers(tree, s.deck)) return deckDisplayName(tree, s.deck) + " does not exist";
  if (s.bank == 1 && !schema::hasSide(tree, s.deck, 1)) return deckDisplayName(tree, s.deck) + " has no preview open";
  if (s.layer >= 0 && !schema::layerOccupancy(tree, s.deck, s.bank)[static_cast<std::size_t>(s.layer)])
    return deckDisplayName(tree, s.deck) + (s.bank == 1 ? " preview" : "") + " has no layer " +
           std::to_string(s.layer + 1);
  if (tree.findNode(schema::targetEffectsPath(t))) return {};
  return stackName(tree, t) + " has no effect stack";
}

std::string checkRun(const StateTree& tree, int t, int from, int n) {
  std::string refusal = checkStack(tree, t);
  if (!refusal.empty()) return refusal;
  if (n < 1) return "no slots named (count " + std::to_string(n) + ")";
  const int count = slotCount(tree, t);
  if (from >= 0 && from <= count - n) return {};
  return stackName(tree, t) + " has " + editsSlots(count) + kEditsDash + "no run of " + std::to_string(n) +
         " at position " + std::to_string(static_cast<long long>(from) + 1);
}

bool removeSlotNode(StateTree& tree, int t, int p) {
  StateNode* slots = editsSlotsNode(tree, t);
  if (!slots) return false;
  const KeyId key = keys::index(p);
  const auto it = std::find_if(slots->children.begin(), slots->children.end(),
                               [key](const auto& c) { return c.first == key; });
  if (it == slots->children.end()) return false;
  slots->children.erase(it);
  ++structureCount();
  return true;
}

bool appendSlots(StateTree& tree, int t, int n) {
  const int count = slotCount(tree, t);
  if (n < 0 || count + n > kEditsStackLimit) return false;
  if (n == 0) return true;
  for (int i = count; i < count + n; ++i) {
    removeSlotNode(tree, t, i);
    schema::declareEffectSlot(tree, t * 8 + i);
  }
  editsSetCount(tree, t, count + n);
  editsTouchSlots(tree, t);
  return true;
}

bool trimSlots(StateTree& tree, int t, int n, std::vector<int>* forgotten) {
  const int count = slotCount(tree, t);
  if (n < 0 || n > count) return false;
  if (n == 0) return true;
  for (int i = count - n; i < count; ++i) {
    removeSlotNode(tree, t, i);
    if (forgotten) forgotten->push_back(t * 8 + i);
  }
  editsSetCount(tree, t, count - n);
  editsTouchSlots(tree, t);
  return true;
}

bool rotateSlot(StateTree& tree, int t, int b, int c, std::vector<SlotMove>* moves) {
  const int count = slotCount(tree, t);
  if (b == c || b < 0 || c < 0 || b >= count || c >= count) return false;
  const int d = b < c ? 1 : -1;
  std::vector<Path> at;
  for (int f = b;; f += d) {
    at.push_back(schema::effectSlotPath(t, f));
    if (f == c) break;
  }
  const std::vector<deck::ProtocolBind> binds = deck::collectProtocolBinds(tree, at);
  for (int f = b; f != c; f += d) {
    tree.swapNodes(schema::effectSlotPath(t, f), schema::effectSlotPath(t, f + d));
    if (moves) moves->push_back({t * 8 + f, t * 8 + f + d});
  }
  deck::restoreProtocolBinds(tree, at, binds);
  // Slot b goes to c; the ones between step back towards b, all at once.
  std::vector<std::pair<Path, Path>> pairs;
  pairs.emplace_back(at.front(), at.back());
  for (std::size_t i = 1; i < at.size(); ++i) pairs.emplace_back(at[i], at[i - 1]);
  editsRetarget(tree, pairs);
  editsTouchSlots(tree, t);
  deck::recordEffectMove(tree, t, b, c);
  return true;
}

void exchangeSlots(StateTree& tree, int x, int y) {
  const std::vector<Path> at{schema::effectSlotPath(x / 8, x % 8), schema::effectSlotPath(y / 8, y % 8)};
  const std::vector<deck::ProtocolBind> binds = deck::collectProtocolBinds(tree, at);
  tree.swapNodes(at[0], at[1]);
  deck::restoreProtocolBinds(tree, at, binds);
  editsRetarget(tree, {{at[0], at[1]}, {at[1], at[0]}});
  deck::recordEffectSwap(tree, x, y);
}

void clearSlot(StateTree& tree, int t, int p) {
  editsRenew(tree, t, p, [] {});
}

void writeSlot(StateTree& tree, int t, int p, const nlohmann::json& doc) {
  editsRenew(tree, t, p, [&] {
    const Path at = schema::effectSlotPath(t, p);
    if (doc.is_object() && !doc.empty()) assignSubtree(tree, at, doc);
    const Path id = schema::effectSlotKeyPath(t, p, Seg(keys::intern("pluginId")));
    if (tree.findProp(id)) tree.setText(id, "");
    const Path gen = schema::effectSlotKeyPath(t, p, keys::generation());
    if (tree.findProp(gen)) tree.setFloat(gen, 0.f);
    if (StateNode* slot = tree.findNode(at)) completeSlot(*slot);
  });
}

bool followSelection(StateTree& tree, int from, int to) {
  bool hasKind = false, hasIndex = false;
  const int kind = editsSelectionValue(tree, schema::uiSelectionKindPath(), hasKind);
  const int index = editsSelectionValue(tree, schema::uiSelectionIndexPath(), hasIndex);
  if (!hasKind || !hasIndex || kind != 4 || index != from || from == to) return false;
  tree.setFloat(schema::uiSelectionIndexPath(), static_cast<float>(to));
  return true;
}

bool selectRun(StateTree& tree, int first, int n) {
  bool hasKind = false, hasIndex = false, hasSpan = false;
  const int kind = editsSelectionValue(tree, schema::uiSelectionKindPath(), hasKind);
  const int index = editsSelectionValue(tree, schema::uiSelectionIndexPath(), hasIndex);
  if (!hasKind || !hasIndex || kind != 4 || first > kEffectSlots - 1) return false;
  bool wrote = false;
  if (index != first) wrote |= tree.setFloat(schema::uiSelectionIndexPath(), static_cast<float>(first));
  const int span = editsSelectionValue(tree, schema::uiSelectionSpanPath(), hasSpan);
  if (hasSpan && span != n) wrote |= tree.setFloat(schema::uiSelectionSpanPath(), static_cast<float>(n));
  return wrote;
}

bool slotExists(const StateTree& tree, int a) {
  if (a < 0 || a > kEffectSlots - 1) return false;
  return checkStack(tree, a / 8).empty() && a % 8 < slotCount(tree, a / 8);
}

bool keepSelection(StateTree& tree) {
  bool hasKind = false, hasIndex = false, hasSpan = false;
  const int kind = editsSelectionValue(tree, schema::uiSelectionKindPath(), hasKind);
  int a = editsSelectionValue(tree, schema::uiSelectionIndexPath(), hasIndex);
  if (!hasKind || !hasIndex || kind != 4) return false;
  bool wrote = false;
  auto select = [&](int k, int i) {
    if (k != kind) wrote |= tree.setFloat(schema::uiSelectionKindPath(), static_cast<float>(k));
    if (i != a) wrote |= tree.setFloat(schema::uiSelectionIndexPath(), static_cast<float>(i));
  };
  if (!slotExists(tree, a) && a >= 0 && a <= kEffectSlots - 1) {
    const int t = a / 8;
    const bool preview = t >= 768 ? t >= 776 : t >= 384;
    if (preview) {
      const int twin = (t >= 768 ? t - 8 : t - 384) * 8 + a % 8;
      if (slotExists(tree, twin)) {
        select(4, twin);
        a = twin;
      }
    }
  }
  const int span = editsSelectionValue(tree, schema::uiSelectionSpanPath(), hasSpan);
  if (slotExists(tree, a)) {
    if (!hasSpan) return wrote;
    const int room = slotCount(tree, a / 8) - a % 8;
    const int want = room < span ? room : (span > 0 ? span : 1);
    if (want != span) wrote |= tree.setFloat(schema::uiSelectionSpanPath(), static_cast<float>(want));
    return wrote;
  }
  int k = 0, i = 0;
  if (a < 0 || a > kEffectSlots - 1) {
    k = 0, i = 0;
  } else {
    const int t = a / 8;
    const int bank = t >= 768 ? (t - 768) / 8 : (t / 3) / 128;
    const int deck = t >= 768 ? (t - 768) % 8 : ((t / 3) % 128) / 16;
    const bool open = schema::hasSide(tree, deck, bank);
    if (t < 768 && open && schema::layerOccupancy(tree, deck, bank)[static_cast<std::size_t>((t / 3) % 16)]) {
      if (t % 3 == 2) k = 1, i = t / 3;
      else k = 0, i = schema::targetGeneratorSlot(t);
    } else if (t >= 768 && open) {
      k = 3, i = bank * 8 + deck;
    } else {
      int d = schema::deckHasLayers(tree, deck) ? deck : -1;
      for (int x = 0; x < 8 && d < 0; ++x)
        if (schema::deckHasLayers(tree, x)) d = x;
      if (d < 0) return wrote;
      k = 0, i = 2 * (d * 16 + schema::firstLayerSlot(tree, d));
    }
  }
  select(k, i);
  if (hasSpan && span != 1) wrote |= tree.setFloat(schema::uiSelectionSpanPath(), 1.f);
  return wrote;
}

std::string addRefusal(const StateTree& tree, int t, int at, int n) {
  std::string refusal = checkStack(tree, t);
  if (!refusal.empty()) return refusal;
  const int count = slotCount(tree, t);
  if (n < 1) return "no slots to add (count " + std::to_string(n) + ")";
  if (at < 0 || at > count)
    return stackName(tree, t) + " has " + editsSlots(count) + kEditsDash + "no position " +
           std::to_string(static_cast<long long>(at) + 1) + " to add at";
  if (count > kEditsStackLimit - n)
    return stackName(tree, t) + " holds at most 8 effects" + kEditsDash + "it has " + std::to_string(count);
  return {};
}

EditOutcome addSlots(StateTree& tree, int t, int at, int n) {
  std::string refusal = addRefusal(tree, t, at, n);
  if (!refusal.empty()) return editsRefuse(std::move(refusal));
  const int count = slotCount(tree, t);
  appendSlots(tree, t, n);
  EditOutcome out = editsDone("added " + editsSlots(n) + " to " + stackName(tree, t));
  if (at != count)
    for (int k = 0; k < n; ++k) rotateSlot(tree, t, count + k, at + k, &out.moves);
  return out;
}

EditOutcome removeSlots(StateTree& tree, int t, int from, int n) {
  std::string refusal = checkRun(tree, t, from, n);
  if (!refusal.empty()) return editsRefuse(std::move(refusal));
  const int count = slotCount(tree, t);
  EditOutcome out = editsDone("removed " + editsSlots(n) + " from " + stackName(tree, t));
  for (int k = n - 1; k >= 0; --k) rotateSlot(tree, t, from + k, count - n + k, &out.moves);
  trimSlots(tree, t, n, &out.forgotten);
  return out;
}

EditOutcome clearSlots(StateTree& tree, int t, int from, int n) {
  std::string refusal = checkRun(tree, t, from, n);
  if (!refusal.empty()) return editsRefuse(std::move(refusal));
  for (int k = 0; k < n; ++k) clearSlot(tree, t, from + k);
  return editsDone("cleared " + editsEffects(n) + " in " + stackName(tree, t));
}

std::string moveRefusal(const StateTree& tree, int a, int from, int n, int c, int to, bool insert) {
  std::string refusal = checkRun(tree, a, from, n);
  if (refusal.empty()) refusal = checkStack(tree, c);
  if (!refusal.empty()) return refusal;
  const std::string toText = std::to_string(static_cast<long long>(to) + 1);
  if (c == a) {
    const int count = slotCount(tree, a);
    if (to < 0 || to > count - n)
      return stackName(tree, a) + " has " + editsSlots(count) + kEditsDash + "the run cannot land at position " + toText;
    if (to == from) return "the run is already at position " + std::to_string(from + 1);
    return {};
  }
  const int dcount = slotCount(tree, c);
  const std::string dest = stackName(tree, c);
  if (insert) {
    if (to < 0 || to > dcount) return dest + " has " + editsSlots(dcount) + kEditsDash + "no position " + toText + " to insert at";
    if (dcount > kEditsStackLimit - n)
      return dest + " holds at most 8 effects" + kEditsDash + "no room for " + std::to_string(n) + " more";
    // After the insert the landing places are the new empty slots.
    return {};
  }
  if (to < 0 || to > kEditsStackLimit - n)
    return dest + " has " + editsSlots(dcount) + " and holds at most 8" + kEditsDash + editsEffects(n) +
           " cannot land at position " + toText;
  for (int k = 0; k < n && to + k < dcount; ++k)
    if (!slotPlugin(tree, c * 8 + to + k).empty())
      return dest + " \u00b7 Effect " + std::to_string(to + k + 1) + " is not empty" + kEditsDash +
             "a move never overwrites; clear it or insert a slot first";
  return {};
}

EditOutcome moveRun(StateTree& tree, int a, int from, int n, int c, int to, bool insert) {
  std::string refusal = moveRefusal(tree, a, from, n, c, to, insert);
  if (!refusal.empty()) return editsRefuse(std::move(refusal));
  if (c == a) {
    EditOutcome out = editsDone("moved " + editsEffects(n) + " to position " + std::to_string(to + 1) + " in " +
                                stackName(tree, a));
    if (to > from)
      for (int k = n - 1; k >= 0; --k) rotateSlot(tree, a, from + k, to + k, &out.moves);
    else
      for (int k = 0; k < n; ++k) rotateSlot(tree, a, from + k, to + k, &out.moves);
    followSelection(tree, a * 8 + from, a * 8 + to);
    return out;
  }
  EditOutcome out = editsDone("moved " + editsEffects(n) + " to " + stackName(tree, c));
  if (insert) {
    EditOutcome added = addSlots(tree, c, to, n);
    if (!added.ok) return added;
    out.moves = std::move(added.moves);
  }
  const int dcount = slotCount(tree, c);
  if (dcount < to + n) appendSlots(tree, c, to + n - dcount);
  for (int k = 0; k < n; ++k) {
    exchangeSlots(tree, a * 8 + from + k, c * 8 + to + k);
    out.moves.push_back({a * 8 + from + k, c * 8 + to + k});
  }
  editsTouchSlots(tree, a);
  editsTouchSlots(tree, c);
  followSelection(tree, a * 8 + from, c * 8 + to);
  return out;
}

std::string duplicateRefusal(const StateTree& tree, int t, int from, int n) {
  std::string refusal = checkRun(tree, t, from, n);
  if (refusal.empty() && slotCount(tree, t) > kEditsStackLimit - n)
    refusal = stackName(tree, t) + " holds at most 8 effects" + kEditsDash + "no room for " + std::to_string(n) + " more";
  return refusal;
}

EditOutcome duplicateRun(StateTree& tree, int t, int from, int n) {
  std::string refusal = duplicateRefusal(tree, t, from, n);
  if (!refusal.empty()) return editsRefuse(std::move(refusal));
  SlotDocs docs;
  copyRun(tree, t, from, n, docs);
  EditOutcome added = addSlots(tree, t, from + n, n);
  if (!added.ok) return added;
  for (int k = 0; k < n; ++k) writeSlot(tree, t, from + n + k, docs[static_cast<std::size_t>(k)]);
  selectRun(tree, t * 8 + from + n, n);
  added.text = "duplicated " + editsEffects(n) + " in " + stackName(tree, t);
  return added;
}

std::string pluginRefusal(std::string_view id, int role) {
  if (id.empty()) return "no plugin named";
  const std::string q = "\u201c" + std::string(id) + "\u201d";
  if (id == "ovrak:router") return "the Router source is not an effect" + std::string(kEditsDash) + "use the Router effect";
  const SourceKind kind = sourceKindOf(id);
  if (kind == SourceKind::Component)
    return q + " is a TouchDesigner component" + kEditsDash + "only FFGL and ISF effects go in a stack";
  if (kind == SourceKind::Clip) return q + " is a video clip" + kEditsDash + "a clip cannot be an effect";
  const bool isf = kind == SourceKind::Shader;
  if (role < 0) return q + " is not a generator this machine knows";
  if (role == 2) return {};
  if (role == 1)
    return isf ? q + " is an ISF source" + kEditsDash + "an ISF source cannot be an effect"
               : q + " is a source" + kEditsDash + "only effects go in a stack";
  return isf ? q + " is an ISF shader whose header does not parse" + kEditsDash + "only effects go in a stack"
             : q + " is not an FFGL effect (a mixer?)" + kEditsDash + "only effects go in a stack";
}

std::string loadRefusal(const StateTree& tree, int t, int at, std::string_view id, bool insert) {
  std::string refusal = checkStack(tree, t);
  if (!refusal.empty()) return refusal;
  if (id.empty()) return "no plugin named";
  const int count = slotCount(tree, t);
  if (at < 0 || at > count || (at == count && count == kEditsStackLimit))
    return stackName(tree, t) + " has " + editsSlots(count) + kEditsDash + "no position " +
           std::to_string(static_cast<long long>(at) + 1) + " to load into";
  return insert ? addRefusal(tree, t, at, 1) : std::string();
}

EditOutcome loadEffect(StateTree& tree, int t, int at, std::string_view id, bool insert) {
  std::string refusal = loadRefusal(tree, t, at, id, insert);
  if (!refusal.empty()) return editsRefuse(std::move(refusal));
  const int count = slotCount(tree, t);
  EditOutcome out;
  if (insert) {
    out = addSlots(tree, t, at, 1);
    if (!out.ok) return out;
  } else if (at == count) {
    appendSlots(tree, t, 1);
  }
  tree.setText(schema::effectSlotKeyPath(t, at, keys::plugin()), id);
  const Path pid = schema::effectSlotKeyPath(t, at, Seg(keys::intern("pluginId")));
  if (tree.findProp(pid)) tree.setText(pid, "");
  out.ok = true;
  out.text = "loaded \u201c" + std::string(id) + "\u201d into " + stackName(tree, t) + " \u00b7 Effect " +
             std::to_string(at + 1);
  return out;
}

EditOutcome copyRun(const StateTree& tree, int t, int from, int n, SlotDocs& docs) {
  std::string refusal = checkRun(tree, t, from, n);
  if (!refusal.empty()) return editsRefuse(std::move(refusal));
  docs.clear();
  for (int k = 0; k < n; ++k) docs.push_back(treejson::nodeJsonAt(tree, schema::effectSlotPath(t, from + k)));
  return editsDone("copied " + editsEffects(n) + " from " + stackName(tree, t));
}

std::string pasteRefusal(const StateTree& tree, int t, int at, int n) {
  std::string refusal = checkStack(tree, t);
  if (!refusal.empty()) return refusal;
  if (n == 0) return "the clipboard is empty";
  const int count = slotCount(tree, t);
  const std::string atText = std::to_string(static_cast<long long>(at) + 1);
  if (at < 0 || at > count)
    return stackName(tree, t) + " has " + editsSlots(count) + kEditsDash + "no position " + atText + " to paste at";
  if (at > kEditsStackLimit - n)
    return editsEffects(n) + " do not fit at position " + atText + " of " + stackName(tree, t) + " (at most 8)";
  return {};
}

EditOutcome pasteRun(StateTree& tree, int t, int at, const SlotDocs& docs) {
  const int n = static_cast<int>(std::min<std::size_t>(docs.size(), 1000));
  std::string refusal = pasteRefusal(tree, t, at, n);
  if (!refusal.empty()) return editsRefuse(std::move(refusal));
  const int count = slotCount(tree, t);
  if (count < at + n) appendSlots(tree, t, at + n - count);
  for (int k = 0; k < n; ++k) writeSlot(tree, t, at + k, docs[static_cast<std::size_t>(k)]);
  selectRun(tree, t * 8 + at, n);
  return editsDone("pasted " + editsEffects(n) + " into " + stackName(tree, t));
}

std::string pasteAllRefusal(const StateTree& tree, int t, int n) {
  std::string refusal = checkStack(tree, t);
  if (!refusal.empty()) return refusal;
  if (n == 0) return "the clipboard is empty";
  if (n > kEditsStackLimit) return editsEffects(n) + " do not fit in a stack (at most 8)";
  return {};
}

EditOutcome pasteAll(StateTree& tree, int t, const SlotDocs& docs) {
  const int n = static_cast<int>(std::min<std::size_t>(docs.size(), 1000));
  std::string refusal = pasteAllRefusal(tree, t, n);
  if (!refusal.empty()) return editsRefuse(std::move(refusal));
  const int count = slotCount(tree, t);
  EditOutcome out = editsDone("replaced " + stackName(tree, t) + " with " + editsEffects(n));
  if (n < count) trimSlots(tree, t, count - n, &out.forgotten);
  if (count < n) appendSlots(tree, t, n - count);
  for (int k = 0; k < n; ++k) writeSlot(tree, t, k, docs[static_cast<std::size_t>(k)]);
  selectRun(tree, t * 8, n);
  return out;
}

}  // namespace ovrak::effects
