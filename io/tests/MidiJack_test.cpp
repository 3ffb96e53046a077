// The MIDI bodies on RtMidi against a real peer: a private JACK server on
// the dummy driver and the test's own RtMidi virtual ports on it. This
// machine has no ALSA sequencer, so JACK is the MIDI system here.
#include <algorithm>
#include <RtMidi.h>
#include <jack/jack.h>
#include <jack/transport.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fcntl.h>

#include <cstdlib>
#include <filesystem>
#include <random>
#include <sstream>

#include <gtest/gtest.h>

#include "MidiFakeApi.h"
#include "MidiJackServer.h"
#include "ovrak/Clock.h"
#include "ovrak/engine/EngineLinks.h"
#include "ovrak/persistence/Store.h"
#include "ovrak/protocols/Kinds.h"
#include "ovrak/protocols/MidiDevices.h"
#include "ovrak/protocols/ProtocolSet.h"
#include "ProtocolTestHost.h"

extern char** environ;

namespace ovrak::protocols {
namespace {

std::string midiJackKeyOf(const MidiPortList& list, const std::string& part) {
  for (const auto& [key, name] : list)
    if (name.find(part) != std::string::npos) return key;
  return {};
}

// The test's own device: an output and an input port, each {client, port}.
// A server just started may refuse the first clients.
bool midiJackPeers(const std::pair<std::string, std::string>& out, std::unique_ptr<RtMidiOut>& peerOut,
                   const std::pair<std::string, std::string>& in, std::unique_ptr<RtMidiIn>& peerIn) {
  return midiEventually([&] {
    try {
      if (!peerOut) {
        auto p = std::make_unique<RtMidiOut>(RtMidi::UNIX_JACK, out.first);
        p->openVirtualPort(out.second);
        peerOut = std::move(p);
      }
      if (!peerIn) {
        auto p = std::make_unique<RtMidiIn>(RtMidi::UNIX_JACK, in.first, 100);
        p->openVirtualPort(in.second);
        peerIn = std::move(p);
      }
    } catch (const std::exception&) {
    }
    return peerOut && peerIn;
  });
}

TEST(MidiJack, ControlChangeArrivesAndFeedbackLeaves) {
  MidiJackServer server;
  if (!server.start()) GTEST_SKIP() << "no JACK server could be started here (jackd1 not installed?)";
  const std::string tag = std::to_string(std::random_device{}() % 100000);
  std::unique_ptr<RtMidiOut> peerOut;
  std::unique_ptr<RtMidiIn> peerIn;
  ASSERT_TRUE(midiJackPeers({"peer" + tag, "knobs" + tag}, peerOut, {"peer" + tag + "in", "lights" + tag}, peerIn));

  MidiInput input(rtMidiJackApi(), nullptr);
  MidiOutput output(rtMidiJackApi());
  std::string inKey, outKey;
  ASSERT_TRUE(midiEventually([&] {
    if (auto l = input.portList.take()) inKey = midiJackKeyOf(*l, "knobs" + tag);
    return !inKey.empty();
  }));
  ASSERT_TRUE(midiEventually([&] {
    if (auto l = output.portList.take()) outKey = midiJackKeyOf(*l, "lights" + tag);
    return !outKey.empty();
  }));
  EXPECT_EQ(inKey, midiPortKey("peer" + tag + ":knobs" + tag));
  input.config.post(MidiInputConfig{{inKey}, {}, {}, {}});
  output.config.post({outKey});

  // Until the port is connected what the peer sends is lost, so it repeats.
  std::vector<MidiInputEvent> got;
  ASSERT_TRUE(midiEventually([&] {
    const std::vector<unsigned char> cc{0xB0, 7, 99};
    peerOut->sendMessage(&cc);
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    got = input.events.takeAll();
    return !got.empty();
  }));
  EXPECT_EQ(got[0].port, inKey);
  EXPECT_EQ(got[0].status, 0xB0);
  EXPECT_EQ(got[0].data1, 7);
  EXPECT_EQ(got[0].data2, 99);

  std::vector<unsigned char> message;
  ASSERT_TRUE(midiEventually([&] {
    output.sends.push({outKey, 0xB0, 7, 42});
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    peerIn->getMessage(&message);
    return !message.empty();
  }));
  EXPECT_EQ(message, (std::vector<unsigned char>{0xB0, 7, 42}));
}

// A map on CC 7 of a real device, its feedback port set: a value changed
// elsewhere reaches the device as the CC, and what the device itself sent
// is not echoed back.
TEST(MidiJack, MappedValueGoesBackToTheDevice) {
  MidiJackServer server;
  if (!server.start()) GTEST_SKIP() << "no JACK server could be started here (jackd1 not installed?)";
  const std::string tag = std::to_string(std::random_device{}() % 100000);
  std::unique_ptr<RtMidiOut> peerOut;
  std::unique_ptr<RtMidiIn> peerIn;
  ASSERT_TRUE(midiJackPeers({"fader" + tag, "out" + tag}, peerOut, {"motor" + tag, "in" + tag}, peerIn));
  jack_client_t* probe = jack_client_open(("probe" + tag).c_str(), JackNoStartServer, nullptr);
  ASSERT_NE(probe, nullptr);
  const std::string motorPort = "motor" + tag + ":in" + tag;

  const std::string folder =
      (std::filesystem::temp_directory_path() / ("ovrak-midifeedback-" + std::to_string(std::random_device{}()))).string();
  std::filesystem::create_directories(folder);
  TestHost host;
  {
    StoreHub hub(folder);
    ProtocolSet set(host, registry());
    ProtocolSet::describeTree(host.tree_, registry());
    host.tree_.ensureProp(paths::parse("macros/sel/0/value"), PropType::Float);
    set.attachStores(hub);
    set.startAll();
    auto& midi = static_cast<MidiProtocol&>(*set.protocols[0]);
    auto tick = [&] {
      host.clock = secondsSinceStart();
      set.tickInputs();
      set.tickOutputs();
    };
    std::string device, motor;
    ASSERT_TRUE(midiEventually([&] {
      tick();
      std::istringstream lines(host.text("protocols/midi/outPorts"));  // "key\tname" lines
      for (std::string line; std::getline(lines, line);)
        if (line.find("\t" + motorPort) != std::string::npos) motor = line.substr(0, line.find('\t'));
      device = midiPortKey("fader" + tag + ":out" + tag);
      return !motor.empty() && host.value("protocols/midi/endpoints/" + device + "/present") == 1.f;
    }));
    const std::string endpoint = "protocols/midi/endpoints/" + device + "/";
    host.tree_.setText(paths::parse(endpoint + "outPort"), motor);
    host.tree_.setFloat(paths::parse(endpoint + "enabled"), 1.f);
    const std::string id = midi.newMap("Fader");
    const std::string map = "protocols/midi/maps/" + id + "/";
    for (auto [key, v] : {std::pair{"msgType", 1.f}, {"channel", 1.f}, {"number", 7.f}, {"mode", 0.f},
                          {"endpoint", float(midi.endpointOrdinal(device, true))}})
      host.tree_.setFloat(paths::parse(map + key), v);
    host.tree_.setText(paths::parse(map + "target"), "macros/sel/0/value");
    ASSERT_TRUE(midiEventually([&] {
      tick();
      const jack_port_t* port = jack_port_by_name(probe, motorPort.c_str());
      const char** links = port ? jack_port_get_all_connections(probe, port) : nullptr;
      const bool linked = links != nullptr;
      jack_free(links);
      return linked;
    }));

    // As the patch API would set it.
    host.tree_.setFloat(paths::parse("macros/sel/0/value"), 0.5f);
    std::vector<unsigned char> message;
    ASSERT_TRUE(midiEventually([&] {
      tick();
      peerIn->getMessage(&message);
      return !message.empty();
    }));
    EXPECT_EQ(message, (std::vector<unsigned char>{0xB0, 7, 64}));

    // Until the device's port is connected what it sends is lost, so it repeats.
    ASSERT_TRUE(midiEventually([&] {
      const std::vector<unsigned char> cc{0xB0, 7, 99};
      peerOut->sendMessage(&cc);
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
      tick();
      return host.value("macros/sel/0/value") == 99 / 127.f;
    }));
    const double until = secondsSinceStart() + 0.3;
    while (secondsSinceStart() < until) {
      tick();
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    peerIn->getMessage(&message);
    EXPECT_TRUE(message.empty()) << int(message[0]) << " " << int(message[1]) << " " << int(message[2]);
    hub.flushAll(host.tree_);
  }
  jack_client_close(probe);
  std::filesystem::remove_all(folder);
}

// With no server of the name running, libjack's own connect failures stay
// quiet: the seam reports the failure as a text. RtMidi's one warning from
// inside its constructor, before a callback can be set, is all that shows.
TEST(MidiJack, NoServerPrintsNothingOfLibjack) {
  ::setenv("JACK_DEFAULT_SERVER", "ovrak-no-such-server", 1);
  ::setenv("JACK_NO_START_SERVER", "1", 1);
  testing::internal::CaptureStderr();
  testing::internal::CaptureStdout();
  std::string error;
  auto connection = rtMidiJackApi().makeInput("ovrak quiet", 100, error);
  const std::string said = testing::internal::GetCapturedStdout() + testing::internal::GetCapturedStderr();
  ::unsetenv("JACK_DEFAULT_SERVER");
  ::unsetenv("JACK_NO_START_SERVER");
  EXPECT_EQ(connection, nullptr);
  EXPECT_NE(error.find("JACK"), std::string::npos) << error;
  std::istringstream lines(said);
  for (std::string line; std::getline(lines, line);) {
    if (!line.empty()) {
      EXPECT_EQ(line.rfind("MidiInJack::", 0), 0u) << said;
    }
  }
}

// jack_midi_clock at 128 bpm on the rolling transport of a dummy JACK server:
// the MIDI protocol shows the clock locked at the rate that arrived, and the
// engine's tempo clock, fed from the same exchange, follows its beats.
TEST(MidiJack, BeatClockLocksTheReadoutsAndTheTempoClock) {
  if (::access("/usr/bin/jack_midi_clock", X_OK) != 0) GTEST_SKIP() << "jack_midi_clock is not installed";
  MidiJackServer server;
  // Events are stamped per period: short periods keep the clock's intervals.
  server.period = "128";
  if (!server.start()) GTEST_SKIP() << "no JACK server could be started here (jackd1 not installed?)";
  pid_t clockPid = -1;
  ASSERT_TRUE(midiSpawnQuiet("/usr/bin/jack_midi_clock", {"jack_midi_clock", "-b", "128", "-B"}, clockPid));
  struct ClockReaper {
    pid_t pid;
    ~ClockReaper() {
      ::kill(pid, SIGTERM);
      int status = 0;
      ::waitpid(pid, &status, 0);
    }
  } reaper{clockPid};
  jack_client_t* roller = jack_client_open("ovrak-roller", JackNoStartServer, nullptr);
  ASSERT_NE(roller, nullptr);
  ASSERT_EQ(jack_activate(roller), 0);

  const std::string folder = (std::filesystem::temp_directory_path() /
                              ("ovrak-midiclock-" + std::to_string(std::random_device{}())))
                                 .string();
  std::filesystem::create_directories(folder);
  MidiSyncExchange sync;
  TestHost host;
  host.sync = &sync;
  {
    StoreHub hub(folder);
    ProtocolSet set(host, registry());
    ProtocolSet::describeTree(host.tree_, registry());
    host.tree_.ensureProp(paths::parse("tempo/midiPort"), PropType::Text);
    for (const char* p : {"tempo/midiLocked", "tempo/midiBpm", "tempo/midiJitterMs"})
      host.tree_.ensureProp(paths::parse(p), PropType::Float);
    set.attachStores(hub);
    set.startAll();
    auto tick = [&] {
      host.clock = secondsSinceStart();
      set.tickInputs();
    };
    // The clock's port appears among the MIDI endpoints.
    std::string port;
    ASSERT_TRUE(midiEventually([&] {
      tick();
      if (const StateNode* endpoints = host.tree_.findNode(paths::parse("protocols/midi/endpoints")))
        for (const auto& [key, e] : endpoints->children)
          if (const Property* n = e.prop(keys::intern("name")); n && n->sval.find("jack_midi_clock") != std::string::npos)
            port = std::string(keys::nameOf(key));
      return !port.empty();
    }));
    host.tree_.setText(paths::parse("tempo/midiPort"), port);
    // Once the port is open the transport rolls: jack_midi_clock then sends
    // Start and its clock.
    const double opened = secondsSinceStart() + 1.0;
    while (secondsSinceStart() < opened) {
      tick();
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    jack_transport_start(roller);
    ASSERT_TRUE(midiEventually([&] {
      tick();
      return host.tree_.findProp(paths::parse("tempo/midiLocked"))->fval == 1.f;
    })) << "never locked on " << port;

    // The engine's clock takes the samples from the same exchange at 60
    // frames a second; the test keeps the first and last that arrived.
    struct RecordingShare final : BeatClockShare {
      BeatClockShare* inner = nullptr;
      std::optional<BeatClockSample> first, last;
      bool recording = false;
      // The steepest and flattest rate between successive samples: a stalled
      // dummy server hands over a burst of ticks stamped together.
      double fastest = 0.0, slowest = 1e9;
      bool takeBeatClock(BeatClockSample& out) override {
        if (!inner->takeBeatClock(out)) return false;
        if (recording && out.running) {
          const BeatClockSample* prev = last ? &*last : first ? &*first : nullptr;
          if (prev && out.time > prev->time) {
            const double bpm = (out.beats - prev->beats) / (out.time - prev->time) * 60.0;
            fastest = std::max(fastest, bpm);
            slowest = std::min(slowest, bpm);
          }
          (first ? last : first) = out;
        }
        return true;
      }
    } share;
    share.inner = &sync;
    TempoClock clock;
    double t = secondsSinceStart();
    double startBeats = 0.0, startTime = 0.0;
    for (int frame = 0; frame < 660; ++frame) {
      std::this_thread::sleep_for(std::chrono::milliseconds(16));
      const double now = secondsSinceStart();
      clock.step(float(now - t), 120.f, TempoMidi, 1.f, &share, now);
      t = now;
      tick();
      if (frame == 60) {
        share.recording = true;
        startBeats = clock.beats;
        startTime = now;
      }
    }
    // Under load the dummy server may shut the processing graph down; the
    // clock then rightly lets go, and there is nothing left to measure.
    if (clock.sampleSeen && t - clock.lastSampleTime > 1.0)
      GTEST_SKIP() << "the clock stopped arriving " << t - clock.lastSampleTime
                   << " s before the end (the dummy JACK server dropped the graph)";
    ASSERT_TRUE(clock.locked) << "the tempo clock did not lock: seen " << clock.sampleSeen << ", last sample "
                              << t - clock.lastSampleTime << " s ago, first " << bool(share.first) << ", bpm "
                              << clock.externalBpm;
    ASSERT_TRUE(share.first && share.last);
    const double arrivedBpm = (share.last->beats - share.first->beats) / (share.last->time - share.first->time) * 60.0;
    // The estimator's reading is only comparable with steady input; the dummy
    // back end drops and bunches cycles when the machine is busy.
    if (share.fastest > 1.5 * arrivedBpm || share.slowest < arrivedBpm / 1.5)
      GTEST_SKIP() << "the dummy JACK server delivered the clock in bursts (" << share.slowest << " to "
                   << share.fastest << " bpm between samples, " << arrivedBpm << " overall)";
    const float midiBpm = host.tree_.findProp(paths::parse("tempo/midiBpm"))->fval;
    EXPECT_EQ(host.tree_.findProp(paths::parse("tempo/midiLocked"))->fval, 1.f);
    EXPECT_NEAR(midiBpm, arrivedBpm, 0.5);
    // The engine follows the beats in phase, so over the run it keeps the rate that arrived.
    const double engineBpm = (clock.beats - startBeats) / (t - startTime) * 60.0;
    EXPECT_NEAR(engineBpm / arrivedBpm, 1.0, 0.002) << engineBpm << " against " << arrivedBpm;
    hub.flushAll(host.tree_);
  }
  jack_transport_stop(roller);
  jack_deactivate(roller);
  jack_client_close(roller);
  std::filesystem::remove_all(folder);
}

}  // namespace
}  // namespace ovrak::protocols
