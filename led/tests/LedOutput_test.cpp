// The output worker end to end on its own thread: a rig, samples of a
// gradient, and the packets a plain UDP receiver on 127.0.0.2 reads. Each test
// runs in a network namespace of its own: the worker's discovery polls by broadcast.
#include <gtest/gtest.h>

#include <cmath>
#include <map>

#include "DmxHubFixture.h"
#include "LedRigFixtures.h"
#include "ovrak/PartWorker.h"
#include "ovrak/led/LedWorker.h"

namespace {

using Bytes = std::vector<std::uint8_t>;
using ovrak::test::DmxReceiver;
using ovrak::test::dmxWaitFor;
using ovrak::test::ledController;
using ovrak::test::ledStrip;

struct OutputSetup {
  ovrak::dmx::DmxIoConfig config = ovrak::test::dmxFreeConfig();
  std::shared_ptr<ovrak::dmx::DmxIo> hub = ovrak::dmx::DmxIo::acquire(config);
  ovrak::LedHub ledHub;
  std::shared_ptr<led_ent::Baked> baked = std::make_shared<led_ent::Baked>();
  std::unique_ptr<led_ent::LedWorker> worker;
  std::unique_ptr<ovrak::PartWorker> thread;

  // 4 strips of 170 RGB pixels at 127.0.0.2; one port per strip (universes 1-4), or all on port 0.
  OutputSetup(std::uint8_t protocol, bool onePort) {
    auto& rig = baked->rig;
    rig.controllers.push_back(ledController(9, "generic-artnet", 4, protocol, "127.0.0.2"));
    rig.correction.hasGamma = true;  // gamma 1: bytes follow the picture
    for (int i = 0; i < 4; ++i) {
      rig.fixtures.push_back(ledStrip(i + 1, 170));
      rig.controllers[0].ports[i].universe = onePort ? 0 : i + 1;
      rig.patchFixture(i + 1, 9, onePort ? 0 : i);
    }
    baked->version = 1;
    baked->library = zorp::led::Library::builtin();
    baked->patch = led_ent::validateRig(rig, baked->library);
    const auto config = this->config;
    worker = std::make_unique<led_ent::LedWorker>(
        [config](const std::string& name) { return led_ent::makeDmxIoSink(name, config); }, &ledHub);
  }
  ~OutputSetup() {
    if (thread) ovrak::stopAndJoin(*thread);
  }
  static float red(int i) { return static_cast<float>(i) / 679.f; }
  static float green(int i) { return 1.f - static_cast<float>(i) / 679.f; }
  void start() {
    worker->postRig(baked);
    worker->postSettings({});
    ovrak::LedSampledFrame f;
    f.planSerial = 1;
    f.pixelCount = 680;
    f.samples.resize(680 * 4);
    for (int i = 0; i < 680; ++i) {
      f.samples[i] = red(i);
      f.samples[680 + i] = green(i);
      f.samples[1360 + i] = 0.5f;
      f.samples[2040 + i] = 1.f;
    }
    ledHub.sampled.put(std::move(f));
    thread = std::make_unique<ovrak::PartWorker>(worker.get(), 3, "led", false);
    thread->start();
  }
  // Every pixel's three bytes against the picture, read through `byteAt` (wire universe, slot).
  void expectPicture(const std::function<int(int universe, int slot)>& byteAt) const {
    for (int i = 0; i < 680; ++i) {
      const auto& a = baked->patch.pixelAddress[i];
      const float want[3] = {red(i), green(i), 0.5f};
      for (int c = 0; c < 3; ++c) {
        const int slot = a.channel + c;
        const int got = slot < 512 ? byteAt(a.universe, slot) : byteAt(a.universe + 1, slot - 512);
        ASSERT_NEAR(got, 255.0 * want[c], 1.0) << "pixel " << i << " channel " << c;
      }
    }
  }
};

TEST(LedOutput, ArtnetAndSacnUniversesCarryThePicture) {
  OVRAK_DMX_IN_OWN_NETNS();
  struct Case {
    std::uint8_t protocol;
    std::size_t universeAt, dataAt;
    bool bigEndian;
  };
  for (const Case c : {Case{0, 14, 18, false}, Case{1, 113, 126, true}}) {
    SCOPED_TRACE(c.protocol == 0 ? "Art-Net" : "sACN");
    OutputSetup s(c.protocol, false);
    DmxReceiver receiver("127.0.0.2", c.protocol == 0 ? s.hub->artnetPort() : s.hub->sacnPort());
    ASSERT_TRUE(receiver.bound());
    s.start();
    std::map<int, Bytes> seen;
    ASSERT_TRUE(dmxWaitFor([&] {
      const Bytes d = receiver.next(100);
      if (d.size() < c.dataAt + 510) return false;
      const int u = c.bigEndian ? d[c.universeAt] << 8 | d[c.universeAt + 1] : d[c.universeAt] | d[c.universeAt + 1] << 8;
      seen[u] = Bytes(d.begin() + static_cast<std::ptrdiff_t>(c.dataAt), d.end());
      return seen.size() == 4;
    }));
    EXPECT_EQ(seen.begin()->first, 1);
    s.expectPicture([&](int u, int slot) { return seen.at(u).at(static_cast<std::size_t>(slot)); });
  }
}

TEST(LedOutput, DdpStreamPacksPixelsContiguously) {
  OVRAK_DMX_IN_OWN_NETNS();
  OutputSetup s(2, true);
  for (int i = 0; i < 680; ++i) {
    const auto& a = s.baked->patch.pixelAddress[i];
    ASSERT_EQ(a.universe * 512 + a.channel, 3 * i) << "pixel " << i << " at byte 3i";
  }
  DmxReceiver receiver("127.0.0.2", s.hub->ddpPort());
  s.start();
  Bytes stream;
  ASSERT_TRUE(dmxWaitFor([&] {
    const Bytes d = receiver.next(100);
    if (d.size() < 10) return false;
    const std::uint32_t offset = std::uint32_t(d[4]) << 24 | d[5] << 16 | d[6] << 8 | d[7];
    if (offset == 0) stream.clear();
    if (offset != stream.size()) return false;
    stream.insert(stream.end(), d.begin() + 10, d.end());
    return (d[0] & 0x01) && stream.size() >= 2040;  // PUSH ends the frame
  }));
  s.expectPicture([&](int u, int slot) { return stream.at(static_cast<std::size_t>(u * 512 + slot)); });
}

TEST(LedOutput, StoppedWorkerHoldsNoSinks) {
  OVRAK_DMX_IN_OWN_NETNS();
  OutputSetup s(0, false);
  DmxReceiver receiver("127.0.0.2", s.hub->artnetPort());
  s.start();
  ASSERT_FALSE(receiver.nextWhere(ovrak::test::dmxIsArtDmx).empty());
  std::optional<led_ent::WorkerStatus> status;
  ASSERT_TRUE(dmxWaitFor([&] {
    if (auto st = s.worker->takeStatus()) status = st;
    return status && status->outputsActive && status->pixels == 680 && status->universes == 4;
  }));
  // Off: every sink goes, and the hub closes its socket once nothing is left to send.
  led_ent::WorkerSettings off;
  off.mode = 0;
  s.worker->postSettings(off);
  ASSERT_TRUE(dmxWaitFor([&] {
    if (auto st = s.worker->takeStatus()) status = st;
    return status && !status->outputsActive && status->bytesPerSec == 0;
  }));
  EXPECT_TRUE(dmxWaitFor([&] { return !s.hub->artnetOpen(); }));
}

}  // namespace
