#include "ovrak/services/EffectEdits.h"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "ovrak/Binds.h"
#include "ovrak/Clipboard.h"
#include "ovrak/Commands.h"
#include "ovrak/EventBus.h"
#include "ovrak/Events.h"
#include "ovrak/History.h"
#include "ovrak/KeyCatalog.h"
#include "ovrak/SchemaPaths.h"
#include "ovrak/StateTree.h"
#include "ovrak/TreeJson.h"
#include "ovrak/schema/DeckDeclare.h"
#include "ovrak/schema/Sections.h"
#include "ovrak/services/Deck.h"
#include "ovrak/services/SwapLog.h"
#include "ServicesRig.h"

namespace ovrak {
namespace {

Path fxEditsAt(const std::string& text) { return paths::parse(text); }

// The catalog's services on a tree whose deck 0 has 4 layers on both sides,
// with an undo history and the shared clipboard wired in.
struct FxEditsRig : test::ServicesRig {
  FxEditsRig() {
    std::string error;
    EXPECT_TRUE(start(
        [](StateTree& t) {
          schema::declareDeck(t, 0, 4);
          schema::declarePick(t, 0, 4);
        },
        &error))
        << error;
    for (const char* id : {"a.so", "b.so", "c.so", "d.so", "e.so", "blur.so"}) announce(id, 2);
    announce("cam.so", 1);
  }

  void announce(const char* id, int role) {
    GeneratorAppeared e;
    e.item.name = id;
    e.item.role = static_cast<std::uint8_t>(role);
    bus.emit(e);
  }
  // Stack t holds one slot per letter; '-' is an empty slot.
  void fill(int t, const std::string& letters) {
    tree.setFloat(schema::effectCountPath(t), static_cast<float>(letters.size()));
    for (int i = 0; i < static_cast<int>(letters.size()); ++i) {
      schema::declareEffectSlot(tree, t * 8 + i);
      const std::string id = letters[static_cast<std::size_t>(i)] == '-' ? "" : std::string(1, letters[static_cast<std::size_t>(i)]) + ".so";
      tree.setText(schema::effectSlotKeyPath(t, i, keys::plugin()), id);
    }
  }
  // The stack's plug-ins as letters, '-' for an empty slot.
  std::string stack(int t) {
    std::string out;
    for (int i = 0; i < effects::slotCount(tree, t); ++i) {
      const std::string_view p = effects::slotPlugin(tree, t * 8 + i);
      out += p.empty() ? '-' : p.front();
    }
    return out;
  }
  void set(const std::string& arg, float v) { EXPECT_TRUE(tree.setFloat(fxEditsAt("effects/commands/" + arg), v)) << arg; }
  void setText(const std::string& arg, const std::string& v) {
    EXPECT_TRUE(tree.setText(fxEditsAt("effects/commands/" + arg), v)) << arg;
  }
  // Fires and serves one command; its standard output and error.
  std::pair<std::string, std::string> fire(const std::string& command) {
    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
    EXPECT_TRUE(tree.fire(fxEditsAt("effects/commands/" + command))) << command;
    runPhases({phaseCommands});
    std::string err = testing::internal::GetCapturedStderr();
    return {testing::internal::GetCapturedStdout(), err};
  }
  std::string result() { return tree.findProp(fxEditsAt("effects/result"))->sval; }
  bool resultOk() { return tree.findProp(fxEditsAt("effects/resultOk"))->fval > 0.5f; }
};

struct FxEditsFixture : ::testing::Test, FxEditsRig {};

struct FxEditsCase {
  const char* name;
  std::function<void(FxEditsRig&)> setup;
  const char* command;
  std::vector<std::pair<const char*, float>> args;
  const char* text;  // the result sentence
  bool ok;
  const char* stack0;  // stack 0 afterwards
  const char* stack3;  // stack 3 (layer 2's content) afterwards
};

const std::vector<FxEditsCase>& fxEditsCases() {
  static const std::vector<FxEditsCase> cases = {
      {"MoveRunForward", [](FxEditsRig& f) { f.fill(0, "abcde"); }, "effectMove",
       {{"effectFrom", 0}, {"effectCount", 2}, {"effectToStack", 0}, {"effectToPos", 3}},
       "moved 2 effects to position 4 in Deck 1 \u00b7 Layer 1 \u00b7 Content", true, "cdeab", ""},
      {"MoveRunPastTheEnd", [](FxEditsRig& f) { f.fill(0, "abcde"); }, "effectMove",
       {{"effectFrom", 0}, {"effectCount", 2}, {"effectToStack", 0}, {"effectToPos", 4}},
       "Deck 1 \u00b7 Layer 1 \u00b7 Content has 5 slots \u2014 the run cannot land at position 5", false, "abcde", ""},
      {"MoveToItsOwnPlace", [](FxEditsRig& f) { f.fill(0, "abc"); }, "effectMove",
       {{"effectFrom", 1}, {"effectToStack", 0}, {"effectToPos", 1}}, "the run is already at position 2", false,
       "abc", ""},
      {"MoveIntoAnEmptyStackBeyondItsEnd", [](FxEditsRig& f) { f.fill(0, "abc"); }, "effectMove",
       {{"effectFrom", 1}, {"effectToStack", 3}, {"effectToPos", 5}},
       "moved 1 effect to Deck 1 \u00b7 Layer 2 \u00b7 Content", true, "a-c", "-----b"},
      {"MoveOntoAnOccupiedSlot",
       [](FxEditsRig& f) {
         f.fill(0, "abc");
         f.fill(3, "de");
       },
       "effectMove", {{"effectFrom", 0}, {"effectToStack", 3}, {"effectToPos", 1}},
       "Deck 1 \u00b7 Layer 2 \u00b7 Content \u00b7 Effect 2 is not empty \u2014 a move never overwrites; clear it or "
       "insert a slot first",
       false, "abc", "de"},
      {"MoveWithInsert",
       [](FxEditsRig& f) {
         f.fill(0, "abc");
         f.fill(3, "de");
       },
       "effectMove", {{"effectFrom", 0}, {"effectToStack", 3}, {"effectToPos", 1}, {"effectInsert", 1}},
       "moved 1 effect to Deck 1 \u00b7 Layer 2 \u00b7 Content", true, "-bc", "dae"},
      {"MoveWithInsertIntoAFullStack",
       [](FxEditsRig& f) {
         f.fill(0, "abc");
         f.fill(3, "dddddddd");
       },
       "effectMove", {{"effectFrom", 0}, {"effectToStack", 3}, {"effectToPos", 1}, {"effectInsert", 1}},
       "Deck 1 \u00b7 Layer 2 \u00b7 Content holds at most 8 effects \u2014 no room for 1 more", false, "abc",
       "dddddddd"},
      {"AddAtTheFront", [](FxEditsRig& f) { f.fill(0, "abc"); }, "effectSlotAdd", {{"effectAt", 0}},
       "added 1 slot to Deck 1 \u00b7 Layer 1 \u00b7 Content", true, "-abc", ""},
      {"AddNone", [](FxEditsRig& f) { f.fill(0, "abc"); }, "effectSlotAdd", {{"effectCount", 0}},
       "no slots to add (count 0)", false, "abc", ""},
      {"RemoveTheFirst", [](FxEditsRig& f) { f.fill(0, "abcde"); }, "effectSlotRemove", {{"effectFrom", 0}},
       "removed 1 slot from Deck 1 \u00b7 Layer 1 \u00b7 Content", true, "bcde", ""},
      {"RemoveBeyondTheEnd", [](FxEditsRig& f) { f.fill(0, "ab"); }, "effectSlotRemove",
       {{"effectFrom", 1}, {"effectCount", 2}},
       "Deck 1 \u00b7 Layer 1 \u00b7 Content has 2 slots \u2014 no run of 2 at position 2", false, "ab", ""},
      {"ClearKeepsTheCount", [](FxEditsRig& f) { f.fill(0, "abc"); }, "effectClear",
       {{"effectFrom", 1}, {"effectCount", 2}}, "cleared 2 effects in Deck 1 \u00b7 Layer 1 \u00b7 Content", true,
       "a--", ""},
      {"DuplicateAppends", [](FxEditsRig& f) { f.fill(0, "ab"); }, "effectDuplicate", {{"effectCount", 2}},
       "duplicated 2 effects in Deck 1 \u00b7 Layer 1 \u00b7 Content", true, "abab", ""},
      {"DuplicateWithoutRoom", [](FxEditsRig& f) { f.fill(0, "abcdef"); }, "effectDuplicate",
       {{"effectCount", 3}}, "Deck 1 \u00b7 Layer 1 \u00b7 Content holds at most 8 effects \u2014 no room for 3 more",
       false, "abcdef", ""},
      {"StackOfAMissingLayer", [](FxEditsRig&) {}, "effectSlotAdd", {{"effectStack", 3 * 5}},
       "Deck 1 has no layer 6", false, "", ""},
      {"StackOfADeckNotLive", [](FxEditsRig&) {}, "effectSlotAdd", {{"effectStack", 3 * 16}},
       "Deck 2 does not exist", false, "", ""},
      {"StackOutOfRange", [](FxEditsRig&) {}, "effectSlotRemove", {{"effectStack", 900}}, "no effect stack 900",
       false, "", ""},
      {"HalfRoundsAwayFromZero", [](FxEditsRig& f) { f.fill(3, "ab"); }, "effectSlotRemove",
       {{"effectStack", 2.5f}}, "removed 1 slot from Deck 1 \u00b7 Layer 2 \u00b7 Content", true, "", "b"},
  };
  return cases;
}

TEST(FxEditsTable, EachEditAnswersItsSentenceAndUndoesAndRedoes) {
  for (const FxEditsCase& c : fxEditsCases()) {
    SCOPED_TRACE(c.name);
    auto rig = std::make_unique<FxEditsRig>();
    FxEditsRig& r = *rig;
    c.setup(r);
    for (const auto& [key, v] : c.args) r.set(key, v);
    const Path comp = fxEditsAt("compositor");
    const nlohmann::json before = treejson::nodeJsonAt(r.tree, comp);
    const auto [out, err] = r.fire(c.command);
    EXPECT_EQ(r.result(), c.text);
    EXPECT_EQ(r.resultOk(), c.ok);
    EXPECT_EQ(c.ok ? out : err, std::string("Effects: ") + c.text + "\n");
    EXPECT_EQ(r.stack(0), c.stack0);
    EXPECT_EQ(r.stack(3), c.stack3);
    if (!c.ok) {
      EXPECT_EQ(treejson::nodeJsonAt(r.tree, comp), before) << "a refusal changes nothing";
      EXPECT_TRUE(r.history.undoEntries().empty()) << "a refusal records no undo";
      continue;
    }
    r.history.tick(r.tree, 0, 1.0);
    const nlohmann::json after = treejson::nodeJsonAt(r.tree, comp);
    ASSERT_TRUE(r.history.undo(r.tree));
    EXPECT_EQ(treejson::nodeJsonAt(r.tree, comp), before);
    ASSERT_TRUE(r.history.redo(r.tree));
    EXPECT_EQ(treejson::nodeJsonAt(r.tree, comp), after);
  }
}

TEST_F(FxEditsFixture, LoadChecksThePluginThenPlacesIt) {
  fill(0, "ab");
  set("effectAt", 2);
  fire("effectLoad");
  EXPECT_EQ(result(), "no plugin named");
  setText("effectPlugin", "ovrak:router");
  fire("effectLoad");
  EXPECT_EQ(result(), "the Router source is not an effect \u2014 use the Router effect");
  setText("effectPlugin", "cam.so");
  fire("effectLoad");
  EXPECT_EQ(result(), "\u201ccam.so\u201d is a source \u2014 only effects go in a stack");
  setText("effectPlugin", "nobody.so");
  fire("effectLoad");
  EXPECT_EQ(result(), "\u201cnobody.so\u201d is not a generator this machine knows");
  EXPECT_EQ(stack(0), "ab");

  setText("effectPlugin", "blur.so");
  fire("effectLoad");  // at the end: appends
  EXPECT_EQ(result(), "loaded \u201cblur.so\u201d into Deck 1 \u00b7 Layer 1 \u00b7 Content \u00b7 Effect 3");
  EXPECT_EQ(stack(0), "abb");
  set("effectAt", 0);
  set("effectInsert", 1);
  setText("effectPlugin", "e.so");
  fire("effectLoad");
  EXPECT_EQ(stack(0), "eabb");
  set("effectInsert", 0);
  fire("effectLoad");  // occupied, no insert: only the id changes
  EXPECT_EQ(stack(0), "eabb");
  EXPECT_TRUE(resultOk());
}

TEST_F(FxEditsFixture, CopyCutAndPasteGoThroughTheSharedClipboard) {
  fill(0, "-ab");
  set("effectCount", 3);
  fire("effectCopy");
  EXPECT_EQ(clipboard.kind, Clipboard::effectSlots);
  EXPECT_EQ(clipboard.label, "a + 1 more");
  EXPECT_EQ(clipboard.count, 3);
  EXPECT_FLOAT_EQ(tree.findProp(fxEditsAt("effects/clipboard/count"))->fval, 3.f);

  set("effectStack", 3);
  set("effectAt", 0);
  fire("effectPaste");
  EXPECT_EQ(result(), "pasted 3 effects into Deck 1 \u00b7 Layer 2 \u00b7 Content");
  EXPECT_EQ(stack(3), "-ab");
  set("effectAt", 3);
  fire("effectPaste");  // at the end: the stack grows
  EXPECT_EQ(stack(3), "-ab-ab");
  set("effectAt", 6);
  fire("effectPaste");
  EXPECT_EQ(result(), "3 effects do not fit at position 7 of Deck 1 \u00b7 Layer 2 \u00b7 Content (at most 8)");
  EXPECT_EQ(stack(3), "-ab-ab");

  set("effectStack", 0);
  set("effectFrom", 1);
  set("effectCount", 1);
  fire("effectCut");
  EXPECT_EQ(result(), "cut 1 effect from Deck 1 \u00b7 Layer 1 \u00b7 Content");
  EXPECT_EQ(stack(0), "--b");
  EXPECT_EQ(clipboard.label, "a");

  set("effectStack", 3);
  fire("effectPasteAll");
  EXPECT_EQ(result(), "replaced Deck 1 \u00b7 Layer 2 \u00b7 Content with 1 effect");
  EXPECT_EQ(stack(3), "a");

  // Another kind on the clipboard: nothing to paste.
  std::string label = "cells";
  nlohmann::json payload = {{"blobs", nlohmann::json::array({nlohmann::json::object()})}};
  clipboard.put(Clipboard::gridCells, label, payload, 1);
  fire("effectPaste");
  EXPECT_EQ(result(), "the clipboard is empty");
  runPhases({phaseStructure});
  EXPECT_FLOAT_EQ(tree.findProp(fxEditsAt("effects/clipboard/count"))->fval, 0.f);
}

TEST_F(FxEditsFixture, RotationKeepsProtocolBindsAndLogsOneMove) {
  fill(0, "abc");
  const Path mix1 = schema::effectSlotKeyPath(0, 1, Seg(keys::intern("mix")));
  ASSERT_TRUE(tree.bindAs(mix1, PathId::fromText("transport/tempo"), BindClass::Midi));
  std::vector<effects::SlotMove> moves;
  ASSERT_TRUE(effects::rotateSlot(tree, 0, 0, 2, &moves));
  EXPECT_EQ(stack(0), "bca");
  ASSERT_EQ(moves.size(), 2u);
  EXPECT_EQ(moves[0].from, 0);
  EXPECT_EQ(moves[1].to, 2);
  EXPECT_TRUE(tree.findProp(mix1)->binds[static_cast<std::size_t>(BindClass::Midi)]);
  const deck::SwapLog log = deck::SwapLog::read(tree);
  EXPECT_EQ(log.entries[static_cast<std::size_t>(log.head % 8)].kind, deck::SwapKind::EffectMove);
  EXPECT_FALSE(effects::rotateSlot(tree, 0, 1, 1, nullptr));
}

TEST_F(FxEditsFixture, ReferencesIntoRotatedSlotsFollowTheirEffects) {
  fill(0, "abc");
  // Value binds on layer 1's opacity and content opacity point into slots 0 and 1.
  const Path opacity = fxEditsAt("compositor/decks/0/layers/1/opacity");
  const Path contentOpacity = fxEditsAt("compositor/decks/0/layers/1/content/opacity");
  ASSERT_TRUE(tree.bindAs(opacity, PathId::of(schema::effectSlotKeyPath(0, 0, Seg(keys::intern("mix")))),
                          BindClass::Value));
  ASSERT_TRUE(tree.bindAs(contentOpacity, PathId::of(schema::effectSlotKeyPath(0, 1, Seg(keys::intern("mix")))),
                          BindClass::Value));
  ASSERT_TRUE(effects::rotateSlot(tree, 0, 0, 2, nullptr));
  const auto source = [&](const Path& p) {
    return PathId::text(tree.findProp(p)->binds[static_cast<std::size_t>(BindClass::Value)]);
  };
  EXPECT_EQ(source(opacity), paths::toText(schema::effectSlotKeyPath(0, 2, Seg(keys::intern("mix")))));
  EXPECT_EQ(source(contentOpacity), paths::toText(schema::effectSlotKeyPath(0, 0, Seg(keys::intern("mix")))));
}

TEST(ClipboardPut, CountsAtLeastOneAndEmptiesOnANullPayload) {
  Clipboard c;
  std::string label = "x";
  nlohmann::json payload = {{"a", 1}};
  c.put(Clipboard::card, label, payload, 0);
  EXPECT_EQ(c.count, 1);
  EXPECT_EQ(c.generation, 1u);
  EXPECT_TRUE(label.empty());
  EXPECT_TRUE(payload.is_null());
  nlohmann::json none;
  c.put(Clipboard::card, label, none, 1);
  EXPECT_EQ(c.kind, Clipboard::empty);
  EXPECT_EQ(c.generation, 2u);
  c.put(Clipboard::card, label, none, 1);
  EXPECT_EQ(c.generation, 2u);
}

}  // namespace
}  // namespace ovrak
