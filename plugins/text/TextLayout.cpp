#include "TextLayout.h"

#include <fribidi.h>
#include <hb-ot.h>
#include <hb.h>

#include <algorithm>
#include <cmath>
#include <limits>

namespace zorp::text {

namespace {

struct LayoutRange {
  std::uint32_t lo, hi;
};

bool layoutIn(std::uint32_t c, std::uint32_t lo, std::uint32_t hi) { return c >= lo && c <= hi; }

bool layoutIgnorable(std::uint32_t cp) {
  if (isTextSpace(cp) || cp == 0x200C || cp == 0x200D || layoutIn(cp, 0xFE00, 0xFE0F)) return true;
  const hb_unicode_general_category_t gc = hb_unicode_general_category(hb_unicode_funcs_get_default(), cp);
  return gc == HB_UNICODE_GENERAL_CATEGORY_FORMAT || gc == HB_UNICODE_GENERAL_CATEGORY_SPACING_MARK ||
         gc == HB_UNICODE_GENERAL_CATEGORY_ENCLOSING_MARK || gc == HB_UNICODE_GENERAL_CATEGORY_NON_SPACING_MARK;
}

bool layoutNeutralScript(std::uint32_t s) {
  return s == HB_SCRIPT_INHERITED || s == HB_SCRIPT_COMMON || s == HB_SCRIPT_UNKNOWN;
}

}  // namespace

void decodeUtf8(const std::string& text, std::vector<std::uint32_t>& out) {
  out.clear();
  const auto* p = reinterpret_cast<const unsigned char*>(text.data());
  const std::size_t n = text.size();
  std::size_t i = 0;
  while (i < n) {
    const unsigned char b = p[i];
    if (b < 0x80) {
      out.push_back(b);
      ++i;
      continue;
    }
    int need = 0;
    std::uint32_t cp = 0, least = 0;
    if ((b & 0xE0) == 0xC0) need = 1, cp = b & 0x1F, least = 0x80;
    else if ((b & 0xF0) == 0xE0) need = 2, cp = b & 0x0F, least = 0x800;
    else if ((b & 0xF8) == 0xF0) need = 3, cp = b & 0x07, least = 0x10000;
    ++i;
    if (need == 0) {
      out.push_back(0xFFFD);
      continue;
    }
    int got = 0;
    while (got < need && i < n && (p[i] & 0xC0) == 0x80) {
      cp = (cp << 6) | (p[i] & 0x3F);
      ++i;
      ++got;
    }
    const bool bad = got < need || cp < least || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF);
    out.push_back(bad ? 0xFFFD : cp);
  }
}

bool isTextSpace(std::uint32_t c) {
  return c == 0x09 || c == 0x0A || c == 0x0D || c == 0x20 || c == 0xA0 || c == 0x1680 || layoutIn(c, 0x2000, 0x200A) ||
         c == 0x202F || c == 0x205F || c == 0x3000;
}

std::uint32_t upperCase(std::uint32_t c) {
  const bool odd = c & 1u;
  if (layoutIn(c, 0x61, 0x7A)) return c - 0x20;
  if (layoutIn(c, 0xE0, 0xFE) && c != 0xF7) return c - 0x20;
  switch (c) {
    case 0xFF: return 0x178;
    case 0xB5: return 0x39C;
    case 0x131: return 0x49;
    case 0x17F: return 0x53;
    case 0x3AC: return 0x386;
    case 0x3C2: return 0x3A3;
    case 0x3CC: return 0x38C;
    case 0x4CF: return 0x4C0;
    default: break;
  }
  if ((layoutIn(c, 0x100, 0x137) && c != 0x130 && c != 0x131) || layoutIn(c, 0x14A, 0x177) ||
      layoutIn(c, 0x1DE, 0x1EF) || (layoutIn(c, 0x1F8, 0x233) && c != 0x220 && c != 0x221))
    return odd ? c - 1 : c;
  if (layoutIn(c, 0x139, 0x148) || layoutIn(c, 0x179, 0x17E) || layoutIn(c, 0x1CD, 0x1DC) || layoutIn(c, 0x4C1, 0x4CE))
    return odd ? c : c - 1;
  if (layoutIn(c, 0x3AD, 0x3AF)) return c - 0x25;
  if (layoutIn(c, 0x3B1, 0x3C1) || layoutIn(c, 0x3C3, 0x3CB) || layoutIn(c, 0x430, 0x44F)) return c - 0x20;
  if (c == 0x3CD || c == 0x3CE) return c - 0x3F;
  if (layoutIn(c, 0x450, 0x45F)) return c - 0x50;
  if (layoutIn(c, 0x460, 0x481) || layoutIn(c, 0x48A, 0x4BF) || layoutIn(c, 0x4D0, 0x52F) || layoutIn(c, 0x1E00, 0x1E95) ||
      layoutIn(c, 0x1EA0, 0x1EFF))
    return odd ? c - 1 : c;
  if (layoutIn(c, 0x561, 0x586)) return c - 0x30;
  if (layoutIn(c, 0xFF41, 0xFF5A)) return c - 0x20;
  return c;
}

bool visualRuns(const std::vector<std::uint32_t>& line, std::vector<BidiRun>& runs, int* paragraphLevel) {
  runs.clear();
  const int n = int(line.size());
  if (n == 0) return false;
  const std::size_t count = line.size();
  std::vector<FriBidiCharType> types(count);
  std::vector<FriBidiBracketType> brackets(count);
  std::vector<FriBidiLevel> levels(count);
  std::vector<FriBidiStrIndex> map(count);
  const auto* text = reinterpret_cast<const FriBidiChar*>(line.data());
  fribidi_get_bidi_types(text, n, types.data());
  fribidi_get_bracket_types(text, n, types.data(), brackets.data());
  FriBidiParType base = FRIBIDI_PAR_ON;
  if (fribidi_get_par_embedding_levels_ex(types.data(), brackets.data(), n, &base, levels.data()) == 0) return false;
  if (paragraphLevel) *paragraphLevel = FRIBIDI_IS_RTL(base) ? 1 : 0;
  for (int i = 0; i < n; ++i) map[std::size_t(i)] = i;
  if (fribidi_reorder_line(0, types.data(), n, 0, base, levels.data(), nullptr, map.data()) == 0) return false;
  for (int v = 0; v < n;) {
    const int first = map[std::size_t(v)];
    const FriBidiLevel level = levels[std::size_t(first)];
    const bool rtl = level & 1;
    int last = first, w = v + 1;
    while (w < n) {
      const int l = map[std::size_t(w)];
      if (levels[std::size_t(l)] != level || l != last + (rtl ? -1 : 1)) break;
      last = l;
      ++w;
    }
    runs.push_back(BidiRun{std::min(first, last), std::abs(last - first) + 1, rtl});
    v = w;
  }
  return true;
}

void TextLayout::setCatalog(const FontCatalog* catalog) {
  if (catalog == stack_.catalog) return;
  stack_.dropSlots();
  stack_.catalog = catalog;
  laidOut_ = false;
}

int TextLayout::update(const std::string& text, const TextStyle& style, const ParagraphStyle& paragraph) {
  if (laidOut_ && style == style_ && text == text_) {
    if (paragraph == paragraph_) return kNothing;
    paragraph_ = paragraph;
    reposition();
    return kRepositioned;
  }
  text_ = text;
  style_ = style;
  paragraph_ = paragraph;
  laidOut_ = true;
  rebuild();
  reposition();
  return kRebuilt;
}

void TextLayout::rebuild() {
  FontStack& s = stack_;
  s.dropSlots();
  s.family = style_.family;
  s.weight = style_.weight;
  s.italic = style_.italic;
  s.upper = style_.upper;
  s.glyphs.clear();
  s.lines.clear();
  s.pageSpans.clear();
  s.shapeCache.clear();
  s.shapeList.clear();
  s.shapeRecords.clear();
  s.atlas = std::make_unique<slughorn::Atlas>(1 << texShift());

  const int family = !s.catalog ? -1 : (style_.family < 0 ? s.catalog->defaultFamily : style_.family);
  FontSlot slot0;
  if (family < 0 || !s.openSlot(family, slot0)) {
    chosenFamily = -1;
    capHeight = 0.7f;
    (void)s.atlas->build();
    return;
  }
  s.slots.push_back(slot0);
  s.familySlot[family] = 0;
  chosenFamily = family;
  hb_position_t cap = 0;
  float ch = 0.f;
  if (hb_ot_metrics_get_position(slot0.font, HB_OT_METRICS_TAG_CAP_HEIGHT, &cap) && cap > 0) {
    ch = float(cap) * slot0.scale;
  } else {
    hb_codepoint_t g = 0;
    hb_glyph_extents_t ext{};
    if (hb_font_get_nominal_glyph(slot0.font, 'H', &g) && hb_font_get_glyph_extents(slot0.font, g, &ext))
      ch = float(ext.y_bearing) * slot0.scale;
  }
  capHeight = ch <= 0.05f ? 0.7f : ch;

  decodeUtf8(text_, s.codePoints);
  if (style_.upper)
    for (std::uint32_t& c : s.codePoints) c = upperCase(c);

  const std::vector<std::uint32_t>& cps = s.codePoints;
  const int total = int(cps.size());
  int pageStart = 0, pageNumber = 0;
  while (true) {
    int pageEnd = pageStart;
    while (pageEnd < total && cps[std::size_t(pageEnd)] != 0x7C) ++pageEnd;
    int ps = pageStart, pe = pageEnd;
    while (ps < pe && isTextSpace(cps[std::size_t(ps)])) ++ps;
    while (pe > ps && isTextSpace(cps[std::size_t(pe - 1)])) --pe;
    FontStack::PageSpan span;
    span.firstLine = int(s.lines.size());
    const std::size_t firstGlyph = s.glyphs.size();
    int words = 0, letters = 0, lineInPage = 0;
    int pos = ps;
    while (true) {
      int le = pos;
      while (le < pe && cps[std::size_t(le)] != 0x0A) ++le;
      int ls = pos, lend = le;
      while (ls < lend && isTextSpace(cps[std::size_t(ls)])) ++ls;
      while (lend > ls && isTextSpace(cps[std::size_t(lend - 1)])) --lend;
      const std::size_t len = std::size_t(lend - ls);
      s.lineText.assign(cps.begin() + ls, cps.begin() + lend);
      s.wordIndex.assign(len, 0);
      s.letterIndex.assign(len, 0);
      for (std::size_t k = 0; k < len; ++k) {
        const bool white = isTextSpace(s.lineText[k]);
        if (!white && (k == 0 || isTextSpace(s.lineText[k - 1]))) ++words;
        if (!white) ++letters;
        s.wordIndex[k] = std::max(0, words - 1);
        s.letterIndex[k] = std::max(0, letters - 1);
      }
      shapeLine(0, int(len), pageNumber, lineInPage);
      ++lineInPage;
      if (le >= pe) break;
      pos = le + 1;
    }
    span.lineCount = lineInPage;
    span.wordCount = words;
    s.pageSpans.push_back(span);
    const float k = letters >= 2 ? 1.f / float(letters - 1) : 0.f;
    for (std::size_t g = firstGlyph; g < s.glyphs.size(); ++g) s.glyphs[g].order *= k;
    ++pageNumber;
    if (pageEnd >= total) break;
    pageStart = pageEnd + 1;
  }

  if (!s.atlas->build().ok()) s.shapeList.clear();
  s.shapeRecords.assign(s.shapeList.size(), {});
  for (std::size_t i = 0; i < s.shapeList.size(); ++i) {
    const slughorn::ShapeInfo info = s.atlas->find(slughorn::Key::numeric(s.shapeList[i]));
    if (!info.found) continue;
    s.shapeRecords[i] = {info.box.left, info.box.top - info.box.height, info.box.width, info.box.height,
                         info.transform.scaleX, info.transform.scaleY, info.transform.offsetX, info.transform.offsetY,
                         float(info.texX), float(info.texY), float(info.bandMaxX), float(info.bandMaxY)};
  }
}

void TextLayout::shapeLine(int, int n, int page, int lineInPage) {
  FontStack& s = stack_;
  FontStack::Line line;
  line.firstGlyph = int(s.glyphs.size());
  s.page = page;
  s.line = lineInPage;
  if (n > 0) {
    hb_unicode_funcs_t* uf = hb_unicode_funcs_get_default();
    s.runFont.assign(std::size_t(n), -1);
    s.runScript.assign(std::size_t(n), HB_SCRIPT_COMMON);
    for (int i = 0; i < n; ++i) {
      const std::uint32_t c = s.lineText[std::size_t(i)];
      s.runScript[std::size_t(i)] = hb_unicode_script(uf, c);
      if (!layoutIgnorable(c)) s.runFont[std::size_t(i)] = s.fallbackSlot(c);
    }
    for (int i = 1; i < n; ++i) {
      if (s.runFont[std::size_t(i)] < 0) s.runFont[std::size_t(i)] = s.runFont[std::size_t(i - 1)];
      if (layoutNeutralScript(s.runScript[std::size_t(i)])) s.runScript[std::size_t(i)] = s.runScript[std::size_t(i - 1)];
    }
    for (int i = n - 2; i >= 0; --i) {
      if (s.runFont[std::size_t(i)] < 0) s.runFont[std::size_t(i)] = s.runFont[std::size_t(i + 1)];
      if (layoutNeutralScript(s.runScript[std::size_t(i)])) s.runScript[std::size_t(i)] = s.runScript[std::size_t(i + 1)];
    }
    for (int& f : s.runFont)
      if (f < 0) f = 0;
    auto same = [&](int a, int b) {
      return s.runFont[std::size_t(a)] == s.runFont[std::size_t(b)] &&
             s.runScript[std::size_t(a)] == s.runScript[std::size_t(b)];
    };
    if (visualRuns(s.lineText, runs_)) {
      for (const BidiRun& r : runs_) {
        const int lo = r.start, hi = r.start + r.length - 1;
        if (!r.rtl) {
          for (int a = lo; a <= hi;) {
            int b = a + 1;
            while (b <= hi && same(a, b)) ++b;
            s.shapeRun(a, b - a, false);
            a = b;
          }
        } else {
          for (int b = hi; b >= lo;) {
            int a = b - 1;
            while (a >= lo && same(a, b)) --a;
            s.shapeRun(a + 1, b - a, true);
            b = a;
          }
        }
      }
    } else {
      for (int a = 0; a < n;) {
        int b = a + 1;
        while (b < n && same(a, b)) ++b;
        s.shapeRun(a, b - a, false);
        a = b;
      }
    }
  }
  line.glyphCount = int(s.glyphs.size()) - line.firstGlyph;
  s.lines.push_back(line);
}

void TextLayout::reposition() {
  instances.clear();
  pages.clear();
  wordBoxes.clear();
  const FontStack& s = stack_;
  if (chosenFamily < 0) return;
  const float t = paragraph_.tracking, h = paragraph_.lineHeight, C = capHeight;
  struct WordExtent {
    float minX, maxX, y, half;
    bool drawn;
  };
  std::vector<WordExtent> extents;
  for (const FontStack::PageSpan& span : s.pageSpans) {
    TextPage page;
    page.firstInstance = int(instances.size());
    page.firstWordBox = int(wordBoxes.size());
    page.wordCount = span.wordCount;
    page.lineCount = span.lineCount;
    const int L = span.lineCount;
    float W = 0.f;
    auto lineWidth = [&](const FontStack::Line& ln) {
      float sum = 0.f;
      int gaps = 0;
      for (int g = ln.firstGlyph; g < ln.firstGlyph + ln.glyphCount; ++g) {
        sum += s.glyphs[std::size_t(g)].advance;
        gaps += s.glyphs[std::size_t(g)].gapAfter;
      }
      return sum + t * float(std::max(0, gaps - 1));
    };
    for (int k = 0; k < L; ++k) W = std::max(W, lineWidth(s.lines[std::size_t(span.firstLine + k)]));
    extents.assign(std::size_t(std::max(0, span.wordCount)), WordExtent{std::numeric_limits<float>::max(),
                                                                        -std::numeric_limits<float>::max(), 0, 0, false});
    float e = 0.f;
    for (int k = 0; k < L; ++k) {
      const FontStack::Line& ln = s.lines[std::size_t(span.firstLine + k)];
      const float width = lineWidth(ln);
      float x = paragraph_.align == 0 ? -W / 2 : paragraph_.align == 2 ? W / 2 - width : -width / 2;
      const float yk = (float(L - 1) / 2.f - float(k)) * h;
      const float penY = yk - C / 2.f;
      for (int gi = ln.firstGlyph; gi < ln.firstGlyph + ln.glyphCount; ++gi) {
        const ShapedGlyph& g = s.glyphs[std::size_t(gi)];
        if (g.shape >= 0 && g.shape < int(s.shapeRecords.size())) {
          const std::array<float, 12>& r = s.shapeRecords[std::size_t(g.shape)];
          GlyphInstance inst{};
          inst.pos[0] = x + g.offsetX;
          inst.pos[1] = penY + g.offsetY;
          inst.pos[2] = g.order;
          inst.pos[3] = g.seed;
          std::copy(r.begin(), r.begin() + 4, inst.em);
          std::copy(r.begin() + 4, r.begin() + 8, inst.band);
          std::copy(r.begin() + 8, r.end(), inst.loc);
          inst.idx[0] = float(g.word);
          inst.idx[1] = float(k);
          instances.push_back(inst);
          const float left = inst.pos[0] + r[0], right = left + r[2];
          const float bottom = inst.pos[1] + r[1], top = bottom + r[3];
          e = std::max({e, std::fabs(bottom), std::fabs(top)});
          if (g.word >= 0 && g.word < span.wordCount) {
            WordExtent& w = extents[std::size_t(g.word)];
            w.minX = std::min(w.minX, left);
            w.maxX = std::max(w.maxX, right);
            w.y = yk;
            w.half = std::max({w.half, std::fabs(bottom - yk), std::fabs(top - yk)});
            w.drawn = true;
          }
        }
        x += g.advance + (g.gapAfter ? t : 0.f);
      }
    }
    for (const WordExtent& w : extents)
      wordBoxes.push_back(w.drawn ? WordBox{(w.minX + w.maxX) / 2, w.y, (w.maxX - w.minX) / 2, w.half} : WordBox{});
    page.instanceCount = int(instances.size()) - page.firstInstance;
    page.width = W;
    page.height = 2 * e;
    pages.push_back(page);
  }
}

}  // namespace zorp::text
