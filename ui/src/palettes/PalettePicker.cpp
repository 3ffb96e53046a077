// The palette picker: the popup a row's click opens, with the built-in
// Curated palettes by group and the show's Custom palettes. A click gives the
// palette to the row at once; the popup stays open to try several.
#include <imgui.h>
#include <imgui_internal.h>

#include <algorithm>
#include <charconv>

#include "ovrak/StateTree.h"
#include "ovrak/UiTree.h"
#include "ovrak/palettes/PaletteUniforms.h"
#include "ovrak/ui/PaletteRow.h"
#include "ovrak/ui/Probe.h"
#include "ovrak/ui/TextFit.h"
#include "ovrak/ui/Theme.h"

namespace ovrak::ui {
namespace {

struct PpScratch {
  std::string current, hex, text;
  Palette palette;
};
PpScratch& ppScratch() {
  static PpScratch s;
  return s;
}

// One picker row: a selectable with the palette's bands and its name.
void ppRow(UiTree& tree, const PalettePaths& paths, int index, std::string_view name, std::string_view text,
           const Palette& palette, bool opened) {
  PpScratch& sc = ppScratch();
  const float u = scale();
  const float h = 8.f * u + ImGui::GetFontSize();
  const bool selected = text == sc.current;
  ImGui::PushID(index);
  if (ImGui::Selectable("##row", selected, ImGuiSelectableFlags_DontClosePopups, ImVec2(300.f * u, h)) && !selected)
    choosePalette(tree, paths, text);
  if (probing()) probe("picker/" + std::string(name));
  if (opened && selected) {
    ImGui::SetItemDefaultFocus();
    ImGui::SetScrollHereY(0.4f);
  }
  const ImVec2 a = ImGui::GetItemRectMin(), b = ImGui::GetItemRectMax();
  ImDrawList* dl = ImGui::GetWindowDrawList();
  const int n = std::clamp(palette.count, 0, 8);
  const float x0 = a.x + 4.f * u, x1 = x0 + 112.f * u, y0 = a.y + 3.f * u, y1 = a.y + h - 3.f * u;
  for (int i = 0; i < n; ++i) {
    const Rgb8 c = palette.colors[std::size_t(i)];
    dl->AddRectFilled(ImVec2(x0 + (x1 - x0) * float(i) / float(n), y0),
                      ImVec2(x0 + (x1 - x0) * float(i + 1) / float(n), y1), packColor(c.r, c.g, c.b));
  }
  const float nameX = x1 + 8.f * u;
  FittedTextStyle nameStyle;
  nameStyle.tooltip = false;  // the row's tooltip below names it
  const bool shortened = drawFittedText(dl, ImVec2(nameX, a.y + (h - ImGui::GetFontSize()) * 0.5f), b.x - 4.f * u,
                                        selected ? 0xffe7e4e4 : 0xfff5f4f4, name, nameStyle);
  if (ImGui::IsItemHovered()) {
    hexListInto(palette, sc.hex);
    ImGui::SetTooltip("%.*s%s%s", shortened ? int(name.size()) : 0, name.data(), shortened ? "\n" : "",
                      sc.hex.c_str());
  }
  ImGui::PopID();
}

void ppHeading(std::string_view group) {
  ImGui::PushStyleColor(ImGuiCol_Text, ImGui::ColorConvertU32ToFloat4(palette::secondaryText));
  ImGui::TextUnformatted(group.data(), group.data() + group.size());
  ImGui::PopStyleColor();
  ImGui::Separator();
}

void ppCurated(UiTree& tree, const PalettePaths& paths, bool opened) {
  ImGui::BeginGroup();
  ImGui::Dummy(ImVec2(300.f * scale(), 0.f));
  std::string_view last;
  int i = 0;
  for (const PickerItem& item : curatedItems()) {
    if (!item.group.empty() && item.group != last) {
      ppHeading(item.group);
      last = item.group;
    }
    ppRow(tree, paths, i++, item.name, item.text, *item.palette, opened);
  }
  ImGui::EndGroup();
}

// The show's Custom palettes as the tree lists them (palettes/list/<i>).
void ppCustom(UiTree& tree, const PalettePaths& paths, bool opened) {
  static const Path list = paths::parse("palettes/list");
  static const KeyId nameKey = keys::intern("name"), coloursKey = keys::intern("colors");
  const StateNode* node = tree.tree().findNode(list);
  PpScratch& sc = ppScratch();
  int shown = 0;
  char digits[8];
  for (int i = 0; node && i < 1000; ++i) {
    const auto end = std::to_chars(digits, digits + sizeof digits, i).ptr;
    const std::optional<KeyId> key = keys::find(std::string_view(digits, std::size_t(end - digits)));
    const StateNode* entry = key ? node->child(*key) : nullptr;
    if (!entry) break;
    const Property* name = entry->prop(nameKey);
    const Property* colours = entry->prop(coloursKey);
    if (!colours || !parsePaletteTextInto(colours->sval, sc.palette) || sc.palette.count == 0) continue;
    sc.palette.name = name ? name->sval : std::string();
    paletteToTextInto(sc.palette, sc.text);
    ppRow(tree, paths, i, sc.palette.name, sc.text, sc.palette, opened);
    ++shown;
  }
  if (!shown) ImGui::TextDisabled("This show has no Custom palettes yet.");
}

}  // namespace

float pickerWidth(bool withPreview) {
  const ImGuiStyle& style = ImGui::GetStyle();
  const float u = scale();
  float w = 2.f * style.WindowPadding.x + 300.f * u + style.ScrollbarSize;
  if (withPreview) w += 256.f * u + style.ItemSpacing.x;
  return w;
}

void palettePicker(UiTree& tree, ControlCtx* /*controls*/, const PalettePaths& paths, std::string_view rowText,
                   PaletteStills* /*stills*/, const float* openAt) {
  const float u = scale();
  if (openAt) ImGui::SetNextWindowPos(ImVec2(openAt[0], openAt[1]));
  const ImGuiViewport* vp = ImGui::GetMainViewport();
  const float w = pickerWidth(false);
  ImGui::SetNextWindowSizeConstraints(ImVec2(w, 0.f), ImVec2(w, std::max(std::min(460.f * u, vp->WorkSize.y), 200.f * u)));
  if (!ImGui::BeginPopup("##palettepicker")) return;
  const bool opened = ImGui::IsWindowAppearing();
  // Kept inside the work area.
  ImGuiWindow* win = ImGui::GetCurrentWindow();
  ImVec2 pos = win->Pos;
  pos.x = std::max(std::min(pos.x, vp->WorkPos.x + vp->WorkSize.x - win->Size.x), vp->WorkPos.x);
  pos.y = std::max(std::min(pos.y, vp->WorkPos.y + vp->WorkSize.y - win->Size.y), vp->WorkPos.y);
  if (pos.x != win->Pos.x || pos.y != win->Pos.y) ImGui::SetWindowPos(pos);
  if (probing()) probeWindow("palettepicker");
  PpScratch& sc = ppScratch();
  if (parsePaletteTextInto(rowText, sc.palette)) paletteToTextInto(sc.palette, sc.current);
  else sc.current.clear();
  if (ImGui::BeginTabBar("##palettetabs")) {
    const bool curated = ImGui::BeginTabItem("Curated");
    if (probing()) probe("picker/tab/Curated");
    if (curated) {
      ppCurated(tree, paths, opened);
      ImGui::EndTabItem();
    }
    const bool custom = ImGui::BeginTabItem("Custom");
    if (probing()) probe("picker/tab/Custom");
    if (custom) {
      ppCustom(tree, paths, opened);
      ImGui::EndTabItem();
    }
    ImGui::EndTabBar();
  }
  ImGui::EndPopup();
}

}  // namespace ovrak::ui
