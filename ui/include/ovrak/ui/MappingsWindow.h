#pragma once
// The Protocol Mappings window (map list, map editor, learn view), the sends
// section of a setup tab and the map-set windows. They read the interface's
// tree and the protocols' snapshot records and change things only through
// tree edits and command fires. Main thread, inside the shell's frame.
#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "ovrak/Keys.h"
#include "ovrak/ui/MapBridge.h"
#include "ovrak/ui/ProtocolUi.h"
#include "ovrak/ui/SetManager.h"
#include "ovrak/ui/SmallWidgets.h"

namespace ovrak {
class UiTree;
struct StateNode;
namespace protocols {
struct ProtocolUiModel;
}
}  // namespace ovrak

namespace ovrak::ui {
struct PanelCtx;
class PanelShell;
class FilePicker;
}  // namespace ovrak::ui

namespace ovrak::protocols::ui {

// The state the mappings and set windows keep between frames; the protocol
// windows' owner holds one and installs the hooks.
class MappingsWindows {
 public:
  MappingsWindows() = default;
  MappingsWindows(const MappingsWindows&) = delete;
  MappingsWindows& operator=(const MappingsWindows&) = delete;

  // The protocols in tab order; installed by the owner.
  std::vector<ProtocolUi*> uis;
  ProtocolUi* findUi(std::string_view kind) const;

  void mappingsBody(ovrak::ui::PanelCtx& panel, const std::vector<ProtocolUiModel>* models);
  void mappingsTick(ovrak::ui::PanelCtx& panel, bool active);
  void managerBody(ovrak::ui::PanelCtx& panel, const std::string& kind);
  void openMapping(ovrak::ui::PanelShell& shell, const std::string& kind, const std::string& mapId);
  // The target and protocol number of the mapping under the pointer in this
  // window's lists (drawn this frame or the last), for the shell's highlight.
  bool hoveredMapTarget(const UiTree& tree, Path& outPath, int& outProtocol) const;

  // One row of a map list; true when it was clicked.
  bool mapRow(ovrak::ui::PanelCtx& panel, UiTree& tree, ProtocolUi& u, const std::string& mapId,
              const StateNode& map);
  void mapEditor(ovrak::ui::PanelCtx& panel, ProtocolUiCtx& ctx, ProtocolUi& u, const std::string& mapId,
                 const StateNode& map);
  // "Move" and "Pin" at the right of the line; false (nothing drawn) when docked.
  bool windowControls(std::uint32_t color, float reserve);
  void learnView(ovrak::ui::PanelCtx& panel, const std::vector<ProtocolUiModel>* models,
                 ovrak::ui::ControlCtx& c);

  std::map<std::string, std::string, std::less<>> selectedMap;
  std::string currentTab;
  bool selectTab = false;
  ovrak::ui::EditBuffer nameEdit, lightsEdit;
  ovrak::ui::SetBarState setBar;
  std::map<std::string, ovrak::ui::SetManager, std::less<>> managers;
  bool editorForced = false;
  std::int32_t pickSeen = 0;
  bool learnShown = false;
  // The shell's placement record (pin, corner, pending move); our own until installed.
  ovrak::ui::MapsWindowPlacement* placement = &ownPlacement_;
  // Where a mapping target lives, as the lists show it.
  std::function<std::string(const Path&)> describePath;
  ovrak::ui::FilePicker* filePicker = nullptr;
  // Brings the window that shows a target forward.
  std::function<void(const Path&)> revealPath;
  // Whether the mappings window sits in the dock; floating until installed.
  std::function<bool()> isDocked;

 private:
  // Texts of a row that only change with the tree, so a steady frame builds none.
  struct RowTexts {
    std::uint64_t version = ~std::uint64_t(0);
    std::string badge, input, target;
  };
  struct EditorTexts {
    std::uint64_t version = ~std::uint64_t(0);
    std::string kind, mapId;
    std::string endpoint, target;
    bool found = false;
    bool padState = false;
    Path path;
    std::vector<ovrak::ui::ControlAddress> aims;
    std::vector<std::string> aimTexts;
  };
  // What the learn view lists, kept while the tree, the pick and the learn protocol stay.
  struct LearnTexts {
    std::uint64_t version = ~std::uint64_t(0);
    std::int32_t count = -1;
    int protocol = -1;
    std::string title;
    std::vector<ovrak::ui::ControlAddress> addrs;
    std::vector<std::string> addrTexts;
    std::vector<std::vector<std::pair<ProtocolUi*, std::string>>> attached;
    std::vector<ovrak::ui::BindState> also;
  };
  LearnTexts& learnTexts(const UiTree& tree, ovrak::ui::ControlCtx& c, int protocol);
  RowTexts& rowTexts(const UiTree& tree, ProtocolUi& u, const std::string& mapId, const StateNode& map);
  EditorTexts& editorTexts(const UiTree& tree, ovrak::ui::ControlCtx* c, ProtocolUi& u, const std::string& mapId,
                           const StateNode& map);
  void drawTab(ovrak::ui::PanelCtx& panel, const std::vector<ProtocolUiModel>* models, ProtocolUi& u);
  const ovrak::ui::SetBarSpec& barSpec(const std::string& kind, ovrak::ui::FilePicker* picker);

  // The tab's context, rebuilt only when the frame's tree facade moves.
  ProtocolUiCtx& tabCtx(UiTree& tree, ProtocolUi& u, const std::vector<ProtocolUiModel>* models);

  ovrak::ui::MapsWindowPlacement ownPlacement_;
  // The row under the pointer; only this window's lists note it, not the setup window's.
  bool listing_ = false;
  std::string hoveredKind_, hoveredMapId_;
  int hoveredFrame_ = -1;
  std::map<std::string, ProtocolUiCtx, std::less<>> ctxs_;
  std::string key_, fit_;  // scratch texts kept for their buffers
  std::map<std::pair<KeyId, KeyId>, RowTexts> rows_;
  EditorTexts editor_;
  LearnTexts learn_;
  std::map<std::string, ovrak::ui::SetBarSpec, std::less<>> barSpecs_;
  std::map<std::string, ovrak::ui::SetManagerSpec, std::less<>> managerSpecs_;
};

// Carries out what the user chose in a set bar or set manager of the kind.
void applySetAction(ovrak::ui::PanelCtx& panel, const std::string& kind, const ovrak::ui::SetBarAction& action);
// The sends section of a setup tab.
void drawSends(ProtocolUiCtx& ctx, ProtocolUi& u);
// Fires "mapClaim" for the map on the tab's commands.
void claimMap(ProtocolUiCtx& ctx, const std::string& mapId);

// The map's target as a path: its "target" text, else the prop bound to its "out".
bool resolveMapTarget(const UiTree& tree, const ProtocolUi& u, const std::string& mapId, Path& out);
// A target that resolves, as `describe` tells it (else its last three keys);
// otherwise the target text, the missing note, or "".
std::string describeTarget(const UiTree& tree, const ProtocolUi& u, const std::string& mapId,
                           const std::function<std::string(const Path&)>& describe = {});
// The map's target is a pad's trigger beside an int "state".
bool hasPadState(const UiTree& tree, const StateNode& map);
std::string endpointLabel(const UiTree& tree, const ProtocolUi& u, const StateNode& map);
std::string endpointLabelFor(const UiTree& tree, const ProtocolUi& u, int number);

}  // namespace ovrak::protocols::ui
