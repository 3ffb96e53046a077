#pragma once
// Counts the heap allocations of a benchmark program, so a benchmark can show
// that a warm per-frame path allocates nothing. Include it in exactly one file
// of each program: it replaces the global operator new.
#include <benchmark/benchmark.h>

#include <atomic>
#include <cstddef>
#include <cstdlib>
#include <new>

namespace ovrak::bench {

inline std::atomic<std::size_t> gAllocs{0};
inline thread_local std::size_t tAllocs = 0;  // the calling thread's share

// Reports the allocations made during its lifetime as "allocs/iter".
struct AllocCount {
  benchmark::State& st;
  std::size_t start = gAllocs.load();
  ~AllocCount() {
    st.counters["allocs/iter"] =
        benchmark::Counter(static_cast<double>(gAllocs.load() - start), benchmark::Counter::kAvgIterations);
  }
};

// The allocations of the calling thread alone, as "thread allocs/iter": a
// path on one thread beside I/O threads that allocate on their own.
struct ThreadAllocCount {
  benchmark::State& st;
  std::size_t start = tAllocs;
  ~ThreadAllocCount() {
    st.counters["thread allocs/iter"] =
        benchmark::Counter(static_cast<double>(tAllocs - start), benchmark::Counter::kAvgIterations);
  }
};

}  // namespace ovrak::bench

void* operator new(std::size_t n) {
  ovrak::bench::gAllocs.fetch_add(1, std::memory_order_relaxed);
  ++ovrak::bench::tAllocs;
  if (void* p = std::malloc(n ? n : 1)) return p;
  throw std::bad_alloc();
}
void operator delete(void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
