// The tree's view of the workspace selection over headless frames: the
// active index mirrored into `ui/workspaces/index`, and "ui/workspace"
// following the workspace the store restored.
#include <gtest/gtest.h>

#include "OutboxReaders.h"
#include "ShellHarness.h"

namespace ovrak::ui {
namespace {

int editsOf(const std::vector<UiOutbox::Entry>& entries, std::string_view path) {
  int n = 0;
  for (const UiOutbox::Entry& e : entries)
    if (const UiEdit* edit = std::get_if<UiEdit>(&e); edit && paths::toText(edit->path) == path) ++n;
  return n;
}

TEST(WorkspaceSync, TheActiveIndexIsWrittenOnceWhileTheNodeExists) {
  struct Row {
    const char* name;
    bool declared;  // the interface's section of the tree, with ui/workspaces/index
    bool loaded;
    int firstFrameEdits;
  };
  const Row rows[] = {
      {"loaded store and node", true, true, 1},
      {"no node", false, true, 0},
      {"store not loaded", true, false, 0},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    test::TempFolder tmp;
    test::ShellHarness h(tmp.path().string());
    if (r.declared) schema::declareUiLayout(h.tree);
    if (!r.loaded) h.store = WorkspaceStore{};
    h.frame();
    const std::vector<UiOutbox::Entry> first = h.takeOutbox();
    EXPECT_EQ(editsOf(first, "ui/workspaces/index"), r.firstFrameEdits);
    if (r.firstFrameEdits) EXPECT_EQ(test::outboxSetFloat(first, "ui/workspaces/index"), 0.f);
    // An unchanged index is not written again, even while a snapshot still
    // carries the declared -1.
    if (r.declared) h.tree.setFloat(paths::parse("ui/workspaces/index"), -1.f);
    h.frames(2);
    EXPECT_EQ(editsOf(h.takeOutbox(), "ui/workspaces/index"), 0);
  }
}

TEST(WorkspaceSync, TheTreeFollowsTheWorkspaceTheStoreRestored) {
  struct Row {
    const char* asked;     // "ui/workspace" in the tree and the name given to the load
    const char* restored;  // what the store restored
    int edits;             // edits of "ui/workspace" over the first frames
  };
  const Row rows[] = {
      {"Play", "Play", 0},
      {"Evening", "Evening", 0},
      {"../escape", "Play", 1},
      {"", "Play", 1},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(std::string("asked '") + r.asked + "'");
    test::TempFolder tmp;
    test::ShellHarness h(tmp.path().string(), r.asked);
    h.frame();  // before the first snapshot with the interface's section
    EXPECT_EQ(editsOf(h.takeOutbox(), "ui/workspace"), 0);
    schema::declareUiLayout(h.tree);
    h.tree.setText(schema::workspacePath(), r.asked);
    ASSERT_EQ(h.store.name(), r.restored);
    h.frame();
    std::vector<UiOutbox::Entry> out = h.takeOutbox();
    EXPECT_EQ(editsOf(out, "ui/workspace"), r.edits);
    if (r.edits) EXPECT_EQ(test::outboxSetText(out, "ui/workspace"), std::string(r.restored));
    // A snapshot from before the edit still carries the asked name: no second edit.
    h.tree.setText(schema::workspacePath(), r.asked);
    h.frames(2);
    EXPECT_EQ(editsOf(h.takeOutbox(), "ui/workspace"), 0);
  }
}

}  // namespace
}  // namespace ovrak::ui
