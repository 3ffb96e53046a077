#pragma once
// The shell's members that hold interface-library types or window states;
// private to the ui library.
#include <memory>

#include "dock/DockLayer.h"
#include "ovrak/ui/ControlCtx.h"
#include "ovrak/ui/PanelShell.h"
#include "ovrak/ui/UiShell.h"
#include "widgets/NotepadPanel.h"

namespace ovrak::ui {

struct UiShell::Impl {
  dock::DockLayer dock;
  std::unique_ptr<PanelShell> handle;
  NotepadPanel notepad;
  ControlCtx controls;  // the one control context every window body's controls take
  bool installed = false;
  bool windowsRegistered = false;
};

}  // namespace ovrak::ui
