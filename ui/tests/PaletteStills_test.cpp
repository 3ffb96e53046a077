// The palette stills of the deck windows: requests written through the tree
// copy, answers read from the published "paletteSnapshot" view, and the
// still's upload into the window's texture on a real GL context.
#include <gtest/gtest.h>

#include <GL/glew.h>

#include <cstdint>
#include <memory>
#include <string>
#include <variant>
#include <vector>

#include "GlTestContext.h"
#include "ovrak/SchemaPaths.h"
#include "ovrak/UiTree.h"
#include "ovrak/Views.h"
#include "ovrak/schema/DeckDeclare.h"
#include "ovrak/ui/PaletteRow.h"
#include "ovrak/ui/SharedAccessors.h"

namespace ovrak::ui {
namespace {

const char* const kPsStamp = "compositor/paletteSnapshot/stamp";
const char* const kPsTarget = "compositor/paletteSnapshot/target";
const char* const kPsLayer = "compositor/decks/0/layers/2/palette";

struct PsTree {
  PsTree() { schema::declareCompositor(tree); }
  StateTree tree;
  UiOutbox outbox;
  UiTree ui{tree, outbox};
};

// The recorded writes as "path=value" texts in push order.
std::vector<std::string> psWrites(const UiOutbox& outbox) {
  std::vector<std::string> out;
  for (const UiOutbox::Entry& e : outbox.entries())
    if (const UiEdit* edit = std::get_if<UiEdit>(&e)) {
      std::string line = paths::toText(edit->path) + "=";
      if (edit->kind == UiEditKind::setText) line += edit->text;
      else line += std::to_string(long(edit->value));
      out.push_back(line);
    }
  return out;
}

TEST(PaletteStills, ARequestNamesThePlaceThenRaisesTheStamp) {
  struct Case {
    bool declared;  // the stamp exists in the tree copy
    float stamp;
    std::uint64_t token;
  } cases[] = {
      {true, 0.f, 1},  {true, 41.f, 42}, {true, 6.6f, 8},  // rounded before it is raised
      {true, 6.4f, 7}, {true, -3.f, 1},  {false, 0.f, 1},  // missing counts as none before
  };
  for (const Case& c : cases) {
    PsTree t;
    const Path stamp = paths::parse(kPsStamp);
    if (c.declared) t.tree.findProp(stamp)->fval = c.stamp;
    else t.tree.root.removeKey(stamp);
    TreePaletteStills stills(nullptr, nullptr);
    EXPECT_EQ(stills.request(t.ui, paths::parse(kPsLayer)), c.token) << c.stamp;
    std::vector<std::string> expected = {std::string(kPsTarget) + "=" + kPsLayer};
    if (c.declared) expected.push_back(std::string(kPsStamp) + "=" + std::to_string(c.token));
    EXPECT_EQ(psWrites(t.outbox), expected) << c.stamp;
    EXPECT_EQ(t.tree.findProp(paths::parse(kPsTarget))->sval, kPsLayer);
  }
}

TEST(PaletteStills, TwoRequestsInOneFrameGiveTwoTokens) {
  PsTree t;
  TreePaletteStills stills(nullptr, nullptr);
  const std::uint64_t first = stills.request(t.ui, paths::parse(kPsLayer));
  const std::uint64_t second = stills.request(t.ui, paths::parse("compositor/decks/1/master/palette"));
  EXPECT_EQ(second, first + 1);
  EXPECT_EQ(t.tree.findProp(paths::parse(kPsTarget))->sval, "compositor/decks/1/master/palette");
}

std::shared_ptr<const PaletteSnapshotView> psView(std::uint64_t stamp, const std::string& target, int w, int h,
                                                  std::size_t bytes) {
  auto v = std::make_shared<PaletteSnapshotView>();
  v->stamp = stamp;
  v->target = target;
  v->width = w;
  v->height = h;
  auto px = std::make_shared<std::vector<std::uint8_t>>(bytes);
  for (std::size_t i = 0; i < bytes; ++i) (*px)[i] = std::uint8_t(i * 3 + 1);
  v->pixels = std::move(px);
  return v;
}

TEST(PaletteStills, TheLatestStillIsThePublishedAnswerOfItsPlace) {
  ViewTable views;
  views.put("paletteSnapshot", psView(9, kPsLayer, 4, 2, 4 * 2 * 4));
  const TreePaletteStills stills(findPaletteSnapshotView(views), nullptr);
  const PaletteStill still = stills.latest();
  EXPECT_EQ(still.stamp, 9u);
  EXPECT_EQ(still.path, kPsLayer);
  EXPECT_EQ(still.width, 4);
  EXPECT_EQ(still.height, 2);
  ASSERT_NE(still.pixels, nullptr);
  EXPECT_EQ(still.pixels, findPaletteSnapshotView(views)->pixels->data());
}

TEST(PaletteStills, NoUsableAnswerGivesAnEmptyStill) {
  struct Case {
    const char* why;
    const char* name;  // the view's name; null: none published
    bool paletteType;
    int w, h;
    std::size_t bytes;
    bool pixels;  // the still carries pixels
  } cases[] = {
      {"nothing published", nullptr, true, 0, 0, 0, false},
      {"another type under the name", "paletteSnapshot", false, 4, 2, 32, false},
      {"another name", "paletteSnapshots", true, 4, 2, 32, false},
      {"an answer without a picture", "paletteSnapshot", true, 0, 0, 0, false},
      {"fewer bytes than its size", "paletteSnapshot", true, 4, 2, 31, false},
      {"a negative size", "paletteSnapshot", true, -4, 2, 32, false},
      {"more bytes than its size", "paletteSnapshot", true, 2, 2, 32, true},
  };
  for (const Case& c : cases) {
    ViewTable views;
    if (c.name && c.paletteType) views.put(c.name, psView(3, kPsLayer, c.w, c.h, c.bytes));
    if (c.name && !c.paletteType) views.put(c.name, std::shared_ptr<const PresetsView>(std::make_shared<PresetsView>()));
    const PaletteSnapshotView* view = findPaletteSnapshotView(views);
    const PaletteStill still = TreePaletteStills(view, nullptr).latest();
    EXPECT_EQ(still.pixels != nullptr, c.pixels) << c.why;
    if (!view) {
      EXPECT_EQ(still.stamp, 0u) << c.why;
      EXPECT_TRUE(still.path.empty()) << c.why;
      EXPECT_EQ(still.width, 0) << c.why;
    }
  }
}

TEST(PaletteStills, NothingToUploadLeavesTheWindowTextureAlone) {
  // Each case returns before any GL call, so no context is needed.
  const std::vector<std::uint8_t> px(16, 7);
  struct Case {
    const std::uint8_t* pixels;
    int w, h;
  } cases[] = {{nullptr, 2, 2}, {px.data(), 0, 2}, {px.data(), 2, 0}, {px.data(), -2, 2}};
  for (const Case& c : cases) {
    std::uint32_t texture = 77;
    TreePaletteStills stills(nullptr, &texture);
    EXPECT_EQ(stills.upload(c.pixels, c.w, c.h), 0u);
    EXPECT_EQ(texture, 77u);
  }
  TreePaletteStills noTexture(nullptr, nullptr);
  EXPECT_EQ(noTexture.upload(px.data(), 2, 2), 0u);
}

TEST(PaletteStills, UploadsKeepOneTextureOfTheWindow) {
  OVRAK_REQUIRE_GL();
  ViewTable views;
  views.put("paletteSnapshot", psView(5, kPsLayer, 3, 3, 3 * 3 * 4));
  std::uint32_t texture = 0;
  {
    TreePaletteStills frame1(findPaletteSnapshotView(views), &texture);
    const PaletteStill still = frame1.latest();
    const std::uint32_t t = frame1.upload(still.pixels, still.width, still.height);
    ASSERT_NE(t, 0u);
    EXPECT_EQ(texture, t);
    const std::vector<std::uint8_t> read = test::readTexture(t);
    EXPECT_EQ(read, *findPaletteSnapshotView(views)->pixels);
  }
  // A later frame's stills reuse the window's texture for the next answer.
  views.put("paletteSnapshot", psView(6, kPsLayer, 5, 1, 5 * 4));
  TreePaletteStills frame2(findPaletteSnapshotView(views), &texture);
  const std::uint32_t kept = texture;
  const PaletteStill still = frame2.latest();
  EXPECT_EQ(frame2.upload(still.pixels, still.width, still.height), kept);
  int w = 0, h = 0;
  test::textureSize(kept, w, h);
  EXPECT_EQ(w, 5);
  EXPECT_EQ(h, 1);
  EXPECT_EQ(test::readTexture(kept), *findPaletteSnapshotView(views)->pixels);
  packedTextureCallbacks().release(texture);
  EXPECT_EQ(glIsTexture(kept), GL_FALSE);
}

}  // namespace
}  // namespace ovrak::ui
