#include "ovrak/ui/TextFit.h"

#include <imgui.h>

#include <cfloat>
#include <vector>

namespace ovrak::ui {
namespace {

float fitWidth(ImFont* font, float size, std::string_view text) {
  return font->CalcTextSizeA(size, FLT_MAX, 0.f, text.data(), text.data() + text.size()).x;
}

}  // namespace

FittedText fitText(std::string_view text, float maxWidth, ImFont* font, float fontSize) {
  if (text.empty()) return {};
  if (!font) font = ImGui::GetFont();
  if (fontSize <= 0.f) fontSize = ImGui::GetFontSize();
  static constexpr std::string_view kEllipsis = "\xE2\x80\xA6";
  const float ellipsis = fitWidth(font, fontSize, kEllipsis);
  if (maxWidth >= fitWidth(font, fontSize, text)) return {std::string(text), false};
  // Cut positions between whole characters; the whole text did not fit.
  std::vector<std::size_t> cuts;
  cuts.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i)
    if ((static_cast<unsigned char>(text[i]) & 0xC0) != 0x80) cuts.push_back(i);
  if (cuts.empty() || cuts.front() != 0) cuts.insert(cuts.begin(), 0);
  std::size_t low = 0, high = cuts.size() - 1;
  while (low < high) {
    const std::size_t mid = (low + high + 1) / 2;
    if (maxWidth >= fitWidth(font, fontSize, text.substr(0, cuts[mid])) + ellipsis) low = mid;
    else high = mid - 1;
  }
  std::string_view prefix = text.substr(0, cuts[low]);
  while (!prefix.empty() && (prefix.back() == ' ' || prefix.back() == '\t')) prefix.remove_suffix(1);
  FittedText out;
  out.text.reserve(prefix.size() + kEllipsis.size());
  out.text.append(prefix).append(kEllipsis);
  out.clipped = true;
  return out;
}

std::string fitToWidth(const std::string& text, float maxWidth) { return fitText(text, maxWidth).text; }

void tooltipText(std::string_view text) { ImGui::SetTooltip("%.*s", int(text.size()), text.data()); }

bool fittedLabel(std::string_view text, float maxWidth) {
  if (maxWidth < 0.f) maxWidth = ImGui::GetContentRegionAvail().x;
  const FittedText fitted = fitText(text, maxWidth);
  ImGui::TextUnformatted(fitted.text.c_str(), fitted.text.c_str() + fitted.text.size());
  if (fitted.clipped && ImGui::IsItemHovered() && !ImGui::GetDragDropPayload()) tooltipText(text);
  return fitted.clipped;
}

}  // namespace ovrak::ui
