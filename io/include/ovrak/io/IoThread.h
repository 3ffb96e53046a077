#pragma once
// A worker thread that polls one device or network body about once a
// millisecond: open, tick until told to stop, close.
#include <atomic>
#include <thread>

namespace ovrak::io {

class IoThread {
 public:
  // Runs only on the worker thread.
  class Body {
   public:
    virtual ~Body() = default;
    // False: the body could not start; neither tick nor close follows.
    virtual bool open() = 0;
    // Seconds on the steady clock since open returned.
    virtual void tick(double seconds) = 0;
    virtual void close() = 0;
  };

  IoThread() = default;
  ~IoThread() { stop(); }
  IoThread(const IoThread&) = delete;
  IoThread& operator=(const IoThread&) = delete;

  // Does nothing while a worker runs (or has ended without being stopped).
  // The body must outlive the next stop. Throws std::system_error when no
  // thread can be made.
  void start(Body& body);
  // Waits for the worker to close its body; throws std::system_error
  // (resource deadlock) when called from the worker itself.
  void stop();
  bool running() const { return worker_.joinable(); }

 private:
  static void run(IoThread* self, Body* body);

  std::thread worker_;
  std::atomic<bool> stopping_{false};
  // Set by the worker itself: its first tick may come before start has stored worker_.
  std::atomic<std::thread::id> workerId_{};
};

}  // namespace ovrak::io
