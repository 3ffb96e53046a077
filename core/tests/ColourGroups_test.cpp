#include <gtest/gtest.h>

#include "ovrak/ParamRoles.h"

namespace ovrak {
namespace {

ParameterInfo param(const char* name, std::int32_t type, const char* group = "") {
  ParameterInfo p;
  p.name = name;
  p.key = keys::intern(name);
  p.type = type;
  p.group = group;
  return p;
}

TEST(RouterRoles, RulesByKeyTypeGeneratorAndName) {
  EXPECT_EQ(routerParamRole("Anything", param("Host Slices", 10)), 1);
  EXPECT_EQ(routerParamRole("", param("Host Slices", 100)), 1);
  EXPECT_EQ(routerParamRole("ovrak:router", param("Source", 100)), 3);
  EXPECT_EQ(routerParamRole("ovrak:router-fx", param("Source", 100)), 3);
  EXPECT_EQ(routerParamRole("OVxy", param("Source", 100)), 0);
  EXPECT_EQ(routerParamRole("OVxy", param("Palette", 100)), 2);
  EXPECT_EQ(routerParamRole("ABCD", param("Palette", 100)), 0);
  EXPECT_EQ(routerParamRole("OVxy", param(" Palette", 100)), 0);
  EXPECT_EQ(routerParamRole("OVxy", param("Main Palette", 100)), 2);
  EXPECT_EQ(routerParamRole("OVxy", param("Palette", 10)), 0);
  EXPECT_EQ(routerParamRole("", param("Palette", 100)), 0);
}

TEST(ColourGroups, RedGreenBlueAndAnOptionalAlpha) {
  std::vector<ParameterInfo> p = {param("Tint R", 2, "g"), param("Tint G", 3, "g"), param("Tint B", 4, "g")};
  auto g = colourGroupAt(p, 0);
  ASSERT_TRUE(g);
  EXPECT_EQ(g->count, 3);
  EXPECT_EQ(g->base, "Tint");
  p.push_back(param("Tint A", 10, "g"));
  p.back().min = 0.f;
  p.back().max = 1.f;
  EXPECT_EQ(colourGroupAt(p, 0)->count, 4);
  p.back().max = 2.f;
  EXPECT_EQ(colourGroupAt(p, 0)->count, 3);

  std::vector<ParameterInfo> spread = {param("Tint R", 2, "a"), param("Tint G", 3, "b"), param("Tint B", 4, "a")};
  EXPECT_FALSE(colourGroupAt(spread, 0));
  std::vector<ParameterInfo> hidden = {param("Tint R", 2), param("Tint G", 3), param("Tint B", 4)};
  hidden[1].visible = false;
  EXPECT_FALSE(colourGroupAt(hidden, 0));
  std::vector<ParameterInfo> shortLabel = {param(" R", 2), param(" G", 3), param(" B", 4)};
  EXPECT_FALSE(colourGroupAt(shortLabel, 0));
  EXPECT_FALSE(colourGroupAt(p, 2));  // fewer than three from the index
  // The shown label is the display name when there is one.
  std::vector<ParameterInfo> labelled = {param("r", 2), param("g", 3), param("b", 4)};
  labelled[0].label = "Fill R";
  labelled[1].label = "Fill G";
  labelled[2].label = "Fill B";
  EXPECT_EQ(colourGroupAt(labelled, 0)->base, "Fill");
}

}  // namespace
}  // namespace ovrak
