#pragma once
// The rig in the state tree, key by key under "led", and the two bridges
// between it and the rig JSON document. Both directions are lenient: a bad or
// missing value takes its field's default; what the tree does not model rides
// in "extra" keys. Application thread only.
#include <nlohmann/json_fwd.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "ovrak/led/Rig.h"

namespace ovrak {
class StateTree;
}

namespace zorp::led {

struct PixelRange {
  std::int32_t fixtureId = 0, from = 0, to = -1;
  bool operator==(const PixelRange&) const = default;
};
bool parseRanges(std::string_view text, std::vector<PixelRange>& out, std::string& error);
nlohmann::json parseJsonOr(std::string_view text, const nlohmann::json& fallback);

}  // namespace zorp::led

namespace led_ent {

nlohmann::json rigDocFromTree(const ovrak::StateTree& tree);
void rigDocToTree(ovrak::StateTree& tree, const nlohmann::json& doc);
std::optional<zorp::led::Rig> rigFromTree(const ovrak::StateTree& tree, std::vector<std::string>* messages = nullptr);
void rigToTree(ovrak::StateTree& tree, const zorp::led::Rig& rig);
void emptyRigToTree(ovrak::StateTree& tree);

}  // namespace led_ent
