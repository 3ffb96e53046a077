// Edits of the rig document that several commands share: patching whole
// fixtures, universe shifts, port swaps and the range rewrites of split and join.
#include <algorithm>
#include <limits>

#include "ovrak/led/Geometry.h"
#include "ovrak/led/Patch.h"
#include "ovrak/led/Rig.h"

namespace zorp::led {

namespace {

std::pair<std::int64_t, std::int64_t> reUniverseLimits(std::uint8_t protocol) {
  if (protocol == kProtocolSacn) return {1, 63999};
  if (protocol == kProtocolArtnet) return {0, 32767};
  return {0, 1073741823};
}

// Narrows [lo, hi] so that u moved by it stays in the protocol's range; never past 0.
void reClamp(std::int64_t& lo, std::int64_t& hi, std::int64_t u, std::uint8_t protocol) {
  const auto [low, high] = reUniverseLimits(protocol);
  hi = std::min(hi, std::max<std::int64_t>(high - u, 0));
  lo = std::max(lo, std::min<std::int64_t>(low - u, 0));
}

template <class Fn>
void reEachRangeList(Rig& rig, Fn&& fn) {
  for (Chain& c : rig.chains) fn(c.ranges);
  for (Group& g : rig.groups) fn(g.members);
}

}  // namespace

void Rig::dropEmptyChains() {
  std::erase_if(chains, [](const Chain& c) { return c.ranges.empty(); });
}

void Rig::patchFixture(std::int32_t fixtureId, std::int32_t controllerId, std::int32_t port) {
  for (Chain& c : chains)
    std::erase_if(c.ranges, [&](const FixtureRange& r) { return r.fixture == fixtureId; });
  dropEmptyChains();
  for (auto it = chains.rbegin(); it != chains.rend(); ++it) {
    if (it->controller == controllerId && it->port == port) {
      it->ranges.push_back({fixtureId, 0, -1});
      return;
    }
  }
  Chain c;
  c.controller = controllerId;
  c.port = port;
  c.ranges.push_back({fixtureId, 0, -1});
  chains.push_back(std::move(c));
}

std::int32_t Rig::pixelCount(const Library& library) const {
  std::int64_t total = 0;
  for (const Fixture& f : fixtures)
    if (const Model* m = modelOf(library, f)) total += modelPixelCount(*m);
  return static_cast<std::int32_t>(std::min<std::int64_t>(total, std::numeric_limits<std::int32_t>::max()));
}

std::int32_t Rig::nextFixtureId() const {
  std::int32_t top = 0;
  for (const Fixture& f : fixtures) top = std::max(top, f.id);
  return top + 1;
}

std::int32_t Rig::nextGroupId() const {
  std::int32_t top = 0;
  for (const Group& g : groups) top = std::max(top, g.id);
  return top + 1;
}

std::int32_t Rig::shiftControllerUniverses(const Library& library, std::int32_t controllerId, std::int32_t shift) {
  Controller* c = nullptr;
  for (Controller& x : controllers)
    if (x.id == controllerId) c = &x;
  if (!c) return 0;
  const Profile profile = led_ent::effectiveProfile(*c, library).profile;
  const int portCount = static_cast<int>(c->ports.size());
  std::vector<std::int64_t> present(c->ports.size());
  std::int64_t lo = std::numeric_limits<std::int64_t>::min(), hi = std::numeric_limits<std::int64_t>::max();
  for (int a = 0; a < portCount; ++a) {
    const Port& p = c->ports[static_cast<std::size_t>(a)];
    present[static_cast<std::size_t>(a)] = p.universe >= 0 ? p.universe : c->portUniverse(profile, a);
    reClamp(lo, hi, present[static_cast<std::size_t>(a)], p.protocol);
  }
  for (const Chain& ch : chains)
    if (ch.controller == controllerId && ch.start.universe >= 0 && ch.port >= 0 && ch.port < portCount)
      reClamp(lo, hi, ch.start.universe, c->ports[static_cast<std::size_t>(ch.port)].protocol);
  const std::int64_t d = std::clamp<std::int64_t>(shift, lo, hi);
  if (d == 0) return 0;
  for (int a = 0; a < portCount; ++a) {
    Port& p = c->ports[static_cast<std::size_t>(a)];
    if (p.universe >= 0 || a == 0) p.universe = static_cast<std::int32_t>(present[static_cast<std::size_t>(a)] + d);
  }
  for (Chain& ch : chains)
    if (ch.controller == controllerId && ch.start.universe >= 0)
      ch.start.universe = static_cast<std::int32_t>(ch.start.universe + d);
  return static_cast<std::int32_t>(d);
}

void Rig::swapChainPorts(std::int32_t controllerId, std::int32_t a, std::int32_t b) {
  if (a == b) return;
  for (Chain& c : chains) {
    if (c.controller != controllerId) continue;
    if (c.port == a) c.port = b;
    else if (c.port == b) c.port = a;
  }
}

void Rig::splitFixtureRanges(std::int32_t id, std::int32_t count, std::int32_t at, std::int32_t newId) {
  reEachRangeList(*this, [&](std::vector<FixtureRange>& list) {
    std::vector<FixtureRange> out;
    out.reserve(list.size() + 1);
    for (const FixtureRange& r : list) {
      if (r.fixture != id) {
        out.push_back(r);
        continue;
      }
      const std::int32_t b = r.to == -1 ? count : r.to;
      const std::int32_t end = std::min(at, b);
      if (end > r.from) out.push_back({id, r.from, end});
      const std::int32_t start = std::max(r.from, at);
      if (b > start) out.push_back({newId, start - at, b - at});
    }
    list = std::move(out);
  });
}

void Rig::joinFixtureRanges(std::int32_t kept, std::int32_t keptCount, std::int32_t merged) {
  reEachRangeList(*this, [&](std::vector<FixtureRange>& list) {
    for (FixtureRange& r : list) {
      if (r.fixture == kept && r.to == -1) {
        r.to = keptCount;
      } else if (r.fixture == merged) {
        r.fixture = kept;
        r.from += keptCount;
        if (r.to != -1) r.to += keptCount;
      }
    }
  });
}

}  // namespace zorp::led
