#include <nlohmann/json.hpp>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <numeric>
#include <unordered_set>

#include "ovrak/mapping/MappingTypes.h"

namespace ovrak::mapping {
namespace {

using Json = nlohmann::json;

// A finite JSON number as a float; false for anything else.
bool warpNumber(const Json& j, float& out) {
  if (!j.is_number()) return false;
  const double d = j.get<double>();
  if (!std::isfinite(d)) return false;
  out = float(d);
  return true;
}

// A JSON integer as int64, with unsigned values past its range pinned to its top.
bool warpInteger(const Json& j, std::int64_t& out) {
  if (j.is_number_unsigned()) {
    const std::uint64_t u = j.get<std::uint64_t>();
    out = u > std::uint64_t(INT64_MAX) ? INT64_MAX : std::int64_t(u);
    return true;
  }
  if (j.is_number_integer()) {
    out = j.get<std::int64_t>();
    return true;
  }
  return false;
}

bool warpId(const Json& j, std::int32_t& out) {
  std::int64_t v = 0;
  if (!warpInteger(j, v) || v < 0 || v > kMaxWarpId) return false;
  out = std::int32_t(v);
  return true;
}

// Reads an optional member: absent keeps `out`; present must be a number.
bool warpMember(const Json& obj, const char* key, float& out) {
  const auto it = obj.find(key);
  return it == obj.end() || warpNumber(*it, out);
}

bool faceUsable(const WarpGeom& g, const WarpFace& f) {
  if (f.count != 3 && f.count != 4) return false;
  for (int i = 0; i < f.count; ++i) {
    const std::int32_t r = f.v[std::size_t(i)];
    if (r < -4) return false;
    if (r >= 0 && g.pointIndex(r) < 0) return false;
    for (int k = 0; k < i; ++k)
      if (f.v[std::size_t(k)] == r) return false;
  }
  return true;
}

struct WarpCandidate {
  WarpFace face;
  bool indexForm = false;  // the older form: values are point indexes
};

}  // namespace

void appendFloat(std::string& out, float x) {
  if (!std::isfinite(x)) {
    out += '0';
    return;
  }
  char buf[48];
  int len = 0;
  for (int precision = 6; precision <= 9; ++precision) {
    len = std::snprintf(buf, sizeof buf, "%.*g", precision, double(x));
    float back = 0.f;
    const auto r = std::from_chars(buf, buf + len, back);
    if (r.ec == std::errc() && back == x) break;
  }
  out.append(buf, std::size_t(len));
}

std::string formatFloat(float x) {
  std::string s;
  appendFloat(s, x);
  return s;
}

int WarpGeom::pointIndex(std::int32_t id) const {
  if (id < 0) return -1;
  for (std::size_t i = 0; i < points.size(); ++i)
    if (points[i].id == id) return int(i);
  return -1;
}

void WarpGeom::ensureUniqueIds() {
  std::int64_t counter = std::max<std::int64_t>(nextId, 0);
  for (const WarpPoint& p : points) counter = std::max<std::int64_t>(counter, std::int64_t(p.id) + 1);
  for (const WarpFace& f : faces) counter = std::max<std::int64_t>(counter, std::int64_t(f.id) + 1);
  std::unordered_set<std::int32_t> seen;
  seen.reserve(points.size() + faces.size());
  for (const WarpPoint& p : points) seen.insert(p.id);
  for (const WarpFace& f : faces) seen.insert(f.id);
  std::unordered_set<std::int32_t> walked;
  walked.reserve(points.size() + faces.size());
  std::int32_t lowFree = 0;
  const auto give = [&](std::int32_t& id) {
    if (id >= 0 && walked.insert(id).second) return;
    if (counter <= kMaxWarpId) {
      id = std::int32_t(counter++);
    } else {
      // Past the highest id a text may hold, the lowest free id keeps the text readable.
      while (seen.count(lowFree)) ++lowFree;
      id = lowFree;
    }
    seen.insert(id);
    walked.insert(id);
  };
  for (WarpPoint& p : points) give(p.id);
  for (WarpFace& f : faces) give(f.id);
  nextId = std::int32_t(std::min<std::int64_t>(counter, std::int64_t(kMaxWarpId) + 1));
}

bool faceVertex(const WarpGeom& geom, std::int32_t ref, Vec2f& unit, Vec2f& canvas) {
  static constexpr std::array<Vec2f, 4> kUnit{Vec2f{0, 0}, Vec2f{1, 0}, Vec2f{1, 1}, Vec2f{0, 1}};
  if (ref >= -4 && ref <= -1) {
    unit = kUnit[std::size_t(-1 - ref)];
    canvas = geom.corners[std::size_t(-1 - ref)];
    return true;
  }
  const int i = geom.pointIndex(ref);
  if (i < 0) return false;
  const WarpPoint& p = geom.points[std::size_t(i)];
  unit = {p.au, p.av};
  canvas = {p.tx, p.ty};
  return true;
}

bool WarpGeom::canAddFace(std::span<const int> handleRefs) const {
  if (handleRefs.size() != 3 && handleRefs.size() != 4) return false;
  if (faces.size() >= std::size_t(kMaxWarpFaces)) return false;
  std::array<std::int32_t, 4> refs{};
  for (std::size_t i = 0; i < handleRefs.size(); ++i) {
    const int h = handleRefs[i];
    if (h >= -4 && h <= -1) {
      refs[i] = h;
    } else if (h >= 0 && std::size_t(h) < points.size() && points[std::size_t(h)].id >= 0) {
      refs[i] = points[std::size_t(h)].id;
    } else {
      return false;
    }
    for (std::size_t k = 0; k < i; ++k)
      if (refs[k] == refs[i]) return false;
  }
  for (const WarpFace& f : faces) {
    if (std::size_t(f.count) != handleRefs.size()) continue;
    bool all = true;
    for (std::size_t i = 0; i < handleRefs.size() && all; ++i)
      all = std::find(f.v.begin(), f.v.begin() + f.count, refs[i]) != f.v.begin() + f.count;
    if (all) return false;
  }
  return true;
}

int WarpGeom::addFace(std::span<const int> handleRefs, std::span<const Vec2f> positions) {
  if (!canAddFace(handleRefs) || positions.size() < handleRefs.size()) return -1;
  WarpFace f;
  f.count = int(handleRefs.size());
  for (std::size_t i = 0; i < handleRefs.size(); ++i) {
    const int h = handleRefs[i];
    f.v[i] = h < 0 ? h : points[std::size_t(h)].id;
  }
  orderFaceByAngle(f, positions);
  if (nextId <= kMaxWarpId) {
    f.id = std::max(nextId, 0);
    nextId = f.id + 1;
  } else {
    // Past the highest id a text may hold, the lowest free id keeps the text readable.
    std::unordered_set<std::int32_t> used;
    for (const WarpPoint& p : points) used.insert(p.id);
    for (const WarpFace& e : faces) used.insert(e.id);
    f.id = 0;
    while (used.count(f.id)) ++f.id;
  }
  faces.push_back(f);
  return f.id;
}

void orderFaceByAngle(WarpFace& face, std::span<const Vec2f> positions) {
  if ((face.count != 3 && face.count != 4) || positions.size() < std::size_t(face.count)) return;
  const std::size_t n = std::size_t(face.count);
  double cx = 0, cy = 0;
  for (std::size_t i = 0; i < n; ++i) {
    cx += positions[i].x;
    cy += positions[i].y;
  }
  cx /= double(n);
  cy /= double(n);
  std::array<double, 4> angle{};
  for (std::size_t i = 0; i < n; ++i) angle[i] = std::atan2(positions[i].y - cy, positions[i].x - cx);
  std::array<std::size_t, 4> order{0, 1, 2, 3};
  std::stable_sort(order.begin(), order.begin() + std::ptrdiff_t(n),
                   [&](std::size_t a, std::size_t b) { return angle[a] < angle[b]; });
  const std::array<std::int32_t, 4> old = face.v;
  for (std::size_t i = 0; i < n; ++i) face.v[i] = old[order[i]];
}

float defaultLocalRadius(const std::array<Vec2f, 4>& corners) {
  float x0 = corners[0].x, x1 = x0, y0 = corners[0].y, y1 = y0;
  for (const Vec2f& c : corners) {
    x0 = std::min(x0, c.x);
    x1 = std::max(x1, c.x);
    y0 = std::min(y0, c.y);
    y1 = std::max(y1, c.y);
  }
  const double d = std::hypot(double(x1) - x0, double(y1) - y0);
  if (!std::isfinite(d) || d <= 0) return 16.f;
  return float(std::max(d / 4, std::min(d, 16.0)));
}

bool parseWarpGeom(std::string_view text, WarpGeom& out) {
  if (text.empty()) return false;
  const Json j = Json::parse(text, nullptr, false);
  if (j.is_discarded() || !j.is_object()) return false;
  WarpGeom g;

  const auto corners = j.find("corners");
  if (corners == j.end() || !corners->is_array() || corners->size() != 4) return false;
  for (std::size_t k = 0; k < 4; ++k) {
    const Json& c = (*corners)[k];
    if (!c.is_array() || c.size() != 2) return false;
    if (!warpNumber(c[0], g.corners[k].x) || !warpNumber(c[1], g.corners[k].y)) return false;
  }

  if (const auto pts = j.find("points"); pts != j.end()) {
    if (!pts->is_array()) return false;
    for (const Json& e : *pts) {
      if (!e.is_object()) return false;
      WarpPoint p;
      if (const auto id = e.find("id"); id != e.end() && !warpId(*id, p.id)) return false;
      if (!warpMember(e, "au", p.au) || !warpMember(e, "av", p.av) || !warpMember(e, "tx", p.tx) ||
          !warpMember(e, "ty", p.ty) || !warpMember(e, "radius", p.radius))
        return false;
      if (const auto local = e.find("local"); local != e.end()) {
        if (!local->is_boolean()) return false;
        p.local = local->get<bool>();
      }
      if (p.radius < 0.f) p.radius = 0.f;
      if (g.points.size() < std::size_t(kMaxWarpPoints)) g.points.push_back(p);
    }
  }

  if (const auto mode = j.find("mode"); mode != j.end()) {
    if (!mode->is_string()) return false;
    const std::string& m = mode->get_ref<const std::string&>();
    if (m == "linear") {
      g.linear = true;
    } else if (m != "smooth") {
      return false;
    }
  }

  if (const auto next = j.find("nextId"); next != j.end() && !warpId(*next, g.nextId)) return false;

  std::vector<WarpCandidate> candidates;
  if (const auto faces = j.find("faces"); faces != j.end()) {
    if (!faces->is_array()) return false;
    for (const Json& e : *faces) {
      WarpCandidate c;
      const Json* list = &e;
      if (e.is_object()) {
        if (const auto id = e.find("id"); id != e.end() && !warpId(*id, c.face.id)) return false;
        const auto v = e.find("v");
        if (v == e.end()) return false;
        list = &*v;
      } else {
        c.indexForm = true;
      }
      if (!list->is_array()) return false;
      std::array<std::int64_t, 4> refs{};
      bool inRange = true;
      std::size_t n = 0;
      for (const Json& r : *list) {
        std::int64_t value = 0;
        if (!warpInteger(r, value)) return false;
        if (value < -4 || value > kMaxWarpId) inRange = false;
        if (n < 4) refs[n] = value;
        ++n;
      }
      if (n != 3 && n != 4) continue;
      if (!inRange) continue;
      c.face.count = int(n);
      for (std::size_t i = 0; i < n; ++i) c.face.v[i] = std::int32_t(refs[i]);
      candidates.push_back(c);
    }
  }
  for (const WarpCandidate& c : candidates)
    if (c.face.id >= 0 && c.face.id + 1 > g.nextId) g.nextId = c.face.id + 1;

  g.ensureUniqueIds();

  for (WarpCandidate& c : candidates) {
    if (c.indexForm) {
      bool dropped = false;
      for (int i = 0; i < c.face.count; ++i) {
        std::int32_t& r = c.face.v[std::size_t(i)];
        if (r < 0) continue;
        if (std::size_t(r) >= g.points.size()) {
          dropped = true;
          break;
        }
        r = g.points[std::size_t(r)].id;
      }
      if (dropped) continue;
    }
    if (!faceUsable(g, c.face)) continue;
    if (g.faces.size() < std::size_t(kMaxWarpFaces)) g.faces.push_back(c.face);
  }
  g.ensureUniqueIds();
  out = std::move(g);
  return true;
}

std::string formatWarpGeom(const WarpGeom& geom) {
  std::string s;
  s.reserve(96 + geom.points.size() * 80 + geom.faces.size() * 32);
  s += "{\"corners\":[";
  for (std::size_t k = 0; k < 4; ++k) {
    if (k) s += ',';
    s += '[';
    appendFloat(s, geom.corners[k].x);
    s += ',';
    appendFloat(s, geom.corners[k].y);
    s += ']';
  }
  s += "],\"points\":[";
  for (std::size_t i = 0; i < geom.points.size(); ++i) {
    const WarpPoint& p = geom.points[i];
    if (i) s += ',';
    s += '{';
    if (p.id >= 0) {
      s += "\"id\":";
      s += std::to_string(p.id);
      s += ',';
    }
    s += "\"au\":";
    appendFloat(s, p.au);
    s += ",\"av\":";
    appendFloat(s, p.av);
    s += ",\"tx\":";
    appendFloat(s, p.tx);
    s += ",\"ty\":";
    appendFloat(s, p.ty);
    s += p.local ? ",\"local\":true" : ",\"local\":false";
    s += ",\"radius\":";
    appendFloat(s, p.radius);
    s += '}';
  }
  s += ']';
  if (geom.linear) s += ",\"mode\":\"linear\"";
  if (!geom.faces.empty()) {
    s += ",\"faces\":[";
    for (std::size_t i = 0; i < geom.faces.size(); ++i) {
      const WarpFace& f = geom.faces[i];
      if (i) s += ',';
      s += '{';
      if (f.id >= 0) {
        s += "\"id\":";
        s += std::to_string(f.id);
        s += ',';
      }
      s += "\"v\":[";
      const int n = std::clamp(f.count, 0, 4);
      for (int k = 0; k < n; ++k) {
        if (k) s += ',';
        s += std::to_string(f.v[std::size_t(k)]);
      }
      s += "]}";
    }
    s += ']';
  }
  if (geom.nextId > 0) {
    s += ",\"nextId\":";
    s += std::to_string(std::min(geom.nextId, kMaxWarpId));
  }
  s += '}';
  return s;
}

}  // namespace ovrak::mapping
