#pragma once
// Labels narrower than their text: the longest prefix that fits, cut on a
// whole character and marked with "…", with the whole text as a tooltip.
// Main thread, inside an interface frame.
#include <string>
#include <string_view>

struct ImFont;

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
// Draws the fitted text as an item (negative width: the available width);
// the whole text as a tooltip on hover when shortened. Answers whether it was.
bool fittedLabel(std::string_view text, float maxWidth = -1.f);
// ImGui::BeginCombo whose preview shows whole as a tooltip while it is
// clipped; true while open (the caller ends the combo).
bool fittedCombo(const char* label, const char* preview, int flags = 0);
// Shows the text as a tooltip as it is ("%" and unterminated views included).
void tooltipText(std::string_view text);

}  // namespace ovrak::ui
