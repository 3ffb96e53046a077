#include <GL/glew.h>
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <memory>

#include "GlTestContext.h"
#include "ovrak/engine/CompositorPlan.h"
#include "ovrak/engine/Renderer.h"

namespace ovrak::engine {
namespace {

TEST(SliceMaskCutLevel, ThresholdsToLevels) {
  const std::pair<float, int> cases[] = {{0.f, 0}, {-1.f, 0}, {NAN, 0}, {0.001f, 1}, {0.5f, 128}, {1.f, 255},
                                         {1.5f, 256}};
  for (auto [threshold, level] : cases) EXPECT_EQ(sliceMaskCutLevel(threshold), level) << threshold;
}

// Answers with fixed texture names: images by path, shapes by key.
class FakeMasks final : public SliceMaskSource {
 public:
  unsigned image(const std::string& path, bool, float, bool& pending) override {
    pending = path == "loading.png" || path == "stale.png";
    if (path == "loading.png") return 0;
    return path == "stale.png" ? 12u : 11u;
  }
  unsigned shape(int key, const std::string&, float width, float height, bool, bool& pending) override {
    pending = false;
    lastShape = {width, height};
    return unsigned(1000 + key);
  }
  std::pair<float, float> lastShape;
};

TEST(SliceMaskSet, EntriesBecomeTexturesParamsAndRects) {
  const std::string png = "a.png", loading = "loading.png", stale = "stale.png", empty, outline = "{\"points\":[]}";
  auto imageMask = [](const std::string* path, float opacity, bool invert, float threshold) {
    MappingPlanMask m;
    m.image = path;
    m.opacity = opacity;
    m.invert = invert;
    m.threshold = threshold;
    m.rectX = 0.25f;
    m.rectY = 0.5f;
    m.rectW = 0.5f;
    m.rectH = 0.f;  // too thin: kept at 1e-6
    return m;
  };
  MappingPlanMask shapeMask;
  shapeMask.shape = true;
  shapeMask.outline = &outline;
  shapeMask.opacity = 2.f;
  shapeMask.invert = true;

  struct Case {
    const char* name;
    std::vector<MappingPlanMask> list;
    int count, wantCount, wantPending;
    bool wantMasked;
    std::vector<std::array<float, 4>> params;  // expected in order
  };
  const std::vector<Case> cases = {
      {"plain image", {imageMask(&png, 0.6f, false, 0.f)}, 1, 1, 0, true, {{0.6f, 0.f, 0.f, 0.f}}},
      {"inverted image reads 1 outside", {imageMask(&png, 1.f, true, 0.f)}, 1, 1, 0, true, {{1.f, 0.f, 1.f, 0.f}}},
      {"threshold 0.5", {imageMask(&png, 1.f, false, 0.5f)}, 1, 1, 0, true, {{1.f, 1.f, 0.f, 0.f}}},
      {"threshold 0.5 inverted", {imageMask(&png, 1.f, true, 0.5f)}, 1, 1, 0, true, {{1.f, 1.f, 1.f, 0.f}}},
      {"threshold 0.1", {imageMask(&png, 1.f, false, 0.1f)}, 1, 1, 0, true, {{1.f, 1.f, 102.f / 255.f, 0.f}}},
      {"opacity 0 masks all", {imageMask(&png, 0.f, false, 0.f)}, 1, 0, 0, true, {}},
      {"no path, empty path", {imageMask(nullptr, 1.f, false, 0.f), imageMask(&empty, 1.f, false, 0.f)}, 2, 0, 0,
       false, {}},
      {"still loading", {imageMask(&loading, 1.f, false, 0.f), imageMask(&stale, 1.f, false, 0.f)}, 2, 1, 2, true,
       {{1.f, 0.f, 0.f, 0.f}}},
      {"shape", {shapeMask}, 1, 1, 0, true, {{1.f, 1.f, 1.f, 0.f}}},
      {"count beyond the list's six", std::vector<MappingPlanMask>(6, imageMask(&png, 1.f, false, 0.f)), 9, 6, 0,
       true, std::vector<std::array<float, 4>>(6, {1.f, 0.f, 0.f, 0.f})},
      {"negative count", {imageMask(&png, 1.f, false, 0.f)}, -1, 0, 0, false, {}},
  };
  for (const Case& c : cases) {
    FakeMasks masks;
    SliceMaskSet set;
    set.count = 5;  // reset by the build
    int pending = 0;
    buildSliceMaskSet(masks, c.list.data(), c.count, 40.f, 30.f, 120, set, pending);
    SCOPED_TRACE(c.name);
    EXPECT_EQ(set.count, c.wantCount);
    EXPECT_EQ(set.masked, c.wantMasked);
    EXPECT_EQ(pending, c.wantPending);
    for (int k = 0; k < set.count && k < int(c.params.size()); ++k)
      for (int j = 0; j < 4; ++j) EXPECT_NEAR(set.params[std::size_t(k)][std::size_t(j)], c.params[std::size_t(k)][std::size_t(j)], 1e-6f);
  }

  FakeMasks masks;
  SliceMaskSet set;
  int pending = 0;
  const std::vector<MappingPlanMask> mixed = {imageMask(&png, 1.f, false, 0.f), shapeMask};
  buildSliceMaskSet(masks, mixed.data(), 2, 40.f, 30.f, 120, set, pending);
  EXPECT_EQ(set.textures[0], 11u);
  EXPECT_EQ(set.rects[0], (std::array<float, 4>{0.25f, 0.5f, 0.5f, 1e-6f}));
  EXPECT_EQ(set.textures[1], 1121u);  // key base + index
  EXPECT_EQ(set.rects[1], (std::array<float, 4>{0.f, 0.f, 1.f, 1.f}));
  EXPECT_EQ(masks.lastShape, (std::pair<float, float>{40.f, 30.f}));
}

using Rgba = std::array<int, 4>;
constexpr int kSliceSize = 16;

Rgba sliceTexel(int x, int y) { return {x * 7 + 3, y * 13 + 5, 200, 255}; }

unsigned makeDeckTexture(int w, int h) {
  std::vector<std::uint8_t> rgba;
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x)
      for (int v : sliceTexel(x, y)) rgba.push_back(std::uint8_t(v));
  return test::makeTexture(w, h, rgba);
}

// Single-channel coverage in red: value(x, y) for a 16 x 16 mask.
unsigned makeMask(const std::function<int(int, int)>& value) {
  std::vector<std::uint8_t> rgba;
  for (int y = 0; y < kSliceSize; ++y)
    for (int x = 0; x < kSliceSize; ++x) {
      const auto v = std::uint8_t(value(x, y));
      rgba.insert(rgba.end(), {v, v, v, 255});
    }
  return test::makeTexture(kSliceSize, kSliceSize, rgba);
}

class SlicePassTest : public ::testing::Test {
 protected:
  void SetUp() override {
    OVRAK_REQUIRE_GL();
    renderer = std::make_unique<Renderer>();
    ASSERT_TRUE(renderer->init());
    ASSERT_TRUE(renderer->createTarget(target, kSliceSize, kSliceSize));
    plan = std::make_unique<MappingPlan>();
    plan->active = true;
    plan->sliceCount = 1;
    mesh.vertices = {{0, 0, 0, 0}, {kSliceSize, 0, 1, 0}, {kSliceSize, kSliceSize, 1, 1}, {0, kSliceSize, 0, 1}};
    mesh.indices = {0, 1, 2, 0, 2, 3};
    MappingPlanSlice& s = plan->slices[0];
    s.fit = 2;
    s.cx = s.cy = kSliceSize / 2.f;
    s.w = s.h = float(kSliceSize);
    s.mesh = &mesh;
    s.meshVersion = 1;
  }
  void TearDown() override {
    if (!renderer) return;
    for (unsigned t : owned) test::deleteTexture(t);
    renderer->destroyTarget(target);
    renderer->shutdown();
  }
  unsigned own(unsigned t) {
    owned.push_back(t);
    return t;
  }
  DrawTarget drawTarget() const { return DrawTarget{target.framebuffer, kSliceSize, kSliceSize, kSliceSize, kSliceSize, 0}; }
  std::vector<std::uint8_t> pixels() { return test::readTexture(target.texture); }

  // Compares the target with reference(x, y), within two eight-bit steps.
  void expectPixels(const std::function<Rgba(int, int)>& reference) {
    const std::vector<std::uint8_t> px = pixels();
    ASSERT_EQ(px.size(), std::size_t(kSliceSize * kSliceSize * 4));
    int bad = 0;
    for (int y = 0; y < kSliceSize; ++y)
      for (int x = 0; x < kSliceSize; ++x) {
        const Rgba want = reference(x, y);
        for (int c = 0; c < 4; ++c) {
          const int got = px[std::size_t((y * kSliceSize + x) * 4 + c)];
          if (std::abs(got - want[std::size_t(c)]) > 2 && bad++ < 4)
            ADD_FAILURE() << "pixel (" << x << ", " << y << ") channel " << c << ": " << got << " want "
                          << want[std::size_t(c)];
        }
      }
  }

  std::unique_ptr<Renderer> renderer;
  std::unique_ptr<MappingPlan> plan;
  RenderTarget target;
  SliceMesh mesh;
  std::vector<unsigned> owned;
};

// The composition UV of pixel (x, y) through the slice, as the mapping program
// computes it, and the nearest sliceTexel there scaled by opacity and mask.
Rgba referencePixel(const MappingPlanSlice& s, int deckW, int deckH, int x, int y, float mask = 1.f) {
  const double canvas = kSliceSize;
  double fx = 0, fy = 0, fw = canvas, fh = canvas;
  const int fit = (s.fit >= 0 && s.fit <= 3) ? s.fit : 2;
  if (fit != 2) {
    const double k = fit == 0 ? std::min(canvas / deckH, canvas / deckW)
                     : fit == 1 ? std::max(canvas / deckH, canvas / deckW)
                                : 1.0;
    fw = deckW * k;
    fh = deckH * k;
    fx = (canvas - fw) / 2;
    fy = (canvas - fh) / 2;
  }
  const double a = s.rotation * 3.1415927 / 180.0;
  const double lx = 2 * (x + 0.5) / canvas - 1, ly = 2 * (y + 0.5) / canvas - 1;
  const double hw = s.w / 2, hh = s.h / 2;
  const double u = (s.cx - fx) / fw + (hw * std::cos(a) / fw) * lx + (-hh * std::sin(a) / fw) * ly;
  const double v = (s.cy - fy) / fh + (hw * std::sin(a) / fh) * lx + (hh * std::cos(a) / fh) * ly;
  if (u < 0 || u > 1 || v < 0 || v > 1) return {0, 0, 0, 0};
  const Rgba t = sliceTexel(std::min(int(u * deckW), deckW - 1), std::min(int(v * deckH), deckH - 1));
  const double k = s.opacity * mask;
  return {int(std::lround(t[0] * k)), int(std::lround(t[1] * k)), int(std::lround(t[2] * k)),
          int(std::lround(t[3] * k))};
}

TEST_F(SlicePassTest, SlicesSampleTheirInputRectThroughTheMesh) {
  struct Case {
    const char* name;
    float cx, cy, w, h, rotation, opacity;
    int fit, deckW, deckH;
  };
  const Case cases[] = {
      {"whole picture", 8, 8, 16, 16, 0, 1, 2, 16, 16},
      {"half opacity", 8, 8, 16, 16, 0, 0.5f, 2, 16, 16},
      {"quarter magnified", 4, 4, 8, 8, 0, 1, 2, 16, 16},
      {"rect off the right edge samples nothing there", 16, 8, 16, 16, 0, 1, 2, 16, 16},
      {"rotated 90 degrees", 8, 8, 16, 16, 90, 1, 2, 16, 16},
      {"fit inside a wide deck", 8, 8, 16, 16, 0, 1, 0, 32, 16},
      {"fill with a wide deck", 8, 8, 16, 16, 0, 1, 1, 32, 16},
      {"native size", 8, 8, 16, 16, 0, 1, 3, 8, 8},
      {"unknown fit stretches", 8, 8, 16, 16, 0, 1, 7, 32, 16},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    renderer->setDeckSize(2, c.deckW, c.deckH);
    const unsigned deck = own(makeDeckTexture(c.deckW, c.deckH));
    MappingPlanSlice& s = plan->slices[0];
    s.cx = c.cx;
    s.cy = c.cy;
    s.w = c.w;
    s.h = c.h;
    s.rotation = c.rotation;
    s.opacity = c.opacity;
    s.fit = c.fit;
    s.sourceDeck = 2;
    std::array<unsigned, kDecks> decks{};
    decks[2] = deck;
    EXPECT_EQ(renderer->drawSlices(drawTarget(), decks, *plan), 0);
    expectPixels([&](int x, int y) { return referencePixel(s, c.deckW, c.deckH, x, y); });
  }
}

TEST_F(SlicePassTest, SlicesThatCannotDrawLeaveTheCanvasClear) {
  renderer->setDeckSize(0, kSliceSize, kSliceSize);
  std::array<unsigned, kDecks> decks{};
  decks[0] = own(makeDeckTexture(kSliceSize, kSliceSize));
  const std::vector<std::pair<const char*, std::function<void(MappingPlanSlice&, std::array<unsigned, kDecks>&)>>>
      cases = {
          {"disabled", [](MappingPlanSlice& s, auto&) { s.enabled = false; }},
          {"opacity 0", [](MappingPlanSlice& s, auto&) { s.opacity = 0.f; }},
          {"degenerate warp", [](MappingPlanSlice& s, auto&) { s.degenerate = true; }},
          {"no mesh", [](MappingPlanSlice& s, auto&) { s.mesh = nullptr; }},
          {"deck without picture", [](auto&, std::array<unsigned, kDecks>& d) { d[0] = 0; }},
          {"deck out of range", [](MappingPlanSlice& s, auto&) { s.sourceDeck = 9; }},
      };
  for (const auto& [name, change] : cases) {
    SCOPED_TRACE(name);
    MappingPlanSlice saved = plan->slices[0];
    std::array<unsigned, kDecks> d = decks;
    change(plan->slices[0], d);
    renderer->drawSlices(drawTarget(), d, *plan);
    expectPixels([](int, int) { return Rgba{0, 0, 0, 0}; });
    plan->slices[0] = saved;
  }
  EXPECT_EQ(renderer->drawSlices(DrawTarget{0, kSliceSize, kSliceSize, kSliceSize, kSliceSize, 0}, decks, *plan), 0);
}

TEST_F(SlicePassTest, InAndOutMasksCutTheSlice) {
  renderer->setDeckSize(0, kSliceSize, kSliceSize);
  std::array<unsigned, kDecks> decks{};
  decks[0] = own(makeDeckTexture(kSliceSize, kSliceSize));
  const unsigned left = own(makeMask([](int x, int) { return x < 8 ? 255 : 0; }));
  const unsigned white = own(makeMask([](int, int) { return 255; }));
  const unsigned split = own(makeMask([](int x, int) { return x < 8 ? 127 : 128; }));  // around a 0.5 cut

  auto set = [](std::vector<std::pair<unsigned, std::array<float, 4>>> masks, bool masked = true,
                std::array<float, 4> rect = {0, 0, 1, 1}) {
    SliceMaskSet s;
    s.masked = masked;
    for (auto& [tex, param] : masks) {
      s.textures[std::size_t(s.count)] = tex;
      s.params[std::size_t(s.count)] = param;
      s.rects[std::size_t(s.count)] = rect;
      ++s.count;
    }
    return s;
  };
  struct Case {
    const char* name;
    SliceMaskSet in, out;
    std::function<float(int, int)> mask;
  };
  const std::vector<Case> cases = {
      {"in mask, left half", set({{left, {1, 0, 0, 0}}}), {}, [](int x, int) { return x < 8 ? 1.f : 0.f; }},
      {"two masks at 0.6 add up to full, not more", set({{white, {0.6f, 0, 0, 0}}, {white, {0.6f, 0, 0, 0}}}), {},
       [](int, int) { return 1.f; }},
      {"one mask at 0.6", set({{white, {0.6f, 0, 0, 0}}}), {}, [](int, int) { return 0.6f; }},
      {"masked side without a mask to show hides the slice", set({}), {}, [](int, int) { return 0.f; }},
      {"out mask in the right half of the canvas, 1 outside its rect", {},
       set({{left, {1, 0, 1, 0}}}, true, {0.5f, 0, 0.5f, 1}), [](int x, int) { return x < 12 ? 1.f : 0.f; }},
      {"cut at 0.5", set({{split, {1, 1, 0, 0}}}), {}, [](int x, int) { return x < 8 ? 0.f : 1.f; }},
      {"sides multiply", set({{left, {1, 0, 0, 0}}}), set({{white, {0.5f, 0, 0, 0}}}),
       [](int x, int) { return x < 8 ? 0.5f : 0.f; }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::array<SliceMaskSet, 2> sets[1] = {{c.in, c.out}};
    renderer->drawSliceSets(drawTarget(), decks, *plan, sets);
    expectPixels([&](int x, int y) { return referencePixel(plan->slices[0], kSliceSize, kSliceSize, x, y, c.mask(x, y)); });
  }
}

TEST_F(SlicePassTest, MeshUploadsOnlyWhenItsVersionChanges) {
  renderer->setDeckSize(0, kSliceSize, kSliceSize);
  std::array<unsigned, kDecks> decks{};
  decks[0] = own(makeDeckTexture(kSliceSize, kSliceSize));
  renderer->drawSlices(drawTarget(), decks, *plan);
  const SliceMeshBuffers& buffers = renderer->sliceMesh(0, 0);
  EXPECT_EQ(buffers.version, 1);
  EXPECT_EQ(buffers.indexCount, 6);

  // The left half only, under the same version: the old mesh still draws.
  for (int v : {1, 2}) mesh.vertices[std::size_t(v)].x = kSliceSize / 2.f;
  renderer->drawSlices(drawTarget(), decks, *plan);
  expectPixels([&](int x, int y) { return referencePixel(plan->slices[0], kSliceSize, kSliceSize, x, y); });

  plan->slices[0].meshVersion = 2;
  renderer->drawSlices(drawTarget(), decks, *plan);
  // The squeezed mesh maps the whole input rect onto the left half.
  const std::vector<std::uint8_t> px = pixels();
  EXPECT_EQ(px[std::size_t((3 * kSliceSize + 12) * 4 + 3)], 0) << "right half now empty";
  EXPECT_EQ(px[std::size_t((3 * kSliceSize + 2) * 4 + 3)], 255);
  EXPECT_EQ(px[std::size_t((3 * kSliceSize + 2) * 4 + 0)], sliceTexel(5, 3)[0]);  // centre 2.5 of 8 is sliceTexel 5 of 16
  EXPECT_EQ(buffers.version, 2);
}

TEST_F(SlicePassTest, CursorCrossesTheWholeOutputWithABlackEdge) {
  renderer->setDeckSize(0, kSliceSize, kSliceSize);
  std::array<unsigned, kDecks> decks{};
  decks[0] = own(makeDeckTexture(kSliceSize, kSliceSize));
  plan->cursorShown = true;
  plan->cursorX = 0.25f;
  plan->cursorY = 0.5f;
  renderer->drawSlices(drawTarget(), decks, *plan);
  // 16 pixels high: 2-pixel lines (at x 4 and y 8) with a 1-pixel black border.
  expectPixels([&](int x, int y) -> Rgba {
    if (x == 3 || x == 4 || y == 7 || y == 8) return {255, 255, 255, 255};
    if (x == 2 || x == 5 || y == 6 || y == 9) return {0, 0, 0, 255};
    return referencePixel(plan->slices[0], kSliceSize, kSliceSize, x, y);
  });
}

TEST_F(SlicePassTest, OutputsFallBackOrShowTheMappedOrLetterboxedPicture) {
  renderer->setDeckSize(0, kSliceSize, kSliceSize);
  renderer->setOutputSize(1, kSliceSize, kSliceSize);
  std::array<unsigned, kDecks> decks{};
  decks[0] = own(makeDeckTexture(kSliceSize, kSliceSize));
  const unsigned fallback = own(test::makeSolidTexture(4, 4, 1, 2, 3, 255));
  EXPECT_EQ(renderer->renderOutput(8, fallback, decks, *plan), fallback);
  EXPECT_EQ(renderer->renderOutput(-1, fallback, decks, *plan), fallback);
  EXPECT_EQ(renderer->renderOutput(1, 0, decks, *plan), 0u);
  plan->active = false;
  EXPECT_EQ(renderer->renderOutput(1, fallback, decks, *plan), fallback);
  plan->active = true;
  const unsigned mapped = renderer->renderOutput(1, fallback, decks, *plan);
  EXPECT_EQ(mapped, renderer->outputTarget(1).texture);
  EXPECT_EQ(test::readTexture(mapped), (renderer->drawSlices(drawTarget(), decks, *plan), pixels()));

  // A 16 x 8 picture letterboxed into the 16 x 16 output: rows 4..11.
  const unsigned wide = own(makeDeckTexture(16, 8));
  EXPECT_EQ(renderer->fitToOutput(1, 0, 16, 8), 0u);
  EXPECT_EQ(renderer->fitToOutput(9, wide, 16, 8), wide);
  EXPECT_EQ(renderer->fitToOutput(1, wide, 0, 8), wide);
  const unsigned fitted = renderer->fitToOutput(1, wide, 16, 8);
  ASSERT_EQ(fitted, renderer->outputTarget(1).texture);
  const std::vector<std::uint8_t> px = test::readTexture(fitted);
  for (int y = 0; y < kSliceSize; ++y)
    for (int x = 0; x < kSliceSize; ++x) {
      const Rgba want = (y >= 4 && y < 12) ? sliceTexel(x, y - 4) : Rgba{0, 0, 0, 0};
      for (int c = 0; c < 4; ++c)
        ASSERT_NEAR(px[std::size_t((y * kSliceSize + x) * 4 + c)], want[std::size_t(c)], 2) << x << "," << y;
    }
}

// On a frame whose input pictures repeat, an output map drawn from the same
// inputs keeps its picture; shortcuts off, a frame that does not repeat, other
// inputs or a letterbox drawn over the target each draw it again.
TEST_F(SlicePassTest, ARepeatFrameKeepsTheOutputMapUntilSomethingChanges) {
  renderer->setDeckSize(0, kSliceSize, kSliceSize);
  renderer->setOutputSize(1, kSliceSize, kSliceSize);
  std::array<unsigned, kDecks> decks{};
  decks[0] = own(makeDeckTexture(kSliceSize, kSliceSize));
  const unsigned fallback = own(test::makeSolidTexture(4, 4, 1, 2, 3, 255));
  const unsigned other = own(test::makeSolidTexture(4, 4, 9, 9, 9, 255));
  auto mapped = [&](unsigned input) { return test::readTexture(renderer->renderOutput(1, input, decks, *plan)); };
  // Blanks the deck picture in place: only a real draw can show it.
  auto blankDeck = [&] {
    const std::vector<std::uint8_t> zero(std::size_t(kSliceSize * kSliceSize * 4), 0);
    glBindTexture(GL_TEXTURE_2D, decks[0]);
    glTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, kSliceSize, kSliceSize, GL_RGBA, GL_UNSIGNED_BYTE, zero.data());
    glBindTexture(GL_TEXTURE_2D, 0);
  };
  renderer->setPicturesRepeat(false);
  const std::vector<std::uint8_t> first = mapped(fallback);
  blankDeck();
  const std::vector<std::uint8_t> blank(first.size(), 0);
  ASSERT_NE(first, blank);

  renderer->setPicturesRepeat(true);
  EXPECT_EQ(mapped(fallback), first) << "a repeat frame draws nothing";
  renderer->setShortcuts(false);
  EXPECT_EQ(mapped(fallback), blank) << "shortcuts off";
  renderer->setShortcuts(true);

  struct Change {
    const char* what;
    std::function<void()> apply;
    unsigned input;
  };
  const Change changes[] = {
      {"a frame that does not repeat", [&] { renderer->setPicturesRepeat(false); }, fallback},
      {"another fallback picture", [] {}, other},
      {"a letterbox drawn over the target", [&] { renderer->fitToOutput(1, fallback, 4, 4); }, fallback},
  };
  for (const Change& c : changes) {
    SCOPED_TRACE(c.what);
    renderer->setPicturesRepeat(false);
    renderer->setDeckSize(0, kSliceSize, kSliceSize);
    decks[0] = own(makeDeckTexture(kSliceSize, kSliceSize));
    ASSERT_EQ(mapped(fallback), first);
    renderer->setPicturesRepeat(true);
    blankDeck();
    c.apply();
    EXPECT_EQ(mapped(c.input), blank) << "drawn again";
  }
}

}  // namespace
}  // namespace ovrak::engine
