// The application side of the Art-Net and OSC protocols with traffic: one
// iteration sends a desk frame (Art-Net) or a message (OSC) that moves a
// mapped value, then ticks the protocol set until the value shows it. The
// baseline is the same set ticking with nothing arriving. The figure that
// matters is "thread allocs/iter" on the application thread: a warm tick
// with traffic allocates nothing. Times include the wait for the I/O thread.
// And the idle tick of the set and its stores with 300 maps (100 per
// protocol, each bound to a value of a 2000-value tree) against the same tick
// with none: idle maps should cost the tick next to nothing.
#include <benchmark/benchmark.h>

#include <chrono>
#include <filesystem>
#include <random>
#include <thread>

#include "AllocCounter.h"
#include "ProtocolTestHost.h"
#include "dmx/DmxHubFixture.h"
#include "ovrak/Binds.h"
#include "ovrak/Commands.h"
#include "ovrak/persistence/Store.h"
#include "ovrak/protocols/Kinds.h"
#include "ovrak/protocols/OscCodec.h"
#include "ovrak/protocols/ProtocolSet.h"

namespace {

namespace fs = std::filesystem;
using namespace ovrak;
using namespace ovrak::protocols;

// A datagram to 127.0.0.1:port from the socket, without building anything on the heap.
void ptSend(const test::DmxReceiver& from, int port, const std::uint8_t* data, std::size_t size) {
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_port = htons(static_cast<std::uint16_t>(port));
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  ::sendto(from.fd(), data, size, 0, reinterpret_cast<sockaddr*>(&a), sizeof a);
}

struct PtRig {
  fs::path folder = fs::temp_directory_path() / ("ovrak-ptbench-" + std::to_string(std::random_device{}()));
  TestHost host;
  StoreHub stores{(fs::create_directories(folder), folder.string())};
  ProtocolSet set{host, registry()};
  CommandRegistry commands;

  PtRig() {
    ProtocolSet::describeTree(host.tree_, registry());
    host.tree_.ensureProp(paths::parse("test/level"), PropType::Float);
    set.attachStores(stores);
    set.startAll();
    commands.attach(host.tree_);
    set.publishCommands(commands);
  }
  ~PtRig() {
    stores.flushAll(host.tree_);
    fs::remove_all(folder);
  }
  void tick() {
    host.clock += 0.001;
    set.tickInputs();
    set.runCommands(&commands);
    set.tickOutputs();
  }
  // The map's "out", which a bound target follows.
  Path out;
  float level() const {
    const Property* p = host.tree_.findProp(out);
    return p ? p->fval : -1.f;
  }
  // Ticks until the level leaves `before` (false after 5 s).
  bool tickUntilMoved(float before) {
    const auto give = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (std::chrono::steady_clock::now() < give) {
      tick();
      if (level() != before) return true;
      std::this_thread::yield();
    }
    return false;
  }
};

struct PtArtnet : PtRig {
  std::shared_ptr<dmx::DmxIo> hub = dmx::DmxIo::acquire(test::dmxFreeConfig());
  test::DmxReceiver desk{"127.0.0.3", 0};
  std::vector<std::uint8_t> packet = test::dmxArtDmxPacket(1, std::vector<std::uint8_t>(16, 0));
  int step = 0;

  PtArtnet() {
    auto& art = static_cast<ArtnetProtocol&>(*set.protocols[2]);
    const std::string slug = art.addEndpoint(0, 0, 1, 0, "Stage");
    const std::string id = art.newMap("level");
    const std::string base = "protocols/artnet/maps/" + id + "/";
    host.tree_.setText(paths::parse(base + "endpoint"), slug);
    host.tree_.setFloat(paths::parse(base + "channel"), 5.f);
    host.tree_.bindAs(paths::parse("test/level"), PathId::fromText(base + "out"), BindClass::ArtNet);
    out = paths::parse(base + "out");
    host.tree_.setFloat(paths::parse("protocols/artnet/enabled"), 1.f);
    while (!hub->artnetOpen()) tick();
  }
  // One desk frame that moves channel 5 (and a few others), then ticks until the map saw it.
  bool frame() {
    ++step;
    packet[18 + 4] = std::uint8_t(20 + step % 200);  // channel 5
    packet[18 + 6] = std::uint8_t(step % 3 == 0 ? 90 : 10);
    const float before = level();
    ptSend(desk, hub->artnetPort(), packet.data(), packet.size());
    return tickUntilMoved(before);
  }
};

struct PtOsc : PtRig {
  int port = test::freeLoopbackPort(SOCK_DGRAM);
  test::DmxReceiver peer{"127.0.0.5", 0};
  std::uint8_t packet[64];
  int step = 0;

  PtOsc() {
    auto& osc = static_cast<OscProtocol&>(*set.protocols[1]);
    const std::string id = osc.newMap("fader");
    const std::string base = "protocols/osc/maps/" + id + "/";
    host.tree_.setText(paths::parse(base + "address"), "/fader");
    host.tree_.bindAs(paths::parse("test/level"), PathId::fromText(base + "out"), BindClass::Osc);
    out = paths::parse(base + "out");
    host.tree_.setFloat(paths::parse("protocols/osc/port"), float(port));
    host.tree_.setFloat(paths::parse("protocols/osc/enabled"), 1.f);
    for (int i = 0; i < 3; ++i) message();  // the peer's endpoint is made by its first message
  }
  bool message() {
    ++step;
    const float before = level();
    const int n = writeOscFloat(packet, sizeof packet, "/fader", float(1 + step % 200) / 256.f);
    ptSend(peer, port, packet, std::size_t(n));
    return tickUntilMoved(before);
  }
};

void BM_ArtnetTick_Traffic(benchmark::State& state) {
  PtArtnet rig;
  for (int i = 0; i < 200; ++i) rig.frame();  // warm: keys, monitor lines, queues
  bench::ThreadAllocCount count{state};
  for (auto _ : state)
    if (!rig.frame()) state.SkipWithError("a desk frame did not arrive");
}
BENCHMARK(BM_ArtnetTick_Traffic)->Unit(benchmark::kMicrosecond);

void BM_ArtnetTick_Idle(benchmark::State& state) {
  PtArtnet rig;
  for (int i = 0; i < 200; ++i) rig.frame();
  bench::ThreadAllocCount count{state};
  for (auto _ : state) rig.tick();
}
BENCHMARK(BM_ArtnetTick_Idle)->Unit(benchmark::kMicrosecond);

void BM_OscTick_Traffic(benchmark::State& state) {
  PtOsc rig;
  for (int i = 0; i < 200; ++i) rig.message();
  bench::ThreadAllocCount count{state};
  for (auto _ : state)
    if (!rig.message()) state.SkipWithError("a message did not arrive");
}
BENCHMARK(BM_OscTick_Traffic)->Unit(benchmark::kMicrosecond);

void BM_OscTick_Idle(benchmark::State& state) {
  PtOsc rig;
  for (int i = 0; i < 200; ++i) rig.message();
  bench::ThreadAllocCount count{state};
  for (auto _ : state) rig.tick();
}
BENCHMARK(BM_OscTick_Idle)->Unit(benchmark::kMicrosecond);

void BM_ProtocolTick_IdleMaps(benchmark::State& state) {
  PtRig rig;
  for (int i = 0; i < 2000; ++i)
    rig.host.tree_.ensureProp(paths::parse("test/values/" + std::to_string(i / 10) + "/v" + std::to_string(i % 10)),
                              PropType::Float);
  for (int i = 0; i < state.range(0); ++i) {
    auto& protocol = static_cast<ProtocolBase&>(*rig.set.protocols[std::size_t(i) % rig.set.protocols.size()]);
    protocol.assign(protocol.newMap("Map " + std::to_string(i)),
                    paths::parse("test/values/" + std::to_string(i / 10) + "/v" + std::to_string(i % 10)));
  }
  double clock = 0.0;
  auto tick = [&] {
    rig.tick();
    rig.stores.tickAll(rig.host.tree_, clock += 1.0 / 120.0);
  };
  for (int i = 0; i < 200; ++i) tick();  // past the first syncs and the sets' saves
  {
    bench::ThreadAllocCount count{state};
    for (auto _ : state) tick();
  }
  std::size_t records = 0;
  for (auto& p : rig.set.protocols)
    for (const auto& [id, r] : static_cast<ProtocolBase&>(*p).store.bindRecords) records += r.size();
  state.counters["bind_records"] = double(records);
}
BENCHMARK(BM_ProtocolTick_IdleMaps)->ArgName("maps")->Arg(0)->Arg(300)->Unit(benchmark::kMicrosecond);

}  // namespace
