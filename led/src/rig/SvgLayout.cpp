// The SVG drawing of a mapping slot's LED layout.
#include "ovrak/led/SvgLayout.h"

#include <cstdio>
#include <algorithm>
#include <cmath>

#include "ovrak/led/Geometry.h"
#include "ovrak/led/PatchSheet.h"

namespace zorp::led {

namespace {

std::string slNumber(double v) {
  char buffer[32];
  std::snprintf(buffer, sizeof buffer, "%.2f", v);
  return buffer;
}

}  // namespace

std::string writeSvgLayout(const Rig& rig, const Library& library, const SvgLayout& layout) {
  const double ppm = layout.pxPerMetre > 0 ? layout.pxPerMetre : 100;
  std::string out = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"" +
                    slNumber(layout.width) + "\" height=\"" + slNumber(layout.height) + "\" viewBox=\"0 0 " +
                    slNumber(layout.width) + " " + slNumber(layout.height) + "\">\n";
  for (const SvgPlacement& p : layout.placed) {
    const Fixture* f = rig.findFixture(p.fixture);
    const Model* m = f ? rig.modelOf(library, *f) : nullptr;
    if (!m) continue;
    const ModelPixels pixels = modelPixels(*m);
    const double radius = std::max(halfSpan(pixels.pitch) * ppm * std::max(std::abs(p.transform.sx), 1e-6), 1.0);
    out += "  <g id=\"fixture-" + std::to_string(f->id) + "\"><title>" + led_ent::htmlEscape(f->name) + "</title>\n";
    for (const ModelPoint& q : placePixels(pixels, p.transform))
      out += "    <circle cx=\"" + slNumber(q.x * ppm) + "\" cy=\"" + slNumber(q.y * ppm) + "\" r=\"" + slNumber(radius) +
             "\"/>\n";
    out += "  </g>\n";
  }
  out += "</svg>\n";
  return out;
}

}  // namespace zorp::led
