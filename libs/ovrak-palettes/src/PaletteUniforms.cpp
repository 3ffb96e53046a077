// Palette text and the palette chunk's uniform block, built on the CPU.
#include "ovrak/palettes/PaletteUniforms.h"

#include <algorithm>
#include <cmath>
#include <numeric>

namespace ovrak {

bool operator==(const Palette& a, const Palette& b) {
  if (a.count != b.count || a.name != b.name) return false;
  const int n = std::clamp(a.count, 0, 8);
  return std::equal(a.colors.begin(), a.colors.begin() + n, b.colors.begin());
}

namespace {

int hexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

}  // namespace

std::optional<Rgb8> parseHexColour(std::string_view t) {
  bool prefixed = false;
  if (!t.empty() && t[0] == '#') {
    t.remove_prefix(1);
    prefixed = true;
  } else if (t.size() >= 2 && t[0] == '0' && (t[1] == 'x' || t[1] == 'X')) {
    t.remove_prefix(2);
    prefixed = true;
  }
  if (t.size() != 6 && !(t.size() == 3 && prefixed)) return std::nullopt;
  std::array<int, 6> d{};
  for (std::size_t i = 0; i < t.size(); ++i) {
    const int v = hexDigit(t[i]);
    if (v < 0) return std::nullopt;
    d[t.size() == 6 ? i : 2 * i] = v;
    if (t.size() == 3) d[2 * i + 1] = v;
  }
  return Rgb8{std::uint8_t(d[0] * 16 + d[1]), std::uint8_t(d[2] * 16 + d[3]), std::uint8_t(d[4] * 16 + d[5])};
}

namespace {

// Control bytes become blanks; blanks are trimmed from both ends. Written
// into `out` so a kept string is reused.
void cleanNameInto(std::string_view t, std::string& out) {
  const auto blank = [](char c) { return static_cast<unsigned char>(c) <= 0x20 || c == 0x7f; };
  std::size_t first = 0, last = t.size();
  while (first < last && blank(t[first])) ++first;
  while (last > first && blank(t[last - 1])) --last;
  out.assign(t.substr(first, last - first));
  for (char& c : out)
    if (static_cast<unsigned char>(c) < 0x20 || c == 0x7f) c = ' ';
}

bool isBlankText(std::string_view t) {
  return std::all_of(t.begin(), t.end(), [](char c) { return static_cast<unsigned char>(c) <= 0x20 || c == 0x7f; });
}

bool isSeparator(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == ',' || c == ';'; }

// Exact sRGB decoding of one 8-bit channel.
float linearOf(std::uint8_t v) {
  const float c = std::clamp(float(v) / 255.f, 0.f, 1.f);
  return c <= 0.04045f ? c / 12.92f : std::pow((c + 0.055f) / 1.055f, 2.4f);
}

struct Lab {
  float L = 0.f, a = 0.f, b = 0.f, C = 0.f;
};

Lab oklabOf(Rgb8 c) {
  const float r = linearOf(c.r), g = linearOf(c.g), b = linearOf(c.b);
  const float l = std::cbrt(std::max(0.f, 0.4122214708f * r + 0.5363325363f * g + 0.0514459929f * b));
  const float m = std::cbrt(std::max(0.f, 0.2119034982f * r + 0.6806995451f * g + 0.1073969566f * b));
  const float s = std::cbrt(std::max(0.f, 0.0883024619f * r + 0.2817188376f * g + 0.6299787005f * b));
  Lab o;
  o.L = 0.2104542553f * l + 0.7936177850f * m - 0.0040720468f * s;
  o.a = 1.9779984951f * l - 2.4285922050f * m + 0.4505937099f * s;
  o.b = 0.0259040371f * l + 0.7827717662f * m - 0.8086757660f * s;
  o.C = std::sqrt(o.a * o.a + o.b * o.b);
  return o;
}

float smoothstep01(float t) {
  t = std::clamp(t, 0.f, 1.f);
  return t * t * (3.f - 2.f * t);
}

}  // namespace

bool parsePaletteTextInto(std::string_view text, Palette& p, PaletteTextFailure* failure) {
  auto fail = [failure](PaletteTextFailure why) {
    if (failure) *failure = why;
    return false;
  };
  const std::size_t bar = text.find('|');
  const bool hasBar = bar != std::string_view::npos;
  const std::string_view colours = hasBar ? text.substr(0, bar) : text;
  std::string_view name = hasBar ? text.substr(bar + 1) : std::string_view{};
  p.count = 0;
  p.colors = {};
  p.name.clear();
  std::size_t i = 0;
  while (i < colours.size()) {
    if (isSeparator(colours[i])) {
      ++i;
      continue;
    }
    std::size_t end = i + 1;
    while (end < colours.size() && !isSeparator(colours[end]) && colours[end] != '#') ++end;
    const std::string_view token = colours.substr(i, end - i);
    if (const std::optional<Rgb8> c = parseHexColour(token)) {
      if (p.count == 8) return fail(PaletteTextFailure::TooManyColours);
      p.colors[std::size_t(p.count++)] = *c;
    } else if (token[0] == '#' || (token.size() >= 2 && token[0] == '0' && (token[1] == 'x' || token[1] == 'X')) ||
               hasBar) {
      return fail(PaletteTextFailure::NotAColour);
    } else {
      name = text.substr(i);  // words start the name, whatever follows them
      break;
    }
    i = end;
  }
  if (p.count > 0) {
    cleanNameInto(name, p.name);
    return true;
  }
  p.colors = {};
  if (isBlankText(text)) return true;
  return fail(PaletteTextFailure::NoColours);
}

std::optional<Palette> parsePaletteText(std::string_view text, PaletteTextFailure* failure) {
  Palette p;
  if (!parsePaletteTextInto(text, p, failure)) return std::nullopt;
  return p;
}

const char* paletteTextErrorText(PaletteTextFailure failure) {
  switch (failure) {
    case PaletteTextFailure::NotAColour: return "not a hex colour";
    case PaletteTextFailure::TooManyColours: return "more than eight colours";
    case PaletteTextFailure::NoColours: break;
  }
  return "no colours";
}

void hexColorInto(Rgb8 c, std::string& out) {
  static constexpr char kDigits[] = "0123456789abcdef";
  out.push_back('#');
  for (std::uint8_t v : {c.r, c.g, c.b}) {
    out.push_back(kDigits[v >> 4]);
    out.push_back(kDigits[v & 15]);
  }
}

std::string hexColor(Rgb8 c) {
  std::string s;
  hexColorInto(c, s);
  return s;
}

void paletteToTextInto(const Palette& p, std::string& out, bool withName) {
  out.clear();
  const int n = std::clamp(p.count, 0, 8);
  for (int i = 0; i < n; ++i) {
    if (i) out.push_back(' ');
    hexColorInto(p.colors[std::size_t(i)], out);
  }
  if (withName && n > 0 && !p.name.empty()) out.append(" | ").append(p.name);
}

std::string paletteToText(const Palette& p, bool withName) {
  std::string s;
  paletteToTextInto(p, s, withName);
  return s;
}

namespace palettes {

ZcPalette makeUniforms(const Palette& palette, bool sorted) {
  ZcPalette u{};
  for (auto& h : u.hue) h = {1.f, 0.f, 0.f, 0.f};
  const int n = std::clamp(palette.count, 0, 8);
  if (n == 0) return u;
  std::array<Lab, 8> lab{};
  for (int k = 0; k < n; ++k) lab[std::size_t(k)] = oklabOf(palette.colors[std::size_t(k)]);
  std::array<int, 8> order{};
  std::iota(order.begin(), order.end(), 0);
  if (sorted)
    std::stable_sort(order.begin(), order.begin() + n,
                     [&](int x, int y) { return lab[std::size_t(x)].L < lab[std::size_t(y)].L; });
  for (int i = 0; i < n; ++i) {
    const Lab& c = lab[std::size_t(order[std::size_t(i)])];
    u.ramp[std::size_t(i)] = {c.L, c.a, c.b, c.C};
  }
  if (n == 1) u.ramp[1] = u.ramp[0];
  float weights = 0.f;
  for (int k = 0; k < n; ++k) {
    const Lab& c = lab[std::size_t(k)];
    u.hue[std::size_t(k)] = c.C > 0.000001f ? std::array<float, 4>{c.a / c.C, c.b / c.C, c.L, c.C}
                                            : std::array<float, 4>{1.f, 0.f, c.L, c.C};
    const float w = smoothstep01((c.C - 0.02f) / 0.02f);
    u.weight[std::size_t(k / 4)][std::size_t(k % 4)] = w;
    weights += w;
  }
  u.info = {float(std::max(n, 2)), std::min(weights, 1.f), 0.f, 0.f};
  return u;
}

}  // namespace palettes
}  // namespace ovrak
