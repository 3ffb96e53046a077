#pragma once
// The last-write time of a file as one comparable number, for caches that
// reload a picture when its file changes. Any thread.
#include <cstdint>
#include <string>

namespace ovrak::fs {

// Last-write time in 100 ns ticks; 0 when the file cannot be examined.
std::int64_t fileWriteTime(const std::string& path);

}  // namespace ovrak::fs
