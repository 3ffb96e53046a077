#pragma once
// The running program's own folder, for the folder helpers of persistence.
#include <cstddef>
#include <string>
#include <string_view>

namespace ovrak::dirs {

// The executable's folder as UTF-8 with forward slashes ("C:/Tools", a root
// keeps its slash: "C:/", "/"); empty when it cannot be found.
std::string executableDir();

namespace detail {
// The folder of a full executable path, after trimming and turning "\" into "/".
std::string executableFolderOf(std::string_view fullPath);

inline constexpr std::size_t kFirstNameBuffer = 260;
inline constexpr std::size_t kLastNameBuffer = 32768;

// Asks query(buffer, capacity) -> length (0 on failure) with a buffer of 260
// characters, doubling while the answer fills it (the name may have been cut)
// and the buffer is below 32768. Empty on failure or when still cut.
template <class Text, class Query>
Text readGrowing(Query&& query) {
  Text buffer(kFirstNameBuffer, typename Text::value_type());
  for (;;) {
    const std::size_t len = query(buffer.data(), buffer.size());
    if (len == 0) return Text();
    if (len < buffer.size() - 1) {
      buffer.resize(len);
      return buffer;
    }
    if (buffer.size() >= kLastNameBuffer) return Text();
    buffer.assign(buffer.size() * 2, typename Text::value_type());
  }
}
}  // namespace detail

}  // namespace ovrak::dirs
