// The card strip: one tile per card of the deck, a click previews, a second
// click takes, dragging reorders; the strip and card menus, the card
// clipboard items and the card dialogs. Everything else the Cards service
// does on request.
#include "ovrak/ui/CardStrip.h"

#include <imgui.h>
#include <imgui_internal.h>

#include <algorithm>
#include <charconv>
#include <array>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "ovrak/DeckSchema.h"
#include "ovrak/KeyCatalog.h"
#include "ovrak/SchemaPaths.h"
#include "ovrak/StateTree.h"
#include "ovrak/UiTree.h"
#include "ovrak/Utf8.h"
#include "ovrak/schema/BridgePaths.h"
#include "ovrak/schema/DeckQueries.h"
#include "ovrak/schema/MirrorPaths.h"
#include "ovrak/ui/CardRequests.h"
#include "ovrak/ui/ControlCtx.h"
#include "ovrak/ui/DeckClipboard.h"
#include "ovrak/ui/DeckPanel.h"
#include "ovrak/ui/FileTextureCache.h"
#include "ovrak/ui/FilePicker.h"
#include "ovrak/ui/MapMode.h"
#include "ovrak/ui/PanelRegistry.h"
#include "ovrak/ui/PanelShell.h"
#include "ovrak/ui/ParamControls.h"
#include "ovrak/ui/Probe.h"
#include "ovrak/ui/TextFit.h"
#include "ovrak/ui/Theme.h"

namespace ovrak::ui {
namespace {

struct CsKeys {
  KeyId id = keys::intern("id"), name = keys::intern("name"), thumbStamp = keys::intern("thumbStamp");
  KeyId pinned = keys::intern("pinned"), transition = keys::intern("transition"), fadeSec = keys::intern("fadeSec");
  KeyId onAirId = keys::intern("onAirId"), previewId = keys::intern("previewId");
  KeyId previewOwner = keys::intern("previewOwner"), fade = keys::intern("fade");
  KeyId taking = keys::intern("taking"), mix = keys::intern("mix"), cardSelect = keys::intern("cardSelect");
};

const CsKeys& csKeys() {
  static const CsKeys k;
  return k;
}

constexpr std::uint32_t kCsAccent = packColor(0x78, 0xBE, 0xFF);
constexpr std::uint32_t kCsOutline = packColor(0xE4, 0xE4, 0xE7);

int csRounded(const Property* p, int fallback) { return p ? schema::roundedValue(p->fval) : fallback; }

const StateNode* csCardsNode(const StateTree& tree, int deck) {
  if (deck < 0 || deck > 7) return nullptr;
  return tree.findNode(schema::deckCardsPath(deck));
}

const Property* csFadeProp(const StateTree& tree, int deck, KeyId key) {
  const StateNode* cards = csCardsNode(tree, deck);
  const StateNode* fade = cards ? cards->child(csKeys().fade) : nullptr;
  return fade ? fade->prop(key) : nullptr;
}

void csTooltipAlsoDisabled(const char* text) {
  if (ImGui::IsItemHovered(ImGuiHoveredFlags_AllowWhenDisabled)) ImGui::SetTooltip("%s", text);
}

const Path& csUiStripPath(int deck) {
  static const std::array<Path, 8> t = [] {
    std::array<Path, 8> a;
    for (int d = 0; d < 8; ++d) a[std::size_t(d)] = paths::parse("ui/deckCards/" + std::to_string(d) + "/strip");
    return a;
  }();
  return t[std::size_t(std::clamp(deck, 0, 7))];
}

Path csCardKeyPath(int deck, int position, KeyId key) {
  return paths::withSeg(paths::withSeg(schema::cardsListPath(deck), Seg(keys::index(position))), Seg(key));
}

}  // namespace

void readCardStrip(const StateTree& tree, int deck, std::vector<CardStripEntry>& out) {
  const CsKeys& k = csKeys();
  std::size_t n = 0;
  const StateNode* cards = csCardsNode(tree, deck);
  const StateNode* list = cards ? cards->child(keys::list().key) : nullptr;
  if (list) {
    const int onAir = csRounded(cards->prop(k.onAirId), -1);
    const int preview = csRounded(cards->prop(k.previewId), -1);
    for (int i = 0;; ++i) {
      const StateNode* c = list->child(keys::index(i));
      if (!c) break;
      if (out.size() <= n) out.emplace_back();
      CardStripEntry& e = out[n++];
      e.id = csRounded(c->prop(k.id), 0);
      const Property* name = c->prop(k.name);
      e.name.assign(name ? std::string_view(name->sval) : std::string_view());
      e.onAir = e.id == onAir;
      e.previewing = preview >= 0 && e.id == preview;
      e.thumbStamp = csRounded(c->prop(k.thumbStamp), 0);
      const Property* pinned = c->prop(k.pinned);
      e.pinned = pinned && pinned->fval >= 0.5f;
    }
  }
  out.resize(n);
}

std::vector<CardStripEntry> cardStripState(const StateTree& tree, int deck) {
  std::vector<CardStripEntry> out;
  readCardStrip(tree, deck, out);
  return out;
}

int cardSelectOf(const StateTree& tree, int deck) {
  if (deck < 0 || deck > 7) return -1;
  return csRounded(tree.findProp(schema::deckKeyPath(deck, Seg(csKeys().cardSelect))), -1);
}

bool isTakeInFlight(const StateTree& tree, int deck) {
  const Property* p = csFadeProp(tree, deck, csKeys().taking);
  return p && p->fval >= 0.5f;
}

float cardFadeMix(const StateTree& tree, int deck) {
  const Property* p = csFadeProp(tree, deck, csKeys().mix);
  return p ? std::clamp(p->fval, 0.f, 1.f) : 0.f;
}

std::string_view previewedCardName(const std::vector<CardStripEntry>& entries) {
  for (const CardStripEntry& e : entries)
    if (e.previewing) return e.name;
  return {};
}

std::string_view activeShowName(const StateTree& tree) {
  const Property* p = tree.findProp(schema::activeShowPath());
  return p ? std::string_view(p->sval) : std::string_view();
}

bool cardStripOnTop(const StateTree& tree, int deck) {
  if (deck < 0 || deck > 7) return false;
  return csRounded(tree.findProp(csUiStripPath(deck)), 0) == 1;
}

std::string deckMenuLabel(const StateTree& tree, int deck) {
  std::string label;
  appendDeckMenuLabel(label, tree, deck);
  return label;
}

void appendDeckMenuLabel(std::string& out, const StateTree& tree, int deck) {
  const std::size_t start = out.size();
  char digits[16];
  out.append("Deck ").append(digits, std::to_chars(digits, digits + sizeof digits, deck + 1).ptr);
  if (deck < 0 || deck > 7) return;
  static const Seg nameKey(keys::intern("name"));
  const Property* p = tree.findProp(schema::deckKeyPath(deck, nameKey));
  if (p && !p->sval.empty() && std::string_view(out).substr(start) != p->sval) out.append(" \xC2\xB7 ").append(p->sval);
}

const Path& deckTakePath(int deck) {
  static const std::array<Path, 8> t = [] {
    std::array<Path, 8> a;
    for (int d = 0; d < 8; ++d)
      a[std::size_t(d)] = paths::withSeg(paths::withSeg(schema::deckCardsPath(d), keys::commands()), keys::take());
    return a;
  }();
  return t[std::size_t(std::clamp(deck, 0, 7))];
}

const CardDragPayload* acceptCardPayload(const void* data, int size, int deck) {
  if (!data || size != int(sizeof(CardDragPayload))) return nullptr;
  const auto* p = static_cast<const CardDragPayload*>(data);
  if (!std::memchr(p->show, 0, sizeof p->show) || !std::memchr(p->name, 0, sizeof p->name)) return nullptr;
  if (p->show[0] != '\0' || p->deck != deck) return nullptr;
  return p;
}

void cardDropTarget(UiTree& tree, int deck, int position, int count) {
  const ImVec2 min = ImGui::GetItemRectMin(), max = ImGui::GetItemRectMax();
  if (!ImGui::BeginDragDropTarget()) return;
  // A smaller target (a tile inside the strip) took the drag this frame: an
  // accept here would clear its delivery and have it delivered twice.
  const bool inner = (max.x - min.x) * (max.y - min.y) > GImGui->DragDropAcceptIdCurrRectSurface;
  const ImGuiPayload* hovering = ImGui::GetDragDropPayload();
  if (!inner && hovering && hovering->IsDataType(kCardPayloadType) &&
      acceptCardPayload(hovering->Data, hovering->DataSize, deck)) {
    if (const ImGuiPayload* got = ImGui::AcceptDragDropPayload(
            kCardPayloadType, ImGuiDragDropFlags_AcceptBeforeDelivery | ImGuiDragDropFlags_AcceptNoDrawDefaultRect)) {
      const float s = scale();
      ImGui::GetWindowDrawList()->AddRect(min, max, kCsOutline, 3.f * s, 0, std::max(1.f, std::floor(2.f * s)));
      if (got->IsDelivery()) {
        const CardDragPayload* card = acceptCardPayload(got->Data, got->DataSize, deck);
        const int destination = position < 0 ? count - 1 : position;
        if (card && destination != card->position) fireCardMove(tree, deck, card->position, destination);
      }
    }
  }
  ImGui::EndDragDropTarget();
}

void drawCardTile(float x, float y, float side, int number, std::string_view name, bool onAir, bool selected,
                  bool hovered, std::uint32_t texture, bool pinned) {
  ImDrawList* dl = ImGui::GetWindowDrawList();
  const float s = scale();
  const float r = 3.f * s;
  const ImVec2 a(x, y), b(x + side, y + side);
  dl->AddRectFilled(a, b, packColor(0x14, 0x14, 0x17), r);
  ImFont* font = ImGui::GetFont();
  const float band = ImGui::GetFontSize() + 4.f * s;
  if (texture) {
    // Picture files come bottom-up, like the engine's pictures.
    dl->AddImageRounded(ImTextureID(std::uintptr_t(texture)), a, b, ImVec2(0.f, 1.f), ImVec2(1.f, 0.f),
                        IM_COL32_WHITE, r);
  } else {
    char digits[16];
    std::snprintf(digits, sizeof digits, "%d", number);
    const float size = 0.38f * side;
    const ImVec2 ts = font->CalcTextSizeA(size, 1e9f, 0.f, digits);
    dl->AddText(font, size, ImVec2(x + (side - ts.x) * 0.5f, y + (side - band - ts.y) * 0.5f), palette::muted, digits);
  }
  dl->AddRectFilled(ImVec2(x, b.y - band), b, IM_COL32(0, 0, 0, 150), r, ImDrawFlags_RoundCornersBottom);
  dl->PushClipRect(ImVec2(x + 3.f * s, b.y - band), ImVec2(b.x - 3.f * s, b.y), true);
  drawFittedText(dl, ImVec2(x + 3.f * s, b.y - band + (band - ImGui::GetFontSize()) * 0.5f), b.x - 3.f * s,
                 onAir ? palette::text : palette::secondaryText, name);
  dl->PopClipRect();
  if (selected)
    dl->AddRect(a, b, kCsOutline, r, 0, std::max(1.f, std::floor(2.f * s)));
  else
    dl->AddRect(a, b, hovered ? packColor(0x3A, 0x3A, 0x40) : packColor(0x26, 0x26, 0x2A), r, 0,
                std::max(1.f, std::floor(s)));
  if (onAir) {
    const float rad = std::max(0.06f * side, 4.f * s);
    dl->AddCircleFilled(ImVec2(x + rad + 5.f * s, y + rad + 5.f * s), rad, packColor(0xEB, 0x2D, 0x2D));
  }
  if (pinned) {
    const float R = std::max(0.08f * side, 6.f * s);
    const ImVec2 c(b.x - R - 4.f * s, y + R + 4.f * s);
    dl->AddCircleFilled(c, R, IM_COL32(0, 0, 0, 170));
    dl->AddLine(ImVec2(c.x, c.y - 0.22f * R), ImVec2(c.x, c.y + 0.62f * R), palette::text,
                std::max(1.f, std::floor(1.5f * s)));
    dl->AddCircleFilled(ImVec2(c.x, c.y - 0.22f * R), 0.38f * R, palette::text);
  }
}

void cardTabsMenu(UiTree& tree, int deck) {
  if (!ImGui::BeginMenu("Card tabs")) return;
  const bool top = cardStripOnTop(tree.tree(), deck);
  if (ImGui::MenuItem("Left", nullptr, !top) && top) tree.setFloat(csUiStripPath(deck), 0.f);
  if (ImGui::MenuItem("Top", nullptr, top) && !top) tree.setFloat(csUiStripPath(deck), 1.f);
  ImGui::EndMenu();
}

void cardThumbnailItems(UiTree& tree, int deck, int position, const CardStripEntry& entry) {
  if (entry.pinned) {
    if (ImGui::MenuItem("Reset thumbnail")) fireCardClearThumb(tree, deck, position);
    csTooltipAlsoDisabled("Unfreeze: drop this picture; the next Take-out captures a new one.");
    return;
  }
  const bool can = entry.onAir || (entry.previewing && schema::hasPreviewSide(tree.tree(), deck));
  if (ImGui::MenuItem("Freeze thumbnail", nullptr, false, can)) fireCardPinThumb(tree, deck, position);
  csTooltipAlsoDisabled(can ? "Capture the picture now and keep it through Take-outs."
                            : "Select this card first \xE2\x80\x94 only a card on air or in preview has a picture "
                              "to freeze.");
}

void cardClipboardMenu(UiTree& tree, std::string_view show, int deck, int position, bool onAir, bool editable) {
  const ClipboardView clip = readClipboard(tree);
  const bool holdsCard = clip.kind == 5;
  static constexpr const char* kReadOnly = "Another show's cards are read-only \xE2\x80\x94 switch to it to change them.";
  if (ImGui::MenuItem("Copy")) fireCardClip(tree, std::string(show), deck, position);
  if (probing()) probe("card/copy");
  if (ImGui::IsItemHovered())
    ImGui::SetTooltip("Copy this card to the clipboard \xE2\x80\x94 paste it over another card or as a new one.");

  const std::string noCard = holdsCard ? std::string() : clipboardRefusal(clip, "a card");
  std::string refusal = !editable ? kReadOnly : !holdsCard ? noCard
                       : onAir ? "This card is on air \xE2\x80\x94 it cannot be replaced while it plays."
                               : "";
  std::string label = holdsCard ? "Paste (replace): " + clip.label : "Paste (replace)";
  if (ImGui::MenuItem(label.c_str(), nullptr, false, refusal.empty())) fireCardPaste(tree, deck, position);
  if (probing()) probe("card/paste");
  refusalTooltip(refusal);

  refusal = !editable ? kReadOnly : noCard;
  label = holdsCard ? "Paste as new card: " + clip.label : "Paste as new card";
  if (ImGui::MenuItem(label.c_str(), nullptr, false, refusal.empty())) fireCardPasteNew(tree, deck, position + 1);
  if (probing()) probe("card/pasteNew");
  refusalTooltip(refusal);

  const StateTree& st = tree.tree();
  bool anyLayers = false;
  for (int i = 0; i < 8; ++i) anyLayers = anyLayers || schema::deckHasLayers(st, i);
  const bool open = ImGui::BeginMenu("Replace", anyLayers);
  if (ImGui::IsItemHovered(ImGuiHoveredFlags_AllowWhenDisabled))
    ImGui::SetTooltip("Replace a card of this show with a copy of this one.");
  if (!open) return;
  char label2[320];
  for (int i = 0; i < 8; ++i) {
    if (!schema::deckHasLayers(st, i)) continue;
    std::snprintf(label2, sizeof label2, "%s##rd%d", deckMenuLabel(st, i).c_str(), i);
    if (!ImGui::BeginMenu(label2)) continue;
    const std::vector<CardStripEntry> cards = cardStripState(st, i);
    if (cards.empty()) ImGui::TextDisabled("No cards");
    for (std::size_t k = 0; k < cards.size(); ++k) {
      const bool itself = show.empty() && i == deck && int(k) == position;
      std::snprintf(label2, sizeof label2, "%d \xC2\xB7 %s##r%d", int(k) + 1, cards[k].name.c_str(), int(k));
      if (ImGui::MenuItem(label2, cards[k].onAir ? "on air" : nullptr, false, !itself && !cards[k].onAir))
        fireCardReplace(tree, std::string(show), deck, position, i, int(k));
      if (itself) csTooltipAlsoDisabled("This is the card itself.");
      else if (cards[k].onAir) csTooltipAlsoDisabled("On air \xE2\x80\x94 it cannot be replaced while it plays.");
    }
    ImGui::EndMenu();
  }
  ImGui::EndMenu();
}

std::string cardPickerKey(int deck) { return "deckCards" + std::to_string(deck); }

std::string cardExportFileName(std::string_view cardName) {
  std::string name(cardName.empty() ? std::string_view("card") : cardName);
  for (char& c : name)
    if (c == '/' || c == ':' || c == '\\') c = '-';
  return name + ".json";
}

void requestCardExport(FilePicker* picker, int deck, std::string_view cardName) {
  if (picker)
    picker->request(cardPickerKey(deck) + "/export", "Export the card to a file", PickMode::SaveFile, {}, {"json"},
                    cardExportFileName(cardName));
}

void requestCardImport(FilePicker* picker, int deck) {
  if (picker) picker->request(cardPickerKey(deck) + "/import", "Import a card file", PickMode::OpenFile, {}, {"json"});
}

void DeckPanel::cardFilePickups(PanelCtx& ctx, int deck) {
  if (!ctx.picker || ctx.probe || deck < 0 || deck > 7) return;
  // Asked every frame: the keys are built once.
  static const std::array<std::array<std::string, 2>, 8> keys = [] {
    std::array<std::array<std::string, 2>, 8> k;
    for (int d = 0; d < 8; ++d) k[std::size_t(d)] = {cardPickerKey(d) + "/import", cardPickerKey(d) + "/export"};
    return k;
  }();
  const std::array<std::string, 2>& key = keys[std::size_t(deck)];
  if (std::optional<std::string> path = ctx.picker->take(key[0])) fireCardImport(*ctx.ui.ui, deck, *path);
  if (std::optional<std::string> path = ctx.picker->take(key[1]))
    fireCardExport(*ctx.ui.ui, deck, cardExportPosition_[std::size_t(deck)], *path);
}

void DeckPanel::cardStripMenu(PanelCtx& ctx, int deck) {
  UiTree& tree = *ctx.ui.ui;
  if (ImGui::MenuItem("Add card")) fireCardAdd(tree, deck, -1);
  if (probing()) probe("cards/add");
  const ClipboardView clip = readClipboard(tree);
  const bool holdsCard = clip.kind == 5;
  const std::string label = holdsCard ? "Paste as new card: " + clip.label : "Paste as new card";
  if (ImGui::MenuItem(label.c_str(), nullptr, false, holdsCard)) fireCardPasteNew(tree, deck, -1);
  if (probing()) probe("cards/pasteNew");
  if (!holdsCard) refusalTooltip(clipboardRefusal(clip, "a card"));
  if (ImGui::MenuItem("Import card\xE2\x80\xA6")) requestCardImport(ctx.picker, deck);
  if (probing()) probe("cards/import");
  if (ImGui::MenuItem("Copy from\xE2\x80\xA6")) ctx.shell.summon("cardBrowser");
  if (schema::deckMode(tree.tree(), deck) != 2) {
    ImGui::Separator();
    cardTabsMenu(tree, deck);
  }
}

void DeckPanel::cardMenu(PanelCtx& ctx, int deck, int position, const std::vector<CardStripEntry>& entries,
                         bool locked) {
  UiTree& tree = *ctx.ui.ui;
  const StateTree& st = tree.tree();
  if (position < 0 || std::size_t(position) >= entries.size()) return;
  const CardStripEntry& e = entries[std::size_t(position)];
  if (ImGui::MenuItem("Rename\xE2\x80\xA6")) {
    cardRename_.open("Rename card", e.name);
    cardRenameDeck_ = deck;
    cardRenamePosition_ = position;
  }
  if (probing()) probe("card/rename");
  if (locked) {
    cardAutopilotMenu(ctx, deck, position, entries);
    ImGui::Separator();
    cardThumbnailItems(tree, deck, position, e);
    return;
  }
  if (ImGui::MenuItem("Duplicate")) fireCardDuplicate(tree, deck, position);
  if (probing()) probe("card/duplicate");
  if (ImGui::MenuItem("Insert blank")) fireCardAdd(tree, deck, position + 1);
  if (probing()) probe("card/insert");
  if (ImGui::MenuItem("Remove\xE2\x80\xA6")) {
    cardRemove_.request(position);
    cardRemoveDeck_ = deck;
    cardRemoveOnAir_ = e.onAir;
    cardRemoveName_ = e.name;
  }
  if (probing()) probe("card/remove");
  ImGui::Separator();
  cardClipboardMenu(tree, {}, deck, position, e.onAir, true);
  if (ImGui::BeginMenu("Copy to")) {
    if (ImGui::MenuItem("New card in this deck")) fireCardCopy(tree, {}, deck, position, deck, position + 1);
    for (int i = 0; i < 8; ++i) {
      if (i == deck || !schema::isDeckLive(st, i)) continue;
      char label[320];
      std::snprintf(label, sizeof label, "%s##ct%d", deckMenuLabel(st, i).c_str(), i);
      if (ImGui::MenuItem(label)) fireCardCopy(tree, {}, deck, position, i, -1);
    }
    ImGui::EndMenu();
  }
  if (ImGui::MenuItem("Copy from\xE2\x80\xA6")) ctx.shell.summon("cardBrowser");
  ImGui::Separator();
  cardThumbnailItems(tree, deck, position, e);
  ImGui::Separator();
  if (ImGui::BeginMenu("Transition")) {
    const CsKeys& k = csKeys();
    const Path transitionPath = csCardKeyPath(deck, position, k.transition);
    const Path fadePath = csCardKeyPath(deck, position, k.fadeSec);
    const Property* transition = st.findProp(transitionPath);
    const int current = csRounded(transition, 0);
    static constexpr const char* kItems[3] = {"Deck default", "Cut", "Crossfade"};
    for (int i = 0; i < 3; ++i)
      if (ImGui::MenuItem(kItems[i], nullptr, i == current) && i != current && transition)
        tree.setFloat(transitionPath, float(i));
    if (const Property* fade = st.findProp(fadePath)) {
      ImGui::Separator();
      const bool deckFade = fade->fval < 0.f;
      if (ImGui::MenuItem("Deck's fade time", nullptr, deckFade) && !deckFade) tree.setFloat(fadePath, -1.f);
      float v = fade->fval >= 0.f ? fade->fval : 1.f;
      ImGui::SetNextItemWidth(140.f * scale());
      if (ImGui::SliderFloat("##cardfade", &v, 0.f, 10.f, "fade %.2f s")) tree.setFloat(fadePath, v);
    }
    ImGui::EndMenu();
  }
  cardAutopilotMenu(ctx, deck, position, entries);
  ImGui::Separator();
  if (ImGui::MenuItem("Export card\xE2\x80\xA6")) {
    cardExportPosition_[std::size_t(std::clamp(deck, 0, 7))] = position;
    requestCardExport(ctx.picker, deck, e.name);
  }
  if (probing()) probe("card/export");
  if (ImGui::MenuItem("Import card\xE2\x80\xA6")) requestCardImport(ctx.picker, deck);
  if (probing()) probe("card/import");
  if (position < 32 && ctx.controls) {
    ImGui::Separator();
    const bool open = ImGui::BeginMenu("Control");
    if (probing()) probe("card/control");
    if (open) {
      // The pad is a trigger: it is learned, not bound to a value.
      const Path& pad = paths::deckCardPadSelect(deck, position);
      learnMenuItems(*ctx.controls, tree, pad);
      const std::vector<ControlAddress> addresses = ctx.controls->controlAddresses(pad, true);
      for (std::size_t i = 1; i < addresses.size(); ++i) {
        if (i == 1) ImGui::Separator();
        const ControlAddress& a = addresses[i];
        ImGui::PushID(int(i));
        if (ImGui::BeginMenu(a.label.empty() ? paths::toText(a.path).c_str() : a.label.c_str())) {
          learnMenuItems(*ctx.controls, tree, a.path);
          ImGui::EndMenu();
        }
        ImGui::PopID();
      }
      ImGui::EndMenu();
    }
  }
}

void DeckPanel::cardModals(UiTree& tree, int deck) {
  if (deck == cardRenameDeck_ && (cardRename_.openRequest || cardRename_.isOpen)) {
    TextPrompt::Options o;
    o.inputId = "##cardname";
    o.okLabel = "Rename";
    o.width = 240.f;
    if (cardRename_.draw(o) == ConfirmModal::confirmed)
      fireCardRename(tree, deck, cardRenamePosition_, cardRename_.text);
  }
  if (deck == cardRemoveDeck_ && (cardRemove_.openRequest || cardRemove_.isOpen) && cardRemove_.target >= 0) {
    const int position = cardRemove_.target;
    ConfirmModal::Options o;
    o.okLabel = "Remove";
    o.cancelLabel = "Cancel";
    o.width = 120.f;
    const int r = cardRemove_.draw(
        "Remove card?",
        [&] {
          ImGui::Text("Remove card %d, \xE2\x80\x9C%s\xE2\x80\x9D?", position + 1, cardRemoveName_.c_str());
          ImGui::TextUnformatted(cardRemoveOnAir_
                                     ? "It is on air. The deck keeps playing what it plays,\nwith no card on air."
                                     : "Its stored look goes with it.");
        },
        o);
    if (r == ConfirmModal::confirmed) fireCardRemove(tree, deck, position);
  }
}

void DeckPanel::cardStrip(PanelCtx& ctx, int deck, bool top) {
  UiTree& tree = *ctx.ui.ui;
  const StateTree& st = tree.tree();
  ControlCtx& cc = *ctx.controls;
  const ImGuiStyle& style = ImGui::GetStyle();
  const float s = scale();
  const float W = usableWidth();
  const float T = top ? std::clamp(0.07f * W, 44.f * s, 112.f * s) : std::clamp(0.10f * W, 48.f * s, 112.f * s);
  const float M = std::max(96.f * s, T);
  const float line = ImGui::GetFrameHeight() + style.ItemSpacing.y;
  const int pilotLines = autopilotStatusLines(ctx, deck);
  // The autopilot panel stands beside the Take panel across the top, under it on the left.
  const float pilotW = std::max(150.f * s, M);
  const float panelH = top ? float(std::max(pilotLines, 5)) * line
                           : 5.f * line + (pilotLines > 0 ? float(pilotLines) * line + style.ItemSpacing.y : 0.f);
  const float panelW = pilotLines > 0 ? M + style.ItemSpacing.x + pilotW : M;
  const float sb = style.ScrollbarSize;

  readCardStrip(st, deck, cardEntries_);
  const std::vector<CardStripEntry>& entries = cardEntries_;
  const int count = int(entries.size());
  const int selected = cardSelectOf(st, deck);
  const CsKeys& k = csKeys();
  const StateNode* cardsNode = csCardsNode(st, deck);
  const bool pilotOwns = cardsNode && csRounded(cardsNode->prop(k.previewOwner), 0) == 1;
  const bool previewSide = schema::hasPreviewSide(st, deck);
  const bool taking = isTakeInFlight(st, deck);
  const float mix = cardFadeMix(st, deck);
  const std::string_view show = activeShowName(st);

  const ImVec2 stripSize = top ? ImVec2(0.f, 8.f * s + sb + std::max(T, panelH)) : ImVec2(8.f * s + M + sb, 0.f);
  ImGui::PushStyleVar(ImGuiStyleVar_WindowPadding, ImVec2(4.f * s, 4.f * s));
  ImGui::BeginChild("##cardstrip", stripSize, false,
                    ImGuiWindowFlags_AlwaysUseWindowPadding | ImGuiWindowFlags_NoScrollbar |
                        ImGuiWindowFlags_NoScrollWithMouse);
  ImGui::PopStyleVar();
  const ImVec2 tilesSize = top ? ImVec2(ImGui::GetContentRegionAvail().x - panelW - style.ItemSpacing.x, 0.f)
                               : ImVec2(0.f, std::max(T, ImGui::GetContentRegionAvail().y - panelH -
                                                              style.ItemSpacing.y));
  ImGui::PushStyleVar(ImGuiStyleVar_WindowPadding, ImVec2(0.f, 0.f));
  ImGui::BeginChild("##cardtiles", tilesSize, false, top ? ImGuiWindowFlags_HorizontalScrollbar : 0);
  ImGui::PopStyleVar();
  char text[512];
  for (int j = 0; j < count; ++j) {
    const CardStripEntry& e = entries[std::size_t(j)];
    ImGui::PushID(j);
    if (top && j > 0) ImGui::SameLine();
    const bool locked = pilotOwns && !e.onAir && !e.previewing;
    const bool learn = j < 32;
    const Path& pad = paths::deckCardPadSelect(deck, learn ? j : 0);
    if (learn) allowOverlay(cc);
    const bool clicked = ImGui::InvisibleButton("##card", ImVec2(T, T));
    if (probing()) probe("deck" + std::to_string(deck) + "/card" + std::to_string(j));
    const bool hovered = ImGui::IsItemHovered();
    const bool rightClicked = ImGui::IsItemClicked(ImGuiMouseButton_Right);
    const ImVec2 at = ImGui::GetItemRectMin();
    if (clicked && !locked && !ctx.probe) {
      if (j != selected)
        tree.setFloat(schema::deckKeyPath(deck, Seg(k.cardSelect)), float(j));
      else if (previewSide && !taking)
        tree.fire(deckTakePath(deck));
    }
    drawCardTile(at.x, at.y, T, j + 1, e.name, e.onAir, j == selected, hovered && !locked,
                 pictures().cardThumbnail(show, deck, e.id, e.thumbStamp), e.pinned);
    ImDrawList* dl = ImGui::GetWindowDrawList();
    if (locked) dl->AddRectFilled(at, ImVec2(at.x + T, at.y + T), IM_COL32(0, 0, 0, 150), 3.f * s);
    if (taking && (e.previewing || e.onAir)) {
      const float fraction = e.previewing ? mix : 1.f - mix;
      const float h = std::max(2.f * s, std::max(1.f, std::floor(3.f * s)));
      dl->AddRectFilled(ImVec2(at.x, at.y + T - h), ImVec2(at.x + T, at.y + T), IM_COL32(0, 0, 0, 140));
      dl->AddRectFilled(ImVec2(at.x, at.y + T - h), ImVec2(at.x + fraction * T, at.y + T), kCsAccent);
    }
    if (!locked && ImGui::BeginDragDropSource()) {
      CardDragPayload payload{};
      copyUtf8Cut(payload.name, sizeof payload.name, e.name);
      payload.deck = deck;
      payload.position = j;
      ImGui::SetDragDropPayload(kCardPayloadType, &payload, sizeof payload);
      ImGui::Text("Card %d \xC2\xB7 %s", j + 1, e.name.c_str());
      ImGui::EndDragDropSource();
    }
    cardDropTarget(tree, deck, j, count);
    if (hovered && !ImGui::IsMouseDragging(ImGuiMouseButton_Left)) {
      if (learn && overlayActive(cc))
        std::snprintf(text, sizeof text,
                      "Card %d \xC2\xB7 %s\nMap mode: click to learn this card \xE2\x80\x94 a learned button "
                      "previews it, and again takes it.",
                      j + 1, e.name.c_str());
      else if (locked)
        std::snprintf(text, sizeof text,
                      "Card %d \xC2\xB7 %s\nThe autopilot is playing this deck \xE2\x80\x94 Take or Skip moves it "
                      "on.\nRight-click for the card's rules.",
                      j + 1, e.name.c_str());
      else
        std::snprintf(text, sizeof text,
                      "Card %d \xC2\xB7 %s%s%s\nClick to preview, click again to take.\nDrag to reorder. Right-click "
                      "for more.",
                      j + 1, e.name.c_str(), e.onAir ? "  (on air)" : e.previewing ? "  (previewing)" : "",
                      e.pinned ? "  (thumbnail frozen)" : "");
      ImGui::SetTooltip("%s", text);
    }
    if (learn) {
      mapOverlay(cc, tree, pad);
      cc.flash.draw(tree, pad);
    }
    if (rightClicked && !ctx.probe) {
      ImGui::OpenPopup("##cardmenu");
      itemMenuOpened_ = true;
    }
    if (ImGui::BeginPopup("##cardmenu")) {
      cardMenu(ctx, deck, j, entries, locked);
      ImGui::EndPopup();
    }
    ImGui::PopID();
  }
  if (top && count > 0) ImGui::SameLine();
  const bool add = ImGui::Button("+##cardadd", ImVec2(T, T));
  if (probing()) probe("deck" + std::to_string(deck) + "/cardAdd");
  if (ImGui::IsItemHovered()) ImGui::SetTooltip("Add a blank card at the end.");
  if (add && !ctx.probe) fireCardAdd(tree, deck, -1);
  cardDropTarget(tree, deck, -1, count);
  if (!ctx.probe && ImGui::IsWindowHovered() && !ImGui::IsAnyItemHovered() &&
      ImGui::IsMouseClicked(ImGuiMouseButton_Right)) {
    ImGui::OpenPopup("##cardstripmenu");
    itemMenuOpened_ = true;
  }
  if (ImGui::BeginPopup("##cardstripmenu")) {
    cardStripMenu(ctx, deck);
    ImGui::EndPopup();
  }
  ImGui::EndChild();
  if (top) {
    ImGui::SameLine();
  } else {
    ImGui::Separator();
  }
  takePanel(ctx, deck, M);
  if (pilotLines > 0) {
    if (top) ImGui::SameLine();
    ImGui::BeginGroup();
    autopilotStatusBlock(ctx, deck, top ? pilotW : M);
    ImGui::EndGroup();
  }
  ImGui::EndChild();
  cardDropTarget(tree, deck, -1, count);
}

}  // namespace ovrak::ui
