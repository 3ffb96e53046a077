// The palette row in whole headless frames of a deck window: what a strip
// draws for its text, picks and menu choices as outbox records, and the
// palette lane of an effect's palette parameter.
#include <gtest/gtest.h>

#include <variant>

#include "ShellHarness.h"
#include "ovrak/ParamRoles.h"
#include "ovrak/SchemaPaths.h"
#include "ovrak/SlotMirrors.h"
#include "ovrak/Views.h"
#include "ovrak/palettes/PaletteUniforms.h"
#include "ovrak/schema/DeckDeclare.h"
#include "ovrak/schema/UiLayout.h"
#include "ovrak/ui/ParamLanes.h"
#include "ovrak/ui/PaletteRow.h"
#include "ovrak/ui/Theme.h"

namespace ovrak::ui {
namespace {

const char* const kPrtMaster = "compositor/decks/0/master/palette";

void prtDeck(StateTree& t) {
  schema::declareCompositor(t);  // deck 0 live with 3 layers
  schema::declareUiLayout(t);
  t.ensureProp(paths::parse("compositor/activeDeck"), PropType::Int).maxValue = 7;
}

// Whether a vertex of `color` lies inside the probe's rectangle in the last frame's draw data.
bool prtDrawnIn(const ProbeRect& r, std::uint32_t color) {
  const ImDrawData* dd = ImGui::GetDrawData();
  if (!dd) return false;
  for (int l = 0; l < dd->CmdListsCount; ++l)
    for (const ImDrawVert& v : dd->CmdLists[l]->VtxBuffer)
      if (v.col == color && v.pos.x >= r.x - 1.f && v.pos.x <= r.x + r.w + 1.f && v.pos.y >= r.y - 1.f &&
          v.pos.y <= r.y + r.h + 1.f)
        return true;
  return false;
}

// The texts written at `path` in the outbox since the last take.
std::vector<std::string> prtWritten(test::ShellHarness& h, const std::string& path) {
  std::vector<std::string> out;
  for (const UiOutbox::Entry& e : h.takeOutbox())
    if (const UiEdit* edit = std::get_if<UiEdit>(&e);
        edit && edit->kind == UiEditKind::setText && paths::toText(edit->path) == path)
      out.push_back(edit->text);
  return out;
}

// Escape closes the open popup (a click on a disabled item leaves it open).
void prtEscape(test::ShellHarness& h) {
  ImGui::GetIO().KeysDown[GLFW_KEY_ESCAPE] = true;
  h.frame();
  ImGui::GetIO().KeysDown[GLFW_KEY_ESCAPE] = false;
  h.frames(2);
}

std::string prtProbe(const char* path) { return std::string("palette/") + path; }

TEST(PaletteRow, PaletteTextsWriteBackInTheirOwnForm) {
  for (const PickerItem& item : curatedItems()) {
    ASSERT_NE(item.palette, nullptr);
    EXPECT_GE(item.palette->count, 2) << item.name;
    EXPECT_EQ(paletteToText(*item.palette), item.text);
    EXPECT_EQ(item.palette->name, item.name);
  }
  ASSERT_EQ(curatedItems().size(), 42u);
  EXPECT_EQ(curatedItems().front().group, "Duotones");
  EXPECT_EQ(curatedItems().back().name, "Silver");
  struct Case {
    const char* text;
    bool readable;
    const char* canonical;
    const char* why;
  } cases[] = {
      {"#1E0652  #FFC21A", true, "#1e0652 #ffc21a", ""},
      {"#abc | Short", true, "#aabbcc | Short", ""},
      {"   ", true, "", ""},
      {"#12345", false, "", "not a hex colour"},
      {"words only", false, "", "no colours"},
      {"#000 #111 #222 #333 #444 #555 #666 #777 #888", false, "", "more than eight colours"},
  };
  for (const Case& c : cases) {
    Palette p;
    PaletteTextFailure why{};
    ASSERT_EQ(parsePaletteTextInto(c.text, p, &why), c.readable) << c.text;
    if (c.readable) EXPECT_EQ(paletteToText(p), c.canonical) << c.text;
    else EXPECT_STREQ(paletteTextErrorText(why), c.why) << c.text;
  }
  EXPECT_TRUE(isCuratedColours(*parsePaletteText("#1e0652 #ffc21a | Another name")));
  EXPECT_FALSE(isCuratedColours(*parsePaletteText("#1e0652 #ffc21b")));
}

TEST(PaletteRow, TheStripShowsItsTextsLook) {
  test::TempFolder tmp;
  test::ShellHarness h(tmp.path().string());
  prtDeck(h.tree);
  const Path place = paths::parse(kPrtMaster);
  const std::uint32_t red = packColor(255, 0, 0), green = packColor(0, 255, 0);
  const std::uint32_t unreadable = 0xff4646e6, empty = 0x5a7a7171, white = 0xfff5f4f4;
  struct Case {
    const char* text;
    std::vector<std::uint32_t> drawn, absent;
  } cases[] = {
      {"#ff0000 #00ff00 | Two", {red, green, white}, {unreadable, empty}},  // in no set: the white mark
      {"#1e0652 #ffc21a | Mine", {packColor(0x1e, 0x06, 0x52), packColor(0xff, 0xc2, 0x1a)}, {white, unreadable}},
      {"", {empty}, {unreadable, red}},
      {"#ff0000 #zz0000", {unreadable}, {red, empty}},
      {"#f00 #f00 #f00 #f00 #f00 #f00 #f00 #f00 #f00", {unreadable}, {red}},
  };
  for (const Case& c : cases) {
    h.tree.setText(place, c.text);
    h.frames(3);
    const ProbeRect r = h.rect(prtProbe(kPrtMaster));
    ASSERT_GT(r.w, 1.f);
    for (std::uint32_t col : c.drawn) EXPECT_TRUE(prtDrawnIn(r, col)) << c.text << " " << std::hex << col;
    for (std::uint32_t col : c.absent) EXPECT_FALSE(prtDrawnIn(r, col)) << c.text << " " << std::hex << col;
  }
  // The layers' strips sit beside each layer.
  EXPECT_GT(h.probes.count(prtProbe("compositor/decks/0/layers/0/palette")), 0u);
  // An amount of 0 draws the bands faint.
  h.tree.setText(place, "#ff0000 #00ff00");
  h.tree.setFloat(paths::parse("compositor/decks/0/master/paletteAmount"), 0.f);
  h.frames(2);
  EXPECT_TRUE(prtDrawnIn(h.rect(prtProbe(kPrtMaster)), packColor(255, 0, 0, 80)));
}

TEST(PaletteRow, APickInThePickerWritesThePaletteText) {
  test::TempFolder tmp;
  test::ShellHarness h(tmp.path().string());
  prtDeck(h.tree);
  h.tree.setText(paths::parse(kPrtMaster), "#1e0652 #ffc21a | Ultraviolet Gold");
  h.frames(3);
  h.click(prtProbe(kPrtMaster));
  ASSERT_GT(h.probes.count("picker/Ember"), 0u) << "the picker lists the Curated palettes";
  h.takeOutbox();
  h.click("picker/Ember");
  EXPECT_EQ(prtWritten(h, kPrtMaster),
            std::vector<std::string>{"#000000 #5a0a00 #c42a00 #ff7a00 #ffd23f | Ember"});
  // The picked palette is now the current one: a click on it writes nothing.
  h.click("picker/Ember");
  EXPECT_EQ(prtWritten(h, kPrtMaster), std::vector<std::string>{});
}

TEST(PaletteRow, TheShowsCustomPalettesAreListedAndCountAsASet) {
  test::TempFolder tmp;
  test::ShellHarness h(tmp.path().string());
  prtDeck(h.tree);
  const auto entry = [&](int i, const char* name, const char* colours) {
    const std::string e = "palettes/list/" + std::to_string(i) + "/";
    h.tree.ensureProp(paths::parse(e + "name"), PropType::Text).sval = name;
    h.tree.ensureProp(paths::parse(e + "colors"), PropType::Text).sval = colours;
  };
  entry(0, "Club Night", "#ff0000 #00ff00");
  entry(1, "Broken", "#zz0000");  // not offered
  entry(2, "Dawn", "#102030 #405060 #708090");
  h.tree.setText(paths::parse(kPrtMaster), "#ff0000 #00ff00 | Renamed");
  h.frames(3);
  EXPECT_FALSE(prtDrawnIn(h.rect(prtProbe(kPrtMaster)), 0xfff5f4f4)) << "its colours are saved in Custom";
  h.click(prtProbe(kPrtMaster));
  h.click("picker/tab/Custom");
  EXPECT_EQ(h.probes.count("picker/Broken"), 0u);
  h.takeOutbox();
  h.click("picker/Dawn");
  EXPECT_EQ(prtWritten(h, kPrtMaster), std::vector<std::string>{"#102030 #405060 #708090 | Dawn"});
}

TEST(PaletteRow, TheMenuPastesHexCodesAndClearsAnUnreadableText) {
  test::TempFolder tmp;
  test::ShellHarness h(tmp.path().string());
  prtDeck(h.tree);
  const Path place = paths::parse(kPrtMaster);
  h.tree.setText(place, "#ff0000 nonsense #");
  h.frames(3);
  ImGui::SetClipboardText("#1E0652 #ffc21a");
  h.rightClick(prtProbe(kPrtMaster));
  h.takeOutbox();
  h.click("palettemenu/Paste");
  EXPECT_EQ(prtWritten(h, kPrtMaster), std::vector<std::string>{"#1e0652 #ffc21a"});

  ImGui::SetClipboardText("not a palette");
  h.rightClick(prtProbe(kPrtMaster));
  h.takeOutbox();
  h.click("palettemenu/Paste");  // disabled: nothing to paste
  EXPECT_TRUE(prtWritten(h, kPrtMaster).empty());
  prtEscape(h);
  h.rightClick(prtProbe(kPrtMaster));
  h.click("palettemenu/Clear");
  EXPECT_EQ(prtWritten(h, kPrtMaster), std::vector<std::string>{""});
}

TEST(PaletteRow, SnapModeLeavesTheMapOnlyItemsDisabledAndTheCheckedModeWritesNothing) {
  test::TempFolder tmp;
  test::ShellHarness h(tmp.path().string());
  prtDeck(h.tree);
  const std::string keep = "compositor/decks/0/master/paletteKeep", mode = "compositor/decks/0/master/paletteMode";
  h.tree.setText(paths::parse(kPrtMaster), "#ff0000 #00ff00");
  h.tree.setFloat(paths::parse(mode), 1.f);  // Snap
  h.frames(3);
  h.rightClick(prtProbe(kPrtMaster));
  h.takeOutbox();
  h.click("palettemenu/Snap");
  bool wrote = false;
  for (const UiOutbox::Entry& e : h.takeOutbox())
    if (const UiEdit* edit = std::get_if<UiEdit>(&e); edit && paths::toText(edit->path) == mode) wrote = true;
  EXPECT_FALSE(wrote) << "the checked mode";
  h.rightClick(prtProbe(kPrtMaster));
  h.click("palettemenu/Keep brightness");  // Map only
  for (const UiOutbox::Entry& e : h.takeOutbox())
    if (const UiEdit* edit = std::get_if<UiEdit>(&e); edit && paths::toText(edit->path) == keep) wrote = true;
  EXPECT_FALSE(wrote) << "a Map-only toggle in Snap mode";
  prtEscape(h);
  h.rightClick(prtProbe(kPrtMaster));
  h.click("palettemenu/Map");
  float written = -1.f;
  for (const UiOutbox::Entry& e : h.takeOutbox())
    if (const UiEdit* edit = std::get_if<UiEdit>(&e); edit && paths::toText(edit->path) == mode) written = edit->value;
  EXPECT_EQ(written, 0.f);
}

TEST(PaletteRow, WithACallbackTheChoiceGoesToItAndNotToTheTree) {
  test::TempFolder tmp;
  test::ShellHarness h(tmp.path().string());
  prtDeck(h.tree);
  std::vector<std::string> chosen;
  PaletteRowOptions o;
  o.horizontal = true;
  o.textOverride = std::string_view("#ff0000");
  o.onChoose = [&](std::string_view t) { chosen.emplace_back(t); };
  PalettePaths p;
  const Path place = paths::parse(kPrtMaster);
  p.at[0] = &place;
  // The row drawn in a window of its own.
  const auto frame = [&] {
    ImGuiIO& io = ImGui::GetIO();
    io.DisplaySize = ImVec2(1920.f, 1080.f);
    io.DeltaTime = 1.f / 60.f;
    ImGui::NewFrame();
    ImGui::SetNextWindowPos(ImVec2(100.f, 100.f));
    ImGui::SetNextWindowSize(ImVec2(400.f, 200.f));
    ImGui::Begin("prt");
    UiTree ui(h.tree, h.outbox);
    EXPECT_EQ(currentPaletteRow, nullptr);
    paletteRow(ui, nullptr, p, 200.f, 12.f, nullptr, o);
    EXPECT_EQ(currentPaletteRow, nullptr) << "restored after the row";
    ImGui::End();
    ImGui::Render();
  };
  frame();
  const ProbeRect r = h.probes.at(prtProbe(kPrtMaster));
  EXPECT_FLOAT_EQ(r.w, 200.f);
  EXPECT_TRUE(prtDrawnIn(r, packColor(255, 0, 0))) << "the override is shown";
  ImGui::GetIO().MousePos = ImVec2(r.cx(), r.cy());
  frame();
  ImGui::GetIO().MouseDown[0] = true;
  frame();
  ImGui::GetIO().MouseDown[0] = false;
  frame();
  frame();
  const ProbeRect pick = h.probes.at("picker/Plum Lime");
  EXPECT_GT(pick.y, r.y + r.h) << "a horizontal strip opens its picker below";
  ImGui::GetIO().MousePos = ImVec2(pick.cx(), pick.cy());
  frame();
  ImGui::GetIO().MouseDown[0] = true;
  frame();
  ImGui::GetIO().MouseDown[0] = false;
  frame();
  EXPECT_EQ(chosen, std::vector<std::string>{"#3a0040 #b6ff2e | Plum Lime"});
  EXPECT_TRUE(prtWritten(h, kPrtMaster).empty());
}

TEST(PaletteRow, AnEffectsPaletteParameterGetsALaneWhosePickWritesTheParameter) {
  test::TempFolder tmp;
  test::ShellHarness h(tmp.path().string());
  StateTree& t = h.tree;
  prtDeck(t);
  t.ensureProp(schema::effectCountPath(0), PropType::Int).fval = 1.f;
  t.ensureProp(schema::effectSlotKeyPath(0, 0, Seg(keys::intern("plugin"))), PropType::Text).sval = "ovrak:tint";
  t.ensureProp(schema::effectSlotKeyPath(0, 0, Seg(keys::intern("mix"))), PropType::Float).fval = 1.f;
  const auto param = [&](const char* name) {
    Path p = schema::effectSlotKeyPath(0, 0, Seg(keys::intern("params")));
    p.push_back(Seg(keys::intern(name)));
    return p;
  };
  t.ensureProp(param("Tint Palette"), PropType::Text).sval = "#102030 #405060";
  auto mirror = std::make_shared<SlotMirror>();
  mirror->active = true;
  mirror->generatorId = "ovrak:tint";
  for (const char* name : {"Tint Palette", "Tint Mode", "Tint Spread", "Mode"}) {
    ParameterInfo info;
    info.name = name;
    info.key = keys::intern(name);
    info.type = 100;
    if (std::string_view(name) == "Tint Palette") info.routerRole = std::uint8_t(RouterParamRole::Palette);
    mirror->parameters.push_back(info);
  }
  // The companions by whole names, the mix as the strength.
  const Path slot = schema::effectSlotPath(0, 0);
  const PalettePaths& pp = paletteParamPaths(mirror->parameters, slot, mirror->parameters[0]);
  ASSERT_NE(pp[PalettePaths::mode], nullptr);
  EXPECT_EQ(paths::toText(*pp[PalettePaths::mode]), paths::toText(param("Tint Mode")));
  EXPECT_EQ(paths::toText(*pp[PalettePaths::spread]), paths::toText(param("Tint Spread")));
  EXPECT_EQ(paths::toText(*pp[PalettePaths::amount]),
            paths::toText(schema::effectSlotKeyPath(0, 0, Seg(keys::intern("mix")))));
  EXPECT_EQ(pp[PalettePaths::keep], nullptr);

  auto effects = std::make_shared<EffectMirrorsView>();
  effects->mirrors[0] = mirror;
  ViewTable views;
  views.put<EffectMirrorsView>("effects", effects);
  h.inputs.views = &views;
  h.frames(4);
  const std::string lane = prtProbe(paths::toText(param("Tint Palette")).c_str());
  const ProbeRect r = h.rect(lane);
  EXPECT_FLOAT_EQ(r.h, 10.f * scale());
  EXPECT_TRUE(prtDrawnIn(r, packColor(0x10, 0x20, 0x30)));
  h.click(lane);
  h.takeOutbox();
  h.click("picker/Indigo Ice");
  EXPECT_EQ(prtWritten(h, paths::toText(param("Tint Palette"))),
            std::vector<std::string>{"#140a4a #5ff0ff | Indigo Ice"});
}

}  // namespace
}  // namespace ovrak::ui
