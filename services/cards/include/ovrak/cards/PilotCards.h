#pragma once
// What the autopilot and the pads know of each card: whether its look is blank
// and whether a generator it plays is missing here. Parsing a look is the dear
// step, so a cache by card id keeps it to one parse per change of the card's
// state; the table itself is a fixed-size value, copied and compared without
// allocating. Application thread.
#include <array>
#include <cstdint>
#include <set>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <vector>

namespace ovrak::cards {

struct CardRecord;

struct CardContentInfo {
  std::uint64_t stateLength = 0;
  std::uint64_t stateHash = 0;
  bool blank = false;
  bool gridDeck = false;
  std::vector<std::string> identities;
};

using ContentInfoCache = std::unordered_map<std::int32_t, CardContentInfo>;

// A view of what the Cards service knows of generators, for one call.
struct GeneratorAvailability {
  const std::unordered_set<std::string>* known = nullptr;  // announced identities (a clip by its path)
  const std::set<std::string>* missingClips = nullptr;     // clips the active show reports missing
  bool notYetKnown = false;                                // catalogs still loading
};

struct PilotCard {
  std::int32_t id = -1;
  bool blank = false;
  bool missing = false;
  bool exclude = false;
  float dwell = -1.f;
  float weight = 1.f;
  std::int32_t follow = -1;
};

inline constexpr int kPilotCardsMax = 256;

struct PilotCards {
  std::array<PilotCard, kPilotCardsMax> cards{};
  std::int32_t count = 0;
};

std::uint64_t stateHashOf(std::string_view text);

// The content information of a state text; the caller fills its length and hash.
CardContentInfo contentInfo(std::string_view state, bool gridDeck);
bool isGeneratorMissing(const GeneratorAvailability& view, const std::string& identity);
// The first 256 cards in list order; `view` null judges nothing missing.
void fillPilotCards(std::span<const CardRecord> cards, ContentInfoCache& cache, PilotCards& out,
                    const GeneratorAvailability* view, bool gridDeck);
bool samePilotCards(const PilotCards& a, const PilotCards& b);

}  // namespace ovrak::cards
