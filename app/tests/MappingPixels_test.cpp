// A mapping made as a user makes it, over the patch API, on the application
// with the real engine: deck 0 shows a gradient, mapping slot 0 drives output
// 0 with two warped slices and a shape out-mask, and output 0's pixels are
// compared with the deck's picture sampled where the warps take each pixel on
// the CPU. The set's files outlive a restart.
#include <GL/glew.h>
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "AppRoad.h"
#include "GlTestContext.h"
#include "TestHosts.h"
#include "ovrak/app/FeatureModules.h"
#include "ovrak/TreeJson.h"
#include "ovrak/mapping/MappingTypes.h"
#include "ovrak/mapping/MaskOutline.h"
#include "ovrak/mapping/MaskRaster.h"
#include "ovrak/mapping/WarpMap.h"

namespace ovrak::test {
namespace {

constexpr int kMpxW = 128;
constexpr int kMpxH = 96;

// A deck-sized picture rising one step per pixel across and up, so that a
// place off by a pixel is off by one step.
class MpxGradientHost final : public TestHost {
 public:
  ~MpxGradientHost() override { deleteTexture(texture_); }
  bool render(std::span<const unsigned>, unsigned& out) override {
    if (!loaded) return false;
    const int w = width > 0 ? width : kMpxW, h = height > 0 ? height : kMpxH;
    if (texture_ == 0 || madeW_ != w || madeH_ != h) {
      deleteTexture(texture_);
      std::vector<std::uint8_t> px;
      px.reserve(std::size_t(w) * std::size_t(h) * 4);
      for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
          px.insert(px.end(), {std::uint8_t(std::min(40 + x, 255)), std::uint8_t(std::min(60 + y, 255)), 90, 255});
      texture_ = makeTexture(w, h, px);
      madeW_ = w;
      madeH_ = h;
    }
    out = texture_;
    return true;
  }

 private:
  unsigned texture_ = 0;
  int madeW_ = 0, madeH_ = 0;
};

// What covers a canvas pixel: nothing, the masked-off part of slice A, slice A, or slice B.
enum class MpxRegion { none, maskedA, sliceA, sliceB };

struct MpxSlice {
  mapping::WarpMap map;
  float cx, cy, w, h;  // input rect in deck pixels (the stage is the deck's size)
};

class MappingPixelsTest : public AppRoadTest {
 protected:
  void SetUp() override {
    addPlugin("gradient.so");
    otherHost = [](const PluginInfo& p) -> std::unique_ptr<engine::GeneratorHost> {
      if (p.fileName != "gradient.so") return nullptr;
      return std::make_unique<MpxGradientHost>();
    };
    // The mapping feature alone, as the program registers it.
    std::vector<FeatureSpec> specs;
    for (const FeatureSpec& s : ovrak::entities::registeredSpecs())
      if (s.id == "mapping") specs.push_back(s);
    std::string reason;
    ASSERT_TRUE(ovrak::entities::tickOrder(entities, std::move(specs), &reason)) << reason;
    AppRoadTest::SetUp();
    if (HasFatalFailure() || IsSkipped()) return;
    ASSERT_TRUE(engine) << "no engine";
  }

  std::string line(LoopbackClient& c, const std::string& text) {
    const std::string a = ask(c, text);
    EXPECT_EQ(a.rfind("err", 0), std::string::npos) << text << " -> " << a;
    return a;
  }
  bool settles(const std::string& path, const std::string& want) {
    for (int i = 0; i < 200; ++i) {
      if (textOrValue(path) == want) return true;
      frame();
    }
    return false;
  }
  std::string textOrValue(const std::string& path) {
    const Property* p = app->tree().findProp(paths::parse(path));
    if (!p) return "<missing>";
    if (p->type == PropType::Text) return p->sval;
    return std::to_string(int(std::lround(p->fval)));
  }
  // Quits with the final save and boots again on the same folder and engine.
  void restart() {
    app->shutdown();
    app.reset();
    bootApp();
  }
};

// The deck picture read back, sampled bilinearly at a place in deck pixels.
Rgba mpxSample(const std::vector<std::uint8_t>& deck, float x, float y) {
  const float fx = std::clamp(x - 0.5f, 0.f, float(kMpxW - 1)), fy = std::clamp(y - 0.5f, 0.f, float(kMpxH - 1));
  const int x0 = int(fx), y0 = int(fy), x1 = std::min(x0 + 1, kMpxW - 1), y1 = std::min(y0 + 1, kMpxH - 1);
  const float ax = fx - float(x0), ay = fy - float(y0);
  auto at = [&](int px, int py, int c) { return float(deck[std::size_t((py * kMpxW + px) * 4 + c)]); };
  float v[4];
  for (int c = 0; c < 4; ++c)
    v[c] = (at(x0, y0, c) * (1 - ax) + at(x1, y0, c) * ax) * (1 - ay) + (at(x0, y1, c) * (1 - ax) + at(x1, y1, c) * ax) * ay;
  return {v[0], v[1], v[2], v[3]};
}

TEST_F(MappingPixelsTest, OutputZeroShowsTheDeckThroughTheWarpedSlicesAndTheSetOutlivesARestart) {
  // Deck 0: the gradient, cut in at once. Output 0 is live at the deck's size.
  set("compositor/decks/0/live", 1.f);
  set("compositor/decks/0/width", float(kMpxW));
  set("compositor/decks/0/height", float(kMpxH));
  set("compositor/decks/0/layers/0/opacity", 1.f);
  set("compositor/decks/0/layers/0/blendMode", 0.f);
  set("compositor/decks/0/layers/0/content/opacity", 1.f);
  setText("compositor/decks/0/layers/0/content/plugin", "gradient.so");
  set("project/crossfadeSec", 0.f);
  set("outputs/0/live", 1.f);
  set("outputs/0/deck", 0.f);
  set("outputs/0/routing", 1.f);
  set("outputs/0/resMode", 1.f);
  set("outputs/0/width", float(kMpxW));
  set("outputs/0/height", float(kMpxH));

  // Slice A (id 1): pinned corners and a weight point; slice B (id 2): a
  // linear warp drawing one face over the corners 0, 1 and 2.
  mapping::WarpGeom a;
  a.corners = {mapping::Vec2f{10, 8}, {118, 12}, {114, 88}, {14, 82}};
  a.points.push_back({0.5f, 0.5f, 70.f, 52.f, false, 0.f, -1});
  a.ensureUniqueIds();
  mapping::WarpGeom b;
  b.corners = {mapping::Vec2f{56, 40}, {124, 44}, {122, 92}, {60, 90}};
  b.linear = true;
  b.faces.push_back({3, {-1, -2, -3, 0}, -1});
  b.ensureUniqueIds();
  const std::string geomA = mapping::formatWarpGeom(a), geomB = mapping::formatWarpGeom(b);

  LoopbackClient c(port);
  ASSERT_TRUE(c.connected());
  ASSERT_TRUE(settles("mapping/0/output", "0"));
  line(c, "set mapping/commands/mappingSlot 0");
  line(c, "set mapping/commands/mappingSetName Stage");
  line(c, "fire mapping/commands/mappingSetNew");
  ASSERT_TRUE(settles("mapping/0/activeSet", "stage"));
  line(c, "fire mapping/commands/mappingSliceAdd");
  ASSERT_TRUE(settles("mapping/0/slices/count", "2"));
  const struct {
    const char* rect;
    float cx, cy, w, h;
    const std::string* geom;
  } slices[] = {{"mapping/0/slices/0", 64, 48, 128, 96, &geomA}, {"mapping/0/slices/1", 40, 30, 48, 36, &geomB}};
  for (const auto& s : slices) {
    const std::string p = s.rect;
    line(c, "set " + p + "/fit 2");
    line(c, "set " + p + "/in/cx " + std::to_string(s.cx));
    line(c, "set " + p + "/in/cy " + std::to_string(s.cy));
    line(c, "set " + p + "/in/w " + std::to_string(s.w));
    line(c, "set " + p + "/in/h " + std::to_string(s.h));
    line(c, "set " + p + "/in/rot 0");
    line(c, "set " + p + "/geom " + *s.geom);
  }
  line(c, "set mapping/commands/mappingSliceIndex 0");
  line(c, "set mapping/commands/mappingMaskSide 1");
  line(c, "fire mapping/commands/mappingMaskAddShape");
  ASSERT_TRUE(settles("mapping/0/slices/0/outMasks/count", "1"));
  EXPECT_EQ(textOrValue("mapping/0/slices/0/geom"), geomA);
  EXPECT_EQ(textOrValue("mapping/0/canvasWidth"), std::to_string(kMpxW));
  EXPECT_EQ(textOrValue("mapping/0/canvasHeight"), std::to_string(kMpxH));
  const std::string outline = textOrValue("mapping/0/slices/0/outMasks/0/shape");
  std::vector<std::uint8_t> coverage;
  ASSERT_TRUE(mapping::rasterizeOutline(outline, kMpxW, kMpxH, false, coverage)) << outline;

  // A few frames for the picture, the slices' meshes and the mask texture.
  for (int i = 0; i < 8; ++i) frame();
  ASSERT_EQ(output0.last.width, kMpxW);
  ASSERT_EQ(output0.last.height, kMpxH);
  const std::vector<std::uint8_t> deck = readTexture(engine->framePictures().deckOutput[0]);
  const std::vector<std::uint8_t> out = readTexture(output0.last.texture);
  ASSERT_EQ(deck.size(), std::size_t(kMpxW * kMpxH * 4));
  ASSERT_EQ(out.size(), deck.size());
  expectNear(rgbaOf(&deck[std::size_t((10 * kMpxW + 20) * 4)]), {60, 70, 90, 255}, "the deck's gradient");

  const MpxSlice sa{mapping::WarpMap::compile(a), 64, 48, 128, 96}, sb{mapping::WarpMap::compile(b), 40, 30, 48, 36};
  auto deckPlace = [](const MpxSlice& s, mapping::Vec2f uv) {
    return mapping::Vec2f{s.cx + (uv.x - 0.5f) * s.w, s.cy + (uv.y - 0.5f) * s.h};
  };
  auto inside = [](std::optional<mapping::Vec2f> uv) {
    return uv && uv->x >= 0.f && uv->x <= 1.f && uv->y >= 0.f && uv->y <= 1.f;
  };
  // The region at a canvas point; slice B is drawn over slice A.
  auto regionAt = [&](float x, float y) {
    const mapping::Vec2f q{x, y};
    if (sb.map.faceAt(q) >= 0 && inside(sb.map.unmap(q))) return MpxRegion::sliceB;
    if (!inside(sa.map.unmap(q))) return MpxRegion::none;
    const int px = std::clamp(int(x), 0, kMpxW - 1), py = std::clamp(int(y), 0, kMpxH - 1);
    return coverage[std::size_t(py * kMpxW + px)] >= 128 ? MpxRegion::sliceA : MpxRegion::maskedA;
  };

  int counted[4] = {}, bad = 0;
  for (int y = 0; y < kMpxH; ++y)
    for (int x = 0; x < kMpxW; ++x) {
      const float qx = float(x) + 0.5f, qy = float(y) + 0.5f;
      const MpxRegion r = regionAt(qx, qy);
      // Pixels within two of an edge of a slice, a face or the mask are left out.
      bool edge = coverage[std::size_t(y * kMpxW + x)] % 255 != 0;
      for (int dy = -2; dy <= 2 && !edge; ++dy)
        for (int dx = -2; dx <= 2 && !edge; ++dx) edge = regionAt(qx + float(dx), qy + float(dy)) != r;
      if (edge) continue;
      Rgba want{0, 0, 0, 0};
      if (r == MpxRegion::sliceA || r == MpxRegion::sliceB) {
        const MpxSlice& s = r == MpxRegion::sliceA ? sa : sb;
        const mapping::Vec2f d = deckPlace(s, *s.map.unmap({qx, qy}));
        want = mpxSample(deck, d.x, d.y);
      }
      const Rgba got = rgbaOf(&out[std::size_t((y * kMpxW + x) * 4)]);
      ++counted[int(r)];
      const bool ok = std::abs(got.r - want.r) <= 2 && std::abs(got.g - want.g) <= 2 && std::abs(got.b - want.b) <= 2;
      if (!ok && bad++ < 6)
        ADD_FAILURE() << "pixel (" << x << ", " << y << ") region " << int(r) << ": got " << got.r << " " << got.g
                      << " " << got.b << ", want " << want.r << " " << want.g << " " << want.b;
    }
  EXPECT_EQ(bad, 0);
  for (int r = 0; r < 4; ++r) EXPECT_GT(counted[r], 100) << "region " << r;

  // Quit: the set file and the outline file are on disk; after a restart the slot reads the same.
  const std::string before = treejson::nodeJsonAt(app->tree(), paths::parse("mapping/0")).dump();
  restart();
  const std::filesystem::path sets = std::filesystem::path(config.path) / "mappings";
  EXPECT_TRUE(std::filesystem::exists(sets / "stage.json"));
  EXPECT_TRUE(std::filesystem::exists(sets / "stage.masks" / "slice1-out1.svg"));
  ASSERT_TRUE(settles("mapping/0/activeSet", "stage"));
  for (int i = 0; i < 4; ++i) frame();
  EXPECT_EQ(treejson::nodeJsonAt(app->tree(), paths::parse("mapping/0")).dump(), before);
}

}  // namespace
}  // namespace ovrak::test
