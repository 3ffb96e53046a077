#include "ovrak/mapping/MaskOutline.h"

#include "ovrak/mapping/SvgPath.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <optional>

namespace ovrak::mapping {
namespace {

using Json = nlohmann::json;

Vec2f outlineLerp(Vec2f a, Vec2f b, float t) { return {a.x + (b.x - a.x) * t, a.y + (b.y - a.y) * t}; }
Vec2f outlineSub(Vec2f a, Vec2f b) { return {a.x - b.x, a.y - b.y}; }
float outlineLength(Vec2f v) { return std::hypot(v.x, v.y); }

bool outlineNumber(const Json& j, float& out) {
  if (!j.is_number()) return false;
  const double d = j.get<double>();
  if (!std::isfinite(d)) return false;
  out = float(d);
  return true;
}

// The common form {"points":[[x,y],[x,y,ix,iy,ox,oy],...]} read straight from
// the text, without a JSON document: the masks' hot path. Anything it does not
// know as that form (other keys, other shapes, odd numbers) is left to the
// JSON reader, which then gives the verdict.
class OutlineFastReader {
 public:
  explicit OutlineFastReader(std::string_view t) : t_(t) {}

  // Nothing when the text is not plainly the points form.
  std::optional<bool> read(MaskOutline& out) {
    out.clear();
    if (!take('{') || !takeKey("points") || !take(':') || !take('[')) return std::nullopt;
    if (take(']')) return closeObject() ? std::optional<bool>(true) : std::nullopt;
    for (;;) {
      if (!take('[')) return std::nullopt;
      float v[6] = {};
      int n = 0;
      for (;;) {
        double d = 0;
        if (n == 6 || !number(d)) return std::nullopt;
        // A number past the double range or a count other than 2 or 6 is refused as the JSON reader refuses it.
        if (!std::isfinite(d)) return false;
        v[n++] = float(d);
        if (take(',')) continue;
        if (take(']')) break;
        return std::nullopt;
      }
      if (n != 2 && n != 6) return false;
      if (out.size() < std::size_t(kMaxOutlinePoints))
        out.push_back(n == 6 ? OutlinePoint{v[0], v[1], true, v[2], v[3], v[4], v[5]} : OutlinePoint{v[0], v[1]});
      if (take(',')) continue;
      if (take(']')) break;
      return std::nullopt;
    }
    return closeObject() ? std::optional<bool>(true) : std::nullopt;
  }

 private:
  void space() {
    while (i_ < t_.size() && (t_[i_] == ' ' || t_[i_] == '\t' || t_[i_] == '\n' || t_[i_] == '\r')) ++i_;
  }
  bool take(char c) {
    space();
    if (i_ >= t_.size() || t_[i_] != c) return false;
    ++i_;
    return true;
  }
  bool takeKey(std::string_view key) {
    space();
    if (t_.size() < i_ + key.size() + 2 || t_[i_] != '"' || t_.substr(i_ + 1, key.size()) != key ||
        t_[i_ + 1 + key.size()] != '"')
      return false;
    i_ += key.size() + 2;
    return true;
  }
  bool closeObject() {
    if (!take('}')) return false;
    space();
    return i_ == t_.size();
  }
  // A JSON number by its grammar, read as the nearest double.
  bool number(double& out) {
    space();
    const std::size_t start = i_;
    auto digits = [&] {
      const std::size_t from = i_;
      while (i_ < t_.size() && t_[i_] >= '0' && t_[i_] <= '9') ++i_;
      return i_ > from;
    };
    if (i_ < t_.size() && t_[i_] == '-') ++i_;
    if (i_ < t_.size() && t_[i_] == '0') {
      ++i_;
    } else if (!digits()) {
      return false;
    }
    if (i_ < t_.size() && t_[i_] == '.') {
      ++i_;
      if (!digits()) return false;
    }
    if (i_ < t_.size() && (t_[i_] == 'e' || t_[i_] == 'E')) {
      ++i_;
      if (i_ < t_.size() && (t_[i_] == '+' || t_[i_] == '-')) ++i_;
      if (!digits()) return false;
    }
    const auto [end, ec] = std::from_chars(t_.data() + start, t_.data() + i_, out);
    if (ec == std::errc::result_out_of_range) {
      out = t_[start] == '-' ? -HUGE_VAL : HUGE_VAL;
      return end == t_.data() + i_;
    }
    return ec == std::errc() && end == t_.data() + i_;
  }

  std::string_view t_;
  std::size_t i_ = 0;
};

// "%.3f" without trailing zeros or a trailing point; "-0" reads "0".
void appendSvgCoord(std::string& out, double v) {
  if (!std::isfinite(v)) v = 0;
  char buf[64];
  int n = std::snprintf(buf, sizeof buf, "%.3f", v);
  if (n <= 0 || n >= int(sizeof buf)) {
    out += '0';
    return;
  }
  std::string_view t(buf, std::size_t(n));
  if (t.find('.') != std::string_view::npos) {
    while (!t.empty() && t.back() == '0') t.remove_suffix(1);
    if (!t.empty() && t.back() == '.') t.remove_suffix(1);
  }
  if (t == "-0") t = "0";
  out += t;
}

// --- the small SVG reader: tags, attributes, numbers and path data ---

bool svgSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f'; }

bool insideComment(std::string_view text, std::size_t at) {
  const std::size_t open = text.rfind("<!--", at);
  if (open == std::string_view::npos) return false;
  const std::size_t close = text.find("-->", open + 4);
  return close == std::string_view::npos || close > at;
}

std::optional<std::string_view> findTag(std::string_view text, std::string_view name) {
  std::size_t from = 0;
  while (true) {
    const std::size_t at = text.find('<', from);
    if (at == std::string_view::npos) return std::nullopt;
    from = at + 1;
    if (text.compare(at + 1, name.size(), name) != 0) continue;
    const std::size_t after = at + 1 + name.size();
    if (after >= text.size()) return std::nullopt;
    const char c = text[after];
    if (!svgSpace(c) && c != '/' && c != '>') continue;
    if (insideComment(text, at)) continue;
    const std::size_t end = text.find('>', after);
    if (end == std::string_view::npos) return std::nullopt;
    return text.substr(at, end - at + 1);
  }
}

std::optional<std::string_view> findAttribute(std::string_view tag, std::string_view name) {
  std::size_t from = 0;
  while (true) {
    const std::size_t at = tag.find(name, from);
    if (at == std::string_view::npos) return std::nullopt;
    from = at + 1;
    if (at == 0 || !svgSpace(tag[at - 1])) continue;
    std::size_t i = at + name.size();
    while (i < tag.size() && svgSpace(tag[i])) ++i;
    if (i >= tag.size() || tag[i] != '=') continue;
    ++i;
    while (i < tag.size() && svgSpace(tag[i])) ++i;
    if (i >= tag.size() || (tag[i] != '"' && tag[i] != '\'')) return std::nullopt;
    const char quote = tag[i];
    const std::size_t end = tag.find(quote, i + 1);
    if (end == std::string_view::npos) return std::nullopt;
    return tag.substr(i + 1, end - i - 1);
  }
}

struct SvgSegment {
  Vec2f p0, c0, c1, p1;
  bool line = true;
};

Vec2f svgPoint(double x, double y) { return {float(x), float(y)}; }

void addSvgLine(std::vector<SvgSegment>& segs, Vec2f a, Vec2f b) { segs.push_back({a, a, b, b, true}); }

// The first contour only; arcs as straight lines to their ends.
bool parsePathData(std::string_view d, std::vector<SvgSegment>& segs) {
  const SvgPathRead read = parseSvgPath(d, SvgPathRules{.firstSubpathOnly = true, .arcsAsLines = true});
  if (!read.complete || read.subpaths.empty()) return false;
  const auto f = [](SvgPoint p) { return Vec2f{float(p.x), float(p.y)}; };
  for (const SvgCubic& c : read.subpaths.front()) segs.push_back({f(c.p0), f(c.c0), f(c.c1), f(c.p1), c.line});
  return true;
}

bool parseSvgPoints(std::string_view text, std::vector<SvgSegment>& segs) {
  SvgNumbers in(text);
  std::vector<Vec2f> pts;
  double x = 0, y = 0;
  while (!in.atEnd() && in.number(x) && in.number(y)) pts.push_back(svgPoint(x, y));
  if (pts.size() < 2) return false;
  for (std::size_t i = 0; i < pts.size(); ++i) addSvgLine(segs, pts[i], pts[(i + 1) % pts.size()]);
  return true;
}

// Leading number of a size attribute; units after it are ignored.
bool svgLength(std::string_view text, double& out) {
  SvgNumbers in(text);
  return in.number(out);
}

}  // namespace

MaskOutline defaultOutline() {
  return {OutlinePoint{0.25f, 0.25f}, OutlinePoint{0.75f, 0.25f}, OutlinePoint{0.75f, 0.75f},
          OutlinePoint{0.25f, 0.75f}};
}

OutlineSegment outlineSegment(const MaskOutline& outline, int i) {
  OutlineSegment s;
  const int n = int(outline.size());
  if (n == 0) return s;
  const int a = ((i % n) + n) % n, b = (a + 1) % n;
  const OutlinePoint& p = outline[std::size_t(a)];
  const OutlinePoint& q = outline[std::size_t(b)];
  s.p0 = {p.x, p.y};
  s.p1 = {q.x, q.y};
  s.c0 = p.curve ? Vec2f{p.x + p.outX, p.y + p.outY} : s.p0;
  s.c1 = q.curve ? Vec2f{q.x + q.inX, q.y + q.inY} : s.p1;
  s.line = s.c0 == s.p0 && s.c1 == s.p1;
  return s;
}

Vec2f bezierPoint(const OutlineSegment& s, float t) {
  const float u = 1 - t;
  const float a = u * u * u, b = 3 * u * u * t, c = 3 * u * t * t, d = t * t * t;
  return {a * s.p0.x + b * s.c0.x + c * s.c1.x + d * s.p1.x, a * s.p0.y + b * s.c0.y + c * s.c1.y + d * s.p1.y};
}

int insertOutlinePoint(MaskOutline& outline, int i, float t) {
  const int n = int(outline.size());
  if (n >= kMaxOutlinePoints || n < 2 || i < 0 || i >= n) return -1;
  t = std::clamp(std::isfinite(t) ? t : 0.f, 0.f, 1.f);
  const OutlineSegment s = outlineSegment(outline, i);
  OutlinePoint added;
  if (s.line) {
    const Vec2f m = outlineLerp(s.p0, s.p1, t);
    added.x = m.x;
    added.y = m.y;
  } else {
    const Vec2f q1 = outlineLerp(s.p0, s.c0, t), q2 = outlineLerp(s.c0, s.c1, t), q3 = outlineLerp(s.c1, s.p1, t);
    const Vec2f q4 = outlineLerp(q1, q2, t), q5 = outlineLerp(q2, q3, t), m = outlineLerp(q4, q5, t);
    added = {m.x, m.y, true, q4.x - m.x, q4.y - m.y, q5.x - m.x, q5.y - m.y};
    OutlinePoint& a = outline[std::size_t(i)];
    OutlinePoint& b = outline[std::size_t((i + 1) % n)];
    if (a.curve) {
      a.outX = q1.x - s.p0.x;
      a.outY = q1.y - s.p0.y;
    }
    if (b.curve) {
      b.inX = q3.x - s.p1.x;
      b.inY = q3.y - s.p1.y;
    }
  }
  outline.insert(outline.begin() + i + 1, added);
  return i + 1;
}

void setPointCurve(MaskOutline& outline, int i, bool on) {
  const int n = int(outline.size());
  if (i < 0 || i >= n) return;
  OutlinePoint& p = outline[std::size_t(i)];
  if (!on) {
    p.curve = false;
    p.inX = p.inY = p.outX = p.outY = 0.f;
    return;
  }
  if (p.curve) return;
  p.curve = true;
  if (n < 3) return;
  const OutlinePoint& prev = outline[std::size_t((i + n - 1) % n)];
  const OutlinePoint& next = outline[std::size_t((i + 1) % n)];
  const Vec2f v{next.x - prev.x, next.y - prev.y};
  const float len = outlineLength(v);
  if (!(len >= 1e-6f)) return;
  const Vec2f u{v.x / len, v.y / len};
  const float back = outlineLength(outlineSub({p.x, p.y}, {prev.x, prev.y})) / 3.f;
  const float ahead = outlineLength(outlineSub({next.x, next.y}, {p.x, p.y})) / 3.f;
  p.inX = -u.x * back;
  p.inY = -u.y * back;
  p.outX = u.x * ahead;
  p.outY = u.y * ahead;
}

std::string pointsJson(const MaskOutline& outline) {
  std::string s = "{\"points\":[";
  for (std::size_t i = 0; i < outline.size(); ++i) {
    const OutlinePoint& p = outline[i];
    if (i) s += ',';
    s += '[';
    appendFloat(s, p.x);
    s += ',';
    appendFloat(s, p.y);
    if (p.curve) {
      for (float v : {p.inX, p.inY, p.outX, p.outY}) {
        s += ',';
        appendFloat(s, v);
      }
    }
    s += ']';
  }
  s += "]}";
  return s;
}

bool parseOutline(std::string_view text, MaskOutline& outline) {
  if (text.empty()) {
    outline.clear();
    return true;
  }
  thread_local MaskOutline fast;
  if (const std::optional<bool> quick = OutlineFastReader(text).read(fast)) {
    if (*quick) outline.assign(fast.begin(), fast.end());
    return *quick;
  }
  const Json j = Json::parse(text, nullptr, false);
  if (j.is_discarded() || !j.is_object()) return false;
  const auto it = j.find("points");
  if (it == j.end()) {
    outline.clear();
    return true;
  }
  if (!it->is_array()) return false;
  MaskOutline read;
  for (const Json& e : *it) {
    if (!e.is_array() || (e.size() != 2 && e.size() != 6)) return false;
    float v[6] = {};
    for (std::size_t k = 0; k < e.size(); ++k)
      if (!outlineNumber(e[k], v[k])) return false;
    if (read.size() >= std::size_t(kMaxOutlinePoints)) continue;
    OutlinePoint p{v[0], v[1]};
    if (e.size() == 6) p = {v[0], v[1], true, v[2], v[3], v[4], v[5]};
    read.push_back(p);
  }
  outline = std::move(read);
  return true;
}

std::string polysJson(const OutlinePolys& polys) {
  std::string s = "{\"polys\":[";
  for (std::size_t i = 0; i < polys.size(); ++i) {
    if (i) s += ',';
    s += '[';
    for (std::size_t k = 0; k < polys[i].size(); ++k) {
      if (k) s += ',';
      appendFloat(s, polys[i][k].x);
      s += ',';
      appendFloat(s, polys[i][k].y);
    }
    s += ']';
  }
  s += "]}";
  return s;
}

bool isPolysText(std::string_view text) { return text.size() >= 8 && text.substr(0, 8) == "{\"polys\""; }

bool parsePolys(std::string_view text, OutlinePolys& polys) {
  if (!isPolysText(text)) return false;
  const Json j = Json::parse(text, nullptr, false);
  if (j.is_discarded() || !j.is_object()) return false;
  const auto it = j.find("polys");
  if (it == j.end() || !it->is_array()) return false;
  OutlinePolys read;
  read.reserve(it->size());
  for (const Json& poly : *it) {
    if (!poly.is_array() || poly.size() % 2 != 0) return false;
    std::vector<Vec2f> pts;
    pts.reserve(poly.size() / 2);
    for (std::size_t i = 0; i < poly.size(); i += 2) {
      if (!poly[i].is_number() || !poly[i + 1].is_number()) return false;
      pts.push_back({float(poly[i].get<double>()), float(poly[i + 1].get<double>())});
    }
    read.push_back(std::move(pts));
  }
  polys = std::move(read);
  return true;
}

std::string writeSvgOutline(const MaskOutline& outline, float width, float height) {
  const float w = (std::isfinite(width) && width > 0) ? width : 1.f;
  const float h = (std::isfinite(height) && height > 0) ? height : 1.f;
  std::string d;
  const auto point = [&](Vec2f p) {
    appendSvgCoord(d, double(p.x) * w);
    d += ' ';
    appendSvgCoord(d, (1.0 - double(p.y)) * h);
  };
  if (!outline.empty()) {
    d += "M ";
    point({outline[0].x, outline[0].y});
    const int n = int(outline.size());
    for (int i = 0; i < n; ++i) {
      const OutlineSegment s = outlineSegment(outline, i);
      if (!s.line) {
        d += " C ";
        point(s.c0);
        d += ' ';
        point(s.c1);
        d += ' ';
        point(s.p1);
      } else if (i != n - 1) {
        d += " L ";
        point(s.p1);
      }
    }
    d += " Z";
  }
  const std::string ws = formatFloat(w), hs = formatFloat(h);
  std::string out = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n";
  out += "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"" + ws + "\" height=\"" + hs + "\" viewBox=\"0 0 " + ws +
         " " + hs + "\">\n";
  out += "  <!-- A Ovrak slice mask: white shows, the rest hides. -->\n";
  out += "  <path d=\"" + d + "\" fill=\"#ffffff\" fill-rule=\"nonzero\"/>\n";
  out += "</svg>\n";
  return out;
}

bool readSvgOutline(std::string_view svg, MaskOutline& outline) {
  std::vector<SvgSegment> segs;
  bool parsed = false;
  if (const auto path = findTag(svg, "path")) {
    if (const auto d = findAttribute(*path, "d")) parsed = parsePathData(*d, segs);
  } else {
    auto poly = findTag(svg, "polygon");
    if (!poly) poly = findTag(svg, "polyline");
    if (poly)
      if (const auto pts = findAttribute(*poly, "points")) parsed = parseSvgPoints(*pts, segs);
  }
  if (!parsed || segs.empty()) return false;

  double minX = 0, minY = 0, fw = 0, fh = 0;
  bool framed = false;
  if (const auto tag = findTag(svg, "svg")) {
    if (const auto vb = findAttribute(*tag, "viewBox")) {
      SvgNumbers in(*vb);
      double v[4];
      if (in.number(v[0]) && in.number(v[1]) && in.number(v[2]) && in.number(v[3]) && v[2] > 0 && v[3] > 0) {
        minX = v[0];
        minY = v[1];
        fw = v[2];
        fh = v[3];
        framed = true;
      }
    }
    if (!framed) {
      const auto ws = findAttribute(*tag, "width"), hs = findAttribute(*tag, "height");
      double w = 0, h = 0;
      if (ws && hs && svgLength(*ws, w) && svgLength(*hs, h) && w > 0 && h > 0) {
        fw = w;
        fh = h;
        framed = true;
      }
    }
  }
  if (!framed) {
    double x0 = segs[0].p0.x, x1 = x0, y0 = segs[0].p0.y, y1 = y0;
    for (const SvgSegment& s : segs)
      for (Vec2f p : {s.p0, s.c0, s.c1, s.p1}) {
        x0 = std::min(x0, double(p.x));
        x1 = std::max(x1, double(p.x));
        y0 = std::min(y0, double(p.y));
        y1 = std::max(y1, double(p.y));
      }
    minX = x0;
    minY = y0;
    fw = std::max(x1 - x0, 0.001);
    fh = std::max(y1 - y0, 0.001);
  }

  while (segs.size() > 1 && segs.back().line && segs.back().p0 == segs.back().p1) segs.pop_back();

  const auto norm = [&](Vec2f p) {
    return Vec2f{float((p.x - minX) / fw), float(1.0 - (p.y - minY) / fh)};
  };
  MaskOutline read;
  const std::size_t n = segs.size();
  for (std::size_t i = 0; i < n && read.size() < std::size_t(kMaxOutlinePoints); ++i) {
    const SvgSegment& s = segs[i];
    const SvgSegment& prev = segs[(i + n - 1) % n];
    const Vec2f p = norm(s.p0);
    OutlinePoint op{p.x, p.y};
    if (!(s.line && prev.line)) {
      const Vec2f out = outlineSub(norm(s.c0), p), in = outlineSub(norm(prev.c1), p);
      if (outlineLength(out) > 1e-6f || outlineLength(in) > 1e-6f) op = {p.x, p.y, true, in.x, in.y, out.x, out.y};
    }
    read.push_back(op);
  }
  const SvgSegment& last = segs.back();
  if (!(last.p1 == segs.front().p0) && read.size() < std::size_t(kMaxOutlinePoints)) {
    const Vec2f p = norm(last.p1);
    OutlinePoint op{p.x, p.y};
    if (!last.line && outlineLength(outlineSub(last.c1, last.p1)) > 1e-6f) {
      const Vec2f in = outlineSub(norm(last.c1), p);
      op = {p.x, p.y, true, in.x, in.y, 0.f, 0.f};
    }
    read.push_back(op);
    OutlinePoint& first = read.front();
    first.inX = first.inY = 0.f;
    if (!(outlineLength({first.outX, first.outY}) > 1e-6f)) {
      first.curve = false;
      first.outX = first.outY = 0.f;
    }
  }
  outline = std::move(read);
  return true;
}

}  // namespace ovrak::mapping
