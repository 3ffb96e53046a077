#pragma once
// Name slugs for file stems, UTF-8 cutting to a byte budget, and the shared
// option-name lists of option properties. Stateless; any thread.
#include <cstddef>
#include <functional>
#include <initializer_list>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace ovrak {

inline constexpr std::size_t kSlugMaxBytes = 96;

// ASCII letters and digits lower-cased, blanks/"-"/"_" as single dashes, the
// rest dropped; at most 96 bytes, no dash at either end; "set" when empty.
std::string slugify(std::string_view text);
// At most `limit` bytes, never ending inside a UTF-8 sequence.
std::string truncateUtf8(std::string text, std::size_t limit);

namespace schema {
// One list object is made once and shared by every property using it; never
// changed after it is made.
using OptionNames = std::shared_ptr<std::vector<std::string>>;

// name(0) .. name(count - 1); a count of 0 or below gives an empty list.
OptionNames optionNames(int count, const std::function<std::string(int)>& name);
OptionNames sharedOptionList(std::initializer_list<std::string_view> names);
OptionNames sharedOptionList(const std::vector<std::string>& names);
}  // namespace schema

}  // namespace ovrak
