#include "ovrak/dmx/SendScheduler.h"

#include <algorithm>
#include <cstring>
#include <limits>

#include "ovrak/dmx/UniverseTable.h"

namespace ovrak::dmx {

void SendScheduler::setTiming(const std::string& destination, const std::string& interface, std::uint8_t protocol,
                              const SendTiming& timing) {
  timings_[TimingKey{protocol, destination, interface}] = timing;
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
  // Nothing published or removed since the last refresh: every output stands.
  if (table.changes() == seenChanges_) return;
  seenChanges_ = table.changes();
  for (auto& [key, out] : outputs_) out.present = false;
  for (const auto& [ukey, merged] : table.merged()) {
    for (const auto& [destination, interface] : merged.destinations) {
      probe_.destination = destination;
      probe_.interface = interface;
      probe_.protocol = ukey.protocol;
      probe_.universe = ukey.universe;
      auto it = outputs_.find(probe_);
      const bool created = it == outputs_.end();
      if (created) it = outputs_.emplace(probe_, Output{}).first;
      Output& out = it->second;
      out.present = true;
      if (created || !out.active || out.version != merged.version) {
        out.values = merged.values;
        out.length = merged.length;
        out.priority = merged.maxPriority;
        out.version = merged.version;
        out.active = true;
      }
    }
  }
  for (auto& [key, out] : outputs_)
    if (!out.present) out.active = false;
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
  constexpr double kInf = std::numeric_limits<double>::infinity();
  for (auto it = outputs_.begin(); it != outputs_.end();) {
    const OutputKey& key = it->first;
    Output& out = it->second;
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
      it = outputs_.erase(it);
      continue;
    }
    int L;
    if (t.fullUniverse) {
      L = kSlots;
    } else {
      const int c = std::clamp(out.length, 0, kSlots);
      if (t.evenLength)
        L = c < 2 ? 2 : c + (c % 2);
      else
        L = c < 1 ? 1 : c;
    }
    const double interval = t.maxRate > 0 ? std::max(t.minInterval, 1.0 / t.maxRate) : t.minInterval;
    // Neither a changed nor an unchanged frame can be due yet: skip the comparison.
    if (out.sentBefore && now < out.lastSend + interval && (t.keepAlive <= 0 || now < out.lastSend + t.keepAlive)) {
      ++it;
      continue;
    }
    const bool unchanged = L == out.lastSentLength &&
                           std::memcmp(out.values.data(), out.lastSentValues.data(), static_cast<std::size_t>(L)) == 0;
    double due;
    if (!out.sentBefore)
      due = -kInf;
    else if (unchanged)
      due = t.keepAlive > 0 ? out.lastSend + t.keepAlive : kInf;
    else
      due = out.lastSend + interval;
    if (now < due) {
      ++it;
      continue;
    }
    if (t.burstLimit > 0) {
      Burst& b = bursts_[TimingKey{key.protocol, key.destination, key.interface}];
      if (b.windowStart < 0 || now >= b.windowStart + t.burstWindow) {
        b.windowStart = now;
        b.count = 0;
      }
      if (b.count >= t.burstLimit) {
        ++it;
        continue;
      }
      ++b.count;
    }
    SendRecord& r = append(records, SendRecord::kData, key);
    r.values = out.values;
    r.length = static_cast<std::uint16_t>(L);
    r.sequence = t.sequence ? nextSequence(key.protocol, key.universe) : 0;
    r.priority = out.priority;
    r.syncAddress = syncAddress;
    const bool changedSend = out.sentBefore && !unchanged;
    out.lastSentValues = out.values;
    out.lastSentLength = static_cast<std::uint16_t>(L);
    // A changed frame keeps the cadence of its due time, so the loop's
    // 1 ms granularity does not drag 44 Hz down to 43.
    out.lastSend = changedSend ? std::max(now - std::min(interval * 0.25, 0.002), due) : now;
    out.sentBefore = true;
    if (t.sync) {
      TimingKey tk{key.protocol, key.destination, key.interface};
      if (std::find(syncList_.begin(), syncList_.end(), tk) == syncList_.end()) syncList_.push_back(std::move(tk));
    }
    ++it;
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

}  // namespace ovrak::dmx
