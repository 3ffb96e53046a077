#pragma once
// The text a headless frame drew, read back from its draw data: each glyph
// quad is matched to its font glyph by its atlas corners, and glyphs on one
// baseline in one colour that follow each other's advance join into a line
// (a wider step becomes spaces). A line's alpha tells a disabled item
// (drawn at the style's disabled alpha) from an enabled one.
#include <imgui.h>

#include <cmath>
#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace ovrak::test {

struct DrawnLine {
  std::string text;
  float x0 = 0.f, y0 = 0.f, x1 = 0.f, y1 = 0.f;
  std::uint32_t colour = 0;
  int alpha() const { return int(colour >> IM_COL32_A_SHIFT & 0xFF); }
  float cx() const { return (x0 + x1) * 0.5f; }
  float cy() const { return (y0 + y1) * 0.5f; }
};

inline void appendUtf8(std::string& out, unsigned c) {
  if (c < 0x80) {
    out += char(c);
  } else if (c < 0x800) {
    out += char(0xC0 | c >> 6), out += char(0x80 | (c & 0x3F));
  } else {
    out += char(0xE0 | c >> 12), out += char(0x80 | (c >> 6 & 0x3F)), out += char(0x80 | (c & 0x3F));
  }
}

// Every line of text in the last rendered frame, in draw order.
inline std::vector<DrawnLine> drawnLines() {
  struct Known {
    const ImFontGlyph* glyph;
    const ImFont* font;
  };
  std::map<std::pair<float, float>, Known> byCorner;
  const ImFontAtlas* atlas = ImGui::GetIO().Fonts;
  for (const ImFont* font : atlas->Fonts)
    for (const ImFontGlyph& g : font->Glyphs)
      if (g.Visible) byCorner.try_emplace({g.U0, g.V0}, Known{&g, font});
  std::vector<DrawnLine> lines;
  const ImDrawData* dd = ImGui::GetDrawData();
  for (int l = 0; dd && l < dd->CmdListsCount; ++l) {
    const ImVector<ImDrawVert>& v = dd->CmdLists[l]->VtxBuffer;
    DrawnLine* line = nullptr;
    float nextPen = 0.f, top = 0.f, space = 0.f;
    for (int i = 0; i + 3 < v.Size; ++i) {
      const auto it = byCorner.find({v[i].uv.x, v[i].uv.y});
      if (it == byCorner.end()) continue;
      const ImFontGlyph& g = *it->second.glyph;
      if (v[i + 1].uv.x != g.U1 || v[i + 2].uv.y != g.V1 || v[i + 3].uv.x != g.U0) continue;
      const float x0 = v[i].pos.x, y0 = v[i].pos.y, x1 = v[i + 2].pos.x, y1 = v[i + 2].pos.y;
      const float scale = g.Y1 > g.Y0 ? (y1 - y0) / (g.Y1 - g.Y0) : 1.f;
      const float pen = x0 - g.X0 * scale, lineTop = y0 - g.Y0 * scale;
      const bool follows = line && line->colour == v[i].col && std::fabs(lineTop - top) < 0.5f &&
                           pen > nextPen - 1.f && pen < nextPen + 6.f * space + 1.f;
      if (!follows) {
        lines.push_back(DrawnLine{{}, x0, y0, x1, y1, v[i].col});
        line = &lines.back();
        top = lineTop;
        const ImFontGlyph* sp = it->second.font->FindGlyphNoFallback(' ');
        space = (sp ? sp->AdvanceX : 0.3f * it->second.font->FontSize) * scale;
      } else if (space > 0.f) {
        for (int n = int(std::lround((pen - nextPen) / space)); n > 0; --n) line->text += ' ';
      }
      appendUtf8(line->text, g.Codepoint);
      line->x0 = std::min(line->x0, x0), line->y0 = std::min(line->y0, y0);
      line->x1 = std::max(line->x1, x1), line->y1 = std::max(line->y1, y1);
      nextPen = pen + g.AdvanceX * scale;
      i += 3;
    }
  }
  return lines;
}

// The first drawn line whose text is `text`, else the first that ends with
// it after a space (a label drawn right after small buttons joins their line), or null.
inline const DrawnLine* findDrawn(const std::vector<DrawnLine>& lines, std::string_view text) {
  for (const DrawnLine& l : lines)
    if (l.text == text) return &l;
  for (const DrawnLine& l : lines)
    if (l.text.size() > text.size() && l.text.ends_with(text) && l.text[l.text.size() - text.size() - 1] == ' ')
      return &l;
  return nullptr;
}

// Whether some drawn line contains `part`.
inline bool drawnContains(const std::vector<DrawnLine>& lines, std::string_view part) {
  for (const DrawnLine& l : lines)
    if (l.text.find(part) != std::string::npos) return true;
  return false;
}

}  // namespace ovrak::test
