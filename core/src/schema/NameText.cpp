#include "ovrak/schema/NameText.h"

#include "ovrak/Utf8.h"

namespace ovrak {

std::string slugify(std::string_view text) {
  std::string raw;
  raw.reserve(text.size());
  for (char ch : text) {
    const unsigned char c = static_cast<unsigned char>(ch);
    if (c >= 'A' && c <= 'Z')
      raw.push_back(static_cast<char>(c - 'A' + 'a'));
    else if ((c >= 'a' && c <= 'z') || (c >= '0' && c <= '9'))
      raw.push_back(ch);
    else if (c == ' ' || c == '-' || c == '_')
      raw.push_back('-');
  }
  std::string slug;
  slug.reserve(raw.size());
  for (char c : raw) {
    if (c == '-' && (slug.empty() || slug.back() == '-')) continue;
    slug.push_back(c);
  }
  if (slug.size() > kSlugMaxBytes) slug = truncateUtf8(std::move(slug), kSlugMaxBytes);
  while (!slug.empty() && slug.back() == '-') slug.pop_back();
  if (slug.empty()) slug = "set";
  return slug;
}

std::string truncateUtf8(std::string text, std::size_t limit) {
  text.resize(utf8CutLength(text, limit));
  return text;
}

namespace schema {

OptionNames optionNames(int count, const std::function<std::string(int)>& name) {
  auto list = std::make_shared<std::vector<std::string>>();
  if (count <= 0) return list;
  list->reserve(static_cast<std::size_t>(count));
  for (int i = 0; i < count; ++i) list->push_back(name ? name(i) : std::string());
  return list;
}

OptionNames sharedOptionList(std::initializer_list<std::string_view> names) {
  auto list = std::make_shared<std::vector<std::string>>();
  list->reserve(names.size());
  for (std::string_view n : names) list->emplace_back(n);
  return list;
}

OptionNames sharedOptionList(const std::vector<std::string>& names) {
  return std::make_shared<std::vector<std::string>>(names);
}

}  // namespace schema
}  // namespace ovrak
