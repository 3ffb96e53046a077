// Card thumbnails, the look capture and the palette snapshot: requests read
// from a tree, known textures captured, read-backs collected by driving frames.
#include <GL/glew.h>
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <string>
#include <vector>

#include "GlTestContext.h"
#include "PictureFiles.h"
#include "ovrak/CardThumbs.h"
#include "ovrak/KeyCatalog.h"
#include "ovrak/LookSlot.h"
#include "ovrak/PaletteSnapshotMailbox.h"
#include "ovrak/SchemaPaths.h"
#include "ovrak/StateTree.h"
#include "ovrak/engine/CardThumbCapture.h"
#include "ovrak/engine/LookCapture.h"
#include "ovrak/engine/PaletteSnapshot.h"
#include "ovrak/schema/PictureRequestPaths.h"

namespace ovrak::engine {
namespace {

void setNumber(StateTree& tree, PathView path, float v) { tree.ensureProp(path, PropType::Float).fval = v; }
void setText(StateTree& tree, PathView path, const std::string& v) { tree.ensureProp(path, PropType::Text).sval = v; }

// ---- card thumbnails -------------------------------------------------------

TEST(CardThumbRulesTest, LetterboxCentresThePicture) {
  struct Case {
    int w, h, x0, y0, width, height;
  };
  const Case cases[] = {{1920, 1080, 0, 35, 160, 90}, {1080, 1920, 35, 0, 90, 160}, {500, 500, 0, 0, 160, 160},
                        {0, 100, 0, 0, 160, 160},     {10000, 1, 0, 79, 160, 1}};
  for (const Case& c : cases) {
    const CardThumbCapture::Letterbox b = CardThumbCapture::letterbox(c.w, c.h);
    EXPECT_EQ((std::array<int, 4>{b.x0, b.y0, b.width, b.height}), (std::array<int, 4>{c.x0, c.y0, c.width, c.height}))
        << c.w << "x" << c.h;
  }
}

TEST(CardThumbRulesTest, PicturesAreComposedOverTheDarkBackground) {
  struct Case {
    std::array<std::uint8_t, 4> in;
    bool premultiplied;
    std::array<std::uint8_t, 4> out;
  };
  const Case cases[] = {{{0, 0, 0, 0}, true, {20, 20, 23, 255}},
                        {{200, 100, 50, 255}, true, {200, 100, 50, 255}},
                        {{255, 255, 255, 128}, false, {138, 138, 139, 255}},
                        {{250, 250, 250, 100}, true, {255, 255, 255, 255}}};  // capped
  for (const Case& c : cases) {
    std::array<std::uint8_t, 4> px = c.in;
    CardThumbCapture::composeOverBackground(px.data(), 1, c.premultiplied);
    EXPECT_EQ(px, c.out);
  }
}

class CardThumbTest : public ::testing::Test {
 protected:
  void SetUp() override {
    OVRAK_REQUIRE_GL();
    capture.thumbs = &thumbs;
  }
  void TearDown() override { capture.release(); for (unsigned t : textures) test::deleteTexture(t); }

  void request(int deck, float stamp, float id, float bank, float rows) {
    setNumber(tree, schema::cardsThumbRequestKeyPath(deck, keys::stamp()), stamp);
    setNumber(tree, schema::cardsThumbRequestKeyPath(deck, keys::id()), id);
    setNumber(tree, schema::cardsThumbRequestKeyPath(deck, Seg{keys::intern("bank")}), bank);
    setNumber(tree, schema::cardsThumbRequestKeyPath(deck, keys::rows()), rows);
  }
  unsigned solid(int w, int h, std::uint8_t r, std::uint8_t g, std::uint8_t b, std::uint8_t a) {
    textures.push_back(test::makeSolidTexture(w, h, r, g, b, a));
    return textures.back();
  }
  // Serves and collects until `deliveries` pictures arrived.
  bool serveUntil(std::uint64_t deliveries, const CardThumbCapture::CellProvider& cells = {}) {
    return test::driveFrames([&] {
      capture.serve(deckTextures, widths, heights, ready, fading, now, cells);
      return thumbs.deliveries.load() >= deliveries;
    });
  }
  static std::array<std::uint8_t, 4> pixel(const CardThumbs::Entry& e, int x, int yFromTop) {
    const std::uint8_t* p = e.pixels->data() + (std::size_t(yFromTop) * 160 + std::size_t(x)) * 4;
    return {p[0], p[1], p[2], p[3]};
  }

  StateTree tree;
  CardThumbs thumbs;
  CardThumbCapture capture;
  std::vector<unsigned> textures;
  std::array<unsigned, 16> deckTextures{};
  std::array<int, 8> widths{64, 64, 64, 64, 64, 64, 64, 64};
  std::array<int, 8> heights{36, 36, 36, 36, 36, 36, 36, 36};
  std::array<bool, 8> secondBank{};
  std::array<bool, 8> ready{};
  std::array<bool, 8> fading{};
  double now = 10.0;
};

TEST_F(CardThumbTest, CardPictureIsLetterboxedAndDeliveredOnce) {
  deckTextures[2] = solid(64, 36, 200, 40, 10, 255);
  request(2, 5, 17, 0, 0);
  capture.scanRequests(tree, secondBank, now);
  EXPECT_EQ(capture.bank0Decks, 1u << 2);
  EXPECT_EQ(capture.bank1Decks, 0u);
  ASSERT_TRUE(serveUntil(1));
  std::lock_guard<std::mutex> lock(thumbs.mutex);
  const CardThumbs::Entry& e = thumbs.cards[2];
  EXPECT_EQ(e.id, 17);
  EXPECT_EQ(e.stamp, 5u);
  EXPECT_EQ(e.row, -1);
  ASSERT_EQ(e.pixels->size(), std::size_t(160 * 160 * 4));
  // 64 x 36 gives 160 x 90 at y0 = 35: bars above and below show the background.
  EXPECT_EQ(pixel(e, 80, 10), (std::array<std::uint8_t, 4>{20, 20, 23, 255}));
  EXPECT_EQ(pixel(e, 80, 80), (std::array<std::uint8_t, 4>{200, 40, 10, 255}));
  EXPECT_EQ(pixel(e, 80, 150), (std::array<std::uint8_t, 4>{20, 20, 23, 255}));
  EXPECT_EQ(capture.lastServed(2), 5u);
  // The same stamp again asks for nothing.
  capture.scanRequests(tree, secondBank, now);
  EXPECT_EQ(capture.bank0Decks, 0u);
}

TEST_F(CardThumbTest, GridRowsDeliverCellPicturesWithTheirColumns) {
  deckTextures[1] = solid(64, 36, 0, 0, 255, 255);
  const unsigned cell = solid(8, 8, 255, 255, 255, 128);
  setNumber(tree, schema::slotKeyPath(1 * 16 + 0, keys::column()), 3);
  setNumber(tree, schema::slotKeyPath(1 * 16 + 2, keys::column()), 5);
  request(1, 9, 4, 0, 0b101);
  capture.scanRequests(tree, secondBank, now);
  std::vector<std::array<int, 3>> asked;
  ASSERT_TRUE(serveUntil(3, [&](int d, int b, int r) {
    asked.push_back({d, b, r});
    return cell;
  }));
  EXPECT_EQ(asked, (std::vector<std::array<int, 3>>{{1, 0, 0}, {1, 0, 2}}));
  std::lock_guard<std::mutex> lock(thumbs.mutex);
  EXPECT_EQ(thumbs.cards[1].id, 4);
  EXPECT_EQ(thumbs.cells[16 + 0].id, 3);
  EXPECT_EQ(thumbs.cells[16 + 2].id, 5);
  EXPECT_EQ(thumbs.cells[16 + 2].row, 2);
  // A half-transparent white cell is straight alpha over the background.
  EXPECT_EQ(pixel(thumbs.cells[16], 80, 80), (std::array<std::uint8_t, 4>{138, 138, 139, 255}));
}

TEST_F(CardThumbTest, CellsOnlyWhenTheCardIdIsMissing) {
  deckTextures[0] = solid(64, 36, 0, 0, 255, 255);
  const unsigned cell = solid(8, 8, 9, 9, 9, 255);
  setNumber(tree, schema::slotKeyPath(0, keys::column()), 1);
  request(0, 1, -1, 0, 1);
  capture.scanRequests(tree, secondBank, now);
  ASSERT_TRUE(serveUntil(1, [&](int, int, int) { return cell; }));
  std::lock_guard<std::mutex> lock(thumbs.mutex);
  EXPECT_EQ(thumbs.cards[0].pixels, nullptr);
  EXPECT_NE(thumbs.cells[0].pixels, nullptr);
}

TEST_F(CardThumbTest, PreviewRequestsWaitForTheirSide) {
  // No preview side: answered at once, without a picture.
  request(3, 2, 1, 1, 0);
  capture.scanRequests(tree, secondBank, now);
  EXPECT_EQ(capture.bank1Decks, 0u);
  EXPECT_EQ(capture.lastServed(3), 2u);

  secondBank[3] = true;
  deckTextures[8 + 3] = solid(64, 36, 1, 2, 3, 255);
  request(3, 3, 1, 1, 0);
  capture.scanRequests(tree, secondBank, now);
  EXPECT_EQ(capture.bank1Decks, 1u << 3);
  fading[3] = true;
  for (double t : {0.0, 1.9, 2.5, 5.9}) {  // waits 6 s while the preview fades
    now = 10.0 + t;
    capture.serve(deckTextures, widths, heights, ready, fading, now, {});
    EXPECT_TRUE(capture.pending(3).pending) << t;
  }
  fading[3] = false;
  now = 10.0 + 1.0;
  ready[3] = true;  // ready before 2 s: served at once
  ASSERT_TRUE(serveUntil(1));
  EXPECT_EQ(thumbs.cards[3].bank, 1);
}

// ---- look capture ----------------------------------------------------------

TEST(LookCaptureRulesTest, PicturesFitTheLongestEdge) {
  struct Case {
    int w, h, edge, outW, outH;
  };
  const Case cases[] = {{1920, 1080, 768, 768, 432}, {1920, 1080, 4096, 1920, 1080}, {1080, 1920, 768, 432, 768},
                        {0, 0, 768, 1, 1},           {100, 1, 10, 10, 1}};
  for (const Case& c : cases) {
    const LookCapture::Size s = LookCapture::fitToEdge(c.w, c.h, c.edge);
    EXPECT_EQ(s.width, c.outW) << c.w << "x" << c.h;
    EXPECT_EQ(s.height, c.outH) << c.w << "x" << c.h;
  }
}

TEST(MonitorDemandTest, TargetsSetTheirBits) {
  MonitorDemand d;
  for (MonitorTarget t : {MonitorTarget{2, 3}, MonitorTarget{3, 1}, MonitorTarget{4, 7}, MonitorTarget{0, 0},
                          MonitorTarget{5, 0}, MonitorTarget{1, 0}, MonitorTarget{3, 9}, MonitorTarget{2, 12},
                          MonitorTarget{3, -1}, MonitorTarget{6, 0}})
    MonitorDemand::add(d, t);
  EXPECT_EQ(d.outputs, 1u << 3);
  EXPECT_EQ(d.decks, 1u << 1);
  EXPECT_EQ(d.previews, 1u << 7);
  EXPECT_TRUE(d.selection && d.activeDeck && d.workbench);
}

class LookCaptureTest : public ::testing::Test {
 protected:
  void SetUp() override {
    OVRAK_REQUIRE_GL();
    look.slot = &slot;
  }
  void TearDown() override { look.release(); }

  void ask(std::uint64_t id, int kind, int index, int edge = 768) {
    std::lock_guard<std::mutex> lock(slot.mutex);
    slot.request = mcp::LookRequest{id, kind, index, edge, 1.5f};
    slot.state = mcp::LookSlot::kRequested;
  }
  LookCaptureResult answerOf() {
    std::lock_guard<std::mutex> lock(slot.mutex);
    return slot.result;
  }
  mcp::LookSlot::State state() {
    std::lock_guard<std::mutex> lock(slot.mutex);
    return slot.state;
  }

  mcp::LookSlot slot;
  LookCapture look;
  StateTree tree;
};

TEST_F(LookCaptureTest, PictureIsScaledReadBackAndFlippedUpright) {
  setNumber(tree, schema::deckPath(2), 0);  // make the deck node exist
  setNumber(tree, paths::withSeg(schema::deckPath(2), keys::live()), 1.f);
  // 4 x 2: bottom row black, top row white.
  const unsigned tex = test::makeTexture(4, 2, {0, 0, 0, 255, 0, 0, 0, 255, 0, 0, 0, 255, 0, 0, 0, 255,
                                                255, 255, 255, 0, 255, 255, 255, 0, 255, 255, 255, 0, 255, 255, 255, 0});
  ask(7, 3, 2, 2);
  MonitorDemand demand;
  look.accept(tree, -1, demand, 0.0);
  EXPECT_EQ(demand.decks, 1u << 2);
  ASSERT_TRUE(look.pending());
  double now = 0.0;
  ASSERT_TRUE(test::driveFrames([&] {
    look.capture(look.inFlight() ? 0 : tex, 4, 2, 42, now += 0.001);
    return state() == mcp::LookSlot::kAnswered;
  }));
  const LookCaptureResult r = answerOf();
  EXPECT_EQ(r.code, LookCaptureResult::kPicture);
  EXPECT_EQ(r.width, 2);
  EXPECT_EQ(r.height, 1);
  EXPECT_EQ(r.sourceWidth, 4);
  EXPECT_EQ(r.frame, 42u);
  ASSERT_EQ(r.pixels->size(), 8u);
  EXPECT_EQ((*r.pixels)[3], 255);  // alpha forced opaque
  EXPECT_FALSE(look.pending());
  test::deleteTexture(tex);
}

TEST_F(LookCaptureTest, UnavailableTargetsAnswerAtOnce) {
  setNumber(tree, schema::outputKeyPath(3, keys::live()), 0.2f);
  struct Case {
    int kind, index;
    std::uint32_t code;
  };
  // Output 3 not live; the workbench empty; kind 9 names nothing; deck 1 not live.
  for (auto [kind, index] : std::vector<std::pair<int, int>>{{2, 3}, {5, 0}, {9, 0}, {3, 1}, {1, 0}}) {
    ask(100 + std::uint64_t(kind), kind, index);
    MonitorDemand demand;
    look.accept(tree, 1, demand, 0.0);
    EXPECT_EQ(state(), mcp::LookSlot::kAnswered) << kind;
    EXPECT_EQ(answerOf().code, LookCaptureResult::kUnavailable) << kind;
    EXPECT_FALSE(look.pending());
  }
  // Output 0 without an outputs node is accepted.
  StateTree bare;
  ask(200, 2, 0);
  MonitorDemand demand;
  look.accept(bare, -1, demand, 0.0);
  EXPECT_EQ(demand.outputs, 1u);
  EXPECT_TRUE(look.pending());
}

TEST_F(LookCaptureTest, TargetWithoutAPictureFailsAfterItsTimeout) {
  ask(5, 0, 0);
  MonitorDemand demand;
  look.accept(tree, -1, demand, 100.0);
  EXPECT_TRUE(demand.selection);
  look.capture(0, 0, 0, 1, 101.49);
  EXPECT_EQ(state(), mcp::LookSlot::kRequested);
  look.capture(0, 0, 0, 2, 101.5);
  EXPECT_EQ(state(), mcp::LookSlot::kAnswered);
  EXPECT_EQ(answerOf().code, LookCaptureResult::kFailed);
}

TEST_F(LookCaptureTest, WithdrawnRequestIsDroppedWithoutAnswer) {
  ask(5, 0, 0);
  MonitorDemand demand;
  look.accept(tree, -1, demand, 0.0);
  {
    std::lock_guard<std::mutex> lock(slot.mutex);
    slot.state = mcp::LookSlot::kIdle;
  }
  look.accept(tree, -1, demand, 0.1);
  EXPECT_FALSE(look.pending());
  // A late answer for an id the slot no longer waits for is discarded.
  slot.answer(5, LookCaptureResult{});
  EXPECT_EQ(state(), mcp::LookSlot::kIdle);
}

// ---- palette snapshot ------------------------------------------------------

TEST(PaletteTargetTest, PathsResolveToTheirPlaceInTheRendering) {
  const Seg palette{keys::intern("palette")};
  const PaletteTarget layer = resolvePaletteTarget(paths::toText(schema::slotKeyPath(130, palette)));
  EXPECT_EQ((std::array<int, 6>{layer.kind, layer.layer, layer.effectSlot, layer.deckSide, layer.deck, layer.bank}),
            (std::array<int, 6>{1, 130, -1, 8, 0, 1}));
  const PaletteTarget master = resolvePaletteTarget(paths::toText(schema::masterKeyPath(5, 1, palette)));
  EXPECT_EQ((std::array<int, 6>{master.kind, master.deckSide, master.deck, master.bank}),
            (std::array<int, 6>{2, 13, 5, 1}));
  // Effect slot 2 of layer slot 3's whole-layer rack (target 11).
  const std::string slot = "compositor/decks/0/layers/3/effects/slots/2";
  paths::parse(slot + "/params/amount");  // a tree holding the rack has interned its keys
  paths::parse(slot + "/mix");
  const PaletteTarget fx = resolvePaletteTarget(slot + "/params");
  EXPECT_EQ((std::array<int, 4>{fx.kind, fx.effectSlot, fx.deck, fx.bank}), (std::array<int, 4>{3, 11 * 8 + 2, 0, 0}));
  for (const std::string& nothing : {slot + "/mix", slot + "/params/amount", std::string("no/such/path"), std::string()})
    EXPECT_EQ(resolvePaletteTarget(nothing).kind, 0) << nothing;
}

class PaletteSnapshotTest : public ::testing::Test {
 protected:
  void SetUp() override {
    OVRAK_REQUIRE_GL();
    snap.mailbox = &mailbox;
  }
  void TearDown() override { snap.release(); }
  void request(float stamp, const std::string& target) {
    setNumber(tree, schema::paletteSnapshotStampPath(), stamp);
    setText(tree, schema::paletteSnapshotKeyPath(keys::target()), target);
  }

  StateTree tree;
  PaletteSnapshotMailbox mailbox;
  PaletteSnapshotCapture snap;
  const std::string layerPalette = paths::toText(schema::slotKeyPath(16 * 2 + 1, Seg{keys::intern("palette")}));
};

TEST_F(PaletteSnapshotTest, CapturedPictureIsFittedAndHandedOver) {
  request(3, layerPalette);
  snap.scanRequest(tree, 0.0);
  EXPECT_EQ(snap.bank0Decks, 1u << 2);
  const unsigned tex = test::makeSolidTexture(512, 288, 10, 20, 30, 128);
  EXPECT_FALSE(snap.capture(tex, 0, 288));
  ASSERT_TRUE(snap.capture(tex, 512, 288));
  EXPECT_FALSE(snap.capture(tex, 512, 288));  // once per request
  snap.scanRequest(tree, 0.0);
  EXPECT_EQ(snap.bank0Decks, 0u);  // captured: no more demand
  ASSERT_TRUE(test::driveFrames([&] {
    snap.afterRender(0.01);
    return mailbox.answers.load() == 1;
  }));
  const PaletteSnapshotAnswer a = mailbox.peek();
  EXPECT_EQ(a.stamp, 3u);
  EXPECT_EQ(a.target, layerPalette);
  EXPECT_EQ(a.width, 256);
  EXPECT_EQ(a.height, 144);
  ASSERT_NE(a.pixels, nullptr);
  EXPECT_EQ((std::vector<std::uint8_t>(a.pixels->begin(), a.pixels->begin() + 4)),
            (std::vector<std::uint8_t>{10, 20, 30, 128}));  // alpha left as it is
  EXPECT_EQ(mailbox.pictures.load(), 1u);
  // The same stamp asks once.
  snap.scanRequest(tree, 1.0);
  EXPECT_FALSE(snap.pending());
  test::deleteTexture(tex);
}

TEST_F(PaletteSnapshotTest, EveryStampGetsOneAnswer) {
  // A target naming nothing: answered at once without a picture.
  request(1, "compositor/nothing");
  snap.scanRequest(tree, 0.0);
  EXPECT_EQ(mailbox.answers.load(), 1u);
  EXPECT_EQ(mailbox.peek().pixels, nullptr);
  // A side never rendered: answered empty 1.5 s later.
  request(2, layerPalette);
  snap.scanRequest(tree, 10.0);
  snap.afterRender(11.49);
  EXPECT_EQ(mailbox.answers.load(), 1u);
  snap.afterRender(11.5);
  EXPECT_EQ(mailbox.answers.load(), 2u);
  EXPECT_EQ(mailbox.peek().stamp, 2u);
  EXPECT_EQ(mailbox.pictures.load(), 0u);
  // Stamp 0 asks for nothing.
  request(0, layerPalette);
  snap.scanRequest(tree, 20.0);
  EXPECT_FALSE(snap.pending());
}

}  // namespace
}  // namespace ovrak::engine
