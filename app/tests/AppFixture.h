#pragma once
// An Application on a temporary configuration folder with a fake engine peer
// and a counting waker; steps are driven by hand.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "ovrak/Dirs.h"
#include "ovrak/Entities.h"
#include "ovrak/app/Application.h"
#include "ovrak/PaletteSnapshotMailbox.h"
#include "ovrak/app/Platform.h"
#include "ovrak/app/UiBridge.h"
#include "ovrak/engine/Engine.h"

namespace ovrak::test {

// A text property of the application's tree, or "<missing>".
inline std::string textAt(Application& a, std::string_view path) {
  const Property* p = a.tree().findProp(paths::parse(path));
  return p ? p->sval : std::string("<missing>");
}

class FakePeer final : public engine::EnginePeer {
 public:
  std::optional<StateTree> postSnapshot(StateTree tree) override {
    ++posted;
    std::optional<StateTree> old = std::move(held);
    held = std::move(tree);
    return old;
  }
  std::optional<StateTree> takeAnswer() override { return std::nullopt; }
  std::optional<engine::EngineFrameStats> takeStats() override {
    std::optional<engine::EngineFrameStats> s = std::move(stats);
    stats.reset();
    return s;
  }
  std::vector<EngineEvent> takeEvents() override { return std::exchange(events, {}); }
  std::uint64_t eventCount() override { return 0; }
  void setHandle(BeatClockShare* share) override { handle = share; }
  void wake() override { ++wakes; }

  int posted = 0;
  int wakes = 0;
  std::optional<StateTree> held;
  std::optional<engine::EngineFrameStats> stats;
  std::vector<EngineEvent> events;
  BeatClockShare* handle = nullptr;
};

class CountingWaker final : public Waker {
 public:
  void wake() override { ++wakes; }
  std::atomic<int> wakes{0};
};

// A fresh temporary folder, removed with the object.
struct TempFolder {
  TempFolder() {
    std::string pattern = (std::filesystem::temp_directory_path() / "ovrak-app-XXXXXX").string();
    path = ::mkdtemp(pattern.data()) ? pattern : std::string();
  }
  ~TempFolder() {
    std::error_code ec;
    std::filesystem::remove_all(path, ec);
  }
  std::string path;
};

class AppFixture : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_FALSE(config.path.empty());
    dirs::setConfigDir(config.path);
  }
  void TearDown() override {
    app.reset();
    dirs::setConfigDir({});
  }

  Application& make(ApplicationOptions options = {}) {
    app.reset();
    ApplicationWiring w;
    w.entities = &entities;
    w.engine = &peer;
    w.bridge = &bridge;
    w.waker = &waker;
    w.colourSamples = colourSamples;
    w.lookRequests = lookRequests;
    w.generators = generators;
    app = std::make_unique<Application>(w, options);
    return *app;
  }

  Application& booted(ApplicationOptions options = {}) {
    Application& a = make(std::move(options));
    EXPECT_TRUE(a.boot(0.5));
    return a;
  }

  StepResult step() {
    now += 1.0 / 120.0;
    StepContext ctx;
    ctx.now = now;
    ctx.row = row;
    return app->step(ctx);
  }

  void postEdit(UiEdit edit) { bridge.postEdit(InterfaceMessage(std::move(edit))); }
  static UiEdit setFloat(std::string_view path, float v) {
    UiEdit e;
    e.kind = UiEditKind::setFloat;
    e.path = paths::parse(path);
    e.value = v;
    return e;
  }
  static UiEdit fire(std::string_view path) {
    UiEdit e;
    e.kind = UiEditKind::fire;
    e.path = paths::parse(path);
    return e;
  }
  int intentsOf(int kind) {
    int n = 0;
    for (const MainIntent& i : bridge.takeIntents()) n += i.kind == kind;
    return n;
  }

  TempFolder config;
  EntityRegistry entities;
  FakePeer peer;
  CountingWaker waker;
  UiBridge bridge;
  PaletteSnapshotMailbox* colourSamples = nullptr;  // set before make() to wire one
  mcp::LookSlot* lookRequests = nullptr;             // set before make() to wire one
  GeneratorResolver* generators = nullptr;           // set before make() to wire one
  std::unique_ptr<Application> app;
  double now = 1.0;
  float row[20] = {};
};

}  // namespace ovrak::test
