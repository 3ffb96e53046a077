#pragma once
#include <cstdint>

namespace ovrak::test {
// Allocations made through operator new on the calling thread so far.
std::uint64_t threadAllocations();
}  // namespace ovrak::test
