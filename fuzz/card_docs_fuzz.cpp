// Runs the card and cell document operations on arbitrary JSON and the cell
// rows reader on arbitrary text: none may crash or throw.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include <nlohmann/json.hpp>

#include "ovrak/schema/CellRows.h"
#include "ovrak/schema/CellsBlock.h"
#include "ovrak/schema/ContentDocs.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace ovrak::schema;
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  (void)parseCellsText(text);
  const Json doc = parseCardState(text);
  const Json look = parseContent(text);
  if (!look.is_null()) (void)contentText(look);
  const Json any = Json::parse(text.begin(), text.end(), nullptr, false);
  if (any.is_discarded()) return 0;
  (void)layerEntries(any);
  (void)isFilledCard(any);
  // The program reaches the rest only through the readers above, which take
  // nothing deeper; copying such a document recurses once per level.
  if (!withinDepth(any, kMaxLookDepth)) return 0;
  for (int n : {-1, 0, 7, 15, 16}) {
    Json d = any;
    (void)layerContentOf(d, n);
    (void)takeLayerDoc(d, n);
    insertLayerDoc(d, n, {any, any});
    setLayerContent(d, n, any, any);
    moveLayerInDoc(d, n, 3);
  }
  (void)gridFormOf(any);
  (void)deckDocFromContent(any, any, any);
  (void)sameContent(any, any);
  (void)compactText(doc);
  if (const auto block = CellsBlock::fromJson(any)) (void)block->toJson();
  (void)CellsBlock::fromSlotDoc(any);
  return 0;
}
