#pragma once
// The one copy-and-paste buffer the services share: one item at a time, its
// kind telling readers what the payload is. Application thread only.
#include <cstdint>
#include <string>

#include <nlohmann/json.hpp>

namespace ovrak {

struct Clipboard {
  enum Kind : int {
    empty = 0,
    fxSlot = 1,
    fxRack = 2,
    effectSlots = 3,
    layerSlot = 4,
    card = 5,
    palette = 6,
    gridCells = 7,
  };

  int kind = empty;
  std::string label;
  int count = 0;
  nlohmann::json payload;
  std::uint64_t generation = 0;

  // Stores an item (label and payload are moved from); kind 0 or a null
  // payload empties the clipboard. Every change raises the generation.
  void put(int kind, std::string& label, nlohmann::json& payload, int count);
};

}  // namespace ovrak
