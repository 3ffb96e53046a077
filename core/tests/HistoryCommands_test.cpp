// Undo and redo of structural edits, carried out by commands fired through a
// real command registry, as the application's services carry them out.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "HistoryFixture.h"
#include "ovrak/schema/ContentDocs.h"
#include "ovrak/schema/LayerRenumber.h"
#include "ovrak/Commands.h"
#include "ovrak/History.h"

using namespace ovrak;
using namespace ovrak::testing;

namespace {

float valueAt(const StateTree& tree, const Path& path) { return readFloat(tree, path, -999.f); }

// Children under index keys, in index order, taken out of the node at `list`.
std::vector<StateNode> takeItems(StateTree& tree, const Path& list) {
  std::vector<StateNode> out;
  StateNode* n = tree.findNode(list);
  if (!n) return out;
  for (int i = 0;; ++i) {
    StateNode* c = n->child(keys::index(i));
    if (!c) break;
    out.push_back(*c);
  }
  std::erase_if(n->children, [](const auto& kc) { return keys::indexOf(kc.first) >= 0; });
  return out;
}

void putItems(StateTree& tree, const Path& list, std::vector<StateNode> items) {
  StateNode& n = tree.ensureNode(list);
  for (std::size_t i = 0; i < items.size(); ++i) n.children.emplace_back(keys::index(int(i)), std::move(items[i]));
  tree.touch(list);
}

Path layersOf(int deck, int bank) {
  return paths::withSeg(bank == 1 ? schema::deckPreviewPath(deck) : schema::deckPath(deck), keys::layers());
}
Path slotsOf(int stack) { return paths::withSeg(schema::targetEffectsPath(stack), keys::slots()); }

StateNode emptyEffectSlot() {
  StateTree scratch;
  schema::declareSlot(scratch, P("s"));
  return *scratch.findNode(P("s"));
}

// The compositor's and the effects' structural commands, reduced to what they do to the tree.
struct Services {
  StateTree* tree = nullptr;
  int layerRuns = 0;

  // A grid deck changes both sides and every card's copy alike.
  bool grid(int d) const { return schema::deckMode(*tree, d) == 2; }
  void removeLayer(int d, int slot, int bank) {
    for (int side : grid(d) ? std::vector<int>{0, 1} : std::vector<int>{bank}) {
      auto items = takeItems(*tree, layersOf(d, side));
      if (slot < int(items.size())) items.erase(items.begin() + slot);
      putItems(*tree, layersOf(d, side), std::move(items));
    }
    if (!grid(d)) return;
    schema::cellStates(*tree, d, [&](schema::Json& doc, int) { schema::takeLayerDoc(doc, slot); });
    schema::cellStamps(*tree, d, [&](std::string& stamps, int) {
      if (slot >= 0 && slot <= 15) schema::removeLayerFromMap(stamps, slot);
    });
  }
  void shiftLayer(int d, int from, int to, int bank) {
    ++layerRuns;
    for (int side : grid(d) ? std::vector<int>{0, 1} : std::vector<int>{bank}) {
      auto items = takeItems(*tree, layersOf(d, side));
      if (from < int(items.size()) && to < int(items.size())) {
        StateNode moved = std::move(items[from]);
        items.erase(items.begin() + from);
        items.insert(items.begin() + to, std::move(moved));
      }
      putItems(*tree, layersOf(d, side), std::move(items));
    }
    if (!grid(d)) return;
    schema::cellStates(*tree, d, [&](schema::Json& doc, int) { schema::moveLayerInDoc(doc, from, to); });
    schema::cellStamps(*tree, d, [&](std::string& stamps, int) {
      if (from != to && from >= 0 && from <= 15 && to >= 0 && to <= 15) schema::applyLayerMoveToMap(stamps, from, to);
    });
  }
  void swapContent(int a, int b) {
    tree->swapNodes(paths::withSeg(schema::slotPath(a), keys::content()),
                    paths::withSeg(schema::slotPath(b), keys::content()));
  }
  void setCount(int stack, std::size_t n) { tree->setFloat(schema::effectCountPath(stack), float(n)); }
  // Within a stack the block moves; between stacks it leaves empty slots
  // behind and either opens room (insert) or overwrites at the destination.
  void moveEffects(int s, int f, int n, int s2, int p, bool insert) {
    auto src = takeItems(*tree, slotsOf(s));
    std::vector<StateNode> block;
    for (int i = f; i < f + n && i < int(src.size()); ++i) block.push_back(src[i]);
    if (s == s2) {
      src.erase(src.begin() + f, src.begin() + std::min<int>(f + n, int(src.size())));
      src.insert(src.begin() + std::min<int>(p, int(src.size())), block.begin(), block.end());
      const std::size_t count = src.size();
      putItems(*tree, slotsOf(s), std::move(src));
      setCount(s, count);
      return;
    }
    for (int i = f; i < f + n && i < int(src.size()); ++i) src[i] = emptyEffectSlot();
    putItems(*tree, slotsOf(s), std::move(src));
    auto dst = takeItems(*tree, slotsOf(s2));
    if (insert) {
      dst.insert(dst.begin() + std::min<int>(p, int(dst.size())), block.begin(), block.end());
    } else {
      if (int(dst.size()) < p + n) dst.resize(p + n, emptyEffectSlot());
      std::copy(block.begin(), block.end(), dst.begin() + p);
    }
    const std::size_t count = dst.size();
    putItems(*tree, slotsOf(s2), std::move(dst));
    setCount(s2, count);
  }
  void removeEffects(int s, int f, int n) {
    auto items = takeItems(*tree, slotsOf(s));
    if (f < int(items.size())) items.erase(items.begin() + f, items.begin() + std::min<int>(f + n, int(items.size())));
    const std::size_t count = items.size();
    putItems(*tree, slotsOf(s), std::move(items));
    setCount(s, count);
  }
};

using Set = CommandSet<Services>;

std::unique_ptr<Set> compositorCommands() {
  return std::make_unique<Set>(P("compositor/commands"), [](Set& s) {
    const IntArg deck = s.addIntArg("layerDeck", 0, 7, 0);
    const IntArg slot = s.addIntArg("layerSlot", 0, 15, 0);
    const IntArg to = s.addIntArg("layerTo", 0, 15, 0);
    const IntArg bank = s.addIntArg("layerBank", 0, 1, 0);
    const IntArg a = s.addIntArg("contentSwapA", 0, 255, 0);
    const IntArg b = s.addIntArg("contentSwapB", 0, 255, 0);
    s.addWithArgs("layerRemove", {deck.path, slot.path, bank.path}, [=](Services& o, const FireArgs& f) {
      o.removeLayer(deck.fromFire(f), slot.fromFire(f), bank.fromFire(f));
    });
    s.addWithArgs("layerShift", {deck.path, slot.path, to.path, bank.path}, [=](Services& o, const FireArgs& f) {
      o.shiftLayer(deck.fromFire(f), slot.fromFire(f), to.fromFire(f), bank.fromFire(f));
    });
    s.addWithArgs("contentSwap", {a.path, b.path},
                  [=](Services& o, const FireArgs& f) { o.swapContent(a.fromFire(f), b.fromFire(f)); });
    s.addWithArgs("layerAdd", {deck.path, bank.path}, [](Services&, const FireArgs&) {});
  });
}

std::unique_ptr<Set> effectCommands() {
  return std::make_unique<Set>(P("effects/commands"), [](Set& s) {
    const IntArg stack = s.addIntArg("effectStack", 0, 783, 0);
    const IntArg from = s.addIntArg("effectFrom", 0, 7, 0);
    const IntArg count = s.addIntArg("effectCount", 1, 8, 1);
    const IntArg toStack = s.addIntArg("effectToStack", 0, 783, 0);
    const IntArg toPos = s.addIntArg("effectToPos", 0, 7, 0);
    const IntArg insert = s.addIntArg("effectInsert", 0, 1, 0);
    s.addWithArgs("effectMove", {stack.path, from.path, count.path, toStack.path, toPos.path, insert.path},
                  [=](Services& o, const FireArgs& f) {
                    o.moveEffects(stack.fromFire(f), from.fromFire(f), count.fromFire(f), toStack.fromFire(f),
                                  toPos.fromFire(f), insert.fromFire(f) > 0);
                  });
    s.addWithArgs("effectSlotRemove", {stack.path, from.path, count.path}, [=](Services& o, const FireArgs& f) {
      o.removeEffects(stack.fromFire(f), from.fromFire(f), count.fromFire(f));
    });
  });
}

// The application: its tree, the command registry, the two command sets and the history.
struct HistoryApp {
  StateTree tree;
  CommandRegistry registry;
  Services services;
  std::unique_ptr<Set> compositor = compositorCommands();
  std::unique_ptr<Set> effects = effectCommands();
  History history;
  double now = 1.0;

  HistoryApp() {
    services.tree = &tree;
    deck(tree, 0, 3);
    for (int l = 0; l < 3; ++l) {
      tree.setFloat(schema::slotPath(l), 0.f);
      tree.setFloat(paths::withSeg(schema::slotPath(l), keys::opacity()), 0.1f * float(l + 1));
      tree.setText(paths::withSeg(schema::generatorSlotPath(l * 2), keys::plugin()), "p" + std::to_string(l));
    }
    tree.setFloat(schema::slotOntoBelowPath(2), 1.f);
    stack(tree, 0, {"a", "b", "c"});
    stack(tree, 3, {"x", "y"});
    compositor->declare(tree);
    effects->declare(tree);
    registry.attach(tree);
    runCommands();
  }

  void runCommands() {
    compositor->run(tree, &registry, services);
    effects->run(tree, &registry, services);
  }

  // One application step with one recorded user edit.
  void step(const UiEdit& e) {
    now += 1.0;
    history.recordEdits(tree, e, now);
    applyEdit(tree, e);
    history.finishEdit(tree, e);
    runCommands();  // the commands and structure phases
    history.tick(tree, 0, now);
    history.tick(tree, 1, now);
  }
  bool undo() {
    const bool done = history.undo(tree);
    runCommands();
    return done;
  }
  bool redo() {
    const bool done = history.redo(tree);
    runCommands();
    return done;
  }

  std::vector<float> opacities(int firstSlot = 0) const {
    std::vector<float> out;
    for (int l = firstSlot; l < firstSlot + 16; ++l)
      if (const Property* p = tree.findProp(paths::withSeg(schema::slotPath(l), keys::opacity())))
        out.push_back(std::round(p->fval * 10.f) / 10.f);
    return out;
  }
  std::vector<std::string> plugins(int stack) const {
    std::vector<std::string> out;
    for (int k = 0; k < 8; ++k) {
      Path p = slotsOf(stack);
      p.push_back(Seg(keys::index(k)));
      if (!tree.findNode(p)) break;
      p.push_back(keys::plugin());
      out.push_back(readText(tree, p));
    }
    return out;
  }
};

UiEdit layerEdit(const char* cmd, float d, float slot, float to = 0.f) {
  return fireEdit(std::string("compositor/commands/") + cmd,
                  {arg("compositor/commands/layerDeck", d), arg("compositor/commands/layerSlot", slot),
                   arg("compositor/commands/layerTo", to)});
}

UiEdit moveEdit(float s, float f, float n, float s2, float p, float insert) {
  return fireEdit("effects/commands/effectMove",
                  {arg("effects/commands/effectStack", s), arg("effects/commands/effectFrom", f),
                   arg("effects/commands/effectCount", n), arg("effects/commands/effectToStack", s2),
                   arg("effects/commands/effectToPos", p), arg("effects/commands/effectInsert", insert)});
}

TEST(HistoryCommands, LayerRemovalIsUndoneByTheInverseShift) {
  HistoryApp app;
  app.step(layerEdit("layerRemove", 0, 1));
  ASSERT_EQ(app.opacities(), (std::vector<float>{0.1f, 0.3f}));
  ASSERT_EQ(app.history.undoEntries().size(), 1u);
  EXPECT_EQ(app.history.undoEntries().back().label, "remove Layer 2 from Deck 1");
  EXPECT_TRUE(app.history.undoEntries().back().afterDoc.is_null());  // the layer went

  // The third layer (now at 1) lost its flag meanwhile; undo puts flags back.
  app.tree.setFloat(schema::slotOntoBelowPath(1), 0.f);
  ASSERT_TRUE(app.history.undo(app.tree));
  // Restored after the last layer, and the inverse shift is queued, not yet run.
  EXPECT_EQ(app.opacities(), (std::vector<float>{0.1f, 0.3f, 0.2f}));
  EXPECT_EQ(app.registry.fires().size(), 1u);
  EXPECT_EQ(valueAt(app.tree, schema::slotOntoBelowPath(1)), 1.f);
  app.runCommands();
  EXPECT_EQ(app.opacities(), (std::vector<float>{0.1f, 0.2f, 0.3f}));
  EXPECT_EQ(readText(app.tree, paths::withSeg(schema::generatorSlotPath(2), keys::plugin())), "p1");
  EXPECT_EQ(valueAt(app.tree, schema::slotOntoBelowPath(2)), 1.f);

  ASSERT_TRUE(app.redo());
  EXPECT_EQ(app.opacities(), (std::vector<float>{0.1f, 0.3f}));
  ASSERT_TRUE(app.undo());
  EXPECT_EQ(app.opacities(), (std::vector<float>{0.1f, 0.2f, 0.3f}));
}

TEST(HistoryCommands, RemovingTheLastLayerIsUndoneWithoutAShift) {
  HistoryApp app;
  app.step(layerEdit("layerRemove", 0, 2));
  ASSERT_EQ(app.opacities(), (std::vector<float>{0.1f, 0.2f}));
  const int shifts = app.services.layerRuns;
  ASSERT_TRUE(app.history.undo(app.tree));
  EXPECT_TRUE(app.registry.fires().empty());
  app.runCommands();
  EXPECT_EQ(app.services.layerRuns, shifts);
  EXPECT_EQ(app.opacities(), (std::vector<float>{0.1f, 0.2f, 0.3f}));
}

TEST(HistoryCommands, LayerShiftAndContentSwapRoundTrip) {
  HistoryApp app;
  app.step(layerEdit("layerShift", 0, 0, 2));
  ASSERT_EQ(app.opacities(), (std::vector<float>{0.2f, 0.3f, 0.1f}));
  EXPECT_EQ(app.history.undoEntries().back().label, "move Layer 1 to 3 in Deck 1");
  ASSERT_TRUE(app.undo());
  EXPECT_EQ(app.opacities(), (std::vector<float>{0.1f, 0.2f, 0.3f}));
  EXPECT_EQ(valueAt(app.tree, schema::slotOntoBelowPath(2)), 1.f);
  ASSERT_TRUE(app.redo());
  EXPECT_EQ(app.opacities(), (std::vector<float>{0.2f, 0.3f, 0.1f}));
  ASSERT_TRUE(app.undo());

  const auto plugin = [&](int slot) {
    return readText(app.tree, paths::withSeg(schema::generatorSlotPath(slot * 2), keys::plugin()));
  };
  app.step(fireEdit("compositor/commands/contentSwap",
                    {arg("compositor/commands/contentSwapA", 0), arg("compositor/commands/contentSwapB", 2)}));
  ASSERT_EQ(plugin(0), "p2");
  ASSERT_TRUE(app.undo());  // the same swap again
  EXPECT_EQ(plugin(0), "p0");
  EXPECT_EQ(plugin(2), "p2");
}

TEST(HistoryCommands, EffectMovesRoundTrip) {
  HistoryApp app;
  app.step(moveEdit(0, 0, 1, 0, 2, 0));  // within one stack
  ASSERT_EQ(app.plugins(0), (std::vector<std::string>{"b", "c", "a"}));
  ASSERT_TRUE(app.history.undo(app.tree));
  EXPECT_EQ(app.registry.fires().size(), 1u);  // only the inverse move
  app.runCommands();
  EXPECT_EQ(app.plugins(0), (std::vector<std::string>{"a", "b", "c"}));

  app.step(moveEdit(0, 1, 1, 3, 1, 1));  // inserted into another stack
  ASSERT_EQ(app.plugins(0), (std::vector<std::string>{"a", "", "c"}));
  ASSERT_EQ(app.plugins(3), (std::vector<std::string>{"x", "b", "y"}));
  EXPECT_EQ(app.history.undoEntries().back().label, "move B to Deck 1 · Layer 2 · Content · Effect 2");
  ASSERT_TRUE(app.undo());  // the inverse move, then the opened slot removed
  EXPECT_EQ(app.plugins(0), (std::vector<std::string>{"a", "b", "c"}));
  EXPECT_EQ(app.plugins(3), (std::vector<std::string>{"x", "y"}));
  EXPECT_EQ(valueAt(app.tree, schema::effectCountPath(3)), 2.f);

  app.step(moveEdit(0, 2, 1, 3, 3, 0));  // overwriting past the destination's end
  ASSERT_EQ(app.plugins(3), (std::vector<std::string>{"x", "y", "", "c"}));
  ASSERT_TRUE(app.undo());  // the slots added beyond the former end go again
  EXPECT_EQ(app.plugins(0), (std::vector<std::string>{"a", "b", "c"}));
  EXPECT_EQ(app.plugins(3), (std::vector<std::string>{"x", "y"}));
  ASSERT_TRUE(app.redo());
  EXPECT_EQ(app.plugins(3), (std::vector<std::string>{"x", "y", "", "c"}));
}

// A grid deck: both sides and the cards' copies of the deck get their layer back.
TEST(HistoryCommands, GridLayerRemovalRestoresSidesAndCards) {
  HistoryApp app;
  StateTree& t = app.tree;
  deck(t, 2, 3, 3, 2);
  for (int l = 0; l < 3; ++l) {
    t.setFloat(paths::withSeg(schema::slotPath(32 + l), keys::opacity()), 0.1f * float(l + 1));
    t.setFloat(paths::withSeg(schema::slotPath(128 + 32 + l), keys::opacity()), 0.1f * float(l + 4));
  }
  schema::Json doc = {{"layers", {{"children", schema::Json::array()}}}, {"modulators", {{"layers", {{"1", {{"lfo", 1}}}}}}}};
  for (int l = 0; l < 3; ++l)
    doc["layers"]["children"].push_back(
        {{"name", std::to_string(l)}, {"props", {{{"name", "opacity"}, {"type", "float"}, {"fval", 0.1 * (l + 1)}}}}});
  for (int c = 0; c < 2; ++c) {
    const std::string card = "compositor/decks/2/cards/list/" + std::to_string(c);
    prop(t, card + "/id", PropType::Int, c == 0 ? 7.f : 9.f);
    text(t, card + "/state", doc.dump());
    text(t, card + "/cellStamps", c == 0 ? "0:5,1:6,2:7" : "");
  }
  prop(t, "compositor/decks/2/cards/previewId", PropType::Int, 7);
  // Only a filled content travels with the preview card's copy of the layer.
  text(t, "compositor/decks/2/preview/layers/1/content/plugin", "Plasma");

  app.step(layerEdit("layerRemove", 2, 1));
  ASSERT_EQ(app.opacities(32), (std::vector<float>{0.1f, 0.3f}));
  ASSERT_EQ(app.opacities(160), (std::vector<float>{0.4f, 0.6f}));
  const History::Entry& e = app.history.undoEntries().back();
  EXPECT_TRUE(e.grid);
  EXPECT_EQ(e.cardStamps, (std::map<std::int32_t, std::int32_t>{{7, 6}}));
  EXPECT_EQ(e.previewId, 7);

  ASSERT_TRUE(app.undo());
  EXPECT_EQ(app.opacities(32), (std::vector<float>{0.1f, 0.2f, 0.3f}));
  EXPECT_EQ(app.opacities(160), (std::vector<float>{0.4f, 0.5f, 0.6f}));
  EXPECT_EQ(readText(t, P("compositor/decks/2/cards/list/0/cellStamps")), "0:5,1:6,2:7");
  // The plain card has its own layer and modulators back at index 1.
  const auto layers = [&](int card) {
    std::map<std::string, schema::Json> out;
    const auto d = schema::Json::parse(readText(t, P("compositor/decks/2/cards/list/" + std::to_string(card) + "/state")));
    for (const auto& l : d["layers"]["children"]) out[l["name"].get<std::string>()] = l;
    return std::make_pair(out, d);
  };
  auto [plain, plainDoc] = layers(1);
  ASSERT_EQ(plain.size(), 3u);
  EXPECT_DOUBLE_EQ(plain["1"]["props"][0]["fval"].get<double>(), 0.2);
  EXPECT_EQ(plainDoc["modulators"], (schema::Json{{"layers", {{"1", {{"lfo", 1}}}}}}));
  // The preview card keeps the preview layer's content in its place.
  auto [preview, previewDoc] = layers(0);
  ASSERT_EQ(preview.size(), 3u);
  EXPECT_EQ(preview["1"]["children"][0]["name"], "content");
  EXPECT_DOUBLE_EQ(preview["2"]["props"][0]["fval"].get<double>(), 0.3);
}

TEST(CardDocs, StampsAndLayerMoves) {
  std::string stamps = "0:5,1:6,2:7";
  schema::insertLayerInMap(stamps, 1, 9);
  EXPECT_EQ(stamps, "0:5,1:9,2:6,3:7");
  schema::applyLayerMoveToMap(stamps, 1, 3);
  EXPECT_EQ(stamps, "0:5,1:6,2:7,3:9");
  schema::insertLayerInMap(stamps, 0, 0);
  EXPECT_EQ(stamps, "1:5,2:6,3:7,4:9");
  schema::Json doc = {{"layers", {{"children", {{{"name", "0"}}, {{"name", "1"}}}}}},
                      {"modulators", {{"layers", {{"0", 1}}}}}};
  schema::insertLayerDoc(doc, 0, schema::LayerDocs{schema::Json{{"name", "x"}, {"props", 1}}, 2});
  EXPECT_EQ(doc["modulators"]["layers"], (schema::Json{{"0", 2}, {"1", 1}}));
  const schema::LayerDocs taken = schema::takeLayerDoc(doc, 0);
  EXPECT_EQ(taken.doc["props"], 1);
  EXPECT_EQ(taken.modulators, 2);
  EXPECT_EQ(schema::layerDocsToJson(schema::LayerDocs{}), schema::Json::object());
}

}  // namespace
