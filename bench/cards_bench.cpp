// Cards on a declared project with deck 0 live at 16 layers, each dressed
// with content, mask, effect rack and FX:
// - capturing bank 0's look to its canonical text, against the plainest way
//   to the same JSON: nodeJsonAt of the bank's layers and master plus one
//   compact dump (target: at most 2x);
// - completing a Take of that deck with a 16-layer look previewed (bank swap,
//   swap log, undo entry, capture of the outgoing look), against one
//   nodeJsonAt of both banks' layers and masters plus a compact dump
//   (target: at most 3x);
// - storing then loading a card file with a 320x180 PNG thumbnail, against
//   writing and reading back the PNG's bytes alone through the same atomic
//   writer.
#include <benchmark/benchmark.h>
#include <stb_image_write.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "DeclaredTree.h"
#include "ovrak/SchemaPaths.h"
#include "ovrak/TreeJson.h"
#include "ovrak/History.h"
#include "ovrak/cards/CardFile.h"
#include "ovrak/cards/CardRecord.h"
#include "ovrak/cards/Takes.h"
#include "ovrak/cards/Looks.h"
#include "ovrak/persistence/VersionedJson.h"

namespace {

ovrak::StateTree cardsBenchTree() {
  using namespace ovrak;
  StateTree t = bench::fullShowTree();
  for (int l = 0; l < 16; ++l) {
    const std::string slot = "compositor/decks/0/layers/" + std::to_string(l);
    t.ensureProp(paths::parse(slot + "/content/plugin"), PropType::Text);
    t.setText(paths::parse(slot + "/content/plugin"), "solid-" + std::to_string(l));
    t.ensureProp(paths::parse(slot + "/mask/plugin"), PropType::Text);
    t.setText(paths::parse(slot + "/mask/plugin"), "circle");
    t.setFloat(paths::parse(slot + "/fx/0/effect"), float(l % 11));
    const int target = 3 * l;
    t.ensureProp(schema::effectCountPath(target), PropType::Float);
    t.setFloat(schema::effectCountPath(target), 1.f);
    schema::declareEffectSlot(t, target * 8);
  }
  return t;
}

void BM_CaptureLookText(benchmark::State& st) {
  const ovrak::StateTree t = cardsBenchTree();
  std::size_t bytes = 0;
  for (auto _ : st) {
    const std::string text = ovrak::cards::contentText(ovrak::cards::captureContent(t, 0, 0));
    bytes = text.size();
    benchmark::DoNotOptimize(text.data());
  }
  st.counters["bytes"] = static_cast<double>(bytes);
}
BENCHMARK(BM_CaptureLookText);

void BM_NodeJsonDumpBaseline(benchmark::State& st) {
  const ovrak::StateTree t = cardsBenchTree();
  for (auto _ : st) {
    nlohmann::json doc = nlohmann::json::object();
    doc["layers"] = ovrak::treejson::nodeJsonAt(t, ovrak::schema::layersPath(0, 0));
    doc["master"] = ovrak::treejson::nodeJsonAt(t, ovrak::schema::masterPath(0, 0));
    const std::string text = doc.dump();
    benchmark::DoNotOptimize(text.data());
  }
}
BENCHMARK(BM_NodeJsonDumpBaseline);

// Deck 0's cards seeded; of cards 1 and 2, the one not on air holds the
// 16-layer look and is previewed.
void cardsBenchPreview(ovrak::StateTree& t) {
  using namespace ovrak;
  if (cards::needsSeed(t, 0)) cards::seedCards(t, 0);
  const int pos = cards::onAirIndex(t, 0, cards::readCard(t, 0)) == 1 ? 0 : 1;
  t.setText(cards::cardKeyPath(0, pos, "state"), cards::contentText(cards::captureContent(t, 0, 0)));
  if (!cards::previewCard(t, 0, pos).empty()) std::abort();
}

void BM_CompleteTake16Layers(benchmark::State& st) {
  ovrak::StateTree t = cardsBenchTree();
  ovrak::History history;
  for (auto _ : st) {
    st.PauseTiming();
    // The deck swings back and forth between two cards: the swapped-out one is
    // previewed again, with an undo history as a fresh session has it.
    cardsBenchPreview(t);
    history.clear();
    st.ResumeTiming();
    if (!ovrak::cards::completeTake(t, 0, &history, {})) st.SkipWithError("the Take did not complete");
  }
}
BENCHMARK(BM_CompleteTake16Layers)->Unit(benchmark::kMicrosecond);

void BM_BothBanksDumpBaseline(benchmark::State& st) {
  ovrak::StateTree t = cardsBenchTree();
  cardsBenchPreview(t);
  for (auto _ : st) {
    nlohmann::json doc = nlohmann::json::object();
    for (int bank = 0; bank < 2; ++bank) {
      doc["layers"][bank] = ovrak::treejson::nodeJsonAt(t, ovrak::schema::layersPath(0, bank));
      doc["master"][bank] = ovrak::treejson::nodeJsonAt(t, ovrak::schema::masterPath(0, bank));
    }
    const std::string text = doc.dump();
    benchmark::DoNotOptimize(text.data());
  }
}
BENCHMARK(BM_BothBanksDumpBaseline)->Unit(benchmark::kMicrosecond);

void cardsBenchAppend(void* context, void* data, int size) {
  static_cast<std::string*>(context)->append(static_cast<const char*>(data), static_cast<std::size_t>(size));
}

// A 320x180 picture with gradients, as a thumbnail of a look would be.
std::string cardsBenchPng() {
  std::vector<std::uint8_t> px(320 * 180 * 4);
  for (int y = 0; y < 180; ++y)
    for (int x = 0; x < 320; ++x) {
      std::uint8_t* p = &px[static_cast<std::size_t>((y * 320 + x) * 4)];
      p[0] = static_cast<std::uint8_t>(x * 255 / 319);
      p[1] = static_cast<std::uint8_t>(y * 255 / 179);
      p[2] = static_cast<std::uint8_t>((x * y) & 255);
      p[3] = 255;
    }
  std::string png;
  stbi_write_png_to_func(cardsBenchAppend, &png, 320, 180, 4, px.data(), 320 * 4);
  return png;
}

std::string cardsBenchFolder() {
  std::string pattern = (std::filesystem::temp_directory_path() / "ovrak-cards-bench-XXXXXX").string();
  return ::mkdtemp(pattern.data()) ? pattern : std::string();
}

void BM_CardFileStoreThenLoad(benchmark::State& st) {
  const std::string folder = cardsBenchFolder();
  ovrak::cards::CardFile card;
  card.name = "Bench";
  card.state = ovrak::cards::captureContent(cardsBenchTree(), 0, 0);
  card.thumbnail = cardsBenchPng();
  const std::string path = folder + "/bench.card";
  for (auto _ : st) {
    ovrak::cards::CardFile back;
    if (!ovrak::cards::storeCardFile(path, card, nullptr) || !ovrak::cards::loadCardFile(path, back, nullptr))
      st.SkipWithError("card file did not round-trip");
    benchmark::DoNotOptimize(back.thumbnail.data());
  }
  st.counters["pngBytes"] = static_cast<double>(card.thumbnail.size());
  std::filesystem::remove_all(folder);
}
BENCHMARK(BM_CardFileStoreThenLoad)->Unit(benchmark::kMicrosecond);

void BM_PngFileBaseline(benchmark::State& st) {
  const std::string folder = cardsBenchFolder();
  const std::string png = cardsBenchPng();
  const std::string path = folder + "/bench.png";
  for (auto _ : st) {
    ovrak::writeFileAtomic(path, png, "bench");
    std::ifstream in(path, std::ios::binary);
    const std::string back((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    benchmark::DoNotOptimize(back.data());
  }
  std::filesystem::remove_all(folder);
}
BENCHMARK(BM_PngFileBaseline)->Unit(benchmark::kMicrosecond);

}  // namespace
