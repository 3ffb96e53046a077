#pragma once
// Card extras: state outside a deck that follows its cards (the LED look,
// when led/cardDeck names the deck). Captured into a look's "extras", parked
// beside a previewed card, faded during its Take and applied when it lands.
// Application thread for the tree operations. Includes nlohmann-json.
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "ovrak/Keys.h"

namespace ovrak {
class StateTree;
struct Property;

namespace cards {

struct ExtrasProvider {
  std::string name;  // its key in an extras document
  Path follow;       // the prop naming the deck it follows
  std::function<std::vector<Path>(const StateTree&)> paths;
  std::function<void(StateTree&)> reset;
};

struct ExtrasBlend {
  bool active = false;
  std::int32_t cardId = -1;
  nlohmann::json from;
  nlohmann::json to;
};

// Built once, kept for the run.
const std::vector<ExtrasProvider>& extrasProviders();
bool extrasFollowDeck(const StateTree& tree, int deck);
nlohmann::json captureExtras(const StateTree& tree, int deck);
bool applyExtras(StateTree& tree, int deck, const nlohmann::json& extras);
void applyPropJson(StateTree& tree, PathView path, const nlohmann::json& prop);
nlohmann::json extrasPropJson(const Property& prop);
ExtrasBlend beginExtrasBlend(const StateTree& tree, int deck, std::int32_t cardId, const nlohmann::json& extras);
void fadeExtras(StateTree& tree, const ExtrasBlend& blend, float position);
// Text props directly under `prefix` agree in both groups.
bool textsMatchUnder(const nlohmann::json& a, const nlohmann::json& b, std::string_view prefix);
// Up to and including the last "/", or empty.
std::string parentPrefix(std::string_view path);

nlohmann::json extrasOf(const nlohmann::json& content);
// Compact, or empty for a non-object or an empty object.
std::string extrasText(const nlohmann::json& extras);
nlohmann::json withExtras(const nlohmann::json& content, const nlohmann::json& extras);
// The object a text holds; anything else (also one nested too deep to copy)
// an empty object. Never throws.
nlohmann::json parseOrNull(std::string_view text);

}  // namespace cards
}  // namespace ovrak
