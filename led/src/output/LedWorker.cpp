// The LED output worker's tick and its controller side: senders per
// controller, delays, blanking of universes that stop, and output rates.
#include "ovrak/led/LedWorker.h"

#include <algorithm>
#include <chrono>
#include <cmath>

#include "ovrak/ProfileHistory.h"

namespace led_ent {

namespace {

double lwSteadyMs() {
  return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

std::uint8_t lwSrgb(float x) {
  static const std::array<std::uint8_t, 4097> table = [] {
    std::array<std::uint8_t, 4097> t{};
    for (int k = 0; k <= 4096; ++k) {
      const double v = k / 4096.0;
      const double f = v <= 0.0031308 ? 12.92 * v : 1.055 * std::pow(v, 1 / 2.4) - 0.055;
      t[k] = static_cast<std::uint8_t>(std::lround(255 * std::clamp(f, 0.0, 1.0)));
    }
    return t;
  }();
  return table[static_cast<std::size_t>(std::lround(std::clamp(x, 0.f, 1.f) * 4096))];
}

}  // namespace

LedWorker::LedWorker(SinkFactory factory, ovrak::LedHub* hub)
    : factory_(std::move(factory)), hub_(hub ? *hub : ovrak::LedHub::instance()) {}

LedWorker::~LedWorker() { stopOutputs(); }

ovrak::TickColumns LedWorker::tickColumns() {
  ovrak::TickColumns c;
  c.stages = {"take", "pipeline", "submit", "sleepRequested", "sleep"};
  c.sleepRequestedColumn = 3;
  c.sleepActualColumn = 4;
  c.waitColumn = -1;
  return c;
}

void LedWorker::postRig(std::shared_ptr<const Baked> baked) {
  std::shared_ptr<const Baked> old;
  {
    std::lock_guard<std::mutex> lock(rigMutex_);
    old = std::exchange(rigMail_, std::move(baked));
    rigFresh_ = true;
  }
}

void LedWorker::postTransforms(std::shared_ptr<const TransformMap> transforms) {
  std::shared_ptr<const TransformMap> old;
  std::lock_guard<std::mutex> lock(transformsMutex_);
  old = std::exchange(transformsMail_, std::move(transforms));
}

void LedWorker::postSettings(WorkerSettings settings) {
  std::optional<WorkerSettings> old;
  std::lock_guard<std::mutex> lock(settingsMutex_);
  old = std::exchange(settingsMail_, std::move(settings));
}

std::optional<WorkerStatus> LedWorker::takeStatus() {
  std::lock_guard<std::mutex> lock(statusMutex_);
  return std::exchange(statusMail_, std::nullopt);
}

void LedWorker::rebuild(std::shared_ptr<const Baked> baked) {
  baked_ = std::move(baked);
  // Baked in place: the plan is this thread's alone, and its buffers' memory is reused.
  if (!plan_) plan_ = std::make_unique<OutputPlan>();
  bakeRig(*plan_, baked_->rig, baked_->patch, baked_->library);
  if (transforms_) plan_->place(*transforms_);
  frames_ = plan_->universes;
  samples_.resize(plan_->pixelCount);

  std::map<std::int32_t, std::int32_t> universeCount;
  for (const auto& entry : baked_->patch.universes) universeCount[std::get<0>(entry.first)] += 1;
  controllers_.clear();
  delays_.clear();
  merges_.clear();
  history_.clear();
  const auto& rig = baked_->rig;
  for (std::size_t i = 0; i < rig.controllers.size(); ++i) {
    const zorp::led::Controller& c = rig.controllers[i];
    const zorp::led::Profile profile = effectiveProfile(c, baked_->library).profile;
    ControllerInfo info;
    info.name = c.name.empty() ? "controller " + std::to_string(c.id) : c.name;
    info.address = {c.ip, c.nic};
    info.send = sendParamsOf(profile, universeCount[c.id]);
    if (c.fps > 0) info.send.maxRateHz = (info.send.maxRateHz > 0 && info.send.maxRateHz <= c.fps) ? info.send.maxRateHz : c.fps;
    info.enabled = c.enabled ? 1 : 0;
    info.index = static_cast<int>(i);
    info.priority = static_cast<std::uint8_t>(std::clamp(profile.sacnPriority, 0, 200));
    controllers_[c.id] = std::move(info);
    delays_[c.id] = std::max(c.delayMs, 0) / 1000.0;
    if (auto merge = readMergeConfig(c)) merges_[c.id] = std::move(*merge);
  }
  routes_ = buildBridgeRoutes(rig, baked_->patch, frames_);
  listen_ = listenSetOf(routes_);
  listenPosted_ = false;
  for (auto it = senders_.begin(); it != senders_.end();) {
    if (!controllers_.count(it->first)) {
      it = senders_.erase(it);
    } else {
      it->second.declared.clear();
      ++it;
    }
  }
}

void LedWorker::deriveFrameSettings(double dt) {
  FrameSettings& f = frameSettings_;
  f.level = settings_.level;
  f.blackout = settings_.blackout;
  f.freeze = settings_.freeze != 0;
  f.groupLevels = settings_.groupLevels;
  f.groupColours = settings_.groupColours;
  f.groupDirect = settings_.groupDirect;
  f.cct = settings_.cct;
  f.mode = settings_.mode;
  if (!engine_.present) {
    fadeLevel_ = -1.f;
    return;
  }
  f.mode = std::clamp(engine_.mode, 0, 2);
  f.level = std::clamp(engine_.level, 0.f, 1.f);
  f.freeze = engine_.freeze != 0;
  f.cct = std::max(engine_.cct, 0.f);
  const float target = engine_.blackout >= 0.5f ? 1.f : 0.f;
  float current = fadeLevel_ < 0.f ? settings_.blackout : fadeLevel_;
  if (settings_.fadeSec > 0.f) {
    const float stepMax = static_cast<float>(dt) / settings_.fadeSec;
    current = current < target ? std::min(target, current + stepMax) : std::max(target, current - stepMax);
  } else {
    current = target;
  }
  fadeLevel_ = f.blackout = current;
  for (std::size_t i = 0; i < settings_.groupSlots.size() && i < f.groupLevels.size(); ++i) {
    const std::int32_t slot = settings_.groupSlots[i];
    if (slot < 0 || slot > 31) continue;
    const EngineGroup& g = engine_.groups[slot];
    f.groupLevels[i] = std::clamp(g.level, 0.f, 1.f);
    if (i < f.groupColours.size()) f.groupColours[i] = g.colour;
    if (i < f.groupDirect.size()) f.groupDirect[i] = g.direct > 0 ? 1 : 0;
  }
}

double LedWorker::controllerDelay(std::int32_t id) const {
  auto it = delays_.find(id);
  const double d = (it == delays_.end() ? 0.0 : it->second) + settings_.delayMs / 1000.0;
  return std::clamp(d, 0.0, 1.0);
}

void LedWorker::pushHistory(double now) {
  double maxDelay = 0;
  for (const auto& entry : delays_) maxDelay = std::max(maxDelay, controllerDelay(entry.first));
  if (maxDelay <= 0) {
    while (!history_.empty()) spareHistory_.push_back(std::move(history_.front().second)), history_.pop_front();
    return;
  }
  std::vector<UniverseFrame> copy;
  if (!spareHistory_.empty()) copy = std::move(spareHistory_.back()), spareHistory_.pop_back();
  copy.assign(frames_.begin(), frames_.end());
  history_.emplace_back(now, std::move(copy));
  while (history_.size() >= 2 && now - maxDelay >= history_[1].first)
    spareHistory_.push_back(std::move(history_.front().second)), history_.pop_front();
}

std::int64_t LedWorker::submit(double dt) {
  if (!discoverySink_ && factory_) {
    discoverySink_ = factory_("led discovery");
    if (discoverySink_) discoverySink_->setPolling(true, 3.0);
  }
  std::int64_t bytes = 0;
  std::map<std::int32_t, int> sentCount;
  std::map<std::int32_t, std::set<std::pair<std::uint8_t, std::uint16_t>>> sentNow;
  SinkFrame out;
  for (std::size_t i = 0; i < frames_.size(); ++i) {
    const UniverseFrame* m = &frames_[i];
    const double d = controllerDelay(m->controllerId);
    if (d > 0 && !history_.empty()) {
      const auto* pick = &history_.front();
      for (const auto& entry : history_)
        if (entry.first <= lastNow_ - d + 1e-9) pick = &entry;
      if (i < pick->second.size()) m = &pick->second[i];
    }
    auto info = controllers_.find(m->controllerId);
    if (info == controllers_.end() || !info->second.enabled) continue;
    if (std::all_of(m->used.begin(), m->used.end(), [](std::uint64_t w) { return w == 0; })) continue;
    std::uint8_t protocol = m->protocol;
    if (protocol > 2) protocol = 0;
    if (protocol == 2 && info->second.address.destination.empty()) continue;
    if (m->universe < 0 || m->universe > 65535) continue;
    ControllerSender& sender = senders_[m->controllerId];
    if (!sender.sink) {
      if (!factory_) continue;
      sender.sink = factory_("led " + info->second.name);
      if (!sender.sink) continue;
    }
    if (!sender.declared.count(protocol)) {
      sender.sink->declareEndpoint(info->second.address, protocol, info->second.send);
      sender.declared.insert(protocol);
    }
    out.protocol = protocol;
    out.universe = static_cast<std::uint16_t>(m->universe);
    out.destination = info->second.address.destination;
    out.interface = info->second.address.interface;
    out.used = m->used;
    out.data = m->data;
    out.priority = info->second.priority;
    sender.sink->sendUniverse(out);
    sentNow[m->controllerId].insert({protocol, out.universe});
    sentCount[m->controllerId] += 1;
    bytes += std::max(m->length, 0);
  }
  for (auto& [id, sender] : senders_) {
    if (!sender.sink) continue;
    const auto& now = sentNow[id];
    for (const auto& pu : sender.sent)
      if (!now.count(pu)) sender.sink->blankUniverse(pu.first, pu.second);
    sender.sent = now;
    const auto merge = merges_.find(id);
    for (auto it = sender.mergeState.begin(); it != sender.mergeState.end();) {
      if (merge != merges_.end() && now.count(it->first)) {
        ++it;
        continue;
      }
      sender.sink->clearMerge(it->first.first, it->first.second);
      it = sender.mergeState.erase(it);
    }
    if (merge != merges_.end())
      for (const auto& pu : now) {
        if (pu.first == 2) continue;  // DDP is never merged
        const MergeSetting want{pu.first, pu.second, merge->second.mode, merge->second.ranges, merge->second.timeoutSec};
        auto held = sender.mergeState.find(pu);
        if (held != sender.mergeState.end() && held->second == want) continue;
        sender.sink->setMerge(want);
        sender.mergeState[pu] = want;
      }
    if (dt > 0) {
      const double r = sentCount[id] > 0 ? 1.0 / dt : 0.0;
      sender.fps += (r - sender.fps) * std::min(2 * dt, 1.0);
    }
  }
  return bytes;
}

void LedWorker::stopOutputs() {
  senders_.clear();
  discoverySink_.reset();
  bridgeSink_.reset();
  listenPosted_ = false;
  desk_.clear();
}

// Desk channels of fixtures with a source replace what the pipeline wrote.
void LedWorker::bridge() {
  if (routes_.empty()) {
    if (bridgeSink_) bridgeSink_.reset(), listenPosted_ = false, desk_.clear();
    return;
  }
  if (!bridgeSink_ && factory_) {
    bridgeSink_ = factory_("led bridge");
    listenPosted_ = false;
  }
  if (!bridgeSink_) return;
  if (!listenPosted_) {
    bridgeSink_->setInputs(listen_);
    listenPosted_ = true;
  }
  auto input = bridgeSink_->takeInput();
  if (!frameSettings_.freeze) takeDeskInput(input, desk_);
  bridgeDesk(routes_, desk_, frameSettings_.blackout, frames_);
}

void LedWorker::publishPreview(bool stopped) {
  if (!baked_ || !plan_ || !hub_.liveView.load(std::memory_order_relaxed)) return;
  ovrak::LedLivePreview p;
  p.planSerial = static_cast<std::uint64_t>(baked_->version);
  p.pixelCount = plan_->pixelCount;
  p.rgba.assign(static_cast<std::size_t>(plan_->pixelCount) * 4, 0);
  for (std::int32_t i = 0; i < plan_->pixelCount; ++i) {
    std::uint8_t* px = &p.rgba[static_cast<std::size_t>(i) * 4];
    px[3] = 255;
    if (stopped) continue;
    float c[6];
    for (int k = 0; k < 6; ++k) c[k] = std::clamp(plan_->colour[k][i], 0.f, 1.f);
    px[0] = lwSrgb(c[3] + c[0] + c[4] + 0.86f * c[5]);
    px[1] = lwSrgb(c[3] + c[1] + 0.72f * c[4] + 0.93f * c[5]);
    px[2] = lwSrgb(c[3] + c[2] + 0.42f * c[4] + c[5]);
  }
  hub_.preview.put(std::move(p));
}

ovrak::StepResult LedWorker::step(const ovrak::StepContext& ctx) {
  const double entry = lwSteadyMs();
  const double now = ctx.now;
  const double dt = lastNow_ < 0 ? 0.0 : std::max(0.0, now - lastNow_);
  lastNow_ = now;
  if (profile_ && resetStatsRequest_.exchange(0) == 1) profile_->resetStats();

  std::shared_ptr<const Baked> taken;
  {
    std::lock_guard<std::mutex> lock(rigMutex_);
    if (rigFresh_) taken = std::move(rigMail_), rigFresh_ = false;
  }
  if (taken && (!baked_ || baked_->version != taken->version)) rebuild(std::move(taken));
  std::shared_ptr<const TransformMap> transforms;
  {
    std::lock_guard<std::mutex> lock(transformsMutex_);
    transforms = std::move(transformsMail_);
  }
  if (transforms) {
    transforms_ = std::move(transforms);
    if (plan_) plan_->place(*transforms_);
  }
  {
    std::optional<WorkerSettings> s;
    {
      std::lock_guard<std::mutex> lock(settingsMutex_);
      s = std::exchange(settingsMail_, std::nullopt);
    }
    if (s) settings_ = std::move(*s), settingsReceived_ = true;
  }
  bool fresh = false, written = false;
  const ovrak::LedOutputSettings out = hub_.readOutputSettings(fresh, written);
  if (fresh) {
    engine_.mode = out.mode;
    engine_.level = out.master;
    engine_.blackout = out.blackout;
    engine_.freeze = out.freeze;
    engine_.cct = out.colourTemperature;
    for (int g = 0; g < 32; ++g) {
      const ovrak::LedLookSlot& slot = out.look[g];
      engine_.groups[g] = {slot.level, {slot.red, slot.green, slot.blue, slot.white}, slot.colourMode};
    }
    engine_.present = 1;
  }
  if (auto sampled = hub_.sampled.take()) {
    if (baked_ && plan_ && sampled->planSerial == static_cast<std::uint64_t>(baked_->version) &&
        sampled->pixelCount == plan_->pixelCount &&
        sampled->samples.size() == static_cast<std::size_t>(sampled->pixelCount) * 4) {
      const auto n = static_cast<std::ptrdiff_t>(sampled->pixelCount);
      const float* src = sampled->samples.data();
      std::copy(src, src + n, samples_.r.begin());
      std::copy(src + n, src + 2 * n, samples_.g.begin());
      std::copy(src + 2 * n, src + 3 * n, samples_.b.begin());
      std::copy(src + 3 * n, src + 4 * n, samples_.a.begin());
    }
    hub_.sampledBack.put(std::move(*sampled));
  }
  const double takeMs = lwSteadyMs() - entry;
  WorkerStatus status;
  status.version = baked_ ? baked_->version : 0;
  deriveFrameSettings(dt);
  double pipelineMs = 0, submitMs = 0;
  std::int64_t bytes = 0;
  const bool running = frameSettings_.mode != 0 && baked_ && plan_ && settingsReceived_;
  if (running) {
    testPhase_ += settings_.speed * dt;
    TestPattern test = settings_.test;
    test.phase = testPhase_;
    const bool testActive = frameSettings_.mode == 1 && test.kind != 0;
    computeFrame(*plan_, samples_, frameSettings_, testActive ? &test : nullptr, now, frames_);
    if (!testActive) bridge();
    pushHistory(now);
    pipelineMs = lwSteadyMs() - entry - takeMs;
    bytes = submit(dt);
    submitMs = lwSteadyMs() - entry - takeMs - pipelineMs;
    if (settings_.monitorController >= 0)
      for (const UniverseFrame& f : frames_)
        if (f.controllerId == settings_.monitorController && f.universe == settings_.monitorUniverse) {
          status.monitor = f;
          break;
        }
    if (settings_.traceIndex >= 0 && settings_.traceIndex < plan_->pixelCount)
      status.trace = tracePixel(*plan_, settings_.traceIndex, samples_, frameSettings_, testActive ? &test : nullptr, frames_);
  } else {
    stopOutputs();
    if (plan_) plan_->needsTemplate = true;
  }
  publishPreview(!running);
  if (ctx.row) {
    ctx.row[0] = static_cast<float>(takeMs);
    ctx.row[1] = static_cast<float>(pipelineMs);
    ctx.row[2] = static_cast<float>(submitMs);
  }
  status.outputsActive = !senders_.empty() || discoverySink_ ? 1 : 0;
  if (baked_) {
    status.fpsOut.assign(baked_->rig.controllers.size(), 0.f);
    for (const auto& [id, sender] : senders_) {
      auto info = controllers_.find(id);
      if (info != controllers_.end() && static_cast<std::size_t>(info->second.index) < status.fpsOut.size())
        status.fpsOut[info->second.index] = static_cast<float>(sender.fps);
    }
    status.pixels = plan_ ? plan_->pixelCount : 0;
    if (plan_) status.power = plan_->limiter;
    status.universes = static_cast<std::int32_t>(frames_.size());
  }
  if (!running) bytesPerSec_ = 0;
  else if (dt > 0) bytesPerSec_ += (static_cast<double>(bytes) / dt - bytesPerSec_) * std::min(2 * dt, 1.0);
  status.bytesPerSec = bytesPerSec_;
  if (discoverySink_) {
    status.composeConflicts = discoverySink_->composeConflicts();
    if (auto snap = discoverySink_->takeStatus()) nodes_ = std::move(snap->nodes);
    if (auto nics = discoverySink_->takeNics()) nics_ = std::move(*nics);
  } else {
    nodes_.clear();
    nics_.clear();
  }
  status.nodes = nodes_;
  status.nics = nics_;
  if (profile_) {
    status.fps = profile_->fps;
    status.workMs = profile_->lastWorkMs;
    status.workMsMax = profile_->worstWorkMs;
    status.hitches = profile_->workHitches;
  }
  {
    std::lock_guard<std::mutex> lock(statusMutex_);
    statusMail_ = std::move(status);
  }
  ovrak::StepResult r;
  r.kind = static_cast<std::uint8_t>(ovrak::StepKind::pace);
  r.fps = running ? static_cast<float>(settings_.fps) : 10.f;
  return r;
}

}  // namespace led_ent
