#include "ovrak/ui/TextFit.h"

#include <imgui.h>
#include <imgui_internal.h>

#include <algorithm>
#include <cfloat>

namespace ovrak::ui {
namespace {

constexpr std::string_view kEllipsis = "\xE2\x80\xA6";

float fitWidth(ImFont* font, float size, std::string_view text) {
  return font->CalcTextSizeA(size, FLT_MAX, 0.f, text.data(), text.data() + text.size()).x;
}

// The labels drawn and forgotten each frame fit into this one buffer, so a
// warm frame allocates nothing. Main thread only, like the whole kit.
std::string& fitScratch() {
  static std::string scratch;
  return scratch;
}

// A tooltip begun earlier in this frame keeps its window active until the next one.
bool tooltipOpenThisFrame() {
  ImGuiContext& g = *ImGui::GetCurrentContext();
  if (g.TooltipOverrideCount > 0) return true;
  const ImGuiWindow* tip = ImGui::FindWindowByName("##Tooltip_00");
  return tip && tip->Active;
}

bool noPayload() { return ImGui::GetDragDropPayload() == nullptr; }

std::string_view visibleLabel(std::string_view text) {
  const std::size_t hidden = text.find("##");
  return hidden == std::string_view::npos ? text : text.substr(0, hidden);
}

}  // namespace

bool fitTextInto(std::string_view text, float maxWidth, std::string& out, ImFont* font, float fontSize) {
  out.clear();
  if (text.empty()) return false;
  if (!font) font = ImGui::GetFont();
  if (fontSize <= 0.f) fontSize = ImGui::GetFontSize();
  if (maxWidth >= fitWidth(font, fontSize, text)) {
    out.assign(text);
    return false;
  }
  const float ellipsis = fitWidth(font, fontSize, kEllipsis);
  // The longest prefix ending before a whole character: byte positions snapped
  // back to a character's first byte keep the search monotonic.
  const auto snap = [&](std::size_t i) {
    while (i > 0 && (static_cast<unsigned char>(text[i]) & 0xC0) == 0x80) --i;
    return i;
  };
  std::size_t low = 0, high = text.size() - 1;
  while (low < high) {
    const std::size_t mid = (low + high + 1) / 2;
    if (maxWidth >= fitWidth(font, fontSize, text.substr(0, snap(mid))) + ellipsis) low = mid;
    else high = mid - 1;
  }
  std::string_view prefix = text.substr(0, snap(low));
  while (!prefix.empty() && (prefix.back() == ' ' || prefix.back() == '\t')) prefix.remove_suffix(1);
  out.append(prefix).append(kEllipsis);
  return true;
}

const std::string& FitMemo::fit(std::string_view in, float maxWidth, ImFont* f, float fontSize) {
  if (!f) f = ImGui::GetFont();
  if (fontSize <= 0.f) fontSize = ImGui::GetFontSize();
  refitted = !(maxWidth == width && fontSize == size && f == font && in == text);
  if (!refitted) return fitted;
  clipped = fitTextInto(in, maxWidth, fitted, f, fontSize);
  text.assign(in);
  width = maxWidth;
  size = fontSize;
  font = f;
  return fitted;
}

FittedText fitText(std::string_view text, float maxWidth, ImFont* font, float fontSize) {
  FittedText out;
  out.clipped = fitTextInto(text, maxWidth, out.text, font, fontSize);
  return out;
}

std::string fitToWidth(const std::string& text, float maxWidth) { return fitText(text, maxWidth).text; }

void tooltipText(std::string_view text) { ImGui::SetTooltip("%.*s", int(text.size()), text.data()); }

bool fittedCombo(const char* label, const char* preview, int flags) {
  const float itemWidth = ImGui::CalcItemWidth();
  const float arrow = (flags & ImGuiComboFlags_NoArrowButton) ? 0.f : ImGui::GetFrameHeight();
  if (ImGui::BeginCombo(label, preview, flags)) return true;
  if (!preview || !*preview || (flags & ImGuiComboFlags_NoPreview)) return false;
  const float needed = ImGui::GetStyle().FramePadding.x + fitWidth(ImGui::GetFont(), ImGui::GetFontSize(), preview);
  if (needed > std::max(itemWidth - arrow, 0.f) + 0.5f && ImGui::IsItemHovered() && noPayload()) tooltipText(preview);
  return false;
}

bool fittedLabel(std::string_view text, float maxWidth, const ImVec4* colour) {
  if (maxWidth < 0.f) maxWidth = ImGui::GetContentRegionAvail().x;
  std::string& fitted = fitScratch();
  const bool clipped = fitTextInto(text, maxWidth, fitted);
  if (colour) ImGui::PushStyleColor(ImGuiCol_Text, *colour);
  ImGui::TextUnformatted(fitted.data(), fitted.data() + fitted.size());
  if (colour) ImGui::PopStyleColor();  // the tooltip keeps the theme's text colour
  if (clipped && ImGui::IsItemHovered() && noPayload()) tooltipText(text);
  return clipped;
}

bool drawFittedText(ImDrawList* list, ImVec2 pos, float right, std::uint32_t colour, std::string_view text,
                    const FittedTextStyle& style, FitMemo& memo) {
  if (!list || text.empty()) return false;
  ImFont* font = style.font ? style.font : ImGui::GetFont();
  const float size = style.size > 0.f ? style.size : ImGui::GetFontSize();
  const float available = std::max(right - pos.x, 0.f);
  const std::string& fitted = memo.fit(text, available, font, size);
  ImVec2 at = pos;
  if (style.centre && !memo.clipped) at.x += (available - fitWidth(font, size, fitted)) * 0.5f;
  list->AddText(font, size, at, colour, fitted.data(), fitted.data() + fitted.size());
  // Cheapest test first: most cut labels are not under the mouse.
  if (memo.clipped && style.tooltip && ImGui::IsMouseHoveringRect(pos, ImVec2(right, pos.y + size), false) &&
      ImGui::IsWindowHovered() && noPayload() && !tooltipOpenThisFrame())
    tooltipText(text);
  return memo.clipped;
}

bool drawFittedText(ImDrawList* list, ImVec2 pos, float right, std::uint32_t colour, std::string_view text,
                    const FittedTextStyle& style) {
  static FitMemo scratch;  // refits whenever the label differs from the last one drawn
  return drawFittedText(list, pos, right, colour, text, style, scratch);
}

bool labelOverflows(std::string_view text, float x, float right) {
  const std::string_view shown = visibleLabel(text);
  if (shown.empty()) return false;
  if (right < 0.f) right = std::min(ImGui::GetItemRectMax().x, ImGui::GetCurrentWindowRead()->ClipRect.Max.x);
  return x + fitWidth(ImGui::GetFont(), ImGui::GetFontSize(), shown) > right + 0.5f;
}

bool clippedTooltip(std::string_view text, float x, float right, bool showTooltip) {
  if (!labelOverflows(text, x, right)) return false;
  if (showTooltip && ImGui::IsItemHovered() && noPayload()) tooltipText(visibleLabel(text));
  return true;
}

}  // namespace ovrak::ui
