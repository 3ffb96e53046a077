#include "ovrak/schema/Declare.h"

#include <array>

namespace ovrak::schema {

void applyFlags(Property& p, DeclFlags flags) {
  if ((flags & kReadout) && p.type != PropType::Trigger) p.readout = true;
  if (flags & kNoBind) p.bindable = false;
  if (flags & kTransient) p.transient = true;
  if (flags & kEngineOut) p.engineOut = true;
  if (flags & kSignal) p.signal = true;
}

PropRef declareValue(StateTree& tree, PathView path, PropType type, float value, DeclFlags flags) {
  PropRef p = PropRef::at(tree, path, type);
  if (!p) return p;
  p->fval = value;
  applyFlags(*p, flags);
  return p;
}

PropRef declareValue(StateTree& tree, PathView path, PropType type, float value, float min, float max,
                       DeclFlags flags) {
  PropRef p = PropRef::at(tree, path, type);
  if (!p) return p;
  p->fval = value;
  p->minValue = min;
  p->maxValue = max;
  applyFlags(*p, flags);
  return p;
}

PropRef declareOption(StateTree& tree, PathView path, int index, const OptionNames& options, DeclFlags flags) {
  PropRef p = PropRef::at(tree, path, PropType::Option);
  if (!p) return p;
  p->fval = static_cast<float>(index);
  p->optionNames = options;
  applyFlags(*p, flags);
  return p;
}

PropRef declareText(StateTree& tree, PathView path, std::string_view text, DeclFlags flags) {
  PropRef p = PropRef::at(tree, path, PropType::Text);
  if (!p) return p;
  p->sval.assign(text);
  applyFlags(*p, flags);
  return p;
}

PropRef declareTrigger(StateTree& tree, PathView path, DeclFlags flags) {
  PropRef p = PropRef::at(tree, path, PropType::Trigger);
  if (p) applyFlags(*p, flags);
  return p;
}

std::string blendModeName(int index) {
  static constexpr std::array<const char*, 22> kNames = {
      "Over",        "Darken",     "Multiply",     "Color Burn",   "Linear Burn", "Lighten",
      "Screen",      "Color Dodge", "Add",         "Overlay",      "Soft Light",  "Hard Light",
      "Vivid Light", "Linear Light", "Pin Light",  "Difference",   "Exclusion",   "Subtract",
      "Divide",      "To Black",   "Mask",         "Mask Inverted"};
  if (index < 1 || index > 21) return kNames[0];
  return kNames[static_cast<std::size_t>(index)];
}

std::string fxKindName(int index) {
  static constexpr std::array<const char*, 12> kNames = {
      "None", "Kaleido",   "Mirror/Quad",     "Wave",      "Pixelate",     "Shake/Zoom",
      "Edge", "Posterize", "Invert/Solarize", "Threshold", "Chroma Shift", "Feedback"};
  if (index < 1 || index > 11) return kNames[0];
  return kNames[static_cast<std::size_t>(index)];
}

const OptionNames& transitionOptions() {
  static const OptionNames list = sharedOptionList({"Cut", "Crossfade"});
  return list;
}
const OptionNames& layerTransitionOptions() {
  static const OptionNames list = sharedOptionList({"Default", "Cut", "Crossfade"});
  return list;
}
const OptionNames& blendModeOptions() {
  static const OptionNames list = optionNames(22, blendModeName);
  return list;
}
const OptionNames& fxKindOptions() {
  static const OptionNames list = optionNames(12, fxKindName);
  return list;
}
const OptionNames& contentStateOptions() {
  static const OptionNames list = sharedOptionList({"Showing", "Empty", "NotRendered", "Stale", "Unknown"});
  return list;
}
const OptionNames& paletteModeOptions() {
  static const OptionNames list = sharedOptionList({"Map", "Snap"});
  return list;
}
const OptionNames& autopilotOrderOptions() {
  static const OptionNames list =
      sharedOptionList({"Forward", "Backward", "Ping-pong", "Random", "Shuffle", "Weighted"});
  return list;
}
const OptionNames& autopilotTimingOptions() {
  static const OptionNames list = sharedOptionList({"Bars", "Beats", "Seconds", "Trigger", "Follow deck"});
  return list;
}
const OptionNames& autopilotPhraseOptions() {
  static const OptionNames list = sharedOptionList({"1 bar", "2 bars", "4 bars", "8 bars", "16 bars"});
  return list;
}
const OptionNames& autopilotPickOptions() {
  static const OptionNames list = sharedOptionList({"Own order", "Same position"});
  return list;
}
const OptionNames& autopilotEndOptions() {
  static const OptionNames list = sharedOptionList({"Loop", "Once"});
  return list;
}

}  // namespace ovrak::schema
