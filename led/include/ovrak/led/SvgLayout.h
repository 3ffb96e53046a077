#pragma once
// The fixtures placed on one mapping slot as an SVG drawing: one circle per
// pixel, in canvas pixels, grouped by fixture.
#include <cstdint>
#include <string>
#include <vector>

#include "ovrak/led/Rig.h"

namespace zorp::led {

struct SvgPlacement {
  std::int32_t fixture = 0;
  Transform transform;  // canvas metres
};

struct SvgLayout {
  double width = 1920, height = 1080;
  double pxPerMetre = 100;
  std::vector<SvgPlacement> placed;
};

std::string writeSvgLayout(const Rig& rig, const Library& library, const SvgLayout& layout);

}  // namespace zorp::led
