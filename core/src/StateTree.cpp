#include "ovrak/StateTree.h"

#include <atomic>
#include <cmath>

namespace ovrak {

std::uint64_t& structureCount() {
  thread_local std::uint64_t count = 0;
  return count;
}

// ---- StateNode ----

StateNode* StateNode::child(KeyId key) {
  for (auto& [k, n] : children)
    if (k == key) return &n;
  return nullptr;
}

const StateNode* StateNode::child(KeyId key) const {
  for (const auto& [k, n] : children)
    if (k == key) return &n;
  return nullptr;
}

Property* StateNode::prop(KeyId key) {
  for (auto& [k, p] : props)
    if (k == key) return &p;
  return nullptr;
}

const Property* StateNode::prop(KeyId key) const {
  for (const auto& [k, p] : props)
    if (k == key) return &p;
  return nullptr;
}

StateNode& StateNode::addChild(KeyId key) {
  auto& n = children.emplace_back(key, StateNode{}).second;
  n.mark = mark;
  return n;
}

Property& StateNode::addProp(KeyId key, PropType type) {
  if (Property* p = prop(key)) return *p;
  return props.emplace_back(key, Property(type)).second;
}

StateNode& StateNode::ensureChild(KeyId key) {
  if (StateNode* c = child(key)) return *c;
  ++structureCount();
  return addChild(key);
}

Property& StateNode::ensureProp(KeyId key, PropType type) {
  if (Property* p = prop(key)) return *p;
  ++structureCount();
  return props.emplace_back(key, Property(type)).second;
}

void StateNode::removeKey(PathView path) {
  if (path.empty()) return;
  StateNode* n = this;
  for (std::size_t i = 0; i + 1 < path.size(); ++i) {
    n = n->child(path[i].key);
    if (!n) return;
  }
  const KeyId key = path.back().key;
  std::erase_if(n->children, [key](const auto& c) { return c.first == key; });
  std::erase_if(n->props, [key](const auto& p) { return p.first == key; });
}

// ---- StateTree ----

namespace {

// Quiet-write stamps are drawn from one counter, so that a replaced tree (or
// another tree at the same address) never repeats a stamp a reader kept.
std::uint64_t nextQuietStamp() {
  static std::atomic<std::uint64_t> counter{0};
  return counter.fetch_add(1, std::memory_order_relaxed) + 1;
}

}  // namespace

StateTree::StateTree() { replaced(); }

StateTree::StateTree(const StateTree& o)
    : root(o.root), version(o.version), listSchemas(o.listSchemas), markNew(o.markNew) {
  replaced();
}

StateTree::StateTree(StateTree&& o) noexcept
    : root(std::move(o.root)), version(o.version), listSchemas(std::move(o.listSchemas)), markNew(o.markNew) {
  replaced();
}

void StateTree::replaced() { replacedAt_ = nextQuietStamp(); }

void StateTree::noteQuietWrite(KeyId rootKey) {
  const std::uint64_t stamp = nextQuietStamp();
  for (auto& [k, at] : quietAt_)
    if (k == rootKey) {
      at = stamp;
      return;
    }
  quietAt_.emplace_back(rootKey, stamp);
}

std::uint64_t StateTree::quietStamp(KeyId rootKey) const {
  for (const auto& [k, at] : quietAt_)
    if (k == rootKey) return at > replacedAt_ ? at : replacedAt_;
  return replacedAt_;
}

bool StateTree::putQuiet(PathView path, float value) {
  Property* p = findProp(path);
  if (!p || p->fval == value || (std::isnan(p->fval) && std::isnan(value))) return false;
  p->fval = value;
  noteQuietWrite(path.front().key);
  return true;
}

bool StateTree::putQuietText(PathView path, std::string_view text) {
  Property* p = findProp(path);
  if (!p || p->sval == text) return false;
  p->sval.assign(text);
  noteQuietWrite(path.front().key);
  return true;
}

StateTree& StateTree::operator=(const StateTree& o) {
  if (this != &o) {
    root = o.root;
    version = o.version;
    listSchemas = o.listSchemas;
    markNew = o.markNew;
    fireObserver = nullptr;
    allClassesEdited();
    replaced();
  }
  return *this;
}

StateTree& StateTree::operator=(StateTree&& o) noexcept {
  if (this != &o) {
    root = std::move(o.root);
    version = o.version;
    listSchemas = std::move(o.listSchemas);
    markNew = o.markNew;
    fireObserver = nullptr;
    allClassesEdited();
    replaced();
  }
  return *this;
}

void StateTree::allClassesEdited() {
  for (std::uint64_t& c : classEdits_) ++c;
}

BindMark StateTree::bindMark(BindClass cls) const {
  const auto c = static_cast<std::size_t>(cls);
  return {version, inPlaceEdits_, c < classEdits_.size() ? classEdits_[c] : 0};
}

bool StateTree::bindsMoved(const BindMark& mark, BindClass cls) const {
  const auto c = static_cast<std::size_t>(cls);
  if (c >= classEdits_.size() || classEdits_[c] != mark.classEdits) return true;
  if (mark.version == version) return false;
  // Every version step since the mark was an in-place edit of another class
  // or of a value: nothing was added, removed or moved.
  return version - mark.version != inPlaceEdits_ - mark.inPlaceEdits;
}

StateNode* StateTree::findNode(PathView path) {
  StateNode* n = &root;
  for (Seg s : path) {
    n = n->child(s.key);
    if (!n) return nullptr;
  }
  return n;
}

const StateNode* StateTree::findNode(PathView path) const {
  return const_cast<StateTree*>(this)->findNode(path);
}

Property* StateTree::findProp(PathView path) {
  if (path.empty()) return nullptr;
  StateNode* n = findNode(path.first(path.size() - 1));
  return n ? n->prop(path.back().key) : nullptr;
}

const Property* StateTree::findProp(PathView path) const {
  return const_cast<StateTree*>(this)->findProp(path);
}

namespace {
inline void stampVersion(StateNode& n, std::uint64_t v) {
  n.version = v;
  n.syncStamp = kSyncAgain;
  n.refFreeVersion = kSyncAgain;
}

// markSubtree for content that moved unchanged: a subtree known to hold no
// references still holds none.
void markMovedSubtree(StateNode& node, std::uint64_t v, bool setMark) {
  const bool free = node.refFree();
  node.version = v;
  node.ownVersion = v;
  node.syncStamp = kSyncAgain;
  node.refFreeVersion = free ? v : kSyncAgain;
  if (setMark) node.mark = 1;
  for (auto& [k, c] : node.children) markMovedSubtree(c, v, setMark);
}
}  // namespace

StateNode& StateTree::ensureNode(PathView path) {
  StateNode* n = &root;
  bool created = false;
  for (Seg s : path) {
    StateNode* c = n->child(s.key);
    if (!c) {
      c = &n->addChild(s.key);
      ++version;
      created = true;
    }
    n = c;
  }
  if (created) markAlong(path, version);
  return *n;
}

Property& StateTree::ensureProp(PathView path, PropType type) {
  PathView nodePath = path.first(path.size() - 1);
  StateNode& n = ensureNode(nodePath);
  if (Property* p = n.prop(path.back().key)) return *p;
  // Adding to n does not move the nodes along the path, so marking afterwards is safe.
  n.addProp(path.back().key, type);
  ++version;
  markAlong(nodePath, version);
  return *n.prop(path.back().key);
}

Property& StateTree::declarePathRef(PathView path) {
  Property& p = ensureProp(path, PropType::Text);
  if (p.pathRef) return p;
  p.pathRef = true;
  if (p.sval.empty()) return p;
  // No value changed, so the versions stay; only the walk's memory is dropped.
  StateNode* n = &root;
  n->refFreeVersion = kSyncAgain;
  for (Seg s : path.first(path.size() - 1)) {
    n = n->child(s.key);
    n->refFreeVersion = kSyncAgain;
  }
  return p;
}

bool StateTree::setFloat(PathView path, float value) {
  Property* p = findProp(path);
  if (!p) return false;
  if (!std::isfinite(value) || p->fval == value) return true;
  p->fval = value;
  markChanged(path, inPlace(), *p, false);
  return true;
}

bool StateTree::setText(PathView path, std::string_view text) {
  Property* p = findProp(path);
  if (!p) return false;
  if (p->sval == text) return true;
  p->sval.assign(text);
  markChanged(path, inPlace(), *p, false);
  return true;
}

bool StateTree::fire(PathView path) {
  Property* p = findProp(path);
  if (!p) return false;
  p->fval += 1.f;
  markChanged(path, inPlace(), *p, false);
  if (fireObserver) {
    // The observer wants an owning path: reuse one per thread so that fires
    // do not allocate once warm; a fire from inside an observer gets its own.
    thread_local std::vector<Seg> reused;
    thread_local int depth = 0;
    if (depth == 0) {
      reused.assign(path.begin(), path.end());
      ++depth;
      fireObserver->onFire(*this, reused);
      --depth;
    } else {
      const std::vector<Seg> owned(path.begin(), path.end());
      fireObserver->onFire(*this, owned);
    }
  }
  return true;
}

void StateTree::markChanged(PathView propPath, std::uint64_t v, const Property& prop, bool bindEdit) {
  if (propPath.empty()) return;
  StateNode* n = markAlong(propPath.first(propPath.size() - 1), v);
  if (!n) return;
  const bool own = !prop.transient || (bindEdit && prop.bindable && prop.type == PropType::Trigger);
  if (own) n->ownVersion = v;
}

StateNode* StateTree::markAlong(PathView path, std::uint64_t v) {
  StateNode* n = &root;
  stampVersion(*n, v);
  for (Seg s : path) {
    n = n->child(s.key);
    if (!n) return nullptr;
    stampVersion(*n, v);
  }
  return n;
}

void StateTree::markPath(PathView path, std::uint64_t v) {
  if (StateNode* n = markAlong(path, v)) n->ownVersion = v;
}

void StateTree::markSubtree(StateNode& node, std::uint64_t v, bool setMark) {
  node.version = v;
  node.ownVersion = v;
  node.syncStamp = kSyncAgain;
  node.refFreeVersion = kSyncAgain;
  if (setMark) node.mark = 1;
  for (auto& [k, c] : node.children) markSubtree(c, v, setMark);
}

void StateTree::markSubtreeVersion(StateNode& node, std::uint64_t v) {
  for (auto& [k, c] : node.children) {
    stampVersion(c, v);
    markSubtreeVersion(c, v);
  }
}

void StateTree::touch(PathView path) {
  const std::uint64_t v = ++version;
  if (StateNode* n = markAlong(path, v)) {
    n->ownVersion = v;
    markSubtreeVersion(*n, v);
  }
}

void StateTree::markAll() {
  markNew = true;
  markSubtree(root, version, true);
}

void StateTree::copyNode(PathView source, PathView target) {
  const StateNode* src = findNode(source);
  if (!src) return;
  StateNode copy = *src;  // copy first: the target may lie inside the source
  StateNode& dst = ensureNode(target);
  dst = std::move(copy);
  const std::uint64_t v = ++version;
  markPath(target, v);
  if (StateNode* n = findNode(target)) markSubtree(*n, v, markNew);
}

namespace {
bool isPrefix(PathView a, PathView b) {
  if (a.size() > b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i)
    if (!(a[i] == b[i])) return false;
  return true;
}
}  // namespace

bool StateTree::swapNodes(PathView a, PathView b) {
  if (isPrefix(a, b) || isPrefix(b, a)) return false;
  StateNode* na = findNode(a);
  StateNode* nb = findNode(b);
  if (!na || !nb || na == nb) return false;
  // Each node takes the other's contents, and with them what is known of them.
  const bool freeA = na->refFree(), freeB = nb->refFree();
  std::swap(na->props, nb->props);
  std::swap(na->children, nb->children);
  const std::uint64_t v = ++version;
  markPath(a, v);
  markPath(b, v);
  na->refFreeVersion = freeB ? na->version : kSyncAgain;
  nb->refFreeVersion = freeA ? nb->version : kSyncAgain;
  markMovedSubtree(*na, v, markNew);
  markMovedSubtree(*nb, v, markNew);
  return true;
}

void StateTree::swapOrCopyNodes(PathView a, PathView b) {
  if (swapNodes(a, b)) return;
  const bool hasA = findNode(a) != nullptr;
  const bool hasB = findNode(b) != nullptr;
  if (hasA && !hasB) copyNode(a, b);
  if (hasB && !hasA) copyNode(b, a);
}

bool StateTree::trimChildren(PathView path, int count, bool dropNonIndex) {
  StateNode* n = findNode(path);
  if (!n) return false;
  const std::size_t removed = std::erase_if(n->children, [&](const auto& c) {
    const int idx = keys::indexOf(c.first);
    return idx < 0 ? dropNonIndex : idx >= count;
  });
  if (removed == 0) return false;
  markPath(path, ++version);
  return true;
}

float readFloat(const StateTree& tree, PathView path, float fallback) {
  const Property* p = tree.findProp(path);
  return p ? p->fval : fallback;
}

std::string readText(const StateTree& tree, PathView path) {
  const Property* p = tree.findProp(path);
  return p ? p->sval : std::string();
}

namespace schema {
const std::vector<std::string>& optionList(const std::shared_ptr<std::vector<std::string>>& names) {
  static const std::vector<std::string> empty;
  return names ? *names : empty;
}
}  // namespace schema

// ---- NodeEditScope ----

NodeEditScope::NodeEditScope(StateTree& tree, Path path)
    : tree_(&tree), path_(std::move(path)), structureAtOpen_(structureCount()) {
  tree_->ensureNode(path_);
}

NodeEditScope::~NodeEditScope() {
  if (structureCount() != structureAtOpen_ || changed) {
    const std::uint64_t v = ++tree_->version;
    if (StateNode* n = tree_->markAlong(path_, v)) StateTree::markSubtree(*n, v, false);
  }
}

StateNode& NodeEditScope::node() { return tree_->ensureNode(path_); }

}  // namespace ovrak
