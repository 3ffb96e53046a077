// The deck autopilots on the catalog's services: the beat clock stepped by
// hand, the engine's fade reports raised by hand, the cards taken read back.
#include <gtest/gtest.h>

#include <array>
#include <string>
#include <utility>
#include <vector>

#include "ServicesRig.h"
#include "ovrak/EventBus.h"
#include "ovrak/Events.h"
#include "ovrak/SchemaPaths.h"
#include "ovrak/StateTree.h"
#include "ovrak/cards/CardRecord.h"
#include "ovrak/cards/Cards.h"
#include "ovrak/cards/DeckModes.h"
#include "ovrak/cards/Looks.h"
#include "ovrak/schema/DeckDeclare.h"
#include "ovrak/schema/DeckQueries.h"

namespace ovrak {
namespace {

Path apAt(const std::string& text) { return paths::parse(text); }

// Decks 0 and 1 live, 8 cards each, every card with a look of its own.
struct DeckAutopilotFixture : ::testing::Test, test::ServicesRig {
  double now = 1.0;
  double beats = 0.0;
  std::string out, err;
  std::vector<std::pair<int, int>> taken;  // (deck, position) as each Take started

  void SetUp() override {
    moreFactories = &installCardsService;
    std::string error;
    ASSERT_TRUE(start(
        [](StateTree& t) {
          for (int d = 0; d < 2; ++d) {
            schema::declareDeck(t, d, 2);
            t.setFloat(apAt("compositor/decks/" + std::to_string(d) + "/live"), 1.f);
          }
        },
        &error))
        << error;
    step(0.0);
    for (int d = 0; d < 2; ++d) {
      const std::string deck = "compositor/decks/" + std::to_string(d);
      for (int c = 0; c < 8; ++c) {
        tree.setText(apAt(deck + "/layers/0/content/plugin"), "look" + std::to_string(c));
        const std::string look = cards::contentText(cards::captureContent(tree, d, 0));
        if (c > 0) tree.setText(cards::cardKeyPath(d, c, "state"), look);
      }
      tree.setText(apAt(deck + "/layers/0/content/plugin"), "look0");
    }
    step(0.0);
  }

  // One application step at the given beat position; a Take that starts is
  // noted, and the engine's fade of the last step's Take is reported done.
  void step(double beat) {
    for (int d = 0; d < 2; ++d)
      if (cards::isTaking(tree, d)) bus.emit(CardFadeDone{d});
    std::array<std::uint64_t, 2> before{};
    Cards* cards = service();
    for (int d = 0; d < 2; ++d) before[static_cast<std::size_t>(d)] = cards ? cards->takeCount(d) : 0;
    beats = beat;
    now += 0.02;
    ServiceCtx ctx{&tree, &bus, now, 0.02f, &commands};
    ctx.beats = beats;
    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
    for (int phase : {phaseCommands, phaseStructure, phaseMirrors}) registry.runPhase(phase, ctx);
    out += testing::internal::GetCapturedStdout();
    err += testing::internal::GetCapturedStderr();
    for (int d = 0; d < 2; ++d)
      if (cards && cards->takeCount(d) != before[static_cast<std::size_t>(d)])
        taken.emplace_back(d, cards::indexOfCard(cards::readCard(tree, d), cards::previewId(tree, d)));
  }
  // Steps from the current beat to `to` in quarter beats.
  void runTo(double to) {
    while (beats + 0.25 <= to + 1e-9) step(beats + 0.25);
  }
  Cards* service() {
    for (const auto& s : registry.services)
      if (auto* c = dynamic_cast<Cards*>(s.get())) return c;
    return nullptr;
  }
  void set(const std::string& path, float v) { EXPECT_TRUE(tree.setFloat(apAt(path), v)) << path; }
  float value(const std::string& path) const {
    const Property* p = tree.findProp(apAt(path));
    return p ? p->fval : -12345.f;
  }
  std::string text(const std::string& path) const {
    const Property* p = tree.findProp(apAt(path));
    return p ? p->sval : "<missing>";
  }
  void pilot(int deck, std::vector<std::pair<std::string, float>> settings) {
    for (const auto& [k, v] : settings) set("compositor/decks/" + std::to_string(deck) + "/autopilot/" + k, v);
  }
  std::vector<int> positionsTaken(int deck) const {
    std::vector<int> o;
    for (const auto& [d, p] : taken)
      if (d == deck) o.push_back(p);
    return o;
  }
  int onAirPos(int deck) const { return cards::indexOfCard(cards::readCard(tree, deck), cards::onAirId(tree, deck)); }
};

TEST_F(DeckAutopilotFixture, ForwardByBeatsPreRollsThenTakesEachCardOnTheBeat) {
  pilot(0, {{"timing", 1}, {"dwell", 2}, {"lead", 1}, {"seed", 5}, {"enabled", 1}});
  step(0.0);
  EXPECT_NE(out.find("Cards: Deck 1 autopilot on"), std::string::npos) << out;
  EXPECT_EQ(value("compositor/decks/0/autopilot/nextPos"), 1.f);
  EXPECT_EQ(value("compositor/decks/0/cards/previewOwner"), 1.f);
  EXPECT_FALSE(schema::hasPreviewSide(tree, 0));  // not yet in the pre-roll window

  runTo(0.75);
  EXPECT_FALSE(schema::hasPreviewSide(tree, 0));
  EXPECT_FLOAT_EQ(value("compositor/decks/0/autopilot/remaining"), 1.25f);
  runTo(1.0);
  EXPECT_EQ(cards::previewId(tree, 0), cards::readCard(tree, 0)[1].id);
  EXPECT_NE(out.find("Cards: Deck 1 autopilot pre-rolling card 2"), std::string::npos);
  EXPECT_TRUE(taken.empty());

  runTo(1.75);
  EXPECT_TRUE(taken.empty());
  runTo(2.0);
  EXPECT_EQ(positionsTaken(0), std::vector<int>{1});
  runTo(8.5);
  EXPECT_EQ(positionsTaken(0), (std::vector<int>{1, 2, 3, 4}));
  EXPECT_EQ(onAirPos(0), 4);
  EXPECT_EQ(value("compositor/decks/0/autopilot/nextPos"), 5.f);
  EXPECT_EQ(value("compositor/decks/0/autopilot/pass"), 1.f);
  EXPECT_EQ(value("compositor/decks/0/autopilot/holding"), 0.f);

  // The autopilot owns the preview: the user's selection is refused.
  set("cards/commands/cardDeck", 0);
  set("cards/commands/cardPos", 6);
  tree.fire(apAt("cards/commands/cardSelect"));
  step(beats);
  EXPECT_NE(err.find("the autopilot owns the preview"), std::string::npos) << err;

  set("compositor/decks/0/autopilot/enabled", 0);
  step(beats);
  EXPECT_NE(out.find("Cards: Deck 1 autopilot off"), std::string::npos);
  EXPECT_EQ(value("compositor/decks/0/autopilot/nextPos"), -1.f);
  EXPECT_EQ(value("compositor/decks/0/cards/previewOwner"), 0.f);
}

TEST_F(DeckAutopilotFixture, StatusNamesWhyItWaits) {
  struct Case {
    const char* name;
    std::vector<std::pair<std::string, float>> settings;
    float weights;  // of every card but the one on air
    const char* reason;
    float nextPos;
  };
  const Case cases[] = {
      {"every other card weighs 0", {{"mode", 5}}, 0.f, "every eligible card weighs 0", -1.f},
      {"only the card on air", {{"rangeOut", 0}}, 1.f, "only the card on air is eligible", -1.f},
      {"the followed deck is not live", {{"timing", 4}, {"followDeck", 5}}, 1.f, "the followed deck is not live", 1.f},
      {"a range past the end: the last card", {{"rangeIn", 20}}, 1.f, "", 7.f},
  };
  const auto weigh = [this](float w) {
    std::vector<cards::CardRecord> list = cards::readCard(tree, 0);
    for (std::size_t p = 1; p < list.size(); ++p) list[p].weight = w;
    cards::writeCards(tree, 0, list);
  };
  for (const Case& c : cases) {
    weigh(c.weights);
    pilot(0, c.settings);
    pilot(0, {{"enabled", 1}});
    step(beats);
    EXPECT_EQ(text("compositor/decks/0/autopilot/reason"), c.reason) << c.name;
    EXPECT_EQ(value("compositor/decks/0/autopilot/holding"), c.reason[0] ? 1.f : 0.f) << c.name;
    EXPECT_EQ(value("compositor/decks/0/autopilot/nextPos"), c.nextPos) << c.name;
    pilot(0, {{"enabled", 0}, {"mode", 0}, {"timing", 0}, {"rangeIn", 0}, {"rangeOut", -1}, {"followDeck", -1}});
    step(beats);
  }
}

TEST_F(DeckAutopilotFixture, DecksFollowingEachOtherWaitAndAFollowerTakesWithItsLeader) {
  pilot(0, {{"timing", 4}, {"followDeck", 1}, {"enabled", 1}});
  pilot(1, {{"timing", 4}, {"followDeck", 0}, {"enabled", 1}});
  step(0.0);
  EXPECT_EQ(text("compositor/decks/0/autopilot/reason"), "the followed deck follows this one");
  EXPECT_EQ(text("compositor/decks/1/autopilot/reason"), "the followed deck follows this one");

  pilot(0, {{"timing", 1}, {"dwell", 1}, {"preRoll", 0}});
  runTo(4.25);
  EXPECT_EQ(text("compositor/decks/1/autopilot/reason"), "");
  EXPECT_EQ(positionsTaken(0), (std::vector<int>{1, 2, 3}));
  EXPECT_EQ(positionsTaken(1), (std::vector<int>{1, 2, 3}));
  // The follower takes in the same step as its leader.
  ASSERT_GE(taken.size(), 2u);
  EXPECT_EQ(taken[0], std::make_pair(0, 1));
  EXPECT_EQ(taken[1], std::make_pair(1, 1));
}

TEST_F(DeckAutopilotFixture, OncePassSwitchesItselfOffAndABoundOnStaysOff) {
  pilot(0, {{"timing", 1}, {"dwell", 1}, {"rangeOut", 2}, {"end", 1}, {"preRoll", 0}, {"enabled", 1}});
  step(0.0);
  runTo(4.0);
  EXPECT_EQ(positionsTaken(0), (std::vector<int>{1, 2}));
  EXPECT_NE(out.find("Cards: Deck 1 autopilot: one pass played"), std::string::npos) << out;
  EXPECT_EQ(value("compositor/decks/0/autopilot/enabled"), 0.f);
  EXPECT_EQ(value("compositor/decks/0/autopilot/nextPos"), -1.f);

  // With an end card, "pass" counts the completed pass while the end card comes.
  taken.clear();
  pilot(0, {{"endCard", static_cast<float>(cards::readCard(tree, 0)[6].id)}, {"enabled", 1}});
  step(beats);
  runTo(beats + 2.0);
  EXPECT_EQ(positionsTaken(0), (std::vector<int>{0, 1}));
  runTo(beats + 0.75);
  EXPECT_EQ(value("compositor/decks/0/autopilot/nextPos"), 2.f);
  runTo(beats + 1.0);
  EXPECT_EQ(value("compositor/decks/0/autopilot/nextPos"), 6.f);
  EXPECT_EQ(value("compositor/decks/0/autopilot/pass"), 1.f);
  runTo(beats + 1.0);
  EXPECT_EQ(positionsTaken(0), (std::vector<int>{0, 1, 2, 6}));
  runTo(beats + 1.0);
  EXPECT_EQ(value("compositor/decks/0/autopilot/enabled"), 0.f);
}

TEST_F(DeckAutopilotFixture, PadsHoldNextAndSkip) {
  const auto pad = [this](const std::string& path) {
    EXPECT_TRUE(tree.fire(apAt(path))) << path;
    step(beats);
    return text("cards/result");
  };
  EXPECT_EQ(pad("compositor/decks/0/autopilot/next"), "Deck 1: the autopilot is off");
  EXPECT_NE(err.find("Cards: Deck 1: the autopilot is off"), std::string::npos);

  pilot(0, {{"timing", 2}, {"dwell", 100}, {"enabled", 1}});
  step(0.0);
  EXPECT_EQ(pad("compositor/decks/0/autopilot/hold"), "Deck 1: autopilot held");
  EXPECT_EQ(text("compositor/decks/0/autopilot/reason"), "held");
  const float remaining = value("compositor/decks/0/autopilot/remaining");
  for (int i = 0; i < 5; ++i) step(beats);
  EXPECT_EQ(value("compositor/decks/0/autopilot/remaining"), remaining);  // the clock stands still

  pad("compositor/decks/0/autopilot/skip");
  EXPECT_NE(out.find("Cards: Deck 1: autopilot skip\n"), std::string::npos);
  step(beats);
  EXPECT_EQ(positionsTaken(0), std::vector<int>{1});  // taken while held
  EXPECT_EQ(pad("compositor/decks/0/autopilot/hold"), "Deck 1: autopilot released");

  // A Take by the user moves the order on from the card it took.
  set("cards/commands/cardDeck", 0);
  set("cards/commands/cardColumn", static_cast<float>(cards::readCard(tree, 0)[4].id));
  tree.fire(apAt("cards/commands/cardTrigger"));
  step(beats);
  step(beats);
  EXPECT_EQ(onAirPos(0), 4);
  EXPECT_EQ(value("compositor/decks/0/autopilot/nextPos"), 5.f);

  set("compositor/activeDeck", 0);
  pad("compositor/active/autopilot/next");
  EXPECT_NE(out.find("Cards: Deck 1: autopilot next\n"), std::string::npos);
  step(beats);
  EXPECT_EQ(onAirPos(0), 5);
}

}  // namespace
}  // namespace ovrak

namespace ovrak {
namespace {

TEST_F(DeckAutopilotFixture, CardPadPreviewsThenTakesAndActivePadsNeedALiveDeck) {
  const auto press = [this](const std::string& path) {
    EXPECT_TRUE(tree.fire(apAt(path))) << path;
    step(beats);
    return text("cards/result");
  };
  EXPECT_EQ(press("compositor/decks/0/cards/pads/2/select"), "Deck 1: previewing \u201cCard 3\u201d");
  EXPECT_EQ(press("compositor/decks/0/cards/pads/2/select"), "Deck 1: taking \u201cCard 3\u201d");
  EXPECT_TRUE(cards::isTaking(tree, 0));
  // Pressed again while its Take is in flight: no second Take.
  tree.fire(apAt("compositor/decks/0/cards/pads/2/select"));
  step(beats);
  EXPECT_EQ(positionsTaken(0), std::vector<int>{2});
  EXPECT_EQ(onAirPos(0), 2);
  EXPECT_EQ(press("compositor/decks/0/cards/pads/20/select"), "Deck 1: no card at position 21");

  set("compositor/activeDeck", 1);
  EXPECT_EQ(press("compositor/active/cards/pads/4/select"), "Deck 2: previewing \u201cCard 5\u201d");
  EXPECT_EQ(press("compositor/active/cards/commands/take"), "Deck 2: taking \u201cCard 5\u201d");
  set("compositor/decks/1/live", 0);
  for (const char* pad : {"compositor/active/cards/commands/take", "compositor/active/cards/pads/0/select",
                          "compositor/active/autopilot/hold"}) {
    set("compositor/activeDeck", 1);  // the deck service moves it on to a live deck
    EXPECT_EQ(press(pad), "no active deck") << pad;
  }
  EXPECT_NE(err.find("Cards: no active deck\n"), std::string::npos);
}

}  // namespace
}  // namespace ovrak

namespace ovrak {
namespace {

TEST_F(DeckAutopilotFixture, SkipMissingFollowsGeneratorAnnouncements) {
  pilot(0, {{"skipMissing", 1}, {"enabled", 1}});
  step(beats);
  // The card on air keeps its look in the deck, so nothing of it is missing.
  EXPECT_EQ(text("compositor/decks/0/autopilot/reason"), "only the card on air is eligible");
  LibraryItem item;
  item.name = "look3";
  bus.emit(GeneratorAppeared{item, {}});
  step(beats);
  EXPECT_EQ(value("compositor/decks/0/autopilot/nextPos"), 3.f);
  EXPECT_EQ(text("compositor/decks/0/autopilot/reason"), "");
  bus.emit(GeneratorVanished{"look3", "", 0});
  step(beats);
  EXPECT_EQ(value("compositor/decks/0/autopilot/nextPos"), -1.f);
  pilot(0, {{"skipMissing", 0}});
  step(beats);
  EXPECT_EQ(value("compositor/decks/0/autopilot/nextPos"), 1.f);
}

}  // namespace
}  // namespace ovrak

namespace ovrak {
namespace {

TEST_F(DeckAutopilotFixture, ANewSeedRestartsTheRunWithFreshPassCounts) {
  pilot(0, {{"timing", 1}, {"dwell", 1}, {"rangeOut", 2}, {"preRoll", 0}, {"seed", 3}, {"enabled", 1}});
  step(0.0);
  runTo(2.25);
  EXPECT_EQ(positionsTaken(0), (std::vector<int>{1, 2}));
  EXPECT_EQ(value("compositor/decks/0/autopilot/pass"), 2.f);
  const std::size_t ons = out.find("autopilot on");
  pilot(0, {{"seed", 4}});
  step(beats);
  EXPECT_NE(out.find("Cards: Deck 1 autopilot on", ons + 1), std::string::npos);
  EXPECT_EQ(value("compositor/decks/0/autopilot/pass"), 1.f);
  EXPECT_EQ(value("compositor/decks/0/autopilot/nextPos"), 0.f);  // on from card 3, the last in range
}

}  // namespace
}  // namespace ovrak
