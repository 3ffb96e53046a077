#include "ovrak/schema/CardTransition.h"

#include <bit>

namespace ovrak::schema {

std::uint64_t resolveTransition(int transition, float fadeSec, int defaultKind, float defaultFadeSec) {
  int kind = transition > 0 ? transition - 1 : defaultKind;
  kind = kind < 0 ? 0 : (kind > 1 ? 1 : kind);
  float fade = fadeSec >= 0.f ? fadeSec : defaultFadeSec;
  if (!(fade >= 0.f)) fade = 0.f;  // also a NaN default
  if (fade > kMaxCardFadeSec) fade = kMaxCardFadeSec;
  return static_cast<std::uint64_t>(static_cast<std::uint32_t>(kind)) |
         (static_cast<std::uint64_t>(std::bit_cast<std::uint32_t>(fade)) << 32);
}

int transitionKind(std::uint64_t packed) { return static_cast<int>(static_cast<std::uint32_t>(packed)); }

float transitionFade(std::uint64_t packed) { return std::bit_cast<float>(static_cast<std::uint32_t>(packed >> 32)); }

}  // namespace ovrak::schema
