#include "ovrak/Signals.h"

#include <algorithm>
#include <optional>

#include "ovrak/StateTree.h"

namespace ovrak {

// ---- SignalRing ----

void SignalRing::append(SignalSample s) {
  samples[static_cast<std::size_t>(head)] = s;
  head = (head + 1) % kCapacity;
  if (count < kCapacity) ++count;
  ++total;
}

SignalSample SignalRing::latest() const {
  if (count == 0) return {};
  return samples[static_cast<std::size_t>((head + kCapacity - 1) % kCapacity)];
}

SignalSample SignalRing::at(int i) const {
  if (i < 0 || i >= count) return {};
  const int start = count == kCapacity ? head : 0;
  return samples[static_cast<std::size_t>((start + i) % kCapacity)];
}

void SignalRing::sinceInto(std::uint64_t t, std::vector<SignalSample>& out) const {
  if (t >= total) return;
  const int n = static_cast<int>(std::min<std::uint64_t>(static_cast<std::uint64_t>(count), total - t));
  for (int i = count - n; i < count; ++i) out.push_back(at(i));
}

std::vector<SignalSample> SignalRing::since(std::uint64_t t) const {
  std::vector<SignalSample> out;
  sinceInto(t, out);
  return out;
}

// ---- SignalJournal ----

void SignalJournal::record(PathId key, float value, double time) {
  if (!key) return;
  if (key.value >= perKey_.size()) perKey_.resize(static_cast<std::size_t>(key.value) + 1, 0);
  std::uint8_t& n = perKey_[key.value];
  if (n < kPerKeyCap) {
    ++n;
  } else {
    // Keep the newest 32: drop this key's oldest entry, keeping the others in order.
    auto oldest = std::find_if(entries_.begin(), entries_.end(), [key](const Entry& e) { return e.key == key; });
    if (oldest != entries_.end()) entries_.erase(oldest);
  }
  entries_.push_back({key, time, value});
}

void SignalJournal::clear() {
  // Only keys with entries can have a count above 0.
  for (const Entry& e : entries_) perKey_[e.key.value] = 0;
  entries_.clear();
}

// ---- SignalSink ----

void SignalSink::publishAt(PathView path, float value, double time) {
  if (tree) tree->setFloat(path, value);
  if (journal) journal->record(PathId::of(path), value, time);
}

void SignalSink::publish(PathView path, float value) { publishAt(path, value, clock ? *clock : 0.0); }

// ---- SignalRingStore ----

SignalRing& SignalRingStore::ringOf(PathId id) { return rings_[id.value]; }

void SignalRingStore::push(std::span<const SignalJournal::Entry> entries) {
  // Entries of one key usually come in runs; skip the lookup within a run.
  SignalRing* ring = nullptr;
  PathId last;
  for (const SignalJournal::Entry& e : entries) {
    if (!ring || !(e.key == last)) {
      ring = &ringOf(e.key);
      last = e.key;
    }
    ring->append({e.time, e.value});
  }
}

void SignalRingStore::pushText(const std::vector<SignalBatch>& batches) {
  for (const SignalBatch& b : batches) {
    SignalRing* ring = nullptr;
    auto it = byText_.find(std::string_view(b.path));
    if (it != byText_.end()) {
      ring = it->second;
    } else {
      const std::optional<PathId> id = PathId::findText(b.path);
      if (!id) continue;
      ring = &ringOf(*id);
      byText_.emplace(b.path, ring);
    }
    for (const SignalSample& s : b.samples) ring->append(s);
  }
}

void SignalRingStore::follow(PathView path, const SignalRing& source) {
  SignalRing& ring = ringOf(PathId::of(path));
  if (ring.total == source.total) return;
  if (ring.total > source.total || source.total - ring.total > std::uint64_t(SignalRing::kCapacity)) {
    ring = source;
    return;
  }
  gained_.clear();
  source.sinceInto(ring.total, gained_);
  for (const SignalSample& s : gained_) ring.append(s);
  ring.total = source.total;
}

const SignalRing* SignalRingStore::find(PathId id) const {
  auto it = rings_.find(id.value);
  return it == rings_.end() ? nullptr : &it->second;
}

const SignalRing* SignalRingStore::find(PathView path) const {
  const std::optional<PathId> id = PathId::find(path);
  return id ? find(*id) : nullptr;
}

// ---- SignalFeed ----

bool SignalFeed::wanted(PathView path) const {
  for (const Path& prefix : prefixes_) {
    if (prefix.size() > path.size()) continue;
    if (std::equal(prefix.begin(), prefix.end(), path.begin())) return true;
  }
  return false;
}

std::uint64_t SignalFeed::cursor(PathId id) const {
  auto it = cursors_.find(id.value);
  return it == cursors_.end() ? 0 : it->second;
}

void SignalFeed::poll(const SignalRingStore& store, std::vector<SignalBatch>& out) {
  std::size_t used = 0;
  if (!prefixes_.empty()) {
    for (const auto& [key, ring] : store.rings()) {
      std::uint64_t& c = cursors_[key];
      if (ring.total == c) continue;
      const PathId id(key);
      const std::uint64_t from = c;
      c = ring.total;
      if (!wanted(PathId::entry(id).segs)) continue;  // these samples are never handed over
      if (used == out.size()) {
        if (spare_.empty()) {
          out.emplace_back();
        } else {
          out.push_back(std::move(spare_.back()));
          spare_.pop_back();
        }
      }
      SignalBatch& b = out[used];
      b.path.assign(PathId::text(id));
      b.samples.clear();
      ring.sinceInto(from, b.samples);
      if (!b.samples.empty()) ++used;
    }
  }
  // Park surplus batches with their buffers for a later, larger poll.
  while (out.size() > used) {
    spare_.push_back(std::move(out.back()));
    out.pop_back();
  }
}

std::vector<SignalBatch> SignalFeed::poll(const SignalRingStore& store) {
  std::vector<SignalBatch> out;
  poll(store, out);
  return out;
}

}  // namespace ovrak
