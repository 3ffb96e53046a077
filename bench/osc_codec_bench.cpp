// OSC decode and write of one typical control message (an opacity address
// with one float), ours against liblo doing the same work in the same run:
// lo_message_deserialise for decoding, lo_message_serialise into a caller's
// buffer (the message built once, its float changed in place) for writing.
// Ours decodes over the last packet's message (the warm path) and, as
// OursFresh, into an emptied vector; allocs/iter counts heap allocations.
#include <benchmark/benchmark.h>
#include <lo/lo.h>

#include <cstdint>
#include <vector>

#include "AllocCounter.h"
#include "ovrak/protocols/OscCodec.h"

namespace {

constexpr const char* kOscBenchAddress = "/compositor/decks/0/layers/0/opacity";

std::vector<std::uint8_t> oscBenchPacket() {
  std::uint8_t buffer[1024];
  const int n = ovrak::protocols::writeOscFloat(buffer, sizeof buffer, kOscBenchAddress, 0.5f);
  return std::vector<std::uint8_t>(buffer, buffer + n);
}

void BM_OscDecode_Ours(benchmark::State& state) {
  const auto packet = oscBenchPacket();
  std::vector<ovrak::protocols::OscMessage> out;
  ovrak::protocols::parseOscPacketInto(packet.data(), static_cast<int>(packet.size()), "127.0.0.1", 0.0, out);
  ovrak::bench::AllocCount count{state};
  for (auto _ : state) {
    benchmark::DoNotOptimize(
        ovrak::protocols::parseOscPacketInto(packet.data(), static_cast<int>(packet.size()), "127.0.0.1", 0.0, out));
    benchmark::DoNotOptimize(out[0].values[0]);
  }
}
BENCHMARK(BM_OscDecode_Ours);

void BM_OscDecode_OursFresh(benchmark::State& state) {
  const auto packet = oscBenchPacket();
  std::vector<ovrak::protocols::OscMessage> out;
  ovrak::bench::AllocCount count{state};
  for (auto _ : state) {
    out.clear();
    ovrak::protocols::parseOscPacket(packet.data(), static_cast<int>(packet.size()), "127.0.0.1", 0.0, out);
    benchmark::DoNotOptimize(out.data());
  }
}
BENCHMARK(BM_OscDecode_OursFresh);

void BM_OscDecode_Liblo(benchmark::State& state) {
  auto packet = oscBenchPacket();
  ovrak::bench::AllocCount count{state};
  for (auto _ : state) {
    int result = 0;
    lo_message m = lo_message_deserialise(packet.data(), packet.size(), &result);
    benchmark::DoNotOptimize(lo_message_get_argv(m)[0]->f);
    lo_message_free(m);
  }
}
BENCHMARK(BM_OscDecode_Liblo);

void BM_OscWrite_Ours(benchmark::State& state) {
  std::uint8_t buffer[1024];
  float v = 0.f;
  for (auto _ : state) {
    benchmark::DoNotOptimize(ovrak::protocols::writeOscFloat(buffer, sizeof buffer, kOscBenchAddress, v));
    v += 0.001f;
  }
}
BENCHMARK(BM_OscWrite_Ours);

void BM_OscWrite_Liblo(benchmark::State& state) {
  std::uint8_t buffer[1024];
  lo_message m = lo_message_new();
  lo_message_add_float(m, 0.f);
  float v = 0.f;
  for (auto _ : state) {
    lo_message_get_argv(m)[0]->f = v;
    std::size_t size = sizeof buffer;
    benchmark::DoNotOptimize(lo_message_serialise(m, kOscBenchAddress, buffer, &size));
    v += 0.001f;
  }
  lo_message_free(m);
}
BENCHMARK(BM_OscWrite_Liblo);

}  // namespace
