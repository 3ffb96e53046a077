#include "ovrak/dmx/UniverseTable.h"

#include <algorithm>
#include <cstring>
#include <bit>
#include <tuple>

namespace ovrak::dmx {

void UniverseTable::markDirty(const UniverseKey& key, OutputUniverse& output) {
  if (!output.dirty) dirtyKeys_.push_back(key);
  output.dirty = true;
}

void UniverseTable::markDirty(const UniverseKey& key) {
  if (auto it = outputs_.find(key); it != outputs_.end()) markDirty(key, it->second);
}

void UniverseTable::applyFrame(std::uint32_t client, const UniverseFrame& frame) {
  const UniverseKey key{frame.protocol, frame.universe};
  if (!frame.mask.any()) {
    auto it = outputs_.find(key);
    if (it != outputs_.end() && it->second.contributions.erase(client)) markDirty(key, it->second);
    return;
  }
  OutputUniverse& output = outputs_[key];
  Contribution& c = output.contributions[client];
  c.destination = frame.destination;
  c.interface = frame.interface;
  c.mask = frame.mask;
  c.values = frame.values;
  c.priority = frame.priority;
  markDirty(key, output);
}

void UniverseTable::removeClient(std::uint32_t client) {
  for (auto& [key, output] : outputs_)
    if (output.contributions.erase(client)) markDirty(key, output);
  for (auto it = desks_.begin(); it != desks_.end();) {
    if (it->second.owner == client) {
      markDirty(it->first);
      it = desks_.erase(it);
    } else {
      ++it;
    }
  }
}

void UniverseTable::setMerge(std::uint32_t client, const MergeSettings& settings) {
  const UniverseKey key{settings.protocol, settings.universe};
  auto [it, created] = desks_.try_emplace(key);
  DeskState& desk = it->second;
  desk.owner = client;
  if (!created && desk.settings == settings) return;
  desk.settings = settings;
  for (int c = 1; c <= kSlots; ++c) {
    std::uint8_t mode = settings.defaultMode;
    for (const MergeRange& r : settings.ranges)
      if (r.first <= c && c <= r.last) {
        mode = r.mode;
        break;
      }
    desk.modes[c - 1] = mode;
  }
  markDirty(key);
}

void UniverseTable::clearMerge(std::uint32_t client, std::uint8_t protocol, std::uint16_t universe) {
  const UniverseKey key{protocol, universe};
  auto it = desks_.find(key);
  if (it == desks_.end() || it->second.owner != client) return;
  desks_.erase(it);
  markDirty(key);
}

void UniverseTable::deskInput(std::uint8_t protocol, std::uint16_t universe, const std::uint8_t* slots, int count,
                              double now) {
  const UniverseKey key{protocol, universe};
  auto it = desks_.find(key);
  if (it == desks_.end()) return;
  DeskState& d = it->second;
  if (count <= 0) {
    if (d.active) {
      d.active = false;
      markDirty(key);
    }
    return;
  }
  const int n = std::min(count, kSlots);
  if (d.active) {
    bool any = false;
    for (int i = 0; i < kSlots; ++i) {
      const bool inNew = i < n, inOld = i < d.length;
      const bool changed = inNew != inOld || (inNew && d.values[i] != slots[i]);
      if (!changed) continue;
      any = true;
      if (inNew) d.changedAt[i] = now;
    }
    std::copy(slots, slots + n, d.values.begin());
    std::fill(d.values.begin() + n, d.values.end(), 0);
    d.length = static_cast<std::uint16_t>(n);
    d.lastSeen = now;
    if (!any) return;
  } else {
    std::copy(slots, slots + n, d.values.begin());
    std::fill(d.values.begin() + n, d.values.end(), 0);
    d.length = static_cast<std::uint16_t>(n);
    d.changedAt.fill(now);
    d.lastSeen = now;
    d.active = true;
  }
  markDirty(key);
}

std::vector<UniverseKey> UniverseTable::deskKeys() const {
  std::vector<UniverseKey> keys;
  keys.reserve(desks_.size());
  for (const auto& [key, desk] : desks_) keys.push_back(key);
  return keys;
}

const std::vector<ChannelConflict>& UniverseTable::update(double now) {
  for (auto& [key, desk] : desks_)
    if (desk.active && now - desk.settings.timeout > desk.lastSeen) {
      desk.active = false;
      markDirty(key);
    }
  ++updates_;
  published_.clear();
  bool did = false;
  bool conflictsMoved = false;
  std::sort(dirtyKeys_.begin(), dirtyKeys_.end());  // merged in key order
  for (const UniverseKey& key : dirtyKeys_) {
    auto it = outputs_.find(key);
    if (it == outputs_.end() || !it->second.dirty) continue;
    did = true;
    const bool hadConflicts = !it->second.conflicts.empty();
    if (it->second.contributions.empty()) {
      if (merged_.erase(key)) --perProtocol_[protocolSlot(key.protocol)];
      outputs_.erase(it);
      published_.push_back(key);
      ++changes_;
      conflictsMoved = conflictsMoved || hadConflicts;
      continue;
    }
    merge(key, it->second, now);
    conflictsMoved = conflictsMoved || hadConflicts || !it->second.conflicts.empty();
  }
  dirtyKeys_.clear();
  // Universes without conflicts before or after leave the concatenation as it was.
  did = did && conflictsMoved;
  if (did) {
    conflicts_.clear();
    for (const auto& [key, output] : outputs_)
      conflicts_.insert(conflicts_.end(), output.conflicts.begin(), output.conflicts.end());
  }
  return conflicts_;
}

void UniverseTable::merge(const UniverseKey& key, OutputUniverse& output, double now) {
  MergedUniverse& r = scratch_;
  r.values.fill(0);
  r.mask = {};
  r.destinations.clear();
  r.maxPriority = 0;
  output.conflicts.clear();
  for (auto c = output.contributions.begin(); c != output.contributions.end(); ++c) {
    const Contribution& C = c->second;
    if (C.mask.overlaps(r.mask)) {
      for (auto e = output.contributions.begin(); e != c; ++e) {
        for (int w = 0; w < 8; ++w) {
          std::uint64_t both = e->second.mask.words[w] & C.mask.words[w];
          while (both) {
            const int bit = std::countr_zero(both);
            both &= both - 1;
            output.conflicts.push_back({key, static_cast<std::uint16_t>(w * 64 + bit + 1), e->first, c->first});
          }
        }
      }
    }
    for (int w = 0; w < 8; ++w) {
      std::uint64_t bits = C.mask.words[w];
      if (bits == ~std::uint64_t{0}) {  // a whole word of channels: one block copy
        std::memcpy(r.values.data() + w * 64, C.values.data() + w * 64, 64);
        continue;
      }
      while (bits) {
        const int i = w * 64 + std::countr_zero(bits);
        bits &= bits - 1;
        r.values[i] = C.values[i];
      }
    }
    r.mask |= C.mask;
    r.destinations.emplace_back(C.destination, C.interface);
    r.maxPriority = std::max(r.maxPriority, C.priority);
  }
  std::sort(output.conflicts.begin(), output.conflicts.end(), [](const ChannelConflict& a, const ChannelConflict& b) {
    return std::tie(a.channel, a.firstClient, a.secondClient) < std::tie(b.channel, b.firstClient, b.secondClient);
  });
  if (auto d = desks_.find(key); d != desks_.end()) deskMerge(output, d->second, r, now);
  std::sort(r.destinations.begin(), r.destinations.end());
  r.destinations.erase(std::unique(r.destinations.begin(), r.destinations.end()), r.destinations.end());
  r.length = static_cast<std::uint16_t>(r.mask.highest());

  auto [pub, created] = merged_.try_emplace(key);
  MergedUniverse& p = pub->second;
  const bool same = !created && p.values == r.values && p.mask == r.mask && p.destinations == r.destinations &&
                    p.maxPriority == r.maxPriority && p.length == r.length;
  if (!same) {
    const std::uint64_t version = created ? 1 : p.version + 1;
    p.values = r.values;
    p.mask = r.mask;
    p.destinations = r.destinations;
    p.maxPriority = r.maxPriority;
    p.length = r.length;
    p.version = version;
    if (created) ++perProtocol_[protocolSlot(key.protocol)];
    published_.push_back(key);
    ++changes_;
  }
  output.dirty = false;
}

void UniverseTable::deskMerge(OutputUniverse& output, DeskState& d, MergedUniverse& r, double now) {
  for (auto& [id, c] : output.contributions) {
    if (!c.remembered) {
      c.changedAt.fill(now);
      c.remembered = true;
    } else {
      for (int i = 0; i < kSlots; ++i)
        if (c.mask.test(i) && (!c.previousMask.test(i) || c.previousValues[i] != c.values[i])) c.changedAt[i] = now;
    }
    c.previousMask = c.mask;
    c.previousValues = c.values;
  }
  const int L = d.active ? d.length : 0;
  for (int i = 0; i < kSlots; ++i) {
    if (i >= L && !r.mask.test(i)) continue;
    std::uint8_t value = 0;
    if (d.modes[i] == 0) {
      if (i < L) value = d.values[i];
      for (const auto& [id, c] : output.contributions)
        if (c.mask.test(i)) value = std::max(value, c.values[i]);
    } else {
      bool taken = false;
      double at = 0;
      if (i < L) {
        value = d.values[i];
        at = d.changedAt[i];
        taken = true;
      }
      for (const auto& [id, c] : output.contributions)
        if (c.mask.test(i) && (!taken || c.changedAt[i] >= at)) {
          value = c.values[i];
          at = c.changedAt[i];
          taken = true;
        }
    }
    r.values[i] = value;
    if (i < L) r.mask.set(i);
  }
}

}  // namespace ovrak::dmx
