#include <gtest/gtest.h>

#include <string>

#include "ovrak/ListSchemas.h"
#include "ovrak/StateTree.h"
#include "ovrak/mapping/MappingSchema.h"
#include "ovrak/persistence/PathRemap.h"

namespace ovrak::mapping {
namespace {

const Property* mscProp(const StateTree& tree, const std::string& path) { return tree.findProp(paths::parse(path)); }

TEST(MappingSchema, DeclarationResetsValuesToTheirDefaults) {
  StateTree tree;
  declareSchema(tree);
  tree.setFloat(paths::parse("mapping/5/output"), 3.f);
  tree.setFloat(paths::parse("mapping/5/slices/count"), 4.f);
  tree.setText(paths::parse("mapping/feed"), "x");
  declareSchema(tree);
  const std::pair<const char*, float> values[] = {
      {"mapping/5/output", -2.f},        {"mapping/5/canvasWidth", 1920.f}, {"mapping/5/canvasHeight", 1080.f},
      {"mapping/5/underlayDeck", -1.f},  {"mapping/5/cursorX", 0.5f},       {"mapping/5/pxPerMetre", 100.f},
      {"mapping/5/slices/count", 0.f},   {"mapping/5/fixtures/count", 0.f}, {"mapping/5/groups/count", 0.f},
      {"ui/mapping/whiteSlices", 0.f},
  };
  for (const auto& [path, want] : values) {
    const Property* p = mscProp(tree, path);
    ASSERT_TRUE(p) << path;
    EXPECT_EQ(p->fval, want) << path;
  }
  EXPECT_EQ(mscProp(tree, "mapping/feed")->sval, "");
  EXPECT_TRUE(mscProp(tree, "mapping/feed")->transient);
  EXPECT_EQ(mscProp(tree, "mapping/5/slices/count")->maxValue, 256.f);
}

TEST(MappingSchema, NewItemsTakeTheirShapes) {
  StateTree tree;
  declareSchema(tree);
  ListRef(tree, paths::parse("mapping/0/slices")).grow(1);
  ListRef(tree, paths::parse("mapping/0/slices/0/inMasks")).grow(1);
  ListRef(tree, paths::parse("mapping/0/slices/0/outMasks")).grow(1);
  ListRef(tree, paths::parse("mapping/0/fixtures")).grow(1);
  ListRef(tree, paths::parse("mapping/0/fixtures/0/inMasks")).grow(1);
  struct Want {
    const char* path;
    float value;
    bool bindable;
  };
  const Want wants[] = {
      {"mapping/0/slices/0/fit", 2.f, false},         {"mapping/0/slices/0/enabled", 1.f, true},
      {"mapping/0/slices/0/opacity", 1.f, true},      {"mapping/0/slices/0/in/rot", 0.f, false},
      {"mapping/0/fixtures/0/fit", 0.f, false},       {"mapping/0/fixtures/0/sample", 2.f, false},
      {"mapping/0/fixtures/0/uv/w", 1.f, false},      {"mapping/0/slices/0/inMasks/0/rectW", 1.f, false},
      {"mapping/0/slices/0/outMasks/0/opacity", 1.f, true},
  };
  for (const Want& w : wants) {
    const Property* p = mscProp(tree, w.path);
    ASSERT_TRUE(p) << w.path;
    EXPECT_EQ(p->fval, w.value) << w.path;
    EXPECT_EQ(p->bindable, w.bindable) << w.path;
  }
  EXPECT_EQ(mscProp(tree, "mapping/0/slices/0/inMasks/0/groups")->sval, "1");
  EXPECT_EQ(mscProp(tree, "mapping/0/fixtures/0/inMasks/0/groups")->sval, "1");
  EXPECT_EQ(mscProp(tree, "mapping/0/slices/0/outMasks/0/groups"), nullptr);
  EXPECT_EQ(mscProp(tree, "mapping/0/fixtures/0/inMasks/0/rectX"), nullptr);
  EXPECT_EQ(mscProp(tree, "mapping/0/slices/0/inMasks/count")->maxValue, 6.f);
  EXPECT_EQ(mscProp(tree, "mapping/0/fixtures/0/inMasks/count")->maxValue, 2.f);
}

TEST(MappingSchema, OlderCountPathsResolve) {
  StateTree tree;
  declareSchema(tree);
  EXPECT_EQ(pathAliases::resolve("mapping/3/numSlices"), "mapping/3/slices/count");
  EXPECT_EQ(pathAliases::resolve("mapping/3/fixtures/2/numInMasks"), "mapping/3/fixtures/2/inMasks/count");
  EXPECT_EQ(pathAliases::resolve("mapping/1/slices/4/numOutMasks"), "mapping/1/slices/4/outMasks/count");
  EXPECT_FALSE(pathAliases::resolve("mapping/x/numSlices"));
}

}  // namespace
}  // namespace ovrak::mapping
