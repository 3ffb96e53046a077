#include "ovrak/persistence/StoreWriter.h"

#include <exception>

#include "ovrak/Log.h"
#include "ovrak/persistence/VersionedJson.h"

namespace ovrak {

StoreWriter::~StoreWriter() { flush(nullptr); }

void StoreWriter::submit(Job job) {
  if (!background_) {
    writeJob(job);
    return;
  }
  std::unique_lock lock(mutex_);
  for (Job& queued : queue_) {
    if (queued.path == job.path) {
      queued = std::move(job);  // runs where the older one would have run
      return;
    }
  }
  queue_.push_back(std::move(job));
  if (workerRunning_) return;
  workerRunning_ = true;
  lock.unlock();
  // The previous task has already left its loop; take its result before starting the next.
  if (worker_.valid()) worker_.get();
  worker_ = std::async(std::launch::async, [this] { run(); });
}

void StoreWriter::run() {
  for (;;) {
    Job job;
    {
      std::lock_guard lock(mutex_);
      if (queue_.empty()) {
        workerRunning_ = false;
        changed_.notify_all();
        return;
      }
      job = std::move(queue_.front());
      queue_.pop_front();
      inFlight_ = true;
      current_ = job.store;
    }
    writeJob(job);
    {
      std::lock_guard lock(mutex_);
      inFlight_ = false;
      current_ = nullptr;
    }
    changed_.notify_all();
  }
}

void StoreWriter::writeJob(Job& job) {
  std::string text;
  try {
    if (!job.serialize) throw std::bad_function_call();
    text = job.serialize();
  } catch (const std::exception& e) {
    log::write(LogLevel::Error, job.name + ": cannot serialize " + job.path + ": " + e.what());
    return;
  } catch (...) {
    log::write(LogLevel::Error, job.name + ": cannot serialize " + job.path + ": unknown error");
    return;
  }
  if (job.lastText && *job.lastText == text) return;
  if (writeFileAtomic(job.path, text, job.name) && job.lastText) *job.lastText = std::move(text);
}

bool StoreWriter::holdsJobOf(const Store* store) const {
  if (inFlight_ && current_ == store) return true;
  for (const Job& j : queue_)
    if (j.store == store) return true;
  return false;
}

void StoreWriter::flush(const Store* store) {
  std::unique_lock lock(mutex_);
  if (store) {
    changed_.wait(lock, [&] { return !holdsJobOf(store); });
    return;
  }
  changed_.wait(lock, [&] { return !inFlight_ && queue_.empty() && !workerRunning_; });
  lock.unlock();
  if (worker_.valid()) worker_.get();
}

bool StoreWriter::isPending(const Store* store) {
  if (!store) return false;
  std::lock_guard lock(mutex_);
  return holdsJobOf(store);
}

void StoreWriter::setBackground(bool on) {
  if (!on) flush(nullptr);
  background_ = on;
}

}  // namespace ovrak
