#pragma once
// SVG and LED layouts: the fixtures placed on one mapping slot as a drawing
// (one circle per pixel, in canvas pixels, grouped by fixture), and the
// lines, polylines and paths of a drawing read back as path models.
#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "ovrak/led/Rig.h"
#include "ovrak/led/RigJson.h"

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

struct SvgImportOptions {
  double scale = 1;        // metres per SVG user unit
  double spacing = 0;      // metres between pixels, when count is 0 or less
  std::int32_t count = 0;  // pixels per path when above 0
  std::string pixelType;
};

struct XmlTag {
  std::string name;
  std::map<std::string, std::string, std::less<>> attributes;  // values as written, entities not decoded
};

// Start tags in document order; comments and CDATA are skipped, nesting is not tracked.
std::vector<XmlTag> scanXmlTags(std::string_view text);
// The subpaths of path data as model segments; faults become warnings and
// end the parse, keeping what came before.
std::vector<std::vector<CubicSegment>> parseSvgPath(std::string_view d, Messages& messages);
// Path models of the document's path, polyline and line elements, in document order.
std::vector<Model> readSvgLayout(std::string_view text, const SvgImportOptions& options, Messages& messages);

}  // namespace zorp::led
