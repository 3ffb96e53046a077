#pragma once
// Named commands in the state tree. An owner declares a command set on one
// node; each command is a trigger property there whose value counts its fires.
// Plain commands are found by polling when the set runs; commands with
// arguments are queued at each fire with a snapshot of their arguments and
// served once per fire, in fire order. Everything here lives on the
// application thread and takes no lock.
#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <unordered_map>
#include <utility>
#include <vector>

#include "ovrak/Keys.h"
#include "ovrak/StateTree.h"

namespace ovrak {

class CommandRegistry;
class CommandSetCore;

// At most this many queued fires are served by one settle.
inline constexpr std::size_t kSettleLimit = 4096;

struct CommandDecl {
  enum Kind : std::int32_t { command = 0, intArg = 1, floatArg = 2, textArg = 3 };
  std::int32_t kind = command;
  KeyId key = 0;
  float min = 0.f;
  float max = 1.f;
  float def = 0.f;  // int and float arguments only
};

struct CommandEntry {
  Path triggerPath;
  float lastCount = 0.f;
  bool seen = false;
  bool queued = false;
  std::vector<Path> argPaths;
};

struct ArgValue {
  KeyId key = 0;  // the last key of the argument's path
  float value = 0.f;
  std::string text;
};

// The argument values of one fire, in argument-path order; missing
// properties are left out.
using FireArgs = std::vector<ArgValue>;

struct QueuedFire {
  CommandSetCore* set = nullptr;
  std::size_t index = 0;
  float count = 0.f;  // the trigger value right after the fire
  FireArgs args;
};

// Values of the properties at `argPaths` now.
FireArgs snapshotArgs(const StateTree& tree, const std::vector<Path>& argPaths);
// The same into `out`, reusing its storage.
void snapshotArgsInto(const StateTree& tree, const std::vector<Path>& argPaths, FireArgs& out);

// Round to nearest, halves away from zero.
std::int32_t roundArg(float v);

struct FloatArg {
  Path path;
  float def = 0.f;

  float get(const StateTree& tree) const;
  std::int32_t getRounded(const StateTree& tree) const;
  float fromFire(const FireArgs& args) const;
};

struct IntArg {
  Path path;
  std::int32_t min = 0;
  std::int32_t max = 0;
  std::int32_t def = 0;

  // Rounded and clamped to min..max (max tested first).
  std::int32_t get(const StateTree& tree) const;
  std::int32_t fromFire(const FireArgs& args) const;
  // Rounded, not clamped.
  std::int32_t getRaw(const StateTree& tree) const;
  std::int32_t fromFireRaw(const FireArgs& args) const;

  std::int32_t clamp(std::int32_t v) const;
};

struct TextArg {
  Path path;

  std::string get(const StateTree& tree) const;
  std::string fromFire(const FireArgs& args) const;
  bool set(StateTree& tree, std::string_view text) const;
};

// The untyped half of a command set: its node, declarations and the fire
// counts last seen. Owned and used by one owner on the application thread.
class CommandSetCore {
 public:
  explicit CommandSetCore(Path setPath);
  virtual ~CommandSetCore();
  CommandSetCore(const CommandSetCore&) = delete;
  CommandSetCore& operator=(const CommandSetCore&) = delete;

  // Serves one queued fire; false when the set cannot (no owner or context yet).
  virtual bool serve(const QueuedFire& fire) = 0;

  // Appends a command; returns its index. Names are not checked for duplicates.
  std::size_t addCommand(std::string_view name, bool queued, std::vector<Path> argPaths);
  Path argPath(KeyId key) const;
  FloatArg addFloatArg(std::string_view name, float min, float max, float def);
  IntArg addIntArg(std::string_view name, std::int32_t min, std::int32_t max, std::int32_t def);
  TextArg addTextArg(std::string_view name);

  // Creates the set's properties in `tree`; touches none of the set's own state.
  void declare(StateTree& tree) const;
  void publish(StateTree& tree, CommandRegistry* registry);

  // True once per change of the trigger value since it was last seen.
  bool fired(const StateTree& tree, std::size_t index);
  void ack(const QueuedFire& fire);
  FireArgs argsFor(const StateTree& tree, std::size_t index) const;

  const Path& setPath() const { return setPath_; }
  const std::vector<CommandDecl>& declarations() const { return decls_; }
  const std::vector<CommandEntry>& commands() const { return commands_; }
  bool published() const { return published_; }
  bool hasQueued() const { return hasQueued_; }
  CommandRegistry* registry() const { return registry_; }

 private:
  friend class CommandRegistry;
  bool hasDecl(KeyId key) const;

  Path setPath_;
  std::vector<CommandDecl> decls_;
  std::vector<CommandEntry> commands_;
  bool published_ = false;
  bool hasQueued_ = false;
  CommandRegistry* registry_ = nullptr;  // not owned
};

// First-in first-out queue of fires in a ring of reused slots: once warm,
// queueing and taking fires allocates nothing.
class FireQueue {
 public:
  std::size_t size() const { return size_; }
  bool empty() const { return size_ == 0; }
  QueuedFire& operator[](std::size_t i) { return slots_[(head_ + i) % slots_.size()]; }
  const QueuedFire& operator[](std::size_t i) const { return slots_[(head_ + i) % slots_.size()]; }

  // A slot at the back to fill in place; it keeps the storage of earlier fires.
  QueuedFire& pushSlot();
  // Swaps the oldest fire of `set` (any set when null) into `out` and closes the gap.
  bool takeInto(const CommandSetCore* set, QueuedFire& out);
  // Removes every fire of `set`, keeping the order of the others.
  std::size_t removeSet(const CommandSetCore* set);
  void clear() { head_ = size_ = 0; }

 private:
  void removeAt(std::size_t i);

  std::vector<QueuedFire> slots_;
  std::size_t head_ = 0;
  std::size_t size_ = 0;
};

// Watches every fire in the application's tree and queues those of published
// commands with arguments. Application thread only.
class CommandRegistry final : public FireObserver {
 public:
  CommandRegistry() = default;
  ~CommandRegistry() override;
  CommandRegistry(const CommandRegistry&) = delete;
  CommandRegistry& operator=(const CommandRegistry&) = delete;

  void attach(StateTree& tree);
  void onFire(StateTree& tree, const std::vector<Seg>& path) override;
  // Serves the queued fires in order, at most kSettleLimit per call.
  void settle();
  std::optional<QueuedFire> takeFire(const CommandSetCore& set);
  // Swaps the oldest fire of `set` into `out`; false when it has none.
  bool takeFireInto(const CommandSetCore& set, QueuedFire& out);
  void setAfterPublish(bool v) { afterPublish_ = v; }

  bool afterPublish() const { return afterPublish_; }
  const FireQueue& fires() const { return fires_; }
  StateTree* tree() const { return tree_; }
  // The set that fires of this trigger path text are queued for, or null.
  const CommandSetCore* queuedSetOf(std::string_view pathText) const;

  // A fire record with reused storage; give it back with releaseScratch.
  QueuedFire acquireScratch();
  void releaseScratch(QueuedFire&& fire);

 private:
  friend class CommandSetCore;
  struct TextHash {
    using is_transparent = void;
    std::size_t operator()(std::string_view s) const noexcept { return std::hash<std::string_view>{}(s); }
  };
  struct Target {
    CommandSetCore* set = nullptr;
    std::size_t index = 0;
  };

  void map(const std::string& text, CommandSetCore* set, std::size_t index);
  void adopt(CommandSetCore* set);
  void forget(CommandSetCore* set);

  std::unordered_map<std::string, Target, TextHash, std::equal_to<>> queuedPaths_;
  FireQueue fires_;
  StateTree* tree_ = nullptr;  // not owned
  bool afterPublish_ = false;
  std::vector<CommandSetCore*> holders_;  // sets that keep a pointer to this registry
  std::vector<QueuedFire> scratch_;
  std::string pathText_;
};

namespace detail {
struct NoCtx {};
template <class Owner, class Ctx>
struct CommandFns {
  using Stored = Ctx;
  using Plain = std::function<void(Owner&, Ctx&)>;
  using Args = std::function<void(Owner&, Ctx&, const FireArgs&)>;
};
template <class Owner>
struct CommandFns<Owner, void> {
  using Stored = NoCtx;
  using Plain = std::function<void(Owner&)>;
  using Args = std::function<void(Owner&, const FireArgs&)>;
};
}  // namespace detail

// A command set with its handlers. Ctx is void or the context its owner runs
// with (handlers receive it by non-const reference). Used by its owner only.
template <class Owner, class Ctx = void>
class CommandSet : public CommandSetCore {
 public:
  static constexpr bool kHasCtx = !std::is_void_v<Ctx>;
  using Fns = detail::CommandFns<Owner, Ctx>;
  using PlainHandler = typename Fns::Plain;
  using ArgsHandler = typename Fns::Args;
  using CtxRef = typename Fns::Stored&;

  // Calls `describe(*this)`, which declares every command and argument.
  template <class Describe>
  CommandSet(Path setPath, Describe&& describe) : CommandSetCore(std::move(setPath)) {
    std::forward<Describe>(describe)(*this);
  }
  ~CommandSet() override = default;

  void add(std::string_view name, PlainHandler handler) {
    addCommand(name, false, {});
    plain_.push_back(std::move(handler));
    withArgs_.emplace_back();
  }

  void addWithArgs(std::string_view name, const std::vector<Path>& argPaths, ArgsHandler handler) {
    addCommand(name, true, argPaths);
    plain_.emplace_back();
    withArgs_.push_back(std::move(handler));
  }

  // The per-tick step of the owner.
  void run(StateTree& tree, CommandRegistry* registry, Owner& owner)
    requires(!kHasCtx)
  {
    detail::NoCtx none;
    runImpl(tree, registry, owner, none);
  }
  void run(StateTree& tree, CommandRegistry* registry, Owner& owner, CtxRef ctx)
    requires(kHasCtx)
  {
    runImpl(tree, registry, owner, ctx);
  }

  // The queued half of a run: fires from the queue, then those only polling finds.
  void dispatch(StateTree& tree, CommandRegistry* registry, Owner& owner, CtxRef ctx) {
    if (registry) {
      QueuedFire fire = registry->acquireScratch();
      while (registry->takeFireInto(*this, fire)) {
        ack(fire);
        callArgs(fire.index, owner, ctx, fire.args);
      }
      registry->releaseScratch(std::move(fire));
    }
    for (std::size_t i = 0; i < commands().size(); ++i) {
      if (!commands()[i].queued || !fired(tree, i)) continue;
      const FireArgs args = argsFor(tree, i);
      callArgs(i, owner, ctx, args);
    }
  }

  bool serve(const QueuedFire& fire) override {
    if (!owner_) return false;
    if constexpr (kHasCtx) {
      if (!ctx_) return false;
      ack(fire);
      callArgs(fire.index, *owner_, *ctx_, fire.args);
    } else {
      ack(fire);
      detail::NoCtx none;
      callArgs(fire.index, *owner_, none, fire.args);
    }
    return true;
  }

  Owner* owner() const { return owner_; }

 private:
  void runImpl(StateTree& tree, CommandRegistry* registry, Owner& owner, CtxRef ctx) {
    if (!published()) publish(tree, registry);
    owner_ = &owner;
    for (std::size_t i = 0; i < commands().size(); ++i) {
      if (commands()[i].queued || !fired(tree, i)) continue;
      if (!plain_[i]) continue;
      if constexpr (kHasCtx)
        plain_[i](owner, ctx);
      else
        plain_[i](owner);
    }
    if (!hasQueued()) return;
    if constexpr (kHasCtx) {
      if (ctx_)
        *ctx_ = ctx;
      else
        ctx_.emplace(ctx);
    }
    dispatch(tree, registry, owner, ctx);
  }

  void callArgs(std::size_t index, Owner& owner, CtxRef ctx, const FireArgs& args) {
    if (index >= withArgs_.size() || !withArgs_[index]) return;
    if constexpr (kHasCtx)
      withArgs_[index](owner, ctx, args);
    else
      withArgs_[index](owner, args);
  }

  std::vector<PlainHandler> plain_;
  std::vector<ArgsHandler> withArgs_;
  Owner* owner_ = nullptr;  // not owned; bound by the first run
  std::optional<typename Fns::Stored> ctx_;  // the latest run's context
};

}  // namespace ovrak
