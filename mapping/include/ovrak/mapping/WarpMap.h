#pragma once
// A slice's warp compiled for evaluation: unit square to canvas and back,
// the face under a canvas point, and the mesh the engine draws. Built whole
// from a WarpGeom and read only afterwards, so any thread may share one.
#include <array>
#include <optional>
#include <span>
#include <vector>

#include "ovrak/mapping/MappingTypes.h"

namespace ovrak::mapping {

using Matrix3d = std::array<double, 9>;  // row order

// A 3x3 projective map in row order; the default is the identity.
struct Homography {
  std::array<float, 9> m{1.f, 0.f, 0.f, 0.f, 1.f, 0.f, 0.f, 0.f, 1.f};

  // Takes (0,0), (1,0), (1,1), (0,1) to p0..p3.
  static Homography fromCorners(const std::array<Vec2f, 4>& p);
  // (0, 0) when the projective divisor vanishes.
  Vec2f apply(Vec2f p) const;
  bool invert(Homography& out) const;
};

struct BasisNode {
  float x = 0.f, y = 0.f;
  double nx = 0, ny = 0;
  double radius = 0;
  bool global = true;
};

struct CompiledFace {
  int count = 3;
  std::array<Vec2f, 4> src{};
  std::array<Vec2f, 4> dst{};
  Homography forward;
  Homography inverse;
  int faceIndex = 0;
};

Matrix3d squareToQuad(const std::array<Vec2f, 4>& p);
bool invert3x3(const Matrix3d& m, Matrix3d& out);
bool toHomography(const Matrix3d& m, Homography& out);
bool compileFace(int count, std::span<const Vec2f> src, std::span<const Vec2f> dst, int faceIndex, CompiledFace& out);
bool quadIsConvex(const std::array<Vec2f, 4>& p);
double orient(Vec2f a, Vec2f b, Vec2f c);
double basisWeight(const BasisNode& node, double r);
// Gaussian elimination with partial pivoting on the row-order n x n `a` and the
// n x k `b`; the solution replaces `b`. False on a (near) singular matrix.
bool solveLinear(std::span<double> a, std::span<double> b, int n, int k);
bool pointInPolygon(const Vec2f* points, int count, Vec2f q, float tolerance);
int meshSegments(float length);
int faceSegments(int cap, float length);
float edgeLength(Vec2f a, Vec2f b);

class WarpMap {
 public:
  static WarpMap compile(const WarpGeom& geom);

  Vec2f map(float u, float v) const;
  std::optional<Vec2f> unmap(Vec2f q) const;
  int faceAt(Vec2f q) const;
  void tessellate(SliceMesh& mesh) const;

  Homography corner;
  Homography cornerInverse;
  bool degenerate = false;
  std::vector<BasisNode> nodes;
  std::vector<double> weightsX, weightsY;
  std::array<double, 6> affine{};  // cx1, cxX, cxY, cy1, cyX, cyY
  double meanX = 0, meanY = 0, scale = 1;
  bool basisActive = false;
  std::vector<CompiledFace> faces;

 private:
  std::array<double, 2> mapPrecise(double u, double v) const;
};

}  // namespace ovrak::mapping
