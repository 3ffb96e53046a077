#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "ovrak/Keys.h"
#include "ovrak/Log.h"
#include "ovrak/StateTree.h"
#include "ovrak/schema/Settings.h"

namespace ovrak::schema {
namespace {

const Property* settingsProp(const StateTree& t, const char* text) { return t.findProp(paths::parse(text)); }

// The lines logged since the last call.
struct LogWatch {
  std::uint64_t seen = last();
  static std::uint64_t last() {
    auto all = log::ring().since(0);
    return all.empty() ? 0 : all.back().seq;
  }
  std::vector<std::string> take() {
    std::vector<std::string> out;
    for (const auto& e : log::ring().since(seen)) {
      out.push_back(e.text);
      seen = e.seq;
    }
    return out;
  }
};

TEST(AppSettings, ServersScaleListsNamesAndKeptValues) {
  StateTree t;
  declareEngineSettings(t);
  declareAppSettings(t, "/home/me/.config/ovrak", "1.2.3");
  EXPECT_EQ(settingsProp(t, "settings/api/port")->fval, 9770.f);
  EXPECT_EQ(settingsProp(t, "settings/mcp/port")->fval, 9771.f);
  EXPECT_EQ(settingsProp(t, "settings/mcp/port")->minValue, 1024.f);
  EXPECT_EQ(settingsProp(t, "settings/api/enabled")->fval, 0.f);
  EXPECT_EQ(settingsProp(t, "settings/mcp/enabled")->fval, 0.f);
  EXPECT_TRUE(settingsProp(t, "settings/mcp/acting")->readout);
  const Property* access = settingsProp(t, "settings/remoteAccess");
  EXPECT_EQ(optionList(access->optionNames).at(std::size_t(access->fval)), "Full");
  const auto& scale = optionList(settingsProp(t, "settings/uiScale")->optionNames);
  ASSERT_EQ(scale.size(), 8u);
  EXPECT_EQ(scale[0], "Auto");
  EXPECT_EQ(scale[7], "300 %");
  const std::string names = settingsProp(t, "settings/resWireNames")->sval;
  EXPECT_EQ(names.size(), 107u);
  EXPECT_EQ(std::count(names.begin(), names.end(), '\n'), 13);
  EXPECT_EQ(names.substr(names.size() - 7), "height\n");
  EXPECT_EQ(settingsProp(t, "settings/configDir")->sval, "/home/me/.config/ovrak");
  EXPECT_TRUE(settingsProp(t, "settings/version")->transient);
  EXPECT_EQ(settingsProp(t, "project/engineFps")->fval, 60.f);
  EXPECT_EQ(optionList(settingsProp(t, "project/background")->optionNames).at(3), "crosshatch");
  EXPECT_TRUE(settingsProp(t, "project/throttle")->bindable);

  t.findProp(paths::parse("settings/lastRunVersion"))->sval = "1.2.2";
  t.findProp(paths::parse("settings/updateSkippedVersion"))->sval = "1.3.0";
  t.findProp(paths::parse("settings/pluginDirs"))->sval = "/opt/ffgl";
  declareAppSettings(t, "/other", "1.2.4");
  EXPECT_EQ(settingsProp(t, "settings/lastRunVersion")->sval, "1.2.2");
  EXPECT_FALSE(settingsProp(t, "settings/lastRunVersion")->bindable);
  EXPECT_EQ(settingsProp(t, "settings/updateSkippedVersion")->sval, "1.3.0");
  EXPECT_EQ(settingsProp(t, "settings/pluginDirs")->sval, "");
  EXPECT_EQ(settingsProp(t, "settings/version")->sval, "1.2.4");
}

TEST(Tempo, ReadoutsResetButPublishedLinkValuesStay) {
  StateTree t;
  declareTempo(t);
  EXPECT_EQ(settingsProp(t, "tempo/currentBpm")->fval, 120.f);
  EXPECT_TRUE(settingsProp(t, "tempo/currentBpm")->engineOut);
  EXPECT_EQ(settingsProp(t, "tempo/transport/barBeat")->sval, "1.1");
  for (const char* r : {"playReq", "stopReq", "contReq", "locateReq"})
    EXPECT_EQ(t.findProp(paths::parse(std::string("tempo/transport/") + r))->fval, 0.f) << r;
  EXPECT_EQ(settingsProp(t, "tempo/scale")->minValue, 0.25f);
  EXPECT_EQ(settingsProp(t, "tempo/scale")->maxValue, 4.f);
  EXPECT_EQ(settingsProp(t, "tempo/scale")->fval, 1.f);
  EXPECT_EQ(settingsProp(t, "tempo/peers")->maxValue, 64.f);
  EXPECT_TRUE(settingsProp(t, "tempo/linkActive")->readout);
  EXPECT_FALSE(settingsProp(t, "tempo/source")->transient);

  t.findProp(paths::parse("tempo/peers"))->fval = 3;
  t.findProp(paths::parse("tempo/midiBpm"))->fval = 128;
  declareTempo(t);
  EXPECT_EQ(settingsProp(t, "tempo/peers")->fval, 3.f);
  EXPECT_EQ(settingsProp(t, "tempo/midiBpm")->fval, 0.f);
}

TEST(ProjectOverride, SetClampReadAndLog) {
  StateTree t;
  declareEngineSettings(t);
  LogWatch logs;
  EXPECT_FALSE(setProjectOverride(t, 0, -1));
  EXPECT_TRUE(logs.take().empty());
  EXPECT_FALSE(hasProjectOverride(t));

  EXPECT_TRUE(setProjectOverride(t, 1000, 7.5f));
  EXPECT_EQ(settingsProp(t, "project/override/engineFps")->fval, 480.f);
  EXPECT_EQ(settingsProp(t, "project/override/crossfadeSec")->fval, 5.f);
  logs.take();
  EXPECT_TRUE(setProjectOverride(t, 120, -0.5f));
  EXPECT_EQ(settingsProp(t, "project/override/crossfadeSec")->fval, -1.f);
  EXPECT_EQ(logs.take(), std::vector<std::string>({"Project override: 120 fps, crossfade -1 s (\xE2\x88\x92" "1 = stored)"}));
  EXPECT_EQ(projectOverride(t, 0, 60), 120.f);
  EXPECT_EQ(projectOverride(t, 1, 1), 1.f);  // the stored crossfade

  EXPECT_TRUE(setProjectOverride(t, -1, 0));
  EXPECT_EQ(projectOverride(t, 1, 1), 0.f);
  EXPECT_EQ(projectOverride(t, 0, 60), 60.f);  // the stored fps
  EXPECT_TRUE(hasProjectOverride(t));
  logs.take();
  EXPECT_TRUE(setProjectOverride(t, -1, -1));
  EXPECT_EQ(logs.take(), std::vector<std::string>({"Project override cleared"}));
  EXPECT_FALSE(hasProjectOverride(t));

  // An engine fps override below 1, written by other means, is not in force.
  t.findProp(paths::parse("project/override/engineFps"))->fval = 0.5f;
  t.findProp(paths::parse("project/engineFps"))->fval = 30;
  EXPECT_EQ(projectOverride(t, 0, 60), 30.f);
  // A new declaration clears an override in force.
  setProjectOverride(t, 90, 2);
  declareEngineSettings(t);
  EXPECT_FALSE(hasProjectOverride(t));
  EXPECT_EQ(overrideSpec(7).threshold, 0.f);
  EXPECT_EQ(paths::toText(*overrideSpec(0).storedPath), "project/engineFps");
}

TEST(ProjectOverride, WithoutDeclarationsFallsBack) {
  StateTree t;
  EXPECT_EQ(projectOverride(t, 0, 60), 60.f);
  EXPECT_EQ(projectOverride(t, 1, 1.5f), 1.5f);
  EXPECT_FALSE(setProjectOverride(t, 120, 2));
  EXPECT_FALSE(hasProjectOverride(t));
}

}  // namespace
}  // namespace ovrak::schema

#include "ovrak/schema/UiLayout.h"

namespace ovrak::schema {
namespace {
TEST(UiLayout, RedeclarationResetsValuesAndWrittenRangesOnly) {
  StateTree t;
  declareUiLayout(t);
  Property* split = t.findProp(paths::parse("ui/shaderEditor/paneSplit"));
  split->fval = 0.3f;
  split->minValue = 0;
  Property* index = t.findProp(paths::parse("ui/selectionIndex"));
  index->fval = 12;
  index->maxValue = 99;  // its owner's range
  t.findProp(paths::parse("ui/workspace"))->sval = "Map";
  declareUiLayout(t);
  EXPECT_EQ(split->fval, 0.6f);
  EXPECT_EQ(split->minValue, 0.2f);
  EXPECT_EQ(split->maxValue, 0.85f);
  EXPECT_EQ(index->fval, 0.f);
  EXPECT_EQ(index->maxValue, 99.f);
  EXPECT_EQ(t.findProp(paths::parse("ui/workspace"))->sval, "Play");
  // A fired trigger keeps its count.
  t.fire(paths::parse("ui/workspaces/next"));
  const float fired = t.findProp(paths::parse("ui/workspaces/next"))->fval;
  declareUiLayout(t);
  EXPECT_EQ(t.findProp(paths::parse("ui/workspaces/next"))->fval, fired);
}
}  // namespace
}  // namespace ovrak::schema
