// A warm interface frame with a deck window open allocates nothing: this
// program's operator new counts the allocations of the thread that makes
// them, and a frame of the shell over bound and unbound controls must leave
// the count where it was. ImGui's own buffers come from malloc, not new.
#include <gtest/gtest.h>

#include <imgui_internal.h>

#include <cstdlib>
#include <new>

#include "MappingsFixture.h"
#include "PictureFiles.h"
#include "ShellHarness.h"
#include "ShownTooltip.h"
#include "ovrak/Binds.h"
#include "ovrak/KeyCatalog.h"
#include "ovrak/ParamRoles.h"
#include "ovrak/SlotMirrors.h"
#include "ovrak/Views.h"
#include "ovrak/SchemaPaths.h"
#include "ovrak/schema/DeckDeclare.h"
#include "ovrak/schema/MirrorPaths.h"
#include "ovrak/schema/UiLayout.h"
#include "ovrak/protocols/Kinds.h"
#include "ovrak/protocols/ProtocolUiModel.h"
#include "ovrak/InterfaceViews.h"
#include "ovrak/ui/DeckPanel.h"
#include "ovrak/ui/FileTextureCache.h"
#include "ovrak/ui/ImguiRuntime.h"
#include "ovrak/ui/TextFit.h"
#include "ovrak/ui/MacroPaths.h"
#include "ovrak/ui/Notepad.h"

namespace {
thread_local std::size_t tWarmAllocs = 0;
}  // namespace

void* operator new(std::size_t n) {
  ++tWarmAllocs;
  if (void* p = std::malloc(n ? n : 1)) return p;
  throw std::bad_alloc();
}
void operator delete(void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }

namespace ovrak::ui {
namespace {

// Deck 0 live with 3 layers and a rhythm signal at 0.6: the source the controls bind.
PathId wfDeckZeroWithSignal(test::ShellHarness& h) {
  h.declareDeckZero();
  Property& signal = h.tree.ensureProp(paths::parse("rhythmbox/ch/0/out"), PropType::Float);
  signal.signal = true;
  signal.fval = 0.6f;
  return PathId::of(paths::parse("rhythmbox/ch/0/out"));
}

// Hovers `probe` past the shell's hover delays (its tooltip shows), then
// counts the allocations of three more frames.
std::size_t wfAllocsWhileHovering(test::ShellHarness& h, const std::string& probe) {
  const ProbeRect r = h.probes.at(probe);
  ImGui::GetIO().MousePos = ImVec2(r.cx(), r.cy());
  h.frames(60);
  setProbeSink(nullptr);
  const std::size_t before = tWarmAllocs;
  h.frames(3);
  return tWarmAllocs - before;
}

TEST(WarmFrame, ADeckWindowWithBoundAndUnboundControlsAllocatesNothing) {
  test::TempFolder tmp;
  test::ShellHarness h(tmp.path().string());
  StateTree& t = h.tree;
  // One layer's fader bound directly, another's through its deck position.
  const PathId source = wfDeckZeroWithSignal(h);
  ASSERT_TRUE(t.bindAs(schema::slotKeyPath(0, keys::opacity()), source, BindClass::Rhythm));
  ASSERT_TRUE(t.bindAs(paths::deckPosKey(0, 1, keys::opacity()), source, BindClass::Rhythm));
  // A hue knob driven through a narrowed range draws its range arc.
  const Path hue = schema::slotKeyPath(2, Seg(keys::intern("hue")));
  ASSERT_TRUE(t.bindAs(hue, source, BindClass::Rhythm));
  t.setBindRange(hue, 0.2f, 0.6f);
  // A card strip with names longer than the small-string buffer.
  for (int i = 0; i < 3; ++i) {
    const std::string c = "compositor/decks/0/cards/list/" + std::to_string(i) + "/";
    t.ensureProp(paths::parse(c + "id"), PropType::Int).fval = float(i + 1);
    t.ensureProp(paths::parse(c + "name"), PropType::Text).sval = "A card with a long name " + std::to_string(i);
  }
  t.ensureProp(paths::parse("compositor/decks/0/cards/onAirId"), PropType::Int).fval = 2.f;
  BindResolver resolver;

  const auto frame = [&] {
    ImGuiIO& io = ImGui::GetIO();
    io.DisplaySize = ImVec2(1920.f, 1080.f);
    io.DeltaTime = 1.f / 60.f;
    ImGui::NewFrame();
    UiTree ui(t, h.outbox);
    FrameInputs in;
    in.now = h.now;
    in.resolver = &resolver;
    in.surfaces = &h.surfaces;  // the cells ask for their pictures
    h.shell.render(ui, h.outbox, h.store, in);
    publishFrameRequests(h.requests, h.now, h.published);
    ImGui::Render();
    h.now += 1.0 / 60.0;
  };
  for (int i = 0; i < 10; ++i) frame();
  h.takeOutbox();
  ASSERT_GT(h.probes.count("layer/0/opacity"), 0u) << "the deck window draws its layers";
  ASSERT_FALSE(h.published.empty()) << "its cells ask for pictures";
  setProbeSink(nullptr);  // probes name themselves with built strings

  const std::size_t before = tWarmAllocs;
  for (int i = 0; i < 3; ++i) frame();
  EXPECT_EQ(tWarmAllocs - before, 0u);
}

// A hovered Onto below toggle shows its long tooltip from a kept text.
TEST(WarmFrame, AHoveredOntoBelowToggleAllocatesNothing) {
  test::TempFolder tmp;
  test::ShellHarness h(tmp.path().string());
  h.declareDeckZero();
  for (int i = 0; i < 10; ++i) h.frame();
  h.takeOutbox();
  ASSERT_GT(h.probes.count("layer/1/onto"), 0u) << "layer 1 has a layer below it";
  EXPECT_EQ(wfAllocsWhileHovering(h, "layer/1/onto"), 0u);
}

// A Routing deck's input rows: a deck named past the small-string buffer
// reads into the row's kept texts without a new string per frame.
TEST(WarmFrame, RoutingInputLooksOfLongDeckNamesAllocateNothing) {
  StateTree t;
  schema::declareCompositor(t);
  t.ensureProp(paths::parse("compositor/decks/0/name"), PropType::Text).sval = "A deck with a rather long name";
  RoutingInputLook look;
  routingInputLook(t, 0, true, false, look);
  routingInputLook(t, 3, false, true, look);
  const std::size_t before = tWarmAllocs;
  routingInputLook(t, 0, true, false, look);
  EXPECT_EQ(tWarmAllocs - before, 0u);
  EXPECT_EQ(look.label, "\xE2\x96\xB8 A deck with a rather long name");
}

// Map mode over a deck window whose layer faders are mapped: every control
// shows its overlay, and the mapped ones their protocol tags.
TEST(WarmFrame, MapModeOverMappedLayerControlsAllocatesNothing) {
  test::TempFolder tmp;
  test::ShellHarness h(tmp.path().string());
  StateTree& t = h.tree;
  wfDeckZeroWithSignal(h);
  for (int layer = 0; layer < 2; ++layer) {
    const std::string id = "m" + std::to_string(layer + 1), map = "protocols/midi/maps/" + id;
    Property& out = t.ensureProp(paths::parse(map + "/out"), PropType::Float);
    out.signal = true;
    const Path target = schema::slotKeyPath(layer, keys::opacity());
    t.ensureProp(paths::parse(map + "/target"), PropType::Text).sval = paths::toText(target);
    ASSERT_TRUE(t.bindAs(target, PathId::of(paths::parse(map + "/out")), BindClass::Midi));
  }
  h.shell.mapState.mapMode = true;
  h.frames(10);
  h.takeOutbox();
  ASSERT_GT(h.probes.count("layer/0/opacity"), 0u) << "the deck window draws its layers";
  setProbeSink(nullptr);
  const std::size_t before = tWarmAllocs;
  h.frames(3);
  EXPECT_EQ(tWarmAllocs - before, 0u);
}

TEST(WarmFrame, LoadedSlotsWithLongNamesAndLiveMacrosAllocateNothing) {
  test::TempFolder tmp;
  test::ShellHarness h(tmp.path().string());
  StateTree& t = h.tree;
  h.declareDeckZero();
  static const KeyId plugin = keys::intern("plugin"), param = keys::intern("param");
  auto deck = std::make_shared<SlotMirrorsView>();
  for (int target : {0, 2, 4}) {
    auto m = std::make_shared<SlotMirror>();
    m->active = true;
    m->generatorId = "OVPL";
    m->name = "Ovrak Plasma with a name longer than the buffer";
    deck->slots[std::size_t(target)] = m;
    t.ensureProp(schema::generatorKeyPath(target, Seg(plugin)), PropType::Text).sval = "OVPL";
    t.ensureProp(schema::generatorParamPath(target, "speed"), PropType::Float);
    for (int k = 0; k < 8; ++k) {
      t.ensureProp(macroKeyPath(target, k, Seg(param)), PropType::Text).sval = "speed";
      t.ensureProp(macroValuePath(target, k), PropType::Float).fval = 0.1f * float(k);
    }
  }
  // A slot still loading, under an id longer than the buffer.
  t.ensureProp(schema::generatorKeyPath(1, Seg(plugin)), PropType::Text).sval = "shaders/a rather long shader name.fs";
  ViewTable views;
  views.put<SlotMirrorsView>("deck", deck);
  h.inputs.views = &views;
  for (int i = 0; i < 10; ++i) h.frame();
  h.takeOutbox();
  ASSERT_GT(h.probes.count("cell/0"), 0u) << "the deck window draws its cells";
  setProbeSink(nullptr);

  const std::size_t before = tWarmAllocs;
  for (int i = 0; i < 3; ++i) h.frame();
  EXPECT_EQ(tWarmAllocs - before, 0u);
}

TEST(WarmFrame, ARunningAutopilotsStatusAllocatesNothing) {
  test::TempFolder tmp;
  test::ShellHarness h(tmp.path().string());
  StateTree& t = h.tree;
  schema::declareCompositor(t);  // deck 0 live with 3 layers and its autopilot
  schema::declareUiLayout(t);
  t.ensureProp(paths::parse("compositor/activeDeck"), PropType::Int).maxValue = 7;
  for (int i = 0; i < 3; ++i) {
    const std::string c = "compositor/decks/0/cards/list/" + std::to_string(i) + "/";
    t.ensureProp(paths::parse(c + "id"), PropType::Int).fval = float(i + 1);
    t.ensureProp(paths::parse(c + "name"), PropType::Text).sval = "A card with a long name " + std::to_string(i);
  }
  const auto pilot = [&](const char* key, PropType type) -> Property& {
    return t.ensureProp(paths::parse(std::string("compositor/decks/0/autopilot/") + key), type);
  };
  for (const char* pad : {"next", "skip", "hold"}) pilot(pad, PropType::Trigger);
  pilot("enabled", PropType::Bool).fval = 1.f;
  pilot("nextId", PropType::Int).fval = 2.f;
  pilot("remaining", PropType::Float).fval = 3.5f;
  pilot("end", PropType::Int).fval = 1.f;  // the Once line too
  pilot("endCard", PropType::Int).fval = 3.f;
  pilot("holding", PropType::Bool).fval = 1.f;
  pilot("reason", PropType::Text).sval = "a Take is in flight, waiting for it to land";
  const auto frame = [&] { h.frame(); };
  for (int i = 0; i < 10; ++i) frame();
  h.takeOutbox();
  ASSERT_GT(h.probes.count("pilot/Skip###apskip"), 0u) << "the status block is drawn";
  setProbeSink(nullptr);

  const std::size_t before = tWarmAllocs;
  for (int i = 0; i < 3; ++i) frame();
  EXPECT_EQ(tWarmAllocs - before, 0u);
}

TEST(WarmFrame, AGridDeckWindowPreviewingACellWithARowAutopilotAllocatesNothing) {
  test::TempFolder tmp;
  test::ShellHarness h(tmp.path().string());
  StateTree& t = h.tree;
  schema::declareCompositor(t);  // deck 0 live with 3 layers
  schema::declareUiLayout(t);
  t.ensureProp(paths::parse("compositor/activeDeck"), PropType::Int).maxValue = 7;
  t.setFloat(paths::parse("compositor/decks/0/mode"), 2.f);
  schema::declarePick(t, 0, 3);
  // Names and cells longer than the small-string buffer.
  for (int i = 0; i < 4; ++i) {
    const std::string c = "compositor/decks/0/cards/list/" + std::to_string(i) + "/";
    t.ensureProp(paths::parse(c + "id"), PropType::Int).fval = float(i + 1);
    t.ensureProp(paths::parse(c + "name"), PropType::Text).sval = "A column with a long name " + std::to_string(i);
    t.ensureProp(paths::parse(c + "cells"), PropType::Text).sval =
        "0 1 0 A cell with a long enough name\n2 0 3 Another cell with a long name\n";
  }
  t.ensureProp(paths::parse("compositor/decks/0/cards/previewCell/row"), PropType::Int).fval = 2.f;
  t.ensureProp(paths::parse("compositor/decks/0/cards/previewCell/column"), PropType::Int).fval = 3.f;
  t.setFloat(paths::parse("compositor/decks/0/layers/0/column"), 1.f);
  t.setFloat(paths::parse("compositor/decks/0/layers/2/autopilot/enabled"), 1.f);
  t.ensureProp(paths::parse("compositor/decks/0/cards/rows/2/autopilot/nextColumn"), PropType::Int).fval = 4.f;
  t.ensureProp(paths::parse("compositor/decks/0/cards/rows/2/autopilot/progress"), PropType::Float).fval = 0.4f;
  const auto frame = [&] { h.frame(); };
  for (int i = 0; i < 10; ++i) frame();
  h.takeOutbox();
  ASSERT_GT(h.probes.count("grid0/banner"), 0u) << "the Grid window shows its banner";
  ASSERT_GT(h.probes.count("grid0/cell2/2/band"), 0u) << "the Grid window draws its cells";
  ASSERT_FALSE(h.published.empty()) << "its cells ask for pictures";
  setProbeSink(nullptr);

  const std::size_t before = tWarmAllocs;
  for (int i = 0; i < 3; ++i) frame();
  EXPECT_EQ(tWarmAllocs - before, 0u);
}

TEST(WarmFrame, PaletteStripsAndAnEffectsPaletteLaneAllocateNothing) {
  test::TempFolder tmp;
  test::ShellHarness h(tmp.path().string());
  StateTree& t = h.tree;
  schema::declareCompositor(t);  // deck 0 live with 3 layers
  schema::declareUiLayout(t);
  t.ensureProp(paths::parse("compositor/activeDeck"), PropType::Int).maxValue = 7;
  // Names longer than the small-string buffer; a palette in no set, an unreadable one, an empty one.
  t.setText(schema::slotKeyPath(0, Seg(keys::intern("palette"))), "#000000 #5a0a00 #c42a00 #ff7a00 | A palette in no set");
  t.setText(schema::slotKeyPath(1, Seg(keys::intern("palette"))), "#1e0652 #zz0000 | Not readable at all");
  t.setText(paths::parse("compositor/decks/0/master/palette"), "#1e0652 #ffc21a | Ultraviolet Gold");
  // Layer 0's content stack: an effect with a palette parameter and its companions.
  t.ensureProp(schema::effectCountPath(0), PropType::Int).fval = 1.f;
  t.ensureProp(schema::effectSlotKeyPath(0, 0, Seg(keys::intern("plugin"))), PropType::Text).sval = "ovrak:tint";
  Path param = schema::effectSlotKeyPath(0, 0, Seg(keys::intern("params")));
  param.push_back(Seg(keys::intern("Shadow Tint Palette")));
  t.ensureProp(param, PropType::Text).sval = "#102030 #405060 #708090 | A long palette name here";
  auto mirror = std::make_shared<SlotMirror>();
  mirror->active = true;
  mirror->generatorId = "ovrak:tint";
  for (const char* name : {"Shadow Tint Palette", "Shadow Tint Mode", "Shadow Tint Blend Wrap"}) {
    ParameterInfo info;
    info.name = name;
    info.key = keys::intern(name);
    info.type = 100;
    if (std::string_view(name).ends_with("Palette")) info.routerRole = std::uint8_t(RouterParamRole::Palette);
    mirror->parameters.push_back(info);
  }
  auto effects = std::make_shared<EffectMirrorsView>();
  effects->mirrors[0] = mirror;
  ViewTable views;
  views.put<EffectMirrorsView>("effects", effects);
  // A published still: the strips and the lane hand it to their pickers every frame.
  auto still = std::make_shared<PaletteSnapshotView>();
  still->stamp = 4;
  still->target = "compositor/decks/0/layers/0/palette";
  still->width = still->height = 2;
  still->pixels = std::make_shared<const std::vector<std::uint8_t>>(16, 128);
  views.put<PaletteSnapshotView>("paletteSnapshot", still);
  h.inputs.views = &views;
  const auto frame = [&] { h.frame(); };
  for (int i = 0; i < 10; ++i) frame();
  h.takeOutbox();
  ASSERT_GT(h.probes.count("palette/" + paths::toText(param)), 0u) << "the effect shows its palette lane";
  ASSERT_GT(h.probes.count("palette/compositor/decks/0/layers/0/palette"), 0u) << "the layers show their strips";
  // Hovered, the strip shows its tooltip.
  EXPECT_EQ(wfAllocsWhileHovering(h, "palette/compositor/decks/0/layers/0/palette"), 0u);
}

TEST(WarmFrame, DrivenLanesABoundMixAndARouterSourceRowAllocateNothing) {
  test::TempFolder tmp;
  test::ShellHarness h(tmp.path().string());
  StateTree& t = h.tree;
  const PathId source = wfDeckZeroWithSignal(h);
  // Layer 0's content stack: an effect with two bound parameters and a bound
  // mix, over a Router whose source has a name longer than the small-string buffer.
  t.ensureProp(schema::effectCountPath(0), PropType::Int).fval = 2.f;
  const auto slotKey = [](int slot, const char* key) { return schema::effectSlotKeyPath(0, slot, Seg(keys::intern(key))); };
  const auto param = [](int slot, const char* name) {
    Path p = schema::effectSlotKeyPath(0, slot, Seg(keys::intern("params")));
    p.push_back(Seg(keys::intern(name)));
    return p;
  };
  t.ensureProp(slotKey(0, "plugin"), PropType::Text).sval = "ovrak:blur";
  t.ensureProp(slotKey(1, "plugin"), PropType::Text).sval = "ovrak:router-fx";
  t.ensureProp(slotKey(0, "mix"), PropType::Float).fval = 1.f;
  t.ensureProp(param(1, "Source"), PropType::Text).sval = "layer:0/1 with a name past the buffer";
  ASSERT_TRUE(t.bindAs(slotKey(0, "mix"), source, BindClass::Rhythm));
  auto blur = std::make_shared<SlotMirror>();
  blur->active = true;
  blur->generatorId = "ovrak:blur";
  for (const char* name : {"A rather long amount name", "Passes"}) {
    Property& p = t.ensureProp(param(0, name), PropType::Float);
    p.maxValue = 8.f;
    ASSERT_TRUE(t.bindAs(param(0, name), source, BindClass::Rhythm));
    ParameterInfo info;
    info.name = name;
    info.key = keys::intern(name);
    info.type = std::string_view(name) == "Passes" ? 11 : 10;
    info.options = std::make_shared<std::vector<std::string>>(4, "pass");
    info.max = 8.f;
    blur->parameters.push_back(info);
  }
  auto router = std::make_shared<SlotMirror>();
  router->active = true;
  router->generatorId = "ovrak:router-fx";
  ParameterInfo src;
  src.name = "Source";
  src.key = keys::intern("Source");
  src.type = 100;
  router->parameters.push_back(src);
  auto effects = std::make_shared<EffectMirrorsView>();
  effects->mirrors[0] = blur;
  effects->mirrors[1] = router;
  ViewTable views;
  views.put<EffectMirrorsView>("effects", effects);
  BindResolver resolver;
  h.inputs.views = &views;
  h.inputs.resolver = &resolver;
  const auto frame = [&] { h.frame(); };
  for (int i = 0; i < 10; ++i) frame();
  h.takeOutbox();
  for (const char* lane : {"lane/A rather long amount name", "lane/Passes", "lane/mix", "lane/route"})
    ASSERT_GT(h.probes.count(lane), 0u) << lane;
  // Hovered, a driven lane shows its tooltip.
  EXPECT_EQ(wfAllocsWhileHovering(h, "lane/A rather long amount name"), 0u);
}

TEST(WarmFrame, TheProtocolSetupWindowWithDevicesMapsAndTrafficAllocatesNothing) {
  test::TempFolder tmp;
  test::ShellHarness h(tmp.path().string());
  StateTree& t = h.tree;
  protocols::MidiProtocol::describeTree(t);
  // Device keys, names and monitor lines longer than the small-string buffer.
  std::vector<protocols::ProtocolUiModel> models(1);
  models[0].name = "midi";
  for (int d = 0; d < 2; ++d) {
    const std::string slug = "Launch Control XL MIDI " + std::to_string(d);
    const std::string e = "protocols/midi/endpoints/" + slug + "/";
    t.ensureProp(paths::parse(e + "enabled"), PropType::Float).fval = 1.f;
    t.ensureProp(paths::parse(e + "present"), PropType::Float).fval = float(d);
    t.ensureProp(paths::parse(e + "ordinal"), PropType::Float).fval = float(d + 1);
    t.ensureProp(paths::parse(e + "name"), PropType::Text).sval = "A controller with a long name";
    t.ensureProp(paths::parse(e + "outPort"), PropType::Text).sval = "an output port that has gone away";
    for (int i = 0; i < 8; ++i)
      models[0].monitor[slug].push_back({double(i), "CC 7 = 100 on channel 1, line " + std::to_string(i)});
  }
  t.ensureProp(paths::parse("protocols/midi/outPorts"), PropType::Text).sval =
      "Launch Control XL MIDI 0\tLaunch Control XL MIDI 0\nLaunch Control XL MIDI 1\tLaunch Control XL MIDI 1\n";
  for (int m = 0; m < 4; ++m) {
    const std::string map = "protocols/midi/maps/m" + std::to_string(m + 1) + "/";
    t.ensureProp(paths::parse(map + "endpoint"), PropType::Float).fval = float(m % 2 + 1);
    t.ensureProp(paths::parse(map + "msgType"), PropType::Float).fval = 1.f;
    t.ensureProp(paths::parse(map + "number"), PropType::Float).fval = float(m);
  }
  h.inputs.protocolModels = &models;
  const auto frame = [&] { h.frame(); };
  for (int i = 0; i < 2; ++i) frame();
  h.store.markWindowOpen("protocolSetup");
  for (int i = 0; i < 10; ++i) frame();
  h.takeOutbox();
  ASSERT_GT(h.probes.count("Launch Control XL MIDI 1/map/m2"), 0u) << "the rows list their maps";
  ASSERT_GT(h.probes.count("Launch Control XL MIDI 1/line/CC 7 = 100 on channel 1, line 7"), 0u);
  setProbeSink(nullptr);

  const std::size_t before = tWarmAllocs;
  for (int i = 0; i < 3; ++i) frame();
  EXPECT_EQ(tWarmAllocs - before, 0u);
}

TEST(WarmFrame, TheNotepadWithLongTitlesAndAnOpenNoteAllocatesNothing) {
  test::TempFolder tmp;
  test::ShellHarness h(tmp.path().string());
  declareNotepad(h.tree);
  // Titles longer than the small-string buffer, one cut to fit its tab, one with "##" in it.
  writeNotes(h.tree, {"A set list for the long night\nfirst track", "Lights ## cues for the second half",
                      std::string(300, 'w'), ""});
  setSelectedNote(h.tree, 1);
  h.frame();
  h.store.setWindowOpen("notepad", true);
  for (int i = 0; i < 10; ++i) h.frame();
  h.takeOutbox();
  ASSERT_GT(h.probes.count("notepad/add"), 0u) << "the notepad draws its tabs";
  ASSERT_GT(h.probes.count("notepad/editor"), 0u) << "and the selected note";
  setProbeSink(nullptr);

  const std::size_t before = tWarmAllocs;
  for (int i = 0; i < 3; ++i) h.frame();
  EXPECT_EQ(tWarmAllocs - before, 0u);
}

class WarmMappings : public protocols::ui::test::MappingsFixture {
 protected:
  std::size_t steadyAllocs() {
    for (int i = 0; i < 10; ++i) idle();
    setProbeSink(nullptr);  // probes name themselves with built strings
    const std::size_t before = tWarmAllocs;
    for (int i = 0; i < 3; ++i) idle();
    const std::size_t n = tWarmAllocs - before;
    setProbeSink(&h.probes);
    idle();
    return n;
  }
};

TEST_F(WarmMappings, TheMappingsWindowWithAnEditorOpenAndItsLearnViewAllocateNothing) {
  put("compositor/decks/0/layers/1/opacity", 0.f);
  put("protocols/midi/enabled", 0.f);  // the off banner too
  for (const char* id : {"m1", "m2", "m3"}) {
    putMap("midi", id, "compositor/decks/0/layers/1/opacity");
    putText(std::string("protocols/midi/maps/") + id + "/name", "A mapping with a long name");
    put(std::string("protocols/midi/maps/") + id + "/out", 0.4f);
  }
  models.push_back({});
  models[0].name = "midi";
  models[0].sets = {{"live", "Live"}};
  models[0].activeSetSlug = "live";
  models[0].activeSetName = "Live";
  mappings();
  windows.selectedMap["midi"] = "m2";
  windows.currentTab = "midi";
  windows.selectTab = true;
  EXPECT_EQ(steadyAllocs(), 0u);
  ASSERT_TRUE(h.probes.count("Learn message")) << "the editor was drawn";

  // The learn view over the target with its maps.
  mapMode = true;
  pick.control = paths::parse("compositor/decks/0/layers/1/opacity");
  pick.target = *pick.control;
  ++pick.count;
  learnTarget = pick.control;
  MappedTargets index;
  indexMappings(h.tree, index);
  h.ctx.frame.mapsByTarget = &index;
  EXPECT_EQ(steadyAllocs(), 0u);
  EXPECT_TRUE(windows.learnShown);
}

std::uint32_t warmFakeUpload(std::uint32_t texture, int, int, const void*) { return texture ? texture : 7u; }
void warmFakeRemove(std::uint32_t) {}

TEST(WarmFrame, PicturesAlreadyLoadedAllocateNothingWhenAskedForAgain) {
  test::TempFolder tmp;
  std::filesystem::create_directories(tmp.path() / "shows" / "A show with a long name.cards");
  const std::vector<std::uint8_t> px(4 * 4 * 4, 128);
  for (int id = 0; id < 4; ++id) {
    ASSERT_TRUE(test::writePng(tmp.file("shows/A show with a long name.cards/0-" + std::to_string(id) + ".png"), 4,
                               4, px));
    ASSERT_TRUE(test::writePng(
        tmp.file("shows/A show with a long name.cards/0-" + std::to_string(id) + "-r3.png"), 4, 4, px));
  }
  FileTextureCache cache(tmp.path().string(), TextureCallbacks{warmFakeUpload, warmFakeRemove});
  double now = 0.0;
  const auto frame = [&] {
    cache.beginFrame(now += 0.5);
    int shown = 0;
    for (int id = 0; id < 4; ++id) {
      shown += cache.cardThumbnail("A show with a long name", 0, id, 5) != 0;
      shown += cache.cellPicture("A show with a long name", 0, id, 3, 9) != 0;
    }
    return shown;
  };
  ASSERT_TRUE(test::driveFrames([&] {
    cache.waitIdle();
    return frame() == 8;
  }));
  const std::size_t before = tWarmAllocs;
  for (int i = 0; i < 10; ++i) EXPECT_EQ(frame(), 8);  // through sweeps too
  EXPECT_EQ(tWarmAllocs - before, 0u);
}

// Every fitting path, cut and hovered so that each shows its tooltip, over
// texts longer than the small-string buffer.
TEST(WarmFrame, FittedLabelsTextsCombosAndTooltipsAllocateNothing) {
  ImguiRuntime runtime;
  ASSERT_TRUE(runtime.create());
  const std::string names[] = {"A generator with a name far longer than its cell", "Another long layer name, cut",
                               "\xC3\x97 \xE2\x80\x94 multi-byte names are cut on whole characters \xE4\xB8\xAD"};
  const ImVec4 grey(0.6f, 0.6f, 0.6f, 1.f);
  FitMemo memo;
  int tooltips = 0;
  const auto frame = [&](int step) {
    ImGuiIO& io = ImGui::GetIO();
    io.DisplaySize = ImVec2(800.f, 600.f);
    io.DeltaTime = 1.f / 60.f;
    io.KeyMap[ImGuiKey_Space] = 32;  // keyboard navigation is on
    io.MousePos = ImVec2(40.f, 20.f + 30.f * float(step % 5));  // over one row after another
    ImGui::NewFrame();
    ImGui::SetNextWindowPos(ImVec2(0, 0));
    ImGui::SetNextWindowSize(ImVec2(400, 400));
    ImGui::Begin("fits", nullptr, ImGuiWindowFlags_NoDecoration);
    const std::string& name = names[std::size_t(step) % 3];
    ImGui::SetCursorScreenPos(ImVec2(20, 14));
    fittedLabel(name, 80.f, step % 2 ? &grey : nullptr);
    ImDrawList* list = ImGui::GetWindowDrawList();
    drawFittedText(list, ImVec2(20, 44), 100.f, 0xFFFFFFFFu, name);
    FittedTextStyle centred;
    centred.centre = true;
    drawFittedText(list, ImVec2(20, 74), 100.f, 0xFFFFFFFFu, name, centred, memo);
    ImGui::SetCursorScreenPos(ImVec2(20, 98));
    ImGui::SetNextItemWidth(80.f);
    if (fittedCombo("##combo", name.c_str())) ImGui::EndCombo();
    ImGui::SetCursorScreenPos(ImVec2(20, 128));
    ImGui::Button("##row", ImVec2(60.f, 20.f));
    clippedTooltip(name, 20.f);
    ImGui::End();
    tooltips += test::tooltipShown();
    ImGui::Render();
  };
  for (int i = 0; i < 30; ++i) frame(i);
  tooltips = 0;
  const std::size_t before = tWarmAllocs;
  for (int i = 0; i < 30; ++i) frame(i);
  EXPECT_EQ(tWarmAllocs - before, 0u);
  EXPECT_EQ(tooltips, 30) << "each frame hovers a cut text";
}

}  // namespace
}  // namespace ovrak::ui
