#pragma once
// Protocol maps meet the controls on screen: which maps aim at each control,
// the shell's map-mode and learn state, and where the Protocol Mappings
// window goes when a click in map mode opens it. Main thread.
#include <cstdint>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "ovrak/ui/ControlCtx.h"

namespace ovrak {
class StateTree;
}

namespace ovrak::ui {

using MappedTargets = std::unordered_map<PathId, std::vector<MapRef>, PathIdHash>;

// Rebuilt each frame from protocols/<name>/maps/*/target, in protocol-table
// then map order. A target naming unknown keys, or empty, is left out.
// Lists of targets no longer aimed at stay empty, so a steady frame allocates nothing.
void indexMappings(const StateTree& tree, MappedTargets& out);

struct MapModeState {
  bool mapMode = false;
  bool mapPeek = false;  // map mode, Space held and no text wanted: the overlays step aside
  int protocol = 0;      // 0 all, 1..N one of the protocol table
  MapAim aim;
  std::optional<Path> learnTarget;  // protocols/learn/target
  std::optional<Path> hoveredMapTarget;
  int hoveredMapProtocol = 0;
  LearnClick lastLearnClick;

  void update(const StateTree& tree, bool spaceDown, bool textWanted);
  void cycleProtocol();

 private:
  std::string learnText_;  // parsed only when it changes
};

// The Protocol Mappings window's placement and the mapping it shows.
struct MapsWindowPlacement {
  bool pinned = false;  // stays open when map mode ends
  int corner = 0;       // 0 top left, 1 top right, 2 bottom right, 3 bottom left
  bool moveToCorner = false;
  bool defaultSize = false;
  int filterProtocol = 0;
  std::string filterMapId;
};

// Sets the next window's corner and default size as asked, once.
void placeMapsWindow(MapsWindowPlacement& m);

// The corner of the work area, `inset` inside its edges, farthest from the
// centre of the rectangle (ties to the earlier of top left, top right,
// bottom right, bottom left).
int mapsCornerFor(float minX, float minY, float maxX, float maxY, float workX, float workY, float workW,
                  float workH, float inset);

}  // namespace ovrak::ui
