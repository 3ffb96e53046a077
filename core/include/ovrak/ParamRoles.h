#pragma once
// The role a generator parameter plays for its host rather than for the user.
#include <cstdint>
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

}  // namespace ovrak
