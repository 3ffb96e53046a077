// Parameter lanes and the small shared pieces: choices and companions by
// tables, a driven lane in whole headless frames with a live bind.
#include <gtest/gtest.h>

#include <limits>
#include <memory>
#include <variant>

#include "ShellHarness.h"
#include "ovrak/Binds.h"
#include "ovrak/ParamRoles.h"
#include "ovrak/SlotMirrors.h"
#include "ovrak/Views.h"
#include "ovrak/SchemaPaths.h"
#include "ovrak/schema/BridgePaths.h"
#include "ovrak/schema/DeckDeclare.h"
#include "ovrak/schema/UiLayout.h"
#include "ovrak/ui/ParamLanes.h"

namespace ovrak::ui {
namespace {

// Deck 0 live with 3 layers; layer 0's content stack holds one effect.
void plOneEffect(StateTree& t, const char* plugin) {
  schema::declareCompositor(t);
  schema::declareUiLayout(t);
  t.ensureProp(paths::parse("compositor/activeDeck"), PropType::Int).maxValue = 7;
  t.ensureProp(schema::effectCountPath(0), PropType::Int).fval = 1.f;
  t.ensureProp(schema::effectSlotKeyPath(0, 0, Seg(keys::intern("plugin"))), PropType::Text).sval = plugin;
}

// One shell frame over the harness's tree with the inputs the lanes read.
void plFrame(test::ShellHarness& h, const FrameInputs& inputs) {
  ImGuiIO& io = ImGui::GetIO();
  io.DisplaySize = ImVec2(1920.f, 1080.f);
  io.DeltaTime = 1.f / 60.f;
  ImGui::NewFrame();
  UiTree ui(h.tree, h.outbox);
  FrameInputs in = inputs;
  in.now = h.now;
  h.shell.render(ui, h.outbox, h.store, in);
  ImGui::Render();
  h.now += 1.0 / 60.0;
}

void plClick(test::ShellHarness& h, const std::string& probeName, const FrameInputs& inputs) {
  ASSERT_GT(h.probes.count(probeName), 0u) << probeName;
  const ProbeRect r = h.probes.at(probeName);
  ImGui::GetIO().MousePos = ImVec2(r.cx(), r.cy());
  plFrame(h, inputs);
  ImGui::GetIO().MouseDown[0] = true;
  plFrame(h, inputs);
  ImGui::GetIO().MouseDown[0] = false;
  plFrame(h, inputs);
  plFrame(h, inputs);
}

// Parameters named `names`, all shown or all hidden.
std::vector<ParameterInfo> plParams(const std::vector<std::string>& names, bool visible = true) {
  std::vector<ParameterInfo> out;
  for (const std::string& name : names) {
    ParameterInfo info;
    info.name = name;
    info.key = keys::intern(name);
    info.visible = visible;
    out.push_back(std::move(info));
  }
  return out;
}

// The effects view with slot 0's mirror of `generator`, loaded or not.
ViewTable plMirrorView(bool loaded, std::vector<ParameterInfo> parameters, const char* generator = "ovrak:blur") {
  auto mirror = std::make_shared<SlotMirror>();
  mirror->active = loaded;
  mirror->generatorId = generator;
  mirror->parameters = std::move(parameters);
  auto effects = std::make_shared<EffectMirrorsView>();
  effects->mirrors[0] = mirror;
  ViewTable views;
  views.put<EffectMirrorsView>("effects", effects);
  return views;
}

// Binds the value at `param` to a signal at 1.
void plBindPath(StateTree& t, const Path& param) {
  Property& a = t.ensureProp(param, PropType::Float);
  a.minValue = 0.f;
  a.maxValue = 1.f;
  Property& signal = t.ensureProp(paths::parse("rhythmbox/ch/0/out"), PropType::Float);
  signal.signal = true;
  signal.fval = 1.f;
  ASSERT_TRUE(t.bindAs(param, PathId::of(paths::parse("rhythmbox/ch/0/out")), BindClass::Rhythm));
}

Path plParamPath(int slot, const std::string& name) {
  Path param = schema::effectSlotKeyPath(0, slot, Seg(keys::intern("params")));
  param.push_back(Seg(keys::intern(name)));
  return param;
}

// Binds slot 0's parameter `name` to a signal at 1.
void plBindParam(StateTree& t, const std::string& name) { plBindPath(t, plParamPath(0, name)); }

// The last value written to `path`; -1 when none was.
float plLastWrite(const std::vector<UiOutbox::Entry>& out, const char* path) {
  float last = -1.f;
  for (const UiOutbox::Entry& e : out)
    if (const UiEdit* edit = std::get_if<UiEdit>(&e); edit && paths::toText(edit->path) == path) last = edit->value;
  return last;
}

TEST(ParamLanes, TheFirstUsableClipIsChosenFromADrop) {
  const auto noDirs = [](const std::string& p) { return p.ends_with("/folder.mov"); };
  struct Case {
    std::vector<std::string> dropped;
    int kind;
    const char* path;
  } cases[] = {
      {{}, 0, ""},
      {{"/a/glow.fs", "/a/clip.mp4"}, 1, "/a/clip.mp4"},
      {{"/a/clip.MOV", "/a/glow.fs"}, 1, "/a/clip.MOV"},
      {{"/a/thing.tox"}, 2, ""},
      {{"", "ovrak:router", "/a/notes.txt"}, 2, ""},
      {{"/a/folder.mov", "/a/b.webm"}, 1, "/a/b.webm"},  // the filter refuses the first
  };
  for (const Case& c : cases) {
    const DroppedClip d = firstDroppedClip(c.dropped, noDirs);
    EXPECT_EQ(d.kind, c.kind) << (c.dropped.empty() ? "(none)" : c.dropped[0]);
    EXPECT_EQ(d.path, c.path);
  }
  EXPECT_EQ(firstDroppedClip({"/a/x.mp4"}, {}).kind, 1);
}

TEST(ParamLanes, PaletteCompanionsAreFoundByTheirWholeNames) {
  const std::vector<std::string> names = {"Palette", "Mode", "Tint Palette", "Tint Mode", "Tint Spread",
                                          "ColoursMode", "Tint Mode"};
  struct Case {
    const char* palette;
    const char* word;
    const char* found;
  } cases[] = {{"Palette", "Mode", "Mode"},           {"Tint Palette", "Mode", "Tint Mode"},
               {"Tint Palette", "Spread", "Tint Spread"}, {"Tint Palette", "Reverse", ""},
               {"Colours", "Mode", "ColoursMode"},     {"tint palette", "Mode", ""}};
  for (const Case& c : cases) EXPECT_EQ(findCompanionParam(names, c.palette, c.word), c.found) << c.palette << c.word;
  EXPECT_STREQ(paletteCompanionWords()[1], "Keep Brightness");
  EXPECT_STREQ(paletteCompanionWords()[7], "Blend Wrap");
}

TEST(ParamLanes, UnitPositionClampsAndSurvivesABarWithoutWidth) {
  struct Case {
    float x, left, right, u;
  } cases[] = {{5.f, 0.f, 10.f, 0.5f}, {-3.f, 0.f, 10.f, 0.f}, {30.f, 0.f, 10.f, 1.f}, {4.f, 4.f, 4.f, 0.f},
               {4.f, 8.f, 2.f, 0.f}};
  for (const Case& c : cases) EXPECT_FLOAT_EQ(unitPosition(c.x, c.left, c.right), c.u);
  EXPECT_EQ(paths::toText(clipPositionParamPath(7)), "compositor/decks/0/layers/3/mask/params/ovrak.position");
}

TEST(ParamLanes, ABoundParameterGetsALaneAndAClickOnItSelectsTheEffect) {
  test::TempFolder tmp;
  test::ShellHarness h(tmp.path().string());
  StateTree& t = h.tree;
  // Layer 0's content stack holds one loaded effect whose "amount" is bound to a signal.
  plOneEffect(t, "ovrak:blur");
  t.ensureProp(schema::effectSlotKeyPath(0, 0, Seg(keys::intern("mix"))), PropType::Float).fval = 1.f;
  plBindParam(t, "amount");
  Path amount = schema::effectSlotKeyPath(0, 0, Seg(keys::intern("params")));
  amount.push_back(Seg(keys::intern("amount")));
  t.setBindRange(amount, 0.f, 3.f);  // drives above the maximum
  BindResolver resolver;
  const ViewTable views = plMirrorView(true, plParams({"amount"}));
  FrameInputs inputs;
  inputs.resolver = &resolver;
  inputs.views = &views;
  const auto frame = [&] { plFrame(h, inputs); };
  for (int i = 0; i < 4; ++i) frame();
  ASSERT_GT(h.probes.count("lane/amount"), 0u);
  const ProbeRect lane = h.probes.at("lane/amount");
  EXPECT_GT(lane.w, 1.f);
  h.takeOutbox();
  ImGui::GetIO().MousePos = ImVec2(lane.cx(), lane.cy());
  frame();
  ImGui::GetIO().MouseDown[0] = true;
  frame();
  ImGui::GetIO().MouseDown[0] = false;
  frame();
  bool selected = false;
  for (const UiOutbox::Entry& e : h.takeOutbox())
    if (const UiEdit* edit = std::get_if<UiEdit>(&e); edit && paths::toText(edit->path) == "ui/selectionKind")
      selected = edit->value == 4.f;
  EXPECT_TRUE(selected);
}

TEST(ParamLanes, LanesFollowTheLoadedEffectsVisibleParametersButNeverHostSlices) {
  const struct {
    const char* what;
    bool loaded, visible;
    std::vector<std::string> lanes, none;
  } cases[] = {
      {"loaded", true, true, {"lane/amount"}, {"lane/Host Slices"}},
      {"still loading", false, true, {}, {"lane/amount", "lane/Host Slices"}},
      {"hidden parameters", true, false, {}, {"lane/amount", "lane/Host Slices"}},
  };
  for (const auto& c : cases) {
    test::TempFolder tmp;
    test::ShellHarness h(tmp.path().string());
    plOneEffect(h.tree, "ovrak:blur");
    plBindParam(h.tree, "amount");
    plBindParam(h.tree, "Host Slices");
    BindResolver resolver;
    const ViewTable views = plMirrorView(c.loaded, plParams({"Host Slices", "amount"}, c.visible));
    FrameInputs inputs;
    inputs.resolver = &resolver;
    inputs.views = &views;
    for (int i = 0; i < 4; ++i) plFrame(h, inputs);
    ASSERT_GT(h.probes.count("stack/0/name"), 0u) << c.what << ": the stack is drawn";
    for (const std::string& lane : c.lanes) EXPECT_GT(h.probes.count(lane), 0u) << c.what << ": " << lane;
    for (const std::string& lane : c.none) EXPECT_EQ(h.probes.count(lane), 0u) << c.what << ": " << lane;
  }
}

TEST(ParamLanes, ARouterEffectShowsItsSourceAndAPickWritesIt) {
  test::TempFolder tmp;
  test::ShellHarness h(tmp.path().string());
  StateTree& t = h.tree;
  // Layer 0's content stack holds a Router showing deck 0's program.
  plOneEffect(t, "ovrak:router-fx");
  Path source = schema::effectSlotKeyPath(0, 0, Seg(keys::intern("params")));
  source.push_back(Seg(keys::intern("Source")));
  t.ensureProp(source, PropType::Text).sval = "deck:0";
  std::vector<ParameterInfo> parameters = plParams({"Source"});
  parameters[0].type = 100;
  parameters[0].routerRole = std::uint8_t(RouterParamRole::RouterSource);
  const ViewTable views = plMirrorView(true, std::move(parameters), "ovrak:router-fx");
  FrameInputs inputs;
  inputs.views = &views;
  for (int i = 0; i < 4; ++i) plFrame(h, inputs);
  plClick(h, "lane/route", inputs);
  h.takeOutbox();
  plClick(h, "route/layer:0/1", inputs);
  std::vector<std::string> written;
  for (const UiOutbox::Entry& e : h.takeOutbox())
    if (const UiEdit* edit = std::get_if<UiEdit>(&e); edit && paths::toText(edit->path) == paths::toText(source))
      written.push_back(edit->text);
  EXPECT_EQ(written, std::vector<std::string>{"layer:0/1"});
}

TEST(ParamLanes, ALaneSpansTheRangeItsParameterTypeGives) {
  const auto options = [](int n) {
    return std::make_shared<std::vector<std::string>>(std::size_t(n), std::string("o"));
  };
  const float nan = std::numeric_limits<float>::quiet_NaN();
  const struct {
    const char* what;
    std::int32_t type;
    float min, max;
    int options;  // -1: no list
    float bound, lane;
  } cases[] = {
      // Toggles, events and colour parts span 0..1 whatever range they carry.
      {"boolean", 0, 0.f, 10.f, -1, 0.25f, 0.25f},
      {"event", 1, 0.f, 10.f, -1, 1.f, 1.f},
      {"red", 2, 0.f, 255.f, -1, 0.5f, 0.5f},
      {"green", 3, 0.f, 255.f, -1, 0.75f, 0.75f},
      {"blue above 1", 4, 0.f, 255.f, -1, 1.5f, 1.f},
      // An option list spans its indices, at least 0..1.
      {"option of five", 11, 0.f, 100.f, 5, 2.f, 0.5f},
      {"option of one", 11, 0.f, 0.f, 1, 0.5f, 0.5f},
      {"option without list", 11, 0.f, 0.f, -1, 1.f, 1.f},
      // Any other type spans its own range, 0..1 when that is empty or inverted.
      {"x position", 5, -1.f, 1.f, -1, 0.f, 0.5f},
      {"y position", 6, 0.f, 2.f, -1, 0.5f, 0.25f},
      {"standard", 10, 2.f, 4.f, -1, 3.f, 0.5f},
      {"standard above its maximum", 10, 2.f, 4.f, -1, 9.f, 1.f},
      {"standard below its minimum", 10, 2.f, 4.f, -1, -9.f, 0.f},
      {"integer", 13, 0.f, 8.f, -1, 2.f, 0.25f},
      {"empty range", 10, 5.f, 5.f, -1, 0.4f, 0.4f},
      {"inverted range", 10, 4.f, 2.f, -1, 0.3f, 0.3f},
      {"not a number", 10, 0.f, 1.f, -1, nan, 0.f},
  };
  for (const auto& c : cases) {
    ParameterInfo info;
    info.type = c.type;
    info.min = c.min;
    info.max = c.max;
    if (c.options >= 0) info.options = options(c.options);
    EXPECT_FLOAT_EQ(drivenLaneValue(info, c.bound), c.lane) << c.what;
  }
}

TEST(ParamLanes, ABoundMixGetsALaneNamedMix) {
  test::TempFolder tmp;
  test::ShellHarness h(tmp.path().string());
  plOneEffect(h.tree, "ovrak:blur");
  plBindPath(h.tree, schema::effectSlotKeyPath(0, 0, Seg(keys::intern("mix"))));
  BindResolver resolver;
  const ViewTable views = plMirrorView(true, plParams({"amount"}));
  FrameInputs inputs;
  inputs.resolver = &resolver;
  inputs.views = &views;
  for (int i = 0; i < 4; ++i) plFrame(h, inputs);
  EXPECT_GT(h.probes.count("lane/mix"), 0u);
  EXPECT_EQ(h.probes.count("lane/Mix"), 0u);
  EXPECT_EQ(h.probes.count("lane/amount"), 0u) << "an unbound parameter has no lane";
}

TEST(ParamLanes, TheRoutersSourceIsKnownByItsRoleOrByTheRoutersName) {
  const struct {
    const char* generator;
    std::uint8_t role;
    bool route;
  } cases[] = {
      {"ovrak:router-fx", 0, true},  // a list nobody classified yet
      {"ovrak:router-fx", std::uint8_t(RouterParamRole::RouterSource), true},
      {"ovrak:blur", std::uint8_t(RouterParamRole::RouterSource), true},
      {"ovrak:blur", 0, false},  // another effect's "Source" is its own business
  };
  for (const auto& c : cases) {
    test::TempFolder tmp;
    test::ShellHarness h(tmp.path().string());
    plOneEffect(h.tree, c.generator);
    h.tree.ensureProp(plParamPath(0, "Source"), PropType::Text).sval = "deck:0";
    std::vector<ParameterInfo> parameters = plParams({"Source"});
    parameters[0].type = 100;
    parameters[0].routerRole = c.role;
    const ViewTable views = plMirrorView(true, std::move(parameters), c.generator);
    FrameInputs inputs;
    inputs.views = &views;
    for (int i = 0; i < 4; ++i) plFrame(h, inputs);
    EXPECT_EQ(h.probes.count("lane/route") > 0, c.route) << c.generator << " role " << int(c.role);
  }
}

TEST(ParamLanes, AShiftClickOnALaneStretchesTheSelectionLikeOneOnTheName) {
  test::TempFolder tmp;
  test::ShellHarness h(tmp.path().string());
  StateTree& t = h.tree;
  // Three effects; the third has a bound parameter; the first is selected.
  plOneEffect(t, "ovrak:blur");
  t.ensureProp(schema::effectCountPath(0), PropType::Int).fval = 3.f;
  for (int p = 1; p < 3; ++p)
    t.ensureProp(schema::effectSlotKeyPath(0, p, Seg(keys::intern("plugin"))), PropType::Text).sval = "ovrak:blur";
  plBindPath(t, plParamPath(2, "amount"));
  t.ensureProp(schema::uiSelectionKindPath(), PropType::Int).fval = 4.f;
  t.ensureProp(schema::uiSelectionIndexPath(), PropType::Int).fval = 0.f;
  t.ensureProp(schema::uiSelectionSpanPath(), PropType::Int).fval = 1.f;
  auto mirror = std::make_shared<SlotMirror>();
  mirror->active = true;
  mirror->generatorId = "ovrak:blur";
  mirror->parameters = plParams({"amount"});
  auto effects = std::make_shared<EffectMirrorsView>();
  effects->mirrors[2] = mirror;
  ViewTable views;
  views.put<EffectMirrorsView>("effects", effects);
  BindResolver resolver;
  FrameInputs inputs;
  inputs.resolver = &resolver;
  inputs.views = &views;
  for (int i = 0; i < 4; ++i) plFrame(h, inputs);
  h.takeOutbox();
  ImGui::GetIO().KeyShift = true;
  plClick(h, "lane/amount", inputs);
  ImGui::GetIO().KeyShift = false;
  const std::vector<UiOutbox::Entry> out = h.takeOutbox();
  EXPECT_EQ(plLastWrite(out, "ui/selectionIndex"), -1.f) << "the first slot stays the first";
  EXPECT_EQ(plLastWrite(out, "ui/selectionSpan"), 3.f);
}

}  // namespace
}  // namespace ovrak::ui
