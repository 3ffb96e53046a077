#pragma once
// Live signal samples on their way from the engine's parts to the windows:
// the engine's per-frame journal, rings of the newest samples per path, and
// the application's feed that hands new samples of requested subtrees over
// by path text. Samples cross threads only inside the engine's frame report
// and the user interface's snapshot; nothing here locks.
#include <array>
#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "ovrak/Keys.h"

namespace ovrak {

class StateTree;

// The zero sample (time 0, value 0) stands for "no sample".
struct SignalSample {
  double time = 0.0;  // engine clock, seconds
  float value = 0.f;
  friend bool operator==(const SignalSample&, const SignalSample&) = default;
};

// The newest samples of one path. Owned by its store's thread.
struct SignalRing {
  static constexpr int kCapacity = 1024;

  std::array<SignalSample, kCapacity> samples{};
  std::int32_t head = 0;    // slot of the next sample
  std::int32_t count = 0;   // samples held
  std::uint64_t total = 0;  // samples ever appended

  // Overwrites the oldest sample once full.
  void append(SignalSample s);
  SignalSample latest() const;
  // The i-th held sample counted from the oldest, or the zero sample.
  SignalSample at(int i) const;
  // Samples appended after `t` samples, oldest first.
  std::vector<SignalSample> since(std::uint64_t t) const;
  // Same, appended to `out` (which keeps its capacity across calls).
  void sinceInto(std::uint64_t t, std::vector<SignalSample>& out) const;
};

// The engine's batch of samples of one frame: at most the newest 32 of each
// path. Engine thread.
class SignalJournal {
 public:
  static constexpr int kPerKeyCap = 32;

  struct Entry {
    PathId key;
    double time = 0.0;
    float value = 0.f;
  };

  // Key 0 (the root) is ignored.
  void record(PathId key, float value, double time);
  // Keeps the buffers for the next frame.
  void clear();

  const std::vector<Entry>& entries() const { return entries_; }

 private:
  std::vector<Entry> entries_;
  std::vector<std::uint8_t> perKey_;  // entries of each key in this batch
};

// How engine parts publish signal values: the value goes into the engine's
// tree (when the property exists) and into the frame's journal. Engine thread.
class SignalSink {
 public:
  SignalSink() = default;
  // None owned; `clock` is the engine clock in seconds (null reads as 0).
  SignalSink(StateTree* tree, SignalJournal* journal, const double* clock)
      : tree(tree), journal(journal), clock(clock) {}

  void publishAt(PathView path, float value, double time);
  // At the engine clock's current time.
  void publish(PathView path, float value);

  StateTree* tree = nullptr;
  SignalJournal* journal = nullptr;
  const double* clock = nullptr;
};

// What the windows read.
class SignalRings {
 public:
  virtual ~SignalRings() = default;
  // The ring of a path, or null; never adds the path.
  virtual const SignalRing* find(PathView path) const = 0;
};

// Samples of one path handed over by its text form, oldest first.
struct SignalBatch {
  std::string path;
  std::vector<SignalSample> samples;
};

// PathId -> ring of the newest 1024 samples; a ring appears with the first
// sample of its path and lives as long as the store. Owned by one thread
// (the application's store by the app thread, the interface's by the main thread).
class SignalRingStore final : public SignalRings {
 public:
  using Map = std::unordered_map<std::uint32_t, SignalRing>;

  void push(const SignalJournal& journal) { push(std::span<const SignalJournal::Entry>(journal.entries())); }
  void push(std::span<const SignalJournal::Entry> entries);
  // Batches whose path text was never interned are skipped; adds no keys or paths.
  void pushText(const std::vector<SignalBatch>& batches);
  // Brings the ring of `path` up to `source`, a copy of a ring that only
  // grows: appends what it gained since; a ring that went back is copied whole.
  void follow(PathView path, const SignalRing& source);

  const SignalRing* find(PathView path) const override;
  const SignalRing* find(PathId id) const;
  const Map& rings() const { return rings_; }

 private:
  struct TextHash {
    using is_transparent = void;
    std::size_t operator()(std::string_view s) const { return std::hash<std::string_view>{}(s); }
  };

  SignalRing& ringOf(PathId id);

  Map rings_;
  std::vector<SignalSample> gained_;  // follow's, kept warm
  // Resolved path texts, so warm text pushes neither split nor allocate.
  std::unordered_map<std::string, SignalRing*, TextHash, std::equal_to<>> byText_;
};

// The application's cursor over its store: at each publish it picks the new
// samples of the subtrees the user interface asked for. App thread.
class SignalFeed {
 public:
  // Replaces the requested subtrees.
  void setPrefixes(std::vector<Path> prefixes) { prefixes_ = std::move(prefixes); }
  const std::vector<Path>& prefixes() const { return prefixes_; }

  std::vector<SignalBatch> poll(const SignalRingStore& store);
  // Same into `out`, reusing its batches' buffers (a recycled snapshot's list).
  void poll(const SignalRingStore& store, std::vector<SignalBatch>& out);

  // The ring total already handed over for a path (0 when not yet seen).
  std::uint64_t cursor(PathId id) const;

 private:
  bool wanted(PathView path) const;

  std::vector<Path> prefixes_;
  std::unordered_map<std::uint32_t, std::uint64_t> cursors_;
  std::vector<SignalBatch> spare_;  // batches trimmed off `out`, buffers kept
};

}  // namespace ovrak
