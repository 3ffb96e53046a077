// debug/ui/holdAcks against the real publish pool: while it is 1 the
// interface keeps drawing but the pool's consumed frame stops short of every
// held engine frame; back at 0 it rises again. The application's side is a
// thread that numbers each snapshot's engine frame; the test plays the
// engine's beginPublish on the interface's own context.
#ifndef GLFW_INCLUDE_NONE
#define GLFW_INCLUDE_NONE  // no GL header here: GLEW may follow in the same unity batch
#endif
#include <GLFW/glfw3.h>
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

#include "InterfaceWindowX.h"

namespace ovrak {
namespace {

class HoldAcksX : public test::InterfaceWindowX {};

// Answers every frame with a snapshot numbered one on from the last, carrying
// holdAcks as the test sets it; notes the first number sent held and unheld.
class HaxEngineFrames {
 public:
  explicit HaxEngineFrames(UiBridge& bridge) {
    thread_ = std::thread([this, &bridge] {
      const Path holdPath = paths::parse("debug/ui/holdAcks");
      while (!stop_) {
        for (InterfaceMessage& m : bridge.takeMessages()) {
          if (!std::holds_alternative<UiOutboxMessage>(m)) continue;
          auto s = std::make_unique<UiSnapshot>();
          const std::uint64_t n = sent + 1;
          const bool held = hold.load();
          s->engineFrame = n;
          s->treeVersion = n;
          s->tree.ensureProp(holdPath, PropType::Bool).fval = held ? 1.f : 0.f;
          if (held && firstHeld == 0) firstHeld = n;
          if (!held && firstHeld != 0 && firstFree == 0) firstFree = n;
          sent = n;
          bridge.exchangeSnapshot(std::move(s));
        }
        while (bridge.takeReturnedSnapshot()) {
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
      }
    });
  }
  ~HaxEngineFrames() {
    stop_ = true;
    thread_.join();
  }
  std::atomic<bool> hold{false};
  std::atomic<std::uint64_t> sent{0};
  std::atomic<std::uint64_t> firstHeld{0};
  std::atomic<std::uint64_t> firstFree{0};

 private:
  std::atomic<bool> stop_{false};
  std::thread thread_;
};

TEST_F(HoldAcksX, HeldAcksStopThePoolsConsumedFrameAndZeroLetsItRiseAgain) {
  HaxEngineFrames engine(bridge);
  UserInterface ui(bridge, *platform, features, pictures);
  ASSERT_TRUE(start(ui));
  std::uint64_t engineFrame = 0;
  // Frames drawn until `done` holds (bounded), then one engine frame's intake of acks.
  auto drawUntil = [&](const std::function<bool()>& done) {
    const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (!done() && std::chrono::steady_clock::now() < limit) frames(ui, 1);
    pictures.beginPublish(++engineFrame, secondsSinceStart());
    return pictures.consumed;
  };

  const std::uint64_t free = drawUntil([&] { return engine.sent >= 10; });
  EXPECT_GT(free, 0u) << "no acknowledgement reached the pool";

  engine.hold = true;
  const std::uint64_t heldEarly = drawUntil([&] { return engine.firstHeld && engine.sent >= engine.firstHeld + 5; });
  const std::uint64_t heldLate = drawUntil([&] { return engine.sent >= engine.firstHeld + 15; });
  ASSERT_GE(engine.sent.load(), engine.firstHeld + 15) << "the interface stopped drawing";
  EXPECT_LT(heldLate, engine.firstHeld.load()) << "a held frame was acknowledged";
  EXPECT_EQ(heldLate, heldEarly) << "the consumed frame rose while held";

  engine.hold = false;
  const std::uint64_t again = drawUntil([&] { return engine.firstFree && engine.sent >= engine.firstFree + 10; });
  EXPECT_GE(again, engine.firstFree.load()) << "the consumed frame did not rise again";
  pictures.releaseAll();
  ui.finish();
}

}  // namespace
}  // namespace ovrak
