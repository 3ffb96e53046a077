// The push job thread: one job at a time, in submission order, whatever
// controller it is for; and the pieces of a push state the logic thread shows.
#include <nlohmann/json.hpp>

#include "ovrak/led/Push.h"

namespace led_ent {

void appendPushLog(PushState& state, std::string line) {
  state.log.push_back(std::move(line));
  if (state.log.size() > kPushLogLines)
    state.log.erase(state.log.begin(), state.log.begin() + static_cast<std::ptrdiff_t>(state.log.size() - kPushLogLines));
}

std::string pushChangesJson(const std::vector<PushChange>& changes) {
  nlohmann::json out = nlohmann::json::array();
  for (const PushChange& c : changes) out.push_back({{"field", c.field}, {"current", c.current}, {"rig", c.rig}});
  return out.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

PushResult runPushJob(LedPushAdapter& adapter, const PushJob& job) {
  PushResult r;
  r.kind = job.kind;
  r.token = job.token;
  r.controllerId = job.plan.controllerId;
  nlohmann::json config;
  std::string error;
  if (!adapter.read(job.plan, job.nodes, config, error)) {
    r.message = std::move(error);
    return r;
  }
  r.changes = adapter.diff(job.plan, config, r.notes);
  const std::string count = std::to_string(r.changes.size());
  if (job.kind == 0) {
    r.ok = true;
    r.message = r.changes.empty() ? "in sync" : count + " changes";
    return r;
  }
  if (r.changes != job.changes) {
    r.stale = true;
    r.message = "the controller's configuration changed since the diff \xE2\x80\x94 nothing written; run ledPushDiff again";
    return r;
  }
  if (r.changes.empty()) {
    r.ok = true;
    r.message = "nothing to push";
  } else if (adapter.push(job.plan, config, error)) {
    r.ok = true;
    r.message = "pushed " + count + " changes";
  } else {
    r.message = std::move(error);
  }
  return r;
}

PushAdapterFactory defaultPushAdapters(const ovrak::dmx::DmxIoConfig& dmx) {
  return [dmx](const std::string& kind) -> std::unique_ptr<LedPushAdapter> {
    if (kind == "wled") return std::make_unique<WledAdapter>(3000);
    if (kind == "artaddress") return std::make_unique<ArtAddressAdapter>(dmx);
    return nullptr;
  };
}

void PushQueue::submit(PushJob job) {
  {
    std::lock_guard lock(mutex_);
    jobs_.push_back(std::move(job));
    if (!thread_.joinable() && !stop_) thread_ = std::thread([this] { run(); });
  }
  wake_.notify_one();
}

std::vector<PushResult> PushQueue::takeResults() {
  std::lock_guard lock(mutex_);
  std::vector<PushResult> out;
  out.swap(results_);
  return out;
}

void PushQueue::stop() {
  {
    std::lock_guard lock(mutex_);
    stop_ = true;
  }
  wake_.notify_all();
  if (thread_.joinable()) thread_.join();
  std::lock_guard lock(mutex_);
  jobs_.clear();
  results_.clear();
}

void PushQueue::run() {
  std::unique_lock lock(mutex_);
  for (;;) {
    wake_.wait(lock, [this] { return stop_ || !jobs_.empty(); });
    if (stop_) return;
    PushJob job = std::move(jobs_.front());
    jobs_.pop_front();
    lock.unlock();
    std::unique_ptr<LedPushAdapter> adapter = factory_ ? factory_(job.plan.kind) : nullptr;
    PushResult result;
    if (adapter) {
      result = runPushJob(*adapter, job);
    } else {
      result.kind = job.kind;
      result.token = job.token;
      result.controllerId = job.plan.controllerId;
      result.message = "no push adapter '" + job.plan.kind + "'";
    }
    adapter.reset();
    lock.lock();
    results_.push_back(std::move(result));
  }
}

}  // namespace led_ent
