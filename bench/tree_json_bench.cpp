// The tree's JSON form on the real declared tree of a show: a fresh project
// with all eight decks live and sixteen layers in each (1.3 MB as compact
// JSON, 6.3 MB as the stores write it, indented). The store's text written
// straight from the tree is compared with the plain route it replaces, the
// JSON document built and then dumped (same bytes). Reading straight from the
// text into a tree (readTreeText, no document in between) is compared with
// the stores' parse into a document plus the tree reader on it. BM_RoundTrip
// (one write, one read, as a save and a restore without upgrade hooks do)
// against BM_RoundTripByDocument (the document dumped, the text parsed into a
// document and read) is the ratio watched; "allocs/iter" counts heap
// allocations.
#include <benchmark/benchmark.h>

#include "AllocCounter.h"

#include <nlohmann/json.hpp>
#include <string>

#include "DeclaredTree.h"
#include "ovrak/TreeJson.h"
#include "ovrak/persistence/VersionedJson.h"

using namespace ovrak;
using nlohmann::json;

namespace {

constexpr int kFormat = 1;

const StateTree& showTree() {
  static const StateTree tree = bench::fullShowTree();
  return tree;
}

// The plain route: the whole JSON document, then its text.
std::string textByDocument(const StateTree& t) {
  json doc = treejson::toJson(t);
  doc.erase("version");
  doc["formatVersion"] = kFormat;
  return documentText(doc);
}

void BM_StoreTextByDocument(benchmark::State& st) {
  const StateTree& t = showTree();
  std::size_t bytes = 0;
  bench::AllocCount count{st};
  for (auto _ : st) {
    const std::string text = textByDocument(t);
    bytes = text.size();
    benchmark::DoNotOptimize(text.data());
  }
  st.counters["bytes"] = double(bytes);
}
BENCHMARK(BM_StoreTextByDocument)->Unit(benchmark::kMillisecond);

void BM_StoreTextDirect(benchmark::State& st) {
  const StateTree& t = showTree();
  std::string text;
  treejson::writeStoreText(text, t.root, kFormat, {});
  if (text != textByDocument(t)) st.SkipWithError("the texts differ");
  bench::AllocCount count{st};
  for (auto _ : st) {
    treejson::writeStoreText(text, t.root, kFormat, {});
    benchmark::DoNotOptimize(text.data());
  }
  st.counters["bytes"] = double(text.size());
}
BENCHMARK(BM_StoreTextDirect)->Unit(benchmark::kMillisecond);

void BM_TreeFromText(benchmark::State& st) {
  const std::string text = textByDocument(showTree());
  bench::AllocCount count{st};
  for (auto _ : st) {
    StateTree t = treejson::fromJson(parseDocumentText(text));
    benchmark::DoNotOptimize(&t);
  }
}
BENCHMARK(BM_TreeFromText)->Unit(benchmark::kMillisecond);

void BM_TreeReadText(benchmark::State& st) {
  const std::string text = textByDocument(showTree());
  bench::AllocCount count{st};
  for (auto _ : st) {
    StateTree t;
    if (!treejson::readTreeText(text, t)) st.SkipWithError("the text did not read");
    benchmark::DoNotOptimize(&t);
  }
}
BENCHMARK(BM_TreeReadText)->Unit(benchmark::kMillisecond);

// The same reader on the compact text (1.3 MB): what the indentation costs it.
void BM_TreeReadCompactText(benchmark::State& st) {
  const std::string text = treejson::toJson(showTree()).dump();
  for (auto _ : st) {
    StateTree t;
    if (!treejson::readTreeText(text, t)) st.SkipWithError("the text did not read");
    benchmark::DoNotOptimize(&t);
  }
}
BENCHMARK(BM_TreeReadCompactText)->Unit(benchmark::kMillisecond);

// Text to the JSON document alone: the parser on the text as written, and
// the stores' read, which drops the indentation first.
void BM_ParseTextAsWritten(benchmark::State& st) {
  const std::string text = textByDocument(showTree());
  for (auto _ : st) {
    json doc = json::parse(text);
    benchmark::DoNotOptimize(&doc);
  }
}
BENCHMARK(BM_ParseTextAsWritten)->Unit(benchmark::kMillisecond);

void BM_ParseDocumentText(benchmark::State& st) {
  const std::string text = textByDocument(showTree());
  for (auto _ : st) {
    json doc = parseDocumentText(text);
    benchmark::DoNotOptimize(&doc);
  }
}
BENCHMARK(BM_ParseDocumentText)->Unit(benchmark::kMillisecond);

// The compact text of the whole JSON document and back (about 1.3 MB): the
// document route alone, without the stores' indentation.
void BM_CompactRoundTrip(benchmark::State& st) {
  const StateTree& source = showTree();
  std::size_t bytes = 0;
  for (auto _ : st) {
    const std::string text = treejson::toJson(source).dump();
    bytes = text.size();
    StateTree t = treejson::fromJson(json::parse(text));
    benchmark::DoNotOptimize(&t);
  }
  st.counters["bytes"] = double(bytes);
}
BENCHMARK(BM_CompactRoundTrip)->Unit(benchmark::kMillisecond);

// The plain route both ways: the document dumped, the text parsed as written.
void BM_RoundTripByDocument(benchmark::State& st) {
  const StateTree& source = showTree();
  for (auto _ : st) {
    const std::string text = textByDocument(source);
    StateTree t = treejson::fromJson(json::parse(text));
    benchmark::DoNotOptimize(&t);
  }
}
BENCHMARK(BM_RoundTripByDocument)->Unit(benchmark::kMillisecond);

void BM_RoundTrip(benchmark::State& st) {
  const StateTree& source = showTree();
  std::string text;
  for (auto _ : st) {
    treejson::writeStoreText(text, source.root, kFormat, {});
    StateTree t;
    if (!treejson::readTreeText(text, t)) st.SkipWithError("the text did not read");
    benchmark::DoNotOptimize(&t);
  }
}
BENCHMARK(BM_RoundTrip)->Unit(benchmark::kMillisecond);

// Restoring over the declared tree, as at boot (the document parsed once).
void BM_TreeMergeJson(benchmark::State& st) {
  StateTree t = showTree();
  const json doc = treejson::toJson(t);
  for (auto _ : st) treejson::mergeJson(t, doc);
}
BENCHMARK(BM_TreeMergeJson)->Unit(benchmark::kMillisecond);

}  // namespace
