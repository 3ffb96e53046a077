// One application step of a project with all eight decks live and sixteen
// layers in each: idle (nothing changed since the last step), and with one
// interface edit (a layer's opacity) per step. The idle step is the floor the
// edit's cost stands on; both run in the same program for the ratio.
// Also the idle step with both remote doors open, with no client and with 32
// idle clients connected to each door: open connections that send nothing
// should cost the step next to nothing.
// And the idle and one-edit steps with an interface attached against the same
// steps headless, in the same run: with the interface, each step publishes the
// snapshot the interface asked for, and a stand-in interface (which draws
// nothing: its frame is ui_frame_bench's business) adopts it, hands back the
// one it held and posts its frame-done marker for the next step. The ratio of
// each pair is the price of the interface on the application's step.
// And the idle step with the three protocol stores holding 300 maps (100 per
// protocol, each assigned to a layer's value, so each store keeps bind records
// and its tick checks whether the tree's binds moved) against the same step
// with no maps: the maps should cost the idle step next to nothing.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <vector>

#include "../../bench/AllocCounter.h"
#include "../../bench/DeclaredTree.h"
#include "../tests/FreePort.h"

#include "ovrak/Dirs.h"
#include "ovrak/Entities.h"
#include "ovrak/app/Application.h"
#include "ovrak/app/Platform.h"
#include "ovrak/app/UiBridge.h"
#include "ovrak/engine/Engine.h"
#include "ovrak/protocols/ProtocolBase.h"
#include "ovrak/protocols/ProtocolSet.h"

namespace {

using namespace ovrak;

class NullPeer final : public engine::EnginePeer {
 public:
  std::optional<StateTree> postSnapshot(StateTree tree) override {
    std::optional<StateTree> old = std::move(held);
    held = std::move(tree);
    return old;
  }
  std::optional<StateTree> takeAnswer() override { return std::nullopt; }
  std::optional<engine::EngineFrameStats> takeStats() override { return std::nullopt; }
  std::vector<EngineEvent> takeEvents() override { return {}; }
  std::uint64_t eventCount() override { return 0; }
  void setHandle(BeatClockShare*) override {}
  std::optional<StateTree> held;
};

class NullWaker final : public Waker {
 public:
  void wake() override {}
};

struct Project {
  explicit Project(ApplicationOptions o = {}) {
    std::string pattern = (std::filesystem::temp_directory_path() / "ovrak-bench-XXXXXX").string();
    folder = ::mkdtemp(pattern.data()) ? pattern : std::string("ovrak-bench");
    dirs::setConfigDir(folder);
    ApplicationWiring w;
    w.entities = &entities;
    w.engine = &peer;
    w.bridge = &bridge;
    w.waker = &waker;
    o.firstRunSeed = false;
    app = std::make_unique<Application>(w, o);
    app->boot(0.0);
    for (int d = 0; d < 8; ++d) bench::declareLiveDeck(app->tree(), d);
  }
  ~Project() {
    app->shutdown();
    app.reset();
    std::error_code ec;
    std::filesystem::remove_all(folder, ec);
  }
  StepResult step() {
    now += 1.0 / 120.0;
    StepContext ctx;
    ctx.now = now;
    ctx.row = row;
    return app->step(ctx);
  }

  std::string folder;
  EntityRegistry entities;
  NullPeer peer;
  NullWaker waker;
  UiBridge bridge;
  std::unique_ptr<Application> app;
  double now = 1.0;
  float row[20] = {};
};

void BM_AppTickIdle(benchmark::State& state) {
  Project p;
  for (int i = 0; i < 200; ++i) p.step();
  for (auto _ : state) benchmark::DoNotOptimize(p.step());
}
BENCHMARK(BM_AppTickIdle)->Unit(benchmark::kMicrosecond);

void BM_AppTickOneEdit(benchmark::State& state) {
  Project p;
  for (int i = 0; i < 200; ++i) p.step();
  float v = 0.f;
  for (auto _ : state) {
    UiEdit e;
    e.kind = UiEditKind::setFloat;
    e.path = paths::parse("compositor/decks/0/layers/0/opacity");
    e.value = v = v > 0.5f ? 0.f : v + 0.01f;
    p.bridge.postEdit(InterfaceMessage(std::move(e)));
    benchmark::DoNotOptimize(p.step());
  }
}
BENCHMARK(BM_AppTickOneEdit)->Unit(benchmark::kMicrosecond);

void BM_AppTickIdleClients(benchmark::State& state) {
  ApplicationOptions o;
  o.apiPort = test::freeLoopbackPort();
  o.mcpPort = test::freeLoopbackPort();
  Project p(o);
  for (int i = 0; i < 20; ++i) p.step();
  std::vector<std::unique_ptr<test::LoopbackClient>> clients;
  for (int port : {o.apiPort, o.mcpPort})
    for (int i = 0; i < state.range(0); ++i) {
      clients.push_back(std::make_unique<test::LoopbackClient>(port));
      // The step accepts; without it a full listen queue would block the next connect.
      p.step();
    }
  for (const auto& c : clients)
    if (!c->connected()) state.SkipWithError("a client could not connect");
  for (int i = 0; i < 200; ++i) p.step();
  for (auto _ : state) benchmark::DoNotOptimize(p.step());
  state.counters["clients"] = double(clients.size());
}
BENCHMARK(BM_AppTickIdleClients)->Arg(0)->Arg(32)->Unit(benchmark::kMicrosecond);

// What the interface does with the bridge once a frame, short of drawing.
struct AppTickFakeInterface {
  explicit AppTickFakeInterface(UiBridge& b) : bridge(b) {}
  void frame() {
    if (std::unique_ptr<UiSnapshot> fresh = bridge.takeSnapshot()) {
      held.swap(fresh);
      if (fresh) bridge.returnSnapshot(std::move(fresh));
      ++adopted;
    }
    bridge.postEdit(InterfaceMessage(UiOutboxMessage{}));
  }
  UiBridge& bridge;
  std::unique_ptr<UiSnapshot> held;
  std::uint64_t adopted = 0;
};

UiEdit appTickOpacityEdit(float& v) {
  UiEdit e;
  e.kind = UiEditKind::setFloat;
  e.path = paths::parse("compositor/decks/0/layers/0/opacity");
  e.value = v = v > 0.5f ? 0.f : v + 0.01f;
  return e;
}

// Arg 0: headless; 1: with an interface attached.
void BM_AppTickInterfaceIdle(benchmark::State& state) {
  Project p;
  AppTickFakeInterface ui(p.bridge);
  const bool attached = state.range(0) != 0;
  for (int i = 0; i < 200; ++i) {
    if (attached) ui.frame();
    p.step();
  }
  {
    bench::AllocCount allocs{state};
    bench::ThreadAllocCount stepAllocs{state};  // the step's own, without the store writer's
    for (auto _ : state) {
      if (attached) ui.frame();
      benchmark::DoNotOptimize(p.step());
    }
  }
  if (attached && ui.adopted < state.iterations()) state.SkipWithError("the interface missed snapshots");
}
BENCHMARK(BM_AppTickInterfaceIdle)->ArgName("interface")->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

void BM_AppTickInterfaceOneEdit(benchmark::State& state) {
  Project p;
  AppTickFakeInterface ui(p.bridge);
  const bool attached = state.range(0) != 0;
  float v = 0.f;
  for (int i = 0; i < 200; ++i) {
    p.bridge.postEdit(InterfaceMessage(appTickOpacityEdit(v)));
    if (attached) ui.frame();
    p.step();
  }
  {
    bench::AllocCount allocs{state};
    bench::ThreadAllocCount stepAllocs{state};
    for (auto _ : state) {
      p.bridge.postEdit(InterfaceMessage(appTickOpacityEdit(v)));
      if (attached) ui.frame();
      benchmark::DoNotOptimize(p.step());
    }
  }
  if (attached && ui.adopted < state.iterations()) state.SkipWithError("the interface missed snapshots");
}
BENCHMARK(BM_AppTickInterfaceOneEdit)->ArgName("interface")->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

// Bindable floats under `node`, depth first, up to `limit`.
void appTickBindables(const StateNode& node, Path& at, std::vector<Path>& out, std::size_t limit) {
  for (const auto& [key, prop] : node.props) {
    if (out.size() >= limit) return;
    if (prop.bindable && prop.type == PropType::Float) {
      at.push_back(Seg(key));
      out.push_back(at);
      at.pop_back();
    }
  }
  for (const auto& [key, child] : node.children) {
    if (out.size() >= limit) return;
    at.push_back(Seg(key));
    appTickBindables(child, at, out, limit);
    at.pop_back();
  }
}

// Arg: maps in all, shared evenly by the three protocols.
void BM_AppTickProtocolMaps(benchmark::State& state) {
  Project p;
  const std::size_t maps = std::size_t(state.range(0));
  std::vector<Path> targets;
  Path at = paths::parse("compositor/decks");
  if (const StateNode* decks = p.app->tree().findNode(at)) appTickBindables(*decks, at, targets, maps);
  if (targets.size() < maps) {
    state.SkipWithError("too few values to map");
    return;
  }
  auto& list = p.app->protocols->protocols;
  for (std::size_t i = 0; i < maps; ++i) {
    auto& protocol = static_cast<protocols::ProtocolBase&>(*list[i % list.size()]);
    protocol.assign(protocol.newMap("Map " + std::to_string(i)), targets[i]);
  }
  for (int i = 0; i < 200; ++i) p.step();
  {
    bench::ThreadAllocCount stepAllocs{state};
    for (auto _ : state) benchmark::DoNotOptimize(p.step());
  }
  std::size_t records = 0;
  for (auto& protocol : list)
    for (const auto& [id, r] : static_cast<protocols::ProtocolBase&>(*protocol).store.bindRecords) records += r.size();
  state.counters["bind_records"] = double(records);
}
BENCHMARK(BM_AppTickProtocolMaps)->ArgName("maps")->Arg(0)->Arg(300)->Unit(benchmark::kMicrosecond);

}  // namespace
