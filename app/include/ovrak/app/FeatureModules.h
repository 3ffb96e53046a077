#pragma once
// The program's optional features, one descriptor each. The descriptors are
// built during static initialisation and never change afterwards, so the
// list may be read from any thread.
#include <vector>

#include "ovrak/Entities.h"

namespace ovrak::entities {

// Fresh copies of the thirteen feature descriptors in registration order
// (the order tickOrder starts from).
std::vector<FeatureSpec> registeredSpecs();

}  // namespace ovrak::entities
