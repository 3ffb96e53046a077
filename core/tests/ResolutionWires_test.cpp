#include "ovrak/ResolutionWires.h"

#include <gtest/gtest.h>

#include "ovrak/StateTree.h"

namespace ovrak {
namespace {

StateNode paramsOf(std::initializer_list<std::pair<const char*, PropType>> props) {
  StateNode n;
  for (const auto& [name, type] : props) n.addProp(keys::intern(name), type);
  return n;
}

TEST(ResolutionWires, ScalarNamesMatchByNormalizedBase) {
  const StateNode n = paramsOf({{"Width", PropType::Int}, {"Height", PropType::Float}, {"Resolution X", PropType::Float}});
  const auto wires = resolveResolutionWires(n, {"width", "height"});
  ASSERT_EQ(wires.size(), 2u);
  EXPECT_EQ(wires[0].key, "Width");
  EXPECT_EQ(wires[0].axis, 0);
  EXPECT_EQ(wires[1].key, "Height");
  EXPECT_EQ(wires[1].axis, 1);

  const auto x = resolveResolutionWires(n, {"resolution_x", "--  _", "width"});
  ASSERT_EQ(x.size(), 1u);  // width found first by resolution_x; later width names skipped
  EXPECT_EQ(x[0].key, "Resolution X");
}

TEST(ResolutionWires, PairsNeedExactlyTwoNumericComponents) {
  StateNode n = paramsOf({{"Size.1", PropType::Int}, {"Size.2", PropType::Int}});
  auto wires = resolveResolutionWires(n, {"size"});
  ASSERT_EQ(wires.size(), 2u);
  EXPECT_EQ(wires[0].key, "Size.1");
  EXPECT_EQ(wires[1].key, "Size.2");
  EXPECT_EQ(wires[1].axis, 1);

  n.addProp(keys::intern("Size.3"), PropType::Int);
  EXPECT_TRUE(resolveResolutionWires(n, {"size"}).empty());
  const StateNode text = paramsOf({{"Size.1", PropType::Int}, {"Size.2", PropType::Text}});
  EXPECT_TRUE(resolveResolutionWires(text, {"size"}).empty());
  const StateNode trig = paramsOf({{"Width", PropType::Trigger}, {"Height", PropType::Text}});
  EXPECT_TRUE(resolveResolutionWires(trig, {"width", "height"}).empty());
  // A width already found stops the pair rule.
  const StateNode both = paramsOf({{"Width", PropType::Int}, {"Size.1", PropType::Int}, {"Size.2", PropType::Int}});
  wires = resolveResolutionWires(both, {"width", "size"});
  ASSERT_EQ(wires.size(), 1u);
}

TEST(ResolutionWires, LinesAndSuffixes) {
  EXPECT_EQ(splitTrimmedLines("  width \r\n\r\n\theight\n  \nsize"),
            (std::vector<std::string>{"width", "height", "size"}));
  EXPECT_EQ(splitIndexSuffix("Gain.07"), (std::pair<std::string, std::int32_t>{"Gain", 7}));
  EXPECT_EQ(splitIndexSuffix("Gain.x"), (std::pair<std::string, std::int32_t>{"Gain.x", 0}));
  EXPECT_EQ(splitIndexSuffix("Gain."), (std::pair<std::string, std::int32_t>{"Gain.", 0}));
  EXPECT_EQ(splitIndexSuffix("Gain.99999999999"), (std::pair<std::string, std::int32_t>{"Gain.99999999999", 0}));
  EXPECT_EQ(splitIndexSuffix("Gain.0"), (std::pair<std::string, std::int32_t>{"Gain", 0}));
  EXPECT_EQ(normalizeWireName("Res-X_ Size"), "resxsize");
}

}  // namespace
}  // namespace ovrak
