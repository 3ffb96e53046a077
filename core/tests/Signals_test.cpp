#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <map>
#include <mutex>
#include <set>
#include <thread>

#include "ovrak/Signals.h"
#include "ovrak/StateTree.h"
#include "TestPaths.h"

using namespace ovrak;

namespace {
using ovrak::testing::P;
using ovrak::testing::Id;

SignalSample S(int i) { return {i * 0.01, static_cast<float>(i)}; }

// Batches by path text (the store's iteration order is unspecified).
std::map<std::string, std::vector<SignalSample>> byPath(const std::vector<SignalBatch>& batches) {
  std::map<std::string, std::vector<SignalSample>> m;
  for (const SignalBatch& b : batches) {
    EXPECT_FALSE(m.count(b.path)) << "two batches for " << b.path;
    m[b.path] = b.samples;
  }
  return m;
}

std::vector<float> values(const std::vector<SignalSample>& s) {
  std::vector<float> v;
  for (const SignalSample& x : s) v.push_back(x.value);
  return v;
}

std::vector<float> range(int from, int to) {  // [from, to)
  std::vector<float> v;
  for (int i = from; i < to; ++i) v.push_back(static_cast<float>(i));
  return v;
}

void appendN(SignalRingStore& store, PathId id, int from, int to) {
  SignalJournal j;
  for (int i = from; i < to; ++i) {
    j.record(id, static_cast<float>(i), i * 0.01);
    if (j.entries().size() == SignalJournal::kPerKeyCap) {
      store.push(j);
      j.clear();
    }
  }
  store.push(j);
}
}  // namespace

// ---- rings ----

TEST(SignalRing, EmptyAndOutOfRangeReadsGiveTheZeroSample) {
  SignalRing r;
  EXPECT_EQ(r.latest(), SignalSample{});
  EXPECT_EQ(r.at(0), SignalSample{});
  EXPECT_TRUE(r.since(0).empty());
  r.append(S(1));
  r.append(S(2));
  EXPECT_EQ(r.at(-1), SignalSample{});
  EXPECT_EQ(r.at(2), SignalSample{});
  EXPECT_EQ(r.at(0), S(1));
  EXPECT_EQ(r.latest(), S(2));
}

TEST(SignalRing, WrapsAt1024KeepingTheNewest) {
  struct Case {
    int appends;
    int count;
    int oldest;  // value of at(0)
    int head;
  };
  for (const Case c : {Case{1023, 1023, 1, 1023}, Case{1024, 1024, 1, 0}, Case{1025, 1024, 2, 1},
                       Case{1500, 1024, 477, 476}, Case{2048, 1024, 1025, 0}, Case{2049, 1024, 1026, 1}}) {
    SCOPED_TRACE(c.appends);
    SignalRing r;
    for (int i = 1; i <= c.appends; ++i) r.append(S(i));
    EXPECT_EQ(r.count, c.count);
    EXPECT_EQ(r.total, static_cast<std::uint64_t>(c.appends));
    EXPECT_EQ(r.head, c.head);
    EXPECT_EQ(r.at(0), S(c.oldest));
    EXPECT_EQ(r.at(r.count - 1), S(c.appends));
    EXPECT_EQ(r.latest(), S(c.appends));
    EXPECT_EQ(r.at(r.count), SignalSample{});
    // Every held sample in order, across the wrap.
    EXPECT_EQ(values(r.since(0)), range(c.oldest, c.appends + 1));
  }
}

TEST(SignalRing, SinceHandsOverOnlyTheNewerHeldSamples) {
  SignalRing r;
  for (int i = 1; i <= 1500; ++i) r.append(S(i));
  struct Case {
    std::uint64_t t;
    int first;  // first value returned; 0: nothing
  };
  for (const Case c : {Case{0, 477}, Case{400, 477}, Case{476, 477}, Case{477, 478}, Case{1499, 1500},
                       Case{1500, 0}, Case{9999, 0}}) {
    SCOPED_TRACE(c.t);
    const auto got = r.since(c.t);
    if (c.first == 0) {
      EXPECT_TRUE(got.empty());
    } else {
      EXPECT_EQ(values(got), range(c.first, 1501));
    }
  }
  EXPECT_EQ(r.since(0).size(), 1024u);
}

// ---- journal and sink ----

TEST(SignalJournal, KeepsTheNewest32OfEachKeyInRecordOrder) {
  const PathId a = Id("sigtest/journal/a"), b = Id("sigtest/journal/b");
  SignalJournal j;
  j.record(b, -1.f, 0.5);
  for (int i = 0; i < 33; ++i) j.record(a, static_cast<float>(i), i);
  j.record(b, -2.f, 40.0);
  j.record(PathId(), 9.f, 1.0);  // root: ignored

  std::vector<float> aVals, all;
  for (const auto& e : j.entries()) {
    all.push_back(e.value);
    if (e.key == a) {
      aVals.push_back(e.value);
      EXPECT_EQ(e.time, static_cast<double>(e.value));
    }
  }
  EXPECT_EQ(aVals, range(1, 33));
  EXPECT_EQ(all.front(), -1.f);  // another key's entries stay put
  EXPECT_EQ(all.back(), -2.f);
  EXPECT_EQ(j.entries().size(), 34u);

  // A clear resets the per-key counts: the next frame holds 32 again before dropping.
  j.clear();
  EXPECT_TRUE(j.entries().empty());
  for (int i = 100; i < 132; ++i) j.record(a, static_cast<float>(i), i);
  EXPECT_EQ(j.entries().size(), 32u);
  EXPECT_EQ(j.entries().front().value, 100.f);
}

TEST(SignalJournal, ReusesItsBufferOnceWarm) {
  const PathId a = Id("sigtest/warm/a"), b = Id("sigtest/warm/b");
  SignalJournal j;
  auto frame = [&](int f) {
    j.clear();
    for (int i = 0; i < 40; ++i) j.record(a, static_cast<float>(f + i), f);
    for (int i = 0; i < 5; ++i) j.record(b, static_cast<float>(i), f);
  };
  frame(0);
  frame(1);
  const auto* data = j.entries().data();
  const auto cap = j.entries().capacity();
  for (int f = 2; f < 50; ++f) frame(f);
  EXPECT_EQ(j.entries().data(), data);
  EXPECT_EQ(j.entries().capacity(), cap);
  EXPECT_EQ(j.entries().size(), 37u);
}

TEST(SignalSink, SetsTheTreeWhenThePropertyExistsAndAlwaysRecords) {
  StateTree tree;
  tree.ensureProp(P("sigtest/sink/level"), PropType::Float);
  SignalJournal journal;
  double clock = 0.0;
  SignalSink sink(&tree, &journal, &clock);

  clock += 1.0 / 60.0;
  sink.publish(P("sigtest/sink/level"), 0.25f);
  sink.publishAt(P("sigtest/sink/level"), 0.75f, 5.0);
  sink.publish(P("sigtest/sink/absent"), 0.5f);  // not in the tree: only recorded
  sink.publish({}, 1.f);                          // root: neither

  EXPECT_EQ(readFloat(tree, P("sigtest/sink/level"), -1.f), 0.75f);
  EXPECT_EQ(tree.findProp(P("sigtest/sink/absent")), nullptr);
  ASSERT_EQ(journal.entries().size(), 3u);
  const auto& e = journal.entries();
  EXPECT_EQ(e[0].key, Id("sigtest/sink/level"));
  EXPECT_EQ(e[0].time, 1.0 / 60.0);
  EXPECT_EQ(e[0].value, 0.25f);
  EXPECT_EQ(e[1].time, 5.0);
  EXPECT_EQ(e[2].key, Id("sigtest/sink/absent"));
  EXPECT_EQ(e[2].time, 1.0 / 60.0);

  SignalSink noClock(nullptr, &journal, nullptr);
  noClock.publish(P("sigtest/sink/level"), 1.f);
  EXPECT_EQ(journal.entries().back().time, 0.0);
}

// ---- stores ----

TEST(SignalRingStore, PushesJournalEntriesIntoRingsPerPath) {
  const PathId a = Id("sigtest/store/a"), b = Id("sigtest/store/b");
  SignalJournal j;
  j.record(a, 1.f, 0.1);
  j.record(b, 10.f, 0.1);
  j.record(a, 2.f, 0.2);
  SignalRingStore store;
  store.push(j);

  const SignalRings& rings = store;
  const SignalRing* ra = rings.find(P("sigtest/store/a"));
  ASSERT_NE(ra, nullptr);
  EXPECT_EQ(values(ra->since(0)), (std::vector<float>{1.f, 2.f}));
  EXPECT_EQ(ra->latest().time, 0.2);
  EXPECT_EQ(rings.find(P("sigtest/store/b"))->total, 1u);
  EXPECT_EQ(store.rings().size(), 2u);

  // A known path without samples, and an unknown one (which find must not intern).
  Id("sigtest/store/c");
  EXPECT_EQ(rings.find(P("sigtest/store/c")), nullptr);
  const auto pathCount = PathId::count();
  const Path unknown{Seg(keys::intern("sigtest")), Seg(keys::intern("store")), Seg(keys::intern("never-published"))};
  EXPECT_EQ(PathId::count(), pathCount);
  EXPECT_EQ(rings.find(unknown), nullptr);
  EXPECT_EQ(PathId::count(), pathCount);

  // Rings live on: the same ring receives later frames.
  j.clear();
  j.record(a, 3.f, 0.3);
  store.push(j);
  EXPECT_EQ(store.find(P("sigtest/store/a")), ra);
  EXPECT_EQ(ra->total, 3u);
}

TEST(SignalRingStore, PushTextAppendsByPathTextAndSkipsUnknownPaths) {
  Id("sigtest/text/known");
  SignalRingStore store;
  const auto pathCount = PathId::count();
  const auto keyCount = keys::tableSize();
  store.pushText({{"sigtest/text/known", {S(1), S(2)}},
                  {"sigtest-never-interned-key/x", {S(3)}},
                  {"sigtest/text/never-interned-leaf", {S(4)}},
                  {"sigtest/text/known", {S(5)}}});
  EXPECT_EQ(PathId::count(), pathCount);
  EXPECT_EQ(keys::tableSize(), keyCount);
  EXPECT_EQ(store.rings().size(), 1u);
  const SignalRing* r = store.find(P("sigtest/text/known"));
  ASSERT_NE(r, nullptr);
  EXPECT_EQ(values(r->since(0)), (std::vector<float>{1.f, 2.f, 5.f}));

  // Texts are escaped key texts: a key holding "/" round-trips.
  const PathId slashed = PathId::child(Id("sigtest/text"), keys::intern("a/b"));
  store.pushText({{PathId::text(slashed), {S(7)}}});
  ASSERT_NE(store.find(slashed), nullptr);
  EXPECT_EQ(store.find(slashed)->latest(), S(7));
}

TEST(SignalRingStore, FollowKeepsARingEqualToTheCopiesItIsHanded) {
  // The application's ring grows; each step hands the interface a copy of it.
  const Path path = P("sigtest/follow/a");
  const struct {
    const char* name;
    int grow;  // samples the source gained since the last copy; -1: the source started over
  } steps[] = {
      {"first copy", 5},     {"same copy again", 0},  {"a few more", 3},
      {"wrapped past the capacity", SignalRing::kCapacity + 40}, {"a few after the wrap", 7},
      {"the source started over", -1}, {"growing again", 2},
  };
  SignalRing source;
  SignalRingStore store;
  int next = 0;
  for (const auto& step : steps) {
    if (step.grow < 0) {
      source = SignalRing{};
      source.append(S(1000));
    }
    for (int i = 0; i < step.grow; ++i) source.append(S(next++));
    store.follow(path, source);
    const SignalRing* r = store.find(path);
    ASSERT_NE(r, nullptr) << step.name;
    EXPECT_EQ(r->total, source.total) << step.name;
    EXPECT_EQ(r->count, source.count) << step.name;
    EXPECT_EQ(values(r->since(0)), values(source.since(0))) << step.name;
  }
}

// ---- feed ----

TEST(SignalFeed, StandsStillWithoutPrefixesThenHandsOverUpTo1024Newest) {
  const PathId a = Id("sigtest/feed1/a"), b = Id("sigtest/feed1/b");
  SignalRingStore store;
  SignalFeed feed;
  appendN(store, a, 0, 1500);
  appendN(store, b, 0, 10);
  EXPECT_TRUE(feed.poll(store).empty());
  EXPECT_EQ(feed.cursor(a), 0u);

  feed.setPrefixes({P("sigtest/feed1")});
  auto got = byPath(feed.poll(store));
  ASSERT_EQ(got.size(), 2u);
  EXPECT_EQ(values(got["sigtest/feed1/a"]), range(476, 1500));
  EXPECT_EQ(values(got["sigtest/feed1/b"]), range(0, 10));
  EXPECT_EQ(feed.cursor(a), 1500u);

  // Cursors carry across polls: only what arrived since, and nothing for still rings.
  appendN(store, a, 1500, 1503);
  got = byPath(feed.poll(store));
  ASSERT_EQ(got.size(), 1u);
  EXPECT_EQ(values(got["sigtest/feed1/a"]), range(1500, 1503));
  EXPECT_TRUE(feed.poll(store).empty());

  // More than a ring holds between two polls: the newest 1024 only.
  appendN(store, b, 10, 3010);
  got = byPath(feed.poll(store));
  EXPECT_EQ(values(got["sigtest/feed1/b"]), range(1986, 3010));

  // An emptied prefix list stops the feed and freezes the cursors.
  feed.setPrefixes({});
  appendN(store, b, 3010, 3012);
  EXPECT_TRUE(feed.poll(store).empty());
  EXPECT_EQ(feed.cursor(b), 3010u);
}

TEST(SignalFeed, OutsidePathsMoveTheirCursorSoALaterPrefixStartsFresh) {
  const PathId in = Id("sigtest/feed2/in/x"), out = Id("sigtest/feed2/out/x");
  SignalRingStore store;
  SignalFeed feed;
  feed.setPrefixes({P("sigtest/feed2/in")});
  appendN(store, in, 0, 5);
  appendN(store, out, 0, 5);
  auto got = byPath(feed.poll(store));
  EXPECT_EQ(got.size(), 1u);
  EXPECT_TRUE(got.count("sigtest/feed2/in/x"));
  EXPECT_EQ(feed.cursor(out), 5u);

  appendN(store, out, 5, 8);
  EXPECT_TRUE(feed.poll(store).empty());
  EXPECT_EQ(feed.cursor(out), 8u);

  feed.setPrefixes({P("sigtest/feed2/in"), P("sigtest/feed2/out")});
  EXPECT_TRUE(feed.poll(store).empty());  // older samples were passed by
  appendN(store, out, 8, 10);
  got = byPath(feed.poll(store));
  EXPECT_EQ(values(got["sigtest/feed2/out/x"]), range(8, 10));
}

TEST(SignalFeed, PrefixesMatchWholeLeadingSegments) {
  struct Case {
    std::vector<std::string> prefixes;
    bool fed;
  };
  const std::string path = "sigtest/feed3/audio/bands/3";
  const Case cases[] = {
      {{"sigtest/feed3/audio"}, true},
      {{"sigtest/feed3/audio/bands/3"}, true},      // the path itself
      {{"sigtest/feed3/audio/bands/3/x"}, false},   // longer than the path
      {{"sigtest/feed3/aud"}, false},               // not a whole key
      {{"sigtest/feed3/audio/bands/30"}, false},
      {{"sigtest/feed3/modulators"}, false},
      {{"sigtest/feed3/modulators", "sigtest/feed3"}, true},  // any prefix of the list
      {{""}, true},                                           // the empty prefix: everything
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.prefixes.back());
    SignalRingStore store;
    SignalFeed feed;
    std::vector<Path> prefixes;
    for (const std::string& t : c.prefixes) prefixes.push_back(P(t));
    feed.setPrefixes(std::move(prefixes));
    appendN(store, Id(path), 0, 3);
    const auto got = feed.poll(store);
    EXPECT_EQ(got.size(), c.fed ? 1u : 0u);
    if (c.fed) {
      EXPECT_EQ(got[0].path, path);
    }
    EXPECT_EQ(feed.cursor(Id(path)), 3u);
  }
}

TEST(SignalFeed, PollIntoReusesBatchBuffersOnceWarm) {
  const PathId a = Id("sigtest/feed4/a"), b = Id("sigtest/feed4/b");
  SignalRingStore store;
  SignalFeed feed;
  feed.setPrefixes({P("sigtest/feed4")});
  std::vector<SignalBatch> out;
  appendN(store, a, 0, 8);
  appendN(store, b, 0, 8);
  feed.poll(store, out);
  ASSERT_EQ(out.size(), 2u);
  std::set<const SignalSample*> all;
  for (const auto& batch : out) all.insert(batch.samples.data());
  const auto* outData = out.data();

  // Steady state: same batches, same buffers.
  appendN(store, a, 8, 12);
  appendN(store, b, 8, 12);
  feed.poll(store, out);
  ASSERT_EQ(out.size(), 2u);
  EXPECT_EQ(out.data(), outData);
  for (const auto& batch : out) {
    EXPECT_TRUE(all.count(batch.samples.data()));
    EXPECT_EQ(values(batch.samples), range(8, 12));
  }

  // One ring still: the surplus batch keeps its buffer for when both move again.
  appendN(store, a, 12, 14);
  feed.poll(store, out);
  ASSERT_EQ(out.size(), 1u);
  EXPECT_EQ(out[0].path, "sigtest/feed4/a");
  EXPECT_EQ(values(out[0].samples), range(12, 14));
  appendN(store, a, 14, 16);
  appendN(store, b, 12, 16);
  feed.poll(store, out);
  ASSERT_EQ(out.size(), 2u);
  EXPECT_EQ(out.data(), outData);
  for (const auto& batch : out) EXPECT_TRUE(all.count(batch.samples.data()));
  EXPECT_EQ(byPath(out)["sigtest/feed4/b"].size(), 4u);

  // Nothing new: the list empties.
  feed.poll(store, out);
  EXPECT_TRUE(out.empty());
}

// ---- engine thread -> application -> user interface ----

namespace {
// Stand-in for the frame-report and snapshot hand-overs: a bounded queue.
template <class T>
class Handover {
 public:
  explicit Handover(std::size_t cap) : cap_(cap) {}
  bool post(T v, std::chrono::steady_clock::time_point deadline) {
    std::unique_lock g(m_);
    if (!cv_.wait_until(g, deadline, [&] { return q_.size() < cap_; })) return false;
    q_.push_back(std::move(v));
    return true;
  }
  std::vector<T> takeAll() {
    std::vector<T> out;
    {
      std::lock_guard g(m_);
      for (T& v : q_) out.push_back(std::move(v));
      q_.clear();
    }
    cv_.notify_all();
    return out;
  }

 private:
  std::mutex m_;
  std::condition_variable cv_;
  std::deque<T> q_;
  std::size_t cap_;
};
}  // namespace

TEST(SignalsAcrossThreads, EngineSamplesReachTheInterfaceRingsInOrder) {
  using Clock = std::chrono::steady_clock;
  const auto deadline = Clock::now() + std::chrono::seconds(20);
  constexpr int kFrames = 600, kPerFrame = 4, kEarlyFrames = 100;
  const Path level = P("sigtest/mt/audio/level"), band = P("sigtest/mt/audio/bands/0"),
             other = P("sigtest/mt/other/x");

  Handover<std::vector<SignalJournal::Entry>> reports(8);
  Handover<std::vector<SignalBatch>> snapshots(8);
  Handover<std::vector<Path>> prefixPosts(4);
  std::atomic<bool> prefixesApplied{false}, engineDone{false}, appDone{false}, timedOut{false};
  float engineTreeLevel = -1.f;

  std::thread engine([&] {
    StateTree tree;
    tree.ensureProp(level, PropType::Float);
    SignalJournal journal;
    double clock = 0.0;
    SignalSink sink(&tree, &journal, &clock);
    for (int f = 0; f < kFrames && !timedOut; ++f) {
      // Samples older than the request are still handed over, as long as the
      // application's ring holds them.
      while (f == kEarlyFrames && !prefixesApplied && !timedOut) {
        if (Clock::now() > deadline) timedOut = true;
        std::this_thread::sleep_for(std::chrono::microseconds(200));
      }
      clock += 1.0 / 240.0;
      journal.clear();
      for (int k = 0; k < kPerFrame; ++k) sink.publishAt(level, static_cast<float>(f * kPerFrame + k), clock + k * 1e-4);
      sink.publish(band, static_cast<float>(f));
      sink.publish(other, static_cast<float>(f));
      if (!reports.post(journal.entries(), deadline)) timedOut = true;
    }
    engineTreeLevel = readFloat(tree, level, -1.f);
    engineDone = true;
  });

  std::thread app([&] {
    SignalRingStore store;
    SignalFeed feed;
    while (!timedOut) {
      for (auto& p : prefixPosts.takeAll()) {
        feed.setPrefixes(std::move(p));
        prefixesApplied = true;
      }
      const bool last = engineDone.load();
      for (const auto& report : reports.takeAll()) store.push(report);
      auto batches = feed.poll(store);
      if (!batches.empty() && !snapshots.post(std::move(batches), deadline)) timedOut = true;
      if (last) break;
      if (Clock::now() > deadline) timedOut = true;
      std::this_thread::sleep_for(std::chrono::microseconds(300));
    }
    appDone = true;
  });

  SignalRingStore uiStore;
  std::thread ui([&] {
    if (!prefixPosts.post({P("sigtest/mt/audio")}, deadline)) timedOut = true;
    while (!timedOut) {
      const bool last = appDone.load();
      for (const auto& batches : snapshots.takeAll()) uiStore.pushText(batches);
      if (last) break;
      if (Clock::now() > deadline) timedOut = true;
      std::this_thread::sleep_for(std::chrono::microseconds(500));
    }
  });
  engine.join();
  app.join();
  ui.join();
  ASSERT_FALSE(timedOut);

  EXPECT_EQ(engineTreeLevel, static_cast<float>(kFrames * kPerFrame - 1));
  const SignalRings& rings = uiStore;
  EXPECT_EQ(rings.find(other), nullptr);  // never asked for
  const SignalRing* lv = rings.find(level);
  const SignalRing* bd = rings.find(band);
  ASSERT_NE(lv, nullptr);
  ASSERT_NE(bd, nullptr);
  EXPECT_EQ(lv->total, static_cast<std::uint64_t>(kFrames * kPerFrame));
  EXPECT_EQ(bd->total, static_cast<std::uint64_t>(kFrames));
  EXPECT_EQ(values(lv->since(0)), range(kFrames * kPerFrame - 1024, kFrames * kPerFrame));
  for (int i = 1; i < lv->count; ++i) ASSERT_LT(lv->at(i - 1).time, lv->at(i).time) << i;
  EXPECT_NEAR(bd->latest().time, kFrames / 240.0, 1e-9);
  EXPECT_EQ(bd->latest().value, static_cast<float>(kFrames - 1));
}
