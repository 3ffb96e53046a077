#pragma once
// The copies of a grid deck that its cards keep: each card under the deck's
// card list holds an "id", its deck document as JSON in "state" and its
// per-layer stamps in "cellStamps" (decimal numbers joined by ","). A deck
// document is {"layers": {"children": [layer nodes named "0".."15"]},
// "modulators": {"<layer index>": entry}}. JSON users only.
#include <functional>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

namespace ovrak {
class StateTree;

namespace schema {

using Json = nlohmann::json;

// One layer of a deck document and its modulators entry; null when absent.
struct LayerPair {
  Json layer;
  Json modulators;
};

// Takes the layer at index (0..15) and its modulators entry out of the document.
LayerPair takeLayerDoc(Json& deckDoc, int index);
Json layerPairToJson(const LayerPair& pair);
LayerPair layerPairFromJson(const Json& value);
// Makes room at index (later layers move up one) and puts the pair there.
void insertLayerDoc(Json& deckDoc, int index, const LayerPair& pair);
void moveLayerInDoc(Json& deckDoc, int from, int to);

void insertStamp(std::string& stamps, int index, int stamp);
void moveLayerInMap(std::string& stamps, int from, int to);

// (card id, deck document) of each card of the deck whose "state" holds a document.
std::vector<std::pair<int, Json>> cardDocuments(const StateTree& tree, int deck);
// Card id -> the card's stamp at the layer index, only stamps above 0.
std::map<int, int> cardStampsAt(const StateTree& tree, int deck, int index);
// Calls `edit` on each card's document (or stamp list) and writes it back.
void cellStates(StateTree& tree, int deck, const std::function<void(Json&, int)>& edit);
void cellStamps(StateTree& tree, int deck, const std::function<void(std::string&, int)>& edit);

// The cell content form of a deck document: {"children": [each layer with only its "content" child]}.
Json copyCellContent(const Json& deckDoc);
// The empty cell content, built once.
const Json& blankContent();

}  // namespace schema
}  // namespace ovrak
