#pragma once
// The one background writer of the stores: jobs run one at a time, in order,
// on one worker task; a queued job for the same file is replaced by a newer
// one, and a text equal to the text last written never touches the disk.
// Submit, flush, isPending and setBackground are called from the application
// thread (the main thread at shutdown); the worker runs on a thread of its own.
#include <condition_variable>
#include <deque>
#include <functional>
#include <future>
#include <memory>
#include <mutex>
#include <string>

namespace ovrak {

class Store;

class StoreWriter {
 public:
  struct Job {
    std::string path;  // the target file; queued jobs are coalesced by it
    std::string name;  // the submitting store's name, for log lines
    Store* store = nullptr;
    // Produces the whole file text on the worker's thread; reads only data nothing changes meanwhile.
    std::function<std::string()> serialize;
    // The text last written to `path`, shared with the store; may be null.
    std::shared_ptr<std::string> lastText;
  };

  StoreWriter() = default;
  // Drains every queued job first: no write is lost.
  ~StoreWriter();
  StoreWriter(const StoreWriter&) = delete;
  StoreWriter& operator=(const StoreWriter&) = delete;

  void submit(Job job);
  // With a store: until none of its jobs is queued or being written. With
  // null: until nothing is queued or written and the worker task has ended.
  void flush(const Store* store);
  bool isPending(const Store* store);
  // Off waits like flush(nullptr) first; on only sets the flag.
  void setBackground(bool on);
  bool isBackground() const { return background_; }

  // Runs one job on the calling thread.
  static void writeJob(Job& job);

 private:
  void run();
  bool holdsJobOf(const Store* store) const;  // with mutex_ held

  bool background_ = false;
  std::mutex mutex_;
  std::condition_variable changed_;
  std::deque<Job> queue_;
  const Store* current_ = nullptr;
  bool inFlight_ = false;
  bool workerRunning_ = false;
  std::future<void> worker_;
};

}  // namespace ovrak
