#pragma once
// The workspace store as far as the shell needs it: one active workspace, the
// windows it lists and its dock layout, kept in the configuration folder's
// "workspaces" subfolder as "<name>.windows" (one window id a line, and a
// "factory:<kind id>" line naming the factory template it was made from) and
// "<name>.ini" (the interface library's settings text). Main thread.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "ovrak/Entities.h"

namespace ovrak {

class WorkspaceStore {
 public:
  struct WindowDef {
    std::string id;
    std::string imguiName;
    std::string title;
    std::string helpSlug;
    std::string group;
    int section = 0;
    bool entity = false;
    float width = 0.f;
    float height = 0.f;
  };

  // The View menu's heading of a window section 0..5 ("Perform" … "Help"); "" outside.
  static const char* sectionName(int section);

  // Workspace kinds, each with its factory template: 0 "none" (no template),
  // 1 "setup" … 13 "rundown".
  static constexpr int kindCount = 14;
  static constexpr int debugKind = 4;
  // The kind's id; "none" outside 1..13.
  static const char* kindId(int kind);
  // The kind whose id is exactly `id`, else `fallback`.
  static int parseKind(std::string_view id, int fallback);

  // Windows of a workspace that has no saved list yet.
  static const std::vector<std::string>& defaultWindows();

  // Roots the store at <configFolder>/workspaces (created) and restores the
  // named workspace; a name that is not a plain file name restores "Play".
  bool load(const std::string& configFolder, std::string_view name);
  bool loaded() const { return loaded_; }
  const std::string& name() const { return name_; }
  // The active workspace's place in the list: 0 once loaded (the store keeps
  // one), -1 before.
  int activeIndex() const { return loaded_ ? 0 : -1; }
  // Whether the active workspace changed (a load) since the last call.
  bool takeActiveChanged();
  // The factory template the active workspace was made from; 0 when none.
  int kind() const { return kind_; }

  // Appends the definitions whose ids are not known yet; `entity` ones that
  // collide are left out with a line on the error stream.
  void registerWindows(const std::vector<FeaturePanel>& defs, bool entity);
  const WindowDef* findWindow(std::string_view id) const;
  const std::vector<WindowDef>& knownWindows() const { return known_; }

  bool activeListsWindow(std::string_view id) const;
  bool isPendingAdd(std::string_view id) const;
  // Queues a known window that the workspace does not list yet.
  void markWindowOpen(std::string_view id);
  void closeWindow(std::string_view id);
  void setWindowOpen(std::string_view id, bool open);
  const std::vector<std::string>& windows() const { return windows_; }

  // The dock layout must be (re)applied: set at load and when the dock layer
  // has no main dock space.
  bool layoutPending = false;
  // Applies the saved layout text to the interface library when a layout is
  // pending; false when there was nothing to apply.
  bool applyPendingLayout();
  const std::string& layoutText() const { return layout_; }

  // After each frame: adds queued windows, notices layout changes the
  // interface library reports and writes what changed.
  void tick();
  // Stores the current layout and the window list.
  void saveOnExit();

 private:
  std::string filePath(std::string_view ext) const;
  void writeWindows();
  void captureLayout();

  bool loaded_ = false;
  std::string folder_;
  std::string name_;
  int kind_ = 0;
  std::vector<WindowDef> known_;
  std::vector<std::string> windows_;
  std::vector<std::string> pending_;
  std::string layout_;
  bool windowsDirty_ = false;
  bool activeChanged_ = false;
};

}  // namespace ovrak
