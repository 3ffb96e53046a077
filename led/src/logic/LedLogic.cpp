// The LED logic part: plan publication, per-tick worker settings, the output
// thread and its readouts.
#include "ovrak/led/LedLogic.h"

#include <algorithm>
#include <cmath>

#include "ovrak/Keys.h"
#include "ovrak/PartWorker.h"
#include "ovrak/StateTree.h"
#include "ovrak/persistence/Store.h"
#include "ovrak/led/Budgets.h"
#include "ovrak/led/PatchView.h"
#include "ovrak/led/RigTree.h"
#include "LedExtras.h"

namespace led_ent {

namespace {

// The fixed paths the tick reads, parsed once: a tick allocates no path.
struct LlPaths {
  ovrak::Path mode, master, freeze, cct, testPattern, testTarget, testLevel, testSpeed, fadeSec, delayMs, fps,
      monitorController, monitorUniverse, probePixel, blackout, rig;
  std::array<std::array<ovrak::Path, 7>, 32> look;  // group, level, r, g, b, w, colorMode
  std::array<ovrak::Path, 7> watched;
};
const LlPaths& llPaths() {
  static const LlPaths p = [] {
    using ovrak::paths::parse;
    LlPaths x{parse("led/mode"), parse("led/master"), parse("led/freeze"), parse("led/cct"),
              parse("led/test/pattern"), parse("led/test/target"), parse("led/test/level"), parse("led/test/speed"),
              parse("led/fadeSec"), parse("led/delayMs"), parse("led/fps"), parse("led/monitor/controller"),
              parse("led/monitor/universe"), parse("led/probe/pixel"), parse("led/blackout"), parse("led/rig"), {}, {}};
    static constexpr const char* kLook[7] = {"group", "level", "r", "g", "b", "w", "colorMode"};
    for (int i = 0; i < 32; ++i)
      for (int k = 0; k < 7; ++k) x.look[i][k] = parse("led/look/" + std::to_string(i) + "/" + kLook[k]);
    static constexpr const char* kWatched[7] = {"led/fixtures", "led/chains", "led/controllers", "led/groups",
                                                "led/defs", "led/correction", "led/power"};
    for (int k = 0; k < 7; ++k) x.watched[k] = parse(kWatched[k]);
    return x;
  }();
  return p;
}

}  // namespace

const ovrak::Path& watchedPath(std::size_t k) { return llPaths().watched[k]; }

namespace {

float llNumber(const ovrak::StateTree& t, const ovrak::Path& path, float fallback) {
  const ovrak::Property* p = t.findProp(path);
  return p ? p->fval : fallback;
}
std::int32_t llRound(float v) {
  return std::isfinite(v) ? static_cast<std::int32_t>(std::clamp(std::round(static_cast<double>(v)), -2e9, 2e9)) : 0;
}
const std::string& llText(const ovrak::StateTree& t, const ovrak::Path& path) {
  static const std::string empty;
  const ovrak::Property* p = t.findProp(path);
  return p ? p->sval : empty;
}
const std::string& llLookGroup(const ovrak::StateTree& t, int i) { return llText(t, llPaths().look[i][0]); }

}  // namespace

WorkerSettings buildWorkerSettings(const ovrak::StateTree& t, const zorp::led::Rig& rig, float blackoutFade) {
  const LlPaths& P = llPaths();
  WorkerSettings s;
  s.mode = static_cast<std::uint8_t>(std::clamp(llRound(llNumber(t, P.mode, 0)), 0, 2));
  s.level = std::clamp(llNumber(t, P.master, 1), 0.f, 1.f);
  s.blackout = std::clamp(blackoutFade, 0.f, 1.f);
  s.freeze = llNumber(t, P.freeze, 0) >= 0.5f;
  s.cct = std::max(llNumber(t, P.cct, 0), 0.f);
  for (const zorp::led::Group& g : rig.groups) {
    int slot = -1;
    for (int i = 0; i < 32 && !g.name.empty(); ++i)
      if (llLookGroup(t, i) == g.name) {
        slot = i;
        break;
      }
    s.groupSlots.push_back(slot);
    if (slot < 0) {
      s.groupLevels.push_back(1.f);
      s.groupColours.push_back({1.f, 1.f, 1.f, 0.f});
      s.groupDirect.push_back(0);
      continue;
    }
    const auto& look = P.look[slot];
    s.groupLevels.push_back(std::clamp(llNumber(t, look[1], 1), 0.f, 1.f));
    s.groupColours.push_back(
        {llNumber(t, look[2], 0), llNumber(t, look[3], 0), llNumber(t, look[4], 0), llNumber(t, look[5], 0)});
    s.groupDirect.push_back(llNumber(t, look[6], 0) >= 0.5f ? 1 : 0);
  }
  if (s.mode == 1) {
    s.test.kind = std::clamp(llRound(llNumber(t, P.testPattern, 0)), 0, 6);
    std::vector<zorp::led::PixelRange> ranges;
    std::string error;
    zorp::led::parseRanges(llText(t, P.testTarget), ranges, error);
    for (const auto& r : ranges) s.test.targets.push_back({r.fixtureId, r.from, r.to});
    s.test.level = std::clamp(llNumber(t, P.testLevel, 1), 0.f, 1.f);
  }
  s.speed = std::max(llNumber(t, P.testSpeed, 0.5f), 0.f);
  s.fadeSec = std::max(llNumber(t, P.fadeSec, 0.5f), 0.f);
  s.delayMs = std::clamp(llNumber(t, P.delayMs, 0), 0.f, 1000.f);
  s.fps = std::clamp(llRound(llNumber(t, P.fps, 44)), 1, 240);
  const std::int32_t c = llRound(llNumber(t, P.monitorController, -1));
  if (c >= 0 && c < static_cast<std::int32_t>(rig.controllers.size())) {
    s.monitorController = rig.controllers[static_cast<std::size_t>(c)].id;
    s.monitorUniverse = llRound(llNumber(t, P.monitorUniverse, 0));
  }
  s.traceIndex = llRound(llNumber(t, P.probePixel, -1));
  return s;
}

int findLookSlot(const ovrak::StateTree& t, const std::string& name) {
  int firstFree = -1;
  for (int i = 0; i < 32; ++i) {
    const std::string& g = llLookGroup(t, i);
    if (!name.empty() && g == name) return i;
    if (g.empty() && firstFree < 0) firstFree = i;
  }
  return firstFree;
}

std::vector<std::string> orphanLookGroups(const ovrak::StateTree& t, const zorp::led::Rig& rig) {
  std::vector<std::string> out;
  for (int i = 0; i < 32; ++i) {
    const std::string& g = llLookGroup(t, i);
    if (g.empty()) continue;
    if (std::none_of(rig.groups.begin(), rig.groups.end(), [&](const auto& x) { return x.name == g; })) out.push_back(g);
  }
  return out;
}

}  // namespace led_ent

namespace ovrak {

namespace {

// Readouts are written in place: no change record, so they never move the versions the plan watches.
void llReadout(StateTree& tree, const Path& path, float value) {
  if (Property* p = tree.findProp(path)) p->fval = value;
}

struct LlReadoutPaths {
  std::array<Path, 10> debug;  // in the order updateStatus writes them
  std::array<Path, 32> fpsOut, online, nicState;
  Path controllerCount;
};
const LlReadoutPaths& llReadoutPaths() {
  static const LlReadoutPaths p = [] {
    LlReadoutPaths x;
    static constexpr const char* kKeys[10] = {"fps", "workMs", "workMsMax", "hitches", "pixels", "universes",
                                              "bytesPerSec", "composeConflicts", "groups", "droppedFrames"};
    for (int k = 0; k < 10; ++k) x.debug[k] = paths::parse(std::string("debug/led/") + kKeys[k]);
    for (int i = 0; i < 32; ++i) {
      const std::string base = "led/controllers/" + std::to_string(i) + "/";
      x.fpsOut[i] = paths::parse(base + "fpsOut");
      x.online[i] = paths::parse(base + "online");
      x.nicState[i] = paths::parse(base + "nicState");
    }
    x.controllerCount = paths::parse("led/controllers/count");
    return x;
  }();
  return p;
}

}  // namespace

LedLogic::LedLogic(led_ent::LedOptions options)
    : options_(std::move(options)), commands_(paths::parse("led/commands"), &LedLogic::describeCommands) {}

LedLogic::~LedLogic() {
  if (thread_) stopAndJoin(*thread_);
  thread_.reset();
  worker_.reset();
}

void LedLogic::registerStores(StoreHub& hub) {
  hub.add(library_, "led");
  hub.add(rigStore_, "led/rigs");
}

// led/rig written from outside the store: save the rig under its old slug,
// then load the newly named one (or none).
void LedLogic::followRigSlug(StateTree& tree) {
  if (rigStore_.path.empty()) return;  // not registered: no folder to follow
  const Property* p = tree.findProp(rigStore_.activeSetPath());
  const std::string wanted = p ? p->sval : std::string();
  const std::string current = rigStore_.activeSlug.empty() ? rigStore_.missingSlug : rigStore_.activeSlug;
  if (wanted == current) return;
  tree.setText(rigStore_.activeSetPath(), current);
  rigStore_.saveNow(tree);
  tree.setText(rigStore_.activeSetPath(), wanted);
  if (wanted.empty()) rigStore_.clearActive(tree);
  else rigStore_.reload(tree);
}

void LedLogic::start(const LogicCtx& ctx) {
  StateTree& tree = *ctx.tree;
  if (!rigStore_.path.empty()) rigStore_.open(tree);
  const Property* boot = tree.findProp(paths::parse("led/bootMode"));
  tree.setFloat(paths::parse("led/mode"), boot && std::lround(boot->fval) == 1 ? 2.f : 0.f);
  const Property* blackout = tree.findProp(paths::parse("led/blackout"));
  blackout_ = blackout && blackout->fval >= 0.5f ? 1.f : 0.f;
  dmx::DmxIoConfig config;
  if (options_.dmx) config = *options_.dmx;
  else config.name = "Ovrak 2026.11.11-beta";
  extras = std::make_unique<Extras>(config);
  led_ent::SinkFactory factory = options_.sinkFactory;
  if (!factory) factory = [config](const std::string& name) { return led_ent::makeDmxIoSink(name, config); };
  worker_ = std::make_unique<led_ent::LedWorker>(std::move(factory), options_.hub);
  publishBaked(tree, true);
  reportPlacements(tree);
  publishTaps(ctx);
  thread_ = std::make_unique<PartWorker>(worker_.get(), 3, "led", true);
  thread_->start();
}

void LedLogic::tick(const LogicCtx& ctx) {
  StateTree& tree = *ctx.tree;
  publishBaked(tree, false);
  reportPlacements(tree);
  publishTaps(ctx);
  const Property* on = tree.findProp(led_ent::llPaths().blackout);
  const float target = on && on->fval >= 0.5f ? 1.f : 0.f;
  const Property* fade = tree.findProp(led_ent::llPaths().fadeSec);
  const float fadeSec = std::max(fade ? fade->fval : 0.5f, 0.f);
  if (fadeSec > 0.f) {
    const float step = ctx.dt / fadeSec;
    blackout_ = blackout_ < target ? std::min(target, blackout_ + step) : std::max(target, blackout_ - step);
  } else {
    blackout_ = target;
  }
  static const zorp::led::Rig noRig;  // both arms lvalues: the plan's rig is not copied each tick
  settings_ = led_ent::buildWorkerSettings(tree, plan_ ? plan_->rig : noRig, blackout_);
  if (worker_) worker_->postSettings(settings_);
  followRigSlug(tree);
  LogicCtx run = ctx;
  commands_.run(tree, ctx.commands, *this, run);
  setList.publishFromStore(tree, rigStore_.setCatalog(), {}, false);
  if (libraryPublished_ != library_.generation) {
    library_.publishLists(tree);
    libraryPublished_ = library_.generation;
  }
  libraryView_.update(tree, library_, rigStore_.path, ctx.now);
  updateStatus(tree);
  applyPushResults(tree);
}

void LedLogic::stop(const LogicCtx&) {
  if (thread_) stopAndJoin(*thread_);
  thread_.reset();
}

void LedLogic::publishBaked(StateTree& tree, bool force) {
  std::array<std::uint64_t, 7> versions{};
  for (std::size_t k = 0; k < versions.size(); ++k) {
    const StateNode* node = tree.findNode(led_ent::llPaths().watched[k]);
    versions[k] = node ? node->version : 0;
  }
  if (!force && watchedValid_ && versions == watched_ && libraryBaked_ == library_.generation) return;
  watched_ = versions;
  libraryBaked_ = library_.generation;
  watchedValid_ = true;
  auto baked = std::make_shared<led_ent::Baked>();
  if (auto rig = led_ent::rigFromTree(tree)) baked->rig = std::move(*rig);
  baked->rig.name = led_ent::llText(tree, led_ent::llPaths().rig);
  baked->library = library();
  baked->patch = led_ent::validateRig(baked->rig, baked->library);
  reportIssues(tree, *baked);
  led_ent::publishPatchView(tree, *baked);
  installOk_ = led_ent::publishInstall(tree, *baked);
  const Property* fps = tree.findProp(led_ent::llPaths().fps);
  led_ent::publishBandwidth(tree, *baked, fps ? fps->fval : 44.0);
  baked->version = static_cast<std::int64_t>(++serial_);
  plan_ = std::move(baked);
  tapsSigValid_ = false;
  if (worker_) worker_->postRig(plan_);
}

void LedLogic::publishTaps(const LogicCtx& ctx) {
  if (!plan_ || !ctx.tree) return;
  led_ent::TapsSignature sig;
  led_ent::tapsSignature(*ctx.tree, static_cast<std::uint64_t>(plan_->version), sig);
  if (tapsSigValid_ && sig == tapsSig_) return;
  tapsSig_ = sig;
  tapsSigValid_ = true;
  buildBusTaps(*ctx.tree, *plan_);
}

void LedLogic::buildBusTaps(const StateTree& tree, const led_ent::Baked& plan) {
  led_ent::BusTapsBuild built = tapsBuilder_.build(tree, plan);
  LedHub& hub = options_.hub ? *options_.hub : LedHub::instance();
  // A displaced list is released here, after the mailbox's lock.
  auto displaced = hub.taps.put(std::shared_ptr<const LedTapList>(std::move(built.taps)));
  displaced.reset();
  if (worker_) worker_->postTransforms(std::make_shared<const led_ent::TransformMap>(std::move(built.transforms)));
}

void LedLogic::updateStatus(StateTree& tree) {
  if (!worker_) return;
  auto status = worker_->takeStatus();
  if (!status) return;
  if (status->nodes != discovered) {
    discovered = std::move(status->nodes);
    reportNodes(tree);
  }
  reportPower(tree, status->power);
  const LlReadoutPaths& P = llReadoutPaths();
  const Property* count = tree.findProp(P.controllerCount);
  const int n = count ? std::clamp(static_cast<int>(std::lround(count->fval)), 0, 32) : 0;
  for (int i = 0; i < n; ++i)
    llReadout(tree, P.fpsOut[i], static_cast<std::size_t>(i) < status->fpsOut.size() ? status->fpsOut[i] : 0.f);
  const LedHub& hub = options_.hub ? *options_.hub : LedHub::instance();
  const float values[10] = {status->fps,
                            status->workMs,
                            status->workMsMax,
                            static_cast<float>(status->hitches),
                            static_cast<float>(status->pixels),
                            static_cast<float>(status->universes),
                            static_cast<float>(status->bytesPerSec),
                            static_cast<float>(status->composeConflicts),
                            static_cast<float>(hub.sampledGroups.load(std::memory_order_relaxed)),
                            static_cast<float>(hub.droppedSampleFrames.load(std::memory_order_relaxed))};
  for (int k = 0; k < 10; ++k) llReadout(tree, P.debug[k], values[k]);
  answered_.clear();
  for (const dmx::ArtnetNodeInfo& node : discovered) answered_.push_back(node.address);
  if (plan_)
    for (int i = 0; i < n && static_cast<std::size_t>(i) < plan_->rig.controllers.size(); ++i) {
      const zorp::led::Controller& c = plan_->rig.controllers[static_cast<std::size_t>(i)];
      const bool online = !c.ip.empty() && std::find(answered_.begin(), answered_.end(), c.ip) != answered_.end();
      if (Property* p = tree.findProp(P.online[i])) p->fval = online ? 1.f : 0.f;
      if (Property* p = tree.findProp(P.nicState[i])) p->sval = led_ent::nicStateText(c.nic, status->nics);
    }
  led_ent::publishLedStatus(statusCache_, tree, plan_.get(), *status, answered_, installOk_);
}

}  // namespace ovrak
