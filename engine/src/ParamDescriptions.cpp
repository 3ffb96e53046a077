#include "ovrak/engine/ParamDescriptions.h"

#include "ovrak/ParamRoles.h"

namespace ovrak::engine {

int paramKindOf(unsigned ffglType) {
  switch (ffglType) {
    case 0: return 2;
    case 1: return 5;
    case 11: return 3;
    case 13: return 1;
    case 14:
    case 100: return 4;
    default: return 0;
  }
}

Property paramSpecOf(const ParameterInfo& param) {
  Property p(static_cast<PropType>(paramKindOf(static_cast<unsigned>(param.type))));
  p.minValue = param.min;
  p.maxValue = param.max;
  p.optionNames = param.options;
  p.visible = param.visible;
  const std::uint8_t role = param.routerRole != 0 ? param.routerRole : routerParamRole({}, param);
  p.bindable = p.type != PropType::Text && role != std::uint8_t(RouterParamRole::Palette) &&
               role != std::uint8_t(RouterParamRole::RouterSource);
  p.transient = p.type == PropType::Trigger || role == std::uint8_t(RouterParamRole::HostSlices);
  if (p.type == PropType::Text)
    p.sval = param.text;
  else if (p.type != PropType::Trigger)
    p.fval = param.value;
  return p;
}

}  // namespace ovrak::engine
