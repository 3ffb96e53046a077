#pragma once
// The frame's context handed to the user interface's window bodies and to the
// entities' user-interface parts. Main thread.
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

namespace ovrak {

class SignalRings;
class ViewTable;
class UiTree;

// An engine picture a window asked for by its monitor target text.
struct UiPicture {
  std::uint32_t texture = 0;  // GL texture name; 0 when none yet
  int width = 0;              // the picture's native size
  int height = 0;
  bool available = false;
  std::string title;
  std::string emptyText;  // what to show instead while there is nothing
};

struct UiCtx {
  const ViewTable* views = nullptr;  // the snapshot's published views
  UiTree* tree = nullptr;            // the frame's tree copy and outbox
  const SignalRings* signals = nullptr;  // the interface's signal rings; null before the attach
  // A picture of a monitor target ("deck:0", "selection", ...) fitted into a box.
  std::function<UiPicture(std::string_view target, float maxWidth, float maxHeight)> picture;
};

}  // namespace ovrak
