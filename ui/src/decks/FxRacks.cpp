// The four-slot FX racks of layers and deck masters: four bars of amount and
// character, the pick list, the slot menu with copy, paste and clear through
// the Deck service, and the deck's FX switch.
#include <imgui.h>
#include <imgui_internal.h>

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "ovrak/SchemaPaths.h"
#include "ovrak/StateTree.h"
#include "ovrak/UiTree.h"
#include "ovrak/schema/BridgePaths.h"
#include "ovrak/schema/Declare.h"
#include "ovrak/schema/DeckQueries.h"
#include "ovrak/ui/ControlCtx.h"
#include "ovrak/ui/DeckClipboard.h"
#include "ovrak/ui/DeckPanel.h"
#include "ovrak/ui/MapMode.h"
#include "ovrak/ui/PanelShell.h"
#include "ovrak/ui/Probe.h"
#include "ovrak/ui/Theme.h"

namespace ovrak::ui {
namespace {

constexpr int kFxFeedback = 11;

struct FxArgs {
  Path deck = paths::parse("compositor/commands/fxDeck");
  Path bank = paths::parse("compositor/commands/fxBank");
  Path layer = paths::parse("compositor/commands/fxLayer");
  Path slot = paths::parse("compositor/commands/fxSlot");
  Path copy = paths::parse("compositor/commands/fxCopy");
  Path paste = paths::parse("compositor/commands/fxPaste");
  Path clear = paths::parse("compositor/commands/fxClear");
};

const FxArgs& fxArgs() {
  static const FxArgs a;
  return a;
}

bool fxOtherHoldsFeedback(UiTree& tree, FxRackRef rack, int item) {
  for (int i = 0; i < 4; ++i)
    if (i != item && fxItemKind(tree, rack, i) == kFxFeedback) return true;
  return false;
}

}  // namespace

const Path& fxItemKeyPath(FxRackRef rack, int item, int key) {
  static const std::array<Seg, 3> segs = {Seg(keys::intern("effect")), Seg(keys::intern("amount")),
                                          Seg(keys::intern("character"))};
  const int j = std::clamp(key, 0, 2);
  const Seg k = segs[std::size_t(j)];
  if (rack.slot >= 0) return schema::slotEffectKeyPath(rack.slot, item, k);
  if (rack.bank == 0) return schema::masterEffectKeyPath(rack.deck, item, k);
  // The preview master's items: effect, amount, character of decks 0..7, built once.
  static const std::array<Path, 96> preview = [] {
    std::array<Path, 96> a;
    static constexpr const char* kKeys[3] = {"effect", "amount", "character"};
    for (int d = 0; d < 8; ++d)
      for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 3; ++j)
          a[std::size_t((d * 4 + i) * 3 + j)] =
              paths::withSeg(schema::previewMasterEffectPath(d, i), Seg(keys::intern(kKeys[j])));
    return a;
  }();
  return preview[std::size_t((std::clamp(rack.deck, 0, 7) * 4 + std::clamp(item, 0, 3)) * 3 + j)];
}

namespace {
int fxKindOf(const Property* p) { return p ? std::clamp(schema::roundedValue(p->fval), 0, 11) : 0; }
}  // namespace

int fxItemKind(UiTree& tree, FxRackRef rack, int item) {
  return fxKindOf(tree.tree().findProp(fxItemKeyPath(rack, item, 0)));
}

const char* fxKindCode(int kind) {
  static constexpr const char* kCodes[12] = {"",    "KAL", "MIR", "WAV", "PIX", "SHK",
                                             "EDG", "POS", "INV", "THR", "CHR", "FBK"};
  return kCodes[std::clamp(kind, 0, 11)];
}

bool fireFxCommand(UiTree& tree, const Path& command, FxRackRef rack, int item) {
  const FxArgs& a = fxArgs();
  return tree.fireWith(command, {UiArgEdit(a.deck, float(rack.deck)), UiArgEdit(a.bank, float(rack.bank)),
                                 UiArgEdit(a.layer, float(rack.slot)), UiArgEdit(a.slot, float(item))});
}

std::string fxPasteRefusal(const ClipboardView& view, int item, bool otherHoldsFeedback) {
  if (view.kind != 1) return clipboardRefusal(view, "an FX slot");
  const int k = std::clamp(view.fxEffect, 0, 11);
  if (k >= 1 && k <= 5 && item > 1) return "a space effect goes in slot 1 or 2.";
  if (k >= 6 && k <= 10 && item < 2) return "a colour effect goes in slot 3 or 4.";
  if (k == kFxFeedback && otherHoldsFeedback) return "Feedback is already loaded in this rack.";
  return {};
}

void fxSlotMenu(UiTree& tree, FxRackRef rack, int item) {
  const FxArgs& a = fxArgs();
  ImGui::TextDisabled("FX slot %d", item + 1);
  const bool copy = ImGui::MenuItem("Copy");
  if (probing()) probe("fx/copy");
  if (copy) fireFxCommand(tree, a.copy, rack, item);
  const ClipboardView view = readClipboard(tree);
  const std::string refusal = fxPasteRefusal(view, item, fxOtherHoldsFeedback(tree, rack, item));
  const std::string label = view.kind == 1 ? "Paste FX: " + view.label : std::string("Paste");
  if (ImGui::MenuItem(label.c_str(), nullptr, false, refusal.empty())) fireFxCommand(tree, a.paste, rack, item);
  if (probing()) probe("fx/paste");
  refusalTooltip(refusal);
  if (ImGui::MenuItem("Clear", nullptr, false, fxItemKind(tree, rack, item) != 0)) fireFxCommand(tree, a.clear, rack, item);
  ImGui::Separator();
  ImGui::TextDisabled("Whole rack");
  if (ImGui::MenuItem("Copy all")) fireFxCommand(tree, a.copy, rack, -1);
  const bool rackOnBoard = view.kind == 2;
  const std::string allLabel = rackOnBoard ? "Paste all FX: " + view.label : std::string("Paste all");
  if (ImGui::MenuItem(allLabel.c_str(), nullptr, false, rackOnBoard)) fireFxCommand(tree, a.paste, rack, -1);
  if (!rackOnBoard) refusalTooltip(clipboardRefusal(view, "an FX rack"));
  bool any = false;
  for (int i = 0; i < 4; ++i) any = any || fxItemKind(tree, rack, i) != 0;
  if (ImGui::MenuItem("Clear all", nullptr, false, any)) fireFxCommand(tree, a.clear, rack, -1);
}

void DeckPanel::fxPickList(UiTree& tree, FxRackRef rack, int item) {
  if (!ImGui::BeginPopup("##fxpick")) return;
  const int current = fxItemKind(tree, rack, item);
  const Path& effect = fxItemKeyPath(rack, item, 0);
  if (current != 0) {
    if (ImGui::Selectable("Clear")) tree.setFloat(effect, 0.f);
    ImGui::Separator();
  }
  ImGui::TextDisabled("%s effects", item < 2 ? "Space" : "Color");
  ImGui::Separator();
  const int first = item < 2 ? 1 : 6;
  for (int k = first; k < first + 5; ++k) {
    const std::string name = schema::fxKindName(k);
    if (ImGui::Selectable(name.c_str(), k == current)) tree.setFloat(effect, float(k));
    if (probing()) probe("fx/pick/" + name);
  }
  ImGui::Separator();
  const bool taken = fxOtherHoldsFeedback(tree, rack, item);
  ImGui::BeginDisabled(taken);
  if (ImGui::Selectable("Feedback", current == kFxFeedback)) tree.setFloat(effect, float(kFxFeedback));
  ImGui::EndDisabled();
  if (taken && ImGui::IsItemHovered(ImGuiHoveredFlags_AllowWhenDisabled))
    ImGui::SetTooltip("Feedback is already loaded in this rack");
  ImGui::EndPopup();
}

void DeckPanel::fxRack(PanelCtx& ctx, FxRackRef rack, const DeckSelection& selection, float width, float height) {
  UiTree& tree = *ctx.ui.ui;
  ControlCtx& cc = *ctx.controls;
  const float s = scale();
  const ImVec2 origin = ImGui::GetCursorScreenPos();
  const ImVec2 end(origin.x + width, origin.y + height);
  ImDrawList* dl = ImGui::GetWindowDrawList();
  ImGui::PushID(rack.slot + 2000);
  dl->AddRectFilled(origin, end, packColor(20, 20, 23));
  ImGui::PushClipRect(origin, end, true);
  ImGui::BeginGroup();
  const float pad = 3.f * s;
  const float f = std::max((height - 2.f * pad - 6.f * s) / 4.f, 4.f * s);
  const float sw = std::max(width - 2.f * pad, 1.f);
  const bool highlighted = rack.slot >= 0 ? selection.kind == 2 && selection.index == rack.slot
                                          : selection.kind == 3 && selection.index == rack.deck + rack.bank * 8;
  const ImGuiIO& io = ImGui::GetIO();
  // The four items share one parent node: one walk from the root for the rack.
  const Path& first = fxItemKeyPath(rack, 0, 1);
  const std::size_t depth = first.size();
  const StateNode* rackNode = depth >= 2 ? trailNode(tree.tree(), PathView(first).first(depth - 2), &first) : nullptr;
  for (int i = 0; i < 4; ++i) {
    ImGui::PushID(i);
    const Path& amountPath = fxItemKeyPath(rack, i, 1);
    const Path& characterPath = fxItemKeyPath(rack, i, 2);
    const StateNode* itemNode =
        rackNode && amountPath.size() == depth ? rackNode->child(amountPath[depth - 2].key) : nullptr;
    const auto itemProp = [itemNode](const Path& keyPath) {
      return itemNode ? itemNode->prop(keyPath.back().key) : nullptr;
    };
    const int k = fxKindOf(itemProp(fxItemKeyPath(rack, i, 0)));
    static const BindState fxUnbound;
    const BindState* amountState = &fxUnbound;
    const BindState* characterState = &fxUnbound;
    float A = 0.f, C = 0.f;
    if (k != 0) {
      amountState = &bindStateFor(cc, tree, amountPath);
      characterState = &bindStateFor(cc, tree, characterPath);
      const BindState& amount = *amountState;
      const BindState& character = *characterState;
      const Property* pa = itemProp(amountPath);
      const Property* pc = itemProp(characterPath);
      A = std::clamp(amount.driven ? amount.value : (pa ? pa->fval : 0.f), 0.f, 1.f);
      C = std::clamp(character.driven ? character.value : (pc ? pc->fval : 0.f), 0.f, 1.f);
    }
    const ImVec2 a(origin.x + pad, origin.y + pad + float(i) * (f + 2.f * s));
    const ImVec2 b(a.x + sw, a.y + f);
    allowOverlay(cc);
    ImGui::SetCursorScreenPos(a);
    const bool pressed = ImGui::InvisibleButton("##slot", ImVec2(sw, f));
    if (probing()) probe("fx/" + std::to_string(rack.slot) + "/" + std::to_string(i));
    const ImGuiID id = ImGui::GetItemID();
    const bool hovered = ImGui::IsItemHovered();
    const bool overlay = overlayActive(cc);
    if (!overlay && ImGui::IsItemClicked(ImGuiMouseButton_Right)) ImGui::OpenPopup("##fxmenu");
    if (k != 0 && ImGui::IsItemActive() && fxDragId_ != id && ImGui::IsMouseDragging(ImGuiMouseButton_Left)) {
      fxDragId_ = id;
      fxDragAlt_ = io.KeyAlt;
    }
    if (fxDragId_ == id) {
      const float t = std::clamp((io.MousePos.x - a.x) / sw, 0.f, 1.f);
      const Path& target = fxDragAlt_ ? characterPath : amountPath;
      const BindState& bs = fxDragAlt_ ? *characterState : *amountState;
      const Property* p = tree.tree().findProp(target);
      if (bs.entries.empty() && (!p || p->fval != t)) tree.setFloat(target, t);
    }
    if (pressed && fxDragId_ != id) {
      setSelection(tree, rack.slot >= 0 ? 2 : 3, rack.slot >= 0 ? rack.slot : rack.deck + rack.bank * 8);
      ImGui::OpenPopup("##fxpick");
    }
    if (!ImGui::IsItemActive() && fxDragId_ == id) fxDragId_ = 0;
    mapOverlay(cc, tree, io.KeyAlt ? characterPath : amountPath);
    if (k != 0) {
      dl->AddRectFilled(a, b, packColor(0, 0, 0, 120));
      const float n = std::clamp(f / 4.f, 2.f * s, 5.f * s);
      const float ah = std::max(f - n - s, s);
      dl->AddRectFilled(a, ImVec2(a.x + A * sw, a.y + ah), packColor(120, 190, 255, 200));
      dl->AddRectFilled(ImVec2(a.x, b.y - n), ImVec2(a.x + C * sw, b.y), packColor(161, 161, 170, 190));
      dl->AddText(ImVec2(a.x + 3.f * s, a.y + std::max((ah - ImGui::GetFontSize()) / 2.f, 0.f)),
                  packColor(244, 244, 245), fxKindCode(k));
    } else {
      dl->AddText(ImVec2(a.x + 3.f * s, a.y + (f - ImGui::GetFontSize()) / 2.f),
                  packColor(113, 113, 122, hovered ? 255 : 170), i < 2 ? "+ SPC" : "+ CLR");
    }
    if (overlay && ImGui::IsMouseHoveringRect(a, b)) {
      ImGui::SetTooltip("Slot %d \xE2\x80\x94 click: learn Amount \xC2\xB7 Alt-click: learn Character", i + 1);
    } else if (hovered && !overlay) {
      if (k != 0)
        ImGui::SetTooltip(
            "Slot %d \xE2\x80\x94 %s\nA %.2f \xC2\xB7 C %.2f\nDrag: Amount \xC2\xB7 Alt+drag: Character\nRight-click: "
            "copy, paste, clear",
            i + 1, schema::fxKindName(k).c_str(), double(A), double(C));
      else
        ImGui::SetTooltip("Slot %d \xE2\x80\x94 pick a %s effect\nRight-click: copy, paste, clear", i + 1,
                          i < 2 ? "space" : "color");
    }
    fxPickList(tree, rack, i);
    if (ImGui::BeginPopup("##fxmenu")) {
      fxSlotMenu(tree, rack, i);
      ImGui::EndPopup();
    }
    ImGui::PopID();
  }
  ImGui::SetCursorScreenPos(origin);
  ImGui::Dummy(ImVec2(width, height));
  ImGui::EndGroup();
  ImGui::PopClipRect();
  const float thick = std::max(1.f, std::trunc(highlighted ? 2.f * s : s));
  dl->AddRect(origin, end, highlighted ? packColor(228, 228, 231) : packColor(58, 58, 64), 0.f, 0, thick);
  ImGui::PopID();
}

void deckFxMenuItem(UiTree& tree, int deck) {
  const bool on = schema::deckFxOn(tree.tree(), deck);
  if (ImGui::MenuItem("FX", nullptr, on)) tree.setFloat(schema::deckKeyPath(deck, Seg(keys::intern("fx"))), on ? 0.f : 1.f);
  if (ImGui::IsItemHovered())
    ImGui::SetTooltip(
        "Off: the deck's FX racks (the four-slot layer and master racks)\nare hidden and not processed. What they "
        "hold comes back when\nFX is on again. Effect stacks are not affected.");
}

}  // namespace ovrak::ui
