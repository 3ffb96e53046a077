#pragma once
// Short labels of signal sources: a unique upper-case tag per entity kind, a
// running number per signal property, and a compact path code for signals
// without a number; plus trimming a list node to its index children.
// Pure functions, except the process-wide signal number table (written on the
// application thread while entities declare their trees).
#include <cstddef>
#include <string>
#include <vector>

#include "ovrak/Keys.h"

namespace ovrak {

struct StateNode;

namespace entities {

// One tag per hint, in order: the hint's letters upper-cased; a later kind
// with a taken tag gets a letter (then two) appended.
std::vector<std::string> uniqueTags(const std::vector<std::string>& hints);
// The alphabetic bytes of the text, upper-cased.
std::string tagLetters(const std::string& text);
// Numbers the signal properties under an entity's node 1, 2, 3, ... in walk order.
void numberSignals(const StateNode& node, PathId base);
// The number of a signal property, or -1.
int signalNumber(PathId id);
// tag + "·" + a code of the path's keys from `start` on, the last key left out:
// index keys count from 1, names give their first letter ("D3.L6").
std::string pathLabel(const std::string& tag, PathId id, std::size_t start);

}  // namespace entities

// text + n printed with "%02d".
std::string withNumber(const std::string& text, unsigned n);
// Keeps only the children keyed "0" .. n-1, in their order; answers how many
// were removed. The caller records the change in the tree.
std::size_t keepIndexChildren(StateNode& node, std::size_t n);

}  // namespace ovrak
