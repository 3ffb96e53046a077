#include <gtest/gtest.h>

#include "ovrak/ParamRoles.h"

namespace ovrak {
namespace {

ParameterInfo colourParam(const char* name, std::int32_t type, const char* group = "") {
  ParameterInfo p;
  p.name = name;
  p.key = keys::intern(name);
  p.type = type;
  p.group = group;
  return p;
}

TEST(RouterRoles, RulesByKeyTypeGeneratorAndName) {
  EXPECT_EQ(routerParamRole("Anything", colourParam("Host Slices", 10)), 1);
  EXPECT_EQ(routerParamRole("", colourParam("Host Slices", 100)), 1);
  EXPECT_EQ(routerParamRole("ovrak:router", colourParam("Source", 100)), 3);
  EXPECT_EQ(routerParamRole("ovrak:router-fx", colourParam("Source", 100)), 3);
  EXPECT_EQ(routerParamRole("OVxy", colourParam("Source", 100)), 0);
  EXPECT_EQ(routerParamRole("OVxy", colourParam("Palette", 100)), 2);
  EXPECT_EQ(routerParamRole("ABCD", colourParam("Palette", 100)), 0);
  EXPECT_EQ(routerParamRole("OVxy", colourParam(" Palette", 100)), 0);
  EXPECT_EQ(routerParamRole("OVxy", colourParam("Main Palette", 100)), 2);
  EXPECT_EQ(routerParamRole("OVxy", colourParam("Palette", 10)), 0);
  EXPECT_EQ(routerParamRole("", colourParam("Palette", 100)), 0);
}

TEST(ColourGroups, RedGreenBlueAndAnOptionalAlpha) {
  std::vector<ParameterInfo> p = {colourParam("Tint R", 2, "g"), colourParam("Tint G", 3, "g"), colourParam("Tint B", 4, "g")};
  auto g = colourGroupAt(p, 0);
  ASSERT_TRUE(g);
  EXPECT_EQ(g->count, 3);
  EXPECT_EQ(g->base, "Tint");
  p.push_back(colourParam("Tint A", 10, "g"));
  p.back().min = 0.f;
  p.back().max = 1.f;
  EXPECT_EQ(colourGroupAt(p, 0)->count, 4);
  p.back().max = 2.f;
  EXPECT_EQ(colourGroupAt(p, 0)->count, 3);

  std::vector<ParameterInfo> spread = {colourParam("Tint R", 2, "a"), colourParam("Tint G", 3, "b"), colourParam("Tint B", 4, "a")};
  EXPECT_FALSE(colourGroupAt(spread, 0));
  std::vector<ParameterInfo> hidden = {colourParam("Tint R", 2), colourParam("Tint G", 3), colourParam("Tint B", 4)};
  hidden[1].visible = false;
  EXPECT_FALSE(colourGroupAt(hidden, 0));
  std::vector<ParameterInfo> shortLabel = {colourParam(" R", 2), colourParam(" G", 3), colourParam(" B", 4)};
  EXPECT_FALSE(colourGroupAt(shortLabel, 0));
  EXPECT_FALSE(colourGroupAt(p, 2));  // fewer than three from the index
  // The shown label is the display name when there is one.
  std::vector<ParameterInfo> labelled = {colourParam("r", 2), colourParam("g", 3), colourParam("b", 4)};
  labelled[0].label = "Fill R";
  labelled[1].label = "Fill G";
  labelled[2].label = "Fill B";
  EXPECT_EQ(colourGroupAt(labelled, 0)->base, "Fill");
}

}  // namespace
}  // namespace ovrak
