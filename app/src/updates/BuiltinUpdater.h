#pragma once
// The updater the program holds: it runs the native updater when that one
// can work here, and otherwise its own check of the release feed on a thread
// of its own, at start, every 24 hours and on request. It never downloads:
// a newer release reaches the interface as a result with its links.
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>

#include "ovrak/app/Updater.h"

namespace ovrak {

// Main thread only; the check thread touches only its job and the slot.
class BuiltinUpdater final : public Updater {
 public:
  // Hand-over between the check thread and the main thread; shared, so a
  // detached thread still writes into a slot that exists.
  struct Slot {
    std::mutex mutex;
    bool ok = false;
    std::string body;
    std::string error;
    bool manual = false;
    std::string url;
    std::atomic<bool> done{false};  // set last by the check thread
  };

  // Settings a test may change; the program uses the defaults.
  struct Options {
    std::string feedBase;        // empty: the built-in feed
    std::string programFolder;   // where a "portable" entry is looked for; empty: the executable's
    bool allowPlainHttp = false;  // fetch plain http (a local test server)
    std::function<std::int64_t()> clock;  // steady nanoseconds; empty: the steady clock
  };

  explicit BuiltinUpdater(std::unique_ptr<Updater> native);
  BuiltinUpdater(std::unique_ptr<Updater> native, Options options);
  ~BuiltinUpdater() override;

  bool isSupported() const override { return true; }
  bool start(const UpdaterConfig& config) override;
  void setChannel(const std::string& channel) override;
  void setIgnoredVersion(const std::string& version) override;
  void checkNow() override;
  bool isRunning() const override;
  std::string statusText() const override;
  std::optional<UpdateResult> takeResult() override;
  bool takeQuitRequest() override;
  void stop() override;

  // "linux-portable" with a "portable" entry beside the program, else "linux".
  std::string flavour() const;
  // The feed address of the current channel and flavour.
  std::string feedUrl() const;

 private:
  void launchCheck(bool manual);
  void readFeed();
  std::int64_t now() const;

  Options options_;
  std::unique_ptr<Updater> native_;
  bool started_ = false;
  bool delegating_ = false;
  bool channelSet_ = false;
  bool ignoredSet_ = false;
  bool inFlight_ = false;
  std::string channel_ = "stable";
  std::string ignoredVersion_;
  std::string version_;
  std::string buildVersion_;
  std::string status_;
  std::optional<UpdateResult> pending_;
  std::int64_t lastCheckStart_ = 0;
  std::shared_ptr<Slot> slot_ = std::make_shared<Slot>();
  std::thread thread_;
};

}  // namespace ovrak
