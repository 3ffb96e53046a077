#pragma once
// Signal prefixes of entities and the process-wide numbers of their signal
// properties (by PathId). The number table is not locked: application thread.
#include <string>
#include <vector>

#include "ovrak/Keys.h"

namespace ovrak::signals {

// One assigned prefix per request (tick order): capitals only, unique,
// a taken request gets a letter (then two) appended.
std::vector<std::string> assignPrefixes(const std::vector<std::string>& requested);
// The number StateNode::numberSignals gave the property, or -1.
int numberOf(PathId id);
// Prefix and number with at least two digits: "LFO07".
std::string label(const std::string& prefix, int number);

}  // namespace ovrak::signals
