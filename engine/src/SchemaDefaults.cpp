#include "ovrak/engine/SchemaDefaults.h"

#include "ovrak/StateTree.h"

namespace ovrak {

bool isIndexKey(KeyId key) {
  const std::string& text = keys::nameOf(key);
  if (text.empty()) return false;
  for (char c : text)
    if (c < '0' || c > '9') return false;
  return true;
}

const Property* findPropAnyIndex(const StateNode& node, PathView path, std::uint64_t depth) {
  if (depth >= path.size()) return nullptr;
  const KeyId key = path[depth].key;
  if (depth + 1 == path.size()) return node.prop(key);  // the property's own key never matches leniently
  if (const StateNode* exact = node.child(key))
    if (const Property* p = findPropAnyIndex(*exact, path, depth + 1)) return p;
  if (!isIndexKey(key)) return nullptr;
  for (const auto& [childKey, child] : node.children) {
    if (childKey == key || !isIndexKey(childKey)) continue;
    if (const Property* p = findPropAnyIndex(child, path, depth + 1)) return p;
  }
  return nullptr;
}

std::optional<float> schemaDefaultAt(const StateNode& root, PathView path) {
  if (path.empty()) return std::nullopt;
  const Property* p = findPropAnyIndex(root, path, 0);
  if (!p) return std::nullopt;
  switch (p->type) {
    case PropType::Float:
    case PropType::Int:
    case PropType::Bool:
    case PropType::Option:
      return p->fval;
    default:
      return std::nullopt;
  }
}

}  // namespace ovrak
