#include "ovrak/Binds.h"

#include <cmath>
#include <cstdio>

namespace ovrak {
namespace {

constexpr int kValue = static_cast<int>(BindClass::Value);
constexpr int kHard = static_cast<int>(BindClass::Hard);

inline int idx(BindClass c) { return static_cast<int>(c); }
inline bool validClass(BindClass c) { return idx(c) >= 0 && idx(c) < kBindSlots; }

bool anyBind(const Property& p) {
  for (PathId s : p.binds)
    if (s) return true;
  return false;
}

}  // namespace

// ---- bind classes ----

namespace bindclasses {

EntityRegistry& registry() {
  static EntityRegistry* r = [] {
    auto* reg = new EntityRegistry;  // lives for the process: names are handed out by reference
    reg->names.reserve(kMaxEntityClasses);
    return reg;
  }();
  return *r;
}

ProtocolRegistry& protocolRegistry() {
  static ProtocolRegistry* r = new ProtocolRegistry;
  return *r;
}

std::string name(BindClass c) {
  switch (c) {
    case BindClass::Value: return "Value";
    case BindClass::Rhythm: return "Rhythm";
    case BindClass::Midi: return "MIDI";
    case BindClass::Osc: return "OSC";
    case BindClass::ArtNet: return "Art-Net";
    case BindClass::Hard: return "Hard";
  }
  const std::string& n = entityName(c);
  return n.empty() ? std::string("Bind") : n;
}

BindClass registerEntity(std::string_view entity) {
  if (entity.empty()) return BindClass::Rhythm;
  EntityRegistry& r = registry();
  std::lock_guard g(r.lock);
  for (std::size_t i = 0; i < r.names.size(); ++i)
    if (r.names[i] == entity) return static_cast<BindClass>(kFirstEntityClass + int(i));
  if (r.names.size() < std::size_t(kMaxEntityClasses)) {
    r.names.emplace_back(entity);
    return static_cast<BindClass>(kFirstEntityClass + int(r.names.size()) - 1);
  }
  std::fprintf(stderr, "bindclasses: no free bind class for entity '%.*s' (cap %d); falling back to Rhythm\n",
               int(entity.size()), entity.data(), kMaxEntityClasses);
  return BindClass::Rhythm;
}

const std::string& entityName(BindClass c) {
  static const std::string empty;
  const int i = idx(c) - kFirstEntityClass;
  if (i < 0) return empty;
  EntityRegistry& r = registry();
  std::lock_guard g(r.lock);
  if (std::size_t(i) >= r.names.size()) return empty;
  return r.names[i];  // reserved storage: the string never moves
}

std::vector<BindClass> entityClasses() {
  EntityRegistry& r = registry();
  std::lock_guard g(r.lock);
  std::vector<BindClass> out;
  out.reserve(r.names.size());
  for (std::size_t i = 0; i < r.names.size(); ++i) out.push_back(static_cast<BindClass>(kFirstEntityClass + int(i)));
  return out;
}

BindClass forPath(PathId source) {
  const Path& segs = PathId::entry(source).segs;
  if (!segs.empty()) {
    const std::string& first = keys::nameOf(segs[0].key);
    EntityRegistry& r = registry();
    std::lock_guard g(r.lock);
    for (std::size_t i = 0; i < r.names.size(); ++i)
      if (r.names[i] == first) return static_cast<BindClass>(kFirstEntityClass + int(i));
  }
  if (segs.size() < 2) return BindClass::Rhythm;
  if (keys::nameOf(segs[0].key) == "protocols") {
    const std::string& proto = keys::nameOf(segs[1].key);
    ProtocolRegistry& r = protocolRegistry();
    std::lock_guard g(r.lock);
    for (const auto& [n, c] : r.classes)
      if (n == proto) return c;
  }
  return BindClass::Rhythm;
}

void setProtocolClass(std::string_view protocol, BindClass c) {
  ProtocolRegistry& r = protocolRegistry();
  std::lock_guard g(r.lock);
  for (auto& [n, cls] : r.classes) {
    if (n == protocol) {
      cls = c;
      return;
    }
  }
  r.classes.emplace_back(std::string(protocol), c);
}

int priority(BindClass c) {
  switch (c) {
    case BindClass::Hard: return 1000;
    case BindClass::Midi: return 900;
    case BindClass::Osc: return 800;
    case BindClass::ArtNet: return 700;
    case BindClass::Rhythm: return 1;
    case BindClass::Value: return 0;
  }
  return idx(c) + 94;
}

}  // namespace bindclasses

// ---- signal mapping ----

float Property::fromSignal(const Property& p, float x) {
  // Comparisons let a NaN through; the resolver falls back on non-finite results.
  if (x < 0.f) x = 0.f;
  if (x > 1.f) x = 1.f;
  if (p.type == PropType::Bool || p.type == PropType::Trigger) return x >= p.bindThreshold ? 1.f : 0.f;
  float t = p.bindMin + (p.bindMax - p.bindMin) * x;
  if (t < 0.f) t = 0.f;
  if (t > 1.f) t = 1.f;
  const float lo = p.minValue;
  const float hi = p.maxValue;
  switch (p.type) {
    case PropType::Int:
      if (hi == lo) return lo;
      return std::round(lo + t * (hi - lo));
    case PropType::Option: {
      const float n = float(schema::optionList(p.optionNames).size());
      if (n <= 1.f) return 0.f;
      float w = std::floor(n * t);  // stays a float: a NaN must not reach an int cast
      if (w < 0.f) w = 0.f;
      if (w > n - 1.f) w = n - 1.f;
      return w;
    }
    case PropType::Float:
      if (p.scale == 1 && lo > 0.f && lo < hi) return lo * std::pow(hi / lo, t);
      break;
    default:
      break;
  }
  if (hi == lo) return lo;
  return lo + t * (hi - lo);
}

// ---- bind edits ----

bool StateTree::bind(PathView target, PathId source) {
  if (!findProp(target)) return false;
  return bindAs(target, source, bindclasses::forPath(source));
}

bool StateTree::bindAs(PathView target, PathId source, BindClass cls) {
  if (!validClass(cls)) return false;
  Property* p = findProp(target);
  if (!p) return false;
  const int c = idx(cls);
  if (source && p->binds[c] == source) return true;
  if (cls != BindClass::Hard && p->binds[kHard]) return false;
  const bool first = !anyBind(*p);
  if (cls == BindClass::Hard) {
    for (int i = 0; i < kBindSlots; ++i)
      if (p->binds[i]) classEdited(i);
    p->binds.fill(PathId());
  }
  p->binds[c] = source;
  classEdited(c);
  if (first) {
    p->bindMin = 0.f;
    p->bindMax = 1.f;
    p->bindThreshold = 0.5f;
  }
  markChanged(target, inPlace(), *p, true);
  return true;
}

bool StateTree::unbind(PathView target, BindClass cls) {
  if (!validClass(cls)) return false;
  Property* p = findProp(target);
  if (!p) return false;
  PathId& slot = p->binds[idx(cls)];
  if (!slot) return true;
  slot = PathId();
  classEdited(idx(cls));
  markChanged(target, inPlace(), *p, true);
  return true;
}

bool StateTree::unbindAll(PathView target) {
  Property* p = findProp(target);
  if (!p) return false;
  if (!anyBind(*p)) return true;
  for (int i = 0; i < kBindSlots; ++i)
    if (p->binds[i]) classEdited(i);
  p->binds.fill(PathId());
  markChanged(target, inPlace(), *p, true);
  return true;
}

bool StateTree::setBindRange(PathView target, float minimum, float maximum) {
  Property* p = findProp(target);
  if (!p) return false;
  if (!std::isfinite(minimum) || !std::isfinite(maximum)) return true;
  minimum = std::fmin(std::fmax(minimum, 0.f), 1.f);
  maximum = std::fmin(std::fmax(maximum, 0.f), 1.f);
  if (minimum > maximum) minimum = maximum;
  if (p->bindMin == minimum && p->bindMax == maximum) return true;
  p->bindMin = minimum;
  p->bindMax = maximum;
  markChanged(target, inPlace(), *p, true);
  return true;
}

bool StateTree::setBindThreshold(PathView target, float threshold) {
  Property* p = findProp(target);
  if (!p) return false;
  if (!std::isfinite(threshold)) return true;
  threshold = std::fmin(std::fmax(threshold, 0.f), 1.f);
  if (p->bindThreshold == threshold) return true;
  p->bindThreshold = threshold;
  markChanged(target, inPlace(), *p, true);
  return true;
}

// ---- resolver ----

BindResolver::Entry& BindResolver::slot(PathId id) {
  if (id.value >= cache.size()) cache.resize(std::size_t(id.value) + 1);
  return cache[id.value];
}

const BindResolver::Entry* BindResolver::find(PathId id) const {
  return id.value < cache.size() ? &cache[id.value] : nullptr;
}

void BindResolver::note(PathId id, const Property& source) {
  Entry& e = slot(id);
  // `!=` is true for a NaN on either side, so a NaN always counts as a change.
  if (e.seenEpoch == 0 || e.value != source.fval) {
    e.value = source.fval;
    e.changedEpoch = epoch;
  }
  e.seenEpoch = epoch;
  e.signal = source.signal;
  e.text = source.type == PropType::Text;
}

void BindResolver::collect(const StateNode& node, PathId id) {
  for (const auto& [key, p] : node.props) {
    if (p.binds[kValue]) sources.push_back(p.binds[kValue]);
    if (p.binds[kHard]) sources.push_back(p.binds[kHard]);
    if (p.signal) note(PathId::child(id, key), p);
  }
  for (const auto& [key, child] : node.children) collect(child, PathId::child(id, key));
}

void BindResolver::refresh(const StateTree& tree) {
  sources.clear();
  collect(tree.root, PathId());
  for (PathId s : sources) {
    const Entry* e = find(s);
    if (e && e->seenEpoch == epoch) continue;
    if (const Property* p = tree.findProp(PathId::entry(s).segs)) note(s, *p);
  }
}

BoundValue BindResolver::resolve(const StateTree& tree, const Property& target) const {
  BoundValue out;
  out.value = target.fval;
  out.resolved = true;
  if (!anyBind(target)) return out;
  out.bound = true;

  const bool hard = bool(target.binds[kHard]);
  const int first = hard ? kHard : 0;
  const int last = hard ? kHard + 1 : kBindSlots;
  bool found = false;
  std::uint64_t bestEpoch = 0;
  BindClass bestClass = BindClass::Value;
  float bestValue = 0.f;
  for (int c = first; c < last; ++c) {
    const PathId s = target.binds[c];
    if (!s) continue;
    float value;
    std::uint64_t changed;
    bool signal;
    bool text;
    const Entry* e = find(s);
    if (e && e->seenEpoch == epoch && epoch != 0) {
      value = e->value;
      changed = e->changedEpoch;
      signal = e->signal;
      text = e->text;
    } else {
      const Property* p = tree.findProp(PathId::entry(s).segs);
      if (!p) continue;
      value = p->fval;
      changed = 0;
      signal = p->signal;
      text = p->type == PropType::Text;
    }
    const BindClass cls = static_cast<BindClass>(c);
    const bool direct = cls == BindClass::Value || cls == BindClass::Hard;
    const bool live = direct ? !text : signal;
    if (!live) continue;
    const bool better = !found || changed > bestEpoch ||
                        (changed == bestEpoch && bindclasses::priority(cls) >= bindclasses::priority(bestClass));
    if (!better) continue;
    found = true;
    bestEpoch = changed;
    bestClass = cls;
    if (direct)
      bestValue = target.type == PropType::Int ? std::round(value) : value;
    else
      bestValue = Property::fromSignal(target, value);
  }
  if (!found) {
    out.resolved = false;
    return out;
  }
  out.winner = bestClass;
  out.value = std::isfinite(bestValue) ? bestValue : target.fval;
  return out;
}

}  // namespace ovrak
