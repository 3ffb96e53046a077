#pragma once
// Live engine pictures in windows: what a monitor target shows (title, size,
// surface, what to say when there is nothing), the titles the Monitors
// window gives them, and the texture upload behind the interface's own
// decoded pictures. Main thread; the texture calls need the main window's
// GL context current.
#include <cstdint>
#include <string>
#include <string_view>

#include "ovrak/MonitorDemand.h"
#include "ovrak/Selection.h"
#include "ovrak/UiCtx.h"
#include "ovrak/UiFrameSurface.h"

namespace ovrak {
class StateTree;
}  // namespace ovrak

namespace ovrak::ui {

struct MonitorView {
  MonitorTarget target;
  bool available = false;
  FrameSurfaceId surface;
  FrameSurfaceId fallback;  // drawn while `surface` has no texture yet
  int width = 0;
  int height = 0;
  std::string title;
  std::string emptyText;
  int outputIndex = -1;
};

struct SelectionSurfaces {
  FrameSurfaceId surface;
  FrameSurfaceId fallback;
};

// Titles of the Monitors window.
std::string activeDeckMonitorTitle(int deck);
std::string deckMonitorTitle(const StateTree& tree, int deck);
std::string outputMonitorTitle(const StateTree& tree, int output);
std::string previewMonitorTitle(const StateTree& tree, int deck);
std::string selectionMonitorTitle(const Selection& selection);
std::string workbenchMonitorTitle(std::string_view plugin);

// 8-bit RGBA upload at level 0 (a new texture when `texture` is 0), linear
// filtering, clamped edges. The first reads rows tightly packed, the second
// with GL's default 4-byte row alignment.
std::uint32_t uploadRgbaTexture(std::uint32_t texture, int width, int height, const void* pixels);
std::uint32_t uploadRgbaTextureAligned(std::uint32_t texture, int width, int height, const void* pixels);
void deleteTexture(std::uint32_t texture);

}  // namespace ovrak::ui
