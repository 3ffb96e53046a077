#include "ovrak/FileWriteTime.h"

#include "ovrak/persistence/Files.h"

namespace ovrak::fs {

std::int64_t fileWriteTime(const std::string& path) {
  const std::optional<std::uint64_t> t = files::lastWriteTime(path);
  return t ? static_cast<std::int64_t>(*t) : 0;
}

}  // namespace ovrak::fs
