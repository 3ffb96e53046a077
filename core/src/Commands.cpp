#include "ovrak/Commands.h"

#include <algorithm>
#include <cmath>
#include <iostream>

namespace ovrak {

// ---- argument snapshots and handles ----

void snapshotArgsInto(const StateTree& tree, const std::vector<Path>& argPaths, FireArgs& out) {
  // Resize first and assign in place so that the texts keep their storage.
  out.resize(argPaths.size());
  std::size_t n = 0;
  for (const Path& p : argPaths) {
    const Property* prop = tree.findProp(p);
    if (!prop) continue;
    ArgValue& a = out[n++];
    a.key = p.back().key;
    a.value = prop->fval;
    a.text.assign(prop->sval);
  }
  out.resize(n);
}

FireArgs snapshotArgs(const StateTree& tree, const std::vector<Path>& argPaths) {
  FireArgs out;
  out.reserve(argPaths.size());
  snapshotArgsInto(tree, argPaths, out);
  return out;
}

std::int32_t roundArg(float v) {
  const float r = std::round(v);  // halves away from zero
  if (!(r == r)) return 0;
  if (r >= 2147483647.f) return 2147483647;
  if (r <= -2147483648.f) return -2147483647 - 1;
  return static_cast<std::int32_t>(r);
}

namespace {
const Property* argProp(const StateTree& tree, const Path& path) {
  return path.empty() ? nullptr : tree.findProp(path);
}

const ArgValue* argIn(const FireArgs& args, const Path& path) {
  if (path.empty()) return nullptr;
  const KeyId key = path.back().key;
  for (const ArgValue& a : args)
    if (a.key == key) return &a;
  return nullptr;
}
}  // namespace

float FloatArg::get(const StateTree& tree) const {
  const Property* p = argProp(tree, path);
  return p ? p->fval : def;
}

std::int32_t FloatArg::getRounded(const StateTree& tree) const { return roundArg(get(tree)); }

float FloatArg::fromFire(const FireArgs& args) const {
  const ArgValue* a = argIn(args, path);
  return a ? a->value : def;
}

std::int32_t IntArg::clamp(std::int32_t v) const {
  if (v > max) return max;
  if (v < min) return min;
  return v;
}

std::int32_t IntArg::getRaw(const StateTree& tree) const {
  const Property* p = argProp(tree, path);
  return p ? roundArg(p->fval) : def;
}

std::int32_t IntArg::get(const StateTree& tree) const { return clamp(getRaw(tree)); }

std::int32_t IntArg::fromFireRaw(const FireArgs& args) const {
  const ArgValue* a = argIn(args, path);
  return a ? roundArg(a->value) : def;
}

std::int32_t IntArg::fromFire(const FireArgs& args) const { return clamp(fromFireRaw(args)); }

std::string TextArg::get(const StateTree& tree) const {
  const Property* p = argProp(tree, path);
  return p ? p->sval : std::string();
}

std::string TextArg::fromFire(const FireArgs& args) const {
  const ArgValue* a = argIn(args, path);
  return a ? a->text : std::string();
}

bool TextArg::set(StateTree& tree, std::string_view text) const {
  return !path.empty() && tree.setText(path, text);
}

// ---- CommandSetCore ----

CommandSetCore::CommandSetCore(Path setPath) : setPath_(std::move(setPath)) {}

CommandSetCore::~CommandSetCore() {
  if (registry_) registry_->forget(this);
}

Path CommandSetCore::argPath(KeyId key) const {
  Path p;
  p.reserve(setPath_.size() + 1);
  p = setPath_;
  p.push_back(Seg(key));
  return p;
}

std::size_t CommandSetCore::addCommand(std::string_view name, bool queued, std::vector<Path> argPaths) {
  const KeyId key = keys::intern(name);
  decls_.push_back(CommandDecl{CommandDecl::command, key, 0.f, 1.f, 0.f});
  CommandEntry e;
  e.triggerPath = argPath(key);
  e.queued = queued;
  e.argPaths = std::move(argPaths);
  commands_.push_back(std::move(e));
  if (queued) hasQueued_ = true;
  return commands_.size() - 1;
}

bool CommandSetCore::hasDecl(KeyId key) const {
  return std::any_of(decls_.begin(), decls_.end(), [key](const CommandDecl& d) { return d.key == key; });
}

FloatArg CommandSetCore::addFloatArg(std::string_view name, float min, float max, float def) {
  const KeyId key = keys::intern(name);
  if (!hasDecl(key)) decls_.push_back(CommandDecl{CommandDecl::floatArg, key, min, max, def});
  return FloatArg{argPath(key), def};
}

IntArg CommandSetCore::addIntArg(std::string_view name, std::int32_t min, std::int32_t max, std::int32_t def) {
  const KeyId key = keys::intern(name);
  if (!hasDecl(key))
    decls_.push_back(CommandDecl{CommandDecl::intArg, key, static_cast<float>(min), static_cast<float>(max),
                                 static_cast<float>(def)});
  return IntArg{argPath(key), min, max, def};
}

TextArg CommandSetCore::addTextArg(std::string_view name) {
  const KeyId key = keys::intern(name);
  if (!hasDecl(key)) decls_.push_back(CommandDecl{CommandDecl::textArg, key, 0.f, 1.f, 0.f});
  return TextArg{argPath(key)};
}

void CommandSetCore::declare(StateTree& tree) const {
  StateNode& node = tree.ensureNode(setPath_);
  for (const CommandDecl& d : decls_) {
    Property* p = nullptr;
    switch (d.kind) {
      case CommandDecl::command:
        p = &node.ensureProp(d.key, PropType::Trigger);
        p->fval = 0.f;
        break;
      case CommandDecl::intArg:
      case CommandDecl::floatArg:
        p = &node.ensureProp(d.key, d.kind == CommandDecl::intArg ? PropType::Int : PropType::Float);
        p->fval = d.def;
        p->minValue = d.min;
        p->maxValue = d.max;
        break;
      default:
        p = &node.ensureProp(d.key, PropType::Text);
        break;
    }
    p->transient = true;
    p->bindable = false;
  }
}

void CommandSetCore::publish(StateTree& tree, CommandRegistry* registry) {
  published_ = true;
  for (CommandEntry& c : commands_) {
    if (const Property* p = tree.findProp(c.triggerPath)) {
      c.lastCount = p->fval;
      c.seen = true;
    }
  }
  // A set is known to one registry at a time, so that its destruction can unmap it.
  if (registry_ && registry_ != registry) {
    registry_->forget(this);
    registry_ = nullptr;
  }
  if (!registry) return;
  for (std::size_t i = 0; i < commands_.size(); ++i)
    if (commands_[i].queued) registry->map(paths::toText(commands_[i].triggerPath), this, i);
  if (hasQueued_) {
    registry_ = registry;
    registry->adopt(this);
  }
}

bool CommandSetCore::fired(const StateTree& tree, std::size_t index) {
  if (index >= commands_.size()) return false;
  CommandEntry& c = commands_[index];
  const Property* p = tree.findProp(c.triggerPath);
  if (!p) {
    c.seen = false;
    return false;
  }
  if (!c.seen) {
    c.seen = true;
    c.lastCount = p->fval;
    return false;
  }
  const float v = p->fval;
  if (v == c.lastCount) return false;  // a NaN on either side compares unequal
  c.lastCount = v;
  return true;
}

void CommandSetCore::ack(const QueuedFire& fire) {
  if (fire.index >= commands_.size()) return;
  commands_[fire.index].lastCount = fire.count;
  commands_[fire.index].seen = true;
}

FireArgs CommandSetCore::argsFor(const StateTree& tree, std::size_t index) const {
  if (index >= commands_.size()) return {};
  return snapshotArgs(tree, commands_[index].argPaths);
}

// ---- FireQueue ----

QueuedFire& FireQueue::pushSlot() {
  if (size_ == slots_.size()) {
    std::vector<QueuedFire> grown(std::max<std::size_t>(16, slots_.size() * 2));
    for (std::size_t i = 0; i < size_; ++i) std::swap(grown[i], (*this)[i]);
    slots_.swap(grown);
    head_ = 0;
  }
  return (*this)[size_++];
}

void FireQueue::removeAt(std::size_t i) {
  // Shift the shorter side over the gap; swaps keep every slot's storage for reuse.
  if (i < size_ / 2) {
    for (std::size_t j = i; j > 0; --j) std::swap((*this)[j], (*this)[j - 1]);
    head_ = (head_ + 1) % slots_.size();
  } else {
    for (std::size_t j = i; j + 1 < size_; ++j) std::swap((*this)[j], (*this)[j + 1]);
  }
  --size_;
  if (size_ == 0) head_ = 0;
}

bool FireQueue::takeInto(const CommandSetCore* set, QueuedFire& out) {
  for (std::size_t i = 0; i < size_; ++i) {
    QueuedFire& f = (*this)[i];
    if (set && f.set != set) continue;
    std::swap(f, out);
    removeAt(i);
    return true;
  }
  return false;
}

std::size_t FireQueue::removeSet(const CommandSetCore* set) {
  std::size_t kept = 0;
  for (std::size_t i = 0; i < size_; ++i) {
    if ((*this)[i].set == set) continue;
    if (kept != i) std::swap((*this)[kept], (*this)[i]);
    ++kept;
  }
  const std::size_t removed = size_ - kept;
  size_ = kept;
  if (size_ == 0) head_ = 0;
  return removed;
}

// ---- CommandRegistry ----

CommandRegistry::~CommandRegistry() {
  if (tree_ && tree_->fireObserver == this) tree_->fireObserver = nullptr;
  for (CommandSetCore* s : holders_) s->registry_ = nullptr;
}

void CommandRegistry::attach(StateTree& tree) {
  if (tree_ && tree_ != &tree && tree_->fireObserver == this) tree_->fireObserver = nullptr;
  tree_ = &tree;
  tree.fireObserver = this;
}

void CommandRegistry::map(const std::string& text, CommandSetCore* set, std::size_t index) {
  queuedPaths_.insert_or_assign(text, Target{set, index});
}

void CommandRegistry::adopt(CommandSetCore* set) {
  if (std::find(holders_.begin(), holders_.end(), set) == holders_.end()) holders_.push_back(set);
}

void CommandRegistry::forget(CommandSetCore* set) {
  std::erase_if(queuedPaths_, [set](const auto& kv) { return kv.second.set == set; });
  fires_.removeSet(set);
  std::erase(holders_, set);
}

const CommandSetCore* CommandRegistry::queuedSetOf(std::string_view pathText) const {
  auto it = queuedPaths_.find(pathText);
  return it == queuedPaths_.end() ? nullptr : it->second.set;
}

namespace {
// The path's text form into a reused buffer (allocates only to grow it).
void pathTextInto(const std::vector<Seg>& path, std::string& out) {
  out.clear();
  for (std::size_t i = 0; i < path.size(); ++i) {
    if (i) out += '/';
    for (char c : keys::nameOf(path[i].key)) {
      if (c == '%')
        out += "%25";
      else if (c == '/')
        out += "%2F";
      else
        out += c;
    }
  }
}
}  // namespace

void CommandRegistry::onFire(StateTree& tree, const std::vector<Seg>& path) {
  if (queuedPaths_.empty()) return;
  pathTextInto(path, pathText_);
  auto it = queuedPaths_.find(std::string_view(pathText_));
  if (it == queuedPaths_.end()) return;
  if (afterPublish_) {
    std::cerr << "commands: queued fire after publish dropped: " << pathText_ << '\n';
    return;
  }
  const Target t = it->second;
  const Property* trigger = tree.findProp(path);
  QueuedFire& slot = fires_.pushSlot();
  slot.set = t.set;
  slot.index = t.index;
  slot.count = trigger ? trigger->fval : 0.f;
  const auto& commands = t.set->commands();
  if (t.index < commands.size())
    snapshotArgsInto(tree, commands[t.index].argPaths, slot.args);
  else
    slot.args.clear();
}

bool CommandRegistry::takeFireInto(const CommandSetCore& set, QueuedFire& out) {
  return fires_.takeInto(&set, out);
}

std::optional<QueuedFire> CommandRegistry::takeFire(const CommandSetCore& set) {
  QueuedFire out;
  if (!fires_.takeInto(&set, out)) return std::nullopt;
  return out;
}

QueuedFire CommandRegistry::acquireScratch() {
  if (scratch_.empty()) return QueuedFire{};
  QueuedFire f = std::move(scratch_.back());
  scratch_.pop_back();
  return f;
}

void CommandRegistry::releaseScratch(QueuedFire&& fire) {
  fire.set = nullptr;
  scratch_.push_back(std::move(fire));
}

void CommandRegistry::settle() {
  QueuedFire fire = acquireScratch();
  std::size_t served = 0;
  while (!fires_.empty()) {
    if (served == kSettleLimit) {
      std::cerr << "commands: settle drain cut off with " << fires_.size() << " fires left\n";
      fires_.clear();
      break;
    }
    fires_.takeInto(nullptr, fire);
    ++served;
    if (!fire.set || !fire.set->serve(fire))
      std::cerr << "commands: dropped a queued fire for an unserviced set\n";
  }
  releaseScratch(std::move(fire));
}

}  // namespace ovrak
