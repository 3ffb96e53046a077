// Arbitrary bytes as a tree document: read, write back, read again. The
// reader must never fail on content and one round trip must be stable. The
// text read straight into a tree must give what the document gives.
#include <cstdint>
#include <cstdlib>
#include <nlohmann/json.hpp>
#include <string>
#include <string_view>

#include "ovrak/TreeJson.h"

using nlohmann::json;
namespace tj = ovrak::treejson;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const json doc = json::parse(data, data + size, nullptr, /*allow_exceptions=*/false);
  ovrak::StateTree streamed;
  const bool read = tj::readTreeText(std::string_view(reinterpret_cast<const char*>(data), size), streamed);
  if (read != (!doc.is_discarded() && doc.is_object())) std::abort();
  if (doc.is_discarded()) return 0;

  ovrak::StateTree tree = tj::fromJson(doc);
  const json once = tj::toJson(tree);
  const std::string text = once.dump(-1, ' ', false, json::error_handler_t::replace);
  if (read && tj::toJson(streamed) != once) std::abort();

  // Also as a merge into a tree already holding the content, and per property.
  tj::mergeJson(tree, doc);
  (void)tj::nodeJsonAt(tree, {});
  if (doc.is_object()) {
    auto it = doc.find("root");
    if (it != doc.end()) {
      (void)tj::readProp(*it);
      tj::replaceNode(tree, ovrak::paths::parse("fuzz/node"), *it);
    }
  }

  const ovrak::StateTree again = tj::fromJson(json::parse(text, nullptr, false));
  if (tj::toJson(again) != once) std::abort();
  return 0;
}
