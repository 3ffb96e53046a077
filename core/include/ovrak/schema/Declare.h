#pragma once
// Declaring one property of a fixed section: the property is taken (created
// with its type when missing, an existing one keeps its type), then its value,
// range, option list and flags are written unconditionally. Those writes stamp
// nothing. Used on the thread that owns the tree being declared.
#include <string_view>

#include "ovrak/Keys.h"
#include "ovrak/ListSchemas.h"
#include "ovrak/StateTree.h"
#include "ovrak/schema/NameText.h"

namespace ovrak::schema {

// Flags a declaration sets; it never clears readout, transient, engineOut or
// signal, and never turns bindable back on.
enum DeclFlag : unsigned {
  kReadout = 1,    // set only when the property is not a trigger
  kTransient = 2,
  kNoBind = 4,
  kEngineOut = 8,
  kSignal = 16,
};
using DeclFlags = unsigned;
inline constexpr DeclFlags kReadoutFlags = kReadout | kTransient | kNoBind;

void applyFlags(Property& p, DeclFlags flags);

// Value only (range not written). An empty path declares nothing (null ref).
PropRef declareValue(StateTree& tree, PathView path, PropType type, float value, DeclFlags flags = 0);
PropRef declareValue(StateTree& tree, PathView path, PropType type, float value, float min, float max,
                       DeclFlags flags = 0);
PropRef declareOption(StateTree& tree, PathView path, int index, const OptionNames& options,
                        DeclFlags flags = 0);
PropRef declareText(StateTree& tree, PathView path, std::string_view text, DeclFlags flags = 0);
// A trigger: flags only (its value counts fires and is left alone).
PropRef declareTrigger(StateTree& tree, PathView path, DeclFlags flags);

// Shared option lists, each built once.
const OptionNames& transitionOptions();       // Cut, Crossfade (card Takes)
const OptionNames& layerTransitionOptions();  // Default, Cut, Crossfade
const OptionNames& blendModeOptions();        // the 22 blend modes
const OptionNames& fxKindOptions();           // the 12 built-in FX kinds
const OptionNames& contentStateOptions();     // Showing, Empty, NotRendered, Stale, Unknown
const OptionNames& paletteModeOptions();      // Map, Snap
const OptionNames& autopilotOrderOptions();
const OptionNames& autopilotTimingOptions();
const OptionNames& autopilotPhraseOptions();
const OptionNames& autopilotPickOptions();
const OptionNames& autopilotEndOptions();

// Name functions of the two long lists: "Over" / "None" outside their range.
std::string blendModeName(int index);
std::string fxKindName(int index);

}  // namespace ovrak::schema
