// Bus taps of a 100 000-pixel rig: 256 strips placed as children of 4 slices
// in each of the 8 mappings.
// - BusTaps: the whole rebuild the LED logic runs after a placement edit
//   (placement lookups, model pixels, one transform per pixel, bus boxes),
//   warm: the list of the run before is dropped as the engine drops a list it
//   has replaced, and comes back for the next build.
// - BusTapsCold: the same build with nothing kept (a fresh list, every
//   model's pixels generated), as after the first plan.
// - LedTickIdle / LedTickOneEdit: a warm LED logic tick over that rig in the
//   tree (placed in the 8 mappings) with nothing changed, against a tick after
//   one rig edit (a fixture renamed), which reads, checks and re-bakes the rig.
// - RigEdit: one rig edit on that rig through the rig-edit runner (read the
//   rig from the tree, rename a fixture, check, write back), against
//   RigEditPlain: the same read, rename and write back by direct calls,
//   with no runner around them.
// - BareTransform: the plainest loop doing the per-pixel part of that work:
//   one 2 x 3 affine transform per pixel into a tap.
#include <benchmark/benchmark.h>

#include "AllocCounter.h"
#include "ovrak/Keys.h"
#include "ovrak/StateTree.h"
#include "ovrak/led/LedLogic.h"
#include "ovrak/led/LedHub.h"
#include "ovrak/led/OutputPlan.h"
#include "ovrak/led/RigTree.h"
#include "ovrak/mapping/MappingSchema.h"

namespace {

struct TapsBenchRig {
  ovrak::StateTree tree;
  led_ent::Baked baked;

  TapsBenchRig() {
    ovrak::mapping::declareSchema(tree);
    zorp::led::Rig& rig = baked.rig;
    for (int f = 0; f < 256; ++f) {
      zorp::led::Fixture x;
      x.id = f + 1;
      x.hasInlineModel = true;
      x.inlineModel.count = f < 255 ? 390 : 100000 - 255 * 390;
      x.inlineModel.path.push_back({{0, 0}, {0, 0}, {1, 0}, {1, 0}});
      x.inlineModel.pixelType = "WS2811";
      rig.fixtures.push_back(x);
    }
    baked.library = zorp::led::Library::builtin();
    baked.patch = led_ent::validateRig(rig, baked.library);
    baked.version = 1;
    auto set = [this](const std::string& path, float v) {
      tree.ensureProp(ovrak::paths::parse(path), ovrak::PropType::Float);
      tree.setFloat(ovrak::paths::parse(path), v);
    };
    for (int slot = 0; slot < 8; ++slot) {
      const std::string at = "mapping/" + std::to_string(slot) + "/";
      set(at + "slices/count", 4);
      for (int s = 0; s < 4; ++s) {
        const std::string slice = at + "slices/" + std::to_string(s) + "/";
        set(slice + "id", static_cast<float>(s + 1));
        set(slice + "in/cx", 240.f + 480.f * s);
        set(slice + "in/cy", 540.f);
        set(slice + "in/w", 400.f);
        set(slice + "in/h", 300.f);
        set(slice + "in/rot", 10.f * s);
      }
      set(at + "fixtures/count", 32);
      for (int j = 0; j < 32; ++j) {
        const std::string row = at + "fixtures/" + std::to_string(j) + "/";
        set(row + "fixture", static_cast<float>(slot * 32 + j + 1));
        set(row + "parent", static_cast<float>(j % 4 + 1));
        set(row + "y", 0.1f + 0.025f * (j / 4));
        set(row + "sx", 0.9f);
      }
    }
  }
};

void BM_BusTaps(benchmark::State& state) {
  TapsBenchRig rig;
  led_ent::BusTapsBuilder builder;
  builder.build(rig.tree, rig.baked);
  ovrak::bench::AllocCount allocs{state};
  for (auto _ : state) {
    led_ent::BusTapsBuild built = builder.build(rig.tree, rig.baked);
    benchmark::DoNotOptimize(built.taps->taps.data());
  }
  state.SetItemsProcessed(state.iterations() * 100000);
}
BENCHMARK(BM_BusTaps)->Unit(benchmark::kMillisecond);

void BM_BusTapsCold(benchmark::State& state) {
  TapsBenchRig rig;
  for (auto _ : state) {
    led_ent::BusTapsBuild built = led_ent::buildBusTaps(rig.tree, rig.baked);
    benchmark::DoNotOptimize(built.taps->taps.data());
  }
  state.SetItemsProcessed(state.iterations() * 100000);
}
BENCHMARK(BM_BusTapsCold)->Unit(benchmark::kMillisecond);

// The LED logic over the bench rig, started with sinks that send nothing, ticked warm.
struct TapsBenchLogic {
  TapsBenchRig placed;
  ovrak::LedHub hub;
  std::unique_ptr<ovrak::LedLogic> logic;
  ovrak::LogicCtx ctx;

  TapsBenchLogic() {
    ovrak::StateTree& tree = placed.tree;
    ovrak::schema::declareLed(tree);
    led_ent::rigToTree(tree, placed.baked.rig);
    led_ent::LedOptions options;
    options.sinkFactory = [](const std::string&) { return std::unique_ptr<led_ent::LedSink>(); };
    options.hub = &hub;
    logic = std::make_unique<ovrak::LedLogic>(options);
    ctx.tree = &tree;
    ctx.dt = 0.02f;
    logic->start(ctx);
    for (int i = 0; i < 3; ++i) logic->tick(ctx);
  }
  ~TapsBenchLogic() { logic->stop(ctx); }
};

void BM_LedTickIdle(benchmark::State& state) {
  TapsBenchLogic s;
  // The LED worker allocates on its own thread beside the tick.
  ovrak::bench::AllocCount allocs{state};
  ovrak::bench::ThreadAllocCount tickAllocs{state};
  for (auto _ : state) s.logic->tick(s.ctx);
}
BENCHMARK(BM_LedTickIdle)->Unit(benchmark::kMicrosecond);

void BM_LedTickOneEdit(benchmark::State& state) {
  TapsBenchLogic s;
  const ovrak::Path name = ovrak::paths::parse("led/fixtures/0/name");
  bool flip = false;
  for (auto _ : state) {
    s.placed.tree.setText(name, (flip = !flip) ? "strip a" : "strip b");
    s.logic->tick(s.ctx);
  }
}
BENCHMARK(BM_LedTickOneEdit)->Unit(benchmark::kMicrosecond);

void BM_RigEdit(benchmark::State& state) {
  TapsBenchLogic s;
  s.logic->rigStore().activeSlug = "bench";  // a rig attached, as the store leaves it
  bool flip = false;
  const ovrak::RigEditBody rename = [&flip](ovrak::LedLogic&, zorp::led::Rig& rig, const ovrak::FireArgs&,
                                            std::string& r) {
    rig.fixtures[0].name = (flip = !flip) ? "strip a" : "strip b";
    r = "renamed";
    return true;
  };
  const ovrak::Path ok = ovrak::paths::parse("led/resultOk");
  for (auto _ : state) s.logic->runRigEdit(rename, s.ctx, {});
  if (s.placed.tree.findProp(ok)->fval < 0.5f) state.SkipWithError("the edit was refused");
}
BENCHMARK(BM_RigEdit)->Unit(benchmark::kMillisecond);

void BM_RigEditPlain(benchmark::State& state) {
  TapsBenchLogic s;
  bool flip = false;
  for (auto _ : state) {
    std::optional<zorp::led::Rig> rig = led_ent::rigFromTree(s.placed.tree);
    rig->fixtures[0].name = (flip = !flip) ? "strip a" : "strip b";
    led_ent::rigToTree(s.placed.tree, *rig);
  }
}
BENCHMARK(BM_RigEditPlain)->Unit(benchmark::kMillisecond);

void BM_BareTransform(benchmark::State& state) {
  std::vector<zorp::led::ModelPoint> points(100000);
  for (std::size_t i = 0; i < points.size(); ++i) points[i] = {(i % 390) / 390.0, (i / 390) * 0.01, 0, false};
  std::vector<ovrak::LedTap> taps(points.size());
  const double a = 0.9 * 400, b = -0.17, c = 240, d = 0.17, e = 300, f = 540;
  for (auto _ : state) {
    for (std::size_t i = 0; i < points.size(); ++i) {
      const double x = points[i].x, y = points[i].y;
      taps[i].x = static_cast<float>(a * x + b * y + c);
      taps[i].y = static_cast<float>(d * x + e * y + f);
    }
    benchmark::DoNotOptimize(taps.data());
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(state.iterations() * 100000);
}
BENCHMARK(BM_BareTransform)->Unit(benchmark::kMillisecond);

}  // namespace
