// The workbench slot follows the shader the workbench publishes: a new file
// loads afresh, a new generation reloads in place, each outcome reported once.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "SlotFixture.h"
#include "ovrak/schema/BridgePaths.h"

namespace ovrak::engine {
namespace {

using Log = std::vector<std::string>;

struct WorkbenchFixture : test::SlotFixture {
  WorkbenchFixture() {
    bridge->onWorkbenchActivated = [this](SlotActivation a) { log.push_back("WA" + std::to_string(int(a))); };
    bridge->onWorkbenchDeactivated = [this] { log.push_back("WD"); };
    bridge->onWorkbenchFailed = [this](const std::string& e) { log.push_back("WF:" + e); };
    // An in-place reload compiles in the background and is ready the next frame.
    engine::hostMakers().shaderReload = [this](GeneratorHost& h, const IsfInfo& info) {
      auto& host = dynamic_cast<test::SlotHost&>(h);
      host.hostId = info.fileName;
      host.loadingNow = true;
      host.ready = true;
      ++reloads;
      return true;
    };
  }
  // The catalogue's workbench record for a file.
  void publish(const std::string& fileName) {
    auto info = std::make_shared<IsfInfo>();
    info->fileName = fileName;
    info->path = "/work/" + fileName;
    resolver.workbenchShader = info;
  }
  void open(const std::string& path, float generation) {
    bridgetest::setT(tree, "workbench/plugin", path);
    bridgetest::setF(tree, "workbench/generation", generation);
  }
  test::SlotHost* host() const { return dynamic_cast<test::SlotHost*>(bridge->workbench.host.get()); }
  int reloads = 0;
};

TEST_F(WorkbenchFixture, OpeningRecompilingAndSwitchingFiles) {
  bridgetest::setF(tree, bridgetest::deckText(0) + "/width", 640.f);
  bridgetest::setF(tree, bridgetest::deckText(0) + "/height", 360.f);
  slow.insert("wave.fs");
  publish("wave.fs");
  open("/shaders/wave.fs", 1.f);
  tick();
  ASSERT_NE(host(), nullptr);
  EXPECT_EQ(workbenchHosts, 1);  // made as the workbench's host
  EXPECT_EQ(bridge->workbench.width, 640);  // no view size: the active deck's
  EXPECT_EQ(bridge->plays, 1u);
  tick();
  EXPECT_TRUE(takeLog().empty());
  host()->ready = true;
  tick();
  EXPECT_EQ(takeLog(), (Log{"WA0"}));
  EXPECT_TRUE(bridge->workbenchState.forceParams);

  // The same record again under a new generation changes nothing.
  bridgetest::setF(tree, "workbench/generation", 2.f);
  tick();
  EXPECT_EQ(reloads, 0);
  // A new record of the same file reloads in place and reports kind 1.
  publish("wave.fs");
  bridgetest::setF(tree, "workbench/generation", 2.5f);
  tick();
  EXPECT_EQ(reloads, 1);
  tick();
  EXPECT_EQ(takeLog(), (Log{"WA1"}));
  EXPECT_EQ(bridge->workbenchState.loadSerial, 1u);

  // Another file: the old one goes at once; the new one loads when the
  // catalogue's record names it.
  open("C:\\shaders\\other.fs", 3.f);
  bridgetest::setF(tree, "workbench/width", 200.f);
  bridgetest::setF(tree, "workbench/height", 100.f);
  tick();
  EXPECT_EQ(takeLog(), (Log{"WD"}));
  EXPECT_EQ(host(), nullptr);
  publish("other.fs");
  tick();
  ASSERT_NE(host(), nullptr);
  EXPECT_EQ(host()->width, 200);
  tick();
  EXPECT_EQ(takeLog(), (Log{"WA0"}));
  EXPECT_EQ(bridge->workbenchState.loadSerial, 1u);  // kept across files

  // After an engine restart the open file loads afresh; the load serial stays.
  bridge->resetWorkbench();
  EXPECT_EQ(host(), nullptr);
  tick();
  tick();
  EXPECT_EQ(takeLog(), (Log{"WA0"}));
  EXPECT_EQ(bridge->workbenchState.loadSerial, 1u);

  // Closing the workbench deactivates it.
  open("", 3.f);
  tick();
  EXPECT_EQ(takeLog(), (Log{"WD"}));
}

TEST_F(WorkbenchFixture, AFailedCompileIsReportedOnceAndClearsAFirstLoad) {
  slow.insert("bad.fs");
  failsLater.insert("bad.fs");
  publish("bad.fs");
  open("/shaders/bad.fs", 1.f);
  tick();
  host()->ready = true;
  tick();
  EXPECT_EQ(takeLog(), (Log{"WF:broken bad.fs"}));
  EXPECT_EQ(host(), nullptr);
  tick();
  EXPECT_TRUE(takeLog().empty());
  EXPECT_EQ(makes["bad.fs"], 1);  // tried again only for a new generation
  bridgetest::setF(tree, "workbench/generation", 2.f);
  tick();
  EXPECT_EQ(makes["bad.fs"], 2);
}

}  // namespace
}  // namespace ovrak::engine
