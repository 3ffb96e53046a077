#include "ovrak/mapping/FaceLists.h"

#include <algorithm>
#include <cmath>

namespace ovrak::mapping {
namespace {

// The first face with that id when it is usable.
const WarpFace* usableFace(const WarpGeom& geom, int id) {
  if (id < 0) return nullptr;
  const auto it = std::find_if(geom.faces.begin(), geom.faces.end(), [id](const WarpFace& f) { return f.id == id; });
  if (it == geom.faces.end() || (it->count != 3 && it->count != 4)) return nullptr;
  for (int i = 0; i < it->count; ++i) {
    const std::int32_t r = it->v[std::size_t(i)];
    if (r < -4 || (r >= 0 && geom.pointIndex(r) < 0)) return nullptr;
    for (int k = 0; k < i; ++k)
      if (it->v[std::size_t(k)] == r) return nullptr;
  }
  return &*it;
}

}  // namespace

std::vector<int> parseFaceIds(std::string_view text) {
  std::vector<int> ids;
  long long value = 0;
  bool digits = false;
  for (char c : text) {
    if (c >= '0' && c <= '9') {
      value = std::min<long long>(value * 10 + (c - '0'), kMaxWarpId);
      digits = true;
    } else if (digits) {
      ids.push_back(int(value));
      value = 0;
      digits = false;
    }
  }
  if (digits) ids.push_back(int(value));
  std::sort(ids.begin(), ids.end());
  ids.erase(std::unique(ids.begin(), ids.end()), ids.end());
  return ids;
}

std::string faceIdsText(const std::vector<int>& ids) {
  std::string s;
  for (std::size_t i = 0; i < ids.size(); ++i) {
    if (i) s += ", ";
    s += std::to_string(ids[i]);
  }
  return s;
}

std::string faceIdsKey(std::vector<int> ids) {
  std::sort(ids.begin(), ids.end());
  ids.erase(std::unique(ids.begin(), ids.end()), ids.end());
  std::string s;
  for (int id : ids) {
    if (id < 0) continue;
    if (!s.empty()) s += ',';
    s += std::to_string(id);
  }
  return s;
}

std::vector<int> missingFaceIds(const WarpGeom& geom, const std::vector<int>& ids) {
  std::vector<int> missing;
  for (int id : ids)
    if (!usableFace(geom, id)) missing.push_back(id);
  return missing;
}

bool facePolygons(const WarpGeom& geom, const std::vector<int>& ids, bool outputSide, float width, float height,
                  OutlinePolys& out) {
  out.clear();
  if (ids.empty() || !missingFaceIds(geom, ids).empty()) return false;
  const float w = width > 0.001f ? width : 1.f, h = height > 0.001f ? height : 1.f;
  for (int id : ids) {
    const WarpFace& f = *usableFace(geom, id);
    std::vector<Vec2f> poly;
    for (int k = 0; k < f.count; ++k) {
      Vec2f unit, canvas;
      faceVertex(geom, f.v[std::size_t(k)], unit, canvas);
      poly.push_back(outputSide ? Vec2f{canvas.x / w, canvas.y / h} : unit);
    }
    out.push_back(std::move(poly));
  }
  return true;
}

std::string facesOutline(const WarpGeom& geom, std::string_view text, bool outputSide, float width, float height) {
  OutlinePolys polys;
  if (!facePolygons(geom, parseFaceIds(text), outputSide, width, height, polys)) return {};
  return polysJson(polys);
}

void FaceLasso::addPoint(Vec2f p, float minDistance) {
  if (!std::isfinite(p.x) || !std::isfinite(p.y)) return;
  if (!polygon.empty() &&
      std::hypot(double(p.x) - polygon.back().x, double(p.y) - polygon.back().y) < double(minDistance))
    return;
  polygon.push_back(p);
  if (polygon.size() <= 256) return;
  std::vector<Vec2f> thin;
  for (std::size_t i = 0; i + 1 < polygon.size(); i += 2) thin.push_back(polygon[i]);
  thin.push_back(polygon.back());
  polygon = std::move(thin);
}

bool FaceLasso::contains(Vec2f q) const {
  if (polygon.size() < 3) return false;
  bool inside = false;
  for (std::size_t i = 0, j = polygon.size() - 1; i < polygon.size(); j = i++) {
    const Vec2f a = polygon[j], b = polygon[i];
    if ((q.y < a.y) != (q.y < b.y)) {
      const double x = a.x + (double(q.y) - a.y) * (double(b.x) - a.x) / (double(b.y) - a.y);
      if (q.x < x) inside = !inside;
    }
  }
  return inside;
}

void FaceLasso::pick(const std::vector<std::pair<int, Vec2f>>& handles) {
  std::vector<int> inside;
  for (const auto& [ref, p] : handles)
    if (contains(p)) inside.push_back(ref);
  std::vector<int> next;
  for (int r : picked)
    if (std::find(inside.begin(), inside.end(), r) != inside.end()) next.push_back(r);
  for (int r : inside)
    if (std::find(next.begin(), next.end(), r) == next.end()) next.push_back(r);
  picked = std::move(next);
}

int FaceLasso::faceSize(bool triangleAllowed) const {
  if (picked.size() >= 4) return 4;
  return picked.size() == 3 && triangleAllowed ? 3 : 0;
}

std::vector<int> FaceLasso::faceRefs(bool triangleAllowed) const {
  const int n = faceSize(triangleAllowed);
  return std::vector<int>(picked.begin(), picked.begin() + n);
}

}  // namespace ovrak::mapping
