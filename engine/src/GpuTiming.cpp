#include "ovrak/engine/GpuTiming.h"

#include <GL/glew.h>

#include <algorithm>
#include <cstdio>

namespace ovrak::engine {

bool GpuQueries::enabled() {
  if (!probed_) {
    probed_ = true;
    if (on_ && !hasTimerQuery()) disable("ARB_timer_query unavailable");
  }
  return on_;
}

void GpuQueries::disable(const char* reason) {
  if (!on_) return;
  on_ = false;
  std::fprintf(stderr, "ovrak: GPU timer queries disabled (%s) \xE2\x80\x94 GPU columns read n/a for this run\n", reason);
}

namespace {

class GlQueries final : public GpuQueries {
 public:
  bool hasTimerQuery() override {
    return glGetQueryObjecti64v != nullptr && glGetQueryObjectui64v != nullptr && glQueryCounter != nullptr;
  }
  void generate(unsigned* names, int count) override {
    for (int i = 0; i < count; ++i) names[i] = 0;
    glGenQueries(count, names);
  }
  void destroy(const unsigned* names, int count) override { glDeleteQueries(count, names); }
  void timestamp(unsigned name) override { glQueryCounter(name, GL_TIMESTAMP); }
  bool available(unsigned name) override {
    GLint ready = 0;
    glGetQueryObjectiv(name, GL_QUERY_RESULT_AVAILABLE, &ready);
    return ready != 0;
  }
  std::uint64_t result(unsigned name) override {
    GLuint64 v = 0;
    glGetQueryObjectui64v(name, GL_QUERY_RESULT, &v);
    return v;
  }
};

// Makes both names of a pair; on failure deletes what was made and reports false.
bool makePair(GpuQueries& q, unsigned& a, unsigned& b) {
  unsigned names[2] = {0, 0};
  q.generate(names, 2);
  if (names[0] == 0 || names[1] == 0) {
    for (unsigned n : names)
      if (n) q.destroy(&n, 1);
    return false;
  }
  a = names[0];
  b = names[1];
  return true;
}

}  // namespace

GpuQueries& glGpuQueries() {
  static GlQueries queries;
  return queries;
}

bool gpuTimingEnabled() { return glGpuQueries().enabled(); }

void disableGpuTiming(const char* reason) { glGpuQueries().disable(reason); }

// ---- section timers ----

void GpuTimer::begin(GpuQueries& q) {
  if (q.held || !q.enabled()) return;
  if (!created) {
    for (int i = 0; i < 4; ++i) {
      if (!makePair(q, queries[std::size_t(i)][0], queries[std::size_t(i)][1])) {
        for (int j = 0; j < i; ++j) q.destroy(queries[std::size_t(j)].data(), 2);
        queries = {};
        q.disable("glGenQueries failed");
        return;
      }
    }
    created = 1;
  }
  // With four pairs unread the section goes unmeasured rather than overwrite one.
  if (pending <= 3) {
    q.timestamp(queries[std::size_t(writeSlot)][0]);
    open = 1;
  }
}

void GpuTimer::end(GpuQueries& q) {
  if (!open) return;
  open = 0;
  q.timestamp(queries[std::size_t(writeSlot)][1]);
  pending += 1;
  writeSlot = (writeSlot + 1) % 4;
}

void GpuTimer::collect(GpuQueries& q) {
  if (!q.enabled() || !created) return;
  while (pending > 0) {
    const auto& pair = queries[std::size_t(readSlot)];
    if (!q.available(pair[1])) return;
    const std::uint64_t b = q.result(pair[0]);
    const std::uint64_t e = q.result(pair[1]);
    readSlot = (readSlot + 1) % 4;
    pending -= 1;
    const char* failure = nullptr;
    double ms = 0.0;
    if (b == 0 && e == 0) {
      failure = "zero timestamps";
    } else if (e < b) {
      failure = "non-monotonic timestamps";
    } else {
      ms = double(e - b) / 1e6;
      if (ms > 1000.0) failure = "implausible result";
    }
    if (failure) {
      q.disable(failure);
      lastMs = -1.f;
      return;
    }
    lastMs = float(ms);
  }
}

void GpuTimer::release(GpuQueries& q) {
  if (!created) return;
  for (auto& pair : queries) q.destroy(pair.data(), 2);
  *this = GpuTimer{};
}

// ---- frame timeline ----

void GpuTimelineRows::pushRow(float totalMs, std::uint8_t hitchFlags) {
  rowSerial += 1;
  newestTotalMs = totalMs;
  flags[std::size_t(head)] = hitchFlags;
  head = (head + 1) % kRing;
  fill = std::min(fill + 1, kRing);
}

GpuFrameRecord* GpuFrameTimeline::recordFor(std::uint64_t serial) {
  GpuFrameRecord& r = records[std::size_t(serial % kRecords)];
  return r.valid && r.serial == serial ? &r : nullptr;
}

const GpuFrameRecord* GpuFrameTimeline::record(std::uint64_t serial) const {
  const GpuFrameRecord& r = records[std::size_t(serial % kRecords)];
  return r.valid && r.serial == serial ? &r : nullptr;
}

void GpuFrameTimeline::giveUp(std::uint64_t serial) {
  if (GpuFrameRecord* r = recordFor(serial); r && r->gpuState == 0) r->gpuState = 2;
}

void GpuFrameTimeline::beginFrame(std::int64_t frameStartNs, GpuTimelineRows& rows, GpuQueries& q) {
  if (currentSerial != 0) {
    if (GpuFrameRecord* r = recordFor(currentSerial)) {
      r->totalMs = rows.newestTotalMs;
      r->totalKnown = 1;
      r->rowSerial = rows.rowSerial;
      r->newRowSerial = rows.rowSerial > maxRowSerial ? rows.rowSerial : 0;
    }
    maxRowSerial = std::max(maxRowSerial, rows.rowSerial);
  }
  currentSerial += 1;
  currentFrameStart = frameStartNs;

  bool issued = false;
  if (!q.held && q.enabled()) {
    bool ready = created != 0;
    if (!ready) {
      ready = true;
      for (int i = 0; i < kQueries && ready; ++i) {
        if (!makePair(q, frameQueries[std::size_t(i)].begin, frameQueries[std::size_t(i)].end)) {
          for (int j = 0; j < i; ++j) {
            const unsigned names[2] = {frameQueries[std::size_t(j)].begin, frameQueries[std::size_t(j)].end};
            q.destroy(names, 2);
          }
          frameQueries = {};
          q.disable("glGenQueries failed");
          ready = false;
        }
      }
      created = ready ? 1 : 0;
    }
    if (ready && pending < kQueries) {
      q.timestamp(frameQueries[std::size_t(writeSlot)].begin);
      frameQueries[std::size_t(writeSlot)].serial = currentSerial;
      open = 1;
      issued = true;
    }
  }

  GpuFrameRecord fresh;
  fresh.valid = 1;
  fresh.serial = currentSerial;
  fresh.generation = generation;
  fresh.gpuState = issued ? 0 : 2;
  records[std::size_t(currentSerial % kRecords)] = fresh;
  newest = currentSerial;

  poll(q);
  settle(rows);
}

void GpuFrameTimeline::endFrame(std::int64_t nowNs, GpuQueries& q) {
  if (open) {
    open = 0;
    q.timestamp(frameQueries[std::size_t(writeSlot)].end);
    writeSlot = (writeSlot + 1) % kQueries;
    pending += 1;
  }
  if (GpuFrameRecord* r = recordFor(currentSerial)) {
    r->ended = 1;
    r->submitEnd = nowNs;
    if (r->gpuState == 1) correlate(*r);
  }
}

void GpuFrameTimeline::completeCpu(float workMs, float targetMs, std::int64_t frameStartNs, int dominantStage) {
  GpuFrameRecord* r = recordFor(currentSerial);
  if (!r) return;
  r->workMs = workMs;
  r->targetMs = targetMs;
  r->frameStart = frameStartNs;
  r->dominantStage = dominantStage < 0 || dominantStage > 254 ? 255 : std::uint8_t(dominantStage);
  r->cpuDone = 1;
}

void GpuFrameTimeline::poll(GpuQueries& q) {
  while (created && pending > 0) {
    const Query& e = frameQueries[std::size_t(readSlot)];
    bool usable = q.enabled();
    if (usable) {
      if (!q.available(e.end)) return;
      const std::uint64_t b = q.result(e.begin);
      const std::uint64_t en = q.result(e.end);
      if (b == 0 && en == 0) {
        q.disable("zero timestamps");
        usable = false;
      } else if (b != 0 && en < b) {
        q.disable("non-monotonic timestamps");
        usable = false;
      } else if (GpuFrameRecord* r = recordFor(e.serial); r && r->gpuState == 0) {
        r->gpuState = 1;
        r->gpuBegin = b;
        r->gpuEnd = en;
        if (r->ended) correlate(*r);
      }
    }
    if (!usable) giveUp(e.serial);
    readSlot = (readSlot + 1) % kQueries;
    pending -= 1;
  }
}

void GpuFrameTimeline::correlate(GpuFrameRecord& r) {
  std::int64_t d = std::int64_t(r.gpuEnd) - r.submitEnd;
  if (offsetKnown) {
    // The estimate may fall at once but rises by at most 1 us per elapsed ms.
    const std::int64_t allowance = std::int64_t(std::max(0.0, double(r.submitEnd - lastCorrelation) * 0.001));
    d = std::min(d, offset + allowance);
  } else {
    offsetKnown = 1;
  }
  offset = d;
  lastCorrelation = r.submitEnd;
  measureGap(r);
  if (GpuFrameRecord* next = recordFor(r.serial + 1); next && next->gpuState == 1 && next->ended) measureGap(*next);
}

void GpuFrameTimeline::measureGap(GpuFrameRecord& r) {
  r.stall = 0;
  r.gapMs = -1.f;
  if (r.gpuState != 1 || !r.ended || !offsetKnown || r.serial == 0) return;
  const GpuFrameRecord* prev = recordFor(r.serial - 1);
  if (!prev || prev->gpuState != 1 || !prev->ended) return;
  const std::int64_t start = std::max(r.submitEnd, std::int64_t(prev->gpuEnd) - offset);
  const std::int64_t end = std::int64_t(r.gpuBegin) - offset;
  const double gap = double(end - start) / 1e6;
  r.gapMs = float(std::max(gap, 0.0));
  if (gap >= 2.0) {
    r.stall = 1;
    r.stallStart = start;
    r.stallEnd = end;
  }
}

void GpuFrameTimeline::settle(GpuTimelineRows& rows) {
  while (nextToSettle <= newest) {
    GpuFrameRecord* r = recordFor(nextToSettle);
    if (!r) {
      nextToSettle += 1;
      continue;
    }
    // A result that never arrives is given up, so the history never waits forever.
    if (r->gpuState == 0 && newest - r->serial >= 24) r->gpuState = 2;
    if (!r->cpuDone || !r->totalKnown || r->gpuState == 0) return;
    const bool gpuHitch = evaluate(*r);
    if (gpuHitch && r->newRowSerial != 0 && r->newRowSerial <= rows.rowSerial &&
        rows.rowSerial - r->newRowSerial < std::uint64_t(rows.fill)) {
      const std::int64_t back = std::int64_t(rows.rowSerial - r->newRowSerial);
      const std::int64_t index = ((rows.head - 1 - back) % GpuTimelineRows::kRing + GpuTimelineRows::kRing) %
                                 GpuTimelineRows::kRing;
      rows.flags[std::size_t(index)] |= 0x10;
    }
    rows.settledSerial = std::max(rows.settledSerial, std::min(rows.rowSerial, r->rowSerial));
    nextToSettle += 1;
  }
}

bool GpuFrameTimeline::evaluate(const GpuFrameRecord& r) {
  const std::int64_t windowEnd = r.frameStart + std::int64_t(double(r.workMs) * 1e6);
  std::int64_t overlap = 0;
  for (const GpuFrameRecord& q : records) {
    if (!q.valid || !q.stall || q.serial > r.serial) continue;
    overlap += std::max<std::int64_t>(0, std::min(windowEnd, q.stallEnd) - std::max(r.frameStart, q.stallStart));
  }
  const float stallMs = std::min(float(double(overlap) / 1e6), r.workMs);
  const bool gpuLimited = r.workMs > r.targetMs && r.targetMs >= r.workMs - stallMs && stallMs > 0.f;
  const bool gpuHitch = r.newRowSerial != 0 && stallMs > 0.f && 1.5f * r.targetMs >= r.totalMs - stallMs;

  if (r.generation == generation) {
    if (r.gpuState == 1) {
      measuredFrames += 1;
      if (r.gapMs > 0.f) maxGapMs = std::max(maxGapMs, r.gapMs);
    }
    const float work = r.workMs - stallMs;
    maxWorkMs = std::max(maxWorkMs, work);
    if (r.targetMs > 0.f && work > r.targetMs) {
      overruns += 1;
      int at = 0;
      while (at < worstCount && worst[std::size_t(at)].ms >= work) ++at;
      if (at < 4) {
        for (int i = 3; i > at; --i) worst[std::size_t(i)] = worst[std::size_t(i - 1)];
        worst[std::size_t(at)] = GpuWorstFrame{work, r.targetMs, r.dominantStage};
        worstCount = std::min(worstCount + 1, 4);
      }
    }
    if (gpuLimited) {
      gpuLimitedFrames += 1;
      maxGpuLimitedMs = std::max(maxGpuLimitedMs, r.workMs);
    }
  }
  return gpuHitch;
}

void GpuFrameTimeline::resetStats() {
  generation += 1;
  maxGapMs = 0.f;
  maxWorkMs = 0.f;
  gpuLimitedFrames = 0;
  maxGpuLimitedMs = 0.f;
  measuredFrames = 0;
  overruns = 0;
  worst.fill(GpuWorstFrame{0.f, 0.f, 255});
  worstCount = 0;
}

void GpuFrameTimeline::release(GpuQueries& q) {
  if (created)
    for (const Query& e : frameQueries) {
      const unsigned names[2] = {e.begin, e.end};
      q.destroy(names, 2);
    }
  frameQueries = {};
  writeSlot = readSlot = pending = 0;
  created = open = 0;
}

}  // namespace ovrak::engine
