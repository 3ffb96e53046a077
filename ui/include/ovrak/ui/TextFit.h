#pragma once
// Labels narrower than their text: the longest prefix that fits, cut on a
// whole character and marked with "…", with the whole text as a tooltip.
// Main thread, inside an interface frame.
#include <cstdint>
#include <string>
#include <string_view>

struct ImDrawList;
struct ImFont;
struct ImVec2;
struct ImVec4;

namespace ovrak::ui {

struct FittedText {
  std::string text;  // the input, or a prefix followed by "…"
  bool clipped = false;
};

// The current font and size when `font` is null or `fontSize` is 0 or less.
FittedText fitText(std::string_view text, float maxWidth, ImFont* font = nullptr, float fontSize = 0.f);
// fitText into `out`, reusing its buffer (per-frame labels); answers whether it was shortened.
bool fitTextInto(std::string_view text, float maxWidth, std::string& out, ImFont* font = nullptr,
                 float fontSize = 0.f);
std::string fitToWidth(const std::string& text, float maxWidth);
// A label redrawn every frame, fitted again only when its text, width, font
// or size changed since the last call; its buffers are kept.
struct FitMemo {
  std::string text;    // the input last fitted
  std::string fitted;  // what fitTextInto gave for it
  float width = -1.f;
  float size = 0.f;
  const ImFont* font = nullptr;
  bool clipped = false;
  bool refitted = false;  // whether the last call fitted anew
  const std::string& fit(std::string_view text, float maxWidth, ImFont* font = nullptr, float fontSize = 0.f);
};

struct FittedTextStyle {
  ImFont* font = nullptr;  // null: the current font
  float size = 0.f;        // pixels; 0 or below: the current font size
  bool centre = false;     // centre a text that was not shortened in the available width
  bool tooltip = true;     // the whole text on hover when shortened
};

// Draws the fitted text as an item (negative width: the available width),
// in `colour` when given; the whole text as a tooltip on hover when
// shortened. Answers whether it was.
bool fittedLabel(std::string_view text, float maxWidth = -1.f, const ImVec4* colour = nullptr);
// Draws the text fitted between pos.x and `right` into the list, without an
// item. Answers whether it was shortened.
bool drawFittedText(ImDrawList* list, ImVec2 pos, float right, std::uint32_t colour, std::string_view text,
                    const FittedTextStyle& style = {});
// The same, fitting through `memo`, for a label whose text and width stay
// the same from frame to frame.
bool drawFittedText(ImDrawList* list, ImVec2 pos, float right, std::uint32_t colour, std::string_view text,
                    const FittedTextStyle& style, FitMemo& memo);
// ImGui::BeginCombo whose preview shows whole as a tooltip while it is
// clipped; true while open (the caller ends the combo).
bool fittedCombo(const char* label, const char* preview, int flags = 0);
// Shows the text as a tooltip as it is ("%" and unterminated views included).
void tooltipText(std::string_view text);
// Whether a label drawn from screen x runs past `right` by more than half a
// pixel; the label ends at its first "##". A negative `right`: the nearer of
// the last item's right edge and the clip rectangle's.
bool labelOverflows(std::string_view text, float x, float right = -1.f);
// labelOverflows; when it does and the last item is hovered, the label's
// visible text as a tooltip (unless `showTooltip` is false).
bool clippedTooltip(std::string_view text, float x, float right = -1.f, bool showTooltip = true);

}  // namespace ovrak::ui
