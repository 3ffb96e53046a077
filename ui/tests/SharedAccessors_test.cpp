// The published views the interface finds by name and type, and the texture
// pairs of its picture caches on a real GL context.
#include <gtest/gtest.h>

#include <GL/glew.h>

#include <climits>
#include <cstdint>
#include <memory>
#include <vector>

#include "GlTestContext.h"
#include "ovrak/Views.h"
#include "ovrak/ui/SharedAccessors.h"

namespace ovrak {
namespace {

// A view the lookups must not take for one of theirs.
struct SaOtherView {
  int unused = 0;
};

enum class SaPut { nothing, presets, palette, other };

void saPut(ViewTable& views, const char* name, SaPut what) {
  switch (what) {
    case SaPut::nothing:
      break;
    case SaPut::presets:
      views.put(name, std::shared_ptr<const PresetsView>(std::make_shared<PresetsView>()));
      break;
    case SaPut::palette:
      views.put(name, std::shared_ptr<const PaletteSnapshotView>(std::make_shared<PaletteSnapshotView>()));
      break;
    case SaPut::other:
      views.put(name, std::shared_ptr<const SaOtherView>(std::make_shared<SaOtherView>()));
      break;
  }
}

TEST(SharedAccessors, ViewsAreFoundOnlyUnderTheirNameWithTheirType) {
  struct Case {
    const char* name;
    SaPut what;
    bool presets;  // findPresetsView answers
    bool palette;  // findPaletteSnapshotView answers
  } cases[] = {
      {"presets", SaPut::presets, true, false},
      {"paletteSnapshot", SaPut::palette, false, true},
      {"presets", SaPut::palette, false, false},          // right name, another type
      {"paletteSnapshot", SaPut::presets, false, false},  // likewise the other way round
      {"presets", SaPut::other, false, false},
      {"presetsView", SaPut::presets, false, false},      // a longer name is another view
      {"preset", SaPut::presets, false, false},
      {"Presets", SaPut::presets, false, false},
      {"palettesnapshot", SaPut::palette, false, false},
      {"", SaPut::nothing, false, false},
  };
  for (const Case& c : cases) {
    ViewTable views;
    saPut(views, "effects", SaPut::other);  // neighbours in name order around the looked-for names
    saPut(views, "schemaDefaults", SaPut::other);
    saPut(views, c.name, c.what);
    const PresetsView* presets = findPresetsView(views);
    const PaletteSnapshotView* palette = findPaletteSnapshotView(views);
    EXPECT_EQ(presets != nullptr, c.presets) << c.name;
    EXPECT_EQ(palette != nullptr, c.palette) << c.name;
    if (presets) EXPECT_EQ(presets, views.find("presets")->view.get());
    if (palette) EXPECT_EQ(palette, views.find("paletteSnapshot")->view.get());
    EXPECT_EQ(findPresetsSlot(views, 0) != nullptr, c.presets) << c.name;
  }
}

TEST(SharedAccessors, PresetsSlotIsTheRecordOfThatSlotAndNoneOutOfRange) {
  auto made = std::make_shared<PresetsView>();
  for (int g = 0; g < PresetsView::kSources; ++g) made->sources[std::size_t(g)].page = "page " + std::to_string(g);
  ViewTable views;
  views.put("presets", std::shared_ptr<const PresetsView>(made));
  struct Case {
    int g;
    bool found;
  } cases[] = {{0, true}, {1, true}, {255, true}, {256, true}, {511, true},
               {512, false}, {-1, false}, {INT_MIN, false}, {INT_MAX, false}, {1 << 16, false}};
  for (const Case& c : cases) {
    const PresetsView::Entry* slot = findPresetsSlot(views, c.g);
    ASSERT_EQ(slot != nullptr, c.found) << c.g;
    if (!slot) continue;
    EXPECT_EQ(slot, &made->sources[std::size_t(c.g)]) << c.g;
    EXPECT_EQ(slot->page, "page " + std::to_string(c.g));
  }
}

TEST(SharedAccessors, AFreshPresetsViewIsAllLiveAndEmpty) {
  const PresetsView v;
  for (const PresetsView::Entry& e : v.sources) {
    EXPECT_TRUE(e.live);
    EXPECT_TRUE(e.page.empty() && e.plugin.empty() && e.names.empty());
  }
  EXPECT_TRUE(v.effects.empty());
  EXPECT_FLOAT_EQ(v.effects.max_load_factor(), 1.f);
  EXPECT_GE(v.effects.bucket_count(), 8u);
  EXPECT_TRUE(v.sharedWith.empty());
}

// Distinct bytes, so that a skewed, partial or flipped upload shows.
std::vector<std::uint8_t> saPixels(int w, int h, std::uint8_t seed) {
  std::vector<std::uint8_t> px(std::size_t(w * h * 4));
  for (std::size_t i = 0; i < px.size(); ++i) px[i] = std::uint8_t(seed + i * 11);
  return px;
}

TEST(SharedAccessors, TexturePairsUploadIntoOneNameAndReleaseIt) {
  OVRAK_REQUIRE_GL();
  struct Case {
    const char* name;
    const ui::TextureCallbacks& pair;
  } cases[] = {{"image", ui::imageTextureCallbacks()}, {"packed", ui::packedTextureCallbacks()}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_NE(c.pair.upload, nullptr);
    ASSERT_NE(c.pair.release, nullptr);
    const std::vector<std::uint8_t> first = saPixels(3, 2, 5);
    const std::uint32_t t = c.pair.upload(0, 3, 2, first.data());
    ASSERT_NE(t, 0u);
    int w = 0, h = 0;
    test::textureSize(t, w, h);
    EXPECT_EQ(w, 3);
    EXPECT_EQ(h, 2);
    EXPECT_EQ(test::readTexture(t), first);
    GLint filter = 0, wrap = 0;
    glBindTexture(GL_TEXTURE_2D, t);
    glGetTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, &filter);
    glGetTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, &wrap);
    glBindTexture(GL_TEXTURE_2D, 0);
    EXPECT_EQ(filter, GL_LINEAR);
    EXPECT_EQ(wrap, GL_CLAMP_TO_EDGE);
    // A new picture of another size goes into the same name.
    const std::vector<std::uint8_t> second = saPixels(5, 4, 90);
    EXPECT_EQ(c.pair.upload(t, 5, 4, second.data()), t);
    EXPECT_EQ(test::readTexture(t), second);
    GLint unpack = 0;
    glGetIntegerv(GL_UNPACK_ALIGNMENT, &unpack);
    EXPECT_EQ(unpack, 4);  // left as GL's default for whoever uploads next
    c.pair.release(t);
    EXPECT_EQ(glIsTexture(t), GL_FALSE);
    c.pair.release(0);  // nothing to free is no error
    EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
  }
}

}  // namespace
}  // namespace ovrak
