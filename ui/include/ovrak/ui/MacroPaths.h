#pragma once
// Paths of the macro pad (macros/sel/<m>) and of the macros of every
// generator slot, as cached as the mirror paths (ovrak/schema/MirrorPaths.h):
// in range a path built once per process, otherwise one parked in the
// calling thread's scratch slot.
#include <array>
#include <string_view>

#include "ovrak/Keys.h"

namespace ovrak::ui {

inline constexpr std::array<std::string_view, 2> kMacroKeys = {"param", "value"};

const Path& macroPadPath(int m);                  // macros/sel/<m>
const Path& macroPadValuePath(int m);             // macros/sel/<m>/value
const std::array<Path, 8>& macroValuePaths();     // macros/sel/<m>/value, m 0..7
const Path& generatorMacrosPath(int g);           // <generator slot g>/macros
const Path& macroPath(int g, int m);              // <generator slot g>/macros/<m>
const Path& macroKeyPath(int g, int m, Seg key);  // <generator slot g>/macros/<m>/<key>
const Path& macroValuePath(int g, int m);         // macroKeyPath(g, m, "value")

}  // namespace ovrak::ui
