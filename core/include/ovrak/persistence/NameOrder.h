#pragma once
// A user's order of a list kept as one text property, one entry key per line;
// entries the order does not list yet come first, newest first. Pure functions.
#include <string>
#include <vector>

namespace ovrak {

struct OrderEntry {
  std::string key;    // what the order text lists (a set's slug)
  std::string stamp;  // ranks entries missing from the order, descending (a creation time)
};

// The non-empty pieces between line feeds; nothing is trimmed.
std::vector<std::string> splitLines(const std::string& text);
// The texts with a line feed before each one unless the text so far is empty.
std::string joinLines(const std::vector<std::string>& lines);
// The order with `key` moved to `index` (clamped); unchanged when the key is absent.
std::string moveInOrder(const std::vector<std::string>& keys, const std::string& key, int index);
// The order without the lines that name no entry.
std::string pruneOrder(const std::string& order, const std::vector<OrderEntry>& entries);
// Unlisted entries (stamp descending, then key), then the listed ones in the order's order.
std::vector<std::string> orderedKeys(const std::vector<OrderEntry>& entries, const std::string& order);

}  // namespace ovrak
