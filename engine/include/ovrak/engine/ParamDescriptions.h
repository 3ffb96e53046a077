#pragma once
// The tree property that stores one generator parameter.
#include "ovrak/ParameterInfo.h"
#include "ovrak/StateTree.h"

namespace ovrak::engine {

// FFGL parameter type -> PropType code: 0 bool 2, 1 event 5, 11 option 3,
// 13 integer 1, 14 file and 100 text 4, anything else float 0.
int paramKindOf(unsigned ffglType);

// Type, range, options, flags and value of the property for `param`.
Property paramSpecOf(const ParameterInfo& param);

}  // namespace ovrak::engine
