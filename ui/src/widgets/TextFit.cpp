#include "ovrak/ui/TextFit.h"

#include <imgui.h>

#include <cfloat>

namespace ovrak::ui {
namespace {

float fitWidth(ImFont* font, float size, std::string_view text) {
  return font->CalcTextSizeA(size, FLT_MAX, 0.f, text.data(), text.data() + text.size()).x;
}

}  // namespace

bool fitTextInto(std::string_view text, float maxWidth, std::string& out, ImFont* font, float fontSize) {
  out.clear();
  if (text.empty()) return false;
  if (!font) font = ImGui::GetFont();
  if (fontSize <= 0.f) fontSize = ImGui::GetFontSize();
  static constexpr std::string_view kEllipsis = "\xE2\x80\xA6";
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
  const float width = ImGui::CalcItemWidth();
  const bool open = ImGui::BeginCombo(label, preview, flags);
  if (!open && ImGui::IsItemHovered()) {
    const float room = width - ImGui::GetFrameHeight() - 2.f * ImGui::GetStyle().FramePadding.x;
    if (ImGui::CalcTextSize(preview).x > room) ImGui::SetTooltip("%s", preview);
  }
  return open;
}

bool fittedLabel(std::string_view text, float maxWidth) {
  if (maxWidth < 0.f) maxWidth = ImGui::GetContentRegionAvail().x;
  const FittedText fitted = fitText(text, maxWidth);
  ImGui::TextUnformatted(fitted.text.c_str(), fitted.text.c_str() + fitted.text.size());
  if (fitted.clipped && ImGui::IsItemHovered() && !ImGui::GetDragDropPayload()) tooltipText(text);
  return fitted.clipped;
}

}  // namespace ovrak::ui
