#pragma once
// The bridge's timed two-sided fades: picks, flows, card takes and grid-row
// takes. Plain records advanced by the frame delta on the engine thread.
#include <cstdint>

namespace ovrak::engine {

// One fade between two indices: progress 1 = settled, from -1 = no fade running.
struct Fade {
  std::int32_t target = -1;
  std::int32_t from = -1;
  float progress = 1.f;
  float seconds = 0.f;

  // Advances towards `want`, or retargets; a reversal continues from the current mix.
  void update(std::int32_t want, float seconds, float delta);
  // The weight of side 1 (cards and rows: the preview side).
  float sideOneWeight() const { return target == 1 ? progress : from == 1 ? 1.f - progress : 0.f; }
  friend bool operator==(const Fade&, const Fade&) = default;
};

// A deck's card take: waits until the preview side can be shown (at most
// 2 s), fades, and reports completion once per arming.
struct CardFade : Fade {
  bool armed = false;
  bool ready = false;
  bool reported = false;
  bool consumed = false;
  std::int32_t armSerial = 0;   // the arming being served
  std::int32_t lastSerial = 0;  // the arming the last bank swap consumed
  float waited = 0.f;           // seconds armed but not ready

  // True exactly once per completed fade.
  bool tick(bool armRequest, bool readyNow, float seconds, float delta, std::int32_t serial);
  // Clears the arming; the side to fade to is then 0.
  std::int32_t disarm();
  // Arms when needed and answers the side to fade to.
  std::int32_t takeWant(bool readyNow, float delta, std::int32_t serial);
  // Armed, ready and settled on side 1 for the first time: marks it reported.
  bool completeOnce();
  // The swap that the application answers a finished take with.
  void settleAfterSwap();
  // Neither on nor leaving side 1.
  bool atRest() const { return target != 1 && from != 1; }
  friend bool operator==(const CardFade&, const CardFade&) = default;
};

// One grid row's take; the main side of the row is drawn at `level`.
struct RowFade : CardFade {
  float level = 1.f;

  bool atRest() const { return CardFade::atRest() && level >= 1.f; }
  friend bool operator==(const RowFade&, const RowFade&) = default;
};

struct Transition {
  std::int32_t index = 0;  // 0 Cut, 1 Crossfade
  float seconds = 0.f;     // 0..10
};

// A card's own transition (0: the deck's, else index + 1) and seconds (< 0:
// the deck's) over the deck's.
Transition resolveTransition(std::int32_t cardTransition, float cardSeconds, std::int32_t deckTransition,
                             float deckSeconds);

}  // namespace ovrak::engine
