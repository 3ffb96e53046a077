// The notepad service on the catalog's own registry: it keeps at least one
// note, a valid selection and the count; "noteAdd" and "noteRemove" change
// the list; the count cannot be edited from outside.
#include <gtest/gtest.h>

#include "ovrak/Commands.h"
#include "ovrak/EventBus.h"
#include "ovrak/Services.h"
#include "ovrak/StateTree.h"
#include "ovrak/UiEdit.h"
#include "ovrak/ui/Notepad.h"

namespace ovrak {
namespace {

struct NotepadFixture : ::testing::Test {
  EventBus bus;
  EditFilterList filters;
  ServiceRegistry registry;
  StateTree tree;
  CommandRegistry commands;

  void SetUp() override {
    std::vector<ServiceSpec> specs;
    for (ServiceSpec& s : serviceCatalog())
      if (s.name == "notepad") specs.push_back(std::move(s));
    installNotepad(specs);
    ServiceWiring w;
    w.bus = &bus;
    w.editFilters = &filters;
    std::string error;
    ASSERT_TRUE(registry.registerAll(std::vector<ServiceSpec>(specs), w, &error)) << error;
    ServiceRegistry::declareAll(tree, specs);
    registry.bootAll({&tree, &commands});
    commands.attach(tree);
  }
  void phase(int p) {
    ServiceCtx ctx{&tree, &bus, 0.0, 0.016f, &commands};
    registry.runPhase(p, ctx);
  }
  void add() {
    ASSERT_TRUE(tree.fire(paths::parse("notepad/commands/noteAdd")));
    phase(phaseCommands);
  }
  void remove(int index) {
    UiEdit e;
    e.kind = UiEditKind::fire;
    e.path = paths::parse("notepad/commands/noteRemove");
    e.args.emplace_back(paths::parse("notepad/commands/noteIndex"), float(index));
    ASSERT_TRUE(tree.applyFireWith(e));
    phase(phaseCommands);
  }
  float num(const char* path) { return readFloat(tree, paths::parse(path), -99.f); }
};

TEST_F(NotepadFixture, BootMakesOneEmptyNoteAndRemovingTheOnlyNoteKeepsOne) {
  EXPECT_EQ(readNotes(tree), std::vector<std::string>{""});
  EXPECT_EQ(num("notepad/count"), 1.f);
  tree.setText(paths::parse("notepad/notes/0/text"), "set list");
  remove(0);
  EXPECT_EQ(readNotes(tree), std::vector<std::string>{""});
  EXPECT_EQ(num("notepad/count"), 1.f);
  EXPECT_EQ(num("notepad/selected"), 0.f);
}

TEST_F(NotepadFixture, RemovingMovesTheSelectionWithItsNote) {
  writeNotes(tree, {"a", "b", "c"});
  tree.setFloat(paths::parse("notepad/selected"), 2.f);
  phase(phaseStructure);
  remove(0);
  EXPECT_EQ(readNotes(tree), (std::vector<std::string>{"b", "c"}));
  EXPECT_EQ(num("notepad/selected"), 1.f);  // still "c"
  remove(1);
  EXPECT_EQ(num("notepad/selected"), 0.f);  // clamped by the sync
  EXPECT_EQ(num("notepad/count"), 1.f);
}

TEST_F(NotepadFixture, AddTwiceSelectsTheLastAndARemoveOutsideIsRefused) {
  add();
  add();
  EXPECT_EQ(readNotes(tree).size(), 3u);
  EXPECT_EQ(num("notepad/selected"), 2.f);
  ::testing::internal::CaptureStderr();
  remove(-1);
  EXPECT_EQ(::testing::internal::GetCapturedStderr(), "Notepad: remove refused: no note at position 0\n");
  EXPECT_EQ(readNotes(tree).size(), 3u);
}

TEST_F(NotepadFixture, StrayChildrenAreDroppedAndTheSelectionClamped) {
  for (const char* k : {"0", "1", "3", "x"}) tree.ensureProp(paths::parse(std::string("notepad/notes/") + k + "/text"), PropType::Text);
  EXPECT_EQ(readNotes(tree).size(), 2u);
  writeNotes(tree, readNotes(tree));
  EXPECT_EQ(tree.findNode(paths::parse("notepad/notes"))->children.size(), 2u);
  tree.setFloat(paths::parse("notepad/selected"), 7.f);
  phase(phaseStructure);
  EXPECT_EQ(num("notepad/selected"), 1.f);
  tree.setFloat(paths::parse("notepad/selected"), -3.f);
  phase(phaseStructure);
  EXPECT_EQ(num("notepad/selected"), 0.f);
}

TEST_F(NotepadFixture, TheCountRefusesEdits) {
  UiEdit e;
  e.kind = UiEditKind::setFloat;
  e.path = paths::parse("notepad/count");
  e.value = 9.f;
  EXPECT_EQ(filterAndApply(filters, tree, e), 1);
  EXPECT_EQ(num("notepad/count"), 1.f);
}

}  // namespace
}  // namespace ovrak
