#pragma once
// One deck's autopilot record, kept by the Cards service once the deck's
// autopilot was first switched on.
#include <cstdint>

#include "ovrak/cards/Cards.h"
#include "ovrak/cards/GridRows.h"
#include "ovrak/cards/PilotCards.h"
#include "ovrak/cards/PilotOrder.h"

namespace ovrak {

struct Cards::DeckPilot {
  bool running = false;
  bool ownsPreview = false;
  bool stoppedByPass = false;
  int preRollTried = -1;
  bool hold = false;
  bool nextRequest = false;
  bool lastGate = false;
  int followDeck = -1;
  int followProblem = 0;
  int followPos = -1;
  std::uint64_t leaderTakes = 0;  // the followed deck's Take count when last looked at
  int seedInForce = 0;
  int onAirId = -1;
  cards::ProgressClock clock;
  cards::PilotState state;
  cards::PilotSettings settings;
  cards::PilotCards cards;
  cards::EligibleSet eligible;

  // What the card table was built from.
  bool tableValid = false;
  bool withAvailability = false;
  std::uint64_t listVersion = 0;
  std::uint64_t availabilityGeneration = 0;
  cards::ContentInfoCache contentCache;
  cards::PilotCards scratch;
  bool tableChanged = false;

  // What followers read.
  bool leaderWindow = false;
  double leaderRemaining = -1.0;
  float leaderProgress = 0.f;
};

// One deck's published pad states and what they were computed from.
struct Cards::DeckPads {
  bool published = false;
  std::uint64_t fingerprint = 0;
  std::uint64_t serial = 0;
  cards::PadStates states;
  cards::ContentInfoCache contentCache;
  cards::PilotCards table;
};

}  // namespace ovrak
