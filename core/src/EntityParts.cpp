#include "ovrak/EntityParts.h"

#include <chrono>

namespace ovrak {

// ---- Engine parts ----

void EngineEntities::create(const EntityRegistry& registry) {
  entries.clear();
  for (const FeatureSpec& s : registry.specs) {
    if (!s.makeEngine) continue;
    Entry e;
    e.spec = &s;
    e.part = s.makeEngine();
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
