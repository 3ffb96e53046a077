#pragma once
// The CPU side of the palette chunk: a palette of up to eight sRGB colours,
// its text form as the tree holds it, and its uniform block. Pure functions,
// any thread.
#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "zorp/gpu/PaletteGlsl.h"

namespace ovrak {

struct Rgb8 {
  std::uint8_t r = 0;
  std::uint8_t g = 0;
  std::uint8_t b = 0;
  friend bool operator==(const Rgb8&, const Rgb8&) = default;
};

struct Palette {
  std::array<Rgb8, 8> colors{};
  std::int32_t count = 0;  // 0..8
  std::string name;
  // Same count, name and used colours.
  friend bool operator==(const Palette& a, const Palette& b);
};

// "#rrggbb", "0xrrggbb", "rrggbb", or three digits doubled after a prefix.
std::optional<Rgb8> parseHexColour(std::string_view text);

// Why a palette text did not parse.
enum class PaletteTextFailure { NoColours = 0, NotAColour = 1, TooManyColours = 2 };

// "#rrggbb ... | name": the colours separated by blanks, commas or
// semicolons, then an optional name. Nothing for an unreadable text (a bad
// colour token, more than eight colours, words without any colour), with the
// reason in `failure` when given; an empty or blank text is the empty palette.
std::optional<Palette> parsePaletteText(std::string_view text, PaletteTextFailure* failure = nullptr);
// The same into a kept palette (its name's storage reused); false when unreadable.
bool parsePaletteTextInto(std::string_view text, Palette& out, PaletteTextFailure* failure = nullptr);
// "no colours", "not a hex colour", "more than eight colours".
const char* paletteTextErrorText(PaletteTextFailure failure);

// "#rrggbb" in lower case.
std::string hexColor(Rgb8 c);
void hexColorInto(Rgb8 c, std::string& out);  // appends
// "#rrggbb #rrggbb | name": colours joined by one blank, the name after " | "
// when there is one; the palette without colours is the empty text.
std::string paletteToText(const Palette& p, bool withName = true);
void paletteToTextInto(const Palette& p, std::string& out, bool withName = true);

namespace palettes {

// The chunk's uniform block of `palette`: OKLab ramp (sorted by lightness
// when `sorted`), hues and weights in written order; info.x 0 for no colours.
ZcPalette makeUniforms(const Palette& palette, bool sorted);

}  // namespace palettes
}  // namespace ovrak
