#pragma once
// The facts many windows need every frame, worked out once by the shell before
// any window draws: what plays in each of the 512 generator slots and under
// which name, which macros of a slot are live, what the four monitors show and
// what is selected. Everything here lives for one frame. Main thread.
#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "ovrak/Keys.h"
#include "ovrak/Selection.h"
#include "ovrak/UiCtx.h"
#include "ovrak/schema/DeckQueries.h"
#include "ovrak/ui/Previews.h"

namespace ovrak {
class ProfileHistory;
class StateTree;
class UiTree;
class ViewTable;
struct EffectMirrorsView;
struct HitchRing;
struct OutputDisplayInfo;
struct SlotMirror;
struct StateNode;
struct WorkbenchView;
namespace protocols {
struct ProtocolUiModel;
}
}  // namespace ovrak

namespace ovrak::ui {

struct EngineFrameReport;
struct FrameInputs;
struct VRAMInfo;

// One generator slot this frame.
struct SlotInfo {
  const SlotMirror* status = nullptr;  // never null once filled: an empty record when none was published
  FrameSurfaceId surface;        // {8, slot}, or none
  FrameSurfaceId sharedSurface;  // {8, slot - 256} while a preview slot plays its live slot's generator
  std::string label = "Empty";
  std::array<float, 8> macroValue{};  // 0..1
  std::array<bool, 8> macroLive{};
};

// One monitor this frame.
struct MonitorState {
  MonitorState();
  int index = 0;
  int split = 0;  // 0 single, 1 or 2 split
  std::array<MonitorView, 2> side;
  Selection selection;
  int liveActiveDeck = -1;
  const EngineFrameReport* record = nullptr;
};

struct PanelFrame {
  UiTree* tree = nullptr;
  const EngineFrameReport* frameRecord = nullptr;  // null when the snapshot carries no engine frame
  const FrameInputs* status = nullptr;             // the snapshot's facts (ticks, engine frames, output delivery)
  const std::vector<protocols::ProtocolUiModel>* devices = nullptr;
  const StateNode* shared = nullptr;  // the shared presets section
  const std::array<SlotInfo, 512>* slots = nullptr;
  Selection selection;  // its span too
  const EngineFrameReport* frameData = nullptr;
  const EngineFrameReport* frameRecordAlways = nullptr;  // an empty report while the engine sent none
  const SlotMirror* selectedSource = nullptr;
  const SlotMirror* selectedStatus = nullptr;
  int selectedEffect = -1;
  const std::array<MonitorState, 4>* monitors = nullptr;
  std::string_view selectedPluginId;  // valid for the frame
  const VRAMInfo* vram = nullptr;
  const std::vector<OutputDisplayInfo>* displays = nullptr;
  float fps = 0.f;
  float frameSeconds = 0.f;
  const ProfileHistory* history = nullptr;
  const HitchRing* hitches = nullptr;
  UiCtx uiCtx;
};

// The shown name of a generator: the program's own plug-ins ("OV..." ids and
// the routers) lose the "Ovrak " in front of their name to a diamond.
std::string generatorDisplayName(std::string_view id, std::string_view name);
void generatorDisplayName(std::string_view id, std::string_view name, std::string& out);

// The parameter names of a slot's eight macros ("" when missing; all empty
// above slot 511). Valid while the tree is unchanged.
std::array<std::string_view, 8> slotMacroParams(const StateTree& tree, int slot);
const Path& macroParamPath(int slot, int m);  // <slot>/macros/<m>/param

// A monitor side's target from ui/monitors/<n>/source (side 0) or source2;
// output 0 when missing or unreadable.
MonitorTarget monitorTarget(const StateTree& tree, int monitor, int side);
// ui/monitors/<n>/split + 0.5 truncated, kept when 1 or 2; else 0 (a single monitor).
int monitorSplit(const StateTree& tree, int monitor);
std::string_view workbenchPluginId(const StateTree& tree);  // workbench/plugin; valid while the tree is unchanged
// workbench/width × height, or the render size of `deck` (0 when negative) while either is 0 or less.
schema::PixelSize workbenchSize(const StateTree& tree, int deck);

const EffectMirrorsView* effectsView(const ViewTable& views);
const WorkbenchView* workbenchView(const ViewTable& views);
// The mirror of an effect slot; an empty record when the view or the entry is missing.
const SlotMirror& effectMirror(const EffectMirrorsView* view, int effectSlot);
// The record every missing slot status points at.
const SlotMirror& emptySlotStatus();

// The slot table of one frame; allocates nothing once the labels have grown.
void fillSlotTable(const StateTree& tree, const ViewTable* views, std::array<SlotInfo, 512>& slots);

// The selected source, status, effect and plug-in id of `selection`.
void fillSelectionContext(PanelFrame& frame, const StateTree& tree, const ViewTable* views);

}  // namespace ovrak::ui

namespace ovrak::paths {
const Path& workbenchPluginIdPath();  // workbench/pluginId
}
