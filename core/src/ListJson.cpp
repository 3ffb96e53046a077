#include "ovrak/ListJson.h"

#include <nlohmann/json.hpp>

#include "ovrak/TreeJson.h"

namespace ovrak {

nlohmann::json listTemplateJson(const StateNode& itemTemplate) { return treejson::writeNode(itemTemplate); }

namespace treejson {
nlohmann::json listItemTemplateJson(const StateTree& tree, PathView listPath) {
  const ListSchema* s = tree.listSchemas ? tree.listSchemas->match(listPath) : nullptr;
  return s ? listTemplateJson(s->itemTemplate) : nlohmann::json();
}
}  // namespace treejson

}  // namespace ovrak
