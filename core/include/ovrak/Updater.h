#pragma once
// The updater as the main loop and the interface see it.
#include <cstdint>
#include <optional>
#include <string>

namespace ovrak {

struct UpdaterConfig {
  std::string channel;         // "stable" or "beta"
  std::string version;         // display version of this build
  std::string buildVersion;    // dotted decimal, compared with the feed
  std::string ignoredVersion;  // a feed version to stay silent about; empty: none
};

struct UpdateResult {
  std::int32_t kind = 0;  // 0 available, 1 up to date, 2 failed
  std::string displayVersion;
  std::string version;
  std::string notesLink;
  std::string downloadUrl;
  std::string message;  // kind 2: the failure sentence
};

// Every operation is called on the main thread.
class Updater {
 public:
  virtual ~Updater() = default;
  virtual bool isSupported() const = 0;
  virtual bool start(const UpdaterConfig& config) = 0;
  virtual void setChannel(const std::string& channel) = 0;
  virtual void setIgnoredVersion(const std::string& version) = 0;
  virtual void checkNow() = 0;
  virtual bool isRunning() const = 0;
  virtual std::string statusText() const = 0;
  virtual std::optional<UpdateResult> takeResult() = 0;
  virtual bool takeQuitRequest() = 0;
  virtual void stop() = 0;
};

}  // namespace ovrak
