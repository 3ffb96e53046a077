#pragma once
// The one state model: nodes of interned keys with typed properties and
// ordered children. Every change raises the tree's version and stamps the
// path from the root to the change. No locks: one thread uses a tree at a time.
#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "ovrak/Keys.h"

namespace ovrak {

struct ListSchema;
struct ListSchemas;
class StateTree;
struct UiEdit;
enum class BindClass : std::int32_t;
struct EngineTreeFilter;

enum class PropType : std::int32_t { Float = 0, Int = 1, Bool = 2, Option = 3, Text = 4, Trigger = 5 };

inline constexpr int kBindSlots = 24;
inline constexpr std::uint64_t kSyncAgain = ~std::uint64_t(0);

struct Property {
  Property() = default;
  explicit Property(PropType t) : type(t) {}

  PropType type = PropType::Float;
  float fval = 0.f;
  std::string sval;
  float minValue = 0.f;
  float maxValue = 1.f;
  std::shared_ptr<std::vector<std::string>> optionNames;
  bool visible = true;
  bool bindable = true;
  bool signal = false;
  bool transient = false;
  bool pathRef = false;
  bool gate = false;
  bool engineOut = false;
  bool readout = false;
  std::int32_t scale = 0;  // 0 linear, 1 logarithmic
  float bindMin = 0.f;
  float bindMax = 1.f;
  float bindThreshold = 0.5f;
  std::array<PathId, kBindSlots> binds{};

  // The target's value for a signal level x in 0..1 (bind range, threshold, scale).
  static float fromSignal(const Property& target, float x);
};

// Bits of StateNode::flags, computed on copies by the seams.
enum NodeFlags : std::uint8_t {
  kNodeLive = 1,
  kNodeBound = 2,
  kNodeLiveBelow = 4,
  kNodeBoundBelow = 8,
};

// Options that pass unchanged down one sync: `force` gives every node a full
// sync whatever its stamp; `live` copies live values in skipped subtrees.
struct SyncStats {
  std::uint64_t listsRebuilt = 0;      // child lists rebuilt by key
  std::uint64_t nodesCopiedWhole = 0;  // nodes deep-copied where no old node matched
};

struct SyncOptions {
  bool force = false;
  bool live = false;
  SyncStats* stats = nullptr;  // counted when set
};

struct StateNode {
  // Special members are defaulted after the class, where StateNode is complete
  // (the children vector holds StateNode itself).
  StateNode();
  StateNode(const StateNode&);
  StateNode(StateNode&&) noexcept;
  StateNode& operator=(const StateNode&);
  StateNode& operator=(StateNode&&) noexcept;
  ~StateNode();

  std::vector<std::pair<KeyId, Property>> props;
  std::vector<std::pair<KeyId, StateNode>> children;
  std::uint64_t version = 0;
  std::uint64_t ownVersion = 0;
  std::uint64_t syncStamp = kSyncAgain;
  // Equal to `version` while the subtree is known to hold no bind source and
  // no path text (retargetPaths finds nothing to rewrite here).
  std::uint64_t refFreeVersion = kSyncAgain;
  std::uint8_t mark = 0;
  std::uint8_t flags = 0;

  bool refFree() const { return refFreeVersion == version; }

  StateNode* child(KeyId key);
  const StateNode* child(KeyId key) const;
  Property* prop(KeyId key);
  const Property* prop(KeyId key) const;

  // Appends without looking for an existing child; the child inherits `mark`.
  StateNode& addChild(KeyId key);
  // The existing property (type unchanged) or a new one of the given type.
  Property& addProp(KeyId key, PropType type);
  StateNode& ensureChild(KeyId key);
  Property& ensureProp(KeyId key, PropType type);

  // Removes every child and property keyed by the last segment, on the node
  // the other segments reach from here. Stamps nothing.
  void removeKey(PathView path);

  // Seams: incremental copies into recycled target trees (see Seams.h). A
  // target node skips a subtree whose source version equals its syncStamp.
  static void syncInto(const StateNode& src, StateNode& dst, bool force, bool live);
  static void syncChild(const StateNode& src, StateNode& dst, SyncOptions opt);
  static void syncFull(const StateNode& src, StateNode& dst, SyncOptions opt);
  static void syncLive(const StateNode& src, StateNode& dst);
  static void syncChildrenByKey(const StateNode& src, StateNode& dst, SyncOptions opt);
  // After a whole copy into a target: stamps := versions, flags recomputed.
  // Stamps a subtree just copied from the source as synced and recomputes its
  // flags; answers the number of nodes in it.
  std::uint64_t stampCopied();
  void recomputeFlags();
  void invalidateSyncAll();
  // The child entry at `index`; index == child count appends an empty entry.
  std::pair<KeyId, StateNode>& childAt(std::size_t index);
  // List nodes (ListSchemas.h): the int "count" at value 0, range 0..maximum, not bindable.
  void declareListCount(int maximum, bool transient);
  // True when a property or child key of the template is missing, recursively.
  bool lacksAnyOf(const StateNode& tmpl) const;
  // Adds what the template has and this node lacks; changes nothing that exists.
  void fillMissingFrom(const StateNode& tmpl);

  // Numbers this node's signal properties 1, 2, 3, ... in walk order into
  // the process-wide table that signals::numberOf reads. Application thread.
  void numberSignals(PathId id) const;
};

inline StateNode::StateNode() = default;
inline StateNode::StateNode(const StateNode&) = default;
inline StateNode::StateNode(StateNode&&) noexcept = default;
inline StateNode& StateNode::operator=(const StateNode&) = default;
inline StateNode& StateNode::operator=(StateNode&&) noexcept = default;
inline StateNode::~StateNode() = default;

// Sets up a new list item (ListSchemas.h).
using ListItemInit = void (*)(StateNode& item);

// Raised by StateNode::ensureChild/ensureProp when they add; per thread.
std::uint64_t& structureCount();

// Taken by a reader of one bind class's binds; StateTree::bindsMoved says
// whether to look at the tree again.
struct BindMark {
  std::uint64_t version = kSyncAgain;
  std::uint64_t inPlaceEdits = 0;
  std::uint64_t classEdits = 0;
};

class FireObserver {
 public:
  virtual ~FireObserver() = default;
  virtual void onFire(StateTree& tree, const std::vector<Seg>& path) = 0;
};

class StateTree {
 public:
  StateTree();
  StateTree(const StateTree& o);
  StateTree(StateTree&& o) noexcept;
  StateTree& operator=(const StateTree& o);
  StateTree& operator=(StateTree&& o) noexcept;

  StateNode root;
  std::uint64_t version = 0;
  std::shared_ptr<ListSchemas> listSchemas;
  bool markNew = false;
  FireObserver* fireObserver = nullptr;  // not owned; copies never carry it

  // Lookups
  StateNode* findNode(PathView path);
  const StateNode* findNode(PathView path) const;
  Property* findProp(PathView path);
  const Property* findProp(PathView path) const;

  // Creation
  StateNode& ensureNode(PathView path);
  Property& ensureProp(PathView path, PropType type);
  // The text property at `path`, declared as holding a tree path. Turning the
  // flag on over a text already set makes retargetPaths look at it again.
  Property& declarePathRef(PathView path);

  // Value changes: true when the property exists.
  bool setFloat(PathView path, float value);
  bool setText(PathView path, std::string_view text);
  bool fire(PathView path);

  // Readouts written in place without a version step. Each such write notes
  // its root section, so that a reader copying sections whole looks again only
  // at those that moved. The writes answer whether the value changed.
  bool putQuiet(PathView path, float value);
  bool putQuietText(PathView path, std::string_view text);
  void noteQuietWrite(KeyId rootKey);
  // Moves with every quiet write into the section, and when the tree is
  // constructed or assigned; unique across the process.
  std::uint64_t quietStamp(KeyId rootKey) const;

  // Marking with a given version.
  void markChanged(PathView propPath, std::uint64_t v, const Property& prop, bool bindEdit);
  void markPath(PathView path, std::uint64_t v);
  StateNode* markAlong(PathView path, std::uint64_t v);
  static void markSubtree(StateNode& node, std::uint64_t v, bool setMark);
  static void markSubtreeVersion(StateNode& node, std::uint64_t v);
  void touch(PathView path);
  void markAll();

  // Structure
  void copyNode(PathView source, PathView target);
  bool swapNodes(PathView a, PathView b);
  // swapNodes; when that fails and exactly one node exists, copies it to the other path.
  void swapOrCopyNodes(PathView a, PathView b);
  bool trimChildren(PathView path, int count, bool dropNonIndex);

  // Bind edits: false when there is no property at the target (or a Hard
  // bind refuses); true otherwise, also when nothing changed.
  bool bind(PathView target, PathId source);
  bool bindAs(PathView target, PathId source, BindClass cls);
  bool unbind(PathView target, BindClass cls);
  bool unbindAll(PathView target);
  bool setBindRange(PathView target, float minimum, float maximum);
  bool setBindThreshold(PathView target, float threshold);

  // Value and bind edits change no node or property; only a change of the
  // class's own binds or of the tree's shape can move what a class binds.
  BindMark bindMark(BindClass cls) const;
  bool bindsMoved(const BindMark& mark, BindClass cls) const;

  // Writes a fire edit's argument values in order, then fires its path.
  bool applyFireWith(const UiEdit& edit);
  // Seams (see Seams.h). Writers into a target tree outside a sync clear the
  // stamps along what they wrote, so that the next sync restores it.
  static void syncInto(const StateTree& src, StateTree& dst, bool force, bool live);
  static void copyFiltered(const StateTree& src, const EngineTreeFilter& filter, StateTree& dst);
  std::uint64_t filteredVersion(const EngineTreeFilter& filter) const;
  // Clears the stamps of the root and of each node along the path; the node
  // at the end, or null when a key along the path is missing.
  StateNode* invalidateSync(PathView path);
  // Every node's stamp to "copy again"; versions untouched.
  void invalidateSyncAll();

  // Makes the node (preferred) or property at `path` equal to the one in
  // `other`, or removes it when `other` has neither.
  void importSubtree(const StateTree& other, PathView path);

  // Rewrites bind sources and path-reference texts that start with an old
  // path to start with its new path (first matching pair wins), outside the
  // skipped subtrees; touches each rewritten node. Returns the rewrites.
  int retargetPaths(const std::vector<std::pair<Path, Path>>& pairs, const std::vector<Path>& skip = {});

  // Declared lists (ListSchemas.h). A declaration swaps in a new schema set;
  // copies that share the old set keep it.
  void declareList(PathView pattern, int maximum, ListItemInit init, bool transientCount);
  void declareListCount(PathView listPath, int maximum, bool transient);
  std::vector<Path> findListPaths(const ListSchema& schema, PathView base,
                                  std::optional<std::uint64_t> since = std::nullopt) const;
  bool normalizeList(PathView listPath, const ListSchema& schema);
  bool reconcileLists(PathView path);
  // Normalises the lists under nodes changed after `since`, then sets it to
  // the tree's version; returns how many lists changed.
  int reconcileListsSince(std::uint64_t& since);
  bool initListItem(PathView itemPath);
  // The largest ownVersion of any node outside the excluded node paths (a
  // path naming a property does not exclude its node); 0 when the root is excluded.
  std::uint64_t ownVersionOutside(const std::vector<Path>& excluded) const;

 private:
  // Bumps with every version step that adds, removes or moves nothing; a
  // copy or assignment never carries these counters.
  std::uint64_t inPlaceEdits_ = 0;
  std::array<std::uint64_t, kBindSlots> classEdits_{};
  std::uint64_t inPlace() { return ++inPlaceEdits_, ++version; }
  void replaced();
  std::uint64_t replacedAt_ = 0;
  std::vector<std::pair<KeyId, std::uint64_t>> quietAt_;
  void classEdited(int cls) { ++classEdits_[std::size_t(cls)]; }
  void allClassesEdited();
};

float readFloat(const StateTree& tree, PathView path, float fallback);
std::string readText(const StateTree& tree, PathView path);

namespace schema {
const std::vector<std::string>& optionList(const std::shared_ptr<std::vector<std::string>>& names);
}

// Stamps a node's subtree at its end when anything was added inside the
// scope on this thread or `changed` was set. Open and close on one thread.
class NodeEditScope {
 public:
  NodeEditScope(StateTree& tree, Path path);
  ~NodeEditScope();
  NodeEditScope(const NodeEditScope&) = delete;
  NodeEditScope& operator=(const NodeEditScope&) = delete;

  StateNode& node();

  bool changed = false;

 private:
  StateTree* tree_;
  Path path_;
  std::uint64_t structureAtOpen_;
};

}  // namespace ovrak
