#include <gtest/gtest.h>

#include "ovrak/Keys.h"
#include "ovrak/StateTree.h"
#include "ovrak/schema/OutputConfig.h"
#include "ovrak/schema/Sections.h"

namespace ovrak::schema {
namespace {

bool all(int) { return true; }
bool noNdi(int kind) { return kind != 4; }

void set(StateTree& t, const char* path, float v) { t.ensureProp(paths::parse(path), PropType::Float).fval = v; }

TEST(OutputConfig, ReadsClampsAndDefaults) {
  StateTree t;
  // Output 0 without a live flag keeps its kind; output 1 without one is off.
  set(t, "outputs/0/kind", 7);
  set(t, "outputs/1/kind", 1);
  set(t, "outputs/2/live", 1);
  set(t, "outputs/2/kind", -2);
  set(t, "outputs/2/display", -3);
  set(t, "outputs/3/live", 1);
  set(t, "outputs/3/kind", 2.5f);
  set(t, "outputs/3/mode", 9);
  set(t, "outputs/3/scaling", 3.4f);
  set(t, "outputs/3/filter", 5);
  set(t, "outputs/3/pacing", -1);
  set(t, "outputs/3/tap", 2);
  set(t, "outputs/3/vsync", 0.4f);
  set(t, "outputs/3/display", 2.5f);
  t.ensureProp(paths::parse("outputs/3/serverName"), PropType::Text).sval = "Main";

  EXPECT_EQ(outputConfig(t, 0, all).kind, 4);
  EXPECT_EQ(outputConfig(t, 1, all).kind, 0);
  const OutputConfig c2 = outputConfig(t, 2, all);
  EXPECT_EQ(c2.kind, 0);
  EXPECT_EQ(c2.display, 0);
  EXPECT_EQ(c2.mode, 1);
  EXPECT_TRUE(c2.vsync);
  EXPECT_EQ(c2.serverName, "Ovrak");
  const OutputConfig c3 = outputConfig(t, 3, all);
  EXPECT_EQ(c3.kind, 3);
  EXPECT_EQ(c3.mode, 2);
  EXPECT_EQ(c3.scaling, 3);
  EXPECT_EQ(c3.filter, 1);
  EXPECT_EQ(c3.pacing, 0);
  EXPECT_EQ(c3.tap, 0);
  EXPECT_FALSE(c3.vsync);
  EXPECT_EQ(c3.display, 3);
  EXPECT_EQ(c3.serverName, "Main");
  // Unsupported kinds and a null question turn the output off.
  EXPECT_EQ(outputConfig(t, 0, noNdi).kind, 0);
  EXPECT_EQ(outputConfig(t, 3, noNdi).kind, 3);
  EXPECT_EQ(outputConfig(t, 3, nullptr).kind, 0);
}

TEST(OutputConfig, DeclaredOutputsGiveTheDefaults) {
  StateTree t;
  declareOutputs(t);
  const auto all8 = outputConfigs(t, all);
  for (const auto& c : all8) EXPECT_EQ(c, OutputConfig{});
}

TEST(OutputConfig, OnlyTheFirstVsyncWindowKeepsVsync) {
  StateTree t;
  declareOutputs(t);
  for (const char* o : {"2", "5"}) {
    set(t, (std::string("outputs/") + o + "/live").c_str(), 1);
    set(t, (std::string("outputs/") + o + "/kind").c_str(), 1);
  }
  auto c = outputConfigs(t, all);
  EXPECT_TRUE(c[2].vsync);
  EXPECT_FALSE(c[5].vsync);
  set(t, "outputs/2/vsync", 0);
  c = outputConfigs(t, all);
  EXPECT_FALSE(c[2].vsync);
  EXPECT_TRUE(c[5].vsync);
  // Other kinds keep their flag.
  EXPECT_TRUE(c[0].vsync);
}

TEST(OutputConfig, ChangesListOnlyTheSlotsThatDiffer) {
  StateTree t;
  declareOutputs(t);
  OutputConfigCache cache;
  auto first = outputChanges(outputConfigs(t, all), cache);
  ASSERT_EQ(first.size(), 8u);
  EXPECT_EQ(first[7].slot, 7);
  EXPECT_TRUE(outputChanges(outputConfigs(t, all), cache).empty());
  t.findProp(paths::parse("outputs/3/serverName"))->sval = "Side";
  const auto changed = outputChanges(outputConfigs(t, all), cache);
  ASSERT_EQ(changed.size(), 1u);
  EXPECT_EQ(changed[0].slot, 3);
  EXPECT_EQ(changed[0].config.serverName, "Side");
  EXPECT_TRUE(outputChanges(outputConfigs(t, all), cache).empty());
}

}  // namespace
}  // namespace ovrak::schema
