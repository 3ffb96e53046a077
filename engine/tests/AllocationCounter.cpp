// Counts this test program's allocations per thread, so that a test can check
// that a warm loop allocates nothing.
#include <cstdlib>
#include <new>

#include "AllocationCounter.h"

namespace {
thread_local std::uint64_t tAllocations = 0;
}

namespace ovrak::test {
std::uint64_t threadAllocations() { return tAllocations; }
}  // namespace ovrak::test

void* operator new(std::size_t size) {
  ++tAllocations;
  if (void* p = std::malloc(size ? size : 1)) return p;
  throw std::bad_alloc();
}
void* operator new[](std::size_t size) { return operator new(size); }
void* operator new(std::size_t size, const std::nothrow_t&) noexcept {
  ++tAllocations;
  return std::malloc(size ? size : 1);
}
void* operator new[](std::size_t size, const std::nothrow_t& t) noexcept { return operator new(size, t); }
void operator delete(void* p) noexcept { std::free(p); }
void operator delete[](void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
void operator delete[](void* p, std::size_t) noexcept { std::free(p); }
