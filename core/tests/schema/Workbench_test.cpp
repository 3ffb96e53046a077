#include <gtest/gtest.h>

#include <string>

#include "ovrak/Keys.h"
#include "ovrak/StateTree.h"
#include "ovrak/schema/Workbench.h"

namespace ovrak::schema {
namespace {

std::string note(const StateTree& t) { return t.findProp(paths::parse("ui/focus/note"))->sval; }

TEST(UiFocus, TriggersAndANoteThatGrowsOnlyByNewWindows) {
  StateTree t;
  declareUiFocus(t, {{"deck0", "Deck 1"}, {"library", "Library"}, {"note", "x"}, {"activeDeck", "y"}, {"", "z"}});
  const std::string header(kFocusNoteHeader);
  EXPECT_EQ(header.size(), 146u);
  EXPECT_EQ(note(t), header + "; deck0 = Deck 1; library = Library");
  const StateNode* focus = t.findNode(paths::parse("ui/focus"));
  ASSERT_NE(focus, nullptr);
  std::string keysSeen;
  for (const auto& [k, p] : focus->props) {
    keysSeen += keys::nameOf(k) + " ";
    if (keys::nameOf(k) == "note") {
      EXPECT_TRUE(p.readout && p.transient && !p.bindable);
    } else {
      EXPECT_EQ(p.type, PropType::Trigger);
      EXPECT_TRUE(p.transient && !p.bindable && !p.readout);
    }
  }
  EXPECT_EQ(keysSeen, "note activeDeck deck0 library ");

  declareUiFocus(t, {{"deck0", "Deck 1"}, {"library", "Library"}});
  EXPECT_EQ(note(t), header + "; deck0 = Deck 1; library = Library");
  declareUiFocus(t, {{"deck0", "Deck 1"}, {"cues", "Cues"}});
  EXPECT_EQ(note(t), header + "; deck0 = Deck 1; library = Library; cues = Cues");
}

TEST(Workbench, DeclaresTheSlot) {
  StateTree t;
  declareWorkbench(t);
  const auto* input = t.findProp(paths::parse("workbench/input"));
  ASSERT_NE(input, nullptr);
  EXPECT_EQ(input->sval, "none");
  EXPECT_FALSE(input->bindable);
  EXPECT_FALSE(input->transient);
  const auto* plugin = t.findProp(paths::parse("workbench/plugin"));
  EXPECT_TRUE(plugin->transient && !plugin->readout);
  const auto* serial = t.findProp(paths::parse("workbench/compile/serial"));
  EXPECT_TRUE(serial->readout && serial->transient);
  EXPECT_EQ(serial->maxValue, 1000000000.f);
  EXPECT_EQ(t.findProp(paths::parse("workbench/width"))->maxValue, 16384.f);
  EXPECT_NE(t.findNode(paths::parse("workbench/params")), nullptr);
  EXPECT_EQ(t.findProp(paths::parse("workbench/probe"))->type, PropType::Bool);
}

TEST(PersistenceLists, RulesUnsavedPathsAndWholeKeys) {
  const auto rules = projectPersistRules();
  ASSERT_EQ(rules.size(), 14u);
  std::string text;
  for (const auto& [path, flag] : rules) text += paths::toText(path) + "=" + std::to_string(flag) + " ";
  EXPECT_EQ(text,
            "project=1 settings=1 outputs=1 ui=1 ui/workspace=0 ui/selectionKind=0 ui/selectionIndex=0 "
            "ui/selectionSpan=0 compositor=0 tempo=0 tempo/source=1 tempo/midiPort=1 shows=1 workbench=1 ");
  std::string unsaved;
  for (const auto& p : unsavedPaths()) unsaved += paths::toText(p) + " ";
  EXPECT_EQ(unsaved, "engine/swapOps project/override history ");
  ASSERT_EQ(publishWholeKeys().size(), 1u);
  EXPECT_EQ(keys::nameOf(publishWholeKeys()[0]), "history");
}

}  // namespace
}  // namespace ovrak::schema
