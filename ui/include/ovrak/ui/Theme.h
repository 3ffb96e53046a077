#pragma once
// The interface's look: the style, sizes and scale, the grey palette that hand
// drawn widgets share, and the four-colour cycle that tells signals apart.
// Main thread, between frames.
#include <cstdint>

struct ImFont;

namespace ovrak::ui {

// Colours packed as ImGui packs them: alpha, blue, green, red from the top byte.
constexpr std::uint32_t packColor(int r, int g, int b, int a = 255) {
  return (std::uint32_t(a) << 24) | (std::uint32_t(b) << 16) | (std::uint32_t(g) << 8) | std::uint32_t(r);
}

namespace palette {
inline constexpr std::uint32_t black = packColor(5, 5, 5);
inline constexpr std::uint32_t panel = packColor(13, 13, 15);
inline constexpr std::uint32_t frame = packColor(20, 20, 23);
inline constexpr std::uint32_t frameHover = packColor(29, 29, 33);
inline constexpr std::uint32_t separator = packColor(26, 26, 29);
inline constexpr std::uint32_t frameActive = packColor(38, 38, 42);
inline constexpr std::uint32_t gripHover = packColor(58, 58, 64);
inline constexpr std::uint32_t gripActive = packColor(82, 82, 91);
inline constexpr std::uint32_t muted = packColor(113, 113, 122);
inline constexpr std::uint32_t midGrey = packColor(161, 161, 170);
inline constexpr std::uint32_t light = packColor(228, 228, 231);
inline constexpr std::uint32_t text = packColor(244, 244, 245);
inline constexpr std::uint32_t accent = packColor(96, 200, 255);
// Slots ImGui 1.86 lacks, kept for the widgets that draw them by hand.
inline constexpr std::uint32_t tabSelectedOverline = light;
inline constexpr std::uint32_t tabDimmedSelectedOverline = muted;
inline constexpr std::uint32_t textLink = text;
inline constexpr std::uint32_t treeLines = frameActive;
inline constexpr std::uint32_t inputTextCursor = text;
inline constexpr std::uint32_t dockingPreview = packColor(228, 228, 231, 64);  // light at 0.25
inline constexpr std::uint32_t dockingEmptyBg = black;
// Recurring text colours.
inline constexpr std::uint32_t secondaryText = 0xFFAAA1A1;
inline constexpr std::uint32_t placeholderText = 0xFF7A7171;
inline constexpr std::uint32_t successText = 0xFF5ADC3C;
inline constexpr std::uint32_t warningText = 0xFF33BFF2;
}  // namespace palette

// Replaces the whole style of the current context: sizes scaled by `scale`
// from their unscaled values (repeated calls do not accumulate), colours of
// the palette. Also sets ui::scale(). Nothing without a context.
void applyTheme(float scale);
// The applied interface scale (1 before the first applyTheme).
float scale();
// index < 0: mid grey; else accent, green, orange, pink by index modulo 4.
std::uint32_t signalColor(int index);
// The first loaded font with a source named "DejaVu Sans Mono"; null without
// a context, before the fonts are loaded and when that font failed to load
// (callers then keep the current font).
ImFont* monoFont();

}  // namespace ovrak::ui
