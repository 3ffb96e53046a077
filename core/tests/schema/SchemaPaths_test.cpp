#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

#include "ovrak/KeyCatalog.h"
#include "ovrak/SchemaPaths.h"
#include "TestPaths.h"

using namespace ovrak;

namespace {
using ovrak::testing::T;
using ovrak::testing::KeySeg;
const Path* scratchSlot() { return &paths::scratch({}); }
}  // namespace

TEST(SchemaPaths, AccessorsSpellTheirPaths) {
  struct Row {
    std::string got, want;
  };
  const Row rows[] = {
      {T(schema::deckPath(3)), "compositor/decks/3"},
      {T(schema::deckPath(8)), "compositor/decks/8"},
      {T(schema::deckPath(-1)), "compositor/decks/-1"},
      {T(schema::deckLayersPath(7)), "compositor/decks/7/layers"},
      {T(schema::deckLayersPath(9)), "compositor/decks/9/layers"},
      {T(schema::deckMasterPath(2)), "compositor/decks/2/master"},
      {T(schema::deckPreviewPath(-2)), "compositor/decks/-2/preview"},
      {T(schema::outputPath(7)), "outputs/7"},
      {T(schema::outputPath(8)), "outputs/8"},
      {T(schema::rhythmChannelPath(15)), "rhythmbox/ch/15"},
      {T(schema::rhythmChannelPath(16)), "rhythmbox/ch/16"},
      {T(schema::surfaceSetPath(7)), "surfaces/7/set"},
      {T(schema::surfaceSetPath(8)), "surfaces/8"},
      {T(schema::surfaceSetPath(-1)), "surfaces/-1"},
      {T(schema::slotPath(130)), "compositor/decks/0/preview/layers/2"},
      {T(schema::slotPath(300)), "compositor/decks/2/layers/12"},
      {T(schema::slotPath(255)), "compositor/decks/7/preview/layers/15"},
      {T(schema::generatorSlotPath(261)), "compositor/decks/0/preview/layers/2/mask"},
      {T(schema::generatorSlotPath(600)), "compositor/decks/2/layers/12/content"},
      {T(schema::generatorSlotPath(-1)), "compositor/decks/0/layers/-1/mask"},
      {T(schema::generatorSlotPath(-2)), "compositor/decks/0/layers/-1/content"},
      {T(schema::targetEffectsPath(0)), "compositor/decks/0/layers/0/content/effects"},
      {T(schema::targetEffectsPath(5)), "compositor/decks/0/layers/1/effects"},
      {T(schema::targetEffectsPath(770)), "compositor/decks/2/master/effects"},
      {T(schema::targetEffectsPath(783)), "compositor/decks/7/preview/master/effects"},
      {T(schema::targetEffectsPath(784)), "compositor/effects/784"},
      {T(schema::targetEffectsPath(-1)), "compositor/effects/-1"},
      {T(schema::effectCountPath(783)), "compositor/decks/7/preview/master/effects/count"},
      {T(schema::effectCountPath(784)), "compositor/effects/784/count"},
      {T(schema::effectSlotsPath(4)), "compositor/decks/0/layers/1/mask/effects/slots"},
      {T(schema::effectSlotsPath(-3)), "compositor/effects/-3/slots"},
      {T(paths::tempo()), "tempo"},
      {T(paths::tempoCommands()), "tempo/commands"},
      {T(paths::tempoCurrentBpm()), "tempo/currentBpm"},
      {T(paths::surfacesCommands()), "surfaces/commands"},
      {T(schema::backgroundPath()), "project/background"},
      {T(schema::activeShowPath()), "shows/active"},
      {T(schema::workspacePath()), "ui/workspace"},
      {T(schema::outputKeyPath(9, KeySeg("vsync"))), "outputs/9/vsync"},
      {T(schema::deckMasterKeyPath(1, KeySeg("hue"))), "compositor/decks/1/master/hue"},
      {T(schema::slotKeyPath(129, KeySeg("opacity"))), "compositor/decks/0/preview/layers/1/opacity"},
      {T(schema::generatorKeyPath(1, KeySeg("params"))), "compositor/decks/0/layers/0/mask/params"},
      {T(schema::rhythmChannelKeyPath(3, KeySeg("out"))), "rhythmbox/ch/3/out"},
      {T(schema::rhythmChannelKeyPath(-1, KeySeg("out"))), "rhythmbox/ch/-1/out"},
      {T(schema::paletteSnapshotKeyPath(KeySeg("centre"))), "compositor/paletteSnapshot/centre"},
      {T(schema::paletteSnapshotKeyPath(KeySeg("other"))), "compositor/paletteSnapshot/other"},
      {T(schema::layersPath(4, 1)), "compositor/decks/4/preview/layers"},
      {T(schema::layersPath(4, 2)), "compositor/decks/4/layers"},
      {T(schema::masterPath(4, 1)), "compositor/decks/4/preview/master"},
      {T(schema::masterPath(4, -1)), "compositor/decks/4/master"},
      {T(schema::masterKeyPath(5, 1, KeySeg("palette"))), "compositor/decks/5/preview/master/palette"},
      {T(schema::masterKeyPath(9, 1, KeySeg("palette"))), "compositor/decks/9/preview/master/palette"},
      {T(schema::masterKeyPath(5, 0, KeySeg("gain"))), "compositor/decks/5/master/gain"},
      {T(schema::outputKindPath(0)), "outputs/0/kind"},
      {T(schema::generationPath(2)), "compositor/decks/0/layers/1/content/generation"},
      {T(schema::paramsForPath(3)), "compositor/decks/0/layers/1/mask/paramsFor"},
      {T(schema::generatorParamsPath(511)), "compositor/decks/7/preview/layers/15/mask/params"},
      {T(schema::generatorPluginPath(0)), "compositor/decks/0/layers/0/content/plugin"},
      {T(schema::effectSlotPath(2, 7)), "compositor/decks/0/layers/0/effects/slots/7"},
      {T(schema::effectSlotKeyPath(768, 1, KeySeg("bypass"))), "compositor/decks/0/master/effects/slots/1/bypass"},
      {T(schema::effectSlotPluginPath(6271)), "compositor/decks/7/preview/master/effects/slots/7/plugin"},
      {T(schema::effectSlotParamPath(17, KeySeg("amount"))),
       "compositor/decks/0/layers/0/effects/slots/1/params/amount"},
      {T(schema::generatorParamPath(2, "speed")), "compositor/decks/0/layers/1/content/params/speed"},
      {T(schema::surfacePath(12)), "surfaces/12"},
      {T(schema::surfacesCommandPath("add")), "surfaces/commands/add"},
      {T(schema::presetsCommandPath("buildSyntheticPresets")), "presets/commands/buildSyntheticPresets"},
      {T(paths::uiWorkspacePads()), "ui/workspaces/pads"},
      {T(paths::uiPadSelect(0)), "ui/workspaces/pads/0/select"},
      {T(paths::uiPadSelect(15)), "ui/workspaces/pads/15/select"},
      {T(paths::uiPadSelect(16)), "ui/workspaces/pads/16/select"},
      {T(paths::uiPadSelect(-1)), "ui/workspaces/pads/-1/select"},
      {T(paths::serverKeyPath(0, KeySeg("port"))), "settings/api/port"},
      {T(paths::serverKeyPath(-5, KeySeg("port"))), "settings/mcp/port"},
      {T(paths::serverStatusKeysOf(0).enabled), "settings/api/enabled"},
      {T(paths::serverStatusKeysOf(1).commandLine), "settings/mcp/commandLine"},
      {T(paths::serverStatusKeysOf(2).acting), "settings/mcp/acting"},
  };
  for (const Row& r : rows) EXPECT_EQ(r.got, r.want);
  EXPECT_EQ(&paths::serverStatusKeysOf(1), &paths::serverStatusKeysOf(7));
  EXPECT_EQ(keys::internCStr("tempo"), keys::tempo().key);
  EXPECT_EQ(keys::internCStr(nullptr), keys::intern(""));
}

TEST(SchemaPaths, InRangeAnswersAreTableEntriesAndFallbacksShareTheScratchSlot) {
  const Seg vsync = KeySeg("vsync");
  const Path& a = schema::outputKeyPath(2, vsync);
  EXPECT_EQ(&a, &schema::outputKeyPath(2, vsync));
  EXPECT_NE(&a, scratchSlot());

  // A key outside the list: correct path, in the scratch slot, replaced by the next fallback.
  const Path& x = schema::outputKeyPath(2, KeySeg("brightness"));
  EXPECT_EQ(&x, scratchSlot());
  EXPECT_EQ(T(schema::outputKeyPath(2, KeySeg("brightness"))), "outputs/2/brightness");
  const Path& y = schema::outputKeyPath(2, KeySeg("contrast"));
  EXPECT_EQ(&x, &y);
  EXPECT_EQ(T(x), "outputs/2/contrast");
  EXPECT_EQ(T(a), "outputs/2/vsync");  // table entries never change

  EXPECT_EQ(&schema::deckPath(8), scratchSlot());
  EXPECT_NE(&schema::deckPath(7), scratchSlot());
  EXPECT_EQ(&schema::effectCountPath(783), &schema::effectCountPath(783));
  EXPECT_EQ(&paths::uiPadSelect(15), &paths::uiPadSelect(15));
  EXPECT_NE(&paths::uiPadSelect(15), scratchSlot());
  EXPECT_EQ(&paths::uiPadSelect(16), scratchSlot());
}

TEST(SchemaPaths, ScratchSlotIsPerThread) {
  const Path& mine = schema::deckPath(20);
  std::string other;
  std::thread t([&] { other = T(schema::deckPath(21)); });
  t.join();
  EXPECT_EQ(T(mine), "compositor/decks/20");
  EXPECT_EQ(other, "compositor/decks/21");
}

TEST(SchemaPaths, ConcurrentFirstUseBuildsOneTable) {
  constexpr int kThreads = 8;
  std::vector<const Path*> effects(kThreads), gens(kThreads), rhythm(kThreads);
  std::vector<std::thread> threads;
  for (int i = 0; i < kThreads; ++i)
    threads.emplace_back([&, i] {
      effects[i] = &schema::effectSlotsPath(783);
      gens[i] = &schema::generatorKeyPath(511, keys::effects());
      rhythm[i] = &schema::rhythmChannelKeyPath(15, keys::trigger());
    });
  for (auto& t : threads) t.join();
  for (int i = 1; i < kThreads; ++i) {
    EXPECT_EQ(effects[i], effects[0]);
    EXPECT_EQ(gens[i], gens[0]);
    EXPECT_EQ(rhythm[i], rhythm[0]);
  }
  EXPECT_EQ(T(*effects[0]), "compositor/decks/7/preview/master/effects/slots");
}

// Every entry of the indexed tables agrees with the id arithmetic and the parsers.
TEST(SchemaPaths, TablesAgreeWithTheNumbering) {
  for (int s = 0; s < schema::kLayerSlots; ++s) {
    const int bank = s / 128, d = (s % 128) / 16, l = s % 16;
    const std::string want = "compositor/decks/" + std::to_string(d) + (bank ? "/preview" : "") + "/layers/" +
                             std::to_string(l);
    ASSERT_EQ(T(schema::slotPath(s)), want);
    EXPECT_EQ(T(schema::layersPath(d, bank)) + "/" + std::to_string(l), want);
    int got = -1;
    std::size_t next = 0;
    ASSERT_TRUE(schema::parseSlotPath(schema::slotPath(s), got, next));
    EXPECT_EQ(got, s);
    EXPECT_EQ(next, schema::slotPath(s).size());
  }
  for (int g = 0; g < schema::kGeneratorSlots; ++g) {
    const std::string want = T(schema::slotPath(g / 2)) + (g % 2 ? "/mask" : "/content");
    ASSERT_EQ(T(schema::generatorSlotPath(g)), want);
    int got = -1;
    std::size_t next = 0;
    ASSERT_TRUE(schema::matchSlotPart(schema::generatorSlotPath(g), got, next));
    EXPECT_EQ(got, g);
  }
  for (int t = 0; t < schema::kEffectTargets; ++t) {
    const std::string rack = T(schema::targetEffectsPath(t));
    std::string want;
    if (schema::targetKind(t) == 3)
      want = T(schema::masterPath(schema::targetDeck(t), schema::targetBank(t))) + "/effects";
    else if (schema::targetKind(t) == 2)
      want = T(schema::slotPath(t / 3)) + "/effects";
    else
      want = T(schema::generatorSlotPath(schema::targetGeneratorSlot(t))) + "/effects";
    ASSERT_EQ(rack, want) << t;
    EXPECT_EQ(T(schema::effectCountPath(t)), rack + "/count");
    EXPECT_EQ(T(schema::effectSlotsPath(t)), rack + "/slots");
    EXPECT_EQ(schema::compositorEffectPath(t), schema::targetEffectsPath(t));
  }
}

TEST(SchemaPaths, EveryListedKeyIsCachedAndOthersAreBuilt) {
  const Path* scratch = scratchSlot();
  for (int g = 0; g < schema::kGeneratorSlots; ++g)
    for (std::string_view name : paths::kGeneratorKeys) {
      const Seg key(keys::intern(name));
      const Path& p = schema::generatorKeyPath(g, key);
      ASSERT_NE(&p, scratch);
      ASSERT_EQ(p, paths::withSeg(schema::generatorSlotPath(g), key));
    }
  for (int s = 0; s < schema::kLayerSlots; ++s)
    for (std::string_view name : paths::kLayerKeys) {
      const Seg key(keys::intern(name));
      ASSERT_NE(&schema::slotKeyPath(s, key), scratch);
      ASSERT_EQ(schema::slotKeyPath(s, key), paths::withSeg(schema::slotPath(s), key));
    }
  for (int i = 0; i < 16; ++i)
    for (std::string_view name : paths::kRhythmChannelKeys)
      ASSERT_NE(&schema::rhythmChannelKeyPath(i, Seg(keys::intern(name))), scratch);
  for (int d = 0; d < 8; ++d) {
    for (std::string_view name : paths::kMasterColourKeys) {
      const Seg key(keys::intern(name));
      ASSERT_NE(&schema::masterKeyPath(d, 0, key), scratch);
      ASSERT_NE(&schema::masterKeyPath(d, 1, key), scratch);
      ASSERT_EQ(schema::masterKeyPath(d, 1, key), paths::withSeg(schema::masterPath(d, 1), key));
    }
    for (std::string_view name : paths::kPreviewKeys)
      ASSERT_NE(&schema::deckPreviewKeyPath(d, Seg(keys::intern(name))), scratch);
    for (std::string_view name : paths::kOutputKeys)
      ASSERT_NE(&schema::outputKeyPath(d, Seg(keys::intern(name))), scratch);
  }
  for (std::string_view name : paths::kPaletteSnapshotKeys)
    ASSERT_NE(&schema::paletteSnapshotKeyPath(Seg(keys::intern(name))), scratch);

  // Keys outside the lists and indexes outside the bounds still get the right path.
  EXPECT_EQ(T(schema::slotKeyPath(3, keys::mask())), "compositor/decks/0/layers/3/mask");
  EXPECT_EQ(T(schema::slotKeyPath(256, keys::opacity())), "compositor/decks/0/layers/0/opacity");
  EXPECT_EQ(T(schema::generatorKeyPath(-1, keys::plugin())), "compositor/decks/0/layers/-1/mask/plugin");
  EXPECT_EQ(T(schema::deckPreviewKeyPath(8, keys::layers())), "compositor/decks/8/preview/layers");
}

TEST(KeyPathTables, TablesFollowTheirKeyLists) {
  const Path& a = schema::masterKeyPath(3, 1, keys::paletteMode());
  EXPECT_EQ(T(a), "compositor/decks/3/preview/master/paletteMode");
  EXPECT_EQ(&a, &schema::masterKeyPath(3, 1, keys::paletteMode()));
  EXPECT_EQ(&a, paths::findKeyPath(paths::previewMasterColourKeyTable()[3], keys::paletteMode()));

  const auto& gens = paths::generatorKeyTable();
  EXPECT_EQ(T(gens.back().front().path), "compositor/decks/7/preview/layers/15/mask/plugin");
  EXPECT_EQ(T(gens.back().back().path), "compositor/decks/7/preview/layers/15/mask/fadeSec");
  EXPECT_EQ(gens[0].size(), paths::kGeneratorKeys.size());
  EXPECT_EQ(paths::layerKeyTable()[0].size(), 19u);
  EXPECT_EQ(keys::rhythmChannelKeyTable()[0].size(), 27u);
  EXPECT_EQ(paths::previewKeyTable()[0].size(), 7u);
  EXPECT_EQ(paths::masterColourKeyTable()[0].size(), 13u);
  EXPECT_EQ(T(keys::rhythmChannelKeyTable()[15][0].path), "rhythmbox/ch/15/source");

  // Built in list order, each entry the base + its own key.
  const Path base = paths::parse("a/b");
  const std::string_view names[] = {"x", "y", "x"};
  const paths::KeyPathTable t = paths::keyPathTable(base, names);
  ASSERT_EQ(t.size(), 3u);
  EXPECT_EQ(T(t[1].path), "a/b/y");
  EXPECT_EQ(t[1].key, keys::intern("y"));
  EXPECT_EQ(paths::findKeyPath(t, keys::intern("x")), &t[0].path);  // the first match
  EXPECT_EQ(paths::findKeyPath(t, keys::intern("z")), nullptr);
  EXPECT_EQ(paths::findKeyPath(paths::KeyPathTable{}, keys::intern("x")), nullptr);
}
