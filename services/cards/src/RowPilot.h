#pragma once
// A Grid row's autopilot record and the deck's parsed cells that every row's
// card table is built from, kept by the Cards service.
#include <cstdint>
#include <vector>

#include "ovrak/cards/Cards.h"
#include "ovrak/cards/PilotCards.h"
#include "ovrak/cards/PilotOrder.h"
#include "ovrak/schema/CellRows.h"

namespace ovrak {

namespace cards {

// Each card of a Grid deck with its parsed cell lines, rebuilt only when the
// deck's card list node moved.
struct GridCardCache {
  struct Card {
    std::int32_t id = -1;
    std::vector<schema::CellRow> cells;
    bool exclude = false;
    float dwell = -1.f;
    float weight = 1.f;
    std::int32_t follow = -1;
  };
  bool built = false;
  std::uint64_t listVersion = 0;
  std::uint64_t changes = 0;
  std::vector<Card> cards;

  // True when it was rebuilt.
  bool refresh(const StateTree& tree, int deck);
  // The row's table: a card without a line for the row is blank, one whose
  // generator is not available is missing.
  void rowCards(int row, PilotCards& out) const;
};

}  // namespace cards

struct Cards::RowPilot {
  bool running = false;
  bool stoppedByPass = false;
  bool hold = false;
  bool nextRequest = false;
  bool lastGate = false;
  bool tableChanged = false;
  int seedInUse = 0;
  int preRollTried = -1;
  int onAirColumn = -1;
  bool tableBuilt = false;
  std::uint64_t cacheCountSeen = 0;
  cards::ProgressClock clock;
  cards::PilotState state;
  cards::PilotSettings settings;
  cards::PilotCards cards;
  cards::PilotCards scratch;
  cards::EligibleSet eligible;
};

}  // namespace ovrak
