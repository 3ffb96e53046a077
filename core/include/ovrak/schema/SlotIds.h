#pragma once
// Id arithmetic of layer slots, generator slots and effect targets, and the
// parsers that turn a tree path back into those ids. Stateless; any thread.
//   layer slot s     = bank * 128 + deck * 16 + layer      (0..255)
//   generator slot g = 2 * s + part (0 content, 1 mask)    (0..511)
//   effect target t  = 3 * s + kind (0 content, 1 mask, 2 layer), or
//                      768 + bank * 8 + deck for a deck master (0..783)
//   effect slot e    = t * 8 + index                        (0..6271)
#include <cstddef>

#include "ovrak/Keys.h"

namespace ovrak::schema {

inline constexpr int kMasterTargetBase = 768;

// Integer division and remainder truncate toward zero, as in C++.
constexpr int targetDeckIndex(int t) {
  if (t >= kMasterTargetBase) return t - kMasterTargetBase;
  return ((t / 3) % 128) / 16 + (t / 384) * 8;
}
constexpr int targetBank(int t) { return targetDeckIndex(t) / 8; }
constexpr int targetDeck(int t) { return targetDeckIndex(t) % 8; }
// The generator slot whose rack t is; -1 for layer and deck-master racks.
constexpr int targetGeneratorSlot(int t) {
  if (t < kMasterTargetBase && t % 3 != 2) return 2 * (t / 3) + t % 3;
  return -1;
}
// 0 content, 1 mask, 2 layer, 3 deck master.
constexpr int targetKind(int t) { return t < kMasterTargetBase ? t % 3 : 3; }

// The first i in 0..count-1 whose index key is `key`, else -1.
int indexOfIndexKey(KeyId key, int count);

// Parsers: true with the outputs set, or false with them untouched. They
// compare key ids only and never read past the path's end.

// compositor/decks/<d>/layers/<l>... or compositor/decks/<d>/preview/layers/<l>...:
// the layer slot id and the position after <l> (may equal the path's size).
bool parseSlotPath(PathView path, int& slot, std::size_t& next);
// A layer path continuing with "content" or "mask", not followed by "effects":
// the generator slot id and the position after "content"/"mask".
bool matchSlotPart(PathView path, int& generatorSlot, std::size_t& next);
// <layer path>/(content|mask)/macros/<i>/value, exactly.
bool parseMacroValuePath(PathView path, int& generatorSlot, int& macro);
// <layer path>/(content|mask)/macros/<i>/<key>, exactly.
bool parseGeneratorMacroPath(PathView path, Seg key, int& generatorSlot, int& macro);
// macros/sel/<i>/value, exactly.
bool parseMacroPath(PathView path, int& macro);
// <layer path>/(content|mask)/params/<name>, exactly: a generator parameter's
// value, which is rebuilt whenever the slot loads another generator.
bool parseParamValuePath(PathView path, int& generatorSlot, KeyId& param);

}  // namespace ovrak::schema
