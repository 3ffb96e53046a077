#pragma once
// Renumbering of per-layer entries when a deck's layer is inserted, removed
// or moved, applied to layer number lists in text. Stateless; any thread.
#include <cstdint>
#include <string>

namespace ovrak::schema {

// The renumbering rules: old index -> new index (outside 0..15 drops the entry).
constexpr int openGapIndex(int i, int n) { return i >= n ? i + 1 : i; }
constexpr int closeGapIndex(int i, int n) { return i > n ? i - 1 : i; }
constexpr int moveIndex(int i, int a, int b) {
  if (i == a) return b;
  if (a < b && a < i && i <= b) return i - 1;
  if (b < a && b <= i && i < a) return i + 1;
  return i;
}

// Callers pass n, a and b inside 0..15 (a != b) unless noted.
void openLayerGapInMap(std::string& text, int n);
// Drops index n's entry, then closes the gap.
void removeLayerFromMap(std::string& text, int n);
void applyLayerMoveToMap(std::string& text, int a, int b);
// Opens a gap at n and sets n to the value (left empty for values <= 0);
// nothing for n outside 0..15.
void insertLayerInMap(std::string& text, int n, std::int32_t value);

}  // namespace ovrak::schema
