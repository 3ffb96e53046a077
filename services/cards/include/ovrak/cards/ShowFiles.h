#pragma once
// The parts of a show document the cards read: the card keys and preview
// slots an adopted show lists, the browse list of a show's cards, and one
// card with its look taken for import. Documents are read leniently: members
// of the wrong type read as absent. Application thread. Includes nlohmann-json.
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "ovrak/Keys.h"
#include "ovrak/cards/CardRecord.h"
#include "ovrak/schema/ContentDocs.h"

namespace ovrak {
class StateTree;

namespace cards {

using schema::childNamed;
using schema::propNamed;

struct BrowseEntry {
  std::int32_t deck = 0;
  std::int32_t pos = 0;
  std::int32_t id = 0;
  std::string name;
  std::string deckName;
  bool onAir = false;
  std::int32_t thumbStamp = 0;
};

struct ShowCard {
  CardRecord card;
  nlohmann::json look;
  bool ok = false;
};

float propValue(const nlohmann::json& node, std::string_view name, float fallback);
std::string propText(const nlohmann::json& node, std::string_view name);
const nlohmann::json* showDecksNode(const nlohmann::json& document);
bool isShowDeckLive(const nlohmann::json& deckNode, int deck);

void declareShowCards(const nlohmann::json& document, StateTree& tree);
void declareShowPreviews(const nlohmann::json& document, StateTree& tree);
bool readShowFile(const nlohmann::json& document, std::vector<BrowseEntry>& entries, std::string* error);
std::vector<BrowseEntry> browseThisShow(const StateTree& tree);
void declareBrowse(StateTree& tree);
void writeBrowseList(StateTree& tree, const std::string& show, const std::vector<BrowseEntry>& entries);
ShowCard showCard(const nlohmann::json& document, int deck, int pos, std::string* error);
std::vector<CardRecord> showDeckCards(const nlohmann::json& deckNode);
// The on-air id and the preview id of a document deck.
std::pair<int, int> showDeckIds(const nlohmann::json& deckNode, const std::vector<CardRecord>& cards);

const Path& browseShowPath();
const Path& browseCountPath();
const Path& browseListPath();
Path browseItemKeyPath(int index, std::string_view key);

}  // namespace cards
}  // namespace ovrak
