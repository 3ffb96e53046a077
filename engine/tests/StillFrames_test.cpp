// The frame shortcuts (kept background targets, hidden layers left out,
// specialised effect programs) change no pixel: one scripted run of edits
// through the real engine, read back at every frame with the shortcuts on and
// off; and every edit shows in the frame right after it.
#include <GL/glew.h>
#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <memory>
#include <string>
#include <vector>

#include "BridgeFixture.h"
#include "GlTestContext.h"
#include "RoadSupport.h"
#include "TestHosts.h"

namespace {

using ovrak::StateTree;
using ovrak::bridgetest::setF;
using ovrak::bridgetest::setT;

constexpr int kStillW = 32;
constexpr int kStillH = 18;

std::unique_ptr<ovrak::engine::GeneratorHost> stillFrameHost(const ovrak::PluginInfo& p) {
  if (p.fileName == "Red.dll") return std::make_unique<ovrak::test::SolidHost>(std::array<float, 4>{1.f, 0.f, 0.f, 1.f});
  return std::make_unique<ovrak::test::SolidHost>(std::array<float, 4>{0.08f, 0.24f, 0.72f, 0.8f});
}

struct StillEdit {
  const char* what;
  std::function<void(StateTree&)> apply;
  bool showsNextFrame;  // false: a generator load takes its own frames
};

std::string stillLayer(int l) { return ovrak::bridgetest::layerText(0, l); }

std::vector<StillEdit> stillScript() {
  const std::string master = ovrak::bridgetest::deckText(0) + "/master";
  return {
      {"nothing", [](StateTree&) {}, false},
      {"magenta background", [](StateTree& t) { setF(t, "project/background", 2.f); }, true},
      // Grey below the layers, so that every blend and effect edit changes the picture.
      {"checker background", [](StateTree& t) { setF(t, "project/background", 3.f); }, true},
      {"content in layer 0", [](StateTree& t) { setT(t, stillLayer(0) + "/content/plugin", "Blue.dll"); }, false},
      {"layer 0 hidden", [](StateTree& t) { setF(t, stillLayer(0) + "/opacity", 0.f); }, true},
      {"layer 0 at half in Overlay",
       [](StateTree& t) {
         setF(t, stillLayer(0) + "/opacity", 0.5f);
         setF(t, stillLayer(0) + "/blendMode", 9.f);
       },
       true},
      {"content in layer 1", [](StateTree& t) { setT(t, stillLayer(1) + "/content/plugin", "Red.dll"); }, false},
      {"layer 1 hidden", [](StateTree& t) { setF(t, stillLayer(1) + "/opacity", 0.f); }, true},
      {"master hue 120", [master](StateTree& t) { setF(t, master + "/hue", 120.f); }, true},
      {"master hue 0", [master](StateTree& t) { setF(t, master + "/hue", 0.f); }, true},
      {"layer 0 inverted",
       [](StateTree& t) {
         setF(t, stillLayer(0) + "/fx/0/effect", 8.f);
         setF(t, stillLayer(0) + "/fx/0/amount", 1.f);
         setF(t, stillLayer(0) + "/fx/0/character", 0.f);
       },
       true},
      {"layer 0 posterized after the invert",
       [](StateTree& t) {
         setF(t, stillLayer(0) + "/fx/1/effect", 7.f);
         setF(t, stillLayer(0) + "/fx/1/amount", 1.f);
         setF(t, stillLayer(0) + "/fx/1/character", 0.f);
       },
       true},
      {"layer 0 saturation 0", [](StateTree& t) { setF(t, stillLayer(0) + "/saturation", 0.f); }, true},
      {"layer 0 empty", [](StateTree& t) { setT(t, stillLayer(0) + "/content/plugin", ""); }, false},
      {"black background", [](StateTree& t) { setF(t, "project/background", 1.f); }, true},
      {"nothing again", [](StateTree&) {}, false},
  };
}

// Per edit: the deck output and the master of the frame right after it, then
// of the frame after the edit settled.
struct StillRun {
  std::vector<std::vector<std::uint8_t>> nextFrame;
  std::vector<std::vector<std::uint8_t>> settled;
};

struct StillFramesTest : testing::Test, ovrak::test::RoadEngine {
  void SetUp() override {
    OVRAK_REQUIRE_GL();
    for (const char* name : {"Blue.dll", "Red.dll"}) addPlugin(name, 1);
  }
  void TearDown() override { finishEngine(); }

  std::vector<std::uint8_t> pictures() {
    std::vector<std::uint8_t> all;
    const ovrak::engine::FramePictures& f = engine->framePictures();
    for (unsigned t : {f.deckOutput[0], f.master.texture}) {
      if (t == 0) continue;
      const std::vector<std::uint8_t> px = ovrak::test::readTexture(t);
      all.insert(all.end(), px.begin(), px.end());
    }
    return all;
  }

  StillRun run(bool shortcuts) {
    StillRun out;
    makeEngine(stillFrameHost);
    engine->renderer().setShortcuts(shortcuts);
    engine->renderer().setFxSpecialisation(shortcuts);
    if (!startEngine()) return out;
    StateTree app;
    ovrak::bridgetest::fillProject(app, 1, 2);
    setF(app, "compositor/decks/0/width", float(kStillW));
    setF(app, "compositor/decks/0/height", float(kStillH));
    setF(app, "project/crossfadeSec", 0.f);
    setF(app, "project/background", 1.f);
    engine->renderer().setDeckSize(0, kStillW, kStillH);
    double now = 1.0;
    float row[20] = {};
    auto frame = [&] { stepEngine(now += 0.01, row); };
    engine->postSnapshot(StateTree(app));
    for (int i = 0; i < 4; ++i) frame();
    for (const StillEdit& e : stillScript()) {
      e.apply(app);
      engine->postSnapshot(StateTree(app));
      frame();
      out.nextFrame.push_back(pictures());
      for (int i = 0; i < 6; ++i) frame();
      out.settled.push_back(pictures());
    }
    finishEngine();
    engine.reset();
    return out;
  }
};

TEST_F(StillFramesTest, ShortcutsChangeNoPixelAndEditsShowInTheNextFrame) {
  const StillRun plain = run(false);
  const StillRun fast = run(true);
  const std::vector<StillEdit> script = stillScript();
  ASSERT_EQ(plain.nextFrame.size(), script.size());
  ASSERT_EQ(fast.nextFrame.size(), script.size());
  for (std::size_t i = 0; i < script.size(); ++i) {
    SCOPED_TRACE(script[i].what);
    ASSERT_FALSE(fast.settled[i].empty());
    EXPECT_TRUE(fast.nextFrame[i] == plain.nextFrame[i]) << "the frame after the edit";
    EXPECT_TRUE(fast.settled[i] == plain.settled[i]) << "the settled frame";
    if (i > 0 && script[i].showsNextFrame) {
      EXPECT_FALSE(fast.nextFrame[i] == fast.settled[i - 1]) << "the edit shows at once";
      EXPECT_TRUE(fast.nextFrame[i] == fast.settled[i]) << "all of it";
    }
    if (i > 0 && std::string(script[i].what).rfind("nothing", 0) == 0) {
      EXPECT_TRUE(fast.nextFrame[i] == fast.settled[i - 1]) << "a frame without edits keeps its pictures";
    }
  }
}


// Still frames from an unchanged plan copy nothing into the publishing pool,
// and what the pool hands the interface is the frame's own picture at every
// frame: after an edit, while still, and while something plays.
TEST_F(StillFramesTest, RepeatedPicturesAreNotCopiedAgainAndEditsAreCopiedAtOnce) {
  makeEngine(stillFrameHost);
  ASSERT_TRUE(startEngine());
  StateTree app;
  ovrak::bridgetest::fillProject(app, 1, 2);
  setF(app, "compositor/decks/0/width", float(kStillW));
  setF(app, "compositor/decks/0/height", float(kStillH));
  setF(app, "project/crossfadeSec", 0.f);
  setF(app, "project/background", 1.f);
  engine->renderer().setDeckSize(0, kStillW, kStillH);
  ovrak::engine::PublishPool& pool = engine->publishPool();
  double now = 1.0;
  float row[20] = {};
  std::uint64_t ackSeq = 0;
  // One frame with the interface's ack before it; the blits it made and
  // whether the published output 0 shows the frame's own output 0.
  struct Published {
    std::uint32_t blits;
    bool repeat;
    bool faithful;
  };
  auto frame = [&]() -> Published {
    pool.ack(engine->frameCounter(), nullptr, {ovrak::FrameRequest{0, 4096, 4096, 1}}, ++ackSeq);
    stepEngine(now += 0.01, row);
    std::optional<ovrak::engine::EngineFrameStats> s = engine->takeStats();
    const unsigned source = engine->frameSurfaces().surfaces[0].texture;
    if (!s || source == 0 || s->surfaces[0] == 0) return {0, false, false};
    return {s->publishBlits, engine->picturesRepeat(),
            ovrak::test::readTexture(s->surfaces[0]) == ovrak::test::readTexture(source)};
  };

  engine->postSnapshot(StateTree(app));
  for (int i = 0; i < 4; ++i) frame();
  for (int i = 0; i < 3; ++i) {
    const Published p = frame();
    EXPECT_TRUE(p.repeat);
    EXPECT_EQ(p.blits, 0u) << "a still frame copies nothing";
    EXPECT_TRUE(p.faithful);
  }

  setF(app, "project/background", 2.f);
  engine->postSnapshot(StateTree(app));
  Published p = frame();
  EXPECT_FALSE(p.repeat);
  EXPECT_EQ(p.blits, 1u) << "an edit is copied in the frame that shows it";
  EXPECT_TRUE(p.faithful);
  p = frame();
  EXPECT_TRUE(p.repeat);
  EXPECT_EQ(p.blits, 0u);
  EXPECT_TRUE(p.faithful);

  // Something playing: every frame is copied.
  setT(app, stillLayer(0) + "/content/plugin", "Blue.dll");
  engine->postSnapshot(StateTree(app));
  for (int i = 0; i < 6; ++i) frame();
  for (int i = 0; i < 3; ++i) {
    p = frame();
    EXPECT_FALSE(p.repeat);
    EXPECT_EQ(p.blits, 1u);
    EXPECT_TRUE(p.faithful);
  }
}

}  // namespace
