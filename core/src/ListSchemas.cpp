#include "ovrak/ListSchemas.h"

#include <algorithm>
#include <cmath>

#include "ovrak/KeyCatalog.h"

namespace ovrak {

namespace keys {
Seg wildcard() {
  static const Seg seg(intern("*"));
  return seg;
}

Seg indexPlaceholder() {
  static const Seg seg(intern("<i>"));
  return seg;
}
}  // namespace keys

namespace {
Seg removedKey() {
  static const Seg seg(keys::intern("removed"));
  return seg;
}

Path appended(PathView path, Seg seg) {
  Path out;
  out.reserve(path.size() + 1);
  out.assign(path.begin(), path.end());
  out.push_back(seg);
  return out;
}

bool segMatches(Seg pattern, Seg seg) {
  if (pattern == seg) return true;
  if (!(pattern == keys::wildcard())) return false;
  return seg == keys::indexPlaceholder() || keys::indexOf(seg.key) >= 0;
}

// The base lies on the pattern: no longer, and each of its keys matches.
bool baseOnPattern(PathView pattern, PathView base) {
  if (base.size() > pattern.size()) return false;
  for (std::size_t i = 0; i < base.size(); ++i)
    if (!segMatches(pattern[i], base[i])) return false;
  return true;
}

// Rounded half away from zero, clamped to 0..maximum; a non-finite value is 0.
int clampCount(double value, int maximum) {
  if (!std::isfinite(value)) return 0;
  const double r = std::round(value);
  const int hi = std::max(0, maximum);
  if (r <= 0.0) return 0;
  if (r >= double(hi)) return hi;
  return int(r);
}

// Walks down from `node` at `cur` and hands every concrete path of `pattern`
// to `emit`; with `since`, only through nodes changed after it.
template <class Emit>
void walkPattern(const StateNode& node, Path& cur, PathView pattern, std::optional<std::uint64_t> since,
                 Emit& emit) {
  const std::size_t depth = cur.size();
  if (depth == pattern.size()) {
    emit(cur);
    return;
  }
  const Seg want = pattern[depth];
  if (want == keys::wildcard()) {
    for (const auto& [key, child] : node.children) {
      if (keys::indexOf(key) < 0 || (since && child.version <= *since)) continue;
      cur.push_back(Seg(key));
      walkPattern(child, cur, pattern, since, emit);
      cur.pop_back();
    }
    return;
  }
  const StateNode* child = node.child(want.key);
  if (!child || (since && child->version <= *since)) return;
  cur.push_back(want);
  walkPattern(*child, cur, pattern, since, emit);
  cur.pop_back();
}

// Reused per thread so that the per-tick pass does not allocate once warm.
struct PathPool {
  std::vector<Path> items;
  std::size_t used = 0;
  Path cur;
  bool busy = false;

  void operator()(const Path& p) {
    if (used == items.size()) items.emplace_back();
    items[used++].assign(p.begin(), p.end());
  }
};
}  // namespace

namespace paths {
Path withCount(PathView path) { return appended(path, keys::count()); }
Path withRemoved(PathView path) { return appended(path, removedKey()); }
Path withIndex(PathView path, int index) { return appended(path, Seg(keys::index(index))); }
}  // namespace paths

bool patternMatches(PathView pattern, PathView path) {
  return pattern.size() == path.size() && baseOnPattern(pattern, path);
}

// ---- ListSchemas ----

void ListSchemas::add(ListSchema schema) {
  for (ListSchema& s : schemas) {
    if (s.pattern == schema.pattern) {
      s = std::move(schema);
      return;
    }
  }
  schemas.push_back(std::move(schema));
  std::stable_sort(schemas.begin(), schemas.end(),
                   [](const ListSchema& a, const ListSchema& b) { return a.pattern.size() < b.pattern.size(); });
}

const ListSchema* ListSchemas::match(PathView path) const {
  for (const ListSchema& s : schemas)
    if (patternMatches(s.pattern, path)) return &s;
  return nullptr;
}

// ---- StateNode ----

namespace {
void setCountAttributes(Property& p, int maximum, bool transient) {
  p.fval = 0.f;
  p.minValue = 0.f;
  p.maxValue = float(maximum);
  p.bindable = false;
  p.transient = transient;
}
}  // namespace

void StateNode::declareListCount(int maximum, bool transient) {
  setCountAttributes(ensureProp(keys::count().key, PropType::Int), maximum, transient);
}

bool StateNode::lacksAnyOf(const StateNode& tmpl) const {
  for (const auto& [key, p] : tmpl.props)
    if (!prop(key)) return true;
  for (const auto& [key, tc] : tmpl.children) {
    const StateNode* c = child(key);
    if (!c || c->lacksAnyOf(tc)) return true;
  }
  return false;
}

void StateNode::fillMissingFrom(const StateNode& tmpl) {
  for (const auto& [key, tp] : tmpl.props)
    if (!prop(key)) ensureProp(key, tp.type) = tp;
  for (const auto& [key, tc] : tmpl.children) {
    if (StateNode* c = child(key)) {
      c->fillMissingFrom(tc);
      continue;
    }
    StateNode& c = ensureChild(key);
    const std::uint8_t ownMark = c.mark;
    c = tc;
    c.mark = ownMark;
  }
}

// ---- StateTree ----

void StateTree::declareList(PathView pattern, int maximum, ListItemInit init, bool transientCount) {
  ListSchema schema;
  schema.pattern.assign(pattern.begin(), pattern.end());
  schema.maxCount = maximum;
  schema.init = init;
  if (init) init(schema.itemTemplate);

  auto set = listSchemas ? std::make_shared<ListSchemas>(*listSchemas) : std::make_shared<ListSchemas>();
  set->add(std::move(schema));
  listSchemas = std::move(set);

  if (std::find(pattern.begin(), pattern.end(), keys::wildcard()) == pattern.end()) {
    declareListCount(pattern, maximum, transientCount);
    return;
  }
  if (pattern.empty()) return;
  // Existing lists keep their count; lists of existing parents get one.
  std::vector<Path> parents;
  Path cur;
  auto collect = [&parents](const Path& p) { parents.push_back(p); };
  walkPattern(root, cur, pattern.first(pattern.size() - 1), std::nullopt, collect);
  for (Path& parent : parents) {
    parent.push_back(pattern.back());
    parent.push_back(keys::count());
    if (findProp(parent)) continue;
    setCountAttributes(ensureProp(parent, PropType::Int), maximum, transientCount);
  }
}

void StateTree::declareListCount(PathView listPath, int maximum, bool transient) {
  const Path countPath = paths::withCount(listPath);
  const bool existed = findProp(countPath) != nullptr;
  Property& p = ensureProp(countPath, PropType::Int);
  const Property before = p;
  setCountAttributes(p, maximum, transient);
  // A new property was stamped by ensureProp; an existing one only when it changed.
  if (existed && (before.fval != p.fval || before.minValue != p.minValue || before.maxValue != p.maxValue ||
                  before.bindable != p.bindable || before.transient != p.transient))
    markChanged(countPath, ++version, p, false);
}

std::vector<Path> StateTree::findListPaths(const ListSchema& schema, PathView base,
                                           std::optional<std::uint64_t> since) const {
  std::vector<Path> out;
  if (!baseOnPattern(schema.pattern, base)) return out;
  const StateNode* node = findNode(base);
  if (!node || (since && node->version <= *since)) return out;
  Path cur(base.begin(), base.end());
  auto collect = [&out](const Path& p) { out.push_back(p); };
  walkPattern(*node, cur, schema.pattern, since, collect);
  return out;
}

bool StateTree::normalizeList(PathView listPath, const ListSchema& schema) {
  const StateNode* list = findNode(listPath);
  if (!list) return false;
  const KeyId countKey = keys::count().key;
  bool changed = false;
  if (!list->prop(countKey)) {
    declareListCount(listPath, schema.maxCount, false);
    changed = true;
  }

  const double stored = findNode(listPath)->prop(countKey)->fval;
  const int n = clampCount(stored, schema.maxCount);
  if (!std::isfinite(stored) || double(n) != std::round(stored)) {
    setFloat(paths::withCount(listPath), float(n));
    changed = true;
  }
  if (trimChildren(listPath, n, true)) changed = true;

  // Survey the items by walking the children, so that lists longer than the
  // prebuilt index keys intern nothing when they are whole.
  const StateNode& tmpl = schema.itemTemplate;
  thread_local std::vector<std::uint8_t> pooled;
  thread_local bool pooledBusy = false;
  std::vector<std::uint8_t> own;
  std::vector<std::uint8_t>& state = pooledBusy ? own : pooled;  // 0 missing, 1 whole, 2 lacking
  const bool usedPool = !pooledBusy;
  pooledBusy = true;
  state.assign(std::size_t(n), 0);
  for (const auto& [key, item] : findNode(listPath)->children) {
    const int i = keys::indexOf(key);
    if (i >= 0 && i < n && state[std::size_t(i)] == 0) state[std::size_t(i)] = item.lacksAnyOf(tmpl) ? 2 : 1;
  }
  for (int i = 0; i < n; ++i) {
    const std::uint8_t st = state[std::size_t(i)];
    if (st == 1) continue;
    {
      NodeEditScope scope(*this, paths::withIndex(listPath, i));
      if (st == 0 && schema.init)
        schema.init(scope.node());
      else
        scope.node().fillMissingFrom(tmpl);
    }
    changed = true;
  }
  if (usedPool) pooledBusy = false;
  return changed;
}

bool StateTree::reconcileLists(PathView path) {
  if (!listSchemas) return false;
  // Initialisers may declare lists and swap the tree's set; walk this one.
  const std::shared_ptr<ListSchemas> set = listSchemas;
  auto normalizeUnder = [&](PathView base) {
    bool any = false;
    for (const ListSchema& s : set->schemas)
      for (const Path& p : findListPaths(s, base))
        if (normalizeList(p, s)) any = true;
    return any;
  };
  bool changed = normalizeUnder(path);

  if (!path.empty() && keys::indexOf(path.back().key) >= 0) {
    const ListSchema* s = set->match(path.first(path.size() - 1));
    const StateNode* item = findNode(path);
    if (s && item && item->lacksAnyOf(s->itemTemplate)) {
      NodeEditScope scope(*this, Path(path.begin(), path.end()));
      scope.node().fillMissingFrom(s->itemTemplate);
      normalizeUnder(path);
      scope.changed = true;
      changed = true;
    }
  }
  return changed;
}

int StateTree::reconcileListsSince(std::uint64_t& since) {
  int count = 0;
  if (listSchemas && root.version > since) {
    const std::shared_ptr<ListSchemas> set = listSchemas;
    thread_local PathPool pool;
    PathPool local;
    PathPool& found = pool.busy ? local : pool;
    found.busy = true;
    for (const ListSchema& s : set->schemas) {
      found.used = 0;
      found.cur.clear();
      walkPattern(root, found.cur, s.pattern, since, found);
      for (std::size_t i = 0; i < found.used; ++i)
        if (normalizeList(found.items[i], s)) ++count;
    }
    found.busy = false;
  }
  since = version;
  return count;
}

bool StateTree::initListItem(PathView itemPath) {
  if (itemPath.empty() || keys::indexOf(itemPath.back().key) < 0 || findNode(itemPath) || !listSchemas) return false;
  const std::shared_ptr<ListSchemas> set = listSchemas;
  const PathView parent = itemPath.first(itemPath.size() - 1);
  const ListSchema* s = set->match(parent);
  if (!s || !findNode(parent)) return false;
  NodeEditScope scope(*this, Path(itemPath.begin(), itemPath.end()));
  if (s->init) s->init(scope.node());
  return true;
}

// ---- PropRef ----

PropRef PropRef::at(StateTree& tree, PathView path, PropType type) {
  if (path.empty()) return PropRef();
  return PropRef(&tree.ensureProp(path, type));
}

PropRef PropRef::onNode(StateNode& node, KeyId key, PropType type) { return PropRef(&node.ensureProp(key, type)); }

PropRef PropRef::readout(StateTree& tree, PathView path, PropType type, float minimum, float maximum) {
  PropRef r = at(tree, path, type);
  if (!r) return r;
  r->fval = minimum < 0.f ? -1.f : 0.f;
  r->minValue = minimum;
  r->maxValue = maximum;
  r->readout = type != PropType::Trigger;
  r->bindable = false;
  r->transient = true;
  return r;
}

// ---- ListRef ----

ListRef::ListRef(StateTree& tree, Path listPath)
    : tree_(tree), path_(std::move(listPath)), set_(tree.listSchemas) {
  if (set_) schema_ = set_->match(path_);
}

bool ListRef::editable() const { return schema_ && tree_.findNode(path_); }

// An item missing under a count not yet reconciled moves as a gap, so that
// every other item still lands where the remap says.
void ListRef::swapItems(int a, int b) {
  const Path pa = itemPath(a);
  const Path pb = itemPath(b);
  if (tree_.swapNodes(pa, pb)) return;
  StateNode* list = tree_.findNode(path_);
  if (!list) return;
  const bool hasA = list->child(pa.back().key) != nullptr;
  const bool hasB = list->child(pb.back().key) != nullptr;
  if (hasA == hasB) return;
  const KeyId from = hasA ? pa.back().key : pb.back().key;
  const KeyId to = hasA ? pb.back().key : pa.back().key;
  for (auto& [key, item] : list->children) {
    if (key != from) continue;
    key = to;
    const std::uint64_t v = ++tree_.version;
    tree_.markPath(path_, v);
    StateTree::markSubtree(item, v, tree_.markNew);
    return;
  }
}

int ListRef::count() const {
  if (!schema_) return 0;
  const StateNode* list = tree_.findNode(path_);
  const Property* p = list ? list->prop(keys::count().key) : nullptr;
  return p ? clampCount(p->fval, schema_->maxCount) : 0;
}

void ListRef::setCount(int n) {
  if (!schema_) return;
  const StateNode* list = tree_.findNode(path_);
  if (!list || !list->prop(keys::count().key)) tree_.declareListCount(path_, schema_->maxCount, false);
  tree_.setFloat(paths::withCount(path_), float(n));
}

ListRemap ListRef::grow(int n) {
  if (!editable()) return {};
  const int target = std::clamp(n, 0, std::max(0, schema_->maxCount));
  const int c = count();
  if (target <= c) return {};
  tree_.trimChildren(path_, c, false);
  for (int i = c; i < target; ++i) {
    NodeEditScope scope(tree_, itemPath(i));
    if (schema_->init) schema_->init(scope.node());
  }
  setCount(target);
  return {};
}

ListRemap ListRef::shrink(int n) {
  if (!editable()) return {};
  const int c = count();
  const int target = std::clamp(n, 0, c);
  if (target == c) return {};
  ListRemap remap;
  const Path gone = paths::withRemoved(path_);
  for (int i = target; i < c; ++i) remap.emplace_back(itemPath(i), gone);
  setCount(target);
  tree_.trimChildren(path_, target, false);
  return remap;
}

ListRemap ListRef::remove(int first, int n) {
  if (!editable()) return {};
  const int c = count();
  if (n <= 0 || first < 0 || first >= c) return {};
  const int j = std::min(c - first, n);
  // Bubble each removed item to the end, keeping the order of the rest.
  for (int last = c - 1; last > c - 1 - j; --last)
    for (int g = first; g < last; ++g) swapItems(g, g + 1);
  setCount(c - j);
  tree_.trimChildren(path_, c - j, false);

  ListRemap remap;
  const Path gone = paths::withRemoved(path_);
  for (int k = 0; k < j; ++k) remap.emplace_back(itemPath(first + k), gone);
  for (int m = first + j; m < c; ++m) remap.emplace_back(itemPath(m), itemPath(m - j));
  return remap;
}

ListRemap ListRef::move(int from, int to) {
  if (!editable()) return {};
  const int c = count();
  if (from < 0 || from >= c || to < 0 || to >= c || from == to) return {};
  const int d = from < to ? 1 : -1;
  for (int g = from; g != to; g += d) swapItems(g, g + d);

  ListRemap remap;
  remap.emplace_back(itemPath(from), itemPath(to));
  for (int h = from + d;; h += d) {
    remap.emplace_back(itemPath(h), itemPath(h - d));
    if (h == to) break;
  }
  return remap;
}

}  // namespace ovrak
