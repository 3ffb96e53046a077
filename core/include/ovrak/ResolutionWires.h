#pragma once
// Which parameters of a params node take a deck's render width and height,
// matched by name against a list of wire names. Reads only; any thread.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace ovrak {
struct StateNode;

struct ResolutionWire {
  std::string key;        // the matched property's full key name
  std::uint8_t axis = 0;  // 0 width, 1 height
};

// The non-empty lines of `text`, trimmed of C whitespace, in order.
std::vector<std::string> splitTrimmedLines(std::string_view text);
// Lowered with the C locale; spaces, "-" and "_" removed.
std::string normalizeWireName(std::string_view name);
// "Gain.07" -> ("Gain", 7); a name without a whole decimal suffix -> (name, 0).
std::pair<std::string, std::int32_t> splitIndexSuffix(std::string_view keyName);
// The first float or int property without index whose normalized base is `wanted`; empty when none.
std::string findScalarParam(const StateNode& params, std::string_view wanted);
// A two-value parameter: base.1 and base.2 (float or int) without base.3.
std::optional<std::pair<std::string, std::string>> findTupleParams(const StateNode& params, std::string_view wanted);
// At most one wire per axis, in the order found.
std::vector<ResolutionWire> resolveResolutionWires(const StateNode& params, const std::vector<std::string>& names);

}  // namespace ovrak
