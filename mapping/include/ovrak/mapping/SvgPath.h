#pragma once
// The one reader of SVG path data: mask outlines read the first contour of a
// drawing, LED layouts every subpath of every path. Lines, quadratics and
// arcs all come out as cubic segments.
#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace ovrak::mapping {

struct SvgPoint {
  double x = 0, y = 0;
  friend bool operator==(const SvgPoint&, const SvgPoint&) = default;
};

// A straight segment is a, a, b, b with `line` set.
struct SvgCubic {
  SvgPoint p0, c0, c1, p1;
  bool line = true;
};
using SvgSubpath = std::vector<SvgCubic>;

struct SvgPathRules {
  // A second moveto or a closepath ends the parse.
  bool firstSubpathOnly = false;
  // An arc is read as a straight line to its end point instead of cubics.
  bool arcsAsLines = false;
};

struct SvgPathRead {
  std::vector<SvgSubpath> subpaths;  // only those with segments
  bool complete = true;              // false: a fault stopped the parse; what came before stays
};

// Faults are appended to `warnings` when it is given.
SvgPathRead parseSvgPath(std::string_view d, const SvgPathRules& rules, std::vector<std::string>* warnings = nullptr);

// Numbers as path data, points lists and viewBox texts write them.
class SvgNumbers {
 public:
  explicit SvgNumbers(std::string_view t) : t_(t) {}
  void skip();
  bool atEnd();
  bool startsNumber();
  char take() { return t_[i_++]; }
  // A finite decimal number; a failed read consumes only the separators.
  bool number(double& out);
  // An arc flag: exactly one character "0" or "1".
  bool flag(double& out);

 private:
  std::string_view t_;
  std::size_t i_ = 0;
};

}  // namespace ovrak::mapping
