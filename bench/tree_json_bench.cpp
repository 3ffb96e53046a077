// The tree's JSON form on a show-sized tree: 8 decks x 16 layers, each layer
// with its blend, mask, generator and 20 ranged parameters, some of them bound.
#include <benchmark/benchmark.h>

#include <memory>
#include <nlohmann/json.hpp>
#include <string>

#include "ovrak/Binds.h"
#include "ovrak/TreeJson.h"

using namespace ovrak;
using nlohmann::json;

namespace {

StateTree makeShowTree() {
  StateTree t;
  auto blends = std::make_shared<std::vector<std::string>>(
      std::vector<std::string>{"Normal", "Add", "Multiply", "Screen", "Overlay", "Difference", "Lighten", "Darken"});
  for (int d = 0; d < 8; ++d) {
    for (int l = 0; l < 16; ++l) {
      const std::string base = "compositor/decks/" + std::to_string(d) + "/layers/" + std::to_string(l);
      t.ensureProp(paths::parse(base + "/opacity"), PropType::Float).fval = 0.8f;
      Property& blend = t.ensureProp(paths::parse(base + "/blendMode"), PropType::Option);
      blend.optionNames = blends;
      blend.fval = float(l % 8);
      blend.maxValue = 7.f;
      t.ensureProp(paths::parse(base + "/mask/path"), PropType::Text).sval = "masks/soft-edge-" + std::to_string(l);
      t.ensureProp(paths::parse(base + "/mask/invert"), PropType::Bool);
      t.ensureProp(paths::parse(base + "/generator/source"), PropType::Text).sval =
          "shaders/plasma-" + std::to_string(d) + "-" + std::to_string(l) + ".glsl";
      t.ensureProp(paths::parse(base + "/hue"), PropType::Float).fval = 0.1f * float(l % 10);
      for (int p = 0; p < 20; ++p) {
        const Path pp = paths::parse(base + "/params/" + std::to_string(p));
        Property& prop = t.ensureProp(pp, PropType::Float);
        prop.fval = 0.37f * float(p);
        prop.minValue = -10.f;
        prop.maxValue = 10.f + float(p);
        if (p % 5 == 0) {
          prop.scale = 1;
          prop.minValue = 0.1f;
        }
        if (p < 3) {
          t.bindAs(pp, PathId::fromText("rhythm/lfo/" + std::to_string(p) + "/out"), BindClass::Rhythm);
          t.setBindRange(pp, 0.1f, 0.9f);
        }
        if (p == 3) t.bindAs(pp, PathId::fromText(base + "/opacity"), BindClass::Value);
      }
    }
  }
  return t;
}

void BM_TreeToJsonText(benchmark::State& st) {
  const StateTree t = makeShowTree();
  std::size_t bytes = 0;
  for (auto _ : st) {
    const std::string text = treejson::toJson(t).dump();
    bytes = text.size();
    benchmark::DoNotOptimize(text.data());
  }
  st.counters["bytes"] = double(bytes);
}
BENCHMARK(BM_TreeToJsonText)->Unit(benchmark::kMillisecond);

void BM_TreeFromJsonText(benchmark::State& st) {
  const std::string text = treejson::toJson(makeShowTree()).dump();
  for (auto _ : st) {
    StateTree t = treejson::fromJson(json::parse(text));
    benchmark::DoNotOptimize(&t);
  }
}
BENCHMARK(BM_TreeFromJsonText)->Unit(benchmark::kMillisecond);

void BM_TreeJsonRoundTrip(benchmark::State& st) {
  const StateTree source = makeShowTree();
  for (auto _ : st) {
    const std::string text = treejson::toJson(source).dump();
    StateTree t = treejson::fromJson(json::parse(text));
    benchmark::DoNotOptimize(&t);
  }
}
BENCHMARK(BM_TreeJsonRoundTrip)->Unit(benchmark::kMillisecond);

void BM_TreeMergeJson(benchmark::State& st) {
  StateTree t = makeShowTree();
  const json doc = treejson::toJson(t);
  for (auto _ : st) treejson::mergeJson(t, doc);
}
BENCHMARK(BM_TreeMergeJson)->Unit(benchmark::kMillisecond);

}  // namespace
