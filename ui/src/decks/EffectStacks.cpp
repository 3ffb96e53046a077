// Effect stacks: the rows under the cells, their drag and drop, the Effects
// service's commands, the keys of a selected effect and the deck notice.
#include "ovrak/ui/EffectStacks.h"
#include "ovrak/ui/ParamLanes.h"

#include <GLFW/glfw3.h>
#include <imgui.h>
#include <imgui_internal.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <memory>
#include <vector>

#include "ovrak/SchemaPaths.h"
#include "ovrak/SlotMirrors.h"
#include "ovrak/StateTree.h"
#include "ovrak/Utf8.h"
#include "ovrak/Views.h"
#include "ovrak/schema/BridgePaths.h"
#include "ovrak/schema/DeckQueries.h"
#include "ovrak/schema/SlotIds.h"
#include "ovrak/ui/ControlCtx.h"
#include "ovrak/ui/DeckClipboard.h"
#include "ovrak/ui/GridSelection.h"
#include "ovrak/ui/MapMode.h"
#include "ovrak/ui/ParamControls.h"
#include "ovrak/ui/PanelFrame.h"
#include "ovrak/ui/PanelShell.h"
#include "ovrak/ui/Probe.h"
#include "ovrak/ui/Shortcuts.h"
#include "ovrak/ui/TextFit.h"
#include "ovrak/ui/Theme.h"

namespace ovrak::ui {
namespace {

struct EsKeys {
  KeyId stack = keys::intern("effectStack"), at = keys::intern("effectAt"), from = keys::intern("effectFrom");
  KeyId count = keys::intern("effectCount"), toStack = keys::intern("effectToStack");
  KeyId toPos = keys::intern("effectToPos"), insert = keys::intern("effectInsert"), plugin = keys::intern("effectPlugin");
};

const EsKeys& esKeys() {
  static const EsKeys k;
  return k;
}

const Path& esSlotKey(int target, int position, const char* key) {
  // Paths of the keys read every frame, built once per (slot, key).
  static const Seg plugin(keys::intern("plugin")), bypass(keys::intern("bypass")), mix(keys::intern("mix"));
  static std::vector<std::array<Path, 3>> table(std::size_t(784 * 8));
  const int id = std::clamp(target, 0, 783) * 8 + std::clamp(position, 0, 7);
  const int k = std::strcmp(key, "plugin") == 0 ? 0 : std::strcmp(key, "bypass") == 0 ? 1 : 2;
  Path& p = table[std::size_t(id)][std::size_t(k)];
  if (p.empty()) p = schema::effectSlotKeyPath(id / 8, id % 8, k == 0 ? plugin : k == 1 ? bypass : mix);
  return p;
}

// A double-click on a slot or the add row: the Library lists its effects.
void esDoubleClickShowsLibraryEffects(UiTree& tree) {
  if (!ImGui::IsItemHovered(ImGuiHoveredFlags_AllowWhenDisabled) || !ImGui::IsMouseDoubleClicked(ImGuiMouseButton_Left))
    return;
  static const Path libraryType = paths::parse("ui/library/type");
  if (const Property* t = tree.tree().findProp(libraryType); t && schema::roundedValue(t->fval) != 1)
    tree.setFloat(libraryType, 1.f);
}

const std::string& esNoPlugin() {
  static const std::string none;
  return none;
}

const std::string& esPlugin(const StateTree& tree, int target, int position) {
  const Property* p = trailProp(tree, esSlotKey(target, position, "plugin"));
  return p ? p->sval : esNoPlugin();
}

// One stack's count and slot keys for a draw: its node is found once and
// found again whenever the tree's version moved (an edit may have added,
// removed or moved nodes), so a pointer handed out is never stale.
class EsSlotReader {
 public:
  EsSlotReader(const StateTree& tree, int target) : tree_(tree), target_(std::clamp(target, 0, 783)) {}

  int count() {
    refresh();
    const Property* p = effects_ ? effects_->prop(schema::effectCountPath(target_).back().key) : nullptr;
    return p ? std::clamp(schema::roundedValue(p->fval), 0, kStackSlots) : -1;
  }
  const StateNode* slot(int position) {
    refresh();
    if (!slots_ || position < 0 || position >= kStackSlots) return nullptr;
    return slots_->child(keys::index(position));
  }
  const Property* prop(int position, int key) {
    static const std::array<KeyId, 3> ids = {keys::intern("plugin"), keys::intern("bypass"), keys::intern("mix")};
    const StateNode* node = slot(position);
    return node ? node->prop(ids[std::size_t(key)]) : nullptr;
  }
  const std::string& plugin(int position) {
    const Property* p = prop(position, 0);
    return p ? p->sval : esNoPlugin();
  }

 private:
  void refresh() {
    if (found_ && version_ == tree_.version) return;
    effects_ = trailNode(tree_, schema::targetEffectsPath(target_));
    slots_ = effects_ ? effects_->child(schema::effectSlotsPath(target_).back().key) : nullptr;
    version_ = tree_.version;
    found_ = true;
  }

  const StateTree& tree_;
  int target_;
  const StateNode* effects_ = nullptr;
  const StateNode* slots_ = nullptr;
  std::uint64_t version_ = 0;
  bool found_ = false;
};

struct EsNotice {
  int deck = -1;
  std::string text;
  double until = 0.0;
};
EsNotice g_esNotice;

double esNow() { return ImGui::GetCurrentContext() ? ImGui::GetTime() : 0.0; }

const Path& esCollapsedPath() {
  static const Path p = paths::parse("ui/effectStacksCollapsed");
  return p;
}

// A stack's entry in the collapsed list: the text of its node's path.
const std::string& esStackText(int target) {
  static std::vector<std::string> texts(784);
  std::string& t = texts[std::size_t(std::clamp(target, 0, 783))];
  if (t.empty()) t = paths::toText(schema::targetEffectsPath(target));
  return t;
}

}  // namespace

EffectDropPlan planEffectDrop(const StateTree& tree, const EffectDragPayload& payload, int target, int zone, int index,
                              int count, bool alt) {
  EffectDropPlan plan;
  const int k = std::max(payload.count, 1);
  const int n = count, f = payload.first, i = index;
  if (alt) {
    plan.copy = true;
    if (zone == 1) plan.position = i, plan.ok = i + k <= kStackSlots;
    else if (zone == 0) plan.position = i, plan.insert = true, plan.ok = n + k <= kStackSlots;
    else plan.position = n, plan.ok = n + k <= kStackSlots;
    return plan;
  }
  if (payload.source == target) {
    int pos = -1;
    if (zone == 1) pos = i < f ? i : (i < f + k ? -1 : i - k + 1);
    else if (zone == 0) pos = (i >= f && i <= f + k) ? -1 : (i > f ? i - k : i);
    else pos = n - k;
    plan.position = pos;
    plan.ok = pos >= 0 && pos + k <= n && pos != f;
    return plan;
  }
  if (zone == 0) {
    plan.position = i;
    plan.insert = true;
    plan.ok = n + k <= kStackSlots;
    return plan;
  }
  plan.position = zone == 1 ? i : n;
  plan.ok = plan.position >= 0 && plan.position + k <= kStackSlots;
  for (int p = plan.position; plan.ok && p < plan.position + k && p < n; ++p)
    if (!esPlugin(tree, target, p).empty()) plan.ok = false;
  return plan;
}

void fireEffectCommand(UiTree& tree, const char* name, std::vector<CommandArg> args) {
  static const Path set = paths::parse("effects/commands");
  CommandRef(tree, set).fireArgs(keys::intern(name), std::move(args));
}

void fireEffectRange(UiTree& tree, const char* name, int stack, int from, int count) {
  const EsKeys& k = esKeys();
  fireEffectCommand(tree, name, {CommandArg(k.stack, float(stack)), CommandArg(k.from, float(from)),
                                 CommandArg(k.count, float(count))});
}

void fireEffectMove(UiTree& tree, int stack, int from, int count, int toStack, int toPosition, bool insert) {
  const EsKeys& k = esKeys();
  fireEffectCommand(tree, "effectMove",
                    {CommandArg(k.stack, float(stack)), CommandArg(k.from, float(from)), CommandArg(k.count, float(count)),
                     CommandArg(k.toStack, float(toStack)), CommandArg(k.toPos, float(toPosition)),
                     CommandArg(k.insert, insert ? 1.f : 0.f)});
}

void fireEffectPaste(UiTree& tree, int stack, int at) {
  const EsKeys& k = esKeys();
  fireEffectCommand(tree, "effectPaste", {CommandArg(k.stack, float(stack)), CommandArg(k.at, float(at))});
}

void fireEffectSlotAdd(UiTree& tree, int stack, int at, int count) {
  const EsKeys& k = esKeys();
  fireEffectCommand(tree, "effectSlotAdd",
                    {CommandArg(k.stack, float(stack)), CommandArg(k.at, float(at)), CommandArg(k.count, float(count))});
}

void fireEffectLoad(UiTree& tree, int stack, int at, std::string plugin, bool insert) {
  const EsKeys& k = esKeys();
  fireEffectCommand(tree, "effectLoad",
                    {CommandArg(k.stack, float(stack)), CommandArg(k.at, float(at)),
                     CommandArg(k.plugin, std::move(plugin)), CommandArg(k.insert, insert ? 1.f : 0.f)});
}

void selectEffects(UiTree& tree, int firstSlotId, int span) {
  const StateTree& st = tree.tree();
  const Property* kind = st.findProp(schema::uiSelectionKindPath());
  const Property* index = st.findProp(schema::uiSelectionIndexPath());
  if (!kind || !index || schema::roundedValue(kind->fval) != 4 || schema::roundedValue(index->fval) != firstSlotId) {
    tree.setFloat(schema::uiSelectionKindPath(), 4.f);
    tree.setFloat(schema::uiSelectionIndexPath(), float(firstSlotId));
  }
  if (const Property* s = st.findProp(schema::uiSelectionSpanPath()); s && schema::roundedValue(s->fval) != span)
    tree.setFloat(schema::uiSelectionSpanPath(), float(span));
}

LayerFxSwitch layerFxSwitchState(UiTree& tree, ControlCtx& ctx, int target) {
  LayerFxSwitch sw;
  if (target < 0 || target >= schema::kMasterTargetBase || target % 3 != 2) return sw;
  // The bind state's read holds the property: no second walk from the root.
  const BindState& bs = bindStateFor(ctx, tree, schema::compositorEffectEnabledPath(target));
  const Property* e = bs.own;
  if (!e) return sw;
  sw.shown = true;
  sw.on = (bs.driven ? bs.value : e->fval) >= 0.5f;
  sw.bound = !bs.entries.empty();
  sw.driven = bs.driven;
  sw.colour = bs.color;
  return sw;
}

bool effectSlotLoaded(const StateTree& tree, int slotId) { return !esPlugin(tree, slotId / 8, slotId % 8).empty(); }

int effectStackCount(const StateTree& tree, int target) {
  if (target < 0 || target > 783) return -1;
  const Property* p = tree.findProp(schema::effectCountPath(target));
  return p ? std::clamp(schema::roundedValue(p->fval), 0, kStackSlots) : -1;
}

std::vector<std::string> collapsedEffectStacks(const StateTree& tree) {
  std::vector<std::string> items;
  const Property* p = tree.findProp(esCollapsedPath());
  if (!p) return items;
  std::string_view rest(p->sval);
  while (true) {
    const std::size_t comma = rest.find(',');
    if (const std::string_view item = rest.substr(0, comma); !item.empty()) items.emplace_back(item);
    if (comma == std::string_view::npos) break;
    rest.remove_prefix(comma + 1);
  }
  return items;
}

bool isEffectStackCollapsed(const StateTree& tree, int target) {
  if (target < 0 || target > 783) return false;
  const Property* p = trailProp(tree, esCollapsedPath());
  if (!p || p->sval.empty()) return false;
  const std::string_view want = esStackText(target);
  std::string_view rest(p->sval);
  while (!rest.empty()) {
    const std::size_t comma = rest.find(',');
    const std::string_view item = rest.substr(0, comma);
    if (item == want) return true;
    if (comma == std::string_view::npos) break;
    rest.remove_prefix(comma + 1);
  }
  return false;
}

void setEffectStackCollapsed(UiTree& tree, int target, bool collapsed) {
  const Property* p = tree.tree().findProp(esCollapsedPath());
  if (!p || isEffectStackCollapsed(tree.tree(), target) == collapsed) return;
  const std::string& want = esStackText(target);
  std::vector<std::string> items = collapsedEffectStacks(tree.tree());
  std::erase(items, want);
  if (collapsed) items.push_back(want);
  std::string text;
  for (const std::string& it : items) text += (text.empty() ? "" : ",") + it;
  tree.setText(esCollapsedPath(), text);
}

const char* effectShortcutLabel(int chord) {
  // Made once from the shortcut table's chord names, as the menu bar's are.
  static const std::string labels[5] = {
      chordName(kChordCtrl | GLFW_KEY_C), chordName(kChordCtrl | GLFW_KEY_X), chordName(kChordCtrl | GLFW_KEY_V),
      chordName(kChordCtrl | GLFW_KEY_D), chordName(GLFW_KEY_DELETE)};
  switch (chord) {
    case kChordCtrl | GLFW_KEY_C: return labels[0].c_str();
    case kChordCtrl | GLFW_KEY_X: return labels[1].c_str();
    case kChordCtrl | GLFW_KEY_V: return labels[2].c_str();
    case kChordCtrl | GLFW_KEY_D: return labels[3].c_str();
    default: return labels[4].c_str();
  }
}

void drawSmallText(ImDrawList* dl, const ImVec2& pos, float width, std::uint32_t colour, std::string_view text) {
  FittedTextStyle small;
  small.size = 0.72f * ImGui::GetFontSize();
  small.tooltip = false;  // lanes keep their own tooltips
  drawFittedText(dl, pos, pos.x + std::max(1.f, width), colour, text, small);
}

std::string effectsCountText(int n) { return n == 1 ? std::string("1 effect") : std::to_string(n) + " effects"; }

int effectClipboardCount(const StateTree& tree) {
  static const Path countPath = paths::parse("effects/clipboard/count");
  const Property* c = tree.findProp(countPath);
  return c ? std::max(schema::roundedValue(c->fval), 0) : 0;
}

std::string effectPasteRefusal(const StateTree& tree, int, int position) {
  const int count = effectClipboardCount(tree);
  if (count > 0) {
    if (position + count <= kStackSlots) return {};
    return effectsCountText(count) + " do not fit from Effect " + std::to_string(position + 1) +
           " (a stack holds at most 8).";
  }
  const ClipboardView view = readClipboard(tree);
  if (view.kind == 0) return "The clipboard is empty \xE2\x80\x94 copy or cut an effect first.";
  return clipboardRefusal(view, "effects");
}

void postDeckNotice(int deck, std::string text) {
  g_esNotice.deck = deck;
  g_esNotice.text = std::move(text);
  g_esNotice.until = esNow() + 3.0;
}

void showDeckNotice(int deck) {
  if (g_esNotice.deck < 0) return;
  if (esNow() >= g_esNotice.until) {
    g_esNotice = EsNotice{};
    return;
  }
  if (g_esNotice.deck == deck) ImGui::SetTooltip("%s", g_esNotice.text.c_str());
}

std::string deckNoticeText(int deck) { return g_esNotice.deck == deck ? g_esNotice.text : std::string(); }

bool DeckPanel::effectKeys(UiTree& tree, const DeckSelection& selection, int deck) {
  if (selection.kind != 4) return false;
  const int target = selection.index / 8;
  if (target < 0 || target > 783 || schema::targetDeck(target) != deck) return false;
  if (!ImGui::IsWindowFocused(ImGuiFocusedFlags_RootAndChildWindows) || ImGui::GetIO().WantTextInput) return false;
  const int n = effectStackCount(tree.tree(), target);
  if (n < 0) return false;
  const int first = selection.index % 8;
  const int k = std::max(std::min(selection.span, n - first), 1);
  const ImGuiIO& io = ImGui::GetIO();
  const auto pressed = [](ImGuiKey key) { return ImGui::IsKeyPressed(ImGui::GetKeyIndex(key), false); };
  if (io.KeyCtrl) {
    if (pressed(ImGuiKey_C) && first < n) return fireEffectRange(tree, "effectCopy", target, first, k), true;
    if (pressed(ImGuiKey_X) && first < n) return fireEffectRange(tree, "effectCut", target, first, k), true;
    if (pressed(ImGuiKey_V)) {
      const std::string refusal = effectPasteRefusal(tree.tree(), target, first);
      if (!refusal.empty()) postDeckNotice(deck, "Paste refused: " + refusal);
      else fireEffectPaste(tree, target, first);
      return true;
    }
    if (ImGui::IsKeyPressed(GLFW_KEY_D, false) && first < n) {
      if (n + k <= kStackSlots) fireEffectRange(tree, "effectDuplicate", target, first, k);
      else postDeckNotice(deck, "Duplicate refused: no room for " + effectsCountText(k) + " more (a stack holds at most 8).");
      return true;
    }
    return false;
  }
  if ((pressed(ImGuiKey_Delete) || pressed(ImGuiKey_Backspace)) && first < n) {
    fireEffectRange(tree, "effectClear", target, first, k);
    return true;
  }
  return false;
}

void effectStackDropTarget(UiTree& tree, int target, int zone, int index, int count) {
  if (!ImGui::BeginDragDropTarget()) return;
  const int landing = zone == 2 ? count : index;
  const ImGuiPayload* peek = ImGui::GetDragDropPayload();
  const ImGuiDragDropFlags flags = ImGuiDragDropFlags_AcceptBeforeDelivery | ImGuiDragDropFlags_AcceptNoDrawDefaultRect;
  if (peek && peek->IsDataType(kGeneratorPayloadType) && peek->DataSize == int(sizeof(GeneratorPayload))) {
    const auto* g = static_cast<const GeneratorPayload*>(peek->Data);
    const bool ok = g->role == 2 && !g->component && std::memchr(g->id, 0, sizeof g->id) && g->id[0] &&
                    (zone == 1 || count < kStackSlots);
    if (ok)
      if (const ImGuiPayload* got = ImGui::AcceptDragDropPayload(kGeneratorPayloadType, flags)) {
        dropOutline();
        if (got->IsDelivery()) {
          fireEffectLoad(tree, target, landing, g->id, zone != 1);
          selectEffects(tree, target * 8 + landing, 1);
        }
      }
  } else if (peek && peek->IsDataType(kEffectPayloadType) && peek->DataSize == int(sizeof(EffectDragPayload))) {
    const auto* e = static_cast<const EffectDragPayload*>(peek->Data);
    const EffectDropPlan plan = planEffectDrop(tree.tree(), *e, target, zone, index, count, ImGui::GetIO().KeyAlt);
    if (plan.ok)
      if (const ImGuiPayload* got = ImGui::AcceptDragDropPayload(kEffectPayloadType, flags)) {
        dropOutline();
        if (got->IsDelivery()) {
          const int k = std::max(e->count, 1);
          if (plan.copy) {
            fireEffectRange(tree, "effectCopy", e->source, e->first, k);
            if (plan.insert) fireEffectSlotAdd(tree, target, plan.position, k);
            fireEffectPaste(tree, target, plan.position);
          } else {
            fireEffectMove(tree, e->source, e->first, k, target, plan.position, plan.insert);
          }
          selectEffects(tree, target * 8 + plan.position, k);
        }
      }
  }
  ImGui::EndDragDropTarget();
}

std::string effectPasteLabel(int clipboardCount, const ClipboardView& view) {
  const std::string d = view.kind == 3 && !view.label.empty() ? ": " + view.label : std::string();
  if (clipboardCount < 2) return d.empty() ? std::string("Paste") : "Paste effect" + d;
  return "Paste " + std::to_string(clipboardCount) + " effects" + d;
}

namespace {

void esTooltipAlsoDisabled(const char* text) {
  if (text && *text && ImGui::IsItemHovered(ImGuiHoveredFlags_AllowWhenDisabled)) ImGui::SetTooltip("%s", text);
}

}  // namespace

void effectSlotMenu(UiTree& tree, ControlCtx& ctx, int t, int f, int k, int n) {
  const StateTree& st = tree.tree();
  bool loaded = false, bypassDriven = false, mixDriven = false;
  for (int p = f; p < f + k; ++p) {
    loaded = loaded || !esPlugin(st, t, p).empty();
    bypassDriven = bypassDriven || bindStateFor(ctx, tree, esSlotKey(t, p, "bypass")).driven;
    mixDriven = mixDriven || bindStateFor(ctx, tree, esSlotKey(t, p, "mix")).driven;
  }
  const Property* b0 = st.findProp(esSlotKey(t, f, "bypass"));
  const bool bypassed = b0 && b0->fval >= 0.5f;
  if (ImGui::MenuItem("Bypass", nullptr, bypassed, loaded && !bypassDriven))
    for (int p = f; p < f + k; ++p)
      if (!esPlugin(st, t, p).empty()) tree.setFloat(esSlotKey(t, p, "bypass"), bypassed ? 0.f : 1.f);
  if (probing()) probe("slotmenu/bypass");
  esTooltipAlsoDisabled(bypassDriven ? "Bypass is bound \xE2\x80\x94 its drive decides." : !loaded ? "Nothing loaded here." : nullptr);
  const Property* m0 = st.findProp(esSlotKey(t, f, "mix"));
  float mix = std::clamp(m0 ? m0->fval : 1.f, 0.f, 1.f);
  ImGui::BeginDisabled(!loaded || mixDriven);
  ImGui::SetNextItemWidth(140.f * scale());
  if (ImGui::SliderFloat("Mix", &mix, 0.f, 1.f, "%.2f", ImGuiSliderFlags_AlwaysClamp))
    for (int p = f; p < f + k; ++p)
      if (!esPlugin(st, t, p).empty()) tree.setFloat(esSlotKey(t, p, "mix"), mix);
  ImGui::EndDisabled();
  esTooltipAlsoDisabled(mixDriven ? "Mix is bound \xE2\x80\x94 its drive decides." : !loaded ? "Nothing loaded here." : nullptr);
  ImGui::Separator();
  if (ImGui::MenuItem("Copy", effectShortcutLabel(kChordCtrl | GLFW_KEY_C))) fireEffectRange(tree, "effectCopy", t, f, k);
  if (ImGui::MenuItem("Cut", effectShortcutLabel(kChordCtrl | GLFW_KEY_X))) fireEffectRange(tree, "effectCut", t, f, k);
  const std::string refusal = effectPasteRefusal(st, t, f);
  const std::string pasteLabel = effectPasteLabel(effectClipboardCount(st), readClipboard(st));
  if (ImGui::MenuItem(pasteLabel.c_str(), effectShortcutLabel(kChordCtrl | GLFW_KEY_V), false, refusal.empty())) fireEffectPaste(tree, t, f);
  refusalTooltip(refusal);
  if (ImGui::MenuItem("Duplicate", effectShortcutLabel(kChordCtrl | GLFW_KEY_D), false, n + k <= kStackSlots)) fireEffectRange(tree, "effectDuplicate", t, f, k);
  if (n + k > kStackSlots) esTooltipAlsoDisabled("No room for the copies (a stack holds at most 8).");
  if (ImGui::MenuItem("Clear", effectShortcutLabel(GLFW_KEY_DELETE), false, loaded)) fireEffectRange(tree, "effectClear", t, f, k);
  ImGui::Separator();
  if (ImGui::MenuItem("Insert empty slot above", nullptr, false, n < kStackSlots)) fireEffectSlotAdd(tree, t, f, 1);
  if (ImGui::MenuItem("Insert empty slot below", nullptr, false, n < kStackSlots)) fireEffectSlotAdd(tree, t, f + k, 1);
  if (n >= kStackSlots) esTooltipAlsoDisabled("This stack is full (8 effects).");
  const std::string remove = k == 1 ? std::string("Remove slot") : "Remove " + std::to_string(k) + " slots";
  if (ImGui::MenuItem(remove.c_str())) fireEffectRange(tree, "effectSlotRemove", t, f, k);
  ImGui::Separator();
  if (ImGui::MenuItem("Move up", nullptr, false, f > 0)) fireEffectMove(tree, t, f, k, t, f - 1, false);
  if (ImGui::MenuItem("Move down", nullptr, false, f + k < n)) fireEffectMove(tree, t, f, k, t, f + 1, false);
  if (t < schema::kMasterTargetBase && ImGui::BeginMenu("Move to")) {
    static constexpr const char* kNames[3] = {"Content stack", "Mask stack", "Layer stack"};
    for (int j = 0; j < 3; ++j) {
      const int other = 3 * (t / 3) + j;
      const int m = other == t ? -1 : effectStackCount(st, other);
      if (m < 0) continue;
      if (ImGui::MenuItem(kNames[j], nullptr, false, k + m <= kStackSlots)) fireEffectMove(tree, t, f, k, other, m, false);
    }
    ImGui::EndMenu();
  }
  ImGui::Separator();
  effectStackMenu(tree, ctx, t, n);
}

void effectStackMenu(UiTree& tree, ControlCtx& ctx, int t, int n) {
  const StateTree& st = tree.tree();
  ImGui::TextDisabled("Whole stack");
  if (const LayerFxSwitch sw = layerFxSwitchState(tree, ctx, t); sw.shown) {
    if (ImGui::MenuItem("Layer effects", nullptr, sw.on, !sw.driven))
      tree.setFloat(schema::compositorEffectEnabledPath(t), sw.on ? 0.f : 1.f);
    if (probing()) probe("stackmenu/layerfx");
    if (sw.driven) esTooltipAlsoDisabled("Layer effects is bound \xE2\x80\x94 its drive decides.");
  }
  if (ImGui::MenuItem("Copy all", nullptr, false, n > 0)) fireEffectRange(tree, "effectCopy", t, 0, n);
  if (n == 0) esTooltipAlsoDisabled("This stack is empty.");
  const ClipboardView view = readClipboard(st);
  const int c = effectClipboardCount(st);
  const bool canPaste = view.kind == 3 && c > 0;
  const std::string label = canPaste ? "Paste all (replace): " + (view.label.empty() ? effectsCountText(c) : view.label)
                                     : std::string("Paste all (replace)");
  if (ImGui::MenuItem(label.c_str(), nullptr, false, canPaste))
    fireEffectCommand(tree, "effectPasteAll", {CommandArg(esKeys().stack, float(t))});
  if (!canPaste) refusalTooltip(clipboardRefusal(view, "effects"));
  if (ImGui::MenuItem("Clear all", nullptr, false, n > 0)) fireEffectRange(tree, "effectSlotRemove", t, 0, n);
  if (n == 0) esTooltipAlsoDisabled("This stack is empty.");
}

namespace {

// The layer's effects switch at (x, y), 14 x 10 (scaled): a dot, filled while on.
void layerFxSwitch(UiTree& tree, ControlCtx& cc, int target, const LayerFxSwitch& sw, float x, float y) {
  const float s = scale();
  const Path& enabled = schema::compositorEffectEnabledPath(target);
  allowOverlay(cc);
  ImGui::SetCursorScreenPos(ImVec2(x, y));
  if (ImGui::InvisibleButton("##layerfx", ImVec2(14.f * s, 10.f * s)) && !sw.driven)
    tree.setFloat(enabled, sw.on ? 0.f : 1.f);
  if (probing()) probe("stack/" + std::to_string(target) + "/layerfx");
  const bool hovered = ImGui::IsItemHovered();
  mapOverlay(cc, tree, enabled);
  const ImU32 colour = sw.bound ? sw.colour : hovered ? packColor(244, 244, 245) : packColor(161, 161, 170);
  ImDrawList* dl = ImGui::GetWindowDrawList();
  const ImVec2 c(x + 7.f * s, y + 5.f * s);
  if (sw.on) dl->AddCircleFilled(c, 3.f * s, colour);
  else dl->AddCircle(c, 3.f * s, colour, 0, std::max(1.f, std::floor(1.5f * s)));
  if (hovered) {
    const char* bound = sw.bound ? "\n(bound \xE2\x80\x94 its drive decides)" : "";
    if (sw.on)
      ImGui::SetTooltip("Layer effects: on \xE2\x80\x94 click to switch this layer's effects off; they stay loaded.%s", bound);
    else
      ImGui::SetTooltip("Layer effects: off \xE2\x80\x94 the effects stay loaded and are not processed. Click to switch "
                        "them on.%s", bound);
  }
  if (ImGui::BeginPopupContextItem("##layerfxbind")) {
    controlMenu(cc, tree, enabled, bindStateFor(cc, tree, enabled));
    ImGui::EndPopup();
  }
}

}  // namespace

float EffectStackView::draw(int target, float x, float y, float width) const {
  UiTree& tree = *ctx->ui.ui;
  const StateTree& st = tree.tree();
  if (target < 0 || target > 783) return 0.f;
  EsSlotReader slots(st, target);
  const int n = slots.count();
  if (n < 0) return 0.f;
  const float s = scale();
  const float W = std::max(width, 1.f);
  const std::uint8_t activity = report ? report->effectActivity[std::size_t(target)] : 0;
  const EffectMirrorsView* mirrors = ctx->ui.views ? findEffectsView(*ctx->ui.views) : nullptr;
  const LayerFxSwitch sw = layerFxSwitchState(tree, *ctx->controls, target);
  const bool fxOff = sw.shown && !sw.on;
  ImDrawList* dl = ImGui::GetWindowDrawList();
  const ImU32 back = packColor(20, 20, 23);
  const bool selectedHere = selection.kind == 4 && selection.index / 8 == target;
  const int selFirst = selection.index % 8, selSpan = std::max(selection.span, 1);
  ImGui::PushID("fx-stack");
  ImGui::PushID(target);
  ImGui::SetCursorScreenPos(ImVec2(x, y));
  ImGui::BeginGroup();
  float cy = y;
  if (n > 0 && isEffectStackCollapsed(st, target)) {
    ImGui::InvisibleButton("##summary", ImVec2(W, 16.f * s));
    dl->AddRectFilled(ImVec2(x, cy), ImVec2(x + W, cy + 16.f * s), back);
    int loaded = 0;
    for (int p = 0; p < n; ++p) loaded += slots.plugin(p).empty() ? 0 : 1;
    char text[32];
    std::snprintf(text, sizeof text, fxOff ? "%d fx off" : "%d fx", loaded);
    const ImVec2 ts = ImGui::CalcTextSize(text);
    dl->PushClipRect(ImVec2(x, cy), ImVec2(x + W, cy + 16.f * s), true);
    dl->AddText(ImVec2(x + 14.f * s, cy + (16.f * s - ts.y) / 2.f), packColor(161, 161, 170), text);
    float dx = x + 14.f * s + ts.x + 6.f * s;
    for (int p = 0; p < n; ++p) {
      if (slots.plugin(p).empty()) continue;
      dl->AddCircleFilled(ImVec2(dx, cy + 8.f * s), 2.5f * s,
                          (activity >> p) & 1 ? packColor(60, 220, 90) : packColor(161, 161, 170, 110));
      dx += 8.f * s;
    }
    dl->PopClipRect();
    const bool lineHovered = ImGui::IsItemHovered();
    const ImVec2 m(x + 7.f * s, cy + 8.f * s);
    dl->AddTriangleFilled(ImVec2(m.x - 2.f * s, m.y - 3.5f * s), ImVec2(m.x + 2.f * s, m.y), ImVec2(m.x - 2.f * s, m.y + 3.5f * s),
                          lineHovered ? packColor(244, 244, 245) : packColor(161, 161, 170));
    if (probing()) probe("stack/" + std::to_string(target) + "/summary");
    if (lineHovered)
      ImGui::SetTooltip("%d effect%s%s \xE2\x80\x94 click to expand", loaded, loaded == 1 ? "" : "s",
                        fxOff ? ", Layer effects off" : "");
    if (ImGui::IsItemClicked()) setEffectStackCollapsed(tree, target, false);
    if (ImGui::IsItemClicked(ImGuiMouseButton_Right)) ImGui::OpenPopup("##stackmenu");
    cy += 16.f * s;
  } else {
    for (int p = 0; p < n; ++p) {
      ImGui::PushID(p);
      ImGui::SetCursorScreenPos(ImVec2(x, cy));
      ImGui::InvisibleButton("##gap", ImVec2(W, 3.f * s));
      effectStackDropTarget(tree, target, 0, p, n);
      cy += 3.f * s;
      const float rowTop = cy;
      dl->AddRectFilled(ImVec2(x, cy), ImVec2(x + W, cy + 16.f * s), back);
      const std::string& plugin = slots.plugin(p);
      const int slotId = target * 8 + p;
      const SlotMirror* mirror = nullptr;
      if (mirrors)
        if (auto it = mirrors->mirrors.find(slotId); it != mirrors->mirrors.end()) mirror = it->second.get();
      bool bypassed = false;
      float nameX = x;
      if (!plugin.empty()) {
        const Property* mp = slots.prop(p, 2);
        // A bound mix tints by what its drive decides.
        const BindState& mb = bindStateFor(*ctx->controls, tree, esSlotKey(target, p, "mix"));
        const float mv = mb.driven ? mb.value : (mp ? mp->fval : 1.f);
        const float m = std::isfinite(mv) ? std::clamp(mv, 0.f, 1.f) : 1.f;
        if (m < 1.f)
          dl->AddRectFilled(ImVec2(x, cy), ImVec2(x + m * W, cy + 16.f * s), packColor(120, 190, 255, fxOff ? 35 : 70));
        // Read last: the overlay below asks for the same state again.
        const Path& bypassPath = esSlotKey(target, p, "bypass");
        const BindState& bb = bindStateFor(*ctx->controls, tree, bypassPath);
        const Property* bp = slots.prop(p, 1);
        bypassed = (bb.driven ? bb.value : (bp ? bp->fval : 0.f)) >= 0.5f;
        allowOverlay(*ctx->controls);
        ImGui::SetCursorScreenPos(ImVec2(x, cy));
        if (ImGui::InvisibleButton("##bypass", ImVec2(14.f * s, 16.f * s)) && !bb.driven)
          tree.setFloat(bypassPath, bypassed ? 0.f : 1.f);
        if (probing()) probe("stack/" + std::to_string(slotId) + "/bypass");
        mapOverlay(*ctx->controls, tree, bypassPath);
        const ImVec2 c(x + 7.f * s, cy + 8.f * s);
        if (bypassed) dl->AddCircle(c, 3.5f * s, packColor(161, 161, 170), 0, std::max(1.f, std::trunc(1.5f * s)));
        else dl->AddCircleFilled(c, 3.5f * s, (activity >> p) & 1 ? packColor(60, 220, 90) : packColor(161, 161, 170, 110));
        if (ImGui::IsItemHovered())
          ImGui::SetTooltip("Bypass: %s \xE2\x80\x94 click to %s%s", bypassed ? "on" : "off",
                            bypassed ? "run it" : "bypass it", bb.entries.empty() ? "" : "\n(bound \xE2\x80\x94 its drive decides)");
        if (ImGui::BeginPopupContextItem("##bypassbind")) {
          controlMenu(*ctx->controls, tree, bypassPath, bindStateFor(*ctx->controls, tree, bypassPath));
          ImGui::EndPopup();
        }
        nameX = x + 15.f * s;
      }
      const float c = p == 0 ? 14.f * s : 0.f;
      ImGui::SetCursorScreenPos(ImVec2(nameX, cy));
      const bool nameClicked = ImGui::InvisibleButton("##name", ImVec2(std::max(1.f, x + W - c - nameX), 16.f * s));
      if (probing()) probe("stack/" + std::to_string(slotId) + "/name");
      const bool rowSelected = selectedHere && p >= selFirst && p < selFirst + selSpan;
      int runFirst = p, runCount = 1;
      if (rowSelected) {
        runFirst = selFirst;
        runCount = std::max(std::min(selSpan, n - selFirst), 1);
      }
      bool anyEffect = false;
      for (int q = runFirst; q < runFirst + runCount; ++q) anyEffect = anyEffect || !slots.plugin(q).empty();
      if (anyEffect && ImGui::BeginDragDropSource()) {
        EffectDragPayload payload{};
        const SlotMirror* m0 = nullptr;
        if (mirrors)
          if (auto it = mirrors->mirrors.find(target * 8 + runFirst); it != mirrors->mirrors.end()) m0 = it->second.get();
        static std::string label;  // kept: a drag frame allocates nothing once warm
        if (m0 && m0->active && !m0->name.empty()) generatorDisplayName(m0->generatorId, m0->name, label);
        else label.assign(slots.plugin(runFirst));
        copyUtf8Cut(payload.label, sizeof payload.label, label);
        payload.source = target;
        payload.first = runFirst;
        payload.count = runCount;
        ImGui::SetDragDropPayload(kEffectPayloadType, &payload, sizeof payload);
        if (runCount != 1) ImGui::Text("%d effects", runCount);
        else ImGui::TextUnformatted(payload.label[0] ? payload.label : "empty");
        ImGui::TextDisabled("Alt at the drop: copy");
        ImGui::EndDragDropSource();
      }
      effectStackDropTarget(tree, target, 1, p, n);
      esDoubleClickShowsLibraryEffects(tree);
      if (ImGui::IsItemClicked(ImGuiMouseButton_Right)) {
        if (!rowSelected) {
          selectEffects(tree, slotId, 1);
          runFirst = p;
          runCount = 1;
        }
        menuFirst_ = runFirst;
        menuCount_ = runCount;
        ImGui::OpenPopup("##slotmenu");
      }
      if (ImGui::BeginPopup("##slotmenu")) {
        effectSlotMenu(tree, *ctx->controls, target, std::min(menuFirst_, std::max(n - 1, 0)),
                       std::max(std::min(menuCount_, n - menuFirst_), 1), n);
        ImGui::EndPopup();
      }
      // A click on the name or on one of its lanes: Shift stretches a selection in this stack.
      const auto clickSelect = [&] {
        if (ImGui::GetIO().KeyShift && selectedHere) {
          const int last = selFirst + selSpan - 1;
          if (p < selFirst) selectEffects(tree, target * 8 + p, last - p + 1);
          else selectEffects(tree, target * 8 + selFirst, p - selFirst + 1);
        } else {
          selectEffects(tree, slotId, 1);
        }
      };
      if (nameClicked) clickSelect();
      // Rebuilt each frame for every row: kept buffers, no allocation once warm;
      // each slot's name fitted again only when it or its width changed.
      static std::string shown;
      static std::vector<std::unique_ptr<FitMemo>> names(std::size_t(784 * 8));
      ImU32 colour = packColor(113, 113, 122);
      if (plugin.empty()) {
        shown.assign("empty");
      } else if (mirror && mirror->active) {
        if (mirror->name.empty()) shown.assign(plugin);
        else generatorDisplayName(mirror->generatorId, mirror->name, shown);
        colour = fxOff ? packColor(161, 161, 170) : packColor(244, 244, 245);
      } else if (mirror && !mirror->error.empty()) {
        shown.assign(plugin).append(" (failed)");
        colour = packColor(230, 70, 70);
      } else {
        shown.assign(plugin).append(" (loading\xE2\x80\xA6)");
        colour = packColor(161, 161, 170);
      }
      // Bypassed reads grey over every other state, a failed load included.
      if (!plugin.empty() && bypassed) colour = packColor(113, 113, 122);
      const float textX = plugin.empty() ? x + 5.f * s : nameX;
      static FitMemo beyond;  // a position past the last slot: fitted anew as often as needed
      FitMemo* name = &beyond;
      if (p < 8) {
        std::unique_ptr<FitMemo>& kept = names[std::size_t(slotId)];
        if (!kept) kept = std::make_unique<FitMemo>();
        name = kept.get();
      }
      const std::string& fitted = name->fit(shown, std::max(1.f, x + W - c - textX));
      dl->AddText(ImVec2(textX, cy + (16.f * s - ImGui::GetFontSize()) / 2.f), colour, fitted.c_str());
      if (ImGui::IsItemHovered() && !ImGui::GetDragDropPayload()) {
        if (plugin.empty())
          ImGui::SetTooltip("Effect %d \xE2\x80\x94 empty\nDrag a Library effect here, or select it and right-click one "
                            "there \xE2\x96\xB8 Load into", p + 1);
        else
          ImGui::SetTooltip("Effect %d \xE2\x80\x94 %s\nClick to select; drag a Library effect here to replace it", p + 1,
                            shown.c_str());
      }
      if (p == 0) {
        ImGui::SetCursorScreenPos(ImVec2(x + W - c, cy));
        if (ImGui::InvisibleButton("##collapse", ImVec2(c, 16.f * s))) setEffectStackCollapsed(tree, target, true);
        const ImVec2 m(x + W - c / 2.f, cy + 8.f * s);
        dl->AddTriangleFilled(ImVec2(m.x - 3.5f * s, m.y - 2.f * s), ImVec2(m.x + 3.5f * s, m.y - 2.f * s),
                              ImVec2(m.x, m.y + 2.f * s),
                              ImGui::IsItemHovered() ? packColor(244, 244, 245) : packColor(113, 113, 122));
        if (ImGui::IsItemHovered()) ImGui::SetTooltip("Collapse this stack to one line");
      }
      cy += 16.f * s;
      // Lanes for what binds drive under a loaded effect.
      if (!plugin.empty()) {
        const Path& pluginPath = esSlotKey(target, p, "plugin");
        const PathView slotPath = PathView(pluginPath).first(pluginPath.size() - 1);
        FxLaneCtx lane;
        lane.id = 5000;
        lane.x = x;
        lane.y = cy;
        lane.width = W;
        lane.controls = ctx->controls;
        lane.tree = &tree;
        lane.slotPath = slotPath;
        lane.effectSlot = slotId;
        if (mirror) lane.generatorId = mirror->generatorId;
        lane.views = ctx->ui.views;
        lane.stillTexture = stillTexture;
        lane.narrow = W < 64.f * s;
        lane.dim = fxOff;
        cy += drivenLanes(lane, slots.slot(p), mirror && mirror->active ? &mirror->parameters : nullptr);
        if (lane.selectRequest) clickSelect();
      }
      if (rowSelected)
        dl->AddRect(ImVec2(x, rowTop), ImVec2(x + W, cy), packColor(228, 228, 231), 0.f, 0,
                    std::max(1.f, std::trunc(2.f * s)));
      ImGui::PopID();
    }
    cy += 3.f * s;
    // The layer's switch sits left of the add button once there is something to switch, or while it is off.
    const bool showSwitch = sw.shown && (n > 0 || !sw.on);
    const float sx = showSwitch ? 14.f * s : 0.f;
    ImGui::SetCursorScreenPos(ImVec2(x + sx, cy));
    const bool full = n >= kStackSlots;
    ImGui::BeginDisabled(full);
    const bool add = ImGui::InvisibleButton("##add", ImVec2(std::max(1.f, W - sx), 10.f * s));
    ImGui::EndDisabled();
    if (probing()) probe("stack/" + std::to_string(target) + "/add");
    const bool hovered = ImGui::IsItemHovered(ImGuiHoveredFlags_AllowWhenDisabled);
    effectStackDropTarget(tree, target, 2, n, n);
    dl->AddRectFilled(ImVec2(x, cy), ImVec2(x + W, cy + 10.f * s), hovered && !full ? back : (back & 0x00FFFFFFu) | (150u << 24));
    const float fs = 0.8f * ImGui::GetFontSize();
    const ImVec2 ps = ImGui::GetFont()->CalcTextSizeA(fs, 1e9f, 0.f, "+");
    dl->AddText(ImGui::GetFont(), fs, ImVec2(x + sx + (W - sx - ps.x) / 2.f, cy + (10.f * s - ps.y) / 2.f),
                full ? packColor(113, 113, 122, 90) : hovered ? packColor(244, 244, 245) : packColor(113, 113, 122), "+");
    if (hovered) {
      if (full) ImGui::SetTooltip("This stack is full (%d effects).", kStackSlots);
      else
        ImGui::SetTooltip("Add an empty effect slot (%d of %d) \xE2\x80\x94 or drag a Library effect here\nRight-click: "
                          "copy, paste or clear the whole stack", n, kStackSlots);
    }
    if (add && !full) fireEffectSlotAdd(tree, target, n, 1);
    esDoubleClickShowsLibraryEffects(tree);
    // Also on a full stack: its menu copies and clears the whole stack.
    if (hovered && ImGui::IsMouseClicked(ImGuiMouseButton_Right)) ImGui::OpenPopup("##stackmenu");
    if (showSwitch) layerFxSwitch(tree, *ctx->controls, target, sw, x, cy);
    cy += 10.f * s;
  }
  if (ImGui::BeginPopup("##stackmenu")) {
    effectStackMenu(tree, *ctx->controls, target, n);
    ImGui::EndPopup();
  }
  const float height = cy - y;
  ImGui::SetCursorScreenPos(ImVec2(x, y));
  ImGui::Dummy(ImVec2(W, height));
  ImGui::EndGroup();
  ImGui::PopID();
  ImGui::PopID();
  return height;
}

}  // namespace ovrak::ui
