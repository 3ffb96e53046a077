#pragma once
// The frame's context handed to the user interface's window bodies and to the
// entities' user-interface parts. Main thread.
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

namespace ovrak {

class SignalRingStore;
class ViewTable;
class UiTree;
struct UiWatch;
namespace ui {
struct ControlCtx;
struct FileDrop;
class PanelShell;
}  // namespace ui

// An engine picture a window asked for by its monitor target text.
struct UiPicture {
  std::uint32_t texture = 0;  // GL texture name; 0 when none yet
  int width = 0;              // the picture's native size
  int height = 0;
  bool available = false;
  std::string title;
  std::string emptyText;  // what to show instead while there is nothing
};

// Built once per frame by the shell and handed to every window body.
struct UiCtx {
  UiTree* ui = nullptr;  // the frame's tree copy and outbox
  ui::ControlCtx* controls = nullptr;
  const ViewTable* views = nullptr;  // the snapshot's published views
  const SignalRingStore* signals = nullptr;  // null before the features attach
  // The GL texture of an engine picture, asked for at the size it is drawn;
  // 0 when none. surface: 0 the kind-3 picture `index` (0..7), 1 output
  // `index`, 2 the workbench.
  std::function<unsigned(int surface, int index, float width, float height)> texture;
  int outputWidth = 1920;  // output 0
  int outputHeight = 1080;
  ui::PanelShell* shell = nullptr;
  UiWatch* watch = nullptr;  // what the window draws is marked here
  // A picture of a monitor target ("deck:0", "selection", ...) fitted into a box.
  std::function<UiPicture(std::string_view target, float maxWidth, float maxHeight)> picture;
  // Set only while an entity window's body runs, from its panel context.
  bool embedded = false;
  ui::FileDrop* drop = nullptr;
};

}  // namespace ovrak
