#pragma once
// Content documents of cards and grid cells (JSON cut out of the state tree):
// slot contents, layer documents, deck documents in plain and grid form, their
// normal form for comparison, and the renumbering of their layers. Pure
// functions over JSON; the shared constants are built once and read-only, so
// any thread may call. JSON users only: this header includes nlohmann-json.
#include <array>
#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "ovrak/Keys.h"
#include "ovrak/schema/CellRows.h"
#include "ovrak/schema/LayerNumbers.h"

namespace ovrak {
class StateTree;

namespace schema {

using Json = nlohmann::json;

// One layer's document (or slot content) and its modulator settings; null = absent.
struct LayerDocs {
  Json doc;
  Json modulators;
};

// ---- fixed documents and recognisers
const Json& blankContent();      // a generator node at its defaults, named "content"
const Json& gridContent();       // {"grid": true}
const std::string& gridContentText();
bool isGridContent(const Json& doc);
bool isBlankCardContent(const Json& doc);

// ---- names and lookups
// "name" when it is text, else the empty text.
std::string nameOf(const Json& value);
// One or two decimal digits with a value below 16, else -1.
int layerIndexOf(std::string_view name);
// Layer index -> the first child with that index.
std::map<int, const Json*> childrenByIndex(const Json& layersNode);
bool isNullOrEmpty(const Json& value);
// The document's layers node, or a shared empty object.
const Json& layersNode(const Json& doc);
const Json* childNamed(const Json& doc, std::string_view name);
const Json* propNamed(const Json& doc, std::string_view name);
std::string pluginOf(const Json& node);

// ---- cell contents
LayerDocs layerContentOf(const Json& doc, int layer);
Json copyCellContent(const Json& doc);
Json gridFormOf(const Json& doc);
Json deckDocFromContent(const Json& content, const Json& layersTemplate, const Json& master);
// The "column" every indexed layer of the deck shows, or -1.
int commonLayerColumn(const StateTree& tree, int deck);

// ---- normal form and comparison
Json roundNumbers(const Json& value);
// mode 0 slot content, 1 effects node, 2 effect slots node, 3 one effect slot, 4 other.
Json normalContent(const Json& node, int mode);
bool contentIsFilled(const Json& content);
bool sameContent(const Json& a, const Json& b);
bool sameChild(const Json& a, const Json& b, std::string_view name);
// Per layer slot: low byte 1 when the content matches the live layer, high byte when the mask does.
std::array<std::uint16_t, 16> layersMatchingLive(const Json& deckDoc, const StateTree& tree, int deck);

// ---- layer documents
void normaliseDeckDoc(Json& doc);
LayerDocs takeLayerDoc(Json& doc, int layer);
void moveLayerInDoc(Json& doc, int from, int to);
Json makeGridDoc(const Json& source, const Json& layerModulators, const Json& extras);
void setLayerContent(Json& doc, int layer, const Json& content, const Json& settings);
void setLayerContent(Json& doc, int layer, const LayerDocs& docs);

struct GridCellContent {
  std::int32_t row = -1;     // layer slot
  std::int32_t column = -1;  // card id
  Json content;
  Json modulators;
};
Json columnDocFromCells(const Json& base, int column, const std::vector<GridCellContent>& first,
                        const std::vector<GridCellContent>& second);
LayerDocs layerDocsFromJson(const Json& value);
Json layerDocsToJson(const LayerDocs& docs);

// ---- renumbering of layers in documents (callers pass checked indexes)
void openLayerGapInDoc(Json& doc, int n);
void closeLayerGapInDoc(Json& doc, int n);
void applyLayerMoveToDoc(Json& doc, int from, int to);
// Opens a gap at n and puts the layer there; nothing for n outside 0..15.
void insertLayerDoc(Json& doc, int n, const LayerDocs& layer);

// ---- the cards of a deck (compositor/decks/<d>/cards/list)
// The document a card's "state" text holds when it is an object no deeper
// than kMaxLookDepth, else null.
Json parseCardState(std::string_view text);
// Compact text, non-ASCII written as it is; invalid UTF-8 is replaced, never thrown.
std::string compactText(const Json& doc);
int cellStamps(StateTree& tree, int deck, const std::function<void(std::string&, int)>& edit);
int cellStates(StateTree& tree, int deck, const std::function<void(Json&, int)>& edit);
std::vector<std::pair<int, Json>> cardStates(const StateTree& tree, int deck);

// One more than the highest layer index the document's layers list; 0 for
// none and for the blank content.
int cellLayerCount(const Json& doc);

// ---- looks: what one bank of a deck shows, and its canonical text
// The text of the default look.
const std::string& blankContentText();  // {"blank":true}
// The capture of bank 0 of a fresh deck 0 of 3 layer slots; built once.
const Json& defaultLook();
// Compact, members in name order, non-ASCII as UTF-8; the default look is the
// blank text and the bare grid content {"grid":true}. The one text form of a
// look: equal looks have equal texts.
std::string contentText(const Json& doc);
// The default look, a grid content, a look with a layer entry, or null (also
// for a text nested deeper than kMaxLookDepth).
Json parseContent(std::string_view text);
// Looks nested deeper than this read as nothing: writing their text, comparing
// and copying them recurse once per level.
inline constexpr int kMaxLookDepth = 512;
// Iterative, so any depth may be asked about.
bool withinDepth(const Json& doc, int maxDepth);
// Elements of layers/children named by digits with a value up to 15, first of
// each value, in array order; pointers into `doc`.
std::vector<std::pair<int, const Json*>> layerEntries(const Json& doc);
bool isFilledCard(const Json& doc);
// "layers", "master", "pick" and "pickPos" of a deck bank (1 the preview).
// Modulators are not carried: this build has no modulator slots to export.
Json captureContent(const StateTree& tree, int deck, int bank);
const Path& pickPath(int deck, int bank);
const Path& pickPosPath(int deck, int bank);
// Keys of the bank's layer slots that name an index 0..15, in tree order.
std::vector<int> deckLayerIndexes(const StateTree& tree, int deck, int bank);
bool hasModulators(const StateTree& tree);
bool hasChildren(const Json& doc);
bool isContentOwner(std::string_view owner);
bool isNotContentOwner(std::string_view owner);
// The member when both are objects, else a shared empty object.
const Json& memberOrEmpty(const Json& doc, std::string_view name);
std::vector<std::string> childNames(const Json& doc);

// ---- the filled rows of a Grid card
struct CellQuestions {
  std::function<bool(const Json&)> available;     // can this slot content play
  std::function<std::string(const Json&)> label;  // the cell's label
};
std::vector<CellRow> cellRowsOf(const Json& cardDoc, const CellQuestions& questions, const LayerNumbers& stamps);
std::string cellRowsText(const Json& cardDoc, const CellQuestions& questions, const LayerNumbers& stamps);

}  // namespace schema
}  // namespace ovrak
