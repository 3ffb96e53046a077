#pragma once
// The patch of a published rig as three tree texts for the LED windows:
// where each fixture's pixels went (led/patch/runs), what occupies every
// channel of every universe (led/patch/map) and the issues (led/patch/issueList).
#include <cstdint>
#include <string>

#include <nlohmann/json_fwd.hpp>

#include "ovrak/led/OutputPlan.h"

namespace ovrak {
class StateTree;
}

namespace led_ent {

// The position of the first controller with that id; -1 for none.
std::int32_t controllerIndex(const zorp::led::Rig& rig, std::int32_t controllerId);
// The universe as the controller's profile shows it; unchanged without such a controller.
std::int32_t displayUniverseOf(const zorp::led::Rig& rig, const zorp::led::Library& library, std::int32_t controllerId,
                               std::int32_t universe);
// Cells [start, end, owner, minLocal, maxLocal] of one universe's slots.
nlohmann::json universeCells(const UniverseUse& use, const Patch& patch);
void issueJson(const PatchIssue& issue, bool conflict, const zorp::led::Rig& rig, nlohmann::json& target);
void publishPatchView(ovrak::StateTree& tree, const Baked& baked);
// Where a correction value came from, as the probe shows it.
std::string sourceLabel(const zorp::led::Rig& rig, const SourceRef& source);
// One traced pixel as compact JSON; names and addresses are added when a snapshot is given.
std::string traceJson(const PixelTrace& trace, const Baked* baked);

}  // namespace led_ent
