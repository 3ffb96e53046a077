#include "ovrak/dmx/SendScheduler.h"

#include <algorithm>
#include <cstring>
#include <limits>

#include "ovrak/dmx/UniverseTable.h"

namespace ovrak::dmx {

void SendScheduler::setTiming(const std::string& destination, const std::string& interface, std::uint8_t protocol,
                              const SendTiming& timing) {
  timings_[TimingKey{protocol, destination, interface}] = timing;
  // Lengths and rates may have moved: every output decides afresh.
  for (auto& [key, out] : outputs_) {
    out.pendingChange = true;
    setWake(out, -std::numeric_limits<double>::infinity());
  }
}

SendTiming SendScheduler::timingFor(std::uint8_t protocol, const std::string& destination,
                                    const std::string& interface) const {
  if (timings_.empty()) return defaultSendTiming(protocol);
  auto it = timings_.find(TimingKey{protocol, destination, interface});
  return it == timings_.end() ? defaultSendTiming(protocol) : it->second;
}

std::uint8_t SendScheduler::nextSequence(std::uint8_t protocol, std::uint16_t universe) {
  std::uint8_t& counter = sequences_[{protocol, universe}];
  counter = static_cast<std::uint8_t>(counter % 255 + 1);
  return counter;
}

std::uint8_t SendScheduler::peekSequence(std::uint8_t protocol, std::uint16_t universe) const {
  auto it = sequences_.find({protocol, universe});
  const int counter = it == sequences_.end() ? 0 : it->second;
  return static_cast<std::uint8_t>(counter % 255 + 1);
}

void SendScheduler::refresh(const UniverseTable& table) {
  if (reindex_) reindex();
  // Nothing published or removed since the last refresh: every output stands.
  if (table.changes() == seenChanges_) {
    seenUpdates_ = table.updates();
    return;
  }
  seenChanges_ = table.changes();
  if (table.updates() == seenUpdates_ + 1) {
    // Saw the update before this one: only what it published can have moved.
    for (const UniverseKey& key : table.lastPublished()) refreshUniverse(table, key);
  } else {
    for (auto& [key, out] : outputs_) out.present = false;
    for (const auto& [ukey, merged] : table.merged()) refreshUniverse(table, ukey);
    for (auto& [key, out] : outputs_)
      if (!out.present && out.active) {
        out.active = false;
        setWake(out, -std::numeric_limits<double>::infinity());
      }
  }
  seenUpdates_ = table.updates();
  if (reindex_) reindex();
}

void SendScheduler::refreshUniverse(const UniverseTable& table, const UniverseKey& ukey) {
  constexpr double kNow = -std::numeric_limits<double>::infinity();
  const auto held = std::equal_range(byUniverse_.begin(), byUniverse_.end(), std::pair<UniverseKey, Output*>{ukey, nullptr},
                                     [](const auto& a, const auto& b) { return a.first < b.first; });
  for (auto h = held.first; h != held.second; ++h) h->second->present = false;
  if (auto m = table.merged().find(ukey); m != table.merged().end()) {
    const MergedUniverse& merged = m->second;
    for (const auto& [destination, interface] : merged.destinations) {
      // A universe has a destination or two: look among its own outputs first.
      Output* found = nullptr;
      for (auto h = held.first; h != held.second && !found; ++h)
        if (h->second->key.destination == destination && h->second->key.interface == interface) found = h->second;
      const bool created = !found;
      if (created) {
        probe_.destination = destination;
        probe_.interface = interface;
        probe_.protocol = ukey.protocol;
        probe_.universe = ukey.universe;
        auto it = outputs_.try_emplace(probe_).first;
        it->second.key = probe_;
        found = &it->second;
        reindex_ = true;
      }
      Output& out = *found;
      out.present = true;
      if (created || !out.active || out.version != merged.version) {
        if (!created && out.active && out.sentBefore && out.pendingChange && !out.owed &&
            out.values != out.lastSentValues) {
          out.owedValues = out.values;
          out.owedLength = out.length;
          out.owedPriority = out.priority;
          out.owed = true;
        }
        out.values = merged.values;
        out.length = merged.length;
        out.priority = merged.maxPriority;
        out.version = merged.version;
        out.active = true;
        out.pendingChange = true;
        setWake(out, kNow);
      }
    }
  }
  for (auto h = held.first; h != held.second; ++h) {
    Output& out = *h->second;
    if (!out.present && out.active) {
      out.active = false;
      setWake(out, kNow);
    }
  }
}

void SendScheduler::setWake(Output& out, double wake) {
  out.wake = wake;
  if (!reindex_) wakes_[out.index] = wake;
}

void SendScheduler::reindex() {
  order_.clear();
  wakes_.clear();
  byUniverse_.clear();
  for (auto& [key, out] : outputs_) {
    out.index = order_.size();
    order_.push_back(&out);
    wakes_.push_back(out.wake);
    byUniverse_.emplace_back(UniverseKey{key.protocol, key.universe}, &out);
  }
  std::sort(byUniverse_.begin(), byUniverse_.end());
  reindex_ = false;
}

SendRecord& SendScheduler::append(std::vector<SendRecord>& records, std::uint8_t kind, const OutputKey& key) {
  SendRecord& r = records.emplace_back();
  r.kind = kind;
  r.protocol = key.protocol;
  r.universe = key.universe;
  r.destination = key.destination;
  r.interface = key.interface;
  return r;
}

void SendScheduler::plan(double now, std::vector<SendRecord>& records) {
  records.clear();
  syncList_.clear();
  if (reindex_) reindex();
  // Only outputs whose wake time has come have anything to decide.
  for (std::size_t i = 0; i < wakes_.size(); ++i) {
    if (wakes_[i] > now) continue;
    Output& out = *order_[i];
    if (!visit(out, now, records)) erased_.push_back(&out);
  }
  if (!erased_.empty()) {
    for (const Output* out : erased_) {
      probe_ = out->key;  // the key must outlive the node it names
      outputs_.erase(probe_);
    }
    erased_.clear();
    reindex();
  }
  for (const TimingKey& tk : syncList_) {
    SendRecord& r = records.emplace_back();
    r.kind = SendRecord::kSync;
    r.protocol = tk.protocol;
    r.destination = tk.destination;
    r.interface = tk.interface;
    r.syncAddress = timingFor(tk.protocol, tk.destination, tk.interface).syncAddress;
  }
}

bool SendScheduler::visit(Output& out, double now, std::vector<SendRecord>& records) {
  constexpr double kInf = std::numeric_limits<double>::infinity();
  const OutputKey& key = out.key;
  const SendTiming t = timingFor(key.protocol, key.destination, key.interface);
  const std::uint16_t syncAddress = t.sync ? t.syncAddress : 0;
  if (!out.active) {
    if (out.sentBefore && t.blankOnStop) {
      SendRecord& r = append(records, SendRecord::kBlank, key);
      r.length = out.lastSentLength;
      r.sequence = t.sequence ? nextSequence(key.protocol, key.universe) : 0;
      r.priority = out.priority;
      r.syncAddress = syncAddress;
    }
    SendRecord& s = append(records, SendRecord::kStop, key);
    s.values = out.lastSentValues;
    s.length = out.lastSentLength;
    s.sequence = t.sequence ? peekSequence(key.protocol, key.universe) : 0;
    s.priority = out.priority;
    s.syncAddress = syncAddress;
    return false;
  }
  const auto slotCount = [&t](int length) {
    if (t.fullUniverse) return int{kSlots};
    const int c = std::clamp(length, 0, kSlots);
    if (t.evenLength) return c < 2 ? 2 : c + (c % 2);
    return c < 1 ? 1 : c;
  };
  const int L = slotCount(out.length);
  const double interval = t.maxRate > 0 ? std::max(t.minInterval, 1.0 / t.maxRate) : t.minInterval;
  if (out.owed) {
    // It may go up to a whole interval early; later than that, the rate cap
    // merges it into the newer frame.
    out.owed = false;
    if (now >= out.cadence && burstAllows(key, t, now)) {
      sendData(out, t, out.owedValues, slotCount(out.owedLength), out.owedPriority, records);
      out.cadence = std::max(now, out.cadence + interval);
      out.lastSend = now;
    }
  }
  const double keepAliveAt = t.keepAlive > 0 ? out.lastSend + t.keepAlive : kInf;
  // A changed frame may go up to half an interval early, so a source ticking at
  // the capped rate with some jitter keeps every frame; the cadence still moves
  // by whole intervals, so the long-run rate stays at most 1/interval.
  const double changeAt = out.cadence + interval * 0.5;
  // Neither a changed nor an unchanged frame can be due yet: skip the comparison.
  if (out.sentBefore && now < changeAt && now < keepAliveAt) {
    setWake(out, out.pendingChange ? std::min(changeAt, keepAliveAt) : keepAliveAt);
    return true;
  }
  const bool unchanged =
      !out.pendingChange ||
      (L == out.lastSentLength &&
       std::memcmp(out.values.data(), out.lastSentValues.data(), static_cast<std::size_t>(L)) == 0);
  if (unchanged) out.pendingChange = false;
  double due;
  if (!out.sentBefore)
    due = -kInf;
  else if (unchanged)
    due = keepAliveAt;
  else
    due = changeAt;
  if (now < due) {
    setWake(out, due);
    return true;
  }
  if (!burstAllows(key, t, now)) {
    setWake(out, bursts_[TimingKey{key.protocol, key.destination, key.interface}].windowStart +
                     t.burstWindow);  // nothing reopens the window sooner
    return true;
  }
  const bool changedSend = out.sentBefore && !unchanged;
  sendData(out, t, out.values, L, out.priority, records);
  // The cadence never falls behind the clock (no credit saved while idle) and
  // never runs ahead of a frame sent on time.
  out.cadence = changedSend ? std::max(now, out.cadence + interval) : now;
  out.lastSend = now;
  out.sentBefore = true;
  out.pendingChange = false;
  setWake(out, t.keepAlive > 0 ? out.lastSend + t.keepAlive : kInf);
  return true;
}

bool SendScheduler::burstAllows(const OutputKey& key, const SendTiming& t, double now) {
  if (t.burstLimit <= 0) return true;
  Burst& b = bursts_[TimingKey{key.protocol, key.destination, key.interface}];
  if (b.windowStart < 0 || now >= b.windowStart + t.burstWindow) {
    b.windowStart = now;
    b.count = 0;
  }
  if (b.count >= t.burstLimit) return false;
  ++b.count;
  return true;
}

void SendScheduler::sendData(Output& out, const SendTiming& t, const Slots& values, int length, std::uint8_t priority,
                             std::vector<SendRecord>& records) {
  const OutputKey& key = out.key;
  SendRecord& r = append(records, SendRecord::kData, key);
  r.values = values;
  r.length = static_cast<std::uint16_t>(length);
  r.sequence = t.sequence ? nextSequence(key.protocol, key.universe) : 0;
  r.priority = priority;
  r.syncAddress = t.sync ? t.syncAddress : 0;
  out.lastSentValues = values;
  out.lastSentLength = static_cast<std::uint16_t>(length);
  if (t.sync) {
    TimingKey tk{key.protocol, key.destination, key.interface};
    if (std::find(syncList_.begin(), syncList_.end(), tk) == syncList_.end()) syncList_.push_back(std::move(tk));
  }
}

}  // namespace ovrak::dmx
