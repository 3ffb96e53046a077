// The LED logic part: plan publication, per-tick worker settings, the output
// thread and its readouts.
#include "ovrak/led/LedLogic.h"

#include <algorithm>
#include <cmath>

#include "ovrak/Keys.h"
#include "ovrak/PartWorker.h"
#include "ovrak/StateTree.h"
#include "ovrak/led/RigTree.h"

namespace led_ent {

namespace {

float llNumber(const ovrak::StateTree& t, const std::string& path, float fallback) {
  const ovrak::Property* p = t.findProp(ovrak::paths::parse(path));
  return p ? p->fval : fallback;
}
std::int32_t llRound(float v) {
  return std::isfinite(v) ? static_cast<std::int32_t>(std::clamp(std::round(static_cast<double>(v)), -2e9, 2e9)) : 0;
}
std::string llText(const ovrak::StateTree& t, const std::string& path) {
  const ovrak::Property* p = t.findProp(ovrak::paths::parse(path));
  return p ? p->sval : std::string();
}
std::string llLookGroup(const ovrak::StateTree& t, int i) { return llText(t, "led/look/" + std::to_string(i) + "/group"); }

}  // namespace

WorkerSettings buildWorkerSettings(const ovrak::StateTree& t, const zorp::led::Rig& rig, float blackoutFade) {
  WorkerSettings s;
  s.mode = static_cast<std::uint8_t>(std::clamp(llRound(llNumber(t, "led/mode", 0)), 0, 2));
  s.level = std::clamp(llNumber(t, "led/master", 1), 0.f, 1.f);
  s.blackout = std::clamp(blackoutFade, 0.f, 1.f);
  s.freeze = llNumber(t, "led/freeze", 0) >= 0.5f;
  s.cct = std::max(llNumber(t, "led/cct", 0), 0.f);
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
    const std::string base = "led/look/" + std::to_string(slot) + "/";
    s.groupLevels.push_back(std::clamp(llNumber(t, base + "level", 1), 0.f, 1.f));
    s.groupColours.push_back(
        {llNumber(t, base + "r", 0), llNumber(t, base + "g", 0), llNumber(t, base + "b", 0), llNumber(t, base + "w", 0)});
    s.groupDirect.push_back(llNumber(t, base + "colorMode", 0) >= 0.5f ? 1 : 0);
  }
  if (s.mode == 1) {
    s.test.kind = std::clamp(llRound(llNumber(t, "led/test/pattern", 0)), 0, 6);
    std::vector<zorp::led::PixelRange> ranges;
    std::string error;
    zorp::led::parseRanges(llText(t, "led/test/target"), ranges, error);
    for (const auto& r : ranges) s.test.targets.push_back({r.fixtureId, r.from, r.to});
    s.test.level = std::clamp(llNumber(t, "led/test/level", 1), 0.f, 1.f);
  }
  s.speed = std::max(llNumber(t, "led/test/speed", 0.5f), 0.f);
  s.fadeSec = std::max(llNumber(t, "led/fadeSec", 0.5f), 0.f);
  s.delayMs = std::clamp(llNumber(t, "led/delayMs", 0), 0.f, 1000.f);
  s.fps = std::clamp(llRound(llNumber(t, "led/fps", 44)), 1, 240);
  const std::int32_t c = llRound(llNumber(t, "led/monitor/controller", -1));
  if (c >= 0 && c < static_cast<std::int32_t>(rig.controllers.size())) {
    s.monitorController = rig.controllers[static_cast<std::size_t>(c)].id;
    s.monitorUniverse = llRound(llNumber(t, "led/monitor/universe", 0));
  }
  s.traceIndex = llRound(llNumber(t, "led/probe/pixel", -1));
  return s;
}

int findLookSlot(const ovrak::StateTree& t, const std::string& name) {
  int firstFree = -1;
  for (int i = 0; i < 32; ++i) {
    const std::string g = llLookGroup(t, i);
    if (!name.empty() && g == name) return i;
    if (g.empty() && firstFree < 0) firstFree = i;
  }
  return firstFree;
}

std::vector<std::string> orphanLookGroups(const ovrak::StateTree& t, const zorp::led::Rig& rig) {
  std::vector<std::string> out;
  for (int i = 0; i < 32; ++i) {
    const std::string g = llLookGroup(t, i);
    if (g.empty()) continue;
    if (std::none_of(rig.groups.begin(), rig.groups.end(), [&](const auto& x) { return x.name == g; })) out.push_back(g);
  }
  return out;
}

}  // namespace led_ent

namespace ovrak {

namespace {

// Readouts are written in place: no change record, so they never move the versions the plan watches.
void llReadout(StateTree& tree, const std::string& path, float value) {
  if (Property* p = tree.findProp(paths::parse(path))) p->fval = value;
}

}  // namespace

LedLogic::LedLogic(led_ent::LedOptions options) : options_(std::move(options)) {}

LedLogic::~LedLogic() {
  if (thread_) stopAndJoin(*thread_);
  thread_.reset();
  worker_.reset();
}

void LedLogic::start(const LogicCtx& ctx) {
  StateTree& tree = *ctx.tree;
  const Property* boot = tree.findProp(paths::parse("led/bootMode"));
  tree.setFloat(paths::parse("led/mode"), boot && std::lround(boot->fval) == 1 ? 2.f : 0.f);
  const Property* blackout = tree.findProp(paths::parse("led/blackout"));
  blackout_ = blackout && blackout->fval >= 0.5f ? 1.f : 0.f;
  led_ent::SinkFactory factory = options_.sinkFactory;
  if (!factory) {
    dmx::DmxIoConfig config;
    if (options_.dmx) config = *options_.dmx;
    else config.name = "Ovrak 2026.11.11-beta";
    factory = [config](const std::string& name) { return led_ent::makeDmxIoSink(name, config); };
  }
  worker_ = std::make_unique<led_ent::LedWorker>(std::move(factory), options_.hub);
  publishBaked(tree, true);
  thread_ = std::make_unique<PartWorker>(worker_.get(), 3, "led", true);
  thread_->start();
}

void LedLogic::tick(const LogicCtx& ctx) {
  StateTree& tree = *ctx.tree;
  publishBaked(tree, false);
  const Property* on = tree.findProp(paths::parse("led/blackout"));
  const float target = on && on->fval >= 0.5f ? 1.f : 0.f;
  const Property* fade = tree.findProp(paths::parse("led/fadeSec"));
  const float fadeSec = std::max(fade ? fade->fval : 0.5f, 0.f);
  if (fadeSec > 0.f) {
    const float step = ctx.dt / fadeSec;
    blackout_ = blackout_ < target ? std::min(target, blackout_ + step) : std::max(target, blackout_ - step);
  } else {
    blackout_ = target;
  }
  settings_ = led_ent::buildWorkerSettings(tree, plan_ ? plan_->rig : zorp::led::Rig{}, blackout_);
  if (worker_) worker_->postSettings(settings_);
  updateStatus(tree);
}

void LedLogic::stop(const LogicCtx&) {
  if (thread_) stopAndJoin(*thread_);
  thread_.reset();
}

void LedLogic::publishBaked(StateTree& tree, bool force) {
  std::vector<std::uint64_t> versions;
  for (const char* key : {"led/fixtures", "led/chains", "led/controllers", "led/groups", "led/defs", "led/correction",
                          "led/power"}) {
    const StateNode* node = tree.findNode(paths::parse(key));
    versions.push_back(node ? node->version : 0);
  }
  if (!force && versions == watched_) return;
  watched_ = std::move(versions);
  auto baked = std::make_shared<led_ent::Baked>();
  if (auto rig = led_ent::rigFromTree(tree)) baked->rig = std::move(*rig);
  baked->rig.name = readText(tree, paths::parse("led/rig"));
  baked->library = zorp::led::Library::builtin();
  baked->patch = led_ent::validateRig(baked->rig, baked->library);
  baked->version = static_cast<std::int64_t>(++serial_);
  plan_ = std::move(baked);
  if (worker_) worker_->postRig(plan_);
}

void LedLogic::updateStatus(StateTree& tree) {
  if (!worker_) return;
  auto status = worker_->takeStatus();
  if (!status) return;
  const Property* count = tree.findProp(paths::parse("led/controllers/count"));
  const int n = count ? std::max(0, static_cast<int>(std::lround(count->fval))) : 0;
  for (int i = 0; i < n; ++i) {
    const float fps = static_cast<std::size_t>(i) < status->fpsOut.size() ? status->fpsOut[i] : 0.f;
    llReadout(tree, "led/controllers/" + std::to_string(i) + "/fpsOut", fps);
  }
  const LedHub& hub = options_.hub ? *options_.hub : LedHub::instance();
  llReadout(tree, "debug/led/fps", status->fps);
  llReadout(tree, "debug/led/workMs", status->workMs);
  llReadout(tree, "debug/led/workMsMax", status->workMsMax);
  llReadout(tree, "debug/led/hitches", static_cast<float>(status->hitches));
  llReadout(tree, "debug/led/pixels", static_cast<float>(status->pixels));
  llReadout(tree, "debug/led/universes", static_cast<float>(status->universes));
  llReadout(tree, "debug/led/bytesPerSec", static_cast<float>(status->bytesPerSec));
  llReadout(tree, "debug/led/composeConflicts", static_cast<float>(status->composeConflicts));
  llReadout(tree, "debug/led/groups", static_cast<float>(hub.sampledGroups.load(std::memory_order_relaxed)));
  llReadout(tree, "debug/led/droppedFrames", static_cast<float>(hub.droppedSampleFrames.load(std::memory_order_relaxed)));
}

}  // namespace ovrak
