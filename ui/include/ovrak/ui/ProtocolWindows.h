#pragma once
// The protocol windows: one object owned by the shell that draws every
// protocol kind's tab through that kind's ProtocolUi pieces, and the one
// list of those pieces (MIDI, OSC, Art-Net: the order of the tabs and of the
// interface's protocol table). Main thread only.
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "ovrak/Keys.h"
#include "ovrak/ui/MappingsWindow.h"
#include "ovrak/ui/ProtocolUi.h"

namespace ovrak::protocols::ui {

// MIDI, OSC, Art-Net; built on first call and kept until exit.
const std::vector<std::unique_ptr<ProtocolUi>>& protocolUis();
// Puts every kind into the interface's protocol table, numbered from 1 in
// list order. The shell calls it once, before it builds its window list.
void makeProtocolUis();
// The kind whose entry is called `name`; null when none.
ProtocolUi* findProtocolUi(std::string_view name);
// The interned key of the kind's name.
KeyId protocolKeyOf(const ProtocolUi& ui);

class ProtocolWindows {
 public:
  // The "Protocol Setup" window: a tab per kind with its switch, endpoint
  // rows, the maps of each endpoint and, where the kind has them, its sends.
  void setupBody(ovrak::ui::PanelCtx& panel, const std::vector<ProtocolUiModel>* models);

  // The mappings and set windows; the shell installs their hooks (placement,
  // isDocked, describePath, revealPath, filePicker).
  MappingsWindows mappings;
  // Points the setup tab's slots below at `mappings` and gives it the kinds.
  void useMappings();

  // Where the mappings window plugs into the setup tab. mapRow draws one map
  // row and answers whether it was clicked; openMapping shows that map in
  // the mappings window; sends draws a kind's sends section. Unset, a map row
  // is its input line and a click summons the mappings window.
  std::function<bool(ovrak::ui::PanelCtx&, ProtocolUi&, const std::string& mapId, const StateNode& map)> mapRow;
  std::function<void(ovrak::ui::PanelShell&, const std::string& kind, const std::string& mapId)> openMapping;
  std::function<void(ProtocolUiCtx&, ProtocolUi&)> sends;

 private:
  void endpointRow(ovrak::ui::PanelCtx& panel, ProtocolUiCtx& ctx, ProtocolUi& u, KeyId slugKey,
                   const StateNode& node);

  std::vector<ProtocolUiCtx> tabs_;  // one per kind, kept so a frame builds no paths
  const void* tabsTree_ = nullptr;
  std::string pendingRemoval_;
  std::string lineText_;  // scratch of a map row's input line
};

}  // namespace ovrak::protocols::ui
