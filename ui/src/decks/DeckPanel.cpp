// The deck window's frame: what each mode shows and in which order, the deck
// menu and the main menu's "Decks" menu, adding, renaming and removing decks,
// and the mode change behind its confirmation.
#include "ovrak/ui/DeckPanel.h"

#include <imgui.h>
#include <imgui_internal.h>

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "ovrak/DeckSchema.h"
#include "ovrak/SchemaPaths.h"
#include "ovrak/StateTree.h"
#include "ovrak/UiTree.h"
#include "ovrak/schema/BridgePaths.h"
#include "ovrak/schema/DeckModeChange.h"
#include "ovrak/schema/DeckQueries.h"
#include "ovrak/ui/CardRequests.h"
#include "ovrak/ui/ControlCtx.h"
#include "ovrak/ui/EffectStacks.h"
#include "ovrak/ui/FileTextureCache.h"
#include "ovrak/ui/SharedAccessors.h"
#include "ovrak/ui/PanelRegistry.h"
#include "ovrak/ui/PanelShell.h"
#include "ovrak/ui/Probe.h"
#include "ovrak/ui/Theme.h"

namespace ovrak::ui {
namespace {

Seg dpKey(const char* text) { return Seg(keys::intern(text)); }

const Path& dpDeckKey(int deck, const char* key) { return schema::deckKeyPath(deck, dpKey(key)); }

const Path& dpLivePath(int deck) {
  static const Seg live = dpKey("live");
  return schema::deckKeyPath(deck, live);
}

const Path& dpNamePath(int deck) {
  static const Seg name = dpKey("name");
  return schema::deckKeyPath(deck, name);
}

const std::string& dpNamePathText(int deck) {
  static const std::array<std::string, 8> texts = [] {
    std::array<std::string, 8> a;
    for (int d = 0; d < 8; ++d) a[std::size_t(d)] = "compositor/decks/" + std::to_string(d) + "/name";
    return a;
  }();
  return texts[std::size_t(std::clamp(deck, 0, 7))];
}

int dpLiveDecks(const StateTree& tree) {
  int n = 0;
  for (int d = 0; d < 8; ++d) n += schema::isDeckLive(tree, d) ? 1 : 0;
  return n;
}

const char* dpModeName(const StateTree& tree, int mode) {
  static constexpr const char* kModes[3] = {"Layers", "Routing", "Grid"};
  mode = std::clamp(mode, 0, 2);
  static const Seg key = dpKey("mode");
  for (int d = 0; d < 8; ++d)
    if (const Property* p = tree.findProp(schema::deckKeyPath(d, key)))
      if (p->optionNames && std::size_t(mode) < p->optionNames->size()) return (*p->optionNames)[std::size_t(mode)].c_str();
  return kModes[mode];
}

void dpTooltipAlsoDisabled(const char* text) {
  if (ImGui::IsItemHovered(ImGuiHoveredFlags_AllowWhenDisabled)) ImGui::SetTooltip("%s", text);
}

bool dpDeckHoldsContent(const StateTree& tree, int deck) {
  for (int t = deck * 32; t < deck * 32 + 32; ++t)
    if (const Property* p = tree.findProp(schema::generatorPluginPath(t)); p && !p->sval.empty()) return true;
  return false;
}

// The rename field: Enter with a non-empty text renames; true when it did.
bool dpRenameField(UiTree& tree, int deck, DeckPanel::RenameState& state) {
  const std::string& path = dpNamePathText(deck);
  if (state.path != path) {
    state.path = path;
    std::snprintf(state.buffer.data(), state.buffer.size(), "%s", deckDisplayName(tree.tree(), deck).c_str());
  }
  ImGui::SetNextItemWidth(160.f * scale());
  const bool enter = ImGui::InputText("##rename", state.buffer.data(), state.buffer.size(),
                                      ImGuiInputTextFlags_EnterReturnsTrue);
  state.active = ImGui::IsItemActive();
  if (probing()) probe("deck/rename");
  if (!enter || state.buffer[0] == '\0') return false;
  tree.setText(dpNamePath(deck), state.buffer.data());
  return true;
}

}  // namespace

int addDeck(UiTree& tree, PanelShell* shell) {
  int deck = -1;
  for (int d = 0; d < 8 && deck < 0; ++d)
    if (!schema::isDeckLive(tree.tree(), d)) deck = d;
  if (deck < 0) return -1;
  tree.setFloat(dpLivePath(deck), 1.f);
  setSelection(tree, 0, deck * 32 + 2 * schema::firstLayerSlot(tree.tree(), deck));
  if (shell) shell->setOpen("deck" + std::to_string(deck), true);
  return deck;
}

void deckModeItems(UiTree& tree, int deck, ConfirmModal& modal, std::int32_t& requestedMode) {
  static constexpr const char* kTips[3] = {
      "A layers deck composites every layer, bottom to top.",
      "A routing deck switches instead of compositing: its layers\nbecome input slots, and the picked one is the "
      "deck's output.",
      "A grid deck's cards are columns and its layers rows: a card\nholds one content per row, and the rows keep "
      "their own settings."};
  const int current = schema::deckMode(tree.tree(), deck);
  ImGui::Separator();
  for (int m = 0; m < 3; ++m) {
    const bool picked = ImGui::MenuItem(dpModeName(tree.tree(), m), nullptr, m == current);
    if (probing()) probe(std::string("deck/mode") + char('0' + m));
    if (ImGui::IsItemHovered()) ImGui::SetTooltip("%s", kTips[m]);
    if (picked && m != current) {
      requestedMode = m;
      modal.request(deck);
    }
  }
  ImGui::Separator();
}

void DeckPanel::modePrompt(UiTree& tree, ConfirmModal& modal, int mode) {
  if (!modal.openRequest && !modal.isOpen) return;
  mode = std::clamp(mode, 0, 2);
  const int deck = modal.target;
  const StateTree& st = tree.tree();
  ConfirmModal::Options o;
  o.okLabel = "Change";
  o.cancelLabel = "Cancel";
  o.width = 120.f;
  o.closeNow = deck < 0 || deck > 7 || !schema::isDeckLive(st, deck) || schema::deckMode(st, deck) == mode;
  const int r = modal.draw(
      "Change deck mode?",
      [&] {
        ImGui::Text("Make %s a %s deck?", deckDisplayName(st, deck).c_str(), dpModeName(st, mode));
        ImGui::Dummy(ImVec2(0.f, 4.f * scale()));
        ImGui::PushTextWrapPos(ImGui::GetCursorPosX() + 360.f * scale());
        ImGui::TextUnformatted(schema::describeDeckModeChange(schema::planDeckModeChange(st, deck, mode)).c_str());
        ImGui::PopTextWrapPos();
      },
      o);
  if (r == ConfirmModal::confirmed) fireDeckMode(tree, deck, mode);
}

void DeckPanel::removeDeckModal(UiTree& tree, MenuContext& mc, int deck, bool closeWhenGone) {
  if (deck < 0 || deck > 7) return;
  ConfirmModal::Options o;
  o.okLabel = "Remove";
  o.cancelLabel = "Cancel";
  o.width = 120.f;
  o.closeNow = closeWhenGone && !schema::isDeckLive(tree.tree(), deck);
  const std::string name = deckDisplayName(tree.tree(), deck);
  const int r = mc.removeDeck.draw(
      "Remove deck?",
      [&] { ImGui::Text("Remove %s? Its layers are still loaded;\nremoval clears them.", name.c_str()); }, o);
  if (r == ConfirmModal::confirmed) tree.setFloat(dpLivePath(deck), 0.f);
}

void DeckPanel::deckMenuItems(PanelCtx* ctx, UiTree& tree, PanelShell* shell, int deck, MenuContext& mc,
                              bool windowMenu) {
  const StateTree& st = tree.tree();
  const bool grid = schema::deckMode(st, deck) == 2;
  if (dpRenameField(tree, deck, mc.rename)) ImGui::CloseCurrentPopup();
  if (!windowMenu) {
    const std::string id = "deck" + std::to_string(deck);
    const bool open = shell && shell->isOpen(id);
    ImGui::Separator();
    const bool show = ImGui::MenuItem("Show window", nullptr, open);
    if (probing()) probe("deck/show");
    if (show && shell) shell->setOpen(id, !open);
  } else {
    ImGui::Separator();
  }
  if (!grid) {
    const bool masks = schema::deckHasMasks(st, deck);
    if (ImGui::MenuItem("Masks", nullptr, masks)) tree.setFloat(dpDeckKey(deck, "masks"), masks ? 0.f : 1.f);
  }
  deckFxMenuItem(tree, deck);
  deckModeItems(tree, deck, mc.modeChange, mc.requestedMode);
  deckResolutionMenu(tree, deck, mc.resolution);
  paletteFadeSlider(tree, deck);
  // The main menu lists the tabs in every mode; a Grid deck's own window has no strip to place.
  if (!grid || !windowMenu) {
    cardTabsMenu(tree, deck);
    if (probing()) probe("deck/cardTabs");
  }
  ImGui::Separator();
  const int live = dpLiveDecks(st);
  const bool removed = ImGui::MenuItem("Remove deck", nullptr, false, live > 1);
  if (probing()) probe("deck/remove");
  if (live <= 1) dpTooltipAlsoDisabled("The last deck cannot be removed.");
  if (removed) {
    if (dpDeckHoldsContent(st, deck)) mc.removeDeck.request(deck);
    else tree.setFloat(dpLivePath(deck), 0.f);
  }
  if (windowMenu) {
    const bool add = ImGui::MenuItem("Add deck", nullptr, false, live < 8);
    if (probing()) probe("deck/add");
    if (add) addDeck(tree, shell);
  }
  (void)ctx;
}

void DeckPanel::decksMenu(UiTree& tree, PanelShell* shell, bool menuOpen) {
  if (!menuOpen) {
    main_.rename = RenameState{};
    return;
  }
  const StateTree& st = tree.tree();
  const bool add = ImGui::MenuItem("Add deck", nullptr, false, dpLiveDecks(st) < 8);
  if (probing()) probe("decks/add");
  if (add) addDeck(tree, shell);
  ImGui::Separator();
  char title[320];
  for (int d = 0; d < 8; ++d) {
    if (!schema::isDeckLive(st, d)) continue;
    std::snprintf(title, sizeof title, "%s###deckMenu%d", deckDisplayName(st, d).c_str(), d);
    const bool open = ImGui::BeginMenu(title);
    if (probing()) probe("decks/deck" + std::to_string(d));
    if (!open) continue;
    deckMenuItems(nullptr, tree, shell, d, main_, false);
    ImGui::EndMenu();
  }
}

void DeckPanel::menuPopups(UiTree& tree) {
  if (main_.modeChange.openRequest || main_.modeChange.isOpen) modePrompt(tree, main_.modeChange, main_.requestedMode);
  if (main_.removeDeck.openRequest || main_.removeDeck.isOpen) removeDeckModal(tree, main_, main_.removeDeck.target, true);
}

DeckPanel::DeckPanel() = default;
DeckPanel::~DeckPanel() {
  if (paletteStill_) packedTextureCallbacks().release(paletteStill_);
}

TreePaletteStills DeckPanel::paletteStills(const PanelCtx& ctx) {
  return TreePaletteStills(ctx.ui.views ? findPaletteSnapshotView(*ctx.ui.views) : nullptr, &paletteStill_);
}

FileTextureCache& DeckPanel::pictures() {
  if (!pictures_) pictures_ = std::make_unique<FileTextureCache>();
  return *pictures_;
}

void DeckPanel::usePictures(std::unique_ptr<FileTextureCache> cache) { pictures_ = std::move(cache); }

void DeckPanel::sweepPictureCache() {
  // Nothing made yet, nothing to sweep: the cache's worker starts only when a window asks for a picture.
  if (!pictures_ || !ImGui::GetCurrentContext()) return;
  if (const int f = ImGui::GetFrameCount(); f != picturesFrame_) {
    picturesFrame_ = f;
    pictures_->beginFrame(ImGui::GetTime());
  }
}

void DeckPanel::body(PanelCtx& ctx, const Frame& frame) {
  const int d = ctx.def.def.deck;
  if (d < 0 || d > 7 || !frame.slots || !frame.report || !ctx.ui.ui || !ctx.controls) return;
  UiTree& tree = *ctx.ui.ui;
  const StateTree& st = tree.tree();
  surfaces_ = frame.surfaces;
  // One cache for every deck window; the shell sweeps it before the windows, this covers a body drawn alone.
  pictures();
  sweepPictureCache();
  if (!ctx.probe && ctx.watched)
    for (int i = 0; i < 3; ++i) ctx.watched[i] |= 1u << d;
  ControlCtx& cc = *ctx.controls;
  // Layers keep their position in the deck: map mode and learn aim at it.
  const bool outerPositional = cc.preferPositional;
  cc.preferPositional = true;
  const int bank = schema::hasPreviewSide(st, d) ? 1 : 0;
  const bool live = schema::isDeckLive(st, d);
  itemMenuOpened_ = false;

  // A click anywhere in the window makes this the active deck.
  if (!ctx.probe && live &&
      ImGui::IsWindowHovered(ImGuiHoveredFlags_RootAndChildWindows | ImGuiHoveredFlags_AllowWhenBlockedByActiveItem) &&
      (ImGui::IsMouseClicked(0) || ImGui::IsMouseClicked(1) || ImGui::IsMouseClicked(2)))
    if (const Property* a = st.findProp(schema::activeDeckPath()); a && schema::roundedValue(a->fval) != d)
      tree.setFloat(schema::activeDeckPath(), float(d));

  if (!ctx.probe) {
    effectKeys(tree, frame.selection, d);
    showDeckNotice(d);
  }
  if (ImGui::BeginPopup("##deckmenu")) {
    deckMenuItems(&ctx, tree, &ctx.shell, d, window_, true);
    ImGui::EndPopup();
  } else if (window_.rename.path == dpNamePathText(d)) {
    window_.rename = RenameState{};
  }
  if (window_.removeDeck.target == d) removeDeckModal(tree, window_, d, false);
  if (window_.modeChange.target == d) modePrompt(tree, window_.modeChange, window_.requestedMode);

  const auto optionsButton = [&] {
    if (ImGui::SmallButton("Options")) ImGui::OpenPopup("##deckmenu");
    if (probing()) probe("deck" + std::to_string(d) + "/options");
    if (ImGui::IsItemHovered()) ImGui::SetTooltip("Deck options (also: right-click the background).");
  };

  if (!live || schema::deckLayerCount(st, d) == 0) {
    ImGui::TextColored(ImGui::ColorConvertU32ToFloat4(palette::muted), "Creating deck\xE2\x80\xA6");
  } else if (schema::deckMode(st, d) == 2) {
    gridBody(ctx, frame, d);
    const schema::GridAxes& axes = gridState(d).axes;
    std::array<int, 16> rows{};
    const int count = int(std::min<std::size_t>(axes.rows.size(), 16));
    for (int i = 0; i < count; ++i) rows[std::size_t(i)] = d * 16 + axes.rows[axes.rows.size() - 1 - std::size_t(i)];
    layerRemoveModal(tree, d, rows.data(), count);
  } else {
    // The rows of the bank shown, bottom first.
    const schema::LayerOrder order = schema::layerOrder(st, d, bank);
    std::array<int, 16> rows{};
    const int base = (d + bank * 8) * 16;
    int count = order.count;
    for (int i = 0; i < count; ++i) rows[std::size_t(i)] = base + order.order[std::size_t(i)];
    if (count == 0) {
      rows[0] = base;
      count = 1;
    }
    // The card strip, then everything else as one group beside it (or under it).
    const bool top = cardStripOnTop(st, d);
    cardFilePickups(ctx, d);
    cardStrip(ctx, d, top);
    cardModals(tree, d);
    if (!top) {
      ImGui::SameLine();
      ImGui::BeginGroup();
    }
    if (bank == 1) takeStatusLine(tree, d, previewedCardName(cardEntries_), usableWidth());
    if (schema::deckMode(st, d) == 1) {
      optionsButton();
      routingInputs(ctx, frame, d, bank, rows.data(), count);
    } else {
      optionsButton();
      deckResolutionLabel(tree, d);
      deckPassesReadout(tree, d);
      if (count < 16) {
        ImGui::SameLine();
        const bool add = ImGui::SmallButton("+ Add layer");
        if (probing()) probe("deck" + std::to_string(d) + "/addLayer");
        if (ImGui::IsItemHovered()) ImGui::SetTooltip("Add a layer on top of this deck (%d of %d used).", count, 16);
        if (add) fireLayerAdd(tree, d, bank);
      }
      layersStack(ctx, frame, d, bank, rows.data(), count);
    }
    if (!top) ImGui::EndGroup();
    layerRemoveModal(tree, d, rows.data(), count);
  }

  // The deck menu also opens on a right-click on the background.
  if (!itemMenuOpened_ && ImGui::IsWindowHovered(ImGuiHoveredFlags_ChildWindows) && !ImGui::IsAnyItemHovered() &&
      ImGui::IsMouseClicked(ImGuiMouseButton_Right))
    ImGui::OpenPopup("##deckmenu");
  cc.preferPositional = outerPositional;
}

}  // namespace ovrak::ui
