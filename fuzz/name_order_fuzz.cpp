// Name-order texts and folder lists as a user or another program leaves them.
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "ovrak/Dirs.h"
#include "ovrak/persistence/NameOrder.h"

using namespace ovrak;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);
  (void)dirs::parseDirList(text);

  // The first half names the entries (one per line, stamp after a tab), the rest is the order.
  const std::string head = text.substr(0, size / 2);
  const std::string order = text.substr(size / 2);
  std::vector<OrderEntry> entries;
  for (const std::string& line : splitLines(head)) {
    const std::size_t tab = line.find('\t');
    entries.push_back({line.substr(0, tab), tab == std::string::npos ? std::string() : line.substr(tab + 1)});
  }
  const std::vector<std::string> keys = orderedKeys(entries, order);
  // Every entry is listed, whatever the order says.
  for (const OrderEntry& e : entries)
    if (std::find(keys.begin(), keys.end(), e.key) == keys.end()) std::abort();
  const std::string pruned = pruneOrder(order, entries);
  if (orderedKeys(entries, pruned) != keys) std::abort();
  if (!keys.empty()) (void)moveInOrder(keys, keys[size % keys.size()], static_cast<int>(size) - 8);
  (void)joinLines(splitLines(order));
  return 0;
}
