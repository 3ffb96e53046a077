// The pieces every deck window shares: the Deck service's layer commands, the
// selection setter, the header readouts, the picture cell, the slot status
// words and the video-file drop.
#include <imgui.h>
#include <imgui_internal.h>

#include <algorithm>
#include <cmath>
#include <cctype>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <unordered_map>

#include "ovrak/DeckSchema.h"
#include "ovrak/GeneratorResolver.h"
#include "ovrak/SchemaPaths.h"
#include "ovrak/StateTree.h"
#include "ovrak/UiFrameSurface.h"
#include "ovrak/UiTree.h"
#include "ovrak/schema/BridgePaths.h"
#include "ovrak/schema/DeckQueries.h"
#include "ovrak/ui/DeckPanel.h"
#include "ovrak/ui/ParamLanes.h"
#include "ovrak/ui/PanelRegistry.h"
#include "ovrak/ui/PanelShell.h"
#include "ovrak/ui/RouteSources.h"
#include "ovrak/ui/TextFit.h"
#include "ovrak/ui/Theme.h"

namespace ovrak::ui {
namespace {

Seg dsKey(const char* text) { return Seg(keys::intern(text)); }

struct DsCommands {
  Path layerAdd = paths::parse("compositor/commands/layerAdd");
  Path layerRemove = paths::parse("compositor/commands/layerRemove");
  Path slotClear = paths::parse("compositor/commands/slotClear");
  Path slotReload = paths::parse("compositor/commands/slotReload");
  Path contentSwap = paths::parse("compositor/commands/contentSwap");
  Path layerDeck = paths::parse("compositor/commands/layerDeck");
  Path layerBank = paths::parse("compositor/commands/layerBank");
  Path layerSlot = paths::parse("compositor/commands/layerSlot");
  Path clearSlot = paths::parse("compositor/commands/clearSlot");
  Path reloadSlot = paths::parse("compositor/commands/reloadSlot");
  Path swapA = paths::parse("compositor/commands/contentSwapA");
  Path swapB = paths::parse("compositor/commands/contentSwapB");
};

const DsCommands& dsCommands() {
  static const DsCommands c;
  return c;
}


}  // namespace

bool fireLayerAdd(UiTree& tree, int deck, int bank) {
  const DsCommands& c = dsCommands();
  return tree.fireWith(c.layerAdd, {UiArgEdit(c.layerDeck, float(deck)), UiArgEdit(c.layerBank, float(bank))});
}

bool fireLayerRemove(UiTree& tree, int layer) {
  const DsCommands& c = dsCommands();
  return tree.fireWith(c.layerRemove, {UiArgEdit(c.layerDeck, float((layer % 128) / 16)),
                                       UiArgEdit(c.layerSlot, float(layer % 16)),
                                       UiArgEdit(c.layerBank, float(layer / 128))});
}

bool fireSlotClear(UiTree& tree, int target) {
  const DsCommands& c = dsCommands();
  return tree.fireWith(c.slotClear, {UiArgEdit(c.clearSlot, float(target)), UiArgEdit(c.layerBank, float(target / 256))});
}

bool fireSlotReload(UiTree& tree, int target) {
  const DsCommands& c = dsCommands();
  return tree.fireWith(c.slotReload,
                       {UiArgEdit(c.reloadSlot, float(target)), UiArgEdit(c.layerBank, float(target / 256))});
}

bool fireContentSwap(UiTree& tree, int layerA, int layerB) {
  const DsCommands& c = dsCommands();
  return tree.fireWith(c.contentSwap, {UiArgEdit(c.swapA, float(layerA)), UiArgEdit(c.swapB, float(layerB))});
}

void setSelection(UiTree& tree, int kind, int index) {
  const Property* k = tree.tree().findProp(schema::uiSelectionKindPath());
  const Property* i = tree.tree().findProp(schema::uiSelectionIndexPath());
  if (k && i && schema::roundedValue(k->fval) == kind && schema::roundedValue(i->fval) == index) return;
  tree.setFloat(schema::uiSelectionKindPath(), float(kind));
  tree.setFloat(schema::uiSelectionIndexPath(), float(index));
}

float usableWidth() {
  float w = ImGui::GetContentRegionAvail().x;
  if (const ImGuiWindow* win = ImGui::GetCurrentWindowRead())
    if (!win->ScrollbarY && !(win->Flags & ImGuiWindowFlags_NoScrollbar)) w -= ImGui::GetStyle().ScrollbarSize;
  return std::max(0.f, w);
}

void deckResolutionLabel(UiTree& tree, int deck) {
  const schema::PixelSize r = schema::deckRenderSize(tree.tree(), deck);
  const schema::PixelSize own = schema::deckSize(tree.tree(), deck);
  ImGui::SameLine();
  ImGui::TextColored(ImGui::ColorConvertU32ToFloat4(palette::muted), "%d\xC3\x97%d", r.width, r.height);
  if (ImGui::IsItemHovered()) {
    if (r == own)
      ImGui::SetTooltip("This deck renders at %d\xC3\x97%d (Options \xE2\x96\xB8 Resolution).", r.width, r.height);
    else
      ImGui::SetTooltip("Measuring at %d\xC3\x97%d; the deck's own size is %d\xC3\x97%d.", r.width, r.height,
                        own.width, own.height);
  }
}

void deckPassesReadout(UiTree& tree, int deck) {
  if (deck < 0 || deck > 7) return;
  const Property* p = tree.tree().findProp(schema::deckDebugStatPath(deck, schema::DeckDebugStat::passes));
  if (!p) return;
  ImGui::SameLine();
  // Capped before the cast: a float past int's range has no int value.
  const int n = p->fval > 0.f ? int(std::min(p->fval, 1e9f)) : 0;
  ImGui::TextColored(ImGui::ColorConvertU32ToFloat4(palette::midGrey), "%3d passes", n);
  if (ImGui::IsItemHovered())
    ImGui::SetTooltip(
        "Full-screen passes drawn for this deck last frame: layer passes, FX, fades, colour, the final fold. Fewer "
        "is cheaper.");
}

void paletteFadeSlider(UiTree& tree, int deck) {
  static const Seg key = dsKey("paletteFadeSec");
  const Path& p = schema::deckKeyPath(deck, key);
  const Property* prop = tree.tree().findProp(p);
  if (!prop) return;
  float v = prop->fval;
  ImGui::SetNextItemWidth(160.f * scale());
  const char* format = v <= 0.f ? "palette fade: cut" : "palette fade %.2f s";
  if (ImGui::SliderFloat("##palettefade", &v, 0.f, 10.f, format, ImGuiSliderFlags_Logarithmic))
    tree.setFloat(schema::deckKeyPath(deck, key), v);
  if (ImGui::IsItemHovered())
    ImGui::SetTooltip(
        "A palette picked on this deck's strips fades in over this time.\n0 cuts. Mode and the switches always cut.");
}

void deckResolutionMenu(UiTree& tree, int deck, DeckPanel::ResolutionEditor& editor) {
  if (!ImGui::BeginMenu("Resolution")) return;
  const schema::PixelSize own = schema::deckSize(tree.tree(), deck);
  if (editor.deck != deck || editor.width <= 0 || editor.height <= 0) {
    editor.deck = deck;
    editor.width = own.width;
    editor.height = own.height;
  }
  static constexpr int kPresets[][2] = {{1280, 720}, {1920, 1080}, {2560, 1440}, {3840, 2160}, {1080, 1920}, {1024, 1024}};
  char label[48];
  for (const auto& pr : kPresets) {
    std::snprintf(label, sizeof label, "%d\xC3\x97%d", pr[0], pr[1]);
    if (ImGui::MenuItem(label, nullptr, own.width == pr[0] && own.height == pr[1])) {
      tree.setFloat(schema::deckWidthPath(deck), float(pr[0]));
      tree.setFloat(schema::deckHeightPath(deck), float(pr[1]));
      editor.width = pr[0];
      editor.height = pr[1];
    }
  }
  ImGui::Separator();
  ImGui::SetNextItemWidth(70.f * scale());
  ImGui::InputInt("##resw", &editor.width, 0, 0);
  ImGui::SameLine();
  ImGui::TextUnformatted("\xC3\x97");
  ImGui::SameLine();
  ImGui::SetNextItemWidth(70.f * scale());
  ImGui::InputInt("##resh", &editor.height, 0, 0);
  editor.width = std::clamp(editor.width, 16, 16384);
  editor.height = std::clamp(editor.height, 16, 16384);
  ImGui::SameLine();
  if (ImGui::Button("Apply")) {
    tree.setFloat(schema::deckWidthPath(deck), float(editor.width));
    tree.setFloat(schema::deckHeightPath(deck), float(editor.height));
  }
  ImGui::EndMenu();
}

const char* slotReasonText(int reason) {
  static constexpr const char* kReasons[] = {"",
                                             "no plugin",
                                             "opacity 0",
                                             "content is off",
                                             "layer opacity 0",
                                             "deck not consumed",
                                             "no layer",
                                             "another layer is soloed",
                                             "deck has no masks",
                                             "not picked",
                                             "no masks in a routing deck",
                                             "carried over from on air",
                                             "onto below, and the layer below is off",
                                             "a cell preview, shown on the preview monitor only",
                                             "drawn for a Router"};
  if (reason < 1 || reason > 14) return "";
  return kReasons[reason];
}

void appendSlotStatus(std::string& out, int state, int reason) {
  switch (state) {
    case 0: out.append("idle \xE2\x80\x94 ").append(slotReasonText(reason)); break;
    case 1: out.append("running"); break;
    case 2:
      if (reason == 14) out.append("drawn for a Router \xE2\x80\x94 not composited");
      else out.append("monitored \xE2\x80\x94 otherwise idle: ").append(slotReasonText(reason));
      break;
    default: break;
  }
}

std::string slotStatusText(int state, int reason) {
  std::string out;
  appendSlotStatus(out, state, reason);
  return out;
}

bool slotIsEmpty(const StateTree& tree, int target) {
  if (target < 0 || target >= 512) return true;
  const Property* plugin = tree.findProp(schema::generatorPluginPath(target));
  if (plugin && !plugin->sval.empty()) return false;
  if (target % 2) return true;
  static const Seg deckKey = dsKey("deck");
  const Property* d = tree.findProp(schema::generatorKeyPath(target, deckKey));
  return !(d && d->fval >= 0.f);
}

void slotCellWords(const StateTree& tree, int target, std::string_view name, int state, int reason, bool selected,
                   bool hintFits, std::string& label, std::string& tip) {
  tip.clear();
  if (slotIsEmpty(tree, target)) {
    tip.assign(selected ? "Empty \xE2\x80\x94 drag a generator here from the Library, or right-click one there "
                          "\xE2\x96\xB8 Load into"
                        : "Empty \xE2\x80\x94 drag a generator here from the Library, or select this cell and "
                          "right-click one there \xE2\x96\xB8 Load into");
    if (selected && hintFits) label.assign(kEmptySlotHint);
    else label.append(": ").append(name);
    return;
  }
  appendSlotStatus(tip, state, reason);
  // Only the plain Router names its source's trouble; "ovrak:router-fx" is an effect.
  const Property* plugin = tree.findProp(schema::generatorPluginPath(target));
  const char* route =
      plugin && plugin->sval == "ovrak:router" ? routeStateText(targetRouteState(tree, target)) : nullptr;
  if (!route) {
    label.append(": ").append(name);
    return;
  }
  label.append(": ").append(route);
  tip.insert(0, "\n").insert(0, route);
}

GridTakeState gridTakeState(const StateTree& tree, int deck) {
  GridTakeState s;
  if (deck < 0 || deck > 7 || schema::deckMode(tree, deck) != 2) return s;
  s.grid = true;
  static const Seg column = dsKey("column"), previewId = dsKey("previewId"), taking = dsKey("taking");
  const Property* c = tree.findProp(schema::cardsPreviewCellKeyPath(deck, column));
  s.cellPreviewed = c && schema::roundedValue(c->fval) >= 0;
  const Property* p = tree.findProp(schema::cardsKeyPath(deck, previewId));
  s.columnPreviewed = !s.cellPreviewed && p && schema::roundedValue(p->fval) >= 0;
  for (int r = 0; r < 16 && !s.rowsLanding; ++r) {
    const Property* t = tree.findProp(schema::cardsRowKeyPath(deck, r, taking));
    s.rowsLanding = t && t->fval >= 0.5f;
  }
  return s;
}

std::uint32_t surfaceTexture(const DeckPanel& panel, FrameSurfaceId primary, FrameSurfaceId alternate, float w,
                             float h) {
  const FrameSurfaceTable* t = panel.surfaces();
  if (!t) return 0;
  float fb = ImGui::GetIO().DisplayFramebufferScale.x;
  if (fb <= 0.f) fb = 1.f;
  const FrameSurfaceRequest request{w * fb, h * fb, 0};
  std::uint32_t tex = t->take(primary, request);
  if (!tex && alternate.kind != 0) tex = t->take(alternate, request);
  return tex;
}

const char* slotBadgeText(const StateTree& tree, int target) {
  if (target < 256 || target > 511) return nullptr;
  const int inDeck = target % 256;
  const Property* waiting = tree.findProp(schema::toxWaitingPath(inDeck / 32, inDeck % 32));
  if (waiting && waiting->fval >= 0.5f) return "waiting for an engine";
  static const Seg shared(keys::intern("shared"));
  const Property* s = tree.findProp(schema::generatorKeyPath(target, shared));
  return s && s->fval >= 0.5f ? "shared" : nullptr;
}

void slotBadge(const char* badge, float minX, float minY, float maxX, float maxY, bool hovered, std::string_view tip) {
  if (!badge) return;
  const float s = scale();
  const ImVec2 ts = ImGui::CalcTextSize(badge);
  const float right = maxX - 3.f * s;
  const float bottom = maxY - (std::max(0.22f * (maxY - minY), 6.f * s) + 5.f * s);
  const ImVec2 a(right - ts.x - 8.f * s, bottom - ts.y - 4.f * s);
  ImDrawList* dl = ImGui::GetWindowDrawList();
  dl->PushClipRect(ImVec2(minX, minY), ImVec2(maxX, maxY), true);
  dl->AddRectFilled(a, ImVec2(right, bottom), packColor(0, 0, 0, 0xAA), 3.f * s);
  dl->AddText(ImVec2(a.x + 4.f * s, a.y + 2.f * s), packColor(161, 161, 170), badge);
  dl->PopClipRect();
  if (hovered)
    ImGui::SetTooltip("%.*s\n%s", int(tip.size()), tip.data(),
                      std::strcmp(badge, "shared") == 0
                          ? "Shared: the same as on air \xE2\x80\x94 the on-air instance plays it.\nAn edit here gives "
                            "this card its own."
                          : "Waiting for an engine: on-air slots come first.");
}

void slotMacroBars(const SlotRecord& record, float minX, float minY, float maxX, float maxY) {
  const float s = scale();
  const float w = maxX - minX, h = maxY - minY;
  const float bw = (w - 6.f * s - 14.f * s) / 8.f;
  if (bw <= 0.f) return;
  const float bh = std::max(0.44f * h, 12.f * s);
  const float bottom = maxY - 3.f * s, top = bottom - bh;
  ImDrawList* dl = ImGui::GetWindowDrawList();
  for (std::size_t i = 0; i < 8; ++i) {
    const float x = minX + 3.f * s + float(i) * (bw + 2.f * s);
    if (record.macroPresent[i]) {
      const float v = std::isfinite(record.macros[i]) ? std::clamp(record.macros[i], 0.f, 1.f) : 0.f;
      dl->AddRectFilled(ImVec2(x, top), ImVec2(x + bw, bottom), packColor(0, 0, 0, 120));
      dl->AddRectFilled(ImVec2(x, bottom - v * bh), ImVec2(x + bw, bottom), packColor(120, 190, 255, 0xEB));
    } else {
      dl->AddRect(ImVec2(x, bottom - 2.f * s), ImVec2(x + bw, bottom), packColor(161, 161, 170, 0x5A), 0.f, 0, 1.f);
    }
  }
}

void pickWire::draw(int row, float weight) const {
  if (row < 0 || row > 15 || !rowCentres || !drawList || !(weight > 0.f)) return;
  const float y0 = rowCentres[row];
  if (y0 < 0.f) return;
  const float s = scale();
  const float x0 = rowsX + 4.f * s;
  const float dx = (outX - x0) * 0.5f;
  const auto alpha = std::uint32_t(std::lround(std::min(weight, 1.f) * 255.f));
  drawList->AddBezierCubic(ImVec2(x0, y0), ImVec2(x0 + dx, y0), ImVec2(outX - dx, outY), ImVec2(outX, outY),
                           packColor(0x78, 0xBE, 0xFF, int(alpha)), std::max(1.f, std::floor(3.f * s)));
}

bool surfaceCell(const DeckPanel& panel, FrameSurfaceId primary, FrameSurfaceId alternate, std::string_view label,
                 bool selected, bool dim, int state, std::string_view tooltip, float width, float height,
                 float opacity) {
  const float s = scale();
  const ImVec2 a = ImGui::GetCursorScreenPos();
  ImGui::InvisibleButton("##cell", ImVec2(std::max(1.f, width), std::max(1.f, height)));
  const bool clicked = ImGui::IsItemClicked(ImGuiMouseButton_Left);
  const ImVec2 b(a.x + width, a.y + height);
  ImDrawList* dl = ImGui::GetWindowDrawList();
  const std::uint32_t tex = surfaceTexture(panel, primary, alternate, width, height);
  if (tex) {
    dl->AddRectFilled(a, b, packColor(0x18, 0x18, 0x1B));
    const float sq = std::max(1.f, 7.f * s);
    dl->PushClipRect(a, b, true);
    for (float y = a.y, row = 0; y < b.y; y += sq, ++row)
      for (float x = a.x + ((int(row) & 1) ? sq : 0.f); x < b.x; x += 2.f * sq)
        dl->AddRectFilled(ImVec2(x, y), ImVec2(x + sq, y + sq), packColor(0x21, 0x21, 0x25));
    dl->PopClipRect();
    const float alpha = (dim ? 0.35f : 1.f) * std::clamp(opacity, 0.f, 1.f);
    dl->AddImage(ImTextureID(std::uintptr_t(tex)), a, b, ImVec2(0, 1), ImVec2(1, 0),
                 packColor(255, 255, 255, int(std::lround(alpha * 255.f))));
  } else {
    dl->AddRectFilled(a, b, packColor(0x14, 0x14, 0x17));
  }
  if (selected) dl->AddRect(a, b, packColor(0xE4, 0xE4, 0xE7), 0.f, 0, std::max(1.f, std::floor(2.f * s)));
  else dl->AddRect(a, b, packColor(0x3A, 0x3A, 0x40), 0.f, 0, std::max(1.f, std::floor(s)));
  // State dot.
  const ImVec2 c(b.x - 9.f * s, a.y + 9.f * s);
  const float r = 5.f * s;
  if (state == 0) {
    dl->AddCircle(c, r, packColor(0xA1, 0xA1, 0xAA), 0, 1.5f * s);
  } else if (state == 1) {
    dl->AddCircleFilled(c, r + 1.f, packColor(0, 0, 0, 0xC8));
    dl->AddCircleFilled(c, r, packColor(0x3C, 0xDC, 0x5A));
  } else if (state == 2) {
    dl->AddCircleFilled(c, r + 1.f, packColor(0, 0, 0, 0xC8));
    dl->AddCircle(c, r - 1.5f * s, packColor(0x46, 0x96, 0xF0), 0, std::max(1.f, std::floor(3.f * s)));
  }
  // Label tag.
  // Every cell's label each frame: fitted and measured again only when it changed.
  struct LabelTag {
    FitMemo fit;
    ImVec2 size;
  };
  static std::unordered_map<std::uint64_t, LabelTag> tags;  // by the cell's primary surface
  LabelTag& tag = tags[(std::uint64_t(primary.index) << 8) | primary.kind];
  const std::string& fitted = tag.fit.fit(label, width - 28.f * s);
  const bool clipped = tag.fit.clipped;
  if (tag.fit.refitted) tag.size = ImGui::CalcTextSize(fitted.c_str());
  if (!fitted.empty()) {
    const ImVec2 ts = tag.size;
    dl->PushClipRect(a, b, true);
    dl->AddRectFilled(a, ImVec2(a.x + ts.x + 10.f * s, a.y + ts.y + 6.f * s), packColor(0, 0, 0, 0xA0));
    dl->AddText(ImVec2(a.x + 5.f * s, a.y + 3.f * s), packColor(255, 255, 255), fitted.c_str());
    dl->PopClipRect();
  }
  if (ImGui::IsItemHovered() && !ImGui::GetDragDropPayload() && (clipped || !tooltip.empty())) {
    // A shortened label is shown whole, with or without a tooltip text under it.
    if (clipped && !tooltip.empty())
      ImGui::SetTooltip("%.*s\n%.*s", int(label.size()), label.data(), int(tooltip.size()), tooltip.data());
    else if (clipped)
      ImGui::SetTooltip("%.*s", int(label.size()), label.data());
    else
      ImGui::SetTooltip("%.*s", int(tooltip.size()), tooltip.data());
  }
  return clicked;
}

bool takeItemFileDrop(PanelCtx& ctx, DroppedClip& out) {
  FileDrop* drop = ctx.drop;
  if (!drop || drop->taken) return false;
  ImRect r(ImGui::GetItemRectMin(), ImGui::GetItemRectMax());
  r.ClipWith(ImGui::GetCurrentWindow()->ClipRect);
  if (!r.Contains(ImVec2(drop->x, drop->y))) return false;
  drop->taken = true;
  out = firstDroppedClip(drop->paths, isDirectoryPath);
  return true;
}

void fileDropTarget(PanelCtx& ctx, int target) {
  DroppedClip clip;
  if (target < 0 || target >= 512 || !takeItemFileDrop(ctx, clip)) return;
  if (clip.kind == 1) {
    ctx.ui.ui->setText(schema::generatorPluginPath(target), clip.path);
    setSelection(*ctx.ui.ui, 0, target);
    return;
  }
  ctx.shell.notice(kNoClipDroppedNotice);
}

std::string deckLabel(PanelCtx& ctx) {
  return ctx.ui.ui ? deckDisplayName(ctx.ui.ui->tree(), ctx.def.def.deck) : std::string();
}

}  // namespace ovrak::ui
