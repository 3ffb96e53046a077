// The I/O thread runs a real worker; waits poll for what the worker has done
// and carry no timing assertions.
#include "ovrak/io/IoThread.h"

#include <gtest/gtest.h>

#include <atomic>
#include <mutex>
#include <system_error>
#include <vector>

namespace ovrak::io {
namespace {

class RecordingBody final : public IoThread::Body {
 public:
  bool open() override {
    opens.fetch_add(1);
    return openAnswer;
  }
  void tick(double seconds) override {
    std::lock_guard lock(mutex);
    ticks.push_back(seconds);
    tickCount.fetch_add(1);
  }
  void close() override { closes.fetch_add(1); }

  std::vector<double> ticksCopy() {
    std::lock_guard lock(mutex);
    return ticks;
  }
  template <class Condition>
  void waitFor(Condition done) {
    while (!done()) std::this_thread::yield();
  }

  bool openAnswer = true;
  std::atomic<int> opens{0};
  std::atomic<int> tickCount{0};
  std::atomic<int> closes{0};
  std::mutex mutex;
  std::vector<double> ticks;
};

TEST(IoThread, StartTwiceRunsOneWorkerThatTicksUntilStopped) {
  RecordingBody body;
  IoThread thread;
  thread.start(body);
  thread.start(body);
  body.waitFor([&] { return body.tickCount.load() >= 5; });
  thread.stop();
  EXPECT_FALSE(thread.running());
  EXPECT_EQ(body.opens.load(), 1);
  EXPECT_EQ(body.closes.load(), 1);
  const std::vector<double> ticks = body.ticksCopy();
  ASSERT_GE(ticks.size(), 5u);
  EXPECT_GE(ticks.front(), 0.0);
  for (std::size_t i = 1; i < ticks.size(); ++i) EXPECT_GT(ticks[i], ticks[i - 1]) << i;
  EXPECT_EQ(static_cast<int>(ticks.size()), body.tickCount.load()) << "no tick after stop returned";
}

TEST(IoThread, StopWhenIdleReturnsAndStartAfterStopBeginsAgainFromOpen) {
  RecordingBody body;
  IoThread thread;
  thread.stop();
  EXPECT_FALSE(thread.running());

  thread.start(body);
  body.waitFor([&] {
    const std::vector<double> t = body.ticksCopy();
    return !t.empty() && t.back() > 0.2;
  });
  thread.stop();
  const double lastOfFirstRun = body.ticksCopy().back();
  const std::size_t firstRunTicks = body.ticksCopy().size();

  thread.start(body);
  body.waitFor([&] { return body.ticksCopy().size() > firstRunTicks; });
  thread.stop();
  EXPECT_EQ(body.opens.load(), 2);
  EXPECT_EQ(body.closes.load(), 2);
  EXPECT_LT(body.ticksCopy()[firstRunTicks], lastOfFirstRun) << "the second run counts from its own open";
}

TEST(IoThread, BodyThatCannotOpenGetsNeitherTickNorCloseAndCanBeStartedAgain) {
  RecordingBody body;
  body.openAnswer = false;
  IoThread thread;
  thread.start(body);
  body.waitFor([&] { return body.opens.load() == 1; });
  thread.start(body);  // ended but not stopped: still counts as running
  thread.stop();
  EXPECT_EQ(body.opens.load(), 1);
  EXPECT_EQ(body.tickCount.load(), 0);
  EXPECT_EQ(body.closes.load(), 0);

  body.openAnswer = true;
  thread.start(body);
  body.waitFor([&] { return body.tickCount.load() >= 1; });
  thread.stop();
  EXPECT_EQ(body.opens.load(), 2);
  EXPECT_EQ(body.closes.load(), 1);
}

TEST(IoThread, StopFromTheWorkerItselfIsARefusedDeadlock) {
  class SelfStopper final : public IoThread::Body {
   public:
    bool open() override { return true; }
    void tick(double) override {
      if (tried.load()) return;
      try {
        thread->stop();
      } catch (const std::system_error& e) {
        refusal = e.code();
      }
      tried.store(true);
    }
    void close() override {}
    IoThread* thread = nullptr;
    std::atomic<bool> tried{false};
    std::error_code refusal;
  };
  IoThread thread;
  SelfStopper body;
  body.thread = &thread;
  thread.start(body);
  while (!body.tried.load()) std::this_thread::yield();
  thread.stop();
  EXPECT_EQ(body.refusal, std::errc::resource_deadlock_would_occur);
}

}  // namespace
}  // namespace ovrak::io
