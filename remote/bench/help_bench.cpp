// The help index's costs, each beside a baseline doing the same work plainly:
//  - Markdown parse of the shipped articles and of a 1 MB article, against
//    cmark's `cmark_parse_document` on the same bodies (target: <= 2x);
//  - `folderStamp` of an unchanged 1,000-article folder against `buildIndex`
//    of it (target: <= 1/20);
//  - a 3-term search over that index (target: <= 5 ms, allocating results only).
#include <benchmark/benchmark.h>
#include <cmark.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "ovrak/persistence/Files.h"
#include "ovrak/remote/Help.h"

namespace {

namespace stdfs = std::filesystem;
using namespace ovrak;

std::vector<std::string> shippedBodies() {
  std::vector<std::string> bodies;
  const std::string root = help::resolveHelpDir("", help::sourceRoot());
  for (const auto& e : stdfs::recursive_directory_iterator(root))
    if (e.is_regular_file() && e.path().extension() == ".md")
      if (auto text = files::readWhole(e.path().string())) {
        const help::FrontMatter fm = help::parseFrontMatter(*text, "");
        bodies.emplace_back(fm.body);
      }
  return bodies;
}

const std::vector<std::string>& shipped() {
  static const std::vector<std::string> bodies = shippedBodies();
  return bodies;
}

const std::string& bigArticle() {
  static const std::string text = [] {
    std::string out;
    while (out.size() < (1u << 20))
      for (const std::string& b : shipped()) out += b + "\n";
    return out;
  }();
  return text;
}

void BM_HelpMarkdown_Shipped(benchmark::State& state) {
  std::size_t bytes = 0;
  for (auto _ : state)
    for (const std::string& b : shipped()) {
      benchmark::DoNotOptimize(help::parseMarkdown(b, 1));
      bytes += b.size();
    }
  state.SetBytesProcessed(static_cast<std::int64_t>(bytes));
}
BENCHMARK(BM_HelpMarkdown_Shipped);

void BM_Cmark_Shipped(benchmark::State& state) {
  std::size_t bytes = 0;
  for (auto _ : state)
    for (const std::string& b : shipped()) {
      cmark_node* doc = cmark_parse_document(b.data(), b.size(), CMARK_OPT_DEFAULT);
      benchmark::DoNotOptimize(doc);
      cmark_node_free(doc);
      bytes += b.size();
    }
  state.SetBytesProcessed(static_cast<std::int64_t>(bytes));
}
BENCHMARK(BM_Cmark_Shipped);

void BM_HelpMarkdown_1MB(benchmark::State& state) {
  for (auto _ : state) benchmark::DoNotOptimize(help::parseMarkdown(bigArticle(), 1));
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * bigArticle().size()));
}
BENCHMARK(BM_HelpMarkdown_1MB)->Unit(benchmark::kMillisecond);

void BM_Cmark_1MB(benchmark::State& state) {
  for (auto _ : state) {
    cmark_node* doc = cmark_parse_document(bigArticle().data(), bigArticle().size(), CMARK_OPT_DEFAULT);
    benchmark::DoNotOptimize(doc);
    cmark_node_free(doc);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * bigArticle().size()));
}
BENCHMARK(BM_Cmark_1MB)->Unit(benchmark::kMillisecond);

// 1,000 articles in 20 categories, built from the shipped bodies.
const std::string& thousandFolder() {
  static const std::string folder = [] {
    const stdfs::path root = stdfs::temp_directory_path() / ("ovrak-help-bench-" + std::to_string(::getpid()));
    stdfs::remove_all(root);
    for (int i = 0; i < 1000; ++i) {
      const stdfs::path file = root / ("cat" + std::to_string(i % 20)) / ("article" + std::to_string(i) + ".md");
      stdfs::create_directories(file.parent_path());
      std::ofstream(file) << "---\ntitle: Article " << i << "\ntags: [t" << i % 7 << "]\nsummary: Number " << i
                          << ".\n---\n"
                          << shipped()[static_cast<std::size_t>(i) % shipped().size()];
    }
    std::atexit([] {
      std::error_code ec;
      stdfs::remove_all(stdfs::temp_directory_path() / ("ovrak-help-bench-" + std::to_string(::getpid())), ec);
    });
    return root.string();
  }();
  return folder;
}

void BM_HelpFolderStamp_1000(benchmark::State& state) {
  for (auto _ : state) benchmark::DoNotOptimize(help::folderStamp(thousandFolder()));
}
BENCHMARK(BM_HelpFolderStamp_1000)->Unit(benchmark::kMillisecond);

void BM_HelpBuildIndex_1000(benchmark::State& state) {
  for (auto _ : state) benchmark::DoNotOptimize(help::buildIndex(thousandFolder()));
}
BENCHMARK(BM_HelpBuildIndex_1000)->Unit(benchmark::kMillisecond);

void BM_HelpSearch3Terms_1000(benchmark::State& state) {
  static const help::Index index = help::buildIndex(thousandFolder());
  std::size_t hits = 0;
  for (auto _ : state) hits += help::search(index, "osc learn map", {}, 200).size();
  state.counters["hits"] = static_cast<double>(hits) / static_cast<double>(state.iterations());
}
BENCHMARK(BM_HelpSearch3Terms_1000)->Unit(benchmark::kMillisecond);

}  // namespace
