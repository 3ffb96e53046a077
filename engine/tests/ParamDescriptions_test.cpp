#include "ovrak/engine/ParamDescriptions.h"

#include <gtest/gtest.h>

#include "ovrak/ParamRoles.h"

namespace ovrak::engine {
namespace {

ParameterInfo param(const char* name, std::int32_t type) {
  ParameterInfo p;
  p.name = name;
  p.key = keys::intern(name);
  p.type = type;
  p.value = 0.7f;
  p.text = "hello";
  p.min = -1.f;
  p.max = 3.f;
  return p;
}

TEST(ParamSpec, KindsFlagsAndValues) {
  EXPECT_EQ(paramKindOf(0), 2);
  EXPECT_EQ(paramKindOf(1), 5);
  EXPECT_EQ(paramKindOf(11), 3);
  EXPECT_EQ(paramKindOf(13), 1);
  EXPECT_EQ(paramKindOf(14), 4);
  EXPECT_EQ(paramKindOf(100), 4);
  EXPECT_EQ(paramKindOf(10), 0);

  const Property f = paramSpecOf(param("Gain", 10));
  EXPECT_EQ(f.type, PropType::Float);
  EXPECT_FLOAT_EQ(f.fval, 0.7f);
  EXPECT_FLOAT_EQ(f.minValue, -1.f);
  EXPECT_TRUE(f.bindable);
  EXPECT_FALSE(f.transient);

  const Property trig = paramSpecOf(param("Go", 1));
  EXPECT_EQ(trig.type, PropType::Trigger);
  EXPECT_TRUE(trig.transient);
  EXPECT_TRUE(trig.bindable);
  EXPECT_FLOAT_EQ(trig.fval, 0.f);

  // Never classified: found by its key alone, transient, still bindable.
  const Property slices = paramSpecOf(param("Host Slices", 10));
  EXPECT_TRUE(slices.transient);
  EXPECT_TRUE(slices.bindable);

  ParameterInfo source = param("Source", 100);
  source.routerRole = routerParamRole("ovrak:router", source);
  const Property s = paramSpecOf(source);
  EXPECT_EQ(s.type, PropType::Text);
  EXPECT_EQ(s.sval, "hello");
  EXPECT_FALSE(s.bindable);

  ParameterInfo palette = param("Palette", 10);  // a float named like a palette
  palette.routerRole = 2;
  EXPECT_FALSE(paramSpecOf(palette).bindable);
}

}  // namespace
}  // namespace ovrak::engine
