#pragma once
// The workspace strip of the main menu bar (or its own row under the bar when
// the menus and chips leave it too little room) and the About box. The shell
// hands it the store and the outbox at the start of each frame and clears
// them at its end. Main thread.
#include <string>
#include <string_view>

namespace ovrak {
class Updater;
class UiOutbox;
class UiTree;
class WorkspaceStore;
}  // namespace ovrak

namespace ovrak::ui {

class PanelRegistry;
class PanelShell;

class WorkspaceUi {
 public:
  // Before anything is drawn: "ui/workspace" follows the store's active
  // workspace when the store changed it.
  void syncFromTree(UiTree& ui);
  // At the end of the frame: the active index into `ui/workspaces/index`
  // when it changed since the last write.
  void publishIndex(UiTree& ui);

  // Inside the main menu bar, from the cursor: false, and nothing drawn, when
  // the strip would pass `rightLimit` (the leftmost chip's x, window space).
  bool strip(float rightLimit);
  // The strip on a row of its own under the menu bar ("##WorkspaceRow").
  void row();
  // Width of the strip: one button per workspace (the store keeps one).
  float stripWidth() const;

  // The View menu's contents: the store's known windows by section, a group
  // gathered into a submenu; a pick opens a closed window and closes an open one.
  void viewMenu(UiTree& ui, const PanelRegistry& registry);

  // "About Ovrak…": shown by the next `drawModals`.
  void requestAbout() { aboutRequested_ = true; }
  // After the menu bar, every frame.
  void drawModals();

  WorkspaceStore* store = nullptr;
  UiOutbox* outbox = nullptr;
  PanelShell* shell = nullptr;
  Updater* updater = nullptr;  // the Help menu's; null headless or with updates off
  std::string_view versionText;  // the program's, for the About box

 private:
  void buttons();
  void viewItem(UiTree& ui, const PanelRegistry& registry, std::string_view id, const std::string& title);
  std::string title_;  // kept warm between items
  int publishedIndex_ = -1;
  bool indexPublished_ = false;
  bool aboutRequested_ = false;
};

}  // namespace ovrak::ui
