// The output worker against OLA's olad as the receiver, each in a network
// namespace of its own: a rig of 4 strips of 170 RGB pixels on universes 1-4
// at olad's address, samples of a gradient, and olad's universes read back.
#include <gtest/gtest.h>

#include <csignal>
#include <fstream>
#include <map>
#include <memory>
#include <sstream>
#include <thread>
#include <vector>

#include "DmxHubFixture.h"
#include "LedRigFixtures.h"
#include "OlaPeer.h"
#include "ovrak/PartWorker.h"
#include "ovrak/led/LedWorker.h"

namespace {

using ovrak::test::OlaPeer;

float olaRed(int i) { return static_cast<float>(i) / 679.f; }
float olaGreen(int i) { return 1.f - static_cast<float>(i) / 679.f; }

// The worker on its own thread sending `rig` at gamma 1, with one frame of
// samples (four planes), through the hub on the namespace's real ports.
struct OlaOutput {
  ovrak::LedHub hub;
  std::shared_ptr<led_ent::Baked> baked = std::make_shared<led_ent::Baked>();
  std::unique_ptr<led_ent::LedWorker> worker;
  std::unique_ptr<ovrak::PartWorker> thread;

  OlaOutput(const ovrak::dmx::DmxIoConfig& config, zorp::led::Rig rig, std::vector<float> samples) {
    rig.correction.hasGamma = true;
    baked->rig = std::move(rig);
    baked->version = 1;
    baked->library = zorp::led::Library::builtin();
    baked->patch = led_ent::validateRig(baked->rig, baked->library);
    worker = std::make_unique<led_ent::LedWorker>(
        [config](const std::string& name) { return led_ent::makeDmxIoSink(name, config); }, &hub);
    worker->postRig(baked);
    worker->postSettings({});
    ovrak::LedSampledFrame f;
    f.planSerial = 1;
    f.pixelCount = static_cast<std::int32_t>(samples.size() / 4);
    f.samples = std::move(samples);
    hub.sampled.put(std::move(f));
    thread = std::make_unique<ovrak::PartWorker>(worker.get(), 3, "led", false);
    thread->start();
  }
  ~OlaOutput() { stop(); }
  void stop() {
    if (thread) ovrak::stopAndJoin(*thread);
    thread.reset();
  }
};

TEST(LedOla, UniversesHoldThePatchedPicture) {
  OVRAK_DMX_IN_OWN_NETNS();
  OlaPeer peer;
  std::string why;
  if (!peer.start(why)) GTEST_SKIP() << "olad cannot run here: " << why;
  for (int i = 0; i < 4; ++i) {
    // OLA's Art-Net ports take the low four bits of their universe: 17..20 listen to 1..4.
    ASSERT_TRUE(peer.patch(OlaPeer::kArtnetDevice, i, true, 17 + i));
    ASSERT_TRUE(peer.patch(OlaPeer::kSacnDevice, i, true, 1 + i));
  }
  ovrak::dmx::DmxIoConfig config;  // the real ports: this namespace is the test's own
  config.name = "led ola";
  for (const std::uint8_t protocol : {zorp::led::kProtocolArtnet, zorp::led::kProtocolSacn}) {
    SCOPED_TRACE(protocol == 0 ? "Art-Net" : "sACN");
    zorp::led::Rig rig;
    rig.controllers.push_back(ovrak::test::ledController(1, protocol == 0 ? "generic-artnet" : "generic-sacn", 4, protocol,
                                                         OlaPeer::kAddress));
    for (int i = 0; i < 4; ++i) {
      rig.fixtures.push_back(ovrak::test::ledStrip(i + 1, 170));
      rig.controllers[0].ports[static_cast<std::size_t>(i)].universe = i + 1;
      rig.patchFixture(i + 1, 1, i);
    }
    std::vector<float> samples(680 * 4);
    for (int i = 0; i < 680; ++i) {
      samples[static_cast<std::size_t>(i)] = olaRed(i);
      samples[static_cast<std::size_t>(680 + i)] = olaGreen(i);
      samples[static_cast<std::size_t>(1360 + i)] = 0.5f;
      samples[static_cast<std::size_t>(2040 + i)] = 1.f;
    }
    OlaOutput output(config, std::move(rig), std::move(samples));
    const led_ent::Patch& patch = output.baked->patch;
    ASSERT_TRUE(patch.conflicts.empty());

    std::map<int, std::vector<int>> got;
    for (int u = 1; u <= 4; ++u) {
      const int olaUniverse = protocol == 0 ? 16 + u : u;
      EXPECT_TRUE(ovrak::test::dmxWaitFor([&] { return (got[u] = peer.dmx(olaUniverse)).size() >= 510; }, 15))
          << "universe " << u;
    }
    output.stop();
    for (int i = 0; i < 680; ++i) {
      const led_ent::PatchAddress& a = patch.pixelAddress[static_cast<std::size_t>(i)];
      const float want[3] = {olaRed(i), olaGreen(i), 0.5f};
      const std::vector<int>& values = got[a.universe];
      for (int c = 0; c < 3; ++c) {
        const std::size_t slot = static_cast<std::size_t>(a.channel + c);
        ASSERT_LT(slot, values.size()) << "pixel " << i;
        ASSERT_NEAR(values[slot], 255.0 * want[c], 1.0) << "pixel " << i << " channel " << c;
      }
    }
  }
}

}  // namespace

namespace {

TEST(LedOla, DeskMergesIntoAControllersUniverse) {
  OVRAK_DMX_IN_OWN_NETNS();
  OlaPeer peer;
  std::string why;
  if (!peer.start(why)) GTEST_SKIP() << "olad cannot run here: " << why;
  ASSERT_TRUE(peer.patch(OlaPeer::kArtnetDevice, 0, false, 2));  // OLA universe 2 out as Art-Net 2: the desk
  ovrak::dmx::DmxIoConfig config;
  config.name = "led ola desk";
  auto dmxHub = ovrak::dmx::DmxIo::acquire(config);
  ovrak::test::DmxReceiver out("127.0.0.2", dmxHub->artnetPort());
  ASSERT_TRUE(out.bound());

  // One strip on Art-Net universe 2 at 127.0.0.2; the desk merges HTP, channel 3 LTP.
  zorp::led::Rig rig;
  rig.controllers.push_back(ovrak::test::ledController(1, "generic-artnet", 1, 0, "127.0.0.2"));
  rig.controllers[0].ports[0].universe = 2;
  rig.controllers[0].extra = R"({"merge":{"mode":"htp","timeoutSec":1,"ranges":[[3,3,"ltp"]]}})";
  rig.fixtures.push_back(ovrak::test::ledStrip(1, 170));
  rig.patchFixture(1, 1, 0);
  OlaOutput output(config, std::move(rig), std::vector<float>(170 * 4, 100.f / 255.f));

  auto seen = [&](auto accept) {
    return !out.nextWhere([&](const std::vector<std::uint8_t>& d) { return ovrak::test::dmxIsArtDmx(d) && accept(d); },
                          10000)
                .empty();
  };
  ASSERT_TRUE(seen([](auto& d) { return d[18] == 100 && d[19] == 100 && d[20] == 100; }));
  OlaPeer::Desk desk(peer, 2);
  ASSERT_TRUE(desk.send({50, 200, 40}));
  EXPECT_TRUE(seen([](auto& d) { return d[18] == 100 && d[19] == 200 && d[20] == 40 && d[21] == 100; }))
      << "HTP takes the higher value, LTP the desk's newer change";
  desk.close();
  EXPECT_TRUE(seen([](auto& d) { return d[19] == 100; })) << "a silent desk drops out";
}

}  // namespace

namespace {

// Loss: pixel 0 of every sample carries a frame counter (red low byte, green
// high byte, blue 255), and each sample is
// posted only once the worker took the one before, so every tick sends a new
// counter. olad records universe 1 with ola_recorder; the recording must hold
// every counter, in order, none skipped: the hub paces each universe to the
// same 1/44 s the worker ticks at, so neither an early tick nor a late hub
// thread may cost a frame.
TEST(LedOla, RecorderHoldsEveryFrameCounterInOrder) {
  OVRAK_DMX_IN_OWN_NETNS();
  OlaPeer peer;
  std::string why;
  if (!peer.start(why)) GTEST_SKIP() << "olad cannot run here: " << why;
  if (std::system("command -v ola_recorder >/dev/null") != 0) GTEST_SKIP() << "ola_recorder is missing";
  ASSERT_TRUE(peer.patch(OlaPeer::kArtnetDevice, 0, true, 17));  // Art-Net universe 1
  ovrak::test::TempFolder folder;
  const std::string dir = folder.path().string(), show = dir + "/loss.show", done = dir + "/done";
  // Stopped by SIGINT once the counters are sent; "done" marks that it wrote its file and ended.
  peer.inside("(ola_recorder -r " + show + " -u 17 >" + dir + "/recorder.log 2>&1 & echo \\$! >" + dir +
              "/pid; wait; touch " + done + ") >/dev/null 2>&1 &");

  ovrak::dmx::DmxIoConfig config;
  config.name = "led ola loss";
  zorp::led::Rig rig;
  rig.controllers.push_back(ovrak::test::ledController(1, "generic-artnet", 1, 0, OlaPeer::kAddress));
  rig.controllers[0].ports[0].universe = 1;
  rig.fixtures.push_back(ovrak::test::ledStrip(1, 4));
  rig.patchFixture(1, 1, 0);
  OlaOutput output(config, std::move(rig), std::vector<float>(16, 0.f));
  // Warm-up frames (blue 0) change every 10 ms until the recording grows: then
  // the recorder hears the universe, and the counted frames (blue 255) begin.
  auto size = [&] {
    std::error_code ec;
    const auto n = std::filesystem::file_size(show, ec);
    return ec ? 0 : n;
  };
  auto post = [&](int k, float blue) {
    ovrak::LedSampledFrame f;
    f.planSerial = 1;
    f.pixelCount = 4;
    f.samples.assign(16, 1.f);
    f.samples[0] = static_cast<float>(k & 255) / 255.f;
    f.samples[4] = static_cast<float>((k >> 8) & 255) / 255.f;
    f.samples[8] = blue;
    output.hub.sampled.put(std::move(f));
  };
  int warm = 0;
  ASSERT_TRUE(ovrak::test::dmxWaitFor(
      [&] {
        post(++warm, 0.f);
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
        return size() > 16384;
      },
      30))
      << "ola_recorder records nothing: " << peer.inside("cat " + dir + "/recorder.log");
  constexpr int kCounters = 440;  // 10 s at 44 Hz
  for (int k = 1; k <= kCounters; ++k) {
    post(k, 1.f);
    ASSERT_TRUE(ovrak::test::dmxWaitFor([&] { return !output.hub.sampled.pending(); }, 10)) << "counter " << k;
  }
  // Once olad holds the last counter, warm-up frames follow for a second so
  // the recorder has heard it too; then SIGINT ends the recording.
  ASSERT_TRUE(ovrak::test::dmxWaitFor([&] {
    const std::vector<int> v = peer.dmx(17);
    return v.size() >= 3 && v[0] == (kCounters & 255) && v[1] == kCounters >> 8 && v[2] == 255;
  }, 10)) << "olad never held the last counter";
  for (int i = 0; i < 50; ++i) {
    post(++warm, 0.f);
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  int recorder = 0;
  std::ifstream(dir + "/pid") >> recorder;
  ASSERT_GT(recorder, 0);
  ::kill(recorder, SIGINT);
  ASSERT_TRUE(ovrak::test::dmxWaitFor([&] { return std::filesystem::exists(done); }, 30)) << "ola_recorder did not end";
  output.stop();

  // The show file: a universe line "17 v1,v2,..." then a delay line, repeated.
  std::ifstream in(show);
  std::vector<int> counters;
  std::string line;
  int repeats = 0;
  while (std::getline(in, line)) {
    std::istringstream words(line);
    int universe = 0;
    std::string values;
    if (!(words >> universe >> values) || universe != 17) continue;
    int v[3] = {0, 0, 0};
    std::istringstream list(values);
    std::string item;
    for (int i = 0; i < 3 && std::getline(list, item, ','); ++i) v[i] = std::atoi(item.c_str());
    if (v[2] != 255) continue;  // a warm-up frame
    const int k = v[0] + 256 * v[1];
    if (!counters.empty() && counters.back() == k) {
      ++repeats;  // a keep-alive of an unchanged universe
      continue;
    }
    counters.push_back(k);
  }
  std::vector<int> want(kCounters);
  for (int k = 1; k <= kCounters; ++k) want[static_cast<std::size_t>(k - 1)] = k;
  std::string gaps;
  for (std::size_t i = 0; i < counters.size(); ++i)
    if (counters[i] != (i ? counters[i - 1] + 1 : 1)) gaps += " " + std::to_string(counters[i]) + " at " + std::to_string(i);
  EXPECT_EQ(counters, want) << counters.size() << " counters, " << repeats << " repeated frames; out of step:" << gaps;
}

}  // namespace
