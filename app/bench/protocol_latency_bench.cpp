// Frames from a control message to the first engine frame whose output
// pixel shows it. The application and the real engine (offscreen GL, solid
// red over solid green on deck 0, output 0 read back) step in turn at 60 fps,
// one frame being one application step and one engine step, as the program's
// frames interleave. Each iteration picks a new opacity for the red layer,
// sends it at a random moment of the frame interval, then counts the frames
// until output 0's centre shows the blend (frame 1: the next one).
// - BM_LatencyOsc: an OSC datagram to the OSC protocol's direct address;
// - BM_LatencyJackCc: a CC 7 from an RtMidi peer on a private JACK server
//   (dummy driver), through a MIDI map assigned to the opacity;
// - BM_LatencyPatchSet: the baseline, a patch API `set` line doing the same.
// Counters: median and p99 frames; the target is a median within 2 frames
// and a p99 within 3.
#include <arpa/inet.h>
#include <RtMidi.h>
#include <benchmark/benchmark.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <iterator>
#include <filesystem>
#include <functional>
#include <memory>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "../tests/FreePort.h"
#include "MidiJackServer.h"
#include "RoadSupport.h"
#include "TestHosts.h"
#include "ovrak/Dirs.h"
#include "ovrak/Entities.h"
#include "ovrak/app/Application.h"
#include "ovrak/app/Platform.h"
#include "ovrak/app/UiBridge.h"
#include "ovrak/protocols/OscCodec.h"
#include "ovrak/protocols/ProtocolBase.h"
#include "ovrak/protocols/ProtocolSet.h"

namespace {

using namespace std::chrono_literals;
using LatClock = std::chrono::steady_clock;

constexpr auto kLatFrame = std::chrono::microseconds(16667);
constexpr const char* kLatOpacity = "compositor/decks/0/layers/1/opacity";

class LatWaker final : public ovrak::Waker {
 public:
  void wake() override {}
};

// Opaque red at opacity o over opaque green, in eight-bit steps.
ovrak::test::Rgba latRedOverGreen(float o) { return {std::round(255.f * o), std::round(255.f * (1.f - o)), 0.f, 255.f}; }

struct LatRig : ovrak::test::RoadEngine {
  std::string folder;
  ovrak::EntityRegistry entities;
  ovrak::UiBridge bridge;
  LatWaker waker;
  ovrak::test::KeepingOutput output0;
  std::unique_ptr<ovrak::Application> app;
  int apiPort = 0;
  int oscPort = 0;
  double now = 1.0;
  float appRow[20] = {};
  float engineRow[20] = {};
  LatClock::time_point nextFrame;
  std::mt19937 phase{12345};

  // Empty when ready; else why not.
  std::string start() {
    std::string why;
    if (!ovrak::test::glContextReady(&why)) return "no OpenGL context: " + why;
    std::string pattern = (std::filesystem::temp_directory_path() / "ovrak-latency-XXXXXX").string();
    if (!::mkdtemp(pattern.data())) return "no temporary folder";
    folder = pattern;
    ovrak::dirs::setConfigDir(folder);
    for (const char* name : {"solid-red.so", "solid-green.so"}) addPlugin(name);
    makeEngine([](const ovrak::PluginInfo& p) -> std::unique_ptr<ovrak::engine::GeneratorHost> {
      const bool red = p.fileName == "solid-red.so";
      return std::make_unique<ovrak::test::SolidHost>(std::array<float, 4>{red ? 1.f : 0.f, red ? 0.f : 1.f, 0.f, 1.f});
    });
    outputSlots[0] = &output0;
    engine->outputs = &outputSlots;
    if (!startEngine()) return "the engine did not start";
    ovrak::ApplicationWiring w;
    w.generators = &resolver;
    w.entities = &entities;
    w.engine = engine.get();
    w.bridge = &bridge;
    w.waker = &waker;
    ovrak::ApplicationOptions options;
    options.firstRunSeed = false;
    apiPort = ovrak::test::freeLoopbackPort();
    options.apiPort = apiPort;
    app = std::make_unique<ovrak::Application>(w, options);
    if (!app->boot(now)) return "the application did not boot";

    set("compositor/decks/0/live", 1.f);
    set("compositor/decks/0/width", 48.f);
    set("compositor/decks/0/height", 27.f);
    for (int l = 0; l < 2; ++l) {
      const std::string layer = "compositor/decks/0/layers/" + std::to_string(l);
      set(layer + "/opacity", 1.f);
      set(layer + "/blendMode", 0.f);
      set(layer + "/content/opacity", 1.f);
      setText(layer + "/content/plugin", l == 0 ? "solid-green.so" : "solid-red.so");
    }
    set(kLatOpacity, 0.5f);
    set("project/crossfadeSec", 0.f);
    set("outputs/0/live", 1.f);
    set("outputs/0/deck", 0.f);
    set("outputs/0/routing", 0.f);
    set("outputs/0/resMode", 0.f);
    oscPort = ovrak::test::freeLoopbackPort(SOCK_DGRAM);
    set("protocols/osc/port", float(oscPort));
    set("protocols/osc/direct", 1.f);
    set("protocols/osc/enabled", 1.f);
    nextFrame = LatClock::now();
    if (framesUntil(0.5f, 120) < 0) return "output 0 never showed the blend";
    return {};
  }
  ~LatRig() {
    app.reset();
    if (engine) {
      finishEngine();
      engine.reset();
      ovrak::test::releaseContext();
    }
    ovrak::dirs::setConfigDir({});
    std::error_code ec;
    if (!folder.empty()) std::filesystem::remove_all(folder, ec);
  }

  void set(const std::string& path, float v) {
    app->tree().ensureProp(ovrak::paths::parse(path), ovrak::PropType::Float);
    app->tree().setFloat(ovrak::paths::parse(path), v);
  }
  void setText(const std::string& path, const std::string& text) {
    app->tree().ensureProp(ovrak::paths::parse(path), ovrak::PropType::Text);
    app->tree().setText(ovrak::paths::parse(path), text);
  }
  // One paced frame: the application's step, then the engine's.
  void frame() {
    std::this_thread::sleep_until(nextFrame);
    nextFrame = std::max(nextFrame + kLatFrame, LatClock::now());
    now += 1.0 / 60.0;
    ovrak::StepContext ctx;
    ctx.now = now;
    ctx.row = appRow;
    app->step(ctx);
    stepEngine(now, engineRow);
  }
  bool shows(float o) {
    return output0.last.texture != 0 &&
           ovrak::test::near(ovrak::test::centreOf(output0.last.texture, output0.last.width, output0.last.height),
                             latRedOverGreen(o));
  }
  // Frames until output 0 shows opacity o (1 = the next frame); -1 past the limit.
  int framesUntil(float o, int limit) {
    for (int i = 1; i <= limit; ++i) {
      frame();
      if (shows(o)) return i;
    }
    return -1;
  }
  // Waits a random part of the frame interval before the message goes.
  void randomPhase() {
    const auto left = nextFrame - LatClock::now();
    if (left > 0s)
      std::this_thread::sleep_for(std::chrono::duration_cast<LatClock::duration>(
          left * std::uniform_real_distribution<double>(0.0, 1.0)(phase)));
  }
};

// Runs the iterations: send(o) delivers opacity o; frames are counted until it shows.
void latRun(benchmark::State& state, LatRig& rig, const std::function<void(float)>& send) {
  std::vector<int> frames;
  frames.reserve(512);
  // Each value differs from the one before (and from the start's 0.5) by more than the read-back's tolerance.
  static constexpr float kValues[] = {0.25f, 0.75f, 0.1f, 0.9f, 0.4f, 0.6f};
  std::size_t next = 0;
  const auto one = [&]() -> int {
    const float o = kValues[next++ % std::size(kValues)];
    rig.randomPhase();
    send(o);
    return rig.framesUntil(o, 30);
  };
  for (int i = 0; i < 5; ++i) one();  // warm: the OSC peer's endpoint is made by its first message
  for (auto _ : state) {
    const int n = one();
    if (n < 0) {
      state.SkipWithError("a message never reached the picture");
      return;
    }
    frames.push_back(n);
  }
  std::sort(frames.begin(), frames.end());
  const auto at = [&](double q) { return double(frames[std::min(frames.size() - 1, std::size_t(q * double(frames.size())))]); };
  state.counters["median_frames"] = at(0.5);
  state.counters["p99_frames"] = at(0.99);
  state.counters["max_frames"] = double(frames.back());
}

void BM_LatencyOsc(benchmark::State& state) {
  LatRig rig;
  if (const std::string why = rig.start(); !why.empty()) {
    state.SkipWithError(why.c_str());
    return;
  }
  const int fd = ::socket(AF_INET, SOCK_DGRAM, 0);
  sockaddr_in to{};
  to.sin_family = AF_INET;
  to.sin_port = htons(static_cast<std::uint16_t>(rig.oscPort));
  to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  std::uint8_t packet[128];
  const std::string address = std::string("/") + kLatOpacity;
  latRun(state, rig, [&](float o) {
    const int n = ovrak::protocols::writeOscFloat(packet, sizeof packet, address, o);
    ::sendto(fd, packet, std::size_t(n), 0, reinterpret_cast<sockaddr*>(&to), sizeof to);
  });
  ::close(fd);
}
BENCHMARK(BM_LatencyOsc)->Iterations(200)->UseRealTime()->Unit(benchmark::kMillisecond);

void BM_LatencyJackCc(benchmark::State& state) {
  ovrak::protocols::MidiJackServer server;
  server.name = "ovrak-latency-bench";
  server.period = "256";  // 5.3 ms at 48 kHz, a usual live setting
  if (!server.start()) {
    state.SkipWithError("no JACK server could be started");
    return;
  }
  // A server just started may refuse the first clients.
  std::unique_ptr<RtMidiOut> peer;
  ovrak::protocols::midiEventually([&] {
    try {
      auto p = std::make_unique<RtMidiOut>(RtMidi::UNIX_JACK, "latpeer");
      p->openVirtualPort("latknobs");
      peer = std::move(p);
    } catch (const std::exception&) {
    }
    return peer != nullptr;
  });
  if (!peer) {
    state.SkipWithError("no JACK peer");
    return;
  }
  LatRig rig;
  if (const std::string why = rig.start(); !why.empty()) {
    state.SkipWithError(why.c_str());
    return;
  }
  rig.set("protocols/midi/enabled", 1.f);
  // The peer's port shows as an endpoint after a rescan; enable it.
  const ovrak::Path endpoints = ovrak::paths::parse("protocols/midi/endpoints");
  bool enabled = false;
  for (int i = 0; i < 1200 && !enabled; ++i) {
    rig.frame();
    if (const ovrak::StateNode* n = rig.app->tree().findNode(endpoints))
      for (const auto& [key, endpoint] : n->children)
        if (const ovrak::Property* name = endpoint.prop(ovrak::keys::intern("name"));
            name && name->sval.find("latknobs") != std::string::npos) {
          ovrak::Path on = endpoints;
          on.push_back(ovrak::Seg(key));
          on.push_back(ovrak::Seg(ovrak::keys::intern("enabled")));
          rig.app->tree().setFloat(on, 1.f);
          enabled = true;
        }
  }
  if (!enabled) {
    state.SkipWithError("the peer's port never showed");
    return;
  }
  auto& midi = static_cast<ovrak::protocols::ProtocolBase&>(*rig.app->protocols->protocols[0]);
  const std::string id = midi.newMap("CC 7");
  const std::string map = "protocols/midi/maps/" + id + "/";
  rig.set(map + "msgType", 1.f);  // CC
  rig.set(map + "channel", 1.f);
  rig.set(map + "number", 7.f);
  midi.assign(id, ovrak::paths::parse(kLatOpacity));
  std::vector<unsigned char> cc{0xB0, 7, 0};
  const auto send = [&](float o) {
    cc[2] = static_cast<unsigned char>(std::lround(o * 127.f));
    peer->sendMessage(&cc);
  };
  // Until the port is connected what the peer sends is lost.
  bool through = false;
  for (int i = 0; i < 60 && !through; ++i) {
    send(i % 2 ? 0.25f : 0.75f);
    through = rig.framesUntil(i % 2 ? 0.25f : 0.75f, 20) > 0;
  }
  if (!through) {
    state.SkipWithError("no CC reached the picture");
    return;
  }
  latRun(state, rig, send);
}
BENCHMARK(BM_LatencyJackCc)->Iterations(200)->UseRealTime()->Unit(benchmark::kMillisecond);

void BM_LatencyPatchSet(benchmark::State& state) {
  LatRig rig;
  if (const std::string why = rig.start(); !why.empty()) {
    state.SkipWithError(why.c_str());
    return;
  }
  ovrak::test::LoopbackClient client(rig.apiPort);
  if (!client.connected()) {
    state.SkipWithError("the patch API did not accept");
    return;
  }
  char line[128];
  latRun(state, rig, [&](float o) {
    client.drain();  // the earlier answers
    client.in.clear();
    const int n = std::snprintf(line, sizeof line, "set %s %.4f\n", kLatOpacity, double(o));
    client.send(std::string(line, std::size_t(n)));
  });
}
BENCHMARK(BM_LatencyPatchSet)->Iterations(200)->UseRealTime()->Unit(benchmark::kMillisecond);

}  // namespace
