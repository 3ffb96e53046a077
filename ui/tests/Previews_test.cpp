#include <gtest/gtest.h>

#include <array>
#include <limits>
#include <variant>
#include <string>
#include <vector>

#include "ShellHarness.h"
#include "ovrak/UiFrameSurface.h"
#include "ovrak/schema/DeckDeclare.h"
#include "ovrak/schema/UiLayout.h"
#include "ovrak/ui/DeckPanel.h"
#include "ovrak/ui/Previews.h"

namespace ovrak {
namespace {

// A shell whose frame facts come from a declared compositor (deck 0 live,
// 1920 x 1080) and a table of published textures.
struct PreviewRig {
  explicit PreviewRig(const std::string& folder) : h(folder) {
    schema::declareCompositor(h.tree);
    textures.fill(0);
    table.textures = textures.data();
    table.requests = &requests;
  }
  void select(int kind, int index) {
    h.tree.ensureProp(paths::parse("ui/selectionKind"), PropType::Int).fval = float(kind);
    h.tree.ensureProp(paths::parse("ui/selectionIndex"), PropType::Int).fval = float(index);
  }
  void gather() {
    ui::FrameInputs in;
    in.surfaces = &table;
    h.shell.gatherFrameFacts(ui, in);
  }
  // Closes the frame's requests: what it asked for.
  std::vector<FrameRequest> asked() {
    std::vector<FrameRequest> out;
    publishFrameRequests(requests, 5.0, out);
    return out;
  }

  test::ShellHarness h;
  UiTree ui{h.tree, h.outbox};
  std::array<std::uint32_t, 803> textures{};
  FrameRequestTable requests;
  ui::FrameSurfaceTable table;
};

TEST(Previews, TargetTextsOfAnotherFormGiveAnEmptyPicture) {
  test::TempFolder tmp;
  PreviewRig r(tmp.path().string());
  r.gather();
  for (const char* text : {"deck:8", "deck:", "deck:-1", "deck:1x", "Deck:1", "output:01x", "selection ", ""}) {
    const UiPicture p = r.h.shell.pictureFor(text, 400.f, 300.f);
    EXPECT_FALSE(p.available) << text;
    EXPECT_EQ(p.texture, 0u) << text;
    EXPECT_TRUE(p.title.empty() && p.emptyText.empty()) << text;
  }
  EXPECT_TRUE(r.asked().empty());
  EXPECT_EQ(r.h.shell.pictureFor("deck:0", 400.f, 300.f).title, "Deck 1");
}

TEST(Previews, ViewsWithNothingToShowSayWhyAndAskForNothing) {
  test::TempFolder tmp;
  PreviewRig r(tmp.path().string());
  r.h.tree.ensureProp(paths::parse("outputs/3/live"), PropType::Bool).fval = 0.f;
  r.gather();
  struct Case {
    const char* target;
    const char* title;
    const char* emptyText;
  } cases[] = {
      {"preview:2", "Deck 3 preview", "No preview open \xE2\x80\x94 select a card in Deck 3"},
      {"output:3", "Output 4", "No output"},
      {"deck:5", "Deck 6", "No signal"},
      {"workbench", "Workbench", "No shader open in the Shader Editor"},
  };
  for (const Case& c : cases) {
    const UiPicture p = r.h.shell.pictureFor(c.target, 400.f, 300.f);
    EXPECT_FALSE(p.available) << c.target;
    EXPECT_EQ(p.title, c.title) << c.target;
    EXPECT_EQ(p.emptyText, c.emptyText) << c.target;
    EXPECT_EQ(p.width, 0) << c.target;
  }
  EXPECT_TRUE(r.asked().empty());
  // A view made without a target names output 0.
  EXPECT_EQ(ui::MonitorView{}.outputIndex, -1);
  EXPECT_EQ(r.h.shell.monitorView(MonitorTarget{2, 3}).outputIndex, 3);
}

TEST(Previews, ANativeFullHdPictureIsAskedForFittedIntoTheBox) {
  test::TempFolder tmp;
  PreviewRig r(tmp.path().string());
  r.gather();
  r.textures[std::size_t(frameSurfaceSlot({UiFrameSurface::DeckOut, 0}))] = 77;
  const UiPicture p = r.h.shell.pictureFor("deck:0", 400.f, 400.f);
  EXPECT_TRUE(p.available);
  EXPECT_EQ(p.texture, 77u);
  EXPECT_EQ(p.width, 1920);
  EXPECT_EQ(p.height, 1080);
  const std::vector<FrameRequest> asked = r.asked();
  ASSERT_EQ(asked.size(), 1u);
  EXPECT_EQ(asked[0].slot, frameSurfaceSlot({UiFrameSurface::DeckOut, 0}));
  EXPECT_EQ(asked[0].width, 400);
  EXPECT_EQ(asked[0].height, 225);
  EXPECT_EQ(asked[0].flag, 0);
}

TEST(Previews, ADeckMasterEffectShowsTheSelectionSurfaceElseItsDeckPicture) {
  test::TempFolder tmp;
  PreviewRig r(tmp.path().string());
  const int selSlot = frameSurfaceSlot({UiFrameSurface::Selection, 0});
  const int deckSlot = frameSurfaceSlot({UiFrameSurface::DeckOut, 0});
  const int previewSlot = frameSurfaceSlot({UiFrameSurface::DeckPreview, 0});
  r.textures[std::size_t(deckSlot)] = 11;
  r.textures[std::size_t(previewSlot)] = 12;
  struct Case {
    int bank;
    std::uint32_t selectionTexture;
    std::uint32_t expected;
  } cases[] = {{0, 0, 11}, {1, 0, 12}, {0, 30, 30}, {1, 30, 30}};
  for (const Case& c : cases) {
    r.textures[std::size_t(selSlot)] = c.selectionTexture;
    r.select(4, (768 + c.bank * 8) * 8);
    r.gather();
    EXPECT_EQ(r.h.shell.pictureFor("selection", 320.f, 180.f).texture, c.expected) << c.bank;
  }
}

TEST(Previews, SelectionSurfacesByKind) {
  test::TempFolder tmp;
  PreviewRig r(tmp.path().string());
  r.gather();
  const auto pk = [](int kind, int index) { return FrameSurfaceId(std::uint8_t(kind), std::uint32_t(index)); };
  struct Case {
    int kind, index;
    FrameSurfaceId surface, fallback;
  } cases[] = {
      {0, 600, pk(8, 511), {}},                 // generator slot, clamped
      {1, 17, pk(2, 0), {}},                    // a layer: the selection surface
      {2, 17, pk(8, 34), {}},                   // layer effects: its content slot
      {3, 8 + 2, pk(6, 2), {}},                 // bank 1 deck: its preview
      {3, 2, pk(1, 0), {}},                     // bank 0 deck: output 0
      {4, (3 * 5 + 1) * 8 + 2, pk(8, 11), {}},  // a mask effect: that mask's slot
      {4, (3 * 5 + 2) * 8, pk(2, 0), {}},       // a whole-layer effect
      {4, (768 + 3) * 8, pk(2, 0), pk(5, 3)},  // deck 4's master
      {5, 0, {}, {}},                            // workbench with no shader open
      {9, 0, {}, {}},
  };
  for (const Case& c : cases) {
    Selection s;
    s.kind = c.kind;
    s.index = c.index;
    const ui::SelectionSurfaces got = r.h.shell.selectionSurface(s);
    EXPECT_EQ(got.surface, c.surface) << c.kind << " " << c.index;
    EXPECT_EQ(got.fallback, c.fallback) << c.kind << " " << c.index;
  }
}

TEST(Previews, TitlesOfTheMonitorTargets) {
  test::TempFolder tmp;
  PreviewRig r(tmp.path().string());
  r.h.tree.ensureProp(paths::parse("compositor/decks/0/name"), PropType::Text).sval = "Intro";
  r.h.tree.ensureProp(paths::parse("compositor/activeDeck"), PropType::Int).fval = 0.f;
  r.h.tree.ensureProp(paths::parse("workbench/plugin"), PropType::Text).sval = "shaders/tunnel.fs";
  r.h.tree.ensureProp(paths::parse("workbench/pluginId"), PropType::Text).sval = "ws1";
  r.gather();
  EXPECT_EQ(r.h.shell.monitorView(MonitorTarget{3, 0}).title, "Deck 1 \xC2\xB7 Intro");
  EXPECT_EQ(r.h.shell.monitorView(MonitorTarget{1, 0}).title, "Active deck (Deck 1)");
  const ui::MonitorView wb = r.h.shell.monitorView(MonitorTarget{5, 0});
  EXPECT_TRUE(wb.available);
  EXPECT_EQ(wb.title, "Workbench \xC2\xB7 tunnel.fs");
  EXPECT_EQ(wb.surface, (FrameSurfaceId{UiFrameSurface::Workbench, 0}));
  EXPECT_EQ(ui::activeDeckMonitorTitle(-1), "Active deck");
  // Outside a frame nothing is known.
  r.h.shell.clearFrameFacts();
  EXPECT_FALSE(r.h.shell.monitorView(MonitorTarget{0, 0}).available);
}

TEST(Previews, PicturesShownAreWatchedAndTheWatchIsWrittenOnlyWhenItChanges) {
  test::TempFolder tmp;
  PreviewRig r(tmp.path().string());
  for (const char* w : {"outputs", "decks", "previews", "deckWindows", "selection", "activeDeck", "workbench"})
    r.h.tree.ensureProp(paths::parse(std::string("ui/watched/") + w), PropType::Int);
  r.gather();
  r.h.shell.watch.clear();
  r.h.shell.pictureFor("output:0", 100.f, 100.f);
  r.h.shell.pictureFor("deck:0", 100.f, 100.f);
  r.h.shell.pictureFor("deck:4", 100.f, 100.f);  // not live: nothing shown, nothing watched
  r.h.shell.pictureFor("selection", 100.f, 100.f);
  EXPECT_EQ(r.h.shell.watch.masks[3], 1u);
  EXPECT_EQ(r.h.shell.watch.masks[0], 1u);
  EXPECT_TRUE(r.h.shell.watch.selection);
  EXPECT_FALSE(r.h.shell.watch.workbench);

  std::array<float, 7> mirror;
  mirror.fill(std::numeric_limits<float>::quiet_NaN());
  const auto written = [&r] {
    std::vector<std::string> out;
    std::vector<UiOutbox::Entry> entries;
    r.h.outbox.takeAll(entries);
    for (const UiOutbox::Entry& e : entries)
      if (const UiEdit* edit = std::get_if<UiEdit>(&e)) out.push_back(paths::toText(edit->path));
    return out;
  };
  r.h.shell.watch.publish(r.ui, mirror);
  EXPECT_EQ(written().size(), 7u);  // the first frame writes all seven
  r.h.shell.watch.publish(r.ui, mirror);
  EXPECT_TRUE(written().empty());
  r.h.shell.watch.masks[1] = 5u;  // previews of decks 1 and 3
  r.h.shell.watch.publish(r.ui, mirror);
  EXPECT_EQ(written(), std::vector<std::string>{"ui/watched/previews"});
  EXPECT_EQ(readFloat(r.h.tree, paths::parse("ui/watched/previews"), -1.f), 5.f);
}

TEST(Previews, AWindowsPictureHookAsksTheShellAndWhatItShowsIsWatched) {
  test::TempFolder tmp;
  test::ShellHarness h(tmp.path().string());
  schema::declareCompositor(h.tree);
  schema::declareUiLayout(h.tree);
  FeaturePanel def;
  def.id = "pictureProbe";
  def.title = "Picture probe";
  h.store.registerWindows({def}, true);
  UiPicture got;
  ui::PanelDef panel;
  panel.def = def;
  panel.body = [&got](ui::PanelCtx& c) { got = c.ui.picture("deck:0", 400.f, 400.f); };
  h.shell.registry.add(std::move(panel));
  h.store.markWindowOpen("pictureProbe");
  h.frames(3);
  EXPECT_TRUE(got.available);
  EXPECT_EQ(got.width, 1920);
  EXPECT_EQ(got.title, "Deck 1");
  EXPECT_EQ(readFloat(h.tree, paths::parse("ui/watched/decks"), -1.f), 1.f);
}

}  // namespace
}  // namespace ovrak
