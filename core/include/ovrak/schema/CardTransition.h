#pragma once
// The take kind and fade of a card take, from its own settings or the deck's defaults.
#include <cstdint>

namespace ovrak::schema {

inline constexpr float kMaxCardFadeSec = 10.f;

// transition > 0 picks kind transition - 1, else the default kind (clamped to
// 0 Cut .. 1 Crossfade); a fade >= 0 is kept, else the default (clamped to
// 0..10 s). Packed: kind in the low 32 bits, the fade's float bits in the high.
std::uint64_t resolveTransition(int transition, float fadeSec, int defaultKind, float defaultFadeSec);
int transitionKind(std::uint64_t packed);
float transitionFade(std::uint64_t packed);

}  // namespace ovrak::schema
