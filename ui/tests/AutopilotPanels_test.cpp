// The deck's autopilot panels: small readers by tables, the Auto button, the
// settings rows and the status block in headless shell frames, checked by
// their outbox records and probes.
#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <variant>

#include "DrawnText.h"
#include "OutboxReaders.h"
#include "ShellHarness.h"
#include "ovrak/Binds.h"
#include "ovrak/SchemaPaths.h"
#include "ovrak/schema/DeckDeclare.h"
#include "ovrak/schema/UiLayout.h"
#include "ovrak/ui/AutopilotPanels.h"
#include "ovrak/ui/DeckPanel.h"

namespace ovrak::ui {
namespace {

void apSet(StateTree& t, const std::string& path, float v) {
  Property* p = t.findProp(paths::parse(path));
  if (!p) p = &t.ensureProp(paths::parse(path), PropType::Float);
  p->fval = v;
}

void apSetText(StateTree& t, const std::string& path, const std::string& text) {
  t.ensureProp(paths::parse(path), PropType::Text).sval = text;
}

std::vector<std::string> apFired(const std::vector<UiOutbox::Entry>& entries) {
  std::vector<std::string> out;
  for (const test::OutboxFire& f : test::outboxFires(entries)) out.push_back(f.path);
  return out;
}

TEST(AutopilotPanels, StatusLinesAndSmallReaders) {
  struct Case {
    float enabled, timing, end;
    int lines;
  } cases[] = {{0.f, 0.f, 0.f, 0}, {1.f, 0.f, 0.f, 4}, {1.f, 4.f, 0.f, 5},
               {1.f, 4.f, 1.f, 6}, {1.f, 9.f, 1.f, 6},  // an out-of-range timing clamps to Follow deck
               {0.f, 4.f, 1.f, 0}};
  for (const Case& c : cases) {
    StateTree t;
    schema::declareCompositor(t);
    apSet(t, "compositor/decks/0/autopilot/enabled", c.enabled);
    apSet(t, "compositor/decks/0/autopilot/timing", c.timing);
    apSet(t, "compositor/decks/0/autopilot/end", c.end);
    EXPECT_EQ(DeckPanel::autopilotStatusLines(t, 0), c.lines) << c.enabled << " " << c.timing << " " << c.end;
  }
  StateTree t;
  EXPECT_EQ(DeckPanel::autopilotStatusLines(t, 0), 0);
  EXPECT_EQ(DeckPanel::autopilotStatusLines(t, 9), 0);

  EXPECT_STREQ(timingUnitName(0), "bars");
  EXPECT_STREQ(timingUnitName(2), "s");
  EXPECT_STREQ(timingUnitName(3), "");
  EXPECT_EQ(cardPickLabel(2, "Intro"), "3 \xC2\xB7 Intro");

  EXPECT_FALSE(autopilotOwnsPreview(t, 0));  // no property
  for (auto [v, owns] : {std::pair{1.f, true}, {0.f, false}, {1.4f, true}, {2.f, false}}) {
    apSet(t, "compositor/decks/3/cards/previewOwner", v);
    EXPECT_EQ(autopilotOwnsPreview(t, 3), owns) << v;
  }
  EXPECT_FALSE(autopilotOwnsPreview(t, 8));

  const AutopilotTarget deck{2, -1, {}};
  const AutopilotTarget row{2, 128 + 2 * 16 + 5, "Layer 6"};
  EXPECT_EQ(paths::toText(deck.keyPath("dwell")), "compositor/decks/2/autopilot/dwell");
  EXPECT_EQ(paths::toText(row.keyPath("dwell")), "compositor/decks/2/preview/layers/5/autopilot/dwell");
  EXPECT_EQ(paths::toText(row.keyPath("next")), "compositor/decks/2/cards/rows/5/autopilot/next");
}

struct ApFixture : ::testing::Test {
  test::TempFolder tmp;
  std::unique_ptr<test::ShellHarness> h;

  void SetUp() override {
    h = std::make_unique<test::ShellHarness>(tmp.path().string());
    StateTree& t = h->tree;
    schema::declareCompositor(t);  // deck 0 live with 3 layers and its autopilot
    schema::declareUiLayout(t);
    t.ensureProp(paths::parse("compositor/activeDeck"), PropType::Int).maxValue = 7;
    // The pads the Cards service declares.
    for (const char* pad : {"next", "skip", "hold"})
      t.ensureProp(paths::parse(std::string("compositor/decks/0/autopilot/") + pad), PropType::Trigger);
    const std::string base = "compositor/decks/0/cards/list/";
    const char* names[] = {"Intro", "Drop", "Outro"};
    for (int i = 0; i < 3; ++i) {
      apSet(t, base + std::to_string(i) + "/id", float(11 + i));
      apSetText(t, base + std::to_string(i) + "/name", names[i]);
    }
    h->frames(3);
    h->takeOutbox();
  }
  void TearDown() override { h->inputs.resolver = nullptr; }

  // Binds `p` to a rhythm channel driving it to `drive` ("rhythmbox/ch/0/out").
  void driveWithRhythm(const Path& p, float drive) {
    Property& signal = h->tree.ensureProp(paths::parse("rhythmbox/ch/0/out"), PropType::Float);
    signal.signal = true;
    signal.fval = drive;
    ASSERT_TRUE(h->tree.bindAs(p, PathId::of(paths::parse("rhythmbox/ch/0/out")), BindClass::Rhythm));
    h->inputs.resolver = &resolver;
  }
  BindResolver resolver;
};

TEST_F(ApFixture, AutoTogglesTheDeckAndTheStatusPadsFire) {
  ASSERT_GT(h->probes.count("deck0/auto"), 0u);
  EXPECT_EQ(h->probes.count("pilot/Skip###apskip"), 0u);  // off: no status block
  h->click("deck0/auto");
  EXPECT_EQ(test::outboxSetFloat(h->takeOutbox(), "compositor/decks/0/autopilot/enabled"), 1.f);

  apSet(h->tree, "compositor/decks/0/autopilot/enabled", 1.f);
  apSet(h->tree, "compositor/decks/0/autopilot/nextId", 12.f);
  h->frames(2);
  h->click("deck0/auto");
  EXPECT_EQ(test::outboxSetFloat(h->takeOutbox(), "compositor/decks/0/autopilot/enabled"), 0.f);
  apSet(h->tree, "compositor/decks/0/autopilot/enabled", 1.f);  // the click wrote the copy too
  h->frames(2);
  h->click("pilot/Skip###apskip");
  EXPECT_EQ(apFired(h->takeOutbox()), std::vector<std::string>{"compositor/decks/0/autopilot/skip"});
  EXPECT_GT(h->probes.count("pilot/Hold###aphold"), 0u);

  // Only the reason "held" turns Hold into Held.
  apSet(h->tree, "compositor/decks/0/autopilot/holding", 1.f);
  apSetText(h->tree, "compositor/decks/0/autopilot/reason", "a Take is in flight");
  h->frames(2);
  EXPECT_EQ(h->probes.count("pilot/Held###aphold"), 0u);
  h->tree.findProp(paths::parse("compositor/decks/0/autopilot/reason"))->sval = "held";
  h->frames(2);
  h->click("pilot/Held###aphold");
  EXPECT_EQ(apFired(h->takeOutbox()), std::vector<std::string>{"compositor/decks/0/autopilot/hold"});
}

TEST_F(ApFixture, SettingsShowTheRowsOfTheTiming) {
  struct Case {
    float timing;
    std::vector<std::string> shown, hidden;
  } cases[] = {
      {0.f, {"pilot/apphrase", "pilot/Fade in beats##apfadebeats"}, {"pilot/Next###apnext", "pilot/apleader"}},
      {2.f, {}, {"pilot/apphrase", "pilot/Fade in beats##apfadebeats", "pilot/Next###apnext"}},
      {3.f, {"pilot/Next###apnext"}, {"pilot/apphrase", "pilot/apleader"}},
      {4.f, {"pilot/apleader", "pilot/appick"}, {"pilot/apphrase", "pilot/Next###apnext"}},
  };
  h->click("deck0/autoSettings");
  for (const Case& c : cases) {
    apSet(h->tree, "compositor/decks/0/autopilot/timing", c.timing);
    h->probes.clear();
    h->frames(2);
    ASSERT_GT(h->probes.count("pilot/aprangein"), 0u) << "the popup stays open";
    for (const std::string& p : c.shown) EXPECT_GT(h->probes.count(p), 0u) << c.timing << " " << p;
    for (const std::string& p : c.hidden) EXPECT_EQ(h->probes.count(p), 0u) << c.timing << " " << p;
  }
  // With Trigger the Next pad fires the deck's pad.
  apSet(h->tree, "compositor/decks/0/autopilot/timing", 3.f);
  h->frames(2);
  h->takeOutbox();
  h->click("pilot/Next###apnext");
  EXPECT_EQ(apFired(h->takeOutbox()), std::vector<std::string>{"compositor/decks/0/autopilot/next"});
}

TEST_F(ApFixture, SettingsShowEveryBarAndDwellInTheTimingsUnit) {
  const struct {
    float timing, dwell;
    std::vector<std::string> shown, absent;
  } cases[] = {
      {0.f, 64.f, {"Every bar", "64 bars"}, {}},
      {1.f, 256.f, {"256 beats"}, {"Every bar"}},
      {2.f, 600.f, {"600.0 s"}, {"Every bar", "Fade in beats"}},
      {2.f, 0.5f, {"0.5 s"}, {}},
  };
  apSet(h->tree, "compositor/decks/0/autopilot/phrase", 0.f);
  h->click("deck0/autoSettings");
  for (const auto& c : cases) {
    apSet(h->tree, "compositor/decks/0/autopilot/timing", c.timing);
    apSet(h->tree, "compositor/decks/0/autopilot/dwell", c.dwell);
    h->frames(2);
    const std::vector<test::DrawnLine> lines = test::drawnLines();
    for (const std::string& t : c.shown) EXPECT_TRUE(test::drawnContains(lines, t)) << c.timing << ": " << t;
    for (const std::string& t : c.absent) EXPECT_FALSE(test::drawnContains(lines, t)) << c.timing << ": " << t;
  }
}

TEST_F(ApFixture, TheStatusHeaderSaysWhyTheAutopilotHolds) {
  apSet(h->tree, "compositor/decks/0/autopilot/enabled", 1.f);
  const struct {
    float holding;
    const char* reason;
    const char* header;
  } cases[] = {
      {1.f, "", "Holding \xE2\x80\x94 \xE2\x80\xA6"},
      {1.f, "sync", "Holding \xE2\x80\x94 sync"},  // short: the header is fitted to the panel
      {0.f, "sync", "Auto \xC2\xB7 Forward"},
  };
  for (const auto& c : cases) {
    apSet(h->tree, "compositor/decks/0/autopilot/holding", c.holding);
    apSetText(h->tree, "compositor/decks/0/autopilot/reason", c.reason);
    h->frames(2);
    const std::vector<test::DrawnLine> lines = test::drawnLines();
    EXPECT_TRUE(test::drawnContains(lines, c.header)) << "reason \"" << c.reason << "\"";
    EXPECT_EQ(test::drawnContains(lines, "Holding"), c.holding > 0.f) << "reason \"" << c.reason << "\"";
  }
}

TEST_F(ApFixture, ADrivenEnabledRefusesTheAutoClickButShowsItsState) {
  const Path enabled = paths::parse("compositor/decks/0/autopilot/enabled");
  apSet(h->tree, "compositor/decks/0/autopilot/enabled", 0.f);
  driveWithRhythm(enabled, 1.f);
  h->frames(3);
  const ProbeRect button = h->rect("deck0/auto");
  h->moveTo(button.cx(), button.cy());
  h->frame();
  EXPECT_TRUE(test::drawnContains(test::drawnLines(), "Autopilot: on")) << "the drive turns it on";
  h->takeOutbox();
  h->click("deck0/auto");
  EXPECT_EQ(test::outboxSetFloat(h->takeOutbox(), "compositor/decks/0/autopilot/enabled"), std::nullopt);
}

// The Leader previews the stored deck's title even when that deck is not
// live; it is a bindable control: its right-click opens the control menu and,
// bound, the bind range strip stands in for the combo.
TEST_F(ApFixture, TheLeaderShowsItsTitleAndIsBindable) {
  const Path leader = paths::parse("compositor/decks/0/autopilot/followDeck");
  apSet(h->tree, "compositor/decks/0/autopilot/timing", 4.f);
  h->click("deck0/autoSettings");
  const struct {
    float stored;
    const char* shown;
    const char* absent;
  } cases[] = {{-1.f, "None", "Deck 6"}, {5.f, "Deck 6", "None"}};
  for (const auto& c : cases) {
    apSet(h->tree, "compositor/decks/0/autopilot/followDeck", c.stored);
    h->frames(2);
    const std::vector<test::DrawnLine> lines = test::drawnLines();
    EXPECT_TRUE(test::drawnContains(lines, c.shown)) << c.stored;
    EXPECT_FALSE(test::drawnContains(lines, c.absent)) << c.stored;
  }
  const ProbeRect combo = h->rect("pilot/apleader");
  h->probes.clear();
  h->rightClick(combo.cx(), combo.cy());
  EXPECT_GT(h->probes.count("Drive with Rhythm"), 0u) << "the control menu";
  ImGui::GetIO().KeysDown[ImGui::GetKeyIndex(ImGuiKey_Escape)] = true;
  h->frame();
  ImGui::GetIO().KeysDown[ImGui::GetKeyIndex(ImGuiKey_Escape)] = false;
  h->frame();

  driveWithRhythm(leader, 1.f);
  h->frames(3);
  EXPECT_GT(h->probes.count("pilot/apleader"), 0u);
  const std::vector<test::DrawnLine> lines = test::drawnLines();
  for (const char* preview : {"Deck 6", "None"})
    EXPECT_FALSE(test::drawnContains(lines, preview)) << "bound: the strip, not the combo's " << preview;
}

// The card strip reserves the status block's lines by the switch as its
// drive decides it, the same switch the block draws by: a drive that turns
// the autopilot on shows the block, one that turns it off shows none.
TEST_F(ApFixture, TheStatusBlockFollowsADrivenAutoSwitch) {
  const Path enabled = paths::parse("compositor/decks/0/autopilot/enabled");
  driveWithRhythm(enabled, 0.f);
  const struct {
    float stored, drive;
    bool shown;
  } cases[] = {{0.f, 1.f, true}, {1.f, 0.f, false}};
  for (const auto& c : cases) {
    apSet(h->tree, "compositor/decks/0/autopilot/enabled", c.stored);
    apSet(h->tree, "rhythmbox/ch/0/out", c.drive);
    h->probes.clear();
    h->frames(3);
    EXPECT_EQ(h->probes.count("pilot/Skip###apskip") > 0, c.shown) << "stored " << c.stored << ", driven " << c.drive;
  }
}

// The Leader's list offers "None" and the other live decks: never the deck
// itself, never a deck that is not live.
TEST_F(ApFixture, TheLeaderListsOnlyTheOtherLiveDecks) {
  apSet(h->tree, "compositor/decks/0/autopilot/timing", 4.f);
  apSet(h->tree, "compositor/decks/2/live", 1.f);
  apSet(h->tree, "compositor/decks/3/live", 0.f);
  h->click("deck0/autoSettings");
  h->frames(2);
  const auto exactly = [](const std::vector<test::DrawnLine>& lines, std::string_view text) {
    return std::count_if(lines.begin(), lines.end(), [&](const test::DrawnLine& l) { return l.text == text; });
  };
  const auto before = test::drawnLines();
  h->click("pilot/apleader");
  h->frames(2);
  const auto open = test::drawnLines();
  EXPECT_EQ(exactly(open, "None"), exactly(before, "None") + 1) << "the list's None";
  EXPECT_EQ(exactly(open, "Deck 3"), exactly(before, "Deck 3") + 1) << "a live deck";
  EXPECT_EQ(exactly(open, "Deck 1"), exactly(before, "Deck 1")) << "the deck itself";
  EXPECT_EQ(exactly(open, "Deck 4"), exactly(before, "Deck 4")) << "a deck that is not live";
}

// The Once line: pass 0 reads as pass 1, no end card as "stay".
TEST_F(ApFixture, TheOnceLineStartsAtPassOneAndStaysWithoutAnEndCard) {
  apSet(h->tree, "compositor/decks/0/autopilot/enabled", 1.f);
  apSet(h->tree, "compositor/decks/0/autopilot/end", 1.f);
  const struct {
    float pass, endCard;
    const char* line;
  } cases[] = {
      {0.f, -1.f, "Once \xC2\xB7 pass 1 \xE2\x86\x92 stay"},
      {3.f, 12.f, "Once \xC2\xB7 pass 3 \xE2\x86\x92 Drop"},
      {2.f, 99.f, "Once \xC2\xB7 pass 2 \xE2\x86\x92 stay"},  // an id with no card
  };
  for (const auto& c : cases) {
    apSet(h->tree, "compositor/decks/0/autopilot/pass", c.pass);
    apSet(h->tree, "compositor/decks/0/autopilot/endCard", c.endCard);
    h->frames(2);
    // The line is fitted to the strip; hovering the block shows it whole.
    const test::DrawnLine* once = nullptr;
    const std::vector<test::DrawnLine> lines = test::drawnLines();
    for (const test::DrawnLine& l : lines)
      if (l.text.starts_with("Once")) once = &l;
    ASSERT_NE(once, nullptr) << c.line;
    h->moveTo(once->cx(), once->cy());
    h->frame();
    EXPECT_TRUE(test::drawnContains(test::drawnLines(), c.line)) << c.line;
    h->moveTo(0.f, 0.f);
  }
}

}  // namespace
}  // namespace ovrak::ui
