#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "HistoryFixture.h"
#include "ovrak/Binds.h"
#include "ovrak/Commands.h"
#include "ovrak/History.h"
#include "ovrak/TreeJson.h"

using namespace ovrak;
using namespace ovrak::testing;

namespace {

// Applies one recorded user edit the way the application does.
void apply(History& h, StateTree& tree, const UiEdit& e, double now) {
  h.recordEdits(tree, e, now);
  applyEdit(tree, e);
  h.finishEdit(tree, e);
}

float valueAt(const StateTree& tree, std::string_view path) { return readFloat(tree, P(path), -999.f); }

StateTree valueTree() {
  StateTree t;
  deck(t, 0, 2);
  schema::declareHistoryReadouts(t);
  return t;
}

TEST(History, KeepsAtMost200Entries) {
  StateTree tree = valueTree();
  History h;
  for (int i = 0; i < 201; ++i)  // 1 s apart: none merge
    apply(h, tree, setFloatEdit("compositor/decks/0/opacity", float(i + 1) / 1000.f), double(i));
  ASSERT_EQ(h.undoEntries().size(), 200u);
  EXPECT_FLOAT_EQ(h.undoEntries().front().before.fval, 0.001f);  // the first entry (1 -> 0.001) is gone
  const std::uint64_t version = tree.version;
  h.publishReadouts(tree);
  EXPECT_EQ(tree.version, version);
  EXPECT_EQ(valueAt(tree, "history/depth"), 200.f);
  EXPECT_EQ(valueAt(tree, "history/canUndo"), 1.f);
  EXPECT_EQ(valueAt(tree, "history/canRedo"), 0.f);
  EXPECT_EQ(readText(tree, P("history/undoLabel")), "set opacity in Deck 1");
}

TEST(History, DragMergesWithinTheWindow) {
  StateTree tree = valueTree();
  History h;
  const char* path = "compositor/decks/0/layers/0/opacity";
  double now = 10.0;
  for (int i = 1; i <= 60; ++i, now += 0.5)  // gaps of 0.5 s: one entry
    apply(h, tree, setFloatEdit(path, 1.f - float(i) / 100.f), now);
  ASSERT_EQ(h.undoEntries().size(), 1u);
  EXPECT_FLOAT_EQ(h.undoEntries().back().before.fval, 1.f);
  EXPECT_FLOAT_EQ(h.undoEntries().back().after.fval, 0.4f);

  const float dragEnd = valueAt(tree, path);
  now += 0.7;  // a pause starts a new entry
  apply(h, tree, setFloatEdit(path, 0.3f), now);
  ASSERT_EQ(h.undoEntries().size(), 2u);
  apply(h, tree, setFloatEdit(path, dragEnd), now + 0.6);  // back to where it started, inside the window
  EXPECT_EQ(h.undoEntries().size(), 1u);

  apply(h, tree, setFloatEdit(path, dragEnd), now + 5);  // changes nothing: no entry
  EXPECT_EQ(h.undoEntries().size(), 1u);
  apply(h, tree, setFloatEdit(path, 0.2f), now + 6);
  apply(h, tree, setFloatEdit(path, 0.1f), now + 5.9);  // earlier than the newest: no merge
  EXPECT_EQ(h.undoEntries().size(), 3u);

  ASSERT_TRUE(h.undo(tree));
  EXPECT_FLOAT_EQ(valueAt(tree, path), 0.2f);
  ASSERT_TRUE(h.undo(tree));
  ASSERT_TRUE(h.undo(tree));
  EXPECT_FLOAT_EQ(valueAt(tree, path), 1.f);
  EXPECT_FALSE(h.undo(tree));
  EXPECT_EQ(h.redoEntries().size(), 3u);  // undo never empties redo
  ASSERT_TRUE(h.redo(tree));
  EXPECT_FLOAT_EQ(valueAt(tree, path), dragEnd);
  EXPECT_EQ(h.redoEntries().size(), 2u);
  apply(h, tree, setFloatEdit("compositor/decks/0/opacity", 0.5f), now + 20);
  EXPECT_TRUE(h.redoEntries().empty());  // a new entry ends every redo
}

TEST(History, UndoOfAValueKeepsProtocolBinds) {
  StateTree tree = valueTree();
  History h;
  const Path target = P("compositor/decks/0/opacity");
  const PathId lfo = PathId::fromText("modulators/0/out");
  const PathId knob = PathId::fromText("protocols/midi/cc/7");
  UiEdit bind = kindEdit(UiEditKind::bind, "compositor/decks/0/opacity", "modulators/0/out");
  bind.setClass(BindClass::Value);
  apply(h, tree, bind, 1.0);
  ASSERT_EQ(h.undoEntries().size(), 1u);
  EXPECT_EQ(h.undoEntries().back().label, "drive opacity in Deck 1 with Mod 1");
  tree.bindAs(target, knob, BindClass::Midi);  // a MIDI map learned since
  ASSERT_TRUE(h.undo(tree));
  const Property* p = tree.findProp(target);
  EXPECT_FALSE(p->binds[int(BindClass::Value)]);
  EXPECT_EQ(p->binds[int(BindClass::Midi)], knob);
  ASSERT_TRUE(h.redo(tree));
  EXPECT_EQ(tree.findProp(target)->binds[int(BindClass::Value)], lfo);
}

// A subtree entry: the edit's after-state is taken at the tick.
TEST(History, SubtreeEntriesTakeTheirAfterStateAtTheTick) {
  StateTree tree = valueTree();
  stack(tree, 0, {"a"});
  History h;
  const UiEdit add = fireEdit("effects/commands/effectSlotAdd", {arg("effects/commands/effectStack", 0)});
  apply(h, tree, add, 1.0);
  ASSERT_EQ(h.undoEntries().size(), 1u);
  EXPECT_TRUE(h.undoEntries().back().needsAfter);
  stack(tree, 0, {"a", "b"});  // what the command does
  h.tick(tree, 1, 1.0);        // a logic-phase tick leaves it alone
  EXPECT_TRUE(h.undoEntries().back().needsAfter);
  h.tick(tree, 0, 1.0);
  EXPECT_FALSE(h.undoEntries().back().needsAfter);

  apply(h, tree, add, 1.1);  // fires never merge
  h.tick(tree, 0, 1.1);      // and one that came to nothing is dropped
  EXPECT_EQ(h.undoEntries().size(), 1u);

  ASSERT_TRUE(h.undo(tree));
  EXPECT_EQ(valueAt(tree, "compositor/decks/0/layers/0/content/effects/count"), 1.f);
  EXPECT_EQ(tree.findNode(P("compositor/decks/0/layers/0/content/effects/slots/1")), nullptr);
  ASSERT_TRUE(h.redo(tree));
  EXPECT_EQ(valueAt(tree, "compositor/decks/0/layers/0/content/effects/count"), 2.f);
  EXPECT_EQ(readText(tree, P("compositor/decks/0/layers/0/content/effects/slots/1/plugin")), "b");
  // The redone slot was recreated with its declarations.
  EXPECT_NE(tree.findProp(P("compositor/decks/0/layers/0/content/effects/slots/1/mix")), nullptr);
}

TEST(History, UndoTakesAMissingAfterStateAndSkipsWhatCameToNothing) {
  StateTree tree = valueTree();
  stack(tree, 0, {"a"});
  History h;
  apply(h, tree, setFloatEdit("compositor/decks/0/opacity", 0.5f), 1.0);
  apply(h, tree, fireEdit("effects/commands/effectClear", {arg("effects/commands/effectStack", 0)}), 2.0);
  ASSERT_EQ(h.undoEntries().size(), 2u);
  ASSERT_TRUE(h.undo(tree));  // the clear changed nothing: dropped, and the opacity undone
  EXPECT_TRUE(h.undoEntries().empty());
  EXPECT_EQ(h.redoEntries().size(), 1u);
  EXPECT_FLOAT_EQ(valueAt(tree, "compositor/decks/0/opacity"), 1.f);
}

TEST(History, StaleGuardsAreDropped) {
  StateTree tree = valueTree();
  text(tree, "surfaces/0/set", "Main");
  schema::declareSurfaceElement(tree, P("surfaces/0/elements/0"));
  History h;
  apply(h, tree, setFloatEdit("surfaces/0/elements/0/x", 0.5f), 1.0);
  apply(h, tree, setFloatEdit("surfaces/0/elements/0/y", 0.5f), 2.0);
  ASSERT_EQ(h.undoEntries().size(), 2u);
  EXPECT_EQ(h.undoEntries().back().guardText, "Main");
  tree.setText(P("surfaces/0/set"), "Other");
  EXPECT_FALSE(h.undo(tree));
  EXPECT_TRUE(h.undoEntries().empty());
  EXPECT_FLOAT_EQ(valueAt(tree, "surfaces/0/elements/0/y"), 0.5f);
}

TEST(History, ServiceCapturesSettleOrTimeOut) {
  StateTree tree = valueTree();
  History h;
  EXPECT_EQ(h.capture(tree, {}, "nothing"), 0u);
  h.settle(tree, 0);
  const Path deck = P("compositor/decks/0");
  const std::uint64_t id = h.capture(tree, {deck, P("compositor/decks/0/opacity")}, "go cue 1");
  ASSERT_EQ(id, 1u);
  tree.setFloat(P("compositor/decks/0/opacity"), 0.25f);
  h.tick(tree, 0, -1.0);  // a negative time neither starts nor ends the wait
  EXPECT_LT(h.undoEntries().back().settleStart, 0.0);
  h.tick(tree, 0, 5.0);   // starts counting
  h.tick(tree, 1, 35.0);  // 30 s exactly: still waiting
  EXPECT_TRUE(h.undoEntries().back().waitSettle);
  h.tick(tree, 1, 35.5);
  ASSERT_EQ(h.undoEntries().size(), 1u);
  EXPECT_FALSE(h.undoEntries().back().needsAfter);

  const std::uint64_t id2 = h.capture(tree, {deck}, "go cue 2");
  EXPECT_EQ(h.undoEntries().back().settleStart, 35.5);
  h.settle(tree, id2);  // nothing changed: dropped
  EXPECT_EQ(h.undoEntries().size(), 1u);

  h.recordPaths(tree, {P("compositor/decks/0/layers/1")}, "remove a layer");
  tree.root.child(keys::compositor().key)->child(keys::decks().key)->child(keys::index(0))->child(keys::layers().key)->removeKey(
      P("1"));
  tree.touch(P("compositor/decks/0/layers"));
  h.tick(tree, 0, 36.0);
  ASSERT_EQ(h.undoEntries().size(), 2u);
  EXPECT_EQ(h.undoEntries().back().label, "remove a layer");
  h.publishReadouts(tree);
  EXPECT_EQ(readText(tree, P("history/undoLabel")), "remove a layer");

  ASSERT_TRUE(h.undo(tree));
  EXPECT_NE(tree.findProp(P("compositor/decks/0/layers/1/opacity")), nullptr);  // recreated with its declarations
  ASSERT_TRUE(h.undo(tree));
  EXPECT_FLOAT_EQ(valueAt(tree, "compositor/decks/0/opacity"), 1.f);
  h.publishReadouts(tree);
  EXPECT_EQ(readText(tree, P("history/redoLabel")), "go cue 1");

  h.clear();
  EXPECT_TRUE(h.undoEntries().empty() && h.redoEntries().empty());
  EXPECT_EQ(h.capture(tree, {deck}, "after the switch"), 4u);  // ids keep counting
}

TEST(History, SideMovesRemapEarlierEntries) {
  StateTree tree = valueTree();
  text(tree, "timelines/0/name", "");
  prop(tree, "timelines/0/length", PropType::Float, 4);
  tree.ensureNode(P("timelines/rig/0"));
  tree.ensureNode(P("ui/timelines"));
  History h;
  apply(h, tree, setFloatEdit("timelines/0/length", 8), 1.0);
  const UiEdit move = fireEdit("timelines/commands/timelineSetSide", {arg("timelines/commands/timeline", 0)});
  h.recordEdits(tree, move, 2.0);
  EXPECT_EQ(paths::toText(h.undoEntries().back().path), "timelines/rig/1/length");
  EXPECT_EQ(paths::toText(h.pending()->movedTo), "timelines/rig/1");
  // What the timelines' logic part does with the fire.
  tree.copyNode(P("timelines/0"), P("timelines/rig/1"));
  tree.root.child(keys::timelines().key)->removeKey(P("0"));
  tree.touch(P("timelines"));
  h.finishEdit(tree, move);
  h.tick(tree, 0, 2.0);
  h.tick(tree, 1, 2.0);
  ASSERT_EQ(h.undoEntries().size(), 2u);
  EXPECT_EQ(h.undoEntries().back().label, "Timeline 1 → rig side");
  ASSERT_TRUE(h.undo(tree));  // the move is undone and the older entry names timeline 0 again
  EXPECT_NE(tree.findNode(P("timelines/0")), nullptr);
  EXPECT_EQ(tree.findNode(P("timelines/rig/1")), nullptr);
  EXPECT_EQ(paths::toText(h.undoEntries().back().path), "timelines/0/length");
  ASSERT_TRUE(h.undo(tree));
  EXPECT_FLOAT_EQ(valueAt(tree, "timelines/0/length"), 4.f);
}

TEST(History, ForgetUnderRemovesWhatRefersThere) {
  StateTree tree = valueTree();
  History h;
  apply(h, tree, setFloatEdit("compositor/decks/0/layers/0/opacity", 0.5f), 1.0);
  apply(h, tree, setFloatEdit("compositor/decks/0/opacity", 0.5f), 2.0);
  apply(h, tree,
        fireEdit("compositor/commands/contentSwap",
                 {arg("compositor/commands/contentSwapA", 0), arg("compositor/commands/contentSwapB", 1)}),
        3.0);
  ASSERT_EQ(h.undoEntries().size(), 3u);
  EXPECT_EQ(h.forgetUnder(P("compositor/decks/3")), 0u);
  EXPECT_EQ(h.forgetUnder(P("compositor/decks/0/layers")), 2u);
  ASSERT_EQ(h.undoEntries().size(), 1u);
  EXPECT_EQ(paths::toText(h.undoEntries().back().path), "compositor/decks/0/opacity");
}

TEST(History, NothingIsRecordedWhileSuspendedOrForUnknownEdits) {
  StateTree tree = valueTree();
  History h;
  apply(h, tree, fireEdit("effects/commands/effectCopy", {}), 1.0);
  apply(h, tree, setFloatEdit("compositor/decks/0/nothing", 1.f), 1.0);
  EXPECT_TRUE(h.undoEntries().empty());
  EXPECT_FALSE(h.pending().has_value());
}

// ---- subtree assignment ----

TEST(AssignSubtree, MakesTheNodeEqualToTheDocument) {
  StateTree tree = valueTree();
  const Path layer = P("compositor/decks/0/layers/0");
  prop(tree, "compositor/decks/0/layers/0/live", PropType::Float, 0.3f).transient = true;
  prop(tree, "compositor/decks/0/layers/0/commands/go", PropType::Trigger, 0);
  const History::Json doc = captureDoc(tree, layer);

  // Writing back what was just captured changes nothing.
  const std::uint64_t version = tree.version;
  assignSubtree(tree, layer, doc);
  EXPECT_EQ(tree.version, version);

  History::Json changed = doc;
  auto& props = changed["props"];
  props.erase(std::remove_if(props.begin(), props.end(), [](const auto& p) { return p["name"] == "hue"; }),
              props.end());
  for (auto& p : props)
    if (p["name"] == "opacity") p["fval"] = 0.25;
  History::Json live = {{"name", "live"}, {"type", "float"}, {"fval", 0.9}};
  props.push_back(live);
  changed.erase("children");  // drops "content"; "commands" stays
  assignSubtree(tree, layer, changed);
  EXPECT_GT(tree.version, version);
  EXPECT_EQ(tree.findProp(P("compositor/decks/0/layers/0/hue")), nullptr);
  EXPECT_FLOAT_EQ(valueAt(tree, "compositor/decks/0/layers/0/opacity"), 0.25f);
  EXPECT_FLOAT_EQ(valueAt(tree, "compositor/decks/0/layers/0/live"), 0.3f);  // transient: untouched
  EXPECT_EQ(tree.findNode(P("compositor/decks/0/layers/0/content")), nullptr);
  EXPECT_NE(tree.findProp(P("compositor/decks/0/layers/0/commands/go")), nullptr);

  assignSubtree(tree, layer, History::Json::object());  // empties, keeps the node
  EXPECT_NE(tree.findNode(layer), nullptr);
  EXPECT_EQ(tree.findProp(P("compositor/decks/0/layers/0/opacity")), nullptr);
}

TEST(AssignSubtree, CreatesMissingNodesWithTheirDeclarations) {
  StateTree tree = valueTree();
  assignSubtree(tree, P("compositor/decks/0/layers/5"), History::Json{{"props", History::Json::array()}});
  EXPECT_NE(tree.findNode(P("compositor/decks/0/layers/5")), nullptr);
  assignSubtree(tree, P("compositor/decks/0/layers/6"),
                History::Json{{"props", {{{"name", "opacity"}, {"type", "float"}, {"fval", 0.5}}}}});
  EXPECT_FLOAT_EQ(valueAt(tree, "compositor/decks/0/layers/6/opacity"), 0.5f);
  assignSubtree(tree, P("compositor/decks/0/master/effects"), History::Json::object());
  // A stack is created with its count and slots, and the empty document then empties it.
  EXPECT_NE(tree.findNode(P("compositor/decks/0/master/effects")), nullptr);
  assignSubtree(tree, P("plain/node"), History::Json{{"props", {{{"name", "v"}, {"type", "int"}, {"fval", 3}}}}});
  EXPECT_FLOAT_EQ(valueAt(tree, "plain/node/v"), 3.f);

  // A list item is made by its list's initialiser; the document then applies.
  tree.declareList(
      P("rows"), 8, [](StateNode& item) { item.ensureProp(keys::intern("meter"), PropType::Float).transient = true; },
      false);
  tree.ensureNode(P("rows"));
  assignSubtree(tree, P("rows/2"), History::Json{{"props", {{{"name", "gain"}, {"type", "float"}, {"fval", 0.5}}}}});
  EXPECT_FLOAT_EQ(valueAt(tree, "rows/2/gain"), 0.5f);
  EXPECT_NE(tree.findProp(P("rows/2/meter")), nullptr);
}

TEST(AssignSubtree, StopsAtTheReadDepth) {
  StateTree tree;
  History::Json doc = History::Json::object();
  for (int i = 0; i < 5000; ++i) doc = History::Json{{"children", History::Json::array({[&] {
                                                         History::Json c = std::move(doc);
                                                         c["name"] = "n";
                                                         return c;
                                                       }()})}};
  assignSubtree(tree, P("deep"), doc);
  Path p = P("deep");
  int depth = 0;
  while (const StateNode* n = tree.findNode(p)) {
    if (n->children.empty()) break;
    p.push_back(Seg(keys::intern("n")));
    ++depth;
  }
  EXPECT_EQ(depth, treejson::kMaxReadDepth);
}

TEST(AssignSubtree, LeafDocumentsRestoreOneProperty) {
  StateTree tree = valueTree();
  const Path opacity = P("compositor/decks/0/opacity");
  const History::Json leaf = captureDoc(tree, opacity);
  ASSERT_TRUE(leaf.contains("leaf"));
  tree.setFloat(opacity, 0.1f);
  restoreDoc(tree, opacity, leaf);
  EXPECT_FLOAT_EQ(valueAt(tree, "compositor/decks/0/opacity"), 1.f);
  EXPECT_TRUE(captureDoc(tree, P("nowhere/at/all")).empty());
}

}  // namespace
