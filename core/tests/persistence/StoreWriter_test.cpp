#include "ovrak/persistence/StoreWriter.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <fstream>
#include <future>
#include <thread>
#include <vector>

#include "ovrak/persistence/Files.h"
#include "persistence/LogCapture.h"
#include "persistence/TempFolder.h"

namespace ovrak {
namespace {

using testing::TempFolder;
using Job = StoreWriter::Job;

// Distinct store identities; the writer only compares them.
int storeA = 0, storeB = 0;
Store* const kA = static_cast<Store*>(static_cast<void*>(&storeA));
Store* const kB = static_cast<Store*>(static_cast<void*>(&storeB));

std::string readRaw(const std::string& path) { return files::readWhole(path).value_or("<missing>"); }

Job textJob(std::string path, std::string text, Store* store = kA, std::shared_ptr<std::string> last = nullptr,
            std::vector<std::string>* order = nullptr, std::mutex* orderMutex = nullptr) {
  Job j;
  j.path = path;
  j.name = "Test";
  j.store = store;
  j.lastText = std::move(last);
  j.serialize = [text, path, order, orderMutex] {
    if (order) {
      std::lock_guard lock(*orderMutex);
      order->push_back(path + "=" + text);
    }
    return text;
  };
  return j;
}

// A job that holds the worker until released (at most ten seconds).
struct Gate {
  std::promise<void> open;
  std::shared_future<void> opened = open.get_future().share();
  std::promise<void> entered;

  Job job(std::string path, Store* store) {
    Job j;
    j.path = std::move(path);
    j.name = "Gate";
    j.store = store;
    j.serialize = [this] {
      entered.set_value();
      opened.wait_for(std::chrono::seconds(10));
      return std::string("gate");
    };
    return j;
  }
};

TEST(StoreWriterTest, DirectModeWritesOnTheCallersThread) {
  TempFolder dir;
  StoreWriter writer;
  std::thread::id ran;
  Job j = textJob(dir / "a.json", "A");
  j.serialize = [&ran] {
    ran = std::this_thread::get_id();
    return std::string("A");
  };
  writer.submit(std::move(j));
  EXPECT_EQ(ran, std::this_thread::get_id());
  EXPECT_EQ(readRaw(dir / "a.json"), "A");
  EXPECT_FALSE(writer.isPending(kA));
}

TEST(StoreWriterTest, QueuedJobsForOneFileCoalesceInPlace) {
  TempFolder dir;
  StoreWriter writer;
  writer.setBackground(true);
  Gate gate;
  std::vector<std::string> order;
  std::mutex orderMutex;
  writer.submit(gate.job(dir / "gate.json", kB));
  ASSERT_EQ(gate.entered.get_future().wait_for(std::chrono::seconds(10)), std::future_status::ready);

  auto last1 = std::make_shared<std::string>();
  auto last2 = std::make_shared<std::string>();
  writer.submit(textJob(dir / "x.json", "first", kA, last1, &order, &orderMutex));
  writer.submit(textJob(dir / "y.json", "other", kA, nullptr, &order, &orderMutex));
  writer.submit(textJob(dir / "x.json", "second", kB, last2, &order, &orderMutex));
  EXPECT_TRUE(writer.isPending(kA));
  EXPECT_TRUE(writer.isPending(kB));
  EXPECT_FALSE(writer.isPending(nullptr));

  gate.open.set_value();
  writer.flush(nullptr);
  // One write of x, with the second job's text and last text, still ahead of y.
  EXPECT_EQ(order, (std::vector<std::string>{dir / "x.json=second", dir / "y.json=other"}));
  EXPECT_EQ(readRaw(dir / "x.json"), "second");
  EXPECT_EQ(*last1, "");
  EXPECT_EQ(*last2, "second");
  EXPECT_FALSE(writer.isPending(kA));
  EXPECT_FALSE(writer.isPending(kB));
}

TEST(StoreWriterTest, FlushForOneStoreWaitsOnlyForItsOwnJobs) {
  TempFolder dir;
  StoreWriter writer;
  writer.setBackground(true);
  Gate gate;
  writer.submit(gate.job(dir / "gate.json", kB));
  ASSERT_EQ(gate.entered.get_future().wait_for(std::chrono::seconds(10)), std::future_status::ready);
  writer.flush(kA);  // returns at once although kB's job is being written
  EXPECT_TRUE(writer.isPending(kB));

  writer.submit(textJob(dir / "a.json", "A", kA));
  std::atomic<bool> flushed{false};
  std::thread waiter([&] {
    writer.flush(kA);
    flushed = true;
  });
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
  EXPECT_FALSE(flushed.load());  // a's job waits behind the gate
  gate.open.set_value();
  waiter.join();
  EXPECT_EQ(readRaw(dir / "a.json"), "A");
  writer.flush(nullptr);
}

TEST(StoreWriterTest, EqualTextSkipsTheDiskAndFailuresRetry) {
  TempFolder dir;
  StoreWriter writer;
  writer.setBackground(true);
  const std::string path = dir / "s.json";
  auto last = std::make_shared<std::string>();
  writer.submit(textJob(path, "v1", kA, last));
  writer.flush(kA);
  ASSERT_EQ(readRaw(path), "v1");

  // Someone else changed the file: an unchanged text does not write again...
  std::ofstream(path) << "tampered";
  writer.submit(textJob(path, "v1", kA, last));
  writer.flush(kA);
  EXPECT_EQ(readRaw(path), "tampered");
  // ...but a job without a last text always writes.
  writer.submit(textJob(path, "v1", kA, nullptr));
  writer.flush(kA);
  EXPECT_EQ(readRaw(path), "v1");

  // A failed write keeps the last text, so the same text is tried again.
  std::ofstream(dir / "blocker") << "x";
  const std::string blocked = dir / "blocker/f.json";
  auto lastBlocked = std::make_shared<std::string>();
  testing::LogCapture log;
  writer.submit(textJob(blocked, "t", kA, lastBlocked));
  writer.flush(kA);
  EXPECT_EQ(log.text(), "Test: cannot write " + blocked + ".tmp\n");
  EXPECT_EQ(*lastBlocked, "");
  files::removeFile(dir / "blocker");
  writer.submit(textJob(blocked, "t", kA, lastBlocked));
  writer.flush(nullptr);
  EXPECT_EQ(readRaw(blocked), "t");
  EXPECT_EQ(*lastBlocked, "t");
}

TEST(StoreWriterTest, ThrowingSerializeIsReportedAndTheWorkerGoesOn) {
  TempFolder dir;
  StoreWriter writer;
  writer.setBackground(true);
  testing::LogCapture log;
  auto last = std::make_shared<std::string>("kept");
  Job bad = textJob(dir / "bad.json", "", kA, last);
  bad.serialize = []() -> std::string { throw std::runtime_error("boom"); };
  writer.submit(std::move(bad));
  Job empty = textJob(dir / "empty.json", "", kA);
  empty.serialize = nullptr;
  writer.submit(std::move(empty));
  writer.submit(textJob(dir / "good.json", "ok", kA));
  writer.flush(nullptr);
  const std::string text = log.text();
  EXPECT_NE(text.find("Test: cannot serialize " + dir / "bad.json" + ": boom\n"), std::string::npos);
  EXPECT_NE(text.find("Test: cannot serialize " + dir / "empty.json" + ": "), std::string::npos);
  EXPECT_EQ(*last, "kept");
  EXPECT_FALSE(files::exists(dir / "bad.json"));
  EXPECT_EQ(readRaw(dir / "good.json"), "ok");
}

TEST(StoreWriterTest, NoQueuedWriteIsLost) {
  TempFolder dir;
  // Many rounds of submits racing the worker's end, then the writer goes away.
  {
    StoreWriter writer;
    writer.setBackground(true);
    for (int i = 0; i < 300; ++i) {
      writer.submit(textJob(dir / ("f" + std::to_string(i % 40) + ".json"), std::to_string(i), i % 2 ? kA : kB));
      if (i % 7 == 0) std::this_thread::sleep_for(std::chrono::microseconds(300));
    }
  }  // the destructor drains the queue
  for (int f = 0; f < 40; ++f) {
    const int lastI = 280 + f < 300 ? 280 + f : 240 + f;  // the last i with i % 40 == f
    EXPECT_EQ(readRaw(dir / ("f" + std::to_string(f) + ".json")), std::to_string(lastI));
  }

  // Switching back to direct mode drains too.
  StoreWriter writer;
  writer.setBackground(true);
  writer.submit(textJob(dir / "late.json", "late", kA));
  writer.setBackground(false);
  EXPECT_EQ(readRaw(dir / "late.json"), "late");
  EXPECT_FALSE(writer.isBackground());
}

}  // namespace
}  // namespace ovrak
