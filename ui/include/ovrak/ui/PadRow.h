#pragma once
// Two composite controls: the pad (a trigger button that takes part in map
// mode, flashes when it fires and carries the learn items) and the colour
// parameter row (a swatch with its picker, one slider or driven strip per
// channel, per-channel menus). Main thread, inside a window body.
#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include "ovrak/ui/ControlCtx.h"

namespace ovrak::ui {

// True when the pad fired this frame. `ctx` null: no map mode, flash or
// menu. A zero width or height follows the interface library's button rules.
bool padMenu(ControlCtx* ctx, UiTree& tree, const Path& path, const std::string& label, const std::string& id,
             float width, float height, bool highlighted);
// The width of a button with that text.
float buttonWidth(const std::string& text);

struct ColorChannel {
  Path path;
  float value = 0.f;                  // stored, 0..1
  std::optional<float> defaultValue;  // empty: ask the context's hook
};

struct ColorRowSpec {
  const char* id = "##color";
  const char* label = nullptr;
  std::int32_t count = 3;  // 3 or 4 channels (red, green, blue, alpha)
  std::array<ColorChannel, 4> channels;
  std::function<void(int, float)> setChannel;               // instead of writing the tree
  std::function<void(int, const BindState&)> channelMenu;  // instead of the control menu
  std::function<void(int)> onRangeEdited;                  // a driven channel's range changed
};

// True when a channel was written this frame; `edited` is set when an edit completed.
bool colorParamRow(ControlCtx& ctx, UiTree& tree, ColorRowSpec& spec, bool* edited);

}  // namespace ovrak::ui
