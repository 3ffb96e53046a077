// The output worker against OLA's olad as the receiver, each in a network
// namespace of its own: a rig of 4 strips of 170 RGB pixels on universes 1-4
// at olad's address, samples of a gradient, and olad's universes read back.
#include <gtest/gtest.h>

#include <map>
#include <memory>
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
