// One step of the "app" thread: intake, the fifteen phases with the work
// between them, publication, stores, and the rate of the next step.
#include <algorithm>
#include <array>
#include <chrono>
#include <cmath>

#include "ovrak/Clock.h"
#include "ovrak/History.h"
#include "ovrak/SchemaPaths.h"
#include "ovrak/KeyCatalog.h"
#include "ovrak/app/Application.h"
#include "ovrak/engine/Engine.h"
#include "ovrak/engine/EngineStats.h"
#include "ovrak/schema/Settings.h"
#include "ovrak/services/SwapLog.h"

namespace ovrak {
namespace {

StepResult paceResult(float rate) {
  StepResult r;
  r.kind = std::uint8_t(StepKind::pace);
  r.fps = rate;
  return r;
}

// A step that changed nothing sleeps its period out: the pacer's spin before
// the next step is due buys timing that only matters while things change.
StepResult stillResult(double now, float rate) {
  StepResult r = paceResult(rate);
  r.kind = std::uint8_t(StepKind::waitUntil);
  r.until = now + 1.0 / double(std::clamp(rate, 1.f, 240.f));
  return r;
}

// How long an idle application sleeps when nothing wakes it: the bound on
// what cannot wake it yet (a service's own timer, a folder watcher).
constexpr double kIdleWaitSeconds = 0.25;

StepResult stopResult() {
  StepResult r;
  r.kind = std::uint8_t(StepKind::stop);
  r.fps = 60.f;
  return r;
}

const Path& uiVisiblePath() {
  static const Path p{keys::ui(), Seg(keys::intern("visible"))};
  return p;
}

const Path& appFpsPath() {
  static const Path p{keys::settings(), Seg(keys::intern("appFps"))};
  return p;
}

using Clock = std::chrono::steady_clock;

float msSince(Clock::time_point& mark) {
  const Clock::time_point t = Clock::now();
  const float ms = std::chrono::duration<float, std::milli>(t - mark).count();
  mark = t;
  return ms;
}

void setSub(ProfileHistory* profile, int sub, float ms) {
  if (profile) profile->subTimes.set(sub, ms);
}

}  // namespace

ServiceCtx Application::stepCtx() {
  ServiceCtx c;
  c.tree = &tree_;
  c.bus = &bus;
  c.now = now_;
  c.dt = dt;
  c.commands = &commandRegistry;
  c.interfaceAttached = interfaceAttached;
  if (engineReport) c.beats = engineReport->beats;
  return c;
}

StepResult Application::step(const StepContext& ctx) {
  if (quitting.load()) return stopResult();

  now_ = ctx.now;
  if (rateWindowStart == 0.0) rateWindowStart = now_;
  timingRow = ctx.row;
  dt = lastNow > 0.0 ? static_cast<float>(now_ - lastNow) : 0.f;
  lastNow = now_;
  ++tickCount;
  bus.clearAll();

  Clock::time_point mark = Clock::now();
  float rate = 120.f;
  const std::uint64_t versionBefore = tree_.version;
  const std::uint64_t signalsBefore = signalsMoved;
  bool eventsArrived = false;
  for (int phase = 0; phase < kPhaseCount; ++phase) {
    switch (phase) {
      case phaseEngineEvents:
        if (engine) {
          std::vector<EngineEvent> events = engine->takeEvents();
          if (events.empty()) break;
          eventsArrived = true;
          // Late reports name the slots their content has since moved to.
          const deck::SwapLog swaps = deck::SwapLog::read(tree_);
          for (EngineEvent& e : events) {
            swaps.remapEvent(e);
            bus.forwardEngineEvent(std::move(e));
          }
        }
        break;
      case phaseEdits: {
        drainInterfaceInbox();
        applyRemoteAccess();
        const RemoteEditFn remote = [this](const UiEdit& e) { return applyThroughFilters(e, !suppressUndo, 1); };
        api.service(tree_, remote);
        mcp.service(tree_, remote);
        tree_.reconcileListsSince(listVersion);
        break;
      }
      case phaseCommands:
        projectCommands.run(tree_, &commandRegistry, *this);
        rootCommands.run(tree_, &commandRegistry, *this);
        tempoCommands.run(tree_, &commandRegistry, *this);
        break;
      case phasePrePublish:
        checkVisibility();
        break;
      case phaseMirrors:
        adoptEngineReport();
        takeInterfaceReport();
        break;
      case phasePublish:
        publishToEngine();
        commandRegistry.setAfterPublish(true);
        break;
      case phaseStores:
        tickStores();
        break;
      case phaseAnswer:
        publishInterfaceSnapshot();
        break;
      case phaseTail:
        api.serviceTraps(tree_);
        mcp.serviceTraps(tree_);
        mcp.serviceLooks();
        rate = applicationRate();
        break;
      default:
        break;
    }
    ServiceCtx sc = stepCtx();
    services.runPhase(phase, sc);
    if (phase == phaseStructure || phase == phaseLogic) {
      history->tick(tree_, phase == phaseStructure ? 0 : 1, now_);
      history->publishReadouts(tree_);
    }
    const float ms = msSince(mark);
    if (timingRow) timingRow[phase] = ms;
  }
  commandRegistry.setAfterPublish(false);
  const bool still = tree_.version == versionBefore && !eventsArrived;
  if (still && signalsMoved == signalsBefore && !quitting.load() && api.connectionCount() == 0 &&
      mcp.connectionCount() == 0) {
    // Nothing changed and nobody is connected: sleep until something arrives.
    StepResult r = stillResult(ctx.now, rate);
    idleEarliest = r.until;
    r.kind = std::uint8_t(StepKind::idle);
    r.until = ctx.now + kIdleWaitSeconds;
    return r;
  }
  // The engine may idle too: whatever this step handed it, it looks at once.
  if (engine) engine->wake();
  if (still) return stillResult(ctx.now, rate);
  return paceResult(rate);
}

void Application::waitIdle(double until) {
  const std::int64_t earliest = steadyNsOfSeconds(idleEarliest);
  bool woken = false;
  // Never sooner than the application's rate allows.
  while (steadyNowNs() < earliest) woken |= wakeSignal.waitUntil(earliest);
  if (woken) return;
  const std::array<int, 2> doors{api.listenFd(), mcp.listenFd()};
  wakeSignal.waitUntil(steadyNsOfSeconds(until), doors);
}

void Application::checkVisibility() {
  const Property* p = tree_.findProp(uiVisiblePath());
  const bool visible = !p || p->fval >= 0.5f;
  if (visible == uiVisible) return;
  uiVisible = visible;
  requestMain(visible ? MainIntent::showInterface : MainIntent::hideInterface);
}

void Application::takeInterfaceReport() {
  if (!bridge) return;
  if (!perfFeed.interfaceReport) perfFeed.interfaceReport = std::make_unique<ProfileHistory>(2, "ui", false);
  bridge->takeInterfaceReport(*perfFeed.interfaceReport);
}

void Application::tickStores() {
  const Clock::time_point start = Clock::now();
  stores.tickAll(tree_, now_);
  if (profile) {
    Clock::time_point mark = start;
    const float total = msSince(mark);
    if (stores.snapshotBuilt) setSub(profile, 5, stores.snapshotMs);
    setSub(profile, 6, std::max(0.f, total - (stores.snapshotBuilt ? stores.snapshotMs : 0.f)));
  }
  perfFeed.storesBusy = stores.busyCount();
}

float Application::applicationRate() {
  const float engineRate = schema::projectOverride(tree_, 0, 60.f);
  const float rate = std::min(std::max(engineRate, 120.f), 480.f);
  const Property* p = tree_.findProp(appFpsPath());
  if (p && std::lround(p->fval) != std::lround(rate))
    tree_.setFloat(appFpsPath(), static_cast<float>(std::lround(rate)));
  return rate;
}

void Application::finish() {
  api.stop();
  mcp.stop();
  services.shutdownAll();
  if (logicParts) logicParts->stopAll(tree_, now_);
}

void Application::shutdown() { stores.flushAll(tree_); }

}  // namespace ovrak
