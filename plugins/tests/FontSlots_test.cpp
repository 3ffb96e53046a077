// Which face of a family a font slot opens for a weight and an italic request, and
// the fallback cache, on Debian's DejaVu files in folders of the test's own (the
// folders are walked in order, so the test knows which face is listed first).
#include <gtest/gtest.h>
#include <hb.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "FontCatalog.h"
#include "FontStack.h"
#include "TempFolder.h"

namespace ovrak::test {
namespace {

namespace fs = std::filesystem;
using zorp::text::FontCatalog;
using zorp::text::FontStack;

constexpr const char* kFstDejaVu = "/usr/share/fonts/truetype/dejavu/";

// One folder per file, walked in the given order: faces are listed in that order.
struct FstFonts {
  TempFolder root;
  std::vector<std::string> paths;
  std::unique_ptr<FontCatalog> catalog;
  explicit FstFonts(std::initializer_list<const char*> files) {
    std::vector<fs::path> folders;
    for (const char* f : files) {
      folders.push_back(root.path() / std::to_string(folders.size()));
      fs::create_directories(folders.back());
      paths.push_back((folders.back() / f).string());
      fs::copy_file(std::string(kFstDejaVu) + f, paths.back());
    }
    catalog.reset(zorp::text::buildFontCatalogFrom(folders));
  }
};

struct FstPick {
  int file = -1;  // index into the given files of the face the slot opened
  float slant = 0.f;
  bool opened = false;
};

FstPick fstOpen(FstFonts& fonts, const char* family, int weight, bool italic) {
  FontStack stack;
  stack.catalog = fonts.catalog.get();
  stack.weight = weight;
  stack.italic = italic;
  FstPick pick;
  zorp::text::FontSlot slot;
  pick.opened = stack.openSlot(zorp::text::findFamily(*fonts.catalog, family), slot);
  if (!pick.opened) return pick;
  stack.slots.push_back(slot);  // the stack destroys the font
  pick.slant = hb_font_get_synthetic_slant(slot.font);
  for (std::size_t i = 0; i < fonts.paths.size(); ++i) {
    const zorp::text::FaceInfo* info = stack.faceInfo({fonts.paths[i], 0});
    if (info && info->face == hb_font_get_face(slot.font)) pick.file = int(i);
  }
  return pick;
}

TEST(FontSlots, TheFaceChoiceHonoursUprightAndItalicAndKeepsTheFirstOfEqualFaces) {
  // The oblique face is listed before the upright one of the same weight.
  FstFonts sans({"DejaVuSans-Oblique.ttf", "DejaVuSans.ttf", "DejaVuSans-Bold.ttf"});
  FstFonts serif({"DejaVuSerif.ttf"});
  FstFonts twins({"DejaVuSans.ttf", "DejaVuSans.ttf"});
  struct Row {
    const char* label;
    FstFonts* fonts;
    const char* family;
    int weight;
    bool italic;
    int file;
    float slant;
  } rows[] = {
      {"upright never takes the oblique", &sans, "DejaVu Sans", 400, false, 1, 0.f},
      {"italic takes the oblique as it is", &sans, "DejaVu Sans", 400, true, 0, 0.f},
      {"bold italic: the oblique is nearer than a slanted bold", &sans, "DejaVu Sans", 700, true, 0, 0.f},
      {"upright only: slanted by 0.2", &serif, "DejaVu Serif", 400, true, 0, 0.2f},
      {"equal faces: the first listed", &twins, "DejaVu Sans", 400, false, 0, 0.f},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.label);
    const FstPick pick = fstOpen(*r.fonts, r.family, r.weight, r.italic);
    ASSERT_TRUE(pick.opened);
    EXPECT_EQ(pick.file, r.file);
    EXPECT_FLOAT_EQ(pick.slant, r.slant);
  }
  EXPECT_FALSE(fstOpen(sans, "No Such Family", 400, false).opened);
}

TEST(FontSlots, ACharacterNoFontHasStaysOnSlotZeroAndIsAskedOnce) {
  FstFonts fonts({"DejaVuSerif.ttf", "DejaVuSans.ttf"});
  FontStack stack;
  stack.catalog = fonts.catalog.get();
  zorp::text::FontSlot slot;
  ASSERT_TRUE(stack.openSlot(zorp::text::findFamily(*fonts.catalog, "DejaVu Serif"), slot));
  stack.slots.push_back(slot);
  EXPECT_EQ(stack.fallbackSlot(0x10FFFD), 0);
  EXPECT_EQ(stack.codePointSlot.count(0x10FFFD), 1u);
  // Arabic is in Sans only: a second slot, then found there without asking the catalog.
  EXPECT_EQ(stack.fallbackSlot(0x0627), 1);
  EXPECT_EQ(stack.fallbackSlot(0x0628), 1);
  EXPECT_EQ(stack.slots.size(), 2u);
}

}  // namespace
}  // namespace ovrak::test
