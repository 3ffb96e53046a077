#pragma once
// Plug-in references in cards' looks: the text params "plugin", "paramsFor"
// and "pluginId" ("video:" + path) anywhere in a content document. The two
// card hooks the shows service calls list and retarget them in every card.
// Application thread for the hooks. Includes nlohmann-json.
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

namespace ovrak {
class StateTree;

namespace cards {

using PluginRetargets = std::vector<std::pair<std::string, std::string>>;

bool isTextParamNamed(const nlohmann::json& value, std::string_view name);
// Every non-empty reference in document order; "plugin" only unless `allKinds`.
void pluginParams(const nlohmann::json& value, const std::function<void(const std::string&)>& visit, bool allKinds);
void retargetPluginParams(nlohmann::json& value, const PluginRetargets& pairs, int& changed, bool allKinds);

// The generator identities a look names ("plugin" texts), each once in order of
// first appearance, appended to `identities`; `referencesDeck` is set when an
// int "deck" prop of 0 or more routes another deck. Any depth.
void generatorKeys(const nlohmann::json& doc, std::vector<std::string>& identities, bool& referencesDeck);

void visitCardPlugins(const StateTree& tree, const std::function<void(const std::string&)>& visit);
// The number of cards whose state changed.
int retargetCardPlugins(StateTree& tree, const PluginRetargets& pairs);
// How many card states the two hooks have parsed in this process.
std::uint64_t cardPluginParses();

}  // namespace cards
}  // namespace ovrak
