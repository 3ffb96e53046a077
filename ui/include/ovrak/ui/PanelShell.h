#pragma once
// What every window body receives, and the shell through which windows open,
// raise, close and message one another. Main thread.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "ovrak/UiCtx.h"

namespace ovrak::ui {

struct PanelDef;

// Files dropped on the main window at (x, y) and not yet taken.
struct FileDrop {
  std::vector<std::string> paths;
  float x = 0.f;
  float y = 0.f;
  bool taken = false;
};

class PanelShell {
 public:
  virtual ~PanelShell() = default;
  virtual void summon(std::string_view id) = 0;
  virtual void raise(std::string_view id) = 0;
  virtual void open(std::string_view id) = 0;
  virtual bool isOpen(std::string_view id) const = 0;
  virtual void setOpen(std::string_view id, bool open) = 0;
  virtual void putResult(std::string_view key, std::string text) = 0;
  // Side: 0 left, 1 right, 2 up, 3 down.
  virtual void requestWindow(std::string_view id, std::string_view besideId, std::string payload, int side) = 0;
  virtual std::optional<std::string> takeResult(std::string_view key) = 0;
  virtual void notice(std::string text) = 0;
  virtual std::string helpTitle(std::string_view slug) const = 0;
};

struct ControlCtx;
class FilePicker;

struct PanelCtx {
  UiCtx& ui;
  const PanelDef& def;
  PanelShell& shell;
  bool embedded = false;
  FileDrop* drop = nullptr;
  float headerWidth = 0.f;
  ControlCtx* controls = nullptr;  // the shell's control context
  FilePicker* picker = nullptr;    // the shell's one file picker
  bool probe = false;              // drawn only to time it: no side effects
  // The shell's watched masks (decks, previews, deck windows), written to
  // ui/watched/* after the window pass.
  std::uint32_t* watched = nullptr;
};

}  // namespace ovrak::ui
