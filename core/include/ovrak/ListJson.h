#pragma once
// The JSON form of list item templates. Include only where JSON is handled.
#include <nlohmann/json_fwd.hpp>

#include "ovrak/ListSchemas.h"

namespace ovrak {

// The node object of a template without "name"; null for an empty template.
nlohmann::json listTemplateJson(const StateNode& itemTemplate);

namespace treejson {
// The item template of the schema governing `listPath`; null when none does.
nlohmann::json listItemTemplateJson(const StateTree& tree, PathView listPath);
}  // namespace treejson

}  // namespace ovrak
