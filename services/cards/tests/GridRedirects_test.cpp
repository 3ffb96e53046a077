// The user's edits of a Grid deck's preview dressing and preview racks go on
// air while the deck has a preview side; a slot's column is the cards' own.
#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "GridRowsFixture.h"
#include "ovrak/Services.h"
#include "ovrak/UiEdit.h"
#include "ovrak/cards/GridRedirects.h"

namespace ovrak {
namespace {

struct GridRedirectsFixture : test::GridRowsFixture {
  // Deck 0 stages a cell, so it has a preview side.
  void stageCell() {
    fire("cellPreview", {{"cardDeck", 0}, {"cardRow", 0}, {"cardColumn", float(id[1])}});
    ASSERT_TRUE(schema::hasPreviewSide(tree, 0)) << result();
  }
  EditFilterResult edit(const std::string& path, float v) {
    UiEdit e;
    e.path = test::gridAt(path);
    e.value = v;
    EditFilterResult r;
    testing::internal::CaptureStderr();
    r = filterEdit(filters, tree, e);
    refusal = testing::internal::GetCapturedStderr();
    return r;
  }
  std::string onAir(const std::string& path) const {
    const std::optional<Path> p = cards::onAirDressingPath(tree, test::gridAt(path));
    return p ? paths::toText(*p) : "-";
  }
  std::string refusal;
};

TEST_F(GridRedirectsFixture, PreviewDressingGoesOnAirOnlyWhileAGridDeckHasAPreview) {
  EXPECT_EQ(edit("compositor/decks/0/preview/layers/1/opacity", 0.25f).code, 0);  // no preview side yet
  stageCell();
  const EditFilterResult r = edit("compositor/decks/0/preview/layers/1/opacity", 0.25f);
  EXPECT_EQ(r.code, 3);
  EXPECT_EQ(paths::toText(r.edit.path), "compositor/decks/0/layers/1/opacity");

  const struct {
    const char* path;
    const char* onAir;
  } cases[] = {
      {"compositor/decks/0/preview/layers/1/opacity", "compositor/decks/0/layers/1/opacity"},
      {"compositor/decks/0/preview/layers/0/mask/plugin", "compositor/decks/0/layers/0/mask/plugin"},
      {"compositor/decks/0/preview/master/opacity", "compositor/decks/0/master/opacity"},
      {"compositor/decks/0/preview/master", "-"},            // the master node itself
      {"compositor/decks/0/preview/layers/1/content/plugin", "-"},  // cells are the preview's own
      {"compositor/decks/0/preview/layers/1/column", "-"},
      {"compositor/decks/0/layers/1/opacity", "-"},
      {"compositor/decks/1/preview/layers/1/opacity", "-"},  // a Layers deck
  };
  for (const auto& c : cases) EXPECT_EQ(onAir(c.path), c.onAir) << c.path;
}

TEST_F(GridRedirectsFixture, ASlotsColumnIsRefusedInBothBanks) {
  stageCell();
  for (const char* path : {"compositor/decks/0/layers/0/column", "compositor/decks/0/preview/layers/0/column"}) {
    EXPECT_EQ(edit(path, 3.f).code, 1) << path;
    EXPECT_EQ(refusal, std::string("Refused: ") + path + " is written by the cards only\n");
  }
  EXPECT_EQ(cards::slotColumn(tree, 0, 0, 0), id[0]);
}

TEST_F(GridRedirectsFixture, EffectCommandsAimedAtPreviewRacksGoOnAir) {
  // Deck 0, preview layer 1: slot 129; its whole-layer rack 389, content rack 387.
  EXPECT_EQ(cards::onAirEffectTarget(tree, 389.f), 389.f);  // no preview side yet
  stageCell();
  const struct {
    float target, onAir;
  } cases[] = {{389.f, 5.f}, {776.f, 768.f}, {387.f, 387.f}, {388.f, 388.f}, {5.f, 5.f}, {777.f, 777.f}, {-3.f, -3.f}};
  for (const auto& c : cases) EXPECT_EQ(cards::onAirEffectTarget(tree, c.target), c.onAir) << c.target;

  UiEdit fire;
  fire.kind = UiEditKind::fire;
  fire.path = test::gridAt("effects/commands/effectMove");
  fire.args.emplace_back(test::gridAt("effects/commands/effectStack"), 387.f);
  fire.args.emplace_back(test::gridAt("effects/commands/effectToStack"), 389.f);
  const EditFilterResult r = filterEdit(filters, tree, fire);
  ASSERT_EQ(r.code, 3);
  EXPECT_EQ(r.edit.args[0].value, 387.f);
  EXPECT_EQ(r.edit.args[1].value, 5.f);
}

}  // namespace
}  // namespace ovrak
