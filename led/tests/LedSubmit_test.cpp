// The worker's controller side against sinks that record their calls.
#include <gtest/gtest.h>

#include "LedRigFixtures.h"
#include "ovrak/led/LedWorker.h"

namespace {

struct SubmitLog {
  std::vector<std::string> made, destroyed;
  std::vector<std::pair<std::string, int>> sent, blanked, declared;
};

class SubmitRecordingSink final : public led_ent::LedSink {
 public:
  SubmitRecordingSink(std::string name, SubmitLog& log) : name_(std::move(name)), log_(log) { log_.made.push_back(name_); }
  ~SubmitRecordingSink() override { log_.destroyed.push_back(name_); }
  void sendUniverse(const led_ent::SinkFrame& f) override { log_.sent.push_back({name_, f.universe}); }
  void blankUniverse(std::uint8_t, std::uint16_t u) override { log_.blanked.push_back({name_, u}); }
  void declareEndpoint(const led_ent::Endpoint&, std::uint8_t p, const led_ent::SendParams&) override {
    log_.declared.push_back({name_, p});
  }
  void setPolling(bool, double) override {}
  std::optional<ovrak::dmx::NodeSnapshot> takeStatus() override { return std::nullopt; }
  std::uint64_t composeConflicts() override { return 0; }
  std::optional<std::vector<ovrak::dmx::SenderStatus>> takeNics() override { return std::nullopt; }
  void setMerge(const led_ent::MergeSetting&) override {}
  void clearMerge(std::uint8_t, std::uint16_t) override {}
  void setInputs(const led_ent::ListenSet&) override {}
  std::vector<ovrak::dmx::InputFrame> takeInput() override { return {}; }

 private:
  std::string name_;
  SubmitLog& log_;
};

std::shared_ptr<led_ent::Baked> submitBaked(std::int64_t version, int controllers, int stripsOnFirst) {
  auto b = std::make_shared<led_ent::Baked>();
  for (int c = 0; c < controllers; ++c) {
    b->rig.controllers.push_back(ovrak::test::ledController(c + 1, "generic-artnet", 4));
    b->rig.controllers[c].name = "n" + std::to_string(c + 1);
  }
  int id = 1;
  for (int c = 0; c < controllers; ++c)
    for (int p = 0; p < (c == 0 ? stripsOnFirst : 1); ++p, ++id) {
      b->rig.fixtures.push_back(ovrak::test::ledStrip(id, 170));
      b->rig.controllers[c].ports[p].universe = p + 1;
      b->rig.chainFixture(id, c + 1, p);
    }
  b->version = version;
  b->library = zorp::led::Library::builtin();
  b->patch = led_ent::validateRig(b->rig, b->library);
  return b;
}

TEST(LedSubmit, SendersFollowTheRig) {
  SubmitLog log;
  ovrak::LedHub hub;
  led_ent::LedWorker worker([&log](const std::string& name) { return std::make_unique<SubmitRecordingSink>(name, log); },
                            &hub);
  ovrak::StepContext ctx;
  auto tick = [&] {
    ctx.now += 1.0 / 44;
    return worker.step(ctx);
  };
  worker.postRig(submitBaked(1, 2, 3));
  EXPECT_EQ(tick().fps, 10.f) << "no settings yet: stopped";
  EXPECT_TRUE(log.made.empty());
  worker.postSettings({});
  EXPECT_EQ(tick().fps, 44.f);
  EXPECT_EQ(log.made, (std::vector<std::string>{"led discovery", "led n1", "led n2"}));
  EXPECT_EQ(log.sent.size(), 4u);
  EXPECT_EQ(log.declared.size(), 2u);

  // Controller 2 leaves and controller 1 loses its third strip.
  worker.postRig(submitBaked(2, 1, 2));
  log.sent.clear();
  tick();
  EXPECT_EQ(log.destroyed, std::vector<std::string>{"led n2"});
  EXPECT_EQ(log.blanked, (std::vector<std::pair<std::string, int>>{{"led n1", 3}}));
  EXPECT_EQ(log.declared.size(), 3u) << "a rebuild declares the endpoints again";
  tick();
  EXPECT_EQ(log.blanked.size(), 1u) << "blanked once";

  // A snapshot of the same version is not rebuilt.
  worker.postRig(submitBaked(2, 1, 1));
  tick();
  EXPECT_EQ(log.blanked.size(), 1u);

  led_ent::WorkerSettings off;
  off.mode = 0;
  worker.postSettings(off);
  EXPECT_EQ(tick().fps, 10.f);
  EXPECT_EQ(log.destroyed.size(), 3u) << "off: every sink goes";
  worker.postSettings({});
  tick();
  EXPECT_EQ(log.made.size(), 5u) << "on again: made anew";
}

}  // namespace
