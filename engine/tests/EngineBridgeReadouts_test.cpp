// Readouts: engine-only values published into the tree and the journal with
// a hold of 30 frames after each change.
#include <gtest/gtest.h>

#include "TestHosts.h"

#include <memory>

#include "BridgeFixture.h"
#include "ovrak/KeyCatalog.h"
#include "ovrak/SchemaPaths.h"
#include "ovrak/engine/EngineBridge.h"
#include "ovrak/schema/BridgePaths.h"

namespace ovrak::engine {
namespace {

using bridgetest::fillProject;
using bridgetest::setF;

class ProbeHost : public test::TestHost {
 public:
  double playhead() const override { return loaded ? head : -1.0; }
  int routeState() const override { return route; }
  double head = -1.0;
  int route = -1;
};

struct ReadoutFixture : ::testing::Test {
  ReadoutFixture()
      : pairs(std::make_unique<std::array<SlotPair, 512>>()),
        bridge(std::make_unique<EngineBridge>(pairs->data(), nullptr, nullptr, nullptr)) {
    fillProject(tree, 2, 2);
    auto h = std::make_unique<ProbeHost>();
    host = h.get();
    (*pairs)[2].onAirSource().play(GeneratorKind::Clip, std::move(h));
    bridge->slotRecordMut(2).id = "Gradient";  // what the tree names there
  }
  // One engine frame: a new journal batch, then the tick.
  void frame() {
    bridge->beginJournalBatch(0.016f);
    bridge->tickEntities(tree, 0.016f, 1.f);
  }
  int samplesOf(PathView path) const {
    const auto id = PathId::find(path);
    if (!id) return 0;
    int n = 0;
    for (const auto& e : bridge->journal.entries())
      if (e.key == *id) ++n;
    return n;
  }
  float lastSample(PathView path) const {
    const auto id = PathId::find(path);
    float v = -99.f;
    for (const auto& e : bridge->journal.entries())
      if (id && e.key == *id) v = e.value;
    return v;
  }

  std::unique_ptr<std::array<SlotPair, 512>> pairs;
  std::unique_ptr<EngineBridge> bridge;
  ProbeHost* host = nullptr;
  StateTree tree;
};

TEST_F(ReadoutFixture, RouteStatesAreHeldForThirtyFramesAfterEachChange) {
  const Path& path = schema::routeStatePath(2);
  const Path& quiet = schema::routeStatePath(0);
  int published = 0;
  for (int f = 0; f < 5; ++f) {
    frame();
    published += samplesOf(path) + samplesOf(quiet);
  }
  EXPECT_EQ(published, 0);  // never other than 1: nothing at all

  host->route = 2;
  for (int f = 0; f < 40; ++f) {
    frame();
    EXPECT_EQ(samplesOf(path), f < 30 ? 1 : 0) << f;
  }
  host->route = -1;  // lost its source: 1 again, for 30 frames
  frame();
  EXPECT_FLOAT_EQ(lastSample(path), 1.f);
  // The property does not exist in the tree and is not created.
  EXPECT_EQ(tree.findProp(path), nullptr);
}

TEST_F(ReadoutFixture, PlayheadsPublishEveryFrameThenZeroOnce) {
  setF(tree, paths::toText(schema::videoPositionPath(2)), 0.f);
  host->head = 1.5;
  frame();
  EXPECT_FLOAT_EQ(lastSample(schema::videoPositionPath(2)), 1.f);
  EXPECT_FLOAT_EQ(tree.findProp(schema::videoPositionPath(2))->fval, 1.f);
  const std::uint64_t version = tree.version;
  frame();
  EXPECT_EQ(samplesOf(schema::videoPositionPath(2)), 1);
  EXPECT_EQ(tree.version, version);  // readouts are no edits

  (*pairs)[2].onAirSource().clear();
  frame();
  EXPECT_FLOAT_EQ(lastSample(schema::videoPositionPath(2)), 0.f);
  frame();
  EXPECT_EQ(samplesOf(schema::videoPositionPath(2)), 0);
}

TEST_F(ReadoutFixture, FlowDrivesPublishFromTheFirstFrame) {
  const Path& live = schema::flowDrivePath(3, keys::live());
  for (int f = 0; f < 31; ++f) {
    frame();
    EXPECT_EQ(samplesOf(live), f < 30 ? 1 : 0) << f;
  }
  bridge->flowDrives[3].progress = 0.5f;
  frame();
  EXPECT_FLOAT_EQ(lastSample(schema::flowDrivePath(3, keys::mix())), 0.5f);
  EXPECT_EQ(samplesOf(schema::flowDrivePath(2, keys::mix())), 0);
}

TEST_F(ReadoutFixture, WaitingFlagsChangedWithoutAPreviewSideAreNotPublishedLater) {
  // Between the release of a deck's preview slots and the readouts a deck is
  // not busy any more; the readout alone sees the flag change without a side.
  bridge->previewBusy[0] = true;
  bridge->slotRecordMut(256 + 3).toxWaiting = true;
  bridge->beginJournalBatch(0.016f);
  bridge->publishToxWaiting(tree);  // no preview side: stored without a countdown
  EXPECT_EQ(samplesOf(schema::toxWaitingPath(0, 3)), 0);
  setF(tree, bridgetest::deckText(0) + "/preview/layers/0/opacity", 1.f);
  frame();
  EXPECT_TRUE(bridge->hasPreview[0]);
  EXPECT_EQ(samplesOf(schema::toxWaitingPath(0, 3)), 0);
  bridge->slotRecordMut(256 + 3).toxWaiting = false;
  frame();
  EXPECT_EQ(samplesOf(schema::toxWaitingPath(0, 3)), 1);
  EXPECT_FLOAT_EQ(lastSample(schema::toxWaitingPath(0, 3)), 0.f);
}

}  // namespace
}  // namespace ovrak::engine
