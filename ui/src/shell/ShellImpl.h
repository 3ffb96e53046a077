#pragma once
// The shell's members that hold interface-library types or window states;
// private to the ui library.
#include <memory>

#include <array>

#include "dock/DockLayer.h"
#include "ovrak/ui/DeckPanel.h"
#include "ovrak/ui/Help.h"
#include "ovrak/ui/ControlCtx.h"
#include "ovrak/ui/OutputsPanel.h"
#include "ovrak/ui/PanelFrame.h"
#include "ovrak/ui/PanelShell.h"
#include "ovrak/ui/ProtocolWindows.h"
#include "ovrak/ui/TrayLayer.h"
#include "ovrak/ui/UiShell.h"
#include "ovrak/ui/WorkspaceUi.h"
#include "widgets/NotepadPanel.h"

namespace ovrak::ui {

struct UiShell::Impl {
  dock::DockLayer dock;
  std::unique_ptr<PanelShell> handle;
  NotepadPanel notepad;
  ControlCtx controls;  // the one control context every window body's controls take
  DeckPanel decks;      // all eight deck windows
  DeckPanel::Frame deckFrame;
  OutputsPanelState outputs;
  OutputsPanelInput outputsInput;  // this frame's displays and delivery
  protocols::ui::ProtocolWindows protocolWindows;
  HelpPanel help;
  GlossaryPanel glossary;
  StartPanel start;
  WorkspaceUi workspaceUi;
  bool workspaceStripFitted = true;  // this frame's: else the strip draws as its own row
  TrayLayer trays;
  const std::vector<protocols::ProtocolUiModel>* protocolModels = nullptr;  // this frame's snapshot records
  std::array<SlotRecord, 512> slotRecords;  // the deck windows' copy of `slots`
  std::array<SlotInfo, 512> slots;
  std::array<MonitorState, 4> monitors;
  PanelFrame panelFrame;
  EngineFrameReport noReport;  // while the engine has reported nothing
  bool installed = false;
  bool windowsRegistered = false;
};

}  // namespace ovrak::ui
