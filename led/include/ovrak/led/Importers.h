#pragma once
// Readers of foreign LED layout files into library items. Readers never
// throw: what they cannot use becomes a sentence in the message list.
#include <string_view>
#include <vector>

#include "ovrak/led/Rig.h"
#include "ovrak/led/RigJson.h"

namespace zorp::led {

inline constexpr int kMaxCsvPoints = 4096;

// One point per line "x,y" or "x,y,z" (metres); blank lines and lines starting
// with '#' are skipped, a first line that is not numbers is taken for a header.
std::vector<ModelPoint> readCsvPoints(std::string_view text, Messages& messages);

}  // namespace zorp::led
