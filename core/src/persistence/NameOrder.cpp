#include "ovrak/persistence/NameOrder.h"

#include <algorithm>
#include <unordered_set>

namespace ovrak {

std::vector<std::string> splitLines(const std::string& text) {
  std::vector<std::string> out;
  std::size_t start = 0;
  while (start <= text.size()) {
    std::size_t end = text.find('\n', start);
    if (end == std::string::npos) end = text.size();
    if (end > start) out.push_back(text.substr(start, end - start));
    start = end + 1;
  }
  return out;
}

std::string joinLines(const std::vector<std::string>& lines) {
  std::string out;
  for (const std::string& l : lines) {
    if (!out.empty()) out.push_back('\n');
    out += l;
  }
  return out;
}

std::string moveInOrder(const std::vector<std::string>& keys, const std::string& key, int index) {
  std::vector<std::string> copy = keys;
  auto it = std::find(copy.begin(), copy.end(), key);
  if (it == copy.end()) return joinLines(copy);
  copy.erase(it);
  const int at = std::clamp(index, 0, static_cast<int>(copy.size()));
  copy.insert(copy.begin() + at, key);
  return joinLines(copy);
}

std::string pruneOrder(const std::string& order, const std::vector<OrderEntry>& entries) {
  std::unordered_set<std::string> known;
  for (const OrderEntry& e : entries) known.insert(e.key);
  std::vector<std::string> kept;
  for (std::string& line : splitLines(order))
    if (known.count(line)) kept.push_back(std::move(line));
  return joinLines(kept);
}

std::vector<std::string> orderedKeys(const std::vector<OrderEntry>& entries, const std::string& order) {
  const std::vector<std::string> lines = splitLines(order);
  const std::unordered_set<std::string> listed(lines.begin(), lines.end());
  std::vector<const OrderEntry*> fresh;
  for (const OrderEntry& e : entries)
    if (!listed.count(e.key)) fresh.push_back(&e);
  std::sort(fresh.begin(), fresh.end(), [](const OrderEntry* a, const OrderEntry* b) {
    if (a->stamp != b->stamp) return a->stamp > b->stamp;
    return a->key < b->key;
  });
  std::vector<std::string> out;
  std::unordered_set<std::string> taken;
  for (const OrderEntry* e : fresh) {
    out.push_back(e->key);
    taken.insert(e->key);
  }
  std::unordered_set<std::string> known;
  for (const OrderEntry& e : entries) known.insert(e.key);
  for (const std::string& line : lines) {
    if (known.count(line) && taken.insert(line).second) out.push_back(line);
  }
  return out;
}

}  // namespace ovrak
