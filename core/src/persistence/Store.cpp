#include "ovrak/persistence/Store.h"

#include <chrono>

namespace ovrak {

// ---- Store ----

Store::Store(std::string n, int version) : name(std::move(n)), formatVersion(version) {}
Store::~Store() = default;

std::vector<Path> Store::ownedPaths() const { return {}; }
bool Store::isBusy() const { return false; }
void Store::attached(StoreHub&) {}

void Store::waitWritten() const {
  if (hub) hub->writer.flush(this);
}

bool Store::isWriting() const { return hub && hub->writer.isPending(this); }

std::string Store::filePath(const std::string& n) const { return path + "/" + n + ".json"; }

// ---- Tree helpers ----

namespace {

std::uint64_t ownVersionOutside(const StateNode& node, Path& p, const std::vector<Path>& excluded) {
  for (const Path& e : excluded)
    if (e == p) return 0;
  std::uint64_t v = node.ownVersion;
  for (const auto& [k, c] : node.children) {
    p.push_back(Seg(k));
    v = std::max(v, ownVersionOutside(c, p, excluded));
    p.pop_back();
  }
  return v;
}

// The persisted paths as a trie; a final node drops the subtree at its path.
struct PathTrie {
  // Defaulted after the struct, where PathTrie is complete (kids hold PathTrie itself).
  PathTrie();
  PathTrie(const PathTrie&);
  PathTrie(PathTrie&&) noexcept;
  PathTrie& operator=(const PathTrie&);
  PathTrie& operator=(PathTrie&&) noexcept;
  ~PathTrie();

  bool final = false;
  std::vector<std::pair<KeyId, PathTrie>> kids;

  const PathTrie* kid(KeyId k) const {
    for (const auto& [key, t] : kids)
      if (key == k) return &t;
    return nullptr;
  }

  void add(const Path& path) {
    if (path.empty()) return;
    PathTrie* t = this;
    for (Seg s : path) {
      if (t->final) return;  // already dropped above
      PathTrie* next = nullptr;
      for (auto& [key, c] : t->kids)
        if (key == s.key) next = &c;
      if (!next) next = &t->kids.emplace_back(s.key, PathTrie{}).second;
      t = next;
    }
    t->final = true;
    t->kids.clear();
  }
};
PathTrie::PathTrie() = default;
PathTrie::PathTrie(const PathTrie&) = default;
PathTrie::PathTrie(PathTrie&&) noexcept = default;
PathTrie& PathTrie::operator=(const PathTrie&) = default;
PathTrie& PathTrie::operator=(PathTrie&&) noexcept = default;
PathTrie::~PathTrie() = default;

void copyExcept(const StateNode& src, StateNode& dst, const PathTrie* trie) {
  if (!trie) {
    dst = src;
    return;
  }
  dst.version = src.version;
  dst.ownVersion = src.ownVersion;
  for (const auto& [k, p] : src.props) {
    const PathTrie* t = trie->kid(k);
    if (t && t->final) continue;
    dst.props.emplace_back(k, p);
  }
  for (const auto& [k, c] : src.children) {
    const PathTrie* t = trie->kid(k);
    if (t && t->final) continue;
    StateNode& n = dst.children.emplace_back(k, StateNode{}).second;
    n.syncStamp = kSyncAgain;
    copyExcept(c, n, t);
  }
}

}  // namespace

std::uint64_t StateTree::ownVersionOutside(const std::vector<Path>& excluded) const {
  Path p;
  return ovrak::ownVersionOutside(root, p, excluded);
}

// ---- StoreHub ----

StoreHub::StoreHub(std::string r) : root(std::move(r)) {
  while (root.size() > 1 && root.back() == '/') root.pop_back();
}

void StoreHub::add(Store& store, std::string_view sub) {
  store.path = sub.empty() ? root : root + "/" + std::string(sub);
  store.hub = this;
  stores.push_back(&store);
  ownedPathDirty_ = true;
  forgetChangeVersion();
  dropSnapshot();
  store.attached(*this);
}

void StoreHub::addOwnedPath(Path path) {
  registeredPaths.push_back(std::move(path));
  ownedPathDirty_ = true;
  forgetChangeVersion();
  dropSnapshot();
}

void StoreHub::addSerializer(Serializer fn) {
  if (fn) serializers.push_back(std::move(fn));
  dropSnapshot();
}

void StoreHub::setShowStore(Store* store) {
  showStore = store;
  dropSnapshot();
}

void StoreHub::dropSnapshot() {
  cachedSnapshot_.reset();
  snapTree_ = nullptr;
}

const std::vector<Path>& StoreHub::ownedPathList() {
  if (!ownedPathDirty_) return ownedPathCache_;
  ownedPathCache_.clear();
  auto addUnique = [this](const Path& p) {
    for (const Path& q : ownedPathCache_)
      if (q == p) return;
    ownedPathCache_.push_back(p);
  };
  for (const Path& p : registeredPaths) addUnique(p);
  for (Store* s : stores)
    for (const Path& p : s->ownedPaths()) addUnique(p);
  ownedPathDirty_ = false;
  return ownedPathCache_;
}

std::uint64_t StoreHub::changeVersion(const StateTree& tree) {
  if (cvTree_ == &tree && cvCounter_ == tree.version && cvRootVersion_ == tree.root.version)
    return changeVersionValue_;
  // The path list first: rebuilding it may forget the key.
  const std::vector<Path>& owned = ownedPathList();
  changeVersionValue_ = tree.ownVersionOutside(owned);
  cvTree_ = &tree;
  cvCounter_ = tree.version;
  cvRootVersion_ = tree.root.version;
  return changeVersionValue_;
}

std::shared_ptr<const StoreSnapshot> StoreHub::snapshot(const StateTree& tree) {
  if (ticking_ && cachedSnapshot_ && snapTree_ == &tree && snapCounter_ == tree.version &&
      snapRootVersion_ == tree.root.version)
    return cachedSnapshot_;
  const auto start = std::chrono::steady_clock::now();
  auto snap = std::make_shared<StoreSnapshot>();
  snap->paths = ownedPathList();
  for (const Serializer& fn : serializers) fn(tree, snap->paths);
  snap->hasShowStore = showStore != nullptr;
  if (snap->hasShowStore) snap->showPaths = rules.showPaths(tree, ownedPathList());
  PathTrie trie;
  for (const Path& p : snap->paths) trie.add(p);
  snap->tree.version = tree.version;
  copyExcept(tree.root, snap->tree.root, &trie);
  std::shared_ptr<const StoreSnapshot> result = std::move(snap);
  if (ticking_) {
    snapshotMs += std::chrono::duration<float, std::milli>(std::chrono::steady_clock::now() - start).count();
    snapshotBuilt = true;
    cachedSnapshot_ = result;
    snapTree_ = &tree;
    snapCounter_ = tree.version;
    snapRootVersion_ = tree.root.version;
  }
  return result;
}

void StoreHub::tickAll(StateTree& tree, double now) {
  ticking_ = true;
  snapshotMs = 0.f;
  snapshotBuilt = false;
  for (Store* s : stores) s->tick(tree, now);
  ticking_ = false;
  dropSnapshot();
}

void StoreHub::flushAll(const StateTree& tree) {
  writer.flush(nullptr);
  for (Store* s : stores) s->saveNow(tree);
}

int StoreHub::busyCount() const {
  int n = 0;
  for (const Store* s : stores)
    if (s->isBusy()) ++n;
  return n;
}

}  // namespace ovrak
