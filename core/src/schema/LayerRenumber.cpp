#include "ovrak/schema/LayerRenumber.h"

#include "ovrak/schema/LayerNumbers.h"

namespace ovrak::schema {

namespace {

// Moves every entry i to f(i) in ascending order; a later entry replaces an
// earlier one on the same index; indexes outside 0..15 are dropped.
template <class F>
void renumber(std::string& text, F&& f, int drop = -1) {
  const LayerNumbers before = parseLayerNumbers(text);
  LayerNumbers after;
  for (const auto& [i, value] : before) {
    if (i == drop) continue;
    const int to = f(i);
    if (to >= 0 && to < 16) after[to] = value;
  }
  text = formatLayerNumbers(after);
}

}  // namespace

void openLayerGapInMap(std::string& text, int n) {
  renumber(text, [n](int i) { return openGapIndex(i, n); });
}

void removeLayerFromMap(std::string& text, int n) {
  renumber(text, [n](int i) { return closeGapIndex(i, n); }, n);
}

void applyLayerMoveToMap(std::string& text, int a, int b) {
  renumber(text, [a, b](int i) { return moveIndex(i, a, b); });
}

void insertLayerInMap(std::string& text, int n, std::int32_t value) {
  if (static_cast<unsigned>(n) > 15u) return;
  openLayerGapInMap(text, n);
  if (value > 0) text = withLayerNumber(text, n, value);
}

}  // namespace ovrak::schema
