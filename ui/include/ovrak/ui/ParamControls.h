#pragma once
// Bindable parameter controls: a slider bound to a tree value, the driven
// range strip shown in its place while binds drive the value, the control
// menu, and the set-value and range popups. Every write goes through the
// UiTree (an outbox edit); a driven control edits its bind range, never its
// value. Main thread, inside a window body.
#include <functional>
#include <optional>
#include <string>

#include "ovrak/ui/ControlCtx.h"

namespace ovrak::ui {

// A caller that drives a control itself, outside the tree's binds.
struct DriveOverride {
  float value = 0.f;
  const char* label = nullptr;
  const char* detail = nullptr;
};

BindState withDriveOverride(const BindState& state, const DriveOverride& override);

// True when a new value was written this frame; `changed` is set (never
// cleared) when an edit completed. `width` 0 keeps the item width.
bool paramSlider(ControlCtx& ctx, UiTree& tree, const Path& p, const char* label, float vmin, float vmax,
                 const char* format, int sliderFlags = 0, float width = 0.f, bool* changed = nullptr,
                 bool chips = false, const DriveOverride* override = nullptr);

// A square rotary knob over a tree value: dragging up raises it, 200 px
// cover the range (Shift: ten times finer); `wrap` 1 turns endlessly (hue).
// `size` is the diameter, 0 the frame height; `caption` is drawn inside.
// While driven it shows the bind range as an arc, and a double-click opens
// the range popup instead of resetting.
bool paramFader(ControlCtx& ctx, UiTree& tree, const Path& p, const char* label, float vmin, float vmax,
                const char* format, int wrap = 0, float size = 0.f, bool* changed = nullptr, bool chips = false,
                const char* caption = nullptr, const DriveOverride* override = nullptr);
// The knob's hover text: the value text, then the override, the hard bind or
// the bind range of `rangeProp` that drives it.
std::string faderTooltip(const std::string& text, const BindState& shown, const Property* rangeProp,
                         const DriveOverride* override);

// A slider that can also stand upright (faders, XY pad axes, levels); an
// empty or null format shows no value text. A `size` component of 0 or less
// takes the item width, resp. the frame height.
bool paramDrag(ControlCtx& ctx, UiTree& tree, const Path& p, const char* label, float vmin, float vmax,
               const char* format, ImVec2 size, bool vertical, bool* changed = nullptr);

// One small button per RhythmBox channel: binds the control to that channel's
// output, or releases it keeping the shown value. True when a click acted.
bool rhythmDriveGrid(ControlCtx& ctx, UiTree& tree, const Path& p, bool enabled, float width);

// The bind chips of a driven control, on the same line after it.
void bindTooltip(ControlCtx& ctx, const BindState& bs);
// A chip's hover text for its entry.
std::string bindChipTooltip(const BindEntry& e, bool modulator);

// The strip drawn in place of a driven slider: drags and nudges the bind
// range (threshold for on/off values) at the bind path. True when a drag
// ended, a key nudged or the range popup wrote this frame.
// A `size` component of 0 or less takes the item width, resp. the frame height.
bool bindRangeStrip(ControlCtx& ctx, UiTree& tree, const Path& p, const char* label, const BindState& bs,
                    ImVec2 size, const char* format, const char* sideLabel, bool vertical);

// The items of a control's menu, inside a popup the caller opened; true when one changed the tree.
bool controlMenu(ControlCtx& ctx, UiTree& tree, const Path& p, const BindState& bs);

// "##rp" in the current id scope: the bind range or threshold typed in.
bool rangePopup(ControlCtx& ctx, UiTree& tree, const Path& bindPath, const char* format);
// `popupId` in the current id scope: a value typed in; the accepted value.
std::optional<float> setValuePopup(ControlCtx& ctx, const char* popupId, float current, float vmin, float vmax,
                                   const char* format, bool clamp, const float* defaultValue,
                                   const std::function<std::string(float)>& describe = {});

// Text of the driven value and of a unit position of the prop.
std::string signalText(const Property& prop, const BindState& bs, const char* format);
std::string unitText(const Property& prop, float u, const char* format, bool logarithmic);

}  // namespace ovrak::ui
