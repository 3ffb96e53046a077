// The host reload driver: generator slots follow the tree under a budget of
// one costly load per frame, and each change reaches the application once.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "SlotFixture.h"
#include "ovrak/KeyCatalog.h"
#include "ovrak/SchemaPaths.h"

namespace ovrak::engine {
namespace {

using test::SlotFixture;
using test::SlotHost;
using Log = std::vector<std::string>;

TEST_F(SlotFixture, PluginStartsSpreadOverFramesWhileShadersStartTogether) {
  for (int l = 0; l < 10; ++l) {
    const std::string id = "p" + std::to_string(l) + ".so";
    catalogue(id);
    name(2 * l, id);  // deck 0, layers 0..9
  }
  for (int f = 1; f <= 10; ++f) {
    tick();
    int started = 0;
    for (int l = 0; l < 10; ++l) started += live(2 * l);
    EXPECT_EQ(started, f) << "frame " << f;
    EXPECT_EQ(bridge->loadsThisFrame, 1);
  }
  EXPECT_EQ(bridge->peakLoads, 1);
  tick();
  EXPECT_EQ(bridge->loadsThisFrame, 0);
  EXPECT_EQ(takeLog().size(), 10u);

  for (int l = 0; l < 10; ++l) {
    const std::string id = "s" + std::to_string(l) + ".fs";
    catalogue(id);
    name(2 * (16 + l), id);  // deck 1
  }
  tick();
  EXPECT_EQ(takeLog().size(), 10u);
  for (int l = 0; l < 10; ++l) EXPECT_TRUE(live(2 * (16 + l))) << l;
  EXPECT_EQ(bridge->loadsThisFrame, 0);
}

TEST_F(SlotFixture, AFailedStartWaitsForANewGeneration) {
  catalogue("broken.so");
  broken.insert("broken.so");
  name(0, "broken.so");
  tick();
  EXPECT_EQ(takeLog(), (Log{"F0:could not start broken.so"}));
  for (int f = 0; f < 3; ++f) tick();
  EXPECT_EQ(makes["broken.so"], 1);
  EXPECT_TRUE(takeLog().empty());

  generation(0, 1.f);
  tick();
  EXPECT_EQ(makes["broken.so"], 2);
  EXPECT_EQ(takeLog(), (Log{"F0:could not start broken.so"}));
  tick();
  EXPECT_EQ(makes["broken.so"], 2);

  // A background load that fails reports the host's own words, once.
  catalogue("bad.fs");
  slow.insert("bad.fs");
  failsLater.insert("bad.fs");
  name(2, "bad.fs");
  tick();
  EXPECT_TRUE(bridge->slotRecord(2).loading);
  hostAt(2)->ready = true;
  tick();
  tick();
  EXPECT_EQ(takeLog(), (Log{"F2:broken bad.fs"}));
  EXPECT_EQ(bridge->slotRecord(2).failedId, "bad.fs");
  EXPECT_EQ(makes["bad.fs"], 1);
}

TEST_F(SlotFixture, AnUnknownIdIsTriedEveryFrameUntilTheCatalogueKnowsIt) {
  name(0, "later.so");
  for (int f = 0; f < 3; ++f) tick();
  EXPECT_TRUE(takeLog().empty());
  EXPECT_EQ(bridge->slotRecord(0).id, "later.so");
  EXPECT_TRUE(bridge->slotRecord(0).failedId.empty());
  EXPECT_EQ(bridge->loadsThisFrame, 0);  // an unknown id takes no budget
  catalogue("later.so");
  tick();
  EXPECT_EQ(takeLog(), (Log{"A0:0"}));
}

TEST_F(SlotFixture, ABackgroundLoadCompletesUnderTheBudgetAndReportsItsActivation) {
  for (const char* id : {"a.fs", "b.fs"}) {
    catalogue(id);
    slow.insert(id);
  }
  name(0, "a.fs");
  name(2, "b.fs");
  tick();
  EXPECT_TRUE(takeLog().empty());
  hostAt(0)->ready = true;
  hostAt(2)->ready = true;
  tick();  // one completion per frame
  EXPECT_EQ(takeLog(), (Log{"A0:0"}));
  EXPECT_TRUE(bridge->slotRecord(0).forceParams);
  tick();
  EXPECT_EQ(takeLog(), (Log{"A2:0"}));

  // A new generation of a playing shader reloads it without budget and reports kind 1.
  slow.clear();
  generation(0, 2.f);
  tick();
  EXPECT_EQ(takeLog(), (Log{"A0:1"}));
  EXPECT_EQ(makes["a.fs"], 2);
}

TEST_F(SlotFixture, ReplacingAGeneratorCrossfadesForTheClampedSecondsOrCuts) {
  struct Row {
    float seconds;
    bool noFade;
    float duration;  // 0: a cut
  };
  const Row rows[] = {{12.f, false, 5.f}, {2.5f, false, 2.5f}, {2.5f, true, 0.f}, {-3.f, false, 0.f}};
  for (const char* id : {"one.fs", "two.fs"}) catalogue(id);
  int slot = 0;
  for (const Row& r : rows) {
    bridgetest::setF(tree, "project/crossfadeSec", r.seconds);
    name(slot, "one.fs");
    tick();
    settle(slot);
    SlotHost* first = hostAt(slot);
    ASSERT_NE(first, nullptr);
    bridgetest::setT(tree, slotText(slot, "paramsFor"), "one.fs");
    bridgetest::setF(tree, slotText(slot, "params") + "/speed", 0.25f);
    bridge->slotRecordMut(slot).noFade = r.noFade;
    takeLog();
    name(slot, "two.fs");
    tick();
    const SlotPair& pair = (*pairs)[std::size_t(slot)];
    const std::string s = std::to_string(slot);
    EXPECT_EQ(takeLog(), (Log{"D" + s, "A" + s + ":0"})) << r.seconds;
    EXPECT_EQ(hostAt(slot)->hostId, "two.fs");
    if (r.duration > 0.f) {
      EXPECT_EQ(pair.fadeState, SlotPair::kWaiting);
      EXPECT_FLOAT_EQ(pair.duration, r.duration);
      EXPECT_EQ(pair.standby().host(), first);  // still playing out
      EXPECT_TRUE(bridge->slotRecord(slot).outgoingValid);
    } else {
      EXPECT_EQ(pair.fadeState, SlotPair::kIdle);
      EXPECT_FALSE(pair.standby().holdsGenerator());
    }
    EXPECT_FALSE(bridge->slotRecord(slot).noFade);
    slot += 2;
  }
}

TEST_F(SlotFixture, ACutDuringAFadeUnloadsThePictureThatWasFadingOut) {
  for (const char* id : {"one.fs", "two.fs", "three.fs"}) catalogue(id);
  name(0, "one.fs");
  tick();
  settle(0);
  SlotHost* first = hostAt(0);
  name(0, "two.fs");
  tick();  // one.fs fades out in the standby
  ASSERT_EQ((*pairs)[0].standby().host(), first);
  (*pairs)[0].tick(0.f, true);  // two.fs delivered: fading
  bridge->slotRecordMut(0).noFade = true;
  name(0, "three.fs");
  tick();
  EXPECT_EQ((*pairs)[0].fadeState, SlotPair::kIdle);
  EXPECT_EQ(hostAt(0)->hostId, "three.fs");
  EXPECT_FALSE((*pairs)[0].standby().holdsGenerator());
  EXPECT_EQ(first->unloads, 1);
}

TEST_F(SlotFixture, TurningAPreviewOffReleasesItsSlotsInThatFrame) {
  catalogue("a.fs");
  catalogue("b.fs");
  const int p0 = 256 + 32 * 2;  // deck 2 preview, layer 0 content
  name(p0, "a.fs");
  name(p0 + 2, "b.fs");
  name(p0 + 4, "unknown.so");
  tick();
  EXPECT_EQ(takeLog(), (Log{"A" + std::to_string(p0) + ":0", "A" + std::to_string(p0 + 2) + ":0"}));
  EXPECT_TRUE(bridge->previewBusy[2]);

  tree.root.removeKey(paths::parse("compositor/decks/2/preview"));
  tick();
  EXPECT_EQ(takeLog(), (Log{"D" + std::to_string(p0), "D" + std::to_string(p0 + 2)}));
  for (int s : {p0, p0 + 2, p0 + 4}) {
    EXPECT_FALSE(live(s));
    EXPECT_TRUE(bridge->slotRecord(s).id.empty());
  }
  EXPECT_FALSE(bridge->previewBusy[2]);
  // No longer visited: a stray record stays as it is.
  bridge->slotRecordMut(p0).id = "stray";
  tick();
  EXPECT_EQ(bridge->slotRecord(p0).id, "stray");
  EXPECT_TRUE(takeLog().empty());
}

TEST_F(SlotFixture, ADeckSizeChangeResizesTheLoadedHostsOfThatDeck) {
  catalogue("a.fs");
  catalogue("b.fs");
  const int onAir = 2 * 32;          // deck 2 layer 0 content
  const int other = 2 * 48;          // deck 3 layer 0 content
  const int preview = 256 + 2 * 32;  // deck 2 preview layer 0 content
  name(onAir, "a.fs");
  name(other, "a.fs");
  name(preview, "a.fs");
  name(onAir + 2, "a.fs");  // switched over below: its standby keeps playing
  tick();
  settle(onAir + 2);
  name(onAir + 2, "b.fs");
  tick();
  SlotHost* outgoing = dynamic_cast<SlotHost*>((*pairs)[std::size_t(onAir + 2)].standby().host());
  ASSERT_NE(outgoing, nullptr);
  // Effect players on both sides of deck 2 and one of deck 3.
  const int fxOnAir = 8 * (3 * 32) + 1, fxPreview = 8 * (768 + 8 + 2), fxOther = 8 * (3 * 48);
  for (int e : {fxOnAir, fxPreview, fxOther}) {
    auto s = std::make_unique<Source>();
    s->play(GeneratorKind::Plugin, std::make_unique<test::TestHost>());
    bridge->setEffectSource(e, std::move(s));
    // The racks name them, so the frame keeps them.
    const int target = e / 8, position = e % 8;
    tree.ensureProp(schema::effectCountPath(target), PropType::Float);
    tree.setFloat(schema::effectCountPath(target), float(position + 1));
    const Path plugin = schema::effectSlotKeyPath(target, position, keys::plugin());
    tree.ensureProp(plugin, PropType::Text);
    tree.setText(plugin, "fx.so");
    bridge->effectRecordFor(e).id = "fx.so";
  }
  // A preview host of a deck whose preview is neither on nor busy.
  auto stray = std::make_unique<test::TestHost>();
  test::TestHost* strayHost = stray.get();
  (*pairs)[256 + 32 * 5].onAirSource().play(GeneratorKind::Plugin, std::move(stray));
  bridgetest::setF(tree, bridgetest::deckText(5) + "/width", 320.f);
  bridgetest::setF(tree, bridgetest::deckText(5) + "/height", 240.f);

  bridgetest::setF(tree, bridgetest::deckText(2) + "/width", 640.f);
  bridgetest::setF(tree, bridgetest::deckText(2) + "/height", 360.f);
  tick();
  EXPECT_EQ(renderer->deckRenderSize(2).width, 640);
  const auto resizedTo = [](const test::TestHost* h) {
    return h->resizes.empty() ? std::array<int, 2>{0, 0} : h->resizes.back();
  };
  const std::array<int, 2> want{640, 360};
  EXPECT_EQ(resizedTo(hostAt(onAir)), want);
  EXPECT_EQ(resizedTo(hostAt(preview)), want);
  EXPECT_EQ(resizedTo(hostAt(onAir + 2)), want);
  EXPECT_EQ(resizedTo(outgoing), want);
  const auto fxHost = [&](int e) { return static_cast<const test::TestHost*>(bridge->effectSource(e)->host()); };
  EXPECT_EQ(resizedTo(fxHost(fxOnAir)), want);
  EXPECT_EQ(resizedTo(fxHost(fxPreview)), want);
  EXPECT_TRUE(fxHost(fxOther)->resizes.empty());
  EXPECT_TRUE(hostAt(other)->resizes.empty());
  EXPECT_TRUE(strayHost->resizes.empty());
  EXPECT_EQ(renderer->deckRenderSize(5).width, 320);
  tick();
  EXPECT_EQ(hostAt(onAir)->resizes.size(), 1u);  // once per change
}

TEST_F(SlotFixture, ThePreviewIsReadyWhenEveryShownGeneratorDeliversAPicture) {
  catalogue("a.fs");
  catalogue("slow.fs");
  catalogue("bad.so");
  slow.insert("slow.fs");
  broken.insert("bad.so");
  const int p0 = 256 + 32 * 1;  // deck 1 preview
  name(p0, "a.fs");
  name(p0 + 2, "slow.fs");
  name(p0 + 4, "bad.so");  // failed: does not hold the preview back
  tick();
  std::array<bool, 512> onAir{};
  std::array<unsigned, 512> textures{};
  EXPECT_FALSE(bridge->previewReady(1, onAir, textures));
  hostAt(p0 + 2)->ready = true;
  tick();
  EXPECT_TRUE(bridge->previewReady(1, onAir, textures));
  onAir[std::size_t(p0)] = true;  // rendered this frame without a picture
  EXPECT_FALSE(bridge->previewReady(1, onAir, textures));
  textures[std::size_t(p0)] = 7;
  EXPECT_TRUE(bridge->previewReady(1, onAir, textures));
  EXPECT_FALSE(bridge->previewReady(0, onAir, textures));  // no preview side
  EXPECT_FALSE(bridge->previewReady(8, onAir, textures));

  // The first generators of a new preview side cut in; a later change fades.
  EXPECT_FALSE(bridge->previewSwapPending(1));
  catalogue("b.fs");
  name(p0, "b.fs");
  tick();
  EXPECT_TRUE(bridge->previewSwapPending(1));
  settle(p0);
  EXPECT_FALSE(bridge->previewSwapPending(1));
}

TEST_F(SlotFixture, GridPreviewSlotsCutAndSoloPlaysItsOwnGenerator) {
  bridgetest::setF(tree, bridgetest::deckText(3) + "/mode", 2.f);
  catalogue("a.fs");
  catalogue("b.fs");
  const int p = 256 + 32 * 3;
  name(p, "a.fs");
  tick();
  settle(p);
  EXPECT_TRUE(bridge->isGridPreviewSlot(p));
  EXPECT_FALSE(bridge->isGridPreviewSlot(p - 256));
  name(p, "b.fs");
  tick();
  EXPECT_EQ((*pairs)[std::size_t(p)].fadeState, SlotPair::kIdle);
  takeLog();

  // Solo on deck 0 layer 0: the slot plays the solo generator at once, and
  // on leaving solo takes its own back with the tree's parameters kept.
  name(0, "a.fs");
  bridgetest::setT(tree, slotText(0, "paramsFor"), "a.fs");
  tick();
  settle(0);
  takeLog();
  bridgetest::setF(tree, "compositor/solo/active", 1.f);
  bridgetest::setF(tree, "compositor/solo/deck", 0.f);
  bridgetest::setF(tree, "compositor/solo/layer", 0.f);
  bridgetest::setT(tree, "compositor/solo/plugin", "b.fs");
  tick();
  EXPECT_EQ(takeLog(), (Log{"D0 solo", "A0:0 solo"}));
  EXPECT_EQ(hostAt(0)->hostId, "b.fs");
  EXPECT_EQ((*pairs)[0].fadeState, SlotPair::kIdle);
  bridgetest::setF(tree, "compositor/solo/active", 0.f);
  tick();
  EXPECT_EQ(takeLog(), (Log{"D0 solo", "A0:1"}));
  EXPECT_EQ(hostAt(0)->hostId, "a.fs");
}

TEST_F(SlotFixture, SwitchOversAndLoadsKeepTheTickFromIdling) {
  catalogue("a.fs");
  catalogue("slow.fs");
  slow.insert("slow.fs");
  name(0, "a.fs");
  tick();
  settle(0);
  tick();
  const std::uint64_t idle = bridge->idleTicks;
  tick();
  EXPECT_EQ(bridge->idleTicks, idle + 1);  // nothing moves: the plan is reused

  name(2, "slow.fs");
  tick();
  for (int f = 0; f < 3; ++f) tick();
  EXPECT_EQ(bridge->idleTicks, idle + 1);  // loading
  hostAt(2)->ready = true;
  tick();
  settle(2);
  const std::uint64_t settled = bridge->idleTicks;
  tick();
  EXPECT_EQ(bridge->idleTicks, settled + 1);

  catalogue("b.fs");
  name(0, "b.fs");
  tick();
  for (int f = 0; f < 3; ++f) tick();
  EXPECT_EQ(bridge->idleTicks, settled + 1);  // a switch-over runs
}

}  // namespace
}  // namespace ovrak::engine
