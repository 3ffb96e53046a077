// Catalogue scans and the folder watcher against the plainest way of doing
// the same file work in the same run:
//  - scanning 2,000 ISF files into records (read, parse, translate) against
//    listing the folder and reading every file whole;
//  - a rescan with nothing changed against the first scan;
//  - one watcher poll of 5,000 unchanged files against a bare stat of each.
#include <benchmark/benchmark.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "ovrak/generators/DirectoryWatcher.h"
#include "ovrak/generators/Folders.h"
#include "ovrak/generators/Scans.h"

namespace {

namespace stdfs = std::filesystem;

struct BenchFolder {
  explicit BenchFolder(const std::string& tag) {
    path = stdfs::temp_directory_path() / ("ovrak-catalog-bench-" + tag + "-" + std::to_string(::getpid()));
    stdfs::create_directories(path);
  }
  ~BenchFolder() {
    std::error_code ec;
    stdfs::remove_all(path, ec);
  }
  stdfs::path path;
};

std::string benchShader(int i) {
  return "/*{\n  \"DESCRIPTION\": \"generated " + std::to_string(i) +
         "\",\n  \"INPUTS\": [\n    { \"NAME\": \"speed\", \"TYPE\": \"float\", \"DEFAULT\": 0.5, \"MIN\": 0.0, \"MAX\": "
         "1.0 },\n    { \"NAME\": \"tint\", \"TYPE\": \"color\", \"DEFAULT\": [1.0, 0.5, 0.25, 1.0] }\n  ]\n}*/\n"
         "void main() {\n  vec2 uv = isf_FragNormCoord;\n  gl_FragColor = tint * vec4(uv, sin(TIME * speed), 1.0);\n}\n";
}

const BenchFolder& shaders() {
  static const BenchFolder f = [] {
    BenchFolder made("isf");
    for (int i = 0; i < 2000; ++i) std::ofstream(made.path / ("s" + std::to_string(i) + ".fs")) << benchShader(i);
    return made;
  }();
  return f;
}

const BenchFolder& plainFiles() {
  static const BenchFolder f = [] {
    BenchFolder made("watch");
    for (int i = 0; i < 5000; ++i) std::ofstream(made.path / ("f" + std::to_string(i) + ".fs")) << "x";
    return made;
  }();
  return f;
}

void BM_ListAndRead2000(benchmark::State& state) {
  const std::string dir = shaders().path.string();
  for (auto _ : state) {
    std::size_t bytes = 0;
    for (const auto& e : stdfs::directory_iterator(dir)) {
      std::string text;
      ovrak::fs::readWholeFile(e.path().string(), text);
      bytes += text.size();
    }
    benchmark::DoNotOptimize(bytes);
  }
}
BENCHMARK(BM_ListAndRead2000)->Unit(benchmark::kMillisecond);

void BM_ScanIsf2000(benchmark::State& state) {
  const std::vector<std::string> dirs{shaders().path.string()};
  for (auto _ : state) benchmark::DoNotOptimize(ovrak::generators::scanIsfFolders(dirs));
}
BENCHMARK(BM_ScanIsf2000)->Unit(benchmark::kMillisecond);

void BM_RescanIsf2000Unchanged(benchmark::State& state) {
  const std::vector<std::string> dirs{shaders().path.string()};
  const auto known = ovrak::generators::scanIsfFolders(dirs);
  for (auto _ : state) benchmark::DoNotOptimize(ovrak::generators::scanIsfFolders(dirs, known));
}
BENCHMARK(BM_RescanIsf2000Unchanged)->Unit(benchmark::kMillisecond);

void BM_BareStat5000(benchmark::State& state) {
  std::vector<std::string> names;
  for (int i = 0; i < 5000; ++i) names.push_back((plainFiles().path / ("f" + std::to_string(i) + ".fs")).string());
  for (auto _ : state) {
    std::int64_t sum = 0;
    for (const std::string& n : names) {
      struct stat st {};
      ::stat(n.c_str(), &st);
      sum += st.st_size;
    }
    benchmark::DoNotOptimize(sum);
  }
}
BENCHMARK(BM_BareStat5000)->Unit(benchmark::kMillisecond);

void BM_WatcherPoll5000Unchanged(benchmark::State& state) {
  ovrak::generators::DirectoryWatcher watcher;
  watcher.watch(plainFiles().path.string(), ovrak::generators::extensionsOf(ovrak::generators::WatchKind::Shaders));
  auto now = ovrak::generators::DirectoryWatcher::Clock::now();
  for (auto _ : state) {
    now += std::chrono::seconds(2);
    benchmark::DoNotOptimize(watcher.poll(now));
  }
}
BENCHMARK(BM_WatcherPoll5000Unchanged)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
