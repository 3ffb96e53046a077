#include "ovrak/ParamRoles.h"

namespace ovrak {
namespace {

constexpr std::int32_t kTextType = 100;  // FFGL text parameter

bool isRouter(std::string_view id) { return id == "ovrak:router" || id == "ovrak:router-fx"; }

RouterParamRole roleOf(bool router, bool ours, KeyId hostSlices, const ParameterInfo& p) {
  if (hostSlices != 0 && p.key == hostSlices) return RouterParamRole::HostSlices;
  if (p.type != kTextType) return RouterParamRole::None;
  if (router && p.name == "Source") return RouterParamRole::RouterSource;
  if (router || ours) {
    constexpr std::string_view kSuffix = " Palette";
    const std::string_view name = p.name;
    // " Palette" alone is no palette name: a word must come before the suffix.
    if (name == "Palette" || (name.size() > kSuffix.size() && name.ends_with(kSuffix)))
      return RouterParamRole::Palette;
  }
  return RouterParamRole::None;
}

}  // namespace

void classifyParams(std::string_view identifier, std::vector<ParameterInfo>& params) {
  static const KeyId hostSlices = keys::intern("Host Slices");
  const bool router = isRouter(identifier);
  const bool ours = identifier.starts_with("OV");
  for (ParameterInfo& p : params)
    p.routerRole = static_cast<std::uint8_t>(roleOf(router, ours, hostSlices, p));
}

}  // namespace ovrak
