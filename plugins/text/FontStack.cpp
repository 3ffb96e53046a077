#include "FontStack.h"

#include <hb-ot.h>
#include <hb.h>

#include <algorithm>
#include <cmath>

namespace zorp::text {

namespace {

void stackMoveTo(hb_draw_funcs_t*, void* d, hb_draw_state_t*, float x, float y, void*) {
  static_cast<CurveDecomposer*>(d)->moveTo(x, y);
}
void stackLineTo(hb_draw_funcs_t*, void* d, hb_draw_state_t*, float x, float y, void*) {
  static_cast<CurveDecomposer*>(d)->lineTo(x, y);
}
void stackQuadTo(hb_draw_funcs_t*, void* d, hb_draw_state_t*, float cx, float cy, float x, float y, void*) {
  static_cast<CurveDecomposer*>(d)->quadTo(cx, cy, x, y);
}
void stackCubicTo(hb_draw_funcs_t*, void* d, hb_draw_state_t*, float c1x, float c1y, float c2x, float c2y, float x,
                  float y, void*) {
  static_cast<CurveDecomposer*>(d)->cubicTo(c1x, c1y, c2x, c2y, x, y);
}
void stackClosePath(hb_draw_funcs_t*, void* d, hb_draw_state_t*, void*) {
  static_cast<CurveDecomposer*>(d)->closePath();
}

hb_draw_funcs_t* stackDrawFuncs() {
  static hb_draw_funcs_t* funcs = [] {
    hb_draw_funcs_t* f = hb_draw_funcs_create();
    hb_draw_funcs_set_move_to_func(f, stackMoveTo, nullptr, nullptr);
    hb_draw_funcs_set_line_to_func(f, stackLineTo, nullptr, nullptr);
    hb_draw_funcs_set_quadratic_to_func(f, stackQuadTo, nullptr, nullptr);
    hb_draw_funcs_set_cubic_to_func(f, stackCubicTo, nullptr, nullptr);
    hb_draw_funcs_set_close_path_func(f, stackClosePath, nullptr, nullptr);
    hb_draw_funcs_make_immutable(f);
    return f;
  }();
  return funcs;
}

bool stackJoining(hb_script_t s) {
  return s == HB_SCRIPT_ARABIC || s == HB_SCRIPT_SYRIAC || s == HB_SCRIPT_MONGOLIAN || s == HB_SCRIPT_NKO ||
         s == HB_SCRIPT_MANDAIC || s == HB_SCRIPT_PHAGS_PA || s == HB_SCRIPT_ADLAM || s == HB_SCRIPT_HANIFI_ROHINGYA;
}

struct StackPoint {
  float x, y;
};

}  // namespace

bool CurveDecomposer::finite(std::initializer_list<float> values) {
  for (float v : values)
    if (!std::isfinite(v)) {
      failed = true;
      return false;
    }
  return true;
}

void CurveDecomposer::moveTo(float x, float y) {
  x *= scale, y *= scale;
  if (!finite({x, y})) return;
  curX = startX = x;
  curY = startY = y;
}

void CurveDecomposer::lineTo(float x, float y) {
  x *= scale, y *= scale;
  if (!finite({x, y})) return;
  target->push_back({curX, curY, x, y, x, y});
  curX = x, curY = y;
}

void CurveDecomposer::quadTo(float cx, float cy, float x, float y) {
  cx *= scale, cy *= scale, x *= scale, y *= scale;
  if (!finite({cx, cy, x, y})) return;
  target->push_back({curX, curY, cx, cy, x, y});
  curX = x, curY = y;
}

void CurveDecomposer::cubicTo(float c1x, float c1y, float c2x, float c2y, float x, float y) {
  c1x *= scale, c1y *= scale, c2x *= scale, c2y *= scale, x *= scale, y *= scale;
  if (!finite({c1x, c1y, c2x, c2y, x, y})) return;
  subdivide(curX, curY, c1x, c1y, c2x, c2y, x, y, 0);
  curX = x, curY = y;
}

void CurveDecomposer::closePath() {
  if (std::fabs(curX - startX) > 1e-6f || std::fabs(curY - startY) > 1e-6f) {
    target->push_back({curX, curY, startX, startY, startX, startY});
    curX = startX, curY = startY;
  }
}

void CurveDecomposer::subdivide(float p0x, float p0y, float c1x, float c1y, float c2x, float c2y, float p3x,
                                float p3y, int depth) {
  const float tol2 = tolerance * tolerance;
  while (depth < 8) {
    const float dx = p3x - p0x, dy = p3y - p0y, l2 = dx * dx + dy * dy;
    auto dist2 = [&](float qx, float qy) {
      if (l2 < 1e-12f) return (qx - p0x) * (qx - p0x) + (qy - p0y) * (qy - p0y);
      const float cr = dy * (qx - p0x) - dx * (qy - p0y);
      return cr * cr / l2;
    };
    if (dist2(c1x, c1y) <= tol2 && dist2(c2x, c2y) <= tol2) break;
    const float ax = (p0x + c1x) * .5f, ay = (p0y + c1y) * .5f, bx = (c1x + c2x) * .5f, by = (c1y + c2y) * .5f;
    const float cx = (c2x + p3x) * .5f, cy = (c2y + p3y) * .5f;
    const float abx = (ax + bx) * .5f, aby = (ay + by) * .5f, bcx = (bx + cx) * .5f, bcy = (by + cy) * .5f;
    const float mx = (abx + bcx) * .5f, my = (aby + bcy) * .5f;
    ++depth;
    subdivide(p0x, p0y, ax, ay, abx, aby, mx, my, depth);
    p0x = mx, p0y = my, c1x = bcx, c1y = bcy, c2x = cx, c2y = cy;
  }
  const float mx = (p0x + 3 * c1x + 3 * c2x + p3x) / 8, my = (p0y + 3 * c1y + 3 * c2y + p3y) / 8;
  target->push_back({p0x, p0y, (p0x + 3 * c1x) / 4, (p0y + 3 * c1y) / 4, mx, my});
  target->push_back({mx, my, (3 * c2x + p3x) / 4, (3 * c2y + p3y) / 4, p3x, p3y});
}

float glyphSeed(std::uint32_t i, std::uint32_t c, std::uint32_t line, std::uint32_t page) {
  std::uint32_t v = (i * 0xC2B2AE35u + c * 0x93A3186Bu + 0x956FC5A5u) ^ (line * 0x85EBCA6Bu + 0xCA516EC7u) ^
                    (page * 0x9E3779B1u);
  v ^= v >> 15;
  v *= 0x2C1B3C6Du;
  v ^= v >> 12;
  v *= 0x297A2D39u;
  v ^= v >> 15;
  return float(v & 0xFFFFFFu) * 0x1p-24f;
}

void emboldenOutline(std::vector<slughorn::Curve>& curves, const std::vector<std::size_t>& contours, float amount) {
  if (curves.empty() || amount <= 0.f) return;
  // Outline orientation decides which side is outside for every contour.
  double area = 0;
  for (const slughorn::Curve& c : curves) area += double(c.p1x) * c.p3y - double(c.p3x) * c.p1y;
  const float side = area > 0 ? 1.f : -1.f;
  const float d = amount * 0.5f;
  std::vector<StackPoint> pts, moved;
  std::vector<int> controlOf;
  for (std::size_t k = 0; k < contours.size(); ++k) {
    const std::size_t a = contours[k], b = k + 1 < contours.size() ? contours[k + 1] : curves.size();
    if (b <= a) continue;
    pts.clear();
    controlOf.assign(b - a, -1);
    std::vector<int> startOf(b - a);
    for (std::size_t i = a; i < b; ++i) {
      const slughorn::Curve& c = curves[i];
      startOf[i - a] = int(pts.size());
      pts.push_back({c.p1x, c.p1y});
      if (c.p2x != c.p3x || c.p2y != c.p3y) {
        controlOf[i - a] = int(pts.size());
        pts.push_back({c.p2x, c.p2y});
      }
    }
    const std::size_t n = pts.size();
    moved.assign(n, {0, 0});
    auto normal = [&](std::size_t from, int dir) {
      // Outward unit normal of the nearest non-degenerate edge from point `from` in direction `dir`.
      for (std::size_t step = 1; step < n; ++step) {
        const std::size_t to = (from + n + std::size_t(dir) * step) % n;
        const float ex = dir > 0 ? pts[to].x - pts[from].x : pts[from].x - pts[to].x;
        const float ey = dir > 0 ? pts[to].y - pts[from].y : pts[from].y - pts[to].y;
        const float len = std::sqrt(ex * ex + ey * ey);
        if (len > 1e-7f) return StackPoint{side * ey / len, -side * ex / len};
      }
      return StackPoint{0, 0};
    };
    for (std::size_t i = 0; i < n; ++i) {
      const StackPoint n1 = normal(i, -1), n2 = normal(i, 1);
      const float denom = std::max(1.f + n1.x * n2.x + n1.y * n2.y, 0.25f);
      moved[i] = {pts[i].x + (n1.x + n2.x) * d / denom + d, pts[i].y + (n1.y + n2.y) * d / denom + d};
    }
    for (std::size_t i = a; i < b; ++i) {
      slughorn::Curve& c = curves[i];
      const StackPoint p1 = moved[std::size_t(startOf[i - a])];
      const StackPoint p3 = moved[std::size_t(startOf[(i + 1 - a) % (b - a)])];
      const StackPoint p2 = controlOf[i - a] >= 0 ? moved[std::size_t(controlOf[i - a])] : p3;
      c = {p1.x, p1.y, p2.x, p2.y, p3.x, p3.y};
    }
  }
}

FontStack::FontStack() : buffer_(hb_buffer_create()) {}

FontStack::~FontStack() {
  dropSlots();
  for (auto& [key, info] : faces_) {
    hb_face_destroy(info.face);
    hb_blob_destroy(info.blob);
  }
  hb_buffer_destroy(buffer_);
}

const FaceInfo* FontStack::faceInfo(const FontFaceRef& ref) {
  const auto key = std::make_pair(ref.path, ref.faceIndex);
  if (auto it = faces_.find(key); it != faces_.end()) return &it->second;
  hb_blob_t* blob = hb_blob_create_from_file_or_fail(ref.path.c_str());
  if (!blob) return nullptr;
  FaceInfo info;
  info.blob = blob;
  info.face = hb_face_create(blob, unsigned(ref.faceIndex));
  hb_font_t* probe = hb_font_create(info.face);
  info.weight = hb_style_get_value(probe, HB_STYLE_TAG_WEIGHT);
  if (info.weight <= 0.f) info.weight = 400.f;
  info.italic = hb_style_get_value(probe, HB_STYLE_TAG_ITALIC) > 0.5f ||
                std::fabs(hb_style_get_value(probe, HB_STYLE_TAG_SLANT_ANGLE)) > 0.5f;
  hb_font_destroy(probe);
  hb_ot_var_axis_info_t axis{};
  if (hb_ot_var_find_axis_info(info.face, HB_TAG('w', 'g', 'h', 't'), &axis)) {
    info.hasWght = true;
    info.wghtMin = axis.min_value;
    info.wghtMax = axis.max_value;
  }
  info.hasItal = hb_ot_var_find_axis_info(info.face, HB_TAG('i', 't', 'a', 'l'), &axis);
  if (hb_ot_var_find_axis_info(info.face, HB_TAG('s', 'l', 'n', 't'), &axis) && axis.min_value < -0.5f) {
    info.hasSlnt = true;
    info.slntValue = axis.min_value;
  }
  return &faces_.emplace(key, info).first->second;
}

bool FontStack::openSlot(int f, FontSlot& out) {
  if (!catalog || f < 0 || f >= int(catalog->families.size())) return false;
  const float W = float(weight);
  const FaceInfo* best = nullptr;
  float bestScore = 0.f, bestWeight = 0.f;
  for (const FontFaceRef& ref : catalog->families[std::size_t(f)].faces) {
    const FaceInfo* info = faceInfo(ref);
    if (!info) continue;
    const float w = info->hasWght ? std::clamp(W, info->wghtMin, info->wghtMax) : info->weight;
    float score = std::fabs(w - W);
    if (info->italic != italic && (!italic || !(info->italic || info->hasItal || info->hasSlnt))) score += 1000.f;
    if (!best || score < bestScore) {
      best = info;
      bestScore = score;
      bestWeight = w;
    }
  }
  if (!best) return false;
  FontSlot slot;
  slot.font = hb_font_create(best->face);
  hb_variation_t vars[2];
  unsigned count = 0;
  bool slanted = best->italic;
  if (best->hasWght) vars[count++] = {HB_TAG('w', 'g', 'h', 't'), std::clamp(W, best->wghtMin, best->wghtMax)};
  if (italic && !best->italic) {
    if (best->hasItal) {
      vars[count++] = {HB_TAG('i', 't', 'a', 'l'), 1.f};
      slanted = true;
    } else if (best->hasSlnt) {
      vars[count++] = {HB_TAG('s', 'l', 'n', 't'), best->slntValue};
      slanted = true;
    }
  }
  if (count) hb_font_set_variations(slot.font, vars, count);
  if (italic && !slanted) hb_font_set_synthetic_slant(slot.font, 0.2f);
  if (W - bestWeight >= 150.f) slot.embolden = (W - bestWeight) / 100.f * 0.006f;
  const unsigned upem = hb_face_get_upem(best->face);
  slot.scale = upem ? 1.f / float(upem) : 1.f / 1000.f;
  out = slot;
  return true;
}

bool FontStack::hasGlyph(int slot, std::uint32_t cp) const {
  if (slot < 0 || slot >= int(slots.size())) return false;
  hb_codepoint_t g = 0;
  return hb_font_get_nominal_glyph(slots[std::size_t(slot)].font, cp, &g) && g != 0;
}

int FontStack::fallbackSlot(std::uint32_t cp) {
  if (auto it = codePointSlot.find(cp); it != codePointSlot.end()) return it->second;
  int result = 0;
  bool found = hasGlyph(0, cp);
  if (!found && slots.size() >= 2)
    for (int s = 1; s < int(slots.size()); ++s)
      if (hasGlyph(s, cp)) {
        result = s;
        found = true;
        break;
      }
  if (!found && slots.size() < 4096 && catalog) {
    const int fam = catalog->findFallbackFamily(cp);
    FontSlot slot;
    if (fam >= 0 && !familySlot.count(fam) && openSlot(fam, slot)) {
      slots.push_back(slot);
      const int s = int(slots.size()) - 1;
      familySlot[fam] = s;
      if (hasGlyph(s, cp)) result = s;
    }
  }
  codePointSlot[cp] = result;
  return result;
}

void FontStack::dropSlots() {
  for (FontSlot& s : slots) hb_font_destroy(s.font);
  slots.clear();
  familySlot.clear();
  codePointSlot.clear();
}

int FontStack::glyphShape(int slot, std::uint32_t glyphId) {
  const std::uint32_t code = (std::uint32_t(slot) << 16) | (glyphId & 0xFFFFu);
  if (auto it = shapeCache.find(code); it != shapeCache.end()) return it->second;
  int result = -1;
  if (slot >= 0 && slot < int(slots.size()) && atlas) {
    const FontSlot& fs = slots[std::size_t(slot)];
    slughorn::ShapeDesc desc;
    CurveDecomposer dec;
    dec.target = &desc.curves;
    dec.scale = fs.scale;
    scratchContours_.clear();
    hb_font_get_glyph_shape(fs.font, glyphId, stackDrawFuncs(), &dec);
    if (!dec.failed && !desc.curves.empty()) {
      if (fs.embolden > 0.f) {
        // Contours begin where a curve does not continue the one before it.
        scratchContours_.push_back(0);
        for (std::size_t i = 1; i < desc.curves.size(); ++i) {
          const slughorn::Curve& p = desc.curves[i - 1];
          const slughorn::Curve& c = desc.curves[i];
          if (c.p1x != p.p3x || c.p1y != p.p3y) scratchContours_.push_back(i);
        }
        emboldenOutline(desc.curves, scratchContours_, fs.embolden);
      }
      if (atlas->addShape(slughorn::Key::numeric(code), desc).ok()) {
        result = int(shapeList.size());
        shapeList.push_back(code);
      }
    }
  }
  shapeCache[code] = result;
  return result;
}

void FontStack::shapeRun(int start, int length, bool rtl) {
  if (length <= 0 || start < 0 || start >= int(lineText.size())) return;
  const int slotIndex = std::clamp(runFont[std::size_t(start)], 0, std::max(0, int(slots.size()) - 1));
  if (slots.empty()) return;
  const FontSlot& slot = slots[std::size_t(slotIndex)];
  hb_script_t script = hb_script_t(runScript[std::size_t(start)]);
  hb_buffer_clear_contents(buffer_);
  hb_buffer_add_codepoints(buffer_, lineText.data(), int(lineText.size()), unsigned(start), length);
  hb_buffer_set_direction(buffer_, rtl ? HB_DIRECTION_RTL : HB_DIRECTION_LTR);
  const bool neutral = script == HB_SCRIPT_COMMON || script == HB_SCRIPT_INHERITED || script == HB_SCRIPT_UNKNOWN;
  hb_buffer_set_script(buffer_, neutral ? HB_SCRIPT_LATIN : script);
  hb_shape(slot.font, buffer_, nullptr, 0);
  unsigned count = 0;
  const hb_glyph_info_t* infos = hb_buffer_get_glyph_infos(buffer_, &count);
  const hb_glyph_position_t* pos = hb_buffer_get_glyph_positions(buffer_, nullptr);
  const bool joining = stackJoining(script);
  const int n = int(lineText.size());
  for (unsigned i = 0; i < count; ++i) {
    const int c = std::clamp(int(infos[i].cluster), 0, n - 1);
    ShapedGlyph g;
    g.advance = float(pos[i].x_advance) * slot.scale;
    if (slot.embolden > 0.f) g.advance += slot.embolden;
    g.offsetX = float(pos[i].x_offset) * slot.scale;
    g.offsetY = float(pos[i].y_offset) * slot.scale;
    g.shape = glyphShape(slotIndex, infos[i].codepoint);
    g.word = wordIndex[std::size_t(c)];
    g.order = float(letterIndex[std::size_t(c)]);
    g.gapAfter = !joining && (i + 1 == count || infos[i + 1].cluster != infos[i].cluster) ? 1 : 0;
    g.seed = glyphSeed(i, std::uint32_t(c), std::uint32_t(line), std::uint32_t(page));
    glyphs.push_back(g);
  }
}

}  // namespace zorp::text
