#pragma once
// The tree of the eight mapping slots: per-slot values, the slice, mask,
// placement, group and membership lists with their item shapes, and the
// older count paths that still resolve. Application thread.
namespace ovrak {
class StateTree;
struct StateNode;
}  // namespace ovrak

namespace ovrak::mapping {

inline constexpr int kMaxMappingSlices = 256;
inline constexpr int kMaxPlacements = 256;
inline constexpr int kMaxMaskGroups = 64;
inline constexpr int kMaxSliceMasks = 6;
inline constexpr int kMaxPlacementMasks = 2;

// Declares mapping/*, the view options under ui/mapping and the list schemas;
// every declared value is reset to its default.
void declareSchema(StateTree& tree);

// Item shapes of the lists.
void initSliceItem(StateNode& item);
void initSliceInMaskItem(StateNode& item);
void initSliceOutMaskItem(StateNode& item);
void initPlacementItem(StateNode& item);
void initPlacementMaskItem(StateNode& item);

}  // namespace ovrak::mapping
