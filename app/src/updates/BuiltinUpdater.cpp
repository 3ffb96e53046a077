#include "BuiltinUpdater.h"

#include <pthread.h>

#include <chrono>
#include <filesystem>
#include <iostream>
#include <system_error>

#include "FeedVerdict.h"
#include "HttpGet.h"
#include "UpdaterWinSparkle.h"
#include "ovrak/app/HttpsGet.h"
#include "ovrak/schema/ExecutableDir.h"

namespace ovrak {
namespace {

// The maker's update server; only the path is fixed.
constexpr const char* kFeedBase = "https://zorpworks.com/updates/ovrak";
// The feed describes the releases for this platform.
constexpr const char* kFeedPlatform = "linux";
constexpr double kFetchTimeoutSeconds = 10.0;
constexpr std::int64_t kRecheckNs = 86'400'000'000'000;  // 24 hours

void logLine(const std::string& text) { std::cout << "updater: " << text << std::endl; }

struct FetchJob {
  std::string url;
  std::string userAgent;
  bool manual = false;
  bool allowPlainHttp = false;
  std::shared_ptr<BuiltinUpdater::Slot> slot;
};

// The check thread: one fetch, the outcome into the slot, done set last.
void runFetch(FetchJob job) {
  pthread_setname_np(pthread_self(), "ovrak-update");
  std::string body, error;
  const bool ok = job.allowPlainHttp
                      ? detail::httpGet(job.url, job.userAgent, kFetchTimeoutSeconds, body, error, true)
                      : HttpsGet(job.url, job.userAgent, kFetchTimeoutSeconds, body, error);
  BuiltinUpdater::Slot& slot = *job.slot;
  std::lock_guard lock(slot.mutex);
  slot.ok = ok;
  slot.body = std::move(body);
  slot.error = std::move(error);
  slot.manual = job.manual;
  slot.url = job.url;
  slot.done.exchange(true);
}

}  // namespace

BuiltinUpdater::BuiltinUpdater(std::unique_ptr<Updater> native) : BuiltinUpdater(std::move(native), Options{}) {}

BuiltinUpdater::BuiltinUpdater(std::unique_ptr<Updater> native, Options options)
    : options_(std::move(options)), native_(std::move(native)) {
  lastCheckStart_ = now();
}

BuiltinUpdater::~BuiltinUpdater() {
  stop();
  native_.reset();
}

std::int64_t BuiltinUpdater::now() const {
  if (options_.clock) return options_.clock();
  return std::chrono::duration_cast<std::chrono::nanoseconds>(
             std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

std::string BuiltinUpdater::flavour() const {
  const std::string folder = options_.programFolder.empty() ? dirs::executableDir() : options_.programFolder;
  if (folder.empty()) return kFeedPlatform;
  std::error_code ec;
  const bool portable = std::filesystem::exists(std::filesystem::path(folder) / "portable", ec);
  if (ec || !portable) return kFeedPlatform;
  return std::string(kFeedPlatform) + "-portable";
}

std::string BuiltinUpdater::feedUrl() const {
  return updates::feedAddress(channel_, flavour(), options_.feedBase.empty() ? kFeedBase : options_.feedBase);
}

bool BuiltinUpdater::start(const UpdaterConfig& config) {
  if (started_) return true;
  if (!channelSet_) channel_ = config.channel;
  if (!ignoredSet_) ignoredVersion_ = config.ignoredVersion;
  version_ = config.version;
  buildVersion_ = config.buildVersion;
  started_ = true;
  if (native_) {
    UpdaterConfig resolved{channel_, version_, buildVersion_, ignoredVersion_};
    if (native_->start(resolved)) {
      delegating_ = true;
      return true;
    }
  }
  const std::string reason = native_ ? native_->statusText() : std::string("no native updater");
  logLine("built-in check on the " + channel_ + " channel (" + reason + ")");
  launchCheck(false);
  return true;
}

void BuiltinUpdater::launchCheck(bool manual) {
  if (thread_.joinable()) thread_.join();  // it has delivered: no check is in flight
  inFlight_ = true;
  lastCheckStart_ = now();
  status_ = "Checking for updates\u2026";
  const std::string url = feedUrl();
  logLine(std::string(manual ? "manual" : "automatic") + " check: " + url);
  FetchJob job{url, "Ovrak/" + version_ + " (built-in update check)", manual, options_.allowPlainHttp, slot_};
  try {
    thread_ = std::thread(runFetch, std::move(job));
  } catch (const std::system_error& e) {
    // No thread: nothing is in flight; the next request or the daily check tries again.
    logLine(std::string("could not start the check thread: ") + e.what());
    inFlight_ = false;
    status_ = "Could not start the update check";
  }
}

void BuiltinUpdater::readFeed() {
  if (!slot_->done.load()) return;
  bool ok = false, manual = false;
  std::string body, error, url;
  {
    std::lock_guard lock(slot_->mutex);
    ok = slot_->ok;
    body = std::move(slot_->body);
    error = std::move(slot_->error);
    manual = slot_->manual;
    url = std::move(slot_->url);
    slot_->done = false;
  }
  if (thread_.joinable()) thread_.join();
  inFlight_ = false;

  if (!ok) {
    status_ = "Could not reach the update server (" + error + ")";
    logLine("fetch failed: " + error);
    if (manual) {
      UpdateResult r;
      r.kind = 2;
      r.message = "Could not reach the update server: " + error + ".";
      pending_ = std::move(r);
    }
    return;
  }
  // A check the user asked for names an ignored release too.
  const std::string& ignored = manual ? std::string() : ignoredVersion_;
  const updates::FeedVerdict v = updates::evaluateFeed(body, buildVersion_, ignored);
  if (v.kind == 1) {
    status_ = "Ovrak " + v.displayVersion + " is available \u2014 download it from the website";
    logLine("found " + v.displayVersion + " (build " + v.version + ")");
    UpdateResult r;
    r.kind = 0;
    r.displayVersion = v.displayVersion;
    r.version = v.version;
    r.notesLink = v.notesLink;
    r.downloadUrl = v.downloadUrl;
    pending_ = std::move(r);
  } else if (v.kind == 0) {
    if (!manual && !ignoredVersion_.empty() && !v.version.empty() &&
        updates::compareFeedVersions(v.version, ignoredVersion_) == 0 &&
        updates::compareFeedVersions(v.version, buildVersion_) > 0) {
      status_ = "Ovrak " + v.displayVersion + " is available (ignored) \u2014 built-in check";
      logLine("up to date apart from the ignored " + v.displayVersion);
    } else {
      status_ = "Up to date (built-in check) \u2014 Ovrak " + version_;
      logLine("up to date");
    }
    if (manual) {
      UpdateResult r;
      r.kind = 1;
      pending_ = std::move(r);
    }
  } else {
    status_ = "Could not read the update feed (" + v.message + ")";
    logLine("parse failed: " + v.message);
    if (manual) {
      UpdateResult r;
      r.kind = 2;
      r.message = "Could not read the update feed: " + v.message + ".";
      pending_ = std::move(r);
    }
  }
}

std::optional<UpdateResult> BuiltinUpdater::takeResult() {
  if (delegating_) return native_->takeResult();
  if (!started_) return std::nullopt;
  readFeed();
  if (!inFlight_ && now() - lastCheckStart_ >= kRecheckNs) launchCheck(false);
  std::optional<UpdateResult> out = std::move(pending_);
  pending_.reset();
  return out;
}

void BuiltinUpdater::checkNow() {
  if (delegating_) {
    native_->checkNow();
  } else if (started_ && !inFlight_) {
    launchCheck(true);
  } else if (started_) {
    logLine("check requested while one is in flight");
  } else {
    logLine("check requested, but the updater is not started");
  }
}

bool BuiltinUpdater::isRunning() const {
  if (delegating_) return native_->isRunning();
  return started_ && !inFlight_;
}

std::string BuiltinUpdater::statusText() const {
  if (delegating_) return native_->statusText();
  if (started_) return status_;
  return "Updates: the built-in check starts after the first frame.";
}

void BuiltinUpdater::setChannel(const std::string& channel) {
  channelSet_ = true;
  channel_ = channel;
  if (native_) native_->setChannel(channel);
}

void BuiltinUpdater::setIgnoredVersion(const std::string& version) {
  ignoredSet_ = true;
  ignoredVersion_ = version;
  if (native_) native_->setIgnoredVersion(version);
}

bool BuiltinUpdater::takeQuitRequest() { return native_ ? native_->takeQuitRequest() : false; }

void BuiltinUpdater::stop() {
  if (thread_.joinable()) {
    // A fetch still running keeps its share of the slot and ends on its own
    // within the time-out; its outcome is never collected.
    if (slot_->done.load()) {
      thread_.join();
    } else {
      thread_.detach();
    }
    // A later start must not collect this outcome (nor join a new thread for it).
    slot_ = std::make_shared<Slot>();
  }
  if (native_) native_->stop();
  started_ = false;
  delegating_ = false;
  inFlight_ = false;
}

std::unique_ptr<Updater> makeUpdater() {
  return std::make_unique<BuiltinUpdater>(std::make_unique<UpdaterWinSparkle>());
}

bool updaterWanted(const StartConfig& config) { return !config.headless && config.updates; }

}  // namespace ovrak
