#include "ovrak/EntityParts.h"

#include <chrono>

namespace ovrak {

// ---- Logic parts ----

LogicCtx LogicEntities::ctxFor(Entry& e, StateTree& tree, double now, float dt) const {
  LogicCtx ctx;
  ctx.tree = &tree;
  ctx.store = e.store.get();
  ctx.now = now;
  ctx.dt = dt;
  ctx.commands = commands;
  ctx.events = events;
  ctx.profiling = profiling;
  return ctx;
}

void LogicEntities::startAll(StateTree& tree, double now) {
  for (Entry& e : entries) e.part->start(ctxFor(e, tree, now, 0.f));
}

void LogicEntities::tickAll(StateTree& tree, double now, float dt) {
  for (Entry& e : entries) e.part->tick(ctxFor(e, tree, now, dt));
}

void LogicEntities::stopAll(StateTree& tree, double now) {
  for (Entry& e : entries) e.part->stop(ctxFor(e, tree, now, 0.f));
}

void LogicEntities::publishViews(ViewTable& views) {
  for (Entry& e : entries) e.part->publishViews(e.spec, views);
}

// ---- Engine parts ----

void EngineEntities::create(const EntityRegistry& registry) {
  entries.clear();
  for (const FeatureSpec& s : registry.specs) {
    if (!s.makeEngine) continue;
    Entry e;
    e.spec = &s;
    e.part = s.makeEngine();
    if (!e.part) continue;  // a feature whose part is not built yet
    e.part->spec = &s;
    e.statePath = s.statePath(0);
    entries.push_back(std::move(e));
  }
}

void EngineEntities::frameAll(StateTree* tree, StateTree* bridgeTree, float dt, double time, float throttle,
                              SignalSink* sink) {
  using Clock = std::chrono::steady_clock;
  frame_.tree = tree;
  frame_.bridgeTree = bridgeTree;
  frame_.dt = dt;
  frame_.time = time;
  frame_.throttle = throttle;
  frame_.sink = sink;
  frame_.engine = engine;
  for (Entry& e : entries) {
    frame_.statePath.assign(e.statePath.begin(), e.statePath.end());
    const auto start = Clock::now();
    e.part->frame(frame_);
    const auto end = Clock::now();
    e.lastFrameMs = float(double(std::chrono::duration_cast<std::chrono::nanoseconds>(end - start).count()) / 1e6);
  }
}

float EngineEntities::lastFrameMs(std::string_view name) const {
  for (const Entry& e : entries)
    if (e.spec && e.spec->id == name) return e.lastFrameMs;
  return 0.f;
}

// ---- Window parts ----

void UiEntities::create(const EntityRegistry& registry) {
  entries.clear();
  for (const FeatureSpec& s : registry.specs) {
    if (!s.makeUi) continue;
    Entry e;
    e.spec = &s;
    e.part = s.makeUi();
    if (!e.part) continue;  // a feature whose part is not built yet
    e.part->spec = &s;
    entries.push_back(std::move(e));
  }
}

UiEntities::Entry* UiEntities::owner(const std::string& panelId) {
  for (Entry& e : entries) {
    if (!e.spec) continue;
    for (const FeaturePanel& p : e.spec->panels)
      if (p.id == panelId) return &e;
  }
  return nullptr;
}

bool UiEntities::body(const std::string& panelId, UiCtx& ctx, const ViewTable* views) {
  Entry* e = owner(panelId);
  if (!e) return false;
  e->part->body(panelId, ctx, views);
  return true;
}

void UiEntities::tick(const std::string& panelId, UiCtx& ctx, const ViewTable* views, bool open) {
  if (Entry* e = owner(panelId)) e->part->tick(panelId, ctx, views, open);
}

}  // namespace ovrak
