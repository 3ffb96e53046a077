// Weight and slant from the axes of Debian's variable Inter (fonts-inter-variable):
// the requested weight is set on the 'wght' axis and drawn as such, and an italic
// request on an upright face is met by the face's own slant, never a made-up one.
#include <gtest/gtest.h>
#include <hb-ot.h>
#include <hb.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "FontCatalog.h"
#include "TempFolder.h"
#include "TextLayout.h"

namespace ovrak::test {
namespace {

namespace fs = std::filesystem;
using zorp::text::TextLayout;
using zorp::text::TextStyle;

constexpr const char* kTvfInterFolder = "/usr/share/fonts/truetype/inter-vf/";

// A font folder of the test's own holding the given Inter files.
struct TvfFonts {
  TempFolder folder;
  std::unique_ptr<zorp::text::FontCatalog> catalog;
  int inter = -1;
  explicit TvfFonts(std::initializer_list<const char*> files) {
    for (const char* f : files) fs::copy_file(std::string(kTvfInterFolder) + f, folder.path() / f);
    catalog.reset(zorp::text::buildFontCatalogFrom({folder.path()}));
    inter = zorp::text::findFamily(*catalog, "Inter");
  }
};

// The design coordinate of `tag` on the slot's font, or NaN when the face has no such axis.
float tvfAxis(hb_font_t* font, hb_tag_t tag) {
  hb_ot_var_axis_info_t info{};
  if (!hb_ot_var_find_axis_info(hb_font_get_face(font), tag, &info)) return std::nanf("");
  unsigned n = 0;
  const float* coords = hb_font_get_var_coords_design(font, &n);
  return info.axis_index < n ? coords[info.axis_index] : info.default_value;
}

struct TvfGlyph {
  float width = 0.f;  // of the ink box, in em
  float advance = 0.f;
};

// The one glyph of `text` laid out with `style`.
TvfGlyph tvfGlyph(TextLayout& layout, const std::string& text, const TextStyle& style) {
  layout.update(text, style, {});
  if (layout.instances.size() != 1 || layout.stack().glyphs.empty()) return {};
  return {layout.instances[0].em[2], layout.stack().glyphs[0].advance};
}

TEST(TextVariableFont, TheWeightAxisTakesTheRequestedWeightExactly) {
  ASSERT_TRUE(fs::exists(std::string(kTvfInterFolder) + "Inter.var.ttf"))
      << "fonts-inter-variable is not installed (scripts/install-deps.sh)";
  TvfFonts fonts({"Inter.var.ttf"});
  ASSERT_GE(fonts.inter, 0);
  TextLayout layout;
  layout.setCatalog(fonts.catalog.get());
  TvfGlyph previous;
  for (int weight : {100, 300, 400, 500, 700, 900}) {
    const TvfGlyph h = tvfGlyph(layout, "H", TextStyle{fonts.inter, weight, false, false});
    ASSERT_EQ(layout.stack().slots.size(), 1u) << weight;
    const zorp::text::FontSlot& slot = layout.stack().slots[0];
    EXPECT_FLOAT_EQ(tvfAxis(slot.font, HB_TAG('w', 'g', 'h', 't')), float(weight));
    EXPECT_EQ(slot.embolden, 0.f) << weight;
    EXPECT_EQ(hb_font_get_synthetic_slant(slot.font), 0.f) << weight;
    // The outline follows the axis: every step up is a wider, heavier H.
    EXPECT_GT(h.width, previous.width) << weight;
    EXPECT_GT(h.advance, previous.advance) << weight;
    previous = h;
  }
}

TEST(TextVariableFont, ItalicComesFromTheFacesOwnSlant) {
  struct Case {
    const char* label;
    std::initializer_list<const char*> files;
  } cases[] = {
      // One file whose slant is an axis: the axis is turned to its slanted end.
      {"axis", {"Inter.var.ttf"}},
      // Upright and italic files of one family: the italic face is chosen, the weight still from its axis.
      {"faces", {"Inter-roman.var.ttf", "Inter-italic.var.ttf"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    TvfFonts fonts(c.files);
    ASSERT_GE(fonts.inter, 0);
    // Every file is one face of the one family, whatever instances it names.
    EXPECT_EQ(fonts.catalog->families[std::size_t(fonts.inter)].faces.size(), c.files.size());
    TextLayout layout;
    layout.setCatalog(fonts.catalog.get());
    const TvfGlyph upright = tvfGlyph(layout, "l", TextStyle{fonts.inter, 600, false, false});
    hb_face_t* uprightFace = hb_font_get_face(layout.stack().slots[0].font);
    const TvfGlyph italic = tvfGlyph(layout, "l", TextStyle{fonts.inter, 600, true, false});
    ASSERT_EQ(layout.stack().slots.size(), 1u);
    hb_font_t* font = layout.stack().slots[0].font;
    EXPECT_EQ(hb_font_get_synthetic_slant(font), 0.f);
    EXPECT_FLOAT_EQ(tvfAxis(font, HB_TAG('w', 'g', 'h', 't')), 600.f);
    EXPECT_EQ(layout.stack().slots[0].embolden, 0.f);
    if (c.files.size() == 1) {
      hb_ot_var_axis_info_t slnt{};
      ASSERT_TRUE(hb_ot_var_find_axis_info(hb_font_get_face(font), HB_TAG('s', 'l', 'n', 't'), &slnt));
      EXPECT_FLOAT_EQ(tvfAxis(font, HB_TAG('s', 'l', 'n', 't')), slnt.min_value);
    } else {
      EXPECT_NE(hb_font_get_face(font), uprightFace);
    }
    // A slanted stem leans: its ink box is wider than the upright one.
    EXPECT_GT(italic.width, upright.width * 1.5f);
  }
}

}  // namespace
}  // namespace ovrak::test
