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

KeyId hostSlicesKey() {
  static const KeyId k = keys::intern("Host Slices");
  return k;
}

std::string_view shownLabel(const ParameterInfo& p) { return p.label.empty() ? p.name : p.label; }

}  // namespace

void classifyParams(std::string_view identifier, std::vector<ParameterInfo>& params) {
  const bool router = isRouter(identifier);
  const bool ours = identifier.starts_with("OV");
  for (ParameterInfo& p : params)
    p.routerRole = static_cast<std::uint8_t>(roleOf(router, ours, hostSlicesKey(), p));
}

std::uint8_t routerParamRole(std::string_view generatorId, const ParameterInfo& param) {
  return static_cast<std::uint8_t>(
      roleOf(isRouter(generatorId), generatorId.starts_with("OV"), hostSlicesKey(), param));
}

void assignRouterRoles(std::string_view generatorId, std::vector<ParameterInfo>& params) {
  classifyParams(generatorId, params);
}

bool isColourComponent(const ParameterInfo& start, std::string_view base, const ParameterInfo& candidate,
                       int component) {
  if (!candidate.visible || candidate.group != start.group || component < 0 || component > 3) return false;
  const std::string_view label = shownLabel(candidate);
  if (label.size() < 3 || label.back() != "RGBA"[component] || label[label.size() - 2] != ' ') return false;
  return label.substr(0, label.size() - 2) == base;
}

std::optional<ColourGroup> colourGroupAt(const std::vector<ParameterInfo>& params, std::uint64_t index) {
  if (params.size() < 3 || index > params.size() - 3) return std::nullopt;
  const ParameterInfo& red = params[index];
  const std::string_view label = shownLabel(red);
  if (label.size() < 3 || !label.ends_with(" R")) return std::nullopt;
  const std::string_view base = label.substr(0, label.size() - 2);
  for (int k = 0; k < 3; ++k) {
    const ParameterInfo& c = params[index + std::uint64_t(k)];
    if (c.type != 2 + k || !isColourComponent(red, base, c, k)) return std::nullopt;
  }
  ColourGroup g;
  g.first = index;
  g.count = 3;
  g.base = std::string(base);
  if (params.size() >= index + 4) {
    const ParameterInfo& a = params[index + 3];
    const bool alphaType = a.type == 203 || (a.type == 10 && a.min == 0.f && a.max == 1.f);
    if (alphaType && isColourComponent(red, base, a, 3)) g.count = 4;
  }
  return g;
}

}  // namespace ovrak
