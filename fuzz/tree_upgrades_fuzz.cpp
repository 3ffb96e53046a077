// Runs the tree document upgrades on arbitrary JSON: they must never crash,
// whatever shape the document has, and a document without a root must come
// out unchanged.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include <nlohmann/json.hpp>

#include "ovrak/schema/TreeUpgrades.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  nlohmann::json doc = nlohmann::json::parse(text, nullptr, false);
  if (doc.is_discarded()) return 0;
  const bool rooted = ovrak::schema::docRoot(doc) != nullptr;
  const nlohmann::json before = doc;
  const ovrak::schema::ProjectSize project = ovrak::schema::takeProjectSize(doc);
  bool changed = ovrak::schema::applyProjectSize(doc, project);
  changed = ovrak::schema::upgradeLibraryFilter(doc) || changed;
  changed = ovrak::schema::upgradeTempoSource(doc) || changed;
  if (!rooted && (changed || project.found || doc != before)) std::abort();
  ovrak::schema::applyProjectSize(doc, {1280, 720, true});
  return 0;
}
