#pragma once
// Looks of decks as cards keep them: the document forms (shared with the
// schema), the form a deck of each mode stores, the content of one layer
// slot, and writing a look into a bank. Application thread for the tree
// operations. Includes nlohmann-json.
#include <string>

#include "ovrak/schema/ContentDocs.h"

namespace ovrak {
class StateTree;

namespace cards {

using Json = nlohmann::json;

using schema::blankContentText;
using schema::captureContent;
using schema::childNames;
using schema::contentText;
using schema::defaultLook;
using schema::deckLayerIndexes;
using schema::hasChildren;
using schema::hasModulators;
using schema::isContentOwner;
using schema::isFilledCard;
using schema::isNotContentOwner;
using schema::layerEntries;
using schema::memberOrEmpty;
using schema::parseContent;
using schema::pickPath;
using schema::pickPosPath;

// The content of one layer slot as a Grid cell keeps it.
struct LayerContent {
  Json content;                        // null when the slot has none
  Json modulators = Json::object();
};

// {"grid":true} for a Grid deck, else {"blank":true}.
std::string emptyContentText(const StateTree& tree, int deck);
// The capture in the form the deck's cards store: a grid content on a Grid deck.
Json deckContent(const StateTree& tree, int deck, int bank);
// contentText(withExtras(deckContent(...), extras)), written without building the document.
std::string deckLookText(const StateTree& tree, int deck, int bank, const Json& extras);
Json contentForDeck(const StateTree& tree, int deck, const Json& doc);
// Content modulators of the named cells; empty here: no modulator slots exist.
Json contentModulators(const Json& doc, const Json& cells);

LayerContent layerContentDoc(const StateTree& tree, int deck, int layer, int bank);
bool setLayerContent(StateTree& tree, int deck, int layer, const Json& content, int bank);
// Adds under `path` what the template has there and the tree lacks.
void completeFromTemplate(StateTree& tree, const StateTree& templ, PathView path);

// Writes a content into a bank by the deck's mode; `column` is the card id a
// Grid deck's layers are told they show. False, unchanged, when refused.
bool loadContent(StateTree& tree, int deck, const Json& content, int bank, int column);
bool applyContent(StateTree& tree, int deck, const Json& look, int bank);
void applyPickProp(StateTree& tree, PathView path, const Json& prop);
Json gridContentOnDeck(const StateTree& tree, int deck, const Json& content);
Json expandGridContent(int deck, const Json& content);
Json columnLook(const StateTree& tree, int deck, const Json& content);

}  // namespace cards
}  // namespace ovrak
