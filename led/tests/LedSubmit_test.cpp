// The worker's controller side against sinks that record their calls.
#include <gtest/gtest.h>

#include "LedRigFixtures.h"
#include <map>

#include "ovrak/led/LedWorker.h"

namespace {

struct SubmitLog {
  std::vector<std::string> made, destroyed;
  std::vector<std::pair<std::string, int>> sent, blanked, declared;
  std::vector<led_ent::MergeSetting> merged;
  std::vector<std::pair<int, int>> unmerged;
  std::vector<led_ent::ListenSet> listens;
  std::vector<ovrak::dmx::InputFrame> input;  // handed out by the next takeInput
  std::map<int, std::array<std::uint8_t, 512>> lastData;  // by universe
};

class SubmitRecordingSink final : public led_ent::LedSink {
 public:
  SubmitRecordingSink(std::string name, SubmitLog& log) : name_(std::move(name)), log_(log) { log_.made.push_back(name_); }
  ~SubmitRecordingSink() override { log_.destroyed.push_back(name_); }
  void sendUniverse(const led_ent::SinkFrame& f) override {
    log_.sent.push_back({name_, f.universe});
    log_.lastData[f.universe] = f.data;
  }
  void blankUniverse(std::uint8_t, std::uint16_t u) override { log_.blanked.push_back({name_, u}); }
  void declareEndpoint(const led_ent::Endpoint&, std::uint8_t p, const led_ent::SendParams&) override {
    log_.declared.push_back({name_, p});
  }
  void setPolling(bool, double) override {}
  std::optional<ovrak::dmx::NodeSnapshot> takeStatus() override { return std::nullopt; }
  std::uint64_t composeConflicts() override { return 0; }
  std::optional<std::vector<ovrak::dmx::SenderStatus>> takeNics() override { return std::nullopt; }
  void setMerge(const led_ent::MergeSetting& m) override { log_.merged.push_back(m); }
  void clearMerge(std::uint8_t p, std::uint16_t u) override { log_.unmerged.push_back({p, u}); }
  void setInputs(const led_ent::ListenSet& l) override { log_.listens.push_back(l); }
  std::vector<ovrak::dmx::InputFrame> takeInput() override { return std::exchange(log_.input, {}); }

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
      b->rig.patchFixture(id, c + 1, p);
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

// A desk merge follows what is sent; a fixture with a desk source sends the
// desk's channels instead of the picture's, scaled by the blackout.
TEST(LedSubmit, DeskMergeAndBridge) {
  SubmitLog log;
  ovrak::LedHub hub;
  led_ent::LedWorker worker([&log](const std::string& name) { return std::make_unique<SubmitRecordingSink>(name, log); },
                            &hub);
  ovrak::StepContext ctx;
  auto tick = [&] {
    ctx.now += 1.0 / 44;
    worker.step(ctx);
  };
  auto baked = submitBaked(1, 1, 2);
  baked->rig.controllers[0].extra = R"({"merge":{"mode":"ltp","ranges":[[1,3,"htp"]],"timeoutSec":0}})";
  baked->rig.fixtures[1].extra = R"({"source":{"protocol":"sacn","universe":7,"channel":10}})";
  baked->patch = led_ent::validateRig(baked->rig, baked->library);
  worker.postRig(baked);
  worker.postSettings({});
  tick();
  const led_ent::MergeSetting want{0, 1, 1, {{1, 3, 0}}, 0.1};
  ASSERT_EQ(log.merged.size(), 2u);
  EXPECT_EQ(log.merged[0], want);
  EXPECT_EQ(log.merged[1].universe, 2);
  ASSERT_EQ(log.listens.size(), 1u);
  EXPECT_EQ(log.listens[0].sacnUniverses, std::vector<std::uint16_t>{7});
  EXPECT_TRUE(log.listens[0].artnetUniverses.empty());

  ovrak::dmx::InputFrame desk;
  desk.protocol = 1;
  desk.universe = 7;
  desk.length = 512;
  for (int i = 0; i < 512; ++i) desk.values[i] = static_cast<std::uint8_t>(i);
  log.input = {desk};
  tick();
  EXPECT_EQ(log.merged.size(), 2u) << "an unchanged merge is not sent again";
  const auto& strip2 = log.lastData.at(2);
  for (int c : {0, 1, 2, 200}) EXPECT_EQ(strip2[c], c + 9) << c;
  EXPECT_EQ(strip2[502], 511 & 0xFF) << "desk channel 512";
  EXPECT_EQ(strip2[503], 0) << "beyond the desk universe's end the picture stays (black here)";

  led_ent::WorkerSettings dark;
  dark.blackout = 1;
  dark.fadeSec = 0;
  worker.postSettings(dark);
  for (int i = 0; i < 3; ++i) tick();
  EXPECT_EQ(log.lastData.at(2)[100], 0) << "the desk is blacked out with the picture";

  // The second strip leaves: its universe's merge ends.
  worker.postSettings({});
  worker.postRig(submitBaked(2, 1, 1));
  tick();
  EXPECT_EQ(log.unmerged, (std::vector<std::pair<int, int>>{{0, 1}, {0, 2}})) << "no merge key any more";
  tick();
  EXPECT_EQ(log.unmerged.size(), 2u);
}

}  // namespace
