#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <fstream>
#include <functional>
#include <future>
#include <memory>
#include <vector>

#include <nlohmann/json.hpp>

#include "FreePort.h"
#include "AppFixture.h"
#include "ovrak/Clock.h"
#include "ovrak/KeyCatalog.h"
#include "ovrak/SchemaPaths.h"
#include "ovrak/Services.h"
#include "ovrak/schema/Settings.h"

namespace ovrak::test {
namespace {

float valueAt(Application& a, std::string_view path, float fallback = -999.f) {
  return readFloat(a.tree(), paths::parse(path), fallback);
}

std::string appTextAt(Application& a, std::string_view path) { return readText(a.tree(), paths::parse(path)); }

using ApplicationTest = AppFixture;

// One frame of the interface's loop: ask, let the application step, adopt the
// newest snapshot and hand back the one held.
void interfaceFrame(UiBridge& bridge, const std::function<void()>& step, std::unique_ptr<UiSnapshot>& held) {
  bridge.postEdit(InterfaceMessage(UiOutboxMessage{}));
  step();
  std::unique_ptr<UiSnapshot> fresh = bridge.takeSnapshot();
  ASSERT_NE(fresh, nullptr);
  if (held) bridge.returnSnapshot(std::move(held));
  held = std::move(fresh);
}

TEST_F(ApplicationTest, FreshApplicationIsEmptyAndClosed) {
  Application& a = make();
  EXPECT_TRUE(a.uiVisible);
  EXPECT_FALSE(a.isQuitting());
  EXPECT_TRUE(a.tree().root.children.empty());
  EXPECT_TRUE(a.tree().root.props.empty());
  EXPECT_TRUE(a.services.services.empty());
  EXPECT_FALSE(a.serverOpen(0));
  EXPECT_FALSE(a.serverOpen(1));
  EXPECT_EQ(peer.handle, static_cast<BeatClockShare*>(a.midiSync()));

  const TickColumns c = a.tickColumns();
  const std::vector<std::string> stages(c.stages.begin(), c.stages.end());
  EXPECT_EQ(stages, (std::vector<std::string>{"loaders", "engine events", "inputs", "edits", "commands", "structure",
                                              "logic", "pre publish", "mirrors", "outputs", "settle", "publish",
                                              "stores", "answer", "tail", "sleep (requested)", "sleep (actual)"}));
  const std::vector<std::string> subs(c.subs.begin(), c.subs.end());
  EXPECT_EQ(subs, (std::vector<std::string>{"publish.build", "publish.handOver", "answer.tree", "answer.views",
                                            "answer.handOver", "stores.snapshot", "stores.tick"}));
  EXPECT_EQ(c.sleepRequestedColumn, 15);
  EXPECT_EQ(c.sleepActualColumn, 16);
  EXPECT_EQ(c.waitColumn, -1);
  for (int i = 0; i < kPhaseCount; ++i) EXPECT_STREQ(c.stages[std::size_t(i)], phaseNames()[std::size_t(i)]);
}

TEST(EngineStatePoolTest, TakeGivesLastPutOrBlank) {
  EngineStatePool pool;
  StateTree blank = pool.take();
  EXPECT_TRUE(blank.root.children.empty());
  StateTree marked;
  marked.ensureProp(paths::parse("a/b"), PropType::Float).fval = 3.f;
  pool.put(std::move(marked));
  pool.put(std::nullopt);
  EXPECT_EQ(pool.size(), 1u);
  StateTree back = pool.take();
  EXPECT_EQ(readFloat(back, paths::parse("a/b"), 0.f), 3.f);
  EXPECT_EQ(pool.size(), 0u);
  for (int i = 0; i < 5; ++i) pool.put(StateTree());
  EXPECT_EQ(pool.size(), EngineStatePool::kCapacity);
}

TEST_F(ApplicationTest, FirstBootOfEmptyFolderDeclaresSavesAndPublishes) {
  ::testing::internal::CaptureStdout();
  Application& a = booted();
  const std::string out = ::testing::internal::GetCapturedStdout();
  EXPECT_EQ(out.find("First start of"), std::string::npos);
  EXPECT_TRUE(std::filesystem::exists(std::filesystem::path(config.path) / "tree.json"));
  EXPECT_EQ(appTextAt(a, "settings/lastRunVersion"), "2026.11.11-beta");
  EXPECT_EQ(appTextAt(a, "ui/workspace"), "Start");
  EXPECT_EQ(a.services.services.size(), serviceCatalog().size());
  EXPECT_EQ(peer.posted, 1);
  EXPECT_EQ(a.lastEngineVersion, a.engineVersionOf(a.tree()));
  ASSERT_TRUE(a.schemaDefaults);
  EXPECT_NE(a.schemaDefaults->findProp(paths::parse("tempo/bpm")), nullptr);
  // The commands of the three sets are in the tree.
  for (const char* p : {"commands/quit", "commands/undo", "project/commands/projectOverride",
                        "project/commands/overrideEngineFps", "tempo/commands/locate", "tempo/commands/beats"})
    EXPECT_NE(a.tree().findProp(paths::parse(p)), nullptr) << p;
  EXPECT_FALSE(a.serverOpen(0));
  EXPECT_FALSE(a.serverOpen(1));
}

// The workbench section is declared with the tree: the shader editor's slot
// keeps its input and size with the machine, its plug-in only for the run.
TEST_F(ApplicationTest, WorkbenchSectionIsDeclaredAndItsSettingsSurviveARestart) {
  {
    Application& a = booted();
    EXPECT_EQ(textAt(a, "workbench/input"), "none");
    for (const char* p : {"workbench/plugin", "workbench/pluginId", "workbench/generation", "workbench/paramsFor",
                          "workbench/width", "workbench/height", "workbench/compile/ok", "workbench/compile/log",
                          "workbench/compile/serial", "workbench/error", "workbench/probe"})
      EXPECT_NE(a.tree().findProp(paths::parse(p)), nullptr) << p;
    EXPECT_NE(a.tree().findNode(paths::parse("workbench/params")), nullptr);
    step();
    UiEdit input;
    input.kind = UiEditKind::setText;
    input.path = paths::parse("workbench/input");
    input.text = "deck:2";
    postEdit(input);
    UiEdit plugin = input;
    plugin.path = paths::parse("workbench/plugin");
    plugin.text = "Plasma.fs";
    postEdit(plugin);
    postEdit(setFloat("workbench/width", 640.f));
    step();
    EXPECT_EQ(textAt(a, "workbench/plugin"), "Plasma.fs");
    a.finish();
    a.shutdown();
  }
  Application& b = booted();
  EXPECT_EQ(textAt(b, "workbench/input"), "deck:2");
  EXPECT_FLOAT_EQ(valueAt(b, "workbench/width"), 640.f);
  EXPECT_EQ(textAt(b, "workbench/plugin"), "");
}

TEST_F(ApplicationTest, FirstRunSeedPlacesInstalledPluginsOnly) {
  TempFolder plugins;
  for (const char* stem : {"ffgl-plugin-ovrak-plasma", "ffgl-plugin-ovrak-kaleido", "ffgl-plugin-ovrak-shapes"})
    std::ofstream(std::filesystem::path(plugins.path) / (std::string(stem) + ".so")) << "x";
  ApplicationOptions o;
  o.pluginDirs = {"", plugins.path};
  ::testing::internal::CaptureStdout();
  Application& a = booted(o);
  const std::string out = ::testing::internal::GetCapturedStdout();
  EXPECT_NE(out.find("First run: deck 1 \xE2\x80\x94 ffgl-plugin-ovrak-plasma.so in layer 1 "
                     "(ffgl-plugin-ovrak-kaleido.so in its effect stack), ffgl-plugin-ovrak-shapes.so in layer 3\n"),
            std::string::npos)
      << out;
  EXPECT_EQ(readText(a.tree(), schema::generatorPluginPath(0)), "ffgl-plugin-ovrak-plasma.so");
  EXPECT_EQ(readText(a.tree(), schema::generatorPluginPath(2)), "");
  EXPECT_EQ(readText(a.tree(), schema::generatorPluginPath(4)), "ffgl-plugin-ovrak-shapes.so");
  // The shapes layer drives "Size" from rhythm channel 0, so the rhythm table is written.
  const Property* size = a.tree().findProp(schema::generatorParamPath(4, "Size"));
  ASSERT_NE(size, nullptr);
  EXPECT_FLOAT_EQ(size->fval, 0.5f);
  EXPECT_FLOAT_EQ(size->bindMin, 0.30f);
  EXPECT_FLOAT_EQ(size->bindMax, 0.44f);
  EXPECT_FLOAT_EQ(valueAt(a, "rhythmbox/ch/0/frequency"), 0.25f);
  EXPECT_FLOAT_EQ(valueAt(a, "rhythmbox/ch/2/adjust"), 0.5f);
  EXPECT_FLOAT_EQ(valueAt(a, "project/background"), 1.f);
  EXPECT_FALSE(a.samplePending);
}

TEST_F(ApplicationTest, NoSeedWhenSeedingIsOff) {
  TempFolder plugins;
  std::ofstream(std::filesystem::path(plugins.path) / "ffgl-plugin-ovrak-plasma.so") << "x";
  ApplicationOptions o;
  o.pluginDirs = {plugins.path};
  o.firstRunSeed = false;
  Application& a = booted(o);
  EXPECT_EQ(readText(a.tree(), schema::generatorPluginPath(0)), "");
  EXPECT_NE(appTextAt(a, "ui/workspace"), "Start");
}

TEST_F(ApplicationTest, StepClockRateAndQuit) {
  Application& a = booted();
  StepResult r = step();
  // Nothing changed since boot and nobody is connected: the step idles.
  EXPECT_EQ(r.kind, std::uint8_t(StepKind::idle));
  EXPECT_FLOAT_EQ(r.fps, 120.f);
  EXPECT_EQ(a.dt, 0.f);
  EXPECT_EQ(a.rateWindowStart, now);
  step();
  EXPECT_NEAR(a.dt, 1.0 / 120.0, 1e-6);
  for (int i = 0; i < kPhaseCount; ++i) EXPECT_GE(row[i], 0.f);

  // A project override below 120 still gives 120; above 480 gives 480.
  a.tree().setFloat(schema::overrideEngineFpsPath(), 30.f);
  EXPECT_FLOAT_EQ(step().fps, 120.f);
  a.tree().setFloat(schema::overrideEngineFpsPath(), 600.f);
  EXPECT_FLOAT_EQ(step().fps, 480.f);
  EXPECT_FLOAT_EQ(valueAt(a, "settings/appFps"), 480.f);

  postEdit(fire("commands/quit"));
  postEdit(fire("commands/quit"));
  ::testing::internal::CaptureStdout();
  step();
  fire("commands/quit");
  a.tree().fire(paths::parse("commands/quit"));
  const std::uint64_t ticks = a.tickCount;
  const double last = a.lastNow;
  r = step();
  const std::string out = ::testing::internal::GetCapturedStdout();
  EXPECT_EQ(r.kind, std::uint8_t(StepKind::stop));
  EXPECT_FLOAT_EQ(r.fps, 60.f);
  EXPECT_EQ(a.tickCount, ticks);
  EXPECT_EQ(a.lastNow, last);
  EXPECT_EQ(intentsOf(MainIntent::quit), 1);
  EXPECT_EQ(out, "ovrak: quit commanded\n");
}

// A step that changed nothing idles: no sooner than its period, at most a
// quarter second, woken by what arrives; one that changed something is paced
// precisely and wakes the engine.
TEST_F(ApplicationTest, AStillStepIdlesAndAChangedStepIsPaced) {
  Application& a = booted();
  for (int i = 0; i < 20; ++i) step();
  const int wakes = peer.wakes;
  StepResult r = step();
  EXPECT_EQ(r.kind, std::uint8_t(StepKind::idle));
  EXPECT_FLOAT_EQ(r.fps, 120.f);
  EXPECT_DOUBLE_EQ(r.until, now + 0.25);
  EXPECT_DOUBLE_EQ(a.idleEarliest, now + 1.0 / 120.0);
  EXPECT_EQ(peer.wakes, wakes);

  postEdit(setFloat("tempo/bpm", 133.f));
  r = step();
  EXPECT_EQ(r.kind, std::uint8_t(StepKind::pace));
  EXPECT_FLOAT_EQ(r.fps, 120.f);
  EXPECT_FLOAT_EQ(valueAt(a, "tempo/bpm"), 133.f);
  EXPECT_EQ(peer.wakes, wakes + 1);

  // The rate follows the project's engine rate while still, too.
  for (int i = 0; i < 20; ++i) step();
  a.tree().setFloat(schema::overrideEngineFpsPath(), 200.f);
  step();
  for (int i = 0; i < 20; ++i) step();
  r = step();
  EXPECT_EQ(r.kind, std::uint8_t(StepKind::idle));
  EXPECT_FLOAT_EQ(r.fps, 200.f);
  EXPECT_DOUBLE_EQ(a.idleEarliest, now + 1.0 / 200.0);

  // A signal the engine's report moved is a change; the beat counter is not.
  engine::EngineFrameStats moved;
  moved.beats = 17.0;
  peer.stats = moved;
  EXPECT_EQ(step().kind, std::uint8_t(StepKind::idle));
  a.tree().ensureProp(paths::parse("lfo/out"), PropType::Float).fval = 0.f;
  step();
  SignalJournal journal;
  journal.record(PathId::fromText("lfo/out"), 0.5f, 1.0);
  moved.signals = journal.entries();
  peer.stats = moved;
  EXPECT_EQ(step().kind, std::uint8_t(StepKind::waitUntil));
  EXPECT_FLOAT_EQ(valueAt(a, "lfo/out"), 0.5f);
  EXPECT_EQ(step().kind, std::uint8_t(StepKind::idle));
}

// While a remote client is connected the application keeps its still pace:
// the client's requests and held awaits are served from the step.
TEST_F(ApplicationTest, AConnectedClientKeepsTheStillPace) {
  const int port = freeLoopbackPort();
  ApplicationOptions o;
  o.apiPort = port;
  Application& a = booted(o);
  ASSERT_TRUE(a.serverOpen(0));
  for (int i = 0; i < 3; ++i) step();
  EXPECT_EQ(step().kind, std::uint8_t(StepKind::idle));
  {
    LoopbackClient client(port);
    ASSERT_TRUE(client.connected());
    for (int i = 0; i < 3; ++i) step();  // accepted; its readouts settle
    const int wakes = peer.wakes;
    EXPECT_EQ(step().kind, std::uint8_t(StepKind::waitUntil));
    EXPECT_EQ(peer.wakes, wakes + 1);
  }
  for (int i = 0; i < 3; ++i) step();
  EXPECT_EQ(step().kind, std::uint8_t(StepKind::idle));
}

// The idle wait ends when an edit is posted and when a client knocks on a
// remote door; the bound is an hour, so only the wake can end it.
TEST_F(ApplicationTest, AnIdleWaitEndsOnAnEditOrAKnock) {
  const int port = freeLoopbackPort();
  ApplicationOptions o;
  o.apiPort = port;
  Application& a = booted(o);
  ASSERT_TRUE(a.serverOpen(0));
  struct Arrival {
    const char* what;
    std::function<void()> arrive;
  };
  std::unique_ptr<LoopbackClient> client;
  const std::vector<Arrival> arrivals = {
      {"an edit", [&] { postEdit(setFloat("tempo/bpm", 90.f)); }},
      {"a client", [&] { client = std::make_unique<LoopbackClient>(port); }},
  };
  for (const Arrival& arrival : arrivals) {
    SCOPED_TRACE(arrival.what);
    a.idleEarliest = 0.0;
    std::promise<void> returned;
    std::future<void> done = returned.get_future();
    std::thread waiter([&a, &returned] {
      a.waitIdle(secondsSinceStart() + 3600.0);
      returned.set_value();
    });
    arrival.arrive();
    const bool ended = done.wait_for(std::chrono::seconds(20)) == std::future_status::ready;
    if (!ended) a.wake();
    waiter.join();
    EXPECT_TRUE(ended);
  }
}

TEST_F(ApplicationTest, VisibilityPostsHideAndShowOnce) {
  Application& a = booted();
  const Path visible = paths::parse("ui/visible");
  a.tree().ensureProp(visible, PropType::Float).fval = 1.f;
  step();
  // The first tick also hands every output slot's settings to the main thread.
  std::size_t others = 0, outputs = 0;
  for (const MainIntent& i : bridge.takeIntents()) (i.kind == MainIntent::applyOutput ? outputs : others) += 1;
  EXPECT_EQ(others, 0u);
  EXPECT_EQ(outputs, 8u);
  a.tree().setFloat(visible, 0.4f);
  step();
  step();
  EXPECT_EQ(intentsOf(MainIntent::hideInterface), 1);
  a.tree().setFloat(visible, 0.5f);
  step();
  EXPECT_EQ(intentsOf(MainIntent::showInterface), 1);
  a.tree().setFloat(visible, 0.f);
  step();
  EXPECT_EQ(intentsOf(MainIntent::hideInterface), 1);
  // A missing property counts as visible.
  a.tree().findNode(paths::parse("ui"))->props.clear();
  step();
  EXPECT_EQ(intentsOf(MainIntent::showInterface), 1);
}

TEST_F(ApplicationTest, EditFiltersRefuseStopAndChangesChain) {
  Application& a = booted();
  const Path bpm = paths::parse("tempo/bpm");
  int secondCalls = 0;
  a.editFilters.push_back({[&](PathView p) { return PathView(bpm).size() == p.size(); },
                           [](StateTree&, const UiEdit& e) {
                             if (e.value > 500.f) return EditVerdict::refused();
                             UiEdit changed = e;
                             changed.value += 1.f;
                             return EditVerdict::replaced(changed);
                           }});
  a.editFilters.push_back({[](PathView) { return true; },
                           [&](StateTree&, const UiEdit& e) {
                             ++secondCalls;
                             UiEdit changed = e;
                             changed.value *= 2.f;
                             return EditVerdict::replaced(changed);
                           }});
  EXPECT_EQ(a.applyThroughFilters(setFloat("tempo/bpm", 600.f), false, 1), 1);
  EXPECT_EQ(secondCalls, 0);
  EXPECT_FLOAT_EQ(valueAt(a, "tempo/bpm"), 120.f);
  EXPECT_EQ(a.applyThroughFilters(setFloat("tempo/bpm", 60.f), false, 1), 3);
  EXPECT_FLOAT_EQ(valueAt(a, "tempo/bpm"), 122.f);
  EXPECT_EQ(a.editOrigin, 0);
  // Through the protocol host, the same chain applies.
  EXPECT_EQ(a.applyEdit(setFloat("tempo/bpm", 70.f)), 3);
  EXPECT_FLOAT_EQ(valueAt(a, "tempo/bpm"), 142.f);
}

TEST_F(ApplicationTest, ProtocolEditsAreUndoable) {
  Application& a = booted();
  const float start = valueAt(a, "project/background");
  const float other = start > 0.5f ? 0.f : 1.f;
  EXPECT_EQ(a.applyEdit(setFloat("project/background", other)), 0);
  EXPECT_FLOAT_EQ(valueAt(a, "project/background"), other);
  a.tree().fire(paths::parse("commands/undo"));
  step();
  EXPECT_FLOAT_EQ(valueAt(a, "project/background"), start);
}

TEST_F(ApplicationTest, InterfaceEditsAreUndoableUnlessSuppressed) {
  Application& a = booted();
  ASSERT_NE(a.tree().findProp(paths::parse("project/background")), nullptr);
  const float start = valueAt(a, "project/background");
  const float other = start > 0.5f ? 0.f : 1.f;
  postEdit(setFloat("project/background", other));
  step();
  EXPECT_FLOAT_EQ(valueAt(a, "project/background"), other);
  a.tree().fire(paths::parse("commands/undo"));
  step();
  EXPECT_FLOAT_EQ(valueAt(a, "project/background"), start);

  a.suppressUndo = true;
  postEdit(setFloat("project/background", other));
  step();
  EXPECT_FLOAT_EQ(valueAt(a, "project/background"), other);
  a.tree().fire(paths::parse("commands/undo"));
  step();
  EXPECT_FLOAT_EQ(valueAt(a, "project/background"), other);
}

TEST_F(ApplicationTest, InboxCarriesWatchListsAndSnapshotRequests) {
  Application& a = booted();
  bridge.postEdit(InterfaceMessage(std::vector<Path>{paths::parse("a/b"), paths::parse("c")}));
  bridge.postEdit(InterfaceMessage(UiOutboxMessage{}));
  EXPECT_FALSE(a.interfaceAttached);
  a.drainInterfaceInbox();
  EXPECT_EQ(a.watchedPaths.size(), 2u);
  EXPECT_TRUE(a.snapshotWanted);
  EXPECT_TRUE(a.interfaceAttached);
}

TEST_F(ApplicationTest, EngineGetsNewStateOnlyWhenItsPartChanged) {
  Application& a = booted();
  step();
  const int before = peer.posted;
  step();
  EXPECT_EQ(peer.posted, before);
  a.tree().setFloat(paths::parse("settings/uiFps"), 30.f);
  step();
  EXPECT_EQ(peer.posted, before);
  a.tree().setFloat(paths::parse("tempo/bpm"), 99.f);
  step();
  EXPECT_EQ(peer.posted, before + 1);
  ASSERT_TRUE(peer.held);
  EXPECT_FLOAT_EQ(readFloat(*peer.held, paths::parse("tempo/bpm"), 0.f), 99.f);
  EXPECT_EQ(peer.held->findNode(paths::parse("settings")), nullptr);
  StateTree empty;
  EXPECT_EQ(a.engineVersionOf(empty), 0u);
}

TEST_F(ApplicationTest, EngineReportBecomesReadouts) {
  Application& a = booted();
  engine::EngineFrameStats s;
  s.bpm = 128.f;
  s.linkPeers = 2;
  s.linkActive = true;
  s.beats = 9.5;
  s.frameMs = 23.75f;
  peer.stats = s;
  step();
  EXPECT_TRUE(a.engineReportFresh);
  // The engine's frame time is what outside readers poll: it must move without a version step.
  EXPECT_FLOAT_EQ(valueAt(a, "debug/engine/frameMs"), 23.75f);
  EXPECT_TRUE(a.interfaceAnswer.valueQueued(PathId::fromText("debug/engine/frameMs")));
  EXPECT_FLOAT_EQ(valueAt(a, "tempo/currentBpm"), 128.f);
  EXPECT_FLOAT_EQ(valueAt(a, "tempo/peers"), 2.f);
  EXPECT_FLOAT_EQ(valueAt(a, "tempo/linkActive"), 1.f);
  EXPECT_FLOAT_EQ(valueAt(a, "tempo/transport/bar"), 3.f);
  EXPECT_FLOAT_EQ(valueAt(a, "tempo/transport/beat"), 2.f);
  EXPECT_EQ(appTextAt(a, "tempo/transport/barBeat"), "3.2");
  EXPECT_TRUE(a.interfaceAnswer.valueQueued(PathId::fromText("tempo/currentBpm")));
  EXPECT_TRUE(a.interfaceAnswer.valueQueued(PathId::fromText("tempo/transport/barBeat")));
  EXPECT_FLOAT_EQ(valueAt(a, "tempo/transport/running"), 0.f);

  // The engine list: written when it changes; a shorter list leaves exactly its own entries.
  s.transportRunning = true;
  s.toxPool = {"warm 1", "warm 2", "busy"};
  peer.stats = s;
  step();
  EXPECT_FLOAT_EQ(valueAt(a, "tempo/transport/running"), 1.f);
  EXPECT_EQ(appTextAt(a, "engines/3"), "busy");
  s.toxPool = {"warm 1", "idle"};
  peer.stats = s;
  step();
  const StateNode* engines = a.tree().findNode(paths::parse("engines"));
  ASSERT_NE(engines, nullptr);
  ASSERT_EQ(engines->props.size(), 2u);
  EXPECT_EQ(appTextAt(a, "engines/1"), "warm 1");
  EXPECT_EQ(appTextAt(a, "engines/2"), "idle");
  EXPECT_TRUE(engines->props[0].second.transient);
}

TEST_F(ApplicationTest, ApplicationCommands) {
  Application& a = booted();
  // Three plays before one step count once; locate uses the fire's snapshot.
  for (int i = 0; i < 3; ++i) a.tree().fire(paths::parse("tempo/commands/play"));
  a.tree().setFloat(paths::parse("tempo/commands/beats"), 32.f);
  a.tree().fire(paths::parse("tempo/commands/locate"));
  a.tree().setFloat(paths::parse("tempo/commands/beats"), 7.f);
  step();
  EXPECT_FLOAT_EQ(valueAt(a, "tempo/transport/playReq"), 1.f);
  EXPECT_FLOAT_EQ(valueAt(a, "tempo/transport/locateBeats"), 32.f);
  EXPECT_FLOAT_EQ(valueAt(a, "tempo/transport/locateReq"), 1.f);

  a.tree().setFloat(paths::parse("project/commands/overrideEngineFps"), 1000.f);
  a.tree().fire(paths::parse("project/commands/projectOverride"));
  step();
  EXPECT_FLOAT_EQ(readFloat(a.tree(), schema::overrideEngineFpsPath(), 0.f), 480.f);

  a.tree().fire(paths::parse("commands/checkForUpdates"));
  step();
  EXPECT_EQ(intentsOf(MainIntent::checkUpdates), 1);
  EXPECT_GE(waker.wakes.load(), 1);
}

TEST_F(ApplicationTest, SelectionSignatureFollowsSelectionAndContent) {
  Application& a = booted();
  StateTree& t = a.tree();
  const auto set = [&](std::string_view path, float v) {
    t.ensureProp(paths::parse(path), PropType::Float);
    t.setFloat(paths::parse(path), v);
  };
  set("ui/selectionKind", 1);
  set("ui/selectionIndex", 7);
  EXPECT_EQ(a.selectionSignature(), 1007);
  set("ui/selectionKind", 0);
  set("ui/selectionIndex", 12);
  EXPECT_EQ(a.selectionSignature(), 12);
  t.ensureProp(schema::generationPath(12), PropType::Float);
  t.setFloat(schema::generationPath(12), 3.f);
  EXPECT_EQ(a.selectionSignature(), 12000039);
  t.setFloat(schema::generationPath(12), 4.f);
  EXPECT_EQ(a.selectionSignature(), 12000040);
  set("ui/selectionKind", 4);
  set("ui/selectionIndex", 17);
  set("ui/selectionSpan", 2);
  const Path gen = schema::effectSlotKeyPath(2, 1, keys::generation());
  t.ensureProp(gen, PropType::Float);
  t.setFloat(gen, 5.f);
  EXPECT_EQ(a.selectionSignature(), 124529373592LL);
}

TEST_F(ApplicationTest, DrivenMeansBound) {
  Application& a = booted();
  const Path bpm = paths::parse("tempo/bpm");
  EXPECT_FALSE(a.isDriven(bpm));
  EXPECT_FALSE(a.isDriven(paths::parse("no/such/prop")));
  ASSERT_TRUE(a.tree().bind(bpm, PathId::fromText("rhythmbox/ch/0/out")));
  EXPECT_TRUE(a.isDriven(bpm));
  EXPECT_EQ(a.appVersion(), "2026.11.11-beta");
  EXPECT_EQ(&a.events(), &a.bus);
}

TEST_F(ApplicationTest, InterfaceSnapshotOnlyAfterARequest) {
  Application& a = booted();
  step();
  EXPECT_EQ(bridge.takeSnapshot(), nullptr);  // headless so far: nothing built

  bridge.postEdit(InterfaceMessage(UiOutboxMessage{}));
  postEdit(setFloat("tempo/bpm", 111.f));  // queued after the request, applied in the same drain
  step();
  std::unique_ptr<UiSnapshot> first = bridge.takeSnapshot();
  ASSERT_NE(first, nullptr);
  EXPECT_FLOAT_EQ(readFloat(first->tree, paths::parse("tempo/bpm"), 0.f), 111.f);
  EXPECT_NE(first->views.get<SchemaDefaultsView>("schemaDefaults"), nullptr);
  ASSERT_NE(first->presets, nullptr);
  // One record per protocol, in the set's order.
  ASSERT_EQ(first->protocolModels.size(), 3u);
  EXPECT_EQ(first->protocolModels[2].name, "artnet");

  // A change without a request makes no snapshot.
  a.tree().setFloat(paths::parse("tempo/bpm"), 112.f);
  step();
  EXPECT_EQ(bridge.takeSnapshot(), nullptr);

  // An in-place readout reaches the next snapshot although its version did not move.
  engine::EngineFrameStats s;
  s.bpm = 140.f;
  peer.stats = s;
  bridge.returnSnapshot(std::move(first));
  bridge.postEdit(InterfaceMessage(UiOutboxMessage{}));
  step();
  std::unique_ptr<UiSnapshot> second = bridge.takeSnapshot();
  ASSERT_NE(second, nullptr);
  EXPECT_FLOAT_EQ(readFloat(second->tree, paths::parse("tempo/bpm"), 0.f), 112.f);
  EXPECT_FLOAT_EQ(readFloat(second->tree, paths::parse("tempo/currentBpm"), 0.f), 140.f);

  // Two publications the interface did not take: the mailbox holds the newer one.
  bridge.postEdit(InterfaceMessage(UiOutboxMessage{}));
  step();
  a.tree().setFloat(paths::parse("tempo/bpm"), 113.f);
  bridge.postEdit(InterfaceMessage(UiOutboxMessage{}));
  step();
  std::unique_ptr<UiSnapshot> newest = bridge.takeSnapshot();
  ASSERT_NE(newest, nullptr);
  EXPECT_FLOAT_EQ(readFloat(newest->tree, paths::parse("tempo/bpm"), 0.f), 113.f);
  EXPECT_LE(a.snapshotPool.size(), SnapshotPool::kCapacity);
}

TEST_F(ApplicationTest, AnInPlaceReadoutReachesEverySnapshotAfterIt) {
  booted();
  step();
  // The interface's loop: adopt the newest snapshot, hand back the one it held, ask again.
  std::unique_ptr<UiSnapshot> held;
  const auto frame = [&] { interfaceFrame(bridge, [&] { step(); }, held); };
  for (int i = 0; i < 3; ++i) frame();
  engine::EngineFrameStats s;
  s.bpm = 140.f;
  peer.stats = s;
  // The records take turns; each one filled after the report carries it.
  for (int i = 0; i < 4; ++i) {
    frame();
    ASSERT_NE(held, nullptr);
    EXPECT_FLOAT_EQ(readFloat(held->tree, paths::parse("tempo/currentBpm"), 0.f), 140.f) << "frame " << i;
  }
}

// Readouts written in place into the sections the interface takes whole (and
// the engine's readouts, whose sections are queued) reach every record after them.
TEST_F(ApplicationTest, InPlaceReadoutsOfWholeSectionsReachTheInterface) {
  booted();
  std::unique_ptr<UiSnapshot> held;
  const auto frame = [&] { interfaceFrame(bridge, [&] { step(); }, held); };
  engine::EngineFrameStats s;
  s.toxPool = {"warm 1", "warm 2"};  // a later list of this length is written in place
  peer.stats = s;
  for (int i = 0; i < 3; ++i) frame();

  struct Case {
    const char* name;
    std::function<void()> write;
    const char* path;
    const char* text;  // or the value below
    float value;
  };
  const Case cases[] = {
      {"history readouts", [&] { postEdit(setFloat("project/background", 0.3f)); }, "history/canUndo", nullptr, 1.f},
      {"engine list",
       [&] {
         s.toxPool = {"warm 1", "busy"};
         peer.stats = s;
       },
       "engines/2", "busy", 0.f},
      {"generator compile report",
       [&] {
         EngineEvent e;
         e.kind = kEngineCompiled;
         e.name = "wave.fs";
         e.ok = true;
         peer.events.push_back(std::move(e));
       },
       "generators/compile/filename", "wave.fs", 0.f},
      {"engine tempo readout",
       [&] {
         s.bpm = 133.f;
         peer.stats = s;
       },
       "tempo/currentBpm", nullptr, 133.f},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    c.write();
    // The records take turns: each one filled after the write carries it.
    for (int i = 0; i < 3; ++i) {
      frame();
      ASSERT_NE(held, nullptr);
      if (c.text)
        EXPECT_EQ(readText(held->tree, paths::parse(c.path)), c.text) << "frame " << i;
      else
        EXPECT_FLOAT_EQ(readFloat(held->tree, paths::parse(c.path), -1.f), c.value) << "frame " << i;
    }
  }
}

// ---- Remote access ----

bool connects(const char* ip, int port) {
  int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_port = htons(static_cast<std::uint16_t>(port));
  ::inet_pton(AF_INET, ip, &addr.sin_addr);
  const bool ok = ::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0;
  ::close(fd);
  return ok;
}

TEST_F(ApplicationTest, RemoteAccessOpensAndClosesByTheSettings) {
  Application& a = booted();
  const int port = freeLoopbackPort();
  const auto& api = paths::serverStatusKeysOf(0);
  a.tree().setFloat(api.port, static_cast<float>(port));
  a.tree().setFloat(api.enabled, 1.f);
  step();
  ASSERT_TRUE(a.serverOpen(0)) << readText(a.tree(), api.error);
  EXPECT_FLOAT_EQ(readFloat(a.tree(), api.listening, -1.f), static_cast<float>(port));
  EXPECT_TRUE(connects("127.0.0.1", port));
  step();  // the server takes the connection in its poll, after the switch
  step();
  EXPECT_FLOAT_EQ(readFloat(a.tree(), api.connected, -1.f), 1.f);

  // A new port closes and reopens in the same step.
  const int port2 = freeLoopbackPort();
  a.tree().setFloat(api.port, static_cast<float>(port2));
  step();
  EXPECT_EQ(a.serverPort(0), port2);
  EXPECT_FALSE(connects("127.0.0.1", port));
  EXPECT_TRUE(connects("127.0.0.1", port2));

  a.tree().setFloat(api.enabled, 0.f);
  step();
  EXPECT_FALSE(a.serverOpen(0));
  EXPECT_FLOAT_EQ(readFloat(a.tree(), api.listening, -1.f), 0.f);
  EXPECT_FALSE(connects("127.0.0.1", port2));
}

TEST_F(ApplicationTest, CommandLinePortForcesTheServerOnLoopbackOnly) {
  ApplicationOptions o;
  o.mcpPort = freeLoopbackPort();
  Application& a = booted(o);
  const auto& mcp = paths::serverStatusKeysOf(1);
  EXPECT_TRUE(a.serverOpen(1));
  EXPECT_FLOAT_EQ(readFloat(a.tree(), mcp.enabled, -1.f), 0.f);
  EXPECT_FLOAT_EQ(readFloat(a.tree(), mcp.commandLine, -1.f), 1.f);
  EXPECT_TRUE(connects("127.0.0.1", o.mcpPort));
  // Not reachable on another local address.
  EXPECT_FALSE(connects("127.0.0.2", o.mcpPort));
  a.tree().setFloat(paths::parse("settings/remoteAccess"), 0.f);
  step();
  EXPECT_EQ(a.mcp.access(), 0);
  a.tree().setFloat(paths::parse("settings/remoteAccess"), 2.f);
  step();
  EXPECT_EQ(a.mcp.access(), 1);
  a.finish();
  EXPECT_FALSE(a.serverOpen(1));
}

TEST_F(ApplicationTest, PortInUseReportsAnErrorAndStaysClosed) {
  const int port = freeLoopbackPort();
  int blocker = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_port = htons(static_cast<std::uint16_t>(port));
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  ASSERT_EQ(::bind(blocker, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
  ASSERT_EQ(::listen(blocker, 1), 0);
  ApplicationOptions o;
  o.apiPort = port;
  Application& a = booted(o);
  EXPECT_FALSE(a.serverOpen(0));
  EXPECT_NE(readText(a.tree(), paths::serverStatusKeysOf(0).error), "");
  EXPECT_FLOAT_EQ(readFloat(a.tree(), paths::serverStatusKeysOf(0).listening, -1.f), 0.f);
  ::close(blocker);
}

// ---- Two lifetimes ----

TEST_F(ApplicationTest, QuitSavesEverythingForTheNextBoot) {
  {
    Application& a = booted();
    step();
    postEdit(setFloat("tempo/bpm", 133.f));
    UiEdit name;
    name.kind = UiEditKind::setText;
    name.path = paths::parse("compositor/decks/0/name");
    name.text = "Main";
    postEdit(name);
    postEdit(fire("commands/quit"));
    ::testing::internal::CaptureStdout();
    step();
    EXPECT_EQ(step().kind, std::uint8_t(StepKind::stop));
    ::testing::internal::GetCapturedStdout();
    a.finish();
    a.shutdown();
  }
  ::testing::internal::CaptureStdout();
  Application& b = booted();
  const std::string out = ::testing::internal::GetCapturedStdout();
  EXPECT_FLOAT_EQ(valueAt(b, "tempo/bpm"), 133.f);
  EXPECT_EQ(appTextAt(b, "compositor/decks/0/name"), "Main");
  EXPECT_EQ(out.find("First start of"), std::string::npos) << out;
}

TEST_F(ApplicationTest, OlderVersionOpensTheStartWorkspaceAndSaves) {
  {
    Application& a = booted();
    a.tree().setText(paths::parse("settings/lastRunVersion"), "2026.01.01");
    a.tree().setText(paths::parse("ui/workspace"), "Perform");
    a.shutdown();
  }
  const auto file = std::filesystem::path(config.path) / "tree.json";
  const auto before = std::filesystem::last_write_time(file);
  std::filesystem::last_write_time(file, before - std::chrono::hours(1));
  ::testing::internal::CaptureStdout();
  Application& b = booted();
  const std::string out = ::testing::internal::GetCapturedStdout();
  EXPECT_NE(out.find("First start of 2026.11.11-beta (after 2026.01.01) \xE2\x80\x94 opening the Start workspace\n"),
            std::string::npos)
      << out;
  EXPECT_EQ(appTextAt(b, "ui/workspace"), "Start");
  EXPECT_GT(std::filesystem::last_write_time(file), before - std::chrono::hours(1));

  // Same version again: nothing printed and nothing written at boot.
  b.shutdown();
  std::filesystem::last_write_time(file, before - std::chrono::hours(2));
  ::testing::internal::CaptureStdout();
  booted();
  const std::string again = ::testing::internal::GetCapturedStdout();
  EXPECT_EQ(again.find("First start of"), std::string::npos);
  EXPECT_EQ(std::filesystem::last_write_time(file), before - std::chrono::hours(2));
}

TEST_F(ApplicationTest, BootOpensTheActiveShowOrTheOneNamedOnTheCommandLine) {
  std::string gig;
  {
    Application& a = booted();
    EXPECT_EQ(appTextAt(a, "shows/active"), "default");
    EXPECT_TRUE(std::filesystem::exists(std::filesystem::path(config.path) / "shows" / "default.json"));
    gig = a.showStore.newShow(a.tree(), "Gig Night");
    ASSERT_FALSE(gig.empty());
    ASSERT_TRUE(a.showStore.switchShow(a.tree(), "default"));
    a.shutdown();
  }
  {
    ApplicationOptions options;
    options.show = "GIG night";
    ::testing::internal::CaptureStdout();
    Application& b = booted(options);
    const std::string out = ::testing::internal::GetCapturedStdout();
    EXPECT_NE(out.find("show: " + gig + " (--show)\n"), std::string::npos) << out;
    EXPECT_EQ(appTextAt(b, "shows/active"), gig);
    b.shutdown();
  }
  ApplicationOptions options;
  options.show = "nothing like it";
  ::testing::internal::CaptureStderr();
  Application& c = booted(options);
  const std::string err = ::testing::internal::GetCapturedStderr();
  EXPECT_NE(err.find("ovrak: --show 'nothing like it': no such show \xE2\x80\x94 booting the active show\n"),
            std::string::npos)
      << err;
  EXPECT_EQ(appTextAt(c, "shows/active"), gig);
}

TEST_F(ApplicationTest, PaletteSnapshotBecomesReadoutsAndAView) {
  PaletteSnapshotMailbox mailbox;
  colourSamples = &mailbox;
  Application& a = booted();
  auto publish = [&](std::uint64_t stamp, int w, int h, std::vector<std::uint8_t> bytes) {
    PaletteSnapshotAnswer answer;
    answer.stamp = stamp;
    answer.target = "rack 0.0";
    answer.width = w;
    answer.height = h;
    answer.pixels = std::make_shared<std::vector<std::uint8_t>>(std::move(bytes));
    mailbox.put(std::move(answer));
  };
  std::vector<std::uint8_t> bytes(3 * 3 * 4, 0);
  const std::uint8_t centre[] = {255, 128, 0, 255};
  std::copy(std::begin(centre), std::end(centre), bytes.begin() + 16);
  publish(7, 3, 3, bytes);
  bridge.postEdit(InterfaceMessage(UiOutboxMessage{}));
  step();
  EXPECT_FLOAT_EQ(valueAt(a, "compositor/paletteSnapshot/width"), 3.f);
  EXPECT_FLOAT_EQ(valueAt(a, "compositor/paletteSnapshot/height"), 3.f);
  EXPECT_EQ(appTextAt(a, "compositor/paletteSnapshot/centre"), "#ff8000ff");
  EXPECT_FLOAT_EQ(valueAt(a, "compositor/paletteSnapshot/answered"), 7.f);
  std::unique_ptr<UiSnapshot> snap = bridge.takeSnapshot();
  ASSERT_NE(snap, nullptr);
  const PaletteSnapshotView* view = snap->views.get<PaletteSnapshotView>("paletteSnapshot");
  ASSERT_NE(view, nullptr);
  EXPECT_EQ(view->stamp, 7u);
  EXPECT_EQ(view->target, "rack 0.0");
  ASSERT_NE(view->pixels, nullptr);
  EXPECT_EQ(view->pixels->size(), 36u);

  // No new generation: the readouts are left alone.
  a.tree().setText(paths::parse("compositor/paletteSnapshot/centre"), "kept");
  step();
  EXPECT_EQ(appTextAt(a, "compositor/paletteSnapshot/centre"), "kept");

  // A buffer smaller than w x h x 4 still publishes its size and stamp, without a centre.
  publish(8, 4, 4, std::vector<std::uint8_t>(12, 9));
  step();
  EXPECT_FLOAT_EQ(valueAt(a, "compositor/paletteSnapshot/width"), 4.f);
  EXPECT_EQ(appTextAt(a, "compositor/paletteSnapshot/centre"), "");
  EXPECT_FLOAT_EQ(valueAt(a, "compositor/paletteSnapshot/answered"), 8.f);

  // Snapshots hand the same view on until a new answer arrives.
  auto viewOfNextSnapshot = [&]() -> std::shared_ptr<const void> {
    bridge.postEdit(InterfaceMessage(UiOutboxMessage{}));
    step();
    std::unique_ptr<UiSnapshot> next = bridge.takeSnapshot();
    const ViewTable::Entry* e = next ? next->views.find("paletteSnapshot") : nullptr;
    return e ? e->view : nullptr;
  };
  const std::shared_ptr<const void> held = viewOfNextSnapshot();
  ASSERT_NE(held, nullptr);
  EXPECT_EQ(static_cast<const PaletteSnapshotView*>(held.get())->stamp, 8u);
  EXPECT_EQ(viewOfNextSnapshot(), held);
  publish(9, 2, 2, std::vector<std::uint8_t>(16, 1));
  const std::shared_ptr<const void> fresh = viewOfNextSnapshot();
  ASSERT_NE(fresh, nullptr);
  EXPECT_NE(fresh, held);
  EXPECT_EQ(static_cast<const PaletteSnapshotView*>(fresh.get())->stamp, 9u);
}

// A node's child by name in the stored JSON form.
nlohmann::json& childIn(nlohmann::json& node, std::string_view name) {
  for (nlohmann::json& c : node["children"])
    if (c["name"] == name) return c;
  ADD_FAILURE() << "no child " << name;
  return node;
}

const nlohmann::json* propIn(const nlohmann::json& node, std::string_view name) {
  for (const nlohmann::json& p : node["props"])
    if (p["name"] == name) return &p;
  return nullptr;
}

nlohmann::json readJson(const std::filesystem::path& file) {
  std::ifstream in(file);
  return nlohmann::json::parse(in);
}

void writeJson(const std::filesystem::path& file, const nlohmann::json& doc) { std::ofstream(file) << doc.dump(1); }

TEST_F(ApplicationTest, OlderProjectResolutionMovesOntoDecksAndShowsAtBoot) {
  {
    Application& a = booted();
    a.shutdown();
  }
  // An older build kept one project-wide resolution and a deck that followed it.
  const auto treeFile = std::filesystem::path(config.path) / "tree.json";
  const auto showFile = std::filesystem::path(config.path) / "shows" / "default.json";
  nlohmann::json tree = readJson(treeFile);
  nlohmann::json& project = childIn(tree["root"], "project");
  project["props"].push_back({{"name", "width"}, {"type", "float"}, {"fval", 1024.0}});
  project["props"].push_back({{"name", "height"}, {"type", "float"}, {"fval", 576.0}});
  nlohmann::json& library = childIn(childIn(tree["root"], "ui"), "library");
  library["props"].push_back({{"name", "tech"}, {"type", "float"}, {"fval", 2.0}});
  writeJson(treeFile, tree);
  nlohmann::json show = readJson(showFile);
  nlohmann::json& deck0 = childIn(childIn(childIn(show["root"], "compositor"), "decks"), "0");
  deck0["props"].push_back({{"name", "resMode"}, {"type", "float"}, {"fval", 0.0}});
  writeJson(showFile, show);

  ::testing::internal::CaptureStdout();
  Application& b = booted();
  const std::string out = ::testing::internal::GetCapturedStdout();
  EXPECT_NE(out.find("Migrated the project resolution 1024x576 onto the decks and outputs that followed it\n"),
            std::string::npos)
      << out;
  EXPECT_NE(out.find("ShowStore: migrated show"), std::string::npos) << out;
  EXPECT_FLOAT_EQ(valueAt(b, "compositor/decks/0/width"), 1024.f);
  EXPECT_FLOAT_EQ(valueAt(b, "compositor/decks/0/height"), 576.f);

  // Both files were rewritten in the new form: a later boot has nothing to migrate.
  nlohmann::json again = readJson(showFile);
  nlohmann::json& deckAgain = childIn(childIn(childIn(again["root"], "compositor"), "decks"), "0");
  EXPECT_EQ(propIn(deckAgain, "resMode"), nullptr);
  nlohmann::json treeAgain = readJson(treeFile);
  EXPECT_EQ(propIn(childIn(treeAgain["root"], "project"), "width"), nullptr);
  EXPECT_EQ(propIn(childIn(childIn(treeAgain["root"], "ui"), "library"), "tech"), nullptr);
  b.shutdown();
  ::testing::internal::CaptureStdout();
  booted();
  EXPECT_EQ(::testing::internal::GetCapturedStdout().find("Migrated"), std::string::npos);
}

}  // namespace
}  // namespace ovrak::test
