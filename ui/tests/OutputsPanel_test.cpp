// The outputs window: the selection upkeep by a table, the gestures in whole
// headless frames checked by their outbox records.
#include <gtest/gtest.h>

#include <variant>

#include "ShellHarness.h"
#include "ovrak/SchemaPaths.h"
#include "ovrak/schema/DeckDeclare.h"
#include "ovrak/schema/Sections.h"
#include "ovrak/schema/UiLayout.h"
#include "ovrak/ui/OutputsPanel.h"

namespace ovrak::ui {
namespace {

void opSetLive(StateTree& t, int o, bool live) {
  t.ensureProp(paths::parse("outputs/" + std::to_string(o) + "/live"), PropType::Bool).fval = live ? 1.f : 0.f;
}

TEST(OutputsPanel, SelectionFollowsThePendingAddAndLeavesAGoneSlot) {
  struct Case {
    const char* what;
    std::vector<int> live;
    int selected, pending;
    const char* seen;
    const char* added;
    int wantSelected, wantPending;
  } cases[] = {
      {"the expected slot turned live", {0, 1}, 1, 1, "", "", 1, -1},
      {"no answer yet", {0}, 1, 1, "", "", 1, 1},
      {"the answer names another slot", {0, 2}, 1, 1, "1", "2", 2, -1},
      {"an answer that does not parse", {0, 3}, 1, 1, "", "x", 0, -1},
      {"the selected slot went away", {2, 5}, 0, -1, "", "", 2, -1},
  };
  for (const Case& c : cases) {
    StateTree t;
    schema::declareOutputs(t);
    opSetLive(t, 0, false);
    for (int o : c.live) opSetLive(t, o, true);
    t.ensureProp(paths::parse("outputs/commands/addedOutput"), PropType::Text).sval = c.added;
    OutputsPanelState s;
    s.selected = c.selected;
    s.pendingAdd = c.pending;
    s.addedSeen = c.seen;
    keepOutputSelection(s, t);
    EXPECT_EQ(s.selected, c.wantSelected) << c.what;
    EXPECT_EQ(s.pendingAdd, c.wantPending) << c.what;
  }
}

TEST(OutputsPanel, LabelsAndLiveness) {
  StateTree t;
  EXPECT_TRUE(outputLive(t, 0));  // a missing value counts as live for slot 0 only
  EXPECT_FALSE(outputLive(t, 1));
  EXPECT_EQ(outputLabel(t, 2), "Output 3");
  t.ensureProp(paths::parse("outputs/2/name"), PropType::Text).sval = "Stage";
  EXPECT_EQ(outputLabel(t, 2), "Stage");
  EXPECT_STREQ(outputKindName(2), "Syphon");
  EXPECT_STREQ(outputKindName(9), "NDI");
}

TEST(OutputsPanel, DeliveryReadsTheSlotsStatus) {
  OutputStatus window;
  window.presented = true;
  window.kind = 1;
  window.width = 1920;
  window.height = 1080;
  window.fps = 59.94f;
  window.ms = 1.25f;
  window.vsync = true;
  window.frames = 120;
  window.dropped = 2;
  window.genlocked = true;
  window.refreshHz = 60.f;
  OutputStatus ndi = window;
  ndi.kind = 4;
  ndi.name = "Stage";
  ndi.vsync = ndi.genlocked = false;
  ndi.note = "Sent at the engine's rate.";
  ndi.receivers = 0;
  OutputStatus failed;
  failed.kind = 1;
  failed.error = "Could not create the output window.";
  failed.dropped = 3;
  const OutputStatus blank;
  using L = DeliveryLine;
  struct Case {
    const char* what;
    const OutputStatus* status;
    bool started;
    int kind;
    std::vector<std::pair<L::Tone, std::string>> lines;
    bool offer;
  } cases[] = {
      {"engine not started", &window, false, 1, {{L::grey, "Engine starting\u2026"}}, false},
      {"a window delivering, genlocked",
       &window,
       true,
       1,
       {{L::green, "Delivering 1920 x 1080"},
        {L::plain, "59.9 fps  \u00b7  1.25 ms present (incl. V-sync wait)"},
        {L::plain, "120 delivered  \u00b7  2 dropped"},
        {L::blue, "Genlocked to the display's refresh (60 Hz)."}},
       false},
      {"a named sender with its note and no receiver",
       &ndi,
       true,
       4,
       {{L::green, "Publishing \"Stage\"  \u00b7  1920 x 1080"},
        {L::plain, "59.9 fps  \u00b7  1.25 ms present"},
        {L::plain, "120 delivered  \u00b7  2 dropped"},
        {L::grey, "Sent at the engine's rate."},
        {L::grey, "No application is receiving it yet."}},
       false},
      {"a failure", &failed, true, 1, {{L::amber, failed.error}, {L::grey, "3 frames dropped"}}, false},
      {"an Off slot", &blank, true, 0, {{L::grey, "Output 3 is off \u2014 nothing is shown anywhere yet"}}, true},
      {"a Window slot not delivering yet", &blank, true, 1, {{L::grey, "No output attached."}}, false},
      {"no status from the platform", nullptr, true, 4, {{L::grey, "No output attached."}}, false},
  };
  DeliveryReadout r;
  for (const Case& c : cases) {
    describeDelivery(r, c.status, c.started, c.kind, 2);
    ASSERT_EQ(r.count, int(c.lines.size())) << c.what;
    for (int i = 0; i < r.count; ++i) {
      EXPECT_EQ(r.lines[std::size_t(i)].tone, c.lines[std::size_t(i)].first) << c.what << " " << i;
      EXPECT_EQ(std::string(r.lines[std::size_t(i)].text), c.lines[std::size_t(i)].second) << c.what << " " << i;
    }
    EXPECT_EQ(r.offerWindow, c.offer) << c.what;
  }
  ndi.receivers = 2;
  describeDelivery(r, &ndi, true, 4, 0);
  EXPECT_STREQ(r.lines[std::size_t(r.count - 1)].text, "A receiving application is attached.");
}

struct OutputsFixture : ::testing::Test {
  test::TempFolder tmp;
  std::unique_ptr<test::ShellHarness> h;
  bool engineStarted = true;

  void SetUp() override {
    h = std::make_unique<test::ShellHarness>(tmp.path().string());
    StateTree& t = h->tree;
    schema::declareCompositor(t);
    schema::declareUiLayout(t);
    schema::declareOutputs(t);
    for (const char* c : {"outputAdd", "outputRemove"})
      t.ensureProp(paths::parse(std::string("outputs/commands/") + c), PropType::Trigger);
    t.ensureProp(paths::parse("outputs/commands/addedOutput"), PropType::Text);
    t.ensureProp(paths::parse("outputs/commands/removeOutput"), PropType::Int).maxValue = 7;
    frames(2);
    h->store.markWindowOpen("output");
    frames(3);
    h->takeOutbox();
  }
  void frame() {
    ImGuiIO& io = ImGui::GetIO();
    io.DisplaySize = ImVec2(1920.f, 1080.f);
    io.DeltaTime = 1.f / 60.f;
    ImGui::NewFrame();
    UiTree ui(h->tree, h->outbox);
    FrameInputs in;
    in.now = h->now;
    in.outputs.engineStarted = engineStarted;
    h->shell.render(ui, h->outbox, h->store, in);
    ImGui::Render();
    h->store.tick();
    h->now += 1.0 / 60.0;
  }
  void frames(int n) {
    for (int i = 0; i < n; ++i) frame();
  }
  void click(const std::string& name) {
    ASSERT_GT(h->probes.count(name), 0u) << name;
    const ProbeRect r = h->probes.at(name);
    ImGui::GetIO().MousePos = ImVec2(r.cx(), r.cy());
    frame();
    ImGui::GetIO().MouseDown[0] = true;
    frame();
    ImGui::GetIO().MouseDown[0] = false;
    frames(2);
  }
  std::vector<UiEdit> edits() {
    std::vector<UiEdit> out;
    for (UiOutbox::Entry& e : h->takeOutbox())
      if (UiEdit* edit = std::get_if<UiEdit>(&e)) out.push_back(std::move(*edit));
    return out;
  }
};

TEST_F(OutputsFixture, AddSelectsTheNewSlotAtOnceAndRemoveIsRefusedForTheLastOutput) {
  click("output/remove");
  EXPECT_TRUE(edits().empty());
  click("output/add");
  std::vector<UiEdit> e = edits();
  ASSERT_EQ(e.size(), 1u);
  EXPECT_EQ(paths::toText(e[0].path), "outputs/commands/outputAdd");
  // Another client took slot 1: the answer names slot 2, which the window follows.
  h->tree.findProp(paths::parse("outputs/commands/addedOutput"))->sval = "2";
  opSetLive(h->tree, 2, true);
  frames(2);
  click("output/remove");
  e = edits();
  ASSERT_EQ(e.size(), 1u);
  EXPECT_EQ(paths::toText(e[0].path), "outputs/commands/outputRemove");
  ASSERT_EQ(e[0].args.size(), 1u);
  EXPECT_EQ(paths::toText(e[0].args[0].path), "outputs/commands/removeOutput");
  EXPECT_EQ(e[0].args[0].value, 2.f);
}

TEST_F(OutputsFixture, AnOffOutputOffersItsWindowOnlyOnceTheEngineRuns) {
  engineStarted = false;
  frames(2);
  h->probes.erase("output/open");
  frames(1);
  EXPECT_EQ(h->probes.count("output/open"), 0u);
  engineStarted = true;
  frames(2);
  click("output/open");
  const std::vector<UiEdit> e = edits();
  ASSERT_EQ(e.size(), 1u);
  EXPECT_EQ(paths::toText(e[0].path), "outputs/0/kind");
  EXPECT_EQ(e[0].value, 1.f);
}

TEST_F(OutputsFixture, ASyphonSlotKeepsItsKindAndItsNameIsWrittenOnEnter) {
  h->tree.setFloat(paths::parse("outputs/0/kind"), 2.f);
  h->probes.erase("output/display");
  frames(2);
  ASSERT_GT(h->probes.count("output/serverName"), 0u);
  EXPECT_EQ(h->probes.count("output/display"), 0u);
  click("output/serverName");
  ImGui::GetIO().KeyCtrl = true;
  ImGui::GetIO().KeysDown[GLFW_KEY_A] = true;
  frame();
  ImGui::GetIO().KeysDown[GLFW_KEY_A] = false;
  ImGui::GetIO().KeyCtrl = false;
  for (char c : std::string("Stage")) {
    ImGui::GetIO().AddInputCharacter(static_cast<unsigned char>(c));
    frame();
  }
  EXPECT_TRUE(edits().empty()) << "nothing is written while typing";
  ImGui::GetIO().KeysDown[GLFW_KEY_ENTER] = true;
  frame();
  ImGui::GetIO().KeysDown[GLFW_KEY_ENTER] = false;
  frames(2);
  const std::vector<UiEdit> e = edits();
  ASSERT_EQ(e.size(), 1u);
  EXPECT_EQ(paths::toText(e[0].path), "outputs/0/serverName");
  EXPECT_EQ(e[0].text, "Stage");
  EXPECT_EQ(h->tree.findProp(paths::parse("outputs/0/kind"))->fval, 2.f);
}

}  // namespace
}  // namespace ovrak::ui
