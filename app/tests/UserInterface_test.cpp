// The interface part on a real main window: it attaches to the application's
// snapshots, hands replaced ones back, presents frames, and its first frame
// starts the updater. The application's side is played by a thread.
#include <GL/glew.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <functional>
#include <memory>
#include <thread>

#include "QuitSignal.h"
#include "AppFixture.h"
#include "GlfwWhy.h"
#include "ovrak/Dirs.h"
#include "ovrak/Entities.h"
#include "ovrak/app/Platform.h"
#include "ovrak/app/UiBridge.h"
#include "ovrak/app/UiSnapshot.h"
#include "ovrak/app/UserInterface.h"
#include "ovrak/engine/PublishPool.h"
#include "ovrak/schema/DeckDeclare.h"
#include "ovrak/schema/UiLayout.h"

namespace ovrak {
namespace {

class CountingUpdater final : public Updater {
 public:
  int starts = 0;
  bool isSupported() const override { return true; }
  bool start(const UpdaterConfig&) override { return ++starts > 0; }
  void setChannel(const std::string&) override {}
  void setIgnoredVersion(const std::string&) override {}
  void checkNow() override {}
  bool isRunning() const override { return starts > 0; }
  std::string statusText() const override { return {}; }
  std::optional<UpdateResult> takeResult() override { return std::nullopt; }
  bool takeQuitRequest() override { return false; }
  void stop() override {}
};

// Answers every snapshot request with a new snapshot whose treeVersion counts
// up, counts the snapshots handed back, and ends the loop with a quit intent
// once `framesWanted` requests were answered (or after 5 s).
class SnapshotServer {
 public:
  SnapshotServer(UiBridge& bridge, Waker& waker, int framesWanted)
      : thread_([this, &bridge, &waker, framesWanted] {
          const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(5);
          while (!stop_ && std::chrono::steady_clock::now() < limit && answered < framesWanted) {
            for (InterfaceMessage& m : bridge.takeMessages()) {
              if (!std::holds_alternative<UiOutboxMessage>(m)) continue;
              auto s = std::make_unique<UiSnapshot>();
              s->treeVersion = std::uint64_t(++answered);
              bridge.exchangeSnapshot(std::move(s));
            }
            while (bridge.takeReturnedSnapshot()) ++returned;
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
          }
          bridge.postIntent(MainIntent{});
          waker.wake();
        }) {}
  ~SnapshotServer() {
    stop_ = true;
    if (thread_.joinable()) thread_.join();
  }
  void join() {
    if (thread_.joinable()) thread_.join();
  }
  std::atomic<int> answered{0};
  std::atomic<int> returned{0};

 private:
  std::atomic<bool> stop_{false};
  std::thread thread_;
};

class UserInterfaceTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!std::getenv("DISPLAY")) GTEST_SKIP() << "needs an X display: run under xvfb-run -a";
    dirs::setConfigDir(config.path);  // the workspace store writes here
    platform = std::make_unique<Platform>(bridge, epoch);
    WindowRequest request;
    request.hasInterface = true;
    request.width = 64;
    request.height = 36;
    request.title = "ovrak test";
    test::forgetGlfwError();
    if (!platform->init(request)) {
      platform.reset();
      GTEST_SKIP() << "no GL context could be made here (" << test::glfwWhy() << ")";
    }
    app::installQuitSignalHandler();
    app::resetQuitSignal();
  }
  void TearDown() override {
    if (platform) platform->shutdown(nullptr);
    dirs::setConfigDir({});
  }

  // The application's side for `count` frames: each frame-done marker is
  // answered with snapshot n (1, 2, ...) as `fill` makes it; then the loop quits.
  std::thread serveSnapshots(int count, std::function<void(UiSnapshot&, int)> fill) {
    return std::thread([this, count, fill = std::move(fill)] {
      const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(20);
      int answered = 0;
      while (std::chrono::steady_clock::now() < limit && answered < count) {
        for (InterfaceMessage& m : bridge.takeMessages()) {
          if (!std::holds_alternative<UiOutboxMessage>(m) || answered >= count) continue;
          auto snap = std::make_unique<UiSnapshot>();
          fill(*snap, ++answered);
          bridge.exchangeSnapshot(std::move(snap));
        }
        while (bridge.takeReturnedSnapshot()) {
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
      bridge.postIntent(MainIntent{});
      platform->wake();
    });
  }

  test::TempFolder config;
  UiBridge bridge;
  PerfStatsEpoch epoch;
  EntityRegistry features;
  engine::PublishPool pictures;
  std::unique_ptr<Platform> platform;
};

TEST_F(UserInterfaceTest, WithoutAnApplicationInitGivesUp) {
  UserInterface ui(bridge, *platform, features, pictures);
  ::testing::internal::CaptureStderr();
  EXPECT_FALSE(ui.init(0.05));
  EXPECT_NE(::testing::internal::GetCapturedStderr().find("UserInterface: no first snapshot from the application"),
            std::string::npos);
  EXPECT_EQ(ui.snapshot(), nullptr);
}

TEST_F(UserInterfaceTest, AttachesPresentsAndStartsTheUpdaterOnItsFirstFrame) {
  CountingUpdater updater;
  platform->setUpdater(&updater, UpdaterConfig{"stable", "2026.11.11-beta", "2026.11.11", ""});
  UserInterface ui(bridge, *platform, features, pictures);
  const TickColumns columns = ui.tickColumns();
  ASSERT_FALSE(columns.stages.empty());
  EXPECT_STREQ(columns.stages[0], "pump wait (uiRate)");
  EXPECT_EQ(columns.waitColumn, 0);

  SnapshotServer app(bridge, *platform, 6);
  ASSERT_TRUE(ui.init(5.0));
  ASSERT_NE(ui.snapshot(), nullptr);
  platform->run(&ui);
  app.join();
  EXPECT_GE(app.answered, 6);  // one marker per frame; a batch of two may be answered together
  EXPECT_EQ(updater.starts, 1);
  EXPECT_GE(ui.framesPresented(), 2u);
  // Every snapshot but the one in hand went back for reuse; the interface kept the
  // newest, skipping any the application replaced before it was taken.
  EXPECT_GE(ui.snapshotsTaken(), 2u);
  EXPECT_LE(ui.snapshotsTaken(), ui.snapshot()->treeVersion);
  platform->shutdown(&ui);
  EXPECT_EQ(ui.snapshot(), nullptr);  // handed back at finish
  EXPECT_NE(bridge.takeReturnedSnapshot(), nullptr);
  platform.reset();
}

// Records the engine frames acknowledged and the pictures asked for with them;
// deletes their fences as the pool would.
class RecordingAcks final : public AckSink {
 public:
  void ack(std::uint64_t frame, void* fence, std::vector<FrameRequest> requests, std::uint64_t ackSeq) override {
    frames.push_back(frame);
    seqs.push_back(ackSeq);
    asked.push_back(std::move(requests));
    if (fence) glDeleteSync(static_cast<GLsync>(fence));
  }
  std::vector<std::uint64_t> frames;  // main thread only
  std::vector<std::uint64_t> seqs;
  std::vector<std::vector<FrameRequest>> asked;
};

TEST_F(UserInterfaceTest, TheDeckWindowsPicturesGoToTheEngineWithEachAcknowledgement) {
  RecordingAcks acks;
  UserInterface ui(bridge, *platform, features, acks);
  // Snapshot n carries engine frame n and a live deck 0, whose window the
  // default workspace shows.
  std::thread server = serveSnapshots(12, [](UiSnapshot& snap, int n) {
    snap.engineFrame = std::uint64_t(n);
    schema::declareCompositor(snap.tree);
    schema::declareUiLayout(snap.tree);
  });
  ASSERT_TRUE(ui.init(5.0));
  platform->run(&ui);
  server.join();
  platform->shutdown(&ui);
  ASSERT_FALSE(acks.asked.empty());
  // The deck's composite, asked for by its window, is in the last list; every
  // list is sorted by slot.
  const int deckOut = frameSurfaceSlot({UiFrameSurface::DeckOut, 0});
  const std::vector<FrameRequest>& last = acks.asked.back();
  EXPECT_TRUE(std::ranges::any_of(last, [&](const FrameRequest& r) { return r.slot == deckOut && r.width > 0; }));
  for (const std::vector<FrameRequest>& list : acks.asked)
    EXPECT_TRUE(std::ranges::is_sorted(list, {}, &FrameRequest::slot));
  platform.reset();
}

TEST_F(UserInterfaceTest, HoldAcksWithholdsAcknowledgementsAndZeroResumesThem) {
  RecordingAcks acks;
  UserInterface ui(bridge, *platform, features, acks);
  // Snapshot n carries engine frame n; frames 11..20 arrive with debug/ui/holdAcks at 1.
  std::thread server = serveSnapshots(30, [hold = paths::parse("debug/ui/holdAcks")](UiSnapshot& snap, int n) {
    snap.engineFrame = std::uint64_t(n);
    snap.tree.ensureProp(hold, PropType::Float).fval = (n > 10 && n <= 20) ? 1.f : 0.f;
  });
  ASSERT_TRUE(ui.init(5.0));
  platform->run(&ui);
  server.join();
  platform->shutdown(&ui);
  ASSERT_FALSE(acks.frames.empty());
  bool before = false, after = false;
  for (std::uint64_t f : acks.frames) {
    EXPECT_FALSE(f > 10 && f <= 20) << "frame " << f << " was acknowledged while held";
    before = before || f <= 10;
    after = after || f > 20;
  }
  EXPECT_TRUE(before);
  EXPECT_TRUE(after);
  // The running count goes on without gaps.
  for (std::size_t i = 0; i < acks.seqs.size(); ++i) EXPECT_EQ(acks.seqs[i], i + 1);
  platform.reset();
}

}  // namespace
}  // namespace ovrak
