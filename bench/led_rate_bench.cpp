// The LED output rate on the wire: the worker on its own "led" thread, paced at
// 44 fps, sends one strip through the DMX hub to a UDP receiver on 127.0.0.2
// for 10 s. A feeder posts a new sample every 5 ms whose pixel 0 carries a
// 16-bit counter (gamma 1), so every sample the worker takes is a frame unlike
// the one before; the receiver counts the ArtDmx frames of the strip's universe
// that differ from the previous one (keep-alive repeats are not counted).
// Counters: frames per second on the wire, the worker's takes per second, and
// wire/ticks, the share of the worker's frames that reached the receiver.
// Baseline: a plain thread sleeping to the same 44 Hz deadlines for the same
// 10 s.
#include <benchmark/benchmark.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <thread>

#include "ovrak/PartWorker.h"
#include "ovrak/led/LedWorker.h"

namespace {

constexpr double kRateSeconds = 10.0;
constexpr double kRateTarget = 44.0;

int rateSocket(const char* address, std::uint16_t port) {
  const int fd = ::socket(AF_INET, SOCK_DGRAM, 0);
  const int on = 1;
  ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_port = htons(port);
  ::inet_pton(AF_INET, address, &a.sin_addr);
  if (::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) {
    ::close(fd);
    return -1;
  }
  return fd;
}

std::uint16_t rateFreePort() {
  const int fd = rateSocket("127.0.0.1", 0);
  sockaddr_in a{};
  socklen_t len = sizeof a;
  ::getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len);
  ::close(fd);
  return ntohs(a.sin_port);
}

void BM_LedWireRate(benchmark::State& state) {
  ovrak::dmx::DmxIoConfig config;
  config.name = "led rate bench";
  config.artnetPort = rateFreePort();
  config.sacnPort = rateFreePort();
  config.ddpPort = rateFreePort();
  const int fd = rateSocket("127.0.0.2", config.artnetPort);
  if (fd < 0) {
    state.SkipWithError("cannot bind 127.0.0.2");
    return;
  }
  ovrak::LedHub hub;
  auto baked = std::make_shared<led_ent::Baked>();
  zorp::led::Controller c;
  c.id = 1;
  c.name = "node";
  c.profile = "generic-artnet";
  c.ip = "127.0.0.2";
  c.ports.resize(1);
  c.ports[0].universe = 1;
  baked->rig.controllers.push_back(c);
  zorp::led::Fixture f;
  f.id = 1;
  f.hasInlineModel = true;
  f.inlineModel.count = 170;
  f.inlineModel.path.push_back({{0, 0}, {0, 0}, {1, 0}, {1, 0}});
  f.inlineModel.pixelType = "WS2811";
  baked->rig.fixtures.push_back(f);
  baked->rig.patchFixture(1, 1, 0);
  baked->rig.correction.hasGamma = true;  // gamma 1: every counter reaches the wire as sampled
  baked->version = 1;
  baked->library = zorp::led::Library::builtin();
  baked->patch = led_ent::validateRig(baked->rig, baked->library);
  led_ent::LedWorker worker([config](const std::string& name) { return led_ent::makeDmxIoSink(name, config); }, &hub);
  worker.postRig(baked);
  worker.postSettings({});
  ovrak::PartWorker thread(&worker, 3, "led", false);
  thread.start();
  std::atomic<bool> feeding{true};
  std::atomic<std::int64_t> taken{0};  // samples the worker took: one a tick, as a new one always waits
  std::thread feeder([&] {
    for (int n = 0; feeding.load(); ++n) {
      ovrak::LedSampledFrame s;
      s.planSerial = 1;
      s.pixelCount = 170;
      s.samples.assign(170 * 4, 1.f);
      s.samples[0] = static_cast<float>(n & 255) / 255.f;
      s.samples[170] = static_cast<float>((n >> 8) & 255) / 255.f;
      if (!hub.sampled.put(std::move(s))) ++taken;
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
  });
  std::uint8_t packet[600];
  auto count = [&](double seconds) {
    std::int64_t n = 0;
    int last = -1;
    const auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    while (std::chrono::steady_clock::now() < end) {
      pollfd p{fd, POLLIN, 0};
      if (::poll(&p, 1, 20) <= 0) continue;
      const ssize_t len = ::recv(fd, packet, sizeof packet, 0);
      if (len < 20 || packet[8] != 0x00 || packet[9] != 0x50 || packet[14] != 1 || packet[15] != 0) continue;
      const int counter = packet[18] | packet[19] << 8;
      if (counter != last) ++n;
      last = counter;
    }
    return n;
  };
  count(1.0);  // the first rig, discovery and the sink's set-up settle
  double fps = 0;
  std::int64_t ticks0 = 0, ticks1 = 0;
  for (auto _ : state) {
    ticks0 = taken.load();
    fps = static_cast<double>(count(kRateSeconds)) / kRateSeconds;
    ticks1 = taken.load();
  }
  feeding = false;
  feeder.join();
  ovrak::stopAndJoin(thread);
  ::close(fd);
  state.counters["fps"] = fps;
  state.counters["fps/44"] = fps / kRateTarget;
  // The worker's own takes over the same window: what the wire lost beside what the loop never made.
  const double ticks = static_cast<double>(ticks1 - ticks0) / kRateSeconds;
  state.counters["ticks/s"] = ticks;
  state.counters["wire/ticks"] = ticks > 0 ? fps / ticks : 0;
}
BENCHMARK(BM_LedWireRate)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();

void BM_PlainSleepLoop44(benchmark::State& state) {
  double fps = 0;
  for (auto _ : state) {
    const auto start = std::chrono::steady_clock::now();
    const auto period = std::chrono::duration_cast<std::chrono::steady_clock::duration>(std::chrono::duration<double>(1.0 / kRateTarget));
    std::int64_t n = 0;
    for (auto next = start; next - start < std::chrono::duration<double>(kRateSeconds); next += period) {
      std::this_thread::sleep_until(next);
      benchmark::DoNotOptimize(++n);
    }
    fps = static_cast<double>(n) / std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  }
  state.counters["fps"] = fps;
  state.counters["fps/44"] = fps / kRateTarget;
}
BENCHMARK(BM_PlainSleepLoop44)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();

}  // namespace
