#include "ovrak/schema/SlotIds.h"

#include <climits>

#include "ovrak/KeyCatalog.h"

namespace ovrak::schema {

namespace {

constexpr int kPrebuiltIndexKeys = 64;

// Decimal text without a leading zero, as a non-negative int; -1 otherwise.
int decimalIndex(const std::string& text) {
  if (text.empty() || (text.size() > 1 && text[0] == '0')) return -1;
  long long v = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return -1;
    v = v * 10 + (c - '0');
    if (v > INT_MAX) return -1;
  }
  return static_cast<int>(v);
}

bool isKey(PathView path, std::size_t at, Seg key) { return at < path.size() && path[at] == key; }

// The macro tail shared by both generator macro parsers: exactly
// (content|mask)/macros/<i>/<last> after the layer index.
bool parseMacroTail(PathView path, Seg last, int& generatorSlot, int& macro) {
  int slot = 0;
  std::size_t at = 0;
  if (!parseSlotPath(path, slot, at) || path.size() != at + 4) return false;
  int part;
  if (path[at] == keys::content())
    part = 0;
  else if (path[at] == keys::mask())
    part = 1;
  else
    return false;
  if (!(path[at + 1] == keys::macros())) return false;
  const int i = indexOfIndexKey(path[at + 2].key, 8);
  if (i < 0 || !(path[at + 3] == last)) return false;
  generatorSlot = 2 * slot + part;
  macro = i;
  return true;
}

}  // namespace

int indexOfIndexKey(KeyId key, int count) {
  const int prebuilt = count < kPrebuiltIndexKeys ? count : kPrebuiltIndexKeys;
  for (int i = 0; i < prebuilt; ++i)
    if (keys::index(i) == key) return i;
  if (count <= kPrebuiltIndexKeys) return -1;
  // Past the prebuilt keys, read the text rather than interning every number.
  const int i = decimalIndex(keys::nameOf(key));
  return i >= kPrebuiltIndexKeys && i < count ? i : -1;
}

bool parseSlotPath(PathView path, int& slot, std::size_t& next) {
  if (path.size() < 5 || !(path[0] == keys::compositor()) || !(path[1] == keys::decks())) return false;
  const int d = indexOfIndexKey(path[2].key, 8);
  if (d < 0) return false;
  std::size_t at = 3;
  int bank = 0;
  if (path[at] == keys::preview()) {
    bank = 1;
    ++at;
  }
  if (!isKey(path, at, keys::layers()) || at + 1 >= path.size()) return false;
  const int l = indexOfIndexKey(path[at + 1].key, 16);
  if (l < 0) return false;
  slot = bank * 128 + d * 16 + l;
  next = at + 2;
  return true;
}

bool matchSlotPart(PathView path, int& generatorSlot, std::size_t& next) {
  int slot = 0;
  std::size_t at = 0;
  if (!parseSlotPath(path, slot, at) || at >= path.size()) return false;
  int part;
  if (path[at] == keys::content())
    part = 0;
  else if (path[at] == keys::mask())
    part = 1;
  else
    return false;
  if (isKey(path, at + 1, keys::effects())) return false;
  generatorSlot = 2 * slot + part;
  next = at + 1;
  return true;
}

bool parseMacroValuePath(PathView path, int& generatorSlot, int& macro) {
  return parseMacroTail(path, keys::value(), generatorSlot, macro);
}

bool parseGeneratorMacroPath(PathView path, Seg key, int& generatorSlot, int& macro) {
  return parseMacroTail(path, key, generatorSlot, macro);
}

bool parseMacroPath(PathView path, int& macro) {
  if (path.size() != 4 || !(path[0] == keys::macros()) || !(path[1] == keys::sel())) return false;
  const int i = indexOfIndexKey(path[2].key, 8);
  if (i < 0 || !(path[3] == keys::value())) return false;
  macro = i;
  return true;
}

bool parseParamValuePath(PathView path, int& generatorSlot, KeyId& param) {
  int g = 0;
  std::size_t at = 0;
  if (!matchSlotPart(path, g, at) || path.size() != at + 2 || !(path[at] == keys::params())) return false;
  generatorSlot = g;
  param = path[at + 1].key;
  return true;
}

}  // namespace ovrak::schema
