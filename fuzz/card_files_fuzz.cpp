// Card files and looks on arbitrary bytes: the card file reader, the Base64
// decoder, the stored-text reader and loading any JSON as a look into a
// declared deck, show documents as browsing and import read them, and the
// generator identities and extras of any JSON. None may crash, throw or run out of stack.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "ovrak/StateTree.h"
#include "ovrak/cards/CardFile.h"
#include "ovrak/cards/CardPlugins.h"
#include "ovrak/cards/Extras.h"
#include "ovrak/cards/Looks.h"
#include "ovrak/cards/PilotCards.h"
#include "ovrak/cards/ShowFiles.h"
#include "ovrak/schema/DeckDeclare.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace ovrak;
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  (void)cards::base64Decode(text);
  const nlohmann::json look = cards::parseContent(text);
  if (!look.is_null()) (void)cards::contentText(look);
  const nlohmann::json any = nlohmann::json::parse(text.begin(), text.end(), nullptr, false);
  cards::CardFile card;
  std::string error;
  if (cards::readCardFile(any, card, &error)) (void)cards::writeCardFile(card);
  for (bool grid : {false, true}) (void)cards::contentInfo(text, grid);
  (void)cards::extrasText(cards::extrasOf(cards::parseOrNull(text)));
  if (any.is_discarded()) return 0;
  std::vector<std::string> identities;
  bool referencesDeck = false;
  cards::generatorKeys(any, identities, referencesDeck);
  std::vector<cards::BrowseEntry> entries;
  (void)cards::readShowFile(any, entries, &error);
  for (int pos : {-1, 0, 1}) (void)cards::showCard(any, 0, pos, &error);
  (void)cards::layerEntries(any);
  (void)cards::isFilledCard(any);
  static const StateTree declared = [] {
    StateTree t;
    schema::declareCompositor(t);
    schema::declarePick(t, 0, 2);
    return t;
  }();
  StateTree tree = declared;
  for (int bank : {0, 1}) (void)cards::loadContent(tree, 0, any, bank, 3);
  cards::declareShowCards(any, tree);
  cards::declareShowPreviews(any, tree);
  return 0;
}
