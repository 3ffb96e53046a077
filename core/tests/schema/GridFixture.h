#pragma once
// Small tree builders for the Grid deck tests.
#include <initializer_list>
#include <string>

#include "ovrak/Keys.h"
#include "ovrak/StateTree.h"

namespace ovrak::schema::gridfix {

inline void setNum(StateTree& t, const std::string& path, float v) {
  t.ensureProp(paths::parse(path), PropType::Float).fval = v;
}
inline void setStr(StateTree& t, const std::string& path, const std::string& v) {
  t.ensureProp(paths::parse(path), PropType::Text).sval = v;
}
inline void addNode(StateTree& t, const std::string& path) { t.ensureNode(paths::parse(path)); }

inline std::string deckPath(int d) { return "compositor/decks/" + std::to_string(d); }

// A live deck with main-side layer nodes at the given slots.
inline void liveDeck(StateTree& t, int d, std::initializer_list<int> slots, float mode = 2.f) {
  setNum(t, deckPath(d) + "/live", 1.f);
  setNum(t, deckPath(d) + "/mode", mode);
  addNode(t, deckPath(d) + "/layers");
  for (int s : slots) addNode(t, deckPath(d) + "/layers/" + std::to_string(s));
}

// A card child of the deck's list; an id of -1 leaves "id" out.
inline std::string addCard(StateTree& t, int d, int index, float id) {
  const std::string card = deckPath(d) + "/cards/list/" + std::to_string(index);
  addNode(t, card);
  if (id != -1.f) setNum(t, card + "/id", id);
  return card;
}

}  // namespace ovrak::schema::gridfix
