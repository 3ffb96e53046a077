#pragma once
// Everything the interface keeps from one frame to the next: the window
// registry and the shell windows open one another through, the requests
// between windows (focus, docking, results, a notice, a file drop), the stall
// watchdogs and the watch list. `render` builds one frame of the main window;
// it reads the frame's tree copy and changes values only through UiTree,
// whose edits go into the outbox. Main thread.
#include <array>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "ovrak/ui/FilePicker.h"
#include "ovrak/ui/OutputsPanel.h"
#include "ovrak/ui/LoopWatch.h"
#include "ovrak/ui/MapBridge.h"
#include "ovrak/ui/PanelFrame.h"
#include "ovrak/ui/ModulatorWindows.h"
#include "ovrak/ui/PanelRegistry.h"
#include "ovrak/ui/PanelShell.h"
#include "ovrak/ui/Previews.h"
#include "ovrak/Binds.h"
#include "ovrak/Selection.h"

namespace ovrak {
class BindResolver;
class EntityRegistry;
class ProfileHistory;
class SignalRingStore;
class Updater;
class UiOutbox;
class UiPartBase;
class UiTree;
class ViewTable;
class WorkspaceStore;
struct StateNode;
struct UiEdit;
}  // namespace ovrak

struct ImGuiWindow;

namespace ovrak {

// What the interface shows this frame, mirrored into ui/watched so that the
// engine renders only what is looked at. Cleared before the windows draw.
struct UiWatch {
  // decks, previews, deckWindows, outputs: bit i for deck or output i. The
  // deck windows write the first three through their context.
  std::array<std::uint32_t, 4> masks{};
  bool selection = false;
  bool activeDeck = false;
  bool workbench = false;

  void clear() { *this = UiWatch{}; }
  // The bit or flag of an engine picture a window draws.
  void mark(const MonitorTarget& target);
  // Writes the values that differ from `mirror` (NaN differs from all) and
  // keeps them there, in the order outputs, decks, previews, deckWindows,
  // selection, activeDeck, workbench.
  void publish(UiTree& tree, std::array<float, 7>& mirror) const;
};

}  // namespace ovrak

namespace ovrak::protocols {
struct ProtocolUiModel;
}

namespace ovrak::ui {

struct EngineFrameReport;
struct FrameSurfaceTable;

struct VRAMInfo {
  std::int32_t totalMb = 0;
  std::int32_t freeMb = 0;
  std::int32_t usedMb = 0;
  bool known = false;
};

// The facts of one frame beyond the tree copy, as the interface part hands them.
struct FrameInputs {
  const ViewTable* views = nullptr;
  const BindResolver* resolver = nullptr;
  VRAMInfo vram;
  std::uint64_t appTicks = 0;      // the snapshot's application tick count
  bool engineLive = false;         // the snapshot carries engine statistics
  std::uint64_t engineFrames = 0;  // the snapshot's engine frame count
  std::uint64_t uiHitches = 0;
  float uiFps = 0.f;
  float uiFrameSeconds = 0.f;
  double now = 0.0;  // seconds since the process start
  const EngineFrameReport* engineReport = nullptr;  // the engine's last frame, when it reported one
  const FrameSurfaceTable* surfaces = nullptr;      // the frame's live pictures
  OutputsPanelInput outputs;                        // displays and output delivery
  const std::vector<protocols::ProtocolUiModel>* protocolModels = nullptr;  // the protocols' records
  const StateNode* presets = nullptr;         // the snapshot's shared presets section
  const ProfileHistory* history = nullptr;    // the interface loop's timings and hitches
};

// The Navigation window's record of one frame, built by the shell.
struct NavigationCard {
  std::string name;
  bool onAir = false;
};
struct NavigationWindow {
  std::string id;
  std::string title;
};
struct NavigationSection {
  const char* title = "";
  std::vector<NavigationWindow> windows;
};
struct NavigationFrame {
  std::string selection;
  std::vector<std::string> workspaces;
  int activeWorkspace = -1;
  int activeDeck = 0;  // counted from 1; 0 when none
  std::vector<NavigationCard> cards;
  bool grid = false;
  int gridRowOffset = 0;
  int gridColumnOffset = 0;
  std::vector<NavigationSection> sections;
};

// "deck" followed by n.
std::string deckWindowId(int n);

// The default value of a parameter path as the published views know it: a
// generator's parameter from its slot mirror, an effect's from the effect
// mirrors, the workbench's from its view, anything else from the tree as
// declared at boot. None when the view that would know it does not.
std::optional<float> defaultValueOf(const ViewTable& views, PathView path);

using UiPartList = std::vector<std::pair<const FeatureSpec*, std::unique_ptr<UiPartBase>>>;

class UiShell {
 public:
  struct FrameTiming {
    float uiMs = -1.f;
    char slowestWindow[32] = {};
    float slowestMs = 0.f;
  };
  struct DockRequest {
    std::string id;
    std::string besideId;
    int side = 1;
  };
  struct StatusChip {
    std::string label;
    std::string tooltip;
    int state = 0;
    float width = 0.f;
  };
  struct FocusRequest {
    std::string id;
    Path path;
    float last = 0.f;
    bool seen = false;
  };

  // What window bodies read of the frame being rendered; `tree` is null outside one.
  struct FrameFacts {
    const UiTree* tree = nullptr;
    const FrameSurfaceTable* surfaces = nullptr;
    Selection selection;
    int activeDeck = -1;  // live, 0..7; -1 when none is set or it is not live
    std::string workbenchPlugin;
    int workbenchWidth = 0;
    int workbenchHeight = 0;
    const BindResolver* resolver = nullptr;
  };

  UiShell();
  ~UiShell();
  UiShell(const UiShell&) = delete;
  UiShell& operator=(const UiShell&) = delete;

  // The features' catalog, user-interface parts and signal rings (any may be
  // null); rebuilds the registry.
  void attach(const EntityRegistry* catalog, UiPartList* parts, const SignalRingStore* rings = nullptr);
  void rebuildPanels();

  // One frame, between the interface library's new-frame and render calls.
  void render(UiTree& ui, UiOutbox& outbox, WorkspaceStore& workspace, const FrameInputs& in);

  void summon(std::string_view id);
  void closeWindow(std::string_view id);
  // Carries out one focus request fired through ui/focus: warns once per id
  // when the window cannot be shown, else opens it and makes it the focus target.
  void focusWindow(UiTree& ui, std::string_view id);
  // The window that shows a tree path, and a readable place of the path for lists of targets.
  std::string windowForPath(PathView path) const;
  std::string describePath(PathView path) const;
  // The title of the window that shows a binding's source, "" when none; with
  // `open` the window is also opened and made the focus target.
  std::string bindSourceWindow(PathId source, BindClass cls, bool open);
  // The frame's context for every window body, built once per frame.
  UiCtx makeEntityCtx(UiTree& ui, const FrameInputs& in);
  // Draws a registered window's body inline inside the window being drawn;
  // false outside a frame, for an unknown id or a window without a body.
  bool drawWindowBody(const std::string& id);
  // Keeps the slowest window of the frame in frameTiming.
  void recordSlowWindow(std::string_view id, float ms);
  // Appends to the frame's outbox; dropped outside a frame.
  void pushEdit(UiEdit&& edit);
  bool isWindowShown(std::string_view id) const;
  PanelShell& panelShell();
  // The window label begun for a definition: a "###" name gets the live title in front.
  std::string imguiLabel(const PanelDef& def, PanelCtx& ctx) const;
  void imguiLabel(const PanelDef& def, PanelCtx& ctx, std::string& out) const;

  // The three chips of this frame in the order UI, APP, ENGINE.
  // Kept by the shell and refilled each frame, so a steady frame allocates nothing for them.
  const std::vector<StatusChip>& buildStatusChips(const UiTree& ui, const FrameInputs& in);

  // Filled at the start of `render`, cleared at its end.
  void gatherFrameFacts(const UiTree& ui, const FrameInputs& in);
  void clearFrameFacts();
  const FrameFacts& frameFacts() const { return facts_; }

  // Previews: what a monitor target shows, the surfaces of a selection and
  // the workbench, and a window's picture of a target text fitted into a box.
  MonitorView monitorView(const MonitorTarget& target) const;
  SelectionSurfaces selectionSurface(const Selection& selection) const;
  FrameSurfaceId workbenchSurface() const;
  // Marks what it shows in `watch`.
  UiPicture pictureFor(std::string_view target, float maxWidth, float maxHeight);

  // The Navigation window's record; empty outside a frame.
  NavigationFrame navigationFrame() const;

  PanelRegistry registry;
  FrameTiming frameTiming;
  float measuredFps = 0.f;
  float targetFps = 0.f;
  std::uint64_t frameCount = 0;
  std::set<std::string> raiseSet;
  std::map<std::string, std::string> results;
  std::optional<DockRequest> dockRequest;
  std::optional<FileDrop> drop;
  // The interface library's root window under a pending drop; null when none.
  ImGuiWindow* dropWindow = nullptr;
  std::string notice;
  double noticeUntil = 0.0;
  std::string focusTarget;
  std::vector<FocusRequest> focusRequests;
  const SignalRingStore* signals = nullptr;  // set by attach; handed to windows in their context
  // The platform's updater, set by the interface after the attach; the Help menu uses the first.
  std::array<Updater*, 2> updaters{};
  // The Help menu's community item: its label and the invite link it opens in
  // the browser; settings of the build, no item without a link.
  struct CommunityLink {
    std::string label, url;
  } community;
  std::string versionText;  // the program's, for the About box
  std::set<std::string> focusWarned;
  std::vector<std::string> watchedKinds;
  UiWatch watch;
  std::array<float, 7> watchMirror;  // NaN until the first frame publishes
  std::string focusedWindow;
  std::string focusedHelpSlug;
  std::string hoveredWindow;
  LoopWatch uiWatch;
  LoopWatch appWatch;
  LoopWatch engineWatch;
  FilePicker filePicker;  // handed to every window body
  ModulatorWindows modulators;
  // Map mode, learn and the protocol maps aimed at controls.
  MapModeState mapState;
  MappedTargets mappedTargets;
  MapsWindowPlacement mapsWindow;
  std::int32_t lastLearnSerial = 0;
  bool lastMapMode = false;
  std::int64_t lastFindSerial = 0;

  // Frame references: set only while render runs.
  UiOutbox* outbox = nullptr;
  UiTree* tree = nullptr;
  WorkspaceStore* workspace = nullptr;
  const PanelFrame* frame = nullptr;  // what the windows read of this frame

  struct Impl;  // dock layer and window states that hold interface-library types
  Impl& impl() { return *impl_; }

 private:
  void refreshControls(UiTree& ui, const FrameInputs& in);
  ImGuiWindow* rootWindowAt(float x, float y) const;
  void menuBar(UiTree& ui, const FrameInputs& in);
  void dockSpace();
  void drawWindows(UiTree& ui, const FrameInputs& in);
  void applyPendingDock();
  void fireFocusRequests(UiTree& ui);
  void frameKeys(UiTree& ui);
  void publishWatchList(UiTree& ui);
  void drawNotice(double now);
  void endDrop();
  void buildFrameTables(const UiTree& ui, const FrameInputs& in);
  void buildPanelFrame(UiTree& ui, const FrameInputs& in);
  void buildDeckFrame(const UiTree& ui, const FrameInputs& in);
  void mapBridge(const UiTree& ui);
  void showMapping(int protocol, const std::string& mapId);
  void mapChips(float x);
  void statusChips(UiTree& ui, const FrameInputs& in);
  float mapChipsWidth();

  // The panel context of one body call, with the shell's shared pieces.
  PanelCtx panelCtx(const PanelDef& d, UiCtx& ctx);
  // The pending drop when it was let go over the window being drawn.
  FileDrop* dropHere();
  // Right after a window began: its glossary entry while its title bar is hovered long enough.
  void titleTooltip(const std::string& id);

  FrameFacts facts_;
  UiCtx* frameCtx_ = nullptr;  // the window pass's context; null outside it
  std::uint32_t titleHovered_ = 0;  // the window whose title bar the pointer rests on
  double titleHoveredSince_ = 0.0;
  std::string titleScratch_, labelScratch_;  // the window pass's, kept warm
  std::vector<StatusChip> chips_ = std::vector<StatusChip>(3);
  const EntityRegistry* catalog_ = nullptr;
  UiPartList* parts_ = nullptr;
  std::unique_ptr<Impl> impl_;
};

// One loop chip at x of the menu bar; a click shows the Log.
void drawStatusChip(UiShell& shell, const UiShell::StatusChip& chip, const char* idSuffix, float x);

}  // namespace ovrak::ui
