// Mapping hot paths, each against the plainest code doing the same work:
// - the per-frame slice geometry refresh of 8 x 256 unchanged slices against a
//   bare loop of the same tree lookups and text compares;
// - the dense solve of a 256-point smooth warp against Eigen's partial-pivot LU
//   on the same matrix (when Eigen is installed), and compile plus tessellate;
// - rasterising a 256-point curved outline at 1024 x 576 against one pass that
//   writes each byte;
// - the text of a 256-slice mapping set as its store saves it against the
//   slot's node document and its dump.
#include <benchmark/benchmark.h>

#include <nlohmann/json.hpp>

#include <cmath>
#include <numbers>
#include <sstream>
#include <string>
#include <vector>

#include "AllocCounter.h"
#include "ovrak/SchemaPaths.h"
#include "ovrak/StateTree.h"
#include "ovrak/TreeJson.h"
#include "ovrak/mapping/MappingSchema.h"
#include "ovrak/mapping/MappingStore.h"
#include "ovrak/mapping/MaskRaster.h"
#include "ovrak/persistence/VersionedJson.h"
#include "ovrak/mapping/SliceGeometry.h"
#include "ovrak/mapping/WarpMap.h"
#include "ovrak/schema/DeckQueries.h"

#if OVRAK_HAVE_EIGEN
#include <Eigen/Dense>
#endif

namespace ovrak::mapping {
namespace {

StateTree& benchMappingTree() {
  static StateTree tree = [] {
    StateTree t;
    for (int s = 0; s < 8; ++s) {
      const std::string base = "mapping/" + std::to_string(s) + "/slices/";
      t.ensureProp(paths::parse(base + "count"), PropType::Float).fval = 256;
      for (int i = 0; i < 256; ++i) {
        WarpGeom g;
        const float x = float(i % 16) * 120.f, y = float(i / 16) * 67.f;
        g.corners = {Vec2f{x, y}, Vec2f{x + 110, y}, Vec2f{x + 110, y + 60}, Vec2f{x, y + 60}};
        t.ensureProp(paths::parse(base + std::to_string(i) + "/geom"), PropType::Text).sval = formatWarpGeom(g);
      }
    }
    return t;
  }();
  return tree;
}

void BM_SliceGeometryRefresh_Unchanged(benchmark::State& state) {
  const StateTree& tree = benchMappingTree();
  SliceGeometryCache cache;
  std::ostringstream err;
  refreshSliceGeometry(tree, cache, err);
  ovrak::bench::AllocCount count{state};
  for (auto _ : state) refreshSliceGeometry(tree, cache, err);
}
BENCHMARK(BM_SliceGeometryRefresh_Unchanged);

void BM_SliceGeometryRefresh_BareLoop(benchmark::State& state) {
  const StateTree& tree = benchMappingTree();
  const KeyId slicesKey = keys::intern("slices"), countKey = keys::intern("count"), geomKey = keys::intern("geom");
  std::vector<KeyId> index;
  for (int i = 0; i < 256; ++i) index.push_back(keys::index(i));
  std::vector<std::string> remembered;
  for (int s = 0; s < 8; ++s)
    for (int i = 0; i < 256; ++i)
      remembered.push_back(tree.findNode(schema::mappingPath(s))->child(slicesKey)->child(index[std::size_t(i)])->prop(geomKey)->sval);
  for (auto _ : state) {
    int same = 0;
    for (int s = 0; s < 8; ++s) {
      const StateNode* slices = tree.findNode(schema::mappingPath(s))->child(slicesKey);
      const int n = schema::roundedValue(slices->prop(countKey)->fval);
      for (int i = 0; i < n; ++i) {
        const Property* p = slices->child(index[std::size_t(i)])->prop(geomKey);
        same += p->sval == remembered[std::size_t(s * 256 + i)] ? 1 : 0;
      }
    }
    benchmark::DoNotOptimize(same);
  }
}
BENCHMARK(BM_SliceGeometryRefresh_BareLoop);

WarpGeom benchSmoothWarp() {
  WarpGeom g;
  g.corners = {Vec2f{0, 0}, Vec2f{1920, 0}, Vec2f{1920, 1080}, Vec2f{0, 1080}};
  for (int i = 0; i < 256; ++i) {
    const float u = (float(i % 16) + 0.5f) / 16.f, v = (float(i / 16) + 0.5f) / 16.f;
    g.points.push_back({u, v, u * 1920 + 12 * std::sin(float(i)), v * 1080 + 9 * std::cos(float(i)), false, 0, i});
  }
  return g;
}

// The system the smooth compile solves, built the same way.
void benchSystem(std::vector<double>& a, std::vector<double>& b, int& size) {
  const WarpMap m = WarpMap::compile(benchSmoothWarp());
  const std::size_t n = m.nodes.size(), k = n + 3;
  a.assign(k * k, 0.0);
  b.assign(k * 2, 0.0);
  for (std::size_t i = 0; i < n; ++i) {
    for (std::size_t j = 0; j < n; ++j)
      a[i * k + j] = basisWeight(m.nodes[j], std::hypot(m.nodes[i].nx - m.nodes[j].nx, m.nodes[i].ny - m.nodes[j].ny));
    a[i * k + n] = 1;
    a[i * k + n + 1] = m.nodes[i].nx;
    a[i * k + n + 2] = m.nodes[i].ny;
    a[n * k + i] = 1;
    a[(n + 1) * k + i] = m.nodes[i].nx;
    a[(n + 2) * k + i] = m.nodes[i].ny;
    a[i * k + i] += 1e-10;
    b[i * 2] = std::sin(double(i));
    b[i * 2 + 1] = std::cos(double(i));
  }
  size = int(k);
}

void BM_SolveLinear_Ours(benchmark::State& state) {
  std::vector<double> a0, b0;
  int n = 0;
  benchSystem(a0, b0, n);
  std::vector<double> a, b;
  for (auto _ : state) {
    a = a0;
    b = b0;
    benchmark::DoNotOptimize(solveLinear(a, b, n, 2));
  }
  state.counters["n"] = n;
}
BENCHMARK(BM_SolveLinear_Ours)->Unit(benchmark::kMicrosecond);

#if OVRAK_HAVE_EIGEN
void BM_SolveLinear_EigenPartialPivLu(benchmark::State& state) {
  std::vector<double> a0, b0;
  int n = 0;
  benchSystem(a0, b0, n);
  const Eigen::MatrixXd a = Eigen::Map<const Eigen::Matrix<double, Eigen::Dynamic, Eigen::Dynamic, Eigen::RowMajor>>(a0.data(), n, n);
  const Eigen::MatrixXd b = Eigen::Map<const Eigen::Matrix<double, Eigen::Dynamic, Eigen::Dynamic, Eigen::RowMajor>>(b0.data(), n, 2);
  Eigen::MatrixXd x;
  for (auto _ : state) {
    x = a.partialPivLu().solve(b);
    benchmark::DoNotOptimize(x.data());
  }
}
BENCHMARK(BM_SolveLinear_EigenPartialPivLu)->Unit(benchmark::kMicrosecond);
#endif

void BM_SmoothWarp256_CompileAndTessellate(benchmark::State& state) {
  const WarpGeom g = benchSmoothWarp();
  SliceMesh mesh;
  for (auto _ : state) {
    const WarpMap m = WarpMap::compile(g);
    m.tessellate(mesh);
    benchmark::DoNotOptimize(mesh.vertices.data());
  }
}
BENCHMARK(BM_SmoothWarp256_CompileAndTessellate)->Unit(benchmark::kMicrosecond);

std::string benchCurvedOutline() {
  std::string t = "{\"points\":[";
  for (int i = 0; i < 256; ++i) {
    const double a = 2 * std::numbers::pi * i / 256, r = 0.35 + 0.1 * std::sin(7 * a);
    t += (i ? "," : "") + std::string("[") + std::to_string(0.5 + r * std::cos(a)) + "," +
         std::to_string(0.5 + r * std::sin(a)) + ",-0.01,0.01,0.01,-0.01]";
  }
  return t + "]}";
}

void BM_RasterizeOutline_256Curved_1024x576(benchmark::State& state) {
  const std::string text = benchCurvedOutline();
  std::vector<std::uint8_t> out;
  for (auto _ : state) {
    benchmark::DoNotOptimize(rasterizeOutline(text, 1024, 576, false, out));
    benchmark::DoNotOptimize(out.data());
  }
}
BENCHMARK(BM_RasterizeOutline_256Curved_1024x576)->Unit(benchmark::kMicrosecond);

void BM_RasterizeOutline_BaselineWriteEachByte(benchmark::State& state) {
  std::vector<std::uint8_t> out(1024 * 576);
  for (auto _ : state) {
    for (std::size_t i = 0; i < out.size(); ++i) out[i] = std::uint8_t(i * 31);
    benchmark::DoNotOptimize(out.data());
    benchmark::ClobberMemory();
  }
}
BENCHMARK(BM_RasterizeOutline_BaselineWriteEachByte)->Unit(benchmark::kMicrosecond);

struct BenchMappingSet {
  StateTree tree;
  MappingStore store;
  BenchMappingSet() {
    declareSchema(tree);
    store.setTemplates(tree);
    store.activeSlug = "bench";
    store.writeDefaults(tree);
    for (int i = 1; i < kMaxMappingSlices; ++i) store.addSlice(tree);
  }
};

void BM_MappingSetSave_256Slices(benchmark::State& state) {
  BenchMappingSet set;
  for (auto _ : state) {
    std::string text = documentText(set.store.buildDocument(set.tree));
    benchmark::DoNotOptimize(text.data());
  }
}
BENCHMARK(BM_MappingSetSave_256Slices)->Unit(benchmark::kMicrosecond);

void BM_MappingSetSave_BaselineNodeJsonDump(benchmark::State& state) {
  BenchMappingSet set;
  for (auto _ : state) {
    std::string text = treejson::nodeJsonAt(set.tree, schema::mappingPath(0)).dump();
    benchmark::DoNotOptimize(text.data());
  }
}
BENCHMARK(BM_MappingSetSave_BaselineNodeJsonDump)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace ovrak::mapping
