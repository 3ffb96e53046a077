#pragma once
// The role a generator parameter plays for its host rather than for the user.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "ovrak/ParameterInfo.h"

namespace ovrak {

enum class RouterParamRole : std::uint8_t {
  None = 0,
  HostSlices = 1,    // the deck service fills it; not drawn as a row
  Palette = 2,       // a text parameter of our own plug-ins or a router that takes a palette
  RouterSource = 3,  // the text parameter naming a router's routed source
};

// Sets `routerRole` of every parameter. `identifier` is the generator host's
// identifier ("OV.." for our plug-ins, "ovrak:router", "ovrak:router-fx").
void classifyParams(std::string_view identifier, std::vector<ParameterInfo>& params);

// The role of one parameter of the generator `generatorId`; an empty id finds
// only the host-slices parameter.
std::uint8_t routerParamRole(std::string_view generatorId, const ParameterInfo& param);
// Sets `routerRole` of every parameter (the same as classifyParams).
void assignRouterRoles(std::string_view generatorId, std::vector<ParameterInfo>& params);

// A run of parameters shown as one colour: red, green, blue and maybe alpha.
struct ColourGroup {
  std::uint64_t first = 0;
  std::int32_t count = 0;  // 3, or 4 with alpha
  std::string base;        // the common label without its " R" ending
};

// The colour group that starts at `index`, if any.
std::optional<ColourGroup> colourGroupAt(const std::vector<ParameterInfo>& params, std::uint64_t index);
// Component 0..3 (R, G, B, A) of the group that `start` opens.
bool isColourComponent(const ParameterInfo& start, std::string_view base, const ParameterInfo& candidate,
                       int component);

}  // namespace ovrak
