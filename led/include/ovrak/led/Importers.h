#pragma once
// Readers of foreign LED layout files into library items. Readers never
// throw: what they cannot use becomes a sentence in the message list.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "ovrak/led/Rig.h"
#include "ovrak/led/RigJson.h"

namespace zorp::led {

inline constexpr int kMaxCsvPoints = 4096;

// One point per line "x,y" or "x,y,z" (metres); blank lines and lines starting
// with '#' are skipped, a first line that is not numbers is taken for a header.
std::vector<ModelPoint> readCsvPoints(std::string_view text, Messages& messages);

// One mode of an Open Fixture Library fixture as a pixel type and a grid
// model of its cells.
struct OflImport {
  std::string name;  // the fixture's
  std::string modeName;
  std::int32_t pixelCount = 1;
  PixelType pixelType;
  Model model;
};

// More cells than a rig can hold are refused.
inline constexpr int kMaxOflPixels = kMaxPixels;

// `mode`: a mode's name or short name; empty takes the first mode.
std::optional<OflImport> importOpenFixtureLibrary(const nlohmann::json& fixture, std::string_view mode,
                                                  Messages& messages);

}  // namespace zorp::led
