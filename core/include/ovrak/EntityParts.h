#pragma once
// The three parts of an entity and the per-thread lists that create and drive
// them in the registry's tick order: logic parts on the application thread,
// engine parts on the engine thread, window parts on the main thread. Each
// list is owned and used by its one thread.
#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "ovrak/Entities.h"
#include "ovrak/Keys.h"

namespace ovrak {

class StateTree;
class StoreHub;
class EntityStore;
class CommandRegistry;
class EventBus;
class SignalSink;
class ViewTable;
struct UiCtx;
struct ProfilingBlock;  // the application's, passed through

struct LogicCtx {
  StateTree* tree = nullptr;
  EntityStore* store = nullptr;
  double now = 0.0;
  float dt = 0.f;  // 0 for start and stop
  CommandRegistry* commands = nullptr;
  EventBus* events = nullptr;
  ProfilingBlock* profiling = nullptr;
};

struct EngineFrame {
  StateTree* tree = nullptr;
  StateTree* bridgeTree = nullptr;  // the engine bridge's own tree
  float dt = 0.f;
  double time = 0.0;
  float throttle = 1.f;
  Path statePath;  // instance 0
  SignalSink* sink = nullptr;
  std::array<void*, 4> engine{};  // the engine's references, passed through
};

class LogicPartBase {
 public:
  const FeatureSpec* spec = nullptr;  // set by the list after the factory

  virtual ~LogicPartBase() = default;
  virtual void registerStores(StoreHub&) {}
  virtual void start(const LogicCtx&) {}
  virtual void tick(const LogicCtx&) {}
  virtual void stop(const LogicCtx&) {}
  virtual void publishViews(const FeatureSpec*, ViewTable&) {}
  // Copies the part's current view into `out`, a view of the part's own type.
  virtual void currentView(void* out) { (void)out; }
};

class EnginePartBase {
 public:
  const FeatureSpec* spec = nullptr;

  virtual ~EnginePartBase() = default;
  virtual void frame(const EngineFrame&) {}
};

class UiPartBase {
 public:
  const FeatureSpec* spec = nullptr;

  virtual ~UiPartBase() = default;
  // Draws the window `panelId`.
  virtual void body(const std::string& panelId, UiCtx& ctx, const ViewTable* views) = 0;
  // Housekeeping of the window `panelId` each frame; `open` as the shell passes it.
  virtual void tick(const std::string& panelId, UiCtx& ctx, const ViewTable* views, bool open) {
    (void)panelId, (void)ctx, (void)views, (void)open;
  }
};

// Application thread.
class LogicEntities {
 public:
  struct Entry {
    const FeatureSpec* spec = nullptr;
    std::unique_ptr<LogicPartBase> part;
    std::unique_ptr<EntityStore> store;

    Entry();
    Entry(Entry&&) noexcept;
    Entry& operator=(Entry&&) noexcept;
    ~Entry();
  };

  std::vector<Entry> entries;
  CommandRegistry* commands = nullptr;
  EventBus* events = nullptr;
  ProfilingBlock* profiling = nullptr;

  // Makes a part and an entity store (added to the hub under the entity's id)
  // for every entity with a logic factory, in tick order.
  void create(const EntityRegistry& registry, StoreHub& hub);
  void startAll(StateTree& tree, double now);
  void tickAll(StateTree& tree, double now, float dt);
  void stopAll(StateTree& tree, double now);
  void publishViews(ViewTable& views);

 private:
  LogicCtx ctxFor(Entry& e, StateTree& tree, double now, float dt) const;
};

// Engine thread.
class EngineEntities {
 public:
  struct Entry {
    const FeatureSpec* spec = nullptr;
    std::unique_ptr<EnginePartBase> part;
    Path statePath;  // instance 0
    float lastFrameMs = 0.f;  // wall time of the last frame call
  };

  std::array<void*, 4> engine{};  // set by the engine after create
  std::vector<Entry> entries;

  void create(const EntityRegistry& registry);
  // One timed frame call per part, in order.
  void frameAll(StateTree* tree, StateTree* bridgeTree, float dt, double time, float throttle, SignalSink* sink);
  // 0 when no part of that entity ran.
  float lastFrameMs(std::string_view name) const;

 private:
  EngineFrame frame_;  // reused so warm frames do not allocate
};

// Main thread.
class UiEntities {
 public:
  struct Entry {
    const FeatureSpec* spec = nullptr;
    std::unique_ptr<UiPartBase> part;
  };

  std::vector<Entry> entries;

  void create(const EntityRegistry& registry);
  // True when a part owns the panel and its body ran.
  bool body(const std::string& panelId, UiCtx& ctx, const ViewTable* views);
  void tick(const std::string& panelId, UiCtx& ctx, const ViewTable* views, bool open);

 private:
  Entry* owner(const std::string& panelId);
};

}  // namespace ovrak
