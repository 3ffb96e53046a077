// The autopilot's order engine and due check.
#include "ovrak/cards/PilotOrder.h"

#include <algorithm>
#include <cmath>

namespace ovrak::cards {

namespace {

int orderCount(const PilotCards& table) { return std::clamp<int>(table.count, 0, kPilotCardsMax); }

std::uint64_t orderRotl(std::uint64_t x, int k) { return (x << k) | (x >> (64 - k)); }

bool orderInHistory(const PilotState& state, std::int32_t id) {
  for (std::int32_t i = 0; i < state.historyCount; ++i)
    if (state.history[static_cast<std::size_t>(i)] == id) return true;
  return false;
}

// The ids of the history as an open-addressed set on the stack, so that a
// walk over 256 cards asks in constant time.
struct OrderPlayedSet {
  std::array<std::int32_t, 512> slots;
  explicit OrderPlayedSet(const PilotState& state) {
    slots.fill(-1);
    for (std::int32_t i = 0; i < state.historyCount; ++i) insert(state.history[static_cast<std::size_t>(i)]);
  }
  static std::size_t slotOf(std::int32_t id) { return (static_cast<std::uint32_t>(id) * 2654435761u) >> 23; }
  void insert(std::int32_t id) {
    if (id < 0) return;
    std::size_t i = slotOf(id);
    while (slots[i] != -1 && slots[i] != id) i = (i + 1) & 511u;
    slots[i] = id;
  }
  bool contains(std::int32_t id) const {
    if (id < 0) return false;
    for (std::size_t i = slotOf(id); slots[i] != -1; i = (i + 1) & 511u)
      if (slots[i] == id) return true;
    return false;
  }
};

void orderRemember(PilotState& state, std::int32_t id) {
  if (id < 0 || orderInHistory(state, id) || state.historyCount >= kPilotCardsMax) return;
  state.history[static_cast<std::size_t>(state.historyCount++)] = id;
}

float orderWeight(float w) { return std::isfinite(w) ? std::clamp(w, 0.f, 10.f) : 0.f; }

// The r-th eligible position, first to last, other than `skip` and those `drop` refuses.
template <class Drop>
int orderNth(const EligibleSet& eligible, int skip, std::uint32_t r, Drop drop) {
  if (eligible.first < 0) return -1;
  for (int p = eligible.first; p <= eligible.last; ++p) {
    if (p == skip || !eligible.has(p) || drop(p)) continue;
    if (r == 0) return p;
    --r;
  }
  return -1;
}

}  // namespace

const char* pilotReasonText(int reason) {
  switch (reason) {
    case kReasonHeld: return "held";
    case kReasonTaking: return "a Take is in flight";
    case kReasonNoneEligible: return "no card is eligible";
    case kReasonOnlyOnAir: return "only the card on air is eligible";
    case kReasonWeightless: return "every eligible card weighs 0";
    case kReasonFollowLoop: return "the followed deck follows this one";
    case kReasonFollowNotLive: return "the followed deck is not live";
    case kReasonColumnComing: return "a column is coming";
    case kReasonCellPreviewed: return "a cell of this row is previewed";
    default: return "";
  }
}

EligibleSet eligibleSet(const PilotCards& table, const PilotSettings& settings) {
  EligibleSet out;
  const int n = orderCount(table);
  if (n == 0) return out;
  int lo = std::max(settings.rangeIn, 0);
  int hi = settings.rangeOut >= 0 ? settings.rangeOut : n - 1;
  if (hi < lo) std::swap(lo, hi);
  lo = std::clamp(lo, 0, n - 1);
  hi = std::clamp(hi, 0, n - 1);
  for (int i = lo; i <= hi; ++i) {
    const PilotCard& c = table.cards[static_cast<std::size_t>(i)];
    if (c.exclude || (settings.skipBlank && c.blank) || (settings.skipMissing && c.missing)) continue;
    out.bits[static_cast<unsigned>(i) >> 6] |= std::uint64_t(1) << (i & 63);
    if (out.count++ == 0) out.first = i;
    out.last = i;
  }
  return out;
}

void PilotRandom::seed(std::uint64_t x) {
  for (std::uint64_t& word : s) {
    std::uint64_t z = (x += 0x9e3779b97f4a7c15ull);
    z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9ull;
    z = (z ^ (z >> 27)) * 0x94d049bb133111ebull;
    word = z ^ (z >> 31);
  }
}

std::uint64_t PilotRandom::next() {
  const std::uint64_t result = orderRotl(s[1] * 5, 7) * 9;
  const std::uint64_t t = s[1] << 17;
  s[2] ^= s[0];
  s[3] ^= s[1];
  s[1] ^= s[2];
  s[0] ^= s[3];
  s[2] ^= t;
  s[3] = orderRotl(s[3], 45);
  return result;
}

double PilotRandom::uniform() { return static_cast<double>(next() >> 11) * 0x1.0p-53; }

std::uint32_t PilotRandom::below(std::uint32_t n) {
  if (n <= 1) return 0;
  return static_cast<std::uint32_t>((static_cast<std::uint64_t>(n) * (next() >> 32)) >> 32);
}

void ProgressClock::advance(double now, float step, float weight, bool paused) {
  if (!started) {
    started = true;
    position = now;
    last = now;
  }
  const double delta = std::clamp(now - last, -4.0, 4.0);
  last = now;
  if (paused) return;
  const double w = std::clamp(static_cast<double>(weight), 0.0, 1.0);
  position += w * delta;
  seconds += std::max(static_cast<double>(step), 0.0) * w;
}

void ProgressClock::restart(double now) {
  *this = ProgressClock{};
  advance(now, 0.f, 1.f, false);
}

std::int32_t pilotPosOf(const PilotCards& table, std::int32_t id) {
  if (id < 0) return -1;
  const int n = orderCount(table);
  for (int p = 0; p < n; ++p)
    if (table.cards[static_cast<std::size_t>(p)].id == id) return p;
  return -1;
}

std::int32_t pilotIdAt(const PilotCards& table, std::int32_t pos) {
  return pos >= 0 && pos < orderCount(table) ? table.cards[static_cast<std::size_t>(pos)].id : -1;
}

std::int32_t pingPongStep(const EligibleSet& eligible, int count, int start, int direction, bool wrap) {
  count = std::clamp(count, 0, kPilotCardsMax);
  if (count == 0 || eligible.count == 0) return -1;
  int p = start;
  for (int i = 0; i < count; ++i) {
    p += direction;
    if (p < 0 || p >= count) {
      if (!wrap) return -1;
      p = direction < 1 ? count - 1 : 0;
    }
    if (p == start) return -1;
    if (eligible.has(p)) return p;
  }
  return -1;
}

PilotNext chooseNext(const PilotSettings& settings, const PilotCards& table, const EligibleSet& eligible,
                     PilotState& state, int current, int followPos) {
  const int n = orderCount(table);
  PilotNext r;
  r.direction = state.direction;
  const auto settle = [&](int pos) {
    r.position = pos;
    r.id = pilotIdAt(table, pos);
    state.next = r;
    return r;
  };
  const auto none = [&](int reason) {
    r.reason = reason;
    return settle(-1);
  };

  if (settings.end == 1 && state.passDone) {
    r.ending = true;
    const int p = pilotPosOf(table, settings.endCard);
    return settle(p == current ? -1 : p);
  }
  if (eligible.count == 0) return none(kReasonNoneEligible);
  if (settings.timing == kPilotFollow && settings.followPick == 1 && followPos >= 0 && n >= 1) {
    const int f = std::min(followPos, n - 1);
    if (eligible.has(f) && f != current) return settle(f);
  }
  if (current >= 0 && current < n) {
    const std::int32_t follow = table.cards[static_cast<std::size_t>(current)].follow;
    if (follow >= 0) {
      const int q = pilotPosOf(table, follow);
      if (q >= 0 && q != current && eligible.has(q)) return settle(q);
    }
  }
  if (eligible.count == 1 && eligible.has(current)) return none(kReasonOnlyOnAir);

  const bool haveCurrent = current >= 0 && current < n;
  const int others = eligible.count - (eligible.has(current) ? 1 : 0);
  switch (settings.mode) {
    case kPilotForward: {
      int p = haveCurrent ? current : -1;
      for (int i = 0; i < n; ++i) {
        if (++p >= n) p = 0;
        if (p == current) break;
        if (eligible.has(p)) return settle(p);
      }
      break;
    }
    case kPilotBackward: {
      int p = haveCurrent ? current : n;
      for (int i = 0; i < n; ++i) {
        if (--p < 0) p = n - 1;
        if (p == current) break;
        if (eligible.has(p)) return settle(p);
      }
      break;
    }
    case kPilotPingPong: {
      const int start = haveCurrent ? current : (state.direction > 0 ? -1 : n);
      int p = pingPongStep(eligible, n, start, state.direction, false);
      if (p < 0) {
        r.direction = -state.direction;
        p = pingPongStep(eligible, n, start, r.direction, false);
      }
      return settle(p);
    }
    case kPilotRandom: {
      if (others <= 0) break;
      const std::uint32_t k = state.random.below(static_cast<std::uint32_t>(others));
      return settle(orderNth(eligible, current, k, [](int) { return false; }));
    }
    case kPilotShuffle: {
      const OrderPlayedSet played(state);
      int unplayed = 0;
      for (int p = eligible.first; p >= 0 && p <= eligible.last; ++p)
        if (p != current && eligible.has(p) && !played.contains(table.cards[static_cast<std::size_t>(p)].id))
          ++unplayed;
      const int pool = unplayed > 0 ? unplayed : others;
      if (pool <= 0) break;
      const std::uint32_t k = state.random.below(static_cast<std::uint32_t>(pool));
      return settle(orderNth(eligible, current, k, [&](int p) {
        return unplayed > 0 && played.contains(table.cards[static_cast<std::size_t>(p)].id);
      }));
    }
    case kPilotWeighted: {
      double sum = 0.0;
      for (int p = eligible.first; p <= eligible.last; ++p)
        if (p != current && eligible.has(p)) sum += orderWeight(table.cards[static_cast<std::size_t>(p)].weight);
      if (!(sum > 0.0)) return none(kReasonWeightless);
      double x = state.random.uniform() * sum;
      int remembered = -1;
      for (int p = eligible.first; p <= eligible.last; ++p) {
        if (p == current || !eligible.has(p)) continue;
        const double w = orderWeight(table.cards[static_cast<std::size_t>(p)].weight);
        if (w == 0.0) continue;
        if (x < w) return settle(p);
        x -= w;
        remembered = p;
      }
      return settle(remembered);
    }
    default: break;
  }
  return settle(-1);
}

PilotNext startPilot(const PilotSettings& settings, const PilotCards& table, const EligibleSet& eligible,
                     PilotState& state, int current, const ProgressClock& clock, std::uint64_t seed, int followPos) {
  state = PilotState{};
  state.random.seed(seed);
  if (eligible.has(current)) orderRemember(state, pilotIdAt(table, current));
  state.direction = current >= 0 && eligible.count > 0 && current >= eligible.last ? -1 : 1;
  state.eligibleAtPassStart = eligible.count;
  startDwell(settings, table, state, current, clock, false);
  return chooseNext(settings, table, eligible, state, current, followPos);
}

PilotNext advancePilot(const PilotSettings& settings, const PilotCards& table, const EligibleSet& eligible,
                       PilotState& state, int current, const ProgressClock& clock, int followPos) {
  const PilotNext chosen = state.next;
  const bool ours = chosen.position >= 0 && chosen.position == current;
  if (ours && chosen.ending) state.finished = true;
  if (state.passDone) {
    if (settings.mode == kPilotPingPong && ours && chosen.direction != state.direction)
      state.direction = chosen.direction;
  } else {
    ++state.takesInPass;
    bool passEnds = false;
    switch (settings.mode) {
      case kPilotForward: passEnds = eligible.count > 0 && current == eligible.last; break;
      case kPilotBackward: passEnds = eligible.count > 0 && current == eligible.first; break;
      case kPilotPingPong:
        if (ours && chosen.direction != state.direction) {
          ++state.turns;
          state.direction = chosen.direction;
        }
        passEnds = eligible.has(current) && state.turns > 0 &&
                   (state.direction <= 0 ? current <= eligible.first : current >= eligible.last);
        break;
      case kPilotShuffle: {
        if (eligible.has(current)) orderRemember(state, pilotIdAt(table, current));
        const OrderPlayedSet played(state);
        bool all = eligible.count > 0 && state.historyCount > 0;
        for (int p = eligible.first; all && p >= 0 && p <= eligible.last; ++p)
          if (eligible.has(p) && !played.contains(table.cards[static_cast<std::size_t>(p)].id)) all = false;
        passEnds = all;
        if (passEnds) state.historyCount = 0;
        break;
      }
      default: passEnds = state.takesInPass >= std::max(state.eligibleAtPassStart, 1); break;
    }
    if (passEnds) {
      ++state.passes;
      state.takesInPass = 0;
      state.eligibleAtPassStart = eligible.count;
      if (settings.mode == kPilotPingPong) state.turns = -1;
      if (settings.end == 1) state.passDone = true;
    }
  }
  startDwell(settings, table, state, current, clock, true);
  return chooseNext(settings, table, eligible, state, current, followPos);
}

void startDwell(const PilotSettings& settings, const PilotCards& table, PilotState& state, int current,
                const ProgressClock& clock, bool snap) {
  const double previousDue = state.due;
  state.current = current;
  state.dwellStartBeats = clock.position;
  state.dwellStartSeconds = clock.seconds;
  if (snap) {
    if (settings.timing == kPilotBars || settings.timing == kPilotBeats) {
      if (previousDue <= clock.position && clock.position - previousDue < 1.0) state.dwellStartBeats = previousDue;
    } else if (settings.timing == kPilotSeconds) {
      if (previousDue <= clock.seconds && clock.seconds - previousDue < 0.5) state.dwellStartSeconds = previousDue;
    }
  }
  state.jitterDraw = settings.jitter > 0.f ? 2.0 * state.random.uniform() - 1.0 : 0.0;
  state.due = dueMoment(settings, table, state);
}

double dueMoment(const PilotSettings& settings, const PilotCards& table, const PilotState& state) {
  double dwell = settings.dwell;
  if (state.current >= 0 && state.current < orderCount(table)) {
    const float own = table.cards[static_cast<std::size_t>(state.current)].dwell;
    if (own >= 0.f && std::isfinite(own)) dwell = own;
  }
  double d = (1.0 + static_cast<double>(settings.jitter) * state.jitterDraw) * dwell;
  if (!std::isfinite(d) || d < 0.0) d = 0.0;
  constexpr double kTolerance = 1e-6;
  switch (settings.timing) {
    case kPilotBars: {
      const double bars = std::max(std::round(d), 1.0);
      const double period = std::max(settings.phrase, 1) * 4.0;
      return std::ceil((state.dwellStartBeats + 4.0 * bars - kTolerance) / period) * period;
    }
    case kPilotBeats: return std::ceil(state.dwellStartBeats + std::max(std::round(d), 1.0) - kTolerance);
    case kPilotSeconds: return state.dwellStartSeconds + std::max(d, 0.25);
    default: return 0.0;
  }
}

DueReport dueReport(const PilotSettings& settings, const PilotState& state, const ProgressClock& clock,
                    const PilotGate& gate) {
  DueReport r;
  switch (settings.timing) {
    case kPilotBars:
    case kPilotBeats:
    case kPilotSeconds: {
      const bool beats = settings.timing != kPilotSeconds;
      const double now = beats ? clock.position : clock.seconds;
      const double start = beats ? state.dwellStartBeats : state.dwellStartSeconds;
      r.remaining = std::max(0.0, state.due - now);
      r.progress = state.due > start ? static_cast<float>(std::clamp((now - start) / (state.due - start), 0.0, 1.0))
                                     : 1.f;
      r.due = !gate.held && now >= state.due;
      r.window = settings.preRoll && std::max(static_cast<double>(settings.lead), 0.0) >= r.remaining;
      break;
    }
    case kPilotTrigger: r.window = settings.preRoll; break;
    case kPilotFollow:
      r.due = gate.followedTook;
      r.window = settings.preRoll && gate.followedRuns && gate.followedWindow;
      if (gate.followedRuns) {
        r.progress = std::clamp(gate.followedProgress, 0.f, 1.f);
        r.remaining = gate.followedRemaining;
      }
      break;
    default: break;
  }
  if (gate.nextRequest) r.due = true;
  return r;
}

float fadeSecondsForBeats(float beats, float bpm) {
  if (!(beats > 0.f) || !(bpm > 0.f)) return 0.f;
  return std::clamp(beats * 60.f / bpm, 0.f, 10.f);
}

}  // namespace ovrak::cards
