#pragma once
// The native updater. On Windows it drives WinSparkle, which downloads,
// verifies and installs releases; this platform has no counterpart, so it
// reads "update.ini" for the reasons it would give, keeps its settings and
// stays dormant, saying that the native updater is not available here. The
// owning BuiltinUpdater then runs the built-in check. Main thread only.
#include <atomic>
#include <optional>
#include <string>

#include "ovrak/app/Updater.h"

namespace ovrak {

// The contents of "update.ini".
struct UpdateIni {
  bool found = false;  // the file could be opened
  std::string feedBase;  // without trailing slashes
  std::string publicKey;
  std::string version;
  std::string buildVersion;
};

// Reads "update.ini" in `folder`: lines of key = value, trimmed; "#" and ";"
// start comments; keys compared exactly; a later key replaces an earlier one.
UpdateIni readUpdateIni(const std::string& folder);
// Without leading and trailing spaces, tabs, CR and LF.
std::string trimSpace(const std::string& text);

class UpdaterWinSparkle final : public Updater {
 public:
  // `folder`: where "update.ini" is looked for; empty: the executable's folder.
  explicit UpdaterWinSparkle(std::string folder = {});
  ~UpdaterWinSparkle() override;

  bool isSupported() const override { return true; }
  bool start(const UpdaterConfig& config) override;
  void setChannel(const std::string& channel) override;
  void setIgnoredVersion(const std::string&) override {}
  void checkNow() override;
  bool isRunning() const override { return running_; }
  std::string statusText() const override;
  std::optional<UpdateResult> takeResult() override { return std::nullopt; }
  bool takeQuitRequest() override { return quitRequested_.exchange(false); }
  void stop() override;

  const std::string& channel() const { return channel_; }

 private:
  std::string folder_;
  std::string channel_ = "stable";
  std::string version_, buildVersion_, ignoredVersion_;
  std::string feedBase_;
  std::string dormantReason_;
  bool running_ = false;
  bool channelSet_ = false;
  std::atomic<bool> quitRequested_{false};
};

}  // namespace ovrak
