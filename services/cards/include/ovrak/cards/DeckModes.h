#pragma once
// Deck modes (0 Layers, 1 Routing, 2 Grid): whether a deck may change mode,
// the change with the conversion of its cards, layer slots, masks and
// columns, and the edit filter that keeps direct writes of "mode" from
// crossing into or out of Grid. Application thread. Includes nlohmann-json.
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "ovrak/Keys.h"
#include "ovrak/Services.h"
#include "ovrak/schema/DeckModeChange.h"

namespace ovrak {
class History;
class StateTree;
struct UiEdit;

namespace cards {

std::shared_ptr<const std::vector<std::string>> deckModeNames();
const std::string& deckModeName(int mode);

struct DeckModeCheck {
  bool ok = false;
  bool resultOk = false;
  std::string message;
  schema::DeckModeChange plan;
};

// What the deck service does for the conversion; empty members fall back
// to the plain declarations of the schema.
struct DeckModeHooks {
  std::function<bool(StateTree&, int deck)> addLayer;          // one more main-side slot
  std::function<void(StateTree&, int generatorSlot)> clearSource;  // plug-in, params, rack
};

// A deck's "taking", or in a Grid deck any row's.
bool isTaking(const StateTree& tree, int deck);

DeckModeCheck checkDeckModeChange(const StateTree& tree, int deck, int mode);
// Converts the deck; a converting change forgets the history under the deck.
std::string setDeckMode(StateTree& tree, int deck, const DeckModeCheck& check, History* history,
                        const DeckModeHooks& hooks = {});
bool convertDeckMode(StateTree& tree, int deck, int mode, const DeckModeHooks& hooks = {});
void writeDeckMode(StateTree& tree, int deck, int mode);
void clearMasksForGrid(StateTree& tree, int deck, const DeckModeHooks& hooks = {});
void fitCardsToGrid(StateTree& tree, int deck);
void cardsFromGrid(StateTree& tree, int deck);

// A Grid column's content: its stored cells with the live cells over them
// (on air first, then the preview).
nlohmann::json columnContent(const StateTree& tree, int deck, int cardId);
nlohmann::json gridCardLook(const StateTree& tree, int deck, int cardId);

bool isDeckModePath(PathView path);
EditVerdict deckModeEditFilter(StateTree& tree, const UiEdit& edit);

}  // namespace cards
}  // namespace ovrak
