#pragma once
// The warp of a slice (corner pins, weight points, linear faces) with its
// compact text form, and the mesh through which the engine draws a slice.
// Plain values and pure functions: usable on every thread.
#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace ovrak::mapping {

struct Vec2f {
  float x = 0.f, y = 0.f;
  friend bool operator==(const Vec2f&, const Vec2f&) = default;
};

inline constexpr int kMaxWarpPoints = 256;
inline constexpr int kMaxWarpFaces = 512;
inline constexpr int kMaxWarpId = 1000000000;

struct WarpPoint {
  float au = 0.5f, av = 0.5f;  // anchor in the slice's unit square
  float tx = 0.f, ty = 0.f;    // canvas pixels the anchor is pulled to
  bool local = false;
  float radius = 0.f;  // canvas pixels, local points only; never negative
  std::int32_t id = -1;
  friend bool operator==(const WarpPoint&, const WarpPoint&) = default;
};

// A vertex ref of 0 or more is a point id; -1..-4 name corners 0..3.
struct WarpFace {
  std::int32_t count = 3;
  std::array<std::int32_t, 4> v{};
  std::int32_t id = -1;
  friend bool operator==(const WarpFace&, const WarpFace&) = default;
};

struct WarpGeom {
  std::array<Vec2f, 4> corners{};  // where unit (0,0), (1,0), (1,1), (0,1) land
  std::vector<WarpPoint> points;
  bool linear = false;
  std::vector<WarpFace> faces;
  std::int32_t nextId = 0;

  // Every point and face gets an id of 0 or more, none shared; nextId above all.
  void ensureUniqueIds();
  int pointIndex(std::int32_t id) const;
  // Handle refs: -1..-4 a corner, 0 or more a point index.
  bool canAddFace(std::span<const int> handleRefs) const;
  // The new face's id, or -1 when refused. The positions only order the vertices.
  int addFace(std::span<const int> handleRefs, std::span<const Vec2f> positions);

  friend bool operator==(const WarpGeom&, const WarpGeom&) = default;
};

// Shortest "%.*g" text (precision 6..9) that reads back as the same float; "0" when not finite.
std::string formatFloat(float x);
void appendFloat(std::string& out, float x);

// False, with `out` untouched, when the text is not a readable warp.
bool parseWarpGeom(std::string_view text, WarpGeom& out);
std::string formatWarpGeom(const WarpGeom& geom);

void orderFaceByAngle(WarpFace& face, std::span<const Vec2f> positions);
// The radius given to a point made local while its radius is 0 or less.
float defaultLocalRadius(const std::array<Vec2f, 4>& corners);

// The unit square position and canvas position of vertex ref `ref`; false when it names nothing.
bool faceVertex(const WarpGeom& geom, std::int32_t ref, Vec2f& unit, Vec2f& canvas);

struct SliceVertex {
  float x = 0.f, y = 0.f;  // canvas pixels
  float u = 0.f, v = 0.f;  // unit-square place, the texture coordinates of the slice's input
};

// A triangle list; cols and rows are the grid of a smooth mesh, 0 for a face mesh.
struct SliceMesh {
  std::vector<SliceVertex> vertices;
  std::vector<std::uint16_t> indices;
  int cols = 0;
  int rows = 0;
};

}  // namespace ovrak::mapping
