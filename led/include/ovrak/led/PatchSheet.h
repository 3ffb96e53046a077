#pragma once
// The installer's wiring list of a rig: one row per run of a fixture's pixels
// on one controller port, as CSV or a small HTML page. Pure functions.
#include <cstdint>
#include <string>
#include <vector>

#include "ovrak/led/Patch.h"

namespace led_ent {

struct PatchSheetRow {
  std::string controller, ip, protocol, fixture;
  std::int32_t port = 0, pixels = 0;
  std::int32_t fromUniverse = 0, fromChannel = 0, toUniverse = 0, toChannel = 0;
};

std::vector<PatchSheetRow> patchSheetRows(const zorp::led::Rig& rig, const zorp::led::Library& library,
                                          const Patch& patch);
std::string writePatchSheetCsv(const zorp::led::Rig& rig, const zorp::led::Library& library, const Patch& patch);
std::string writePatchSheetHtml(const zorp::led::Rig& rig, const zorp::led::Library& library, const Patch& patch);
std::string csvField(const std::string& text);
std::string htmlEscape(const std::string& text);

}  // namespace led_ent
