#pragma once
// The application's undo history: user edits recorded around their
// application, services' subtree captures, undo and redo, and the readouts
// under "history". Holds JSON documents: include it only where the history
// is driven (it pulls in nlohmann/json.hpp).
#include <array>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "ovrak/EditClass.h"
#include "ovrak/Keys.h"
#include "ovrak/StateTree.h"
#include "ovrak/UiEdit.h"

namespace ovrak {

// Per-layer flags of one deck side; empty until filled.
struct LayerFlags {
  std::uint16_t bits = 0;
  std::uint8_t size = 0;

  bool empty() const { return size == 0; }
  bool test(int i) const { return i >= 0 && i < size && ((bits >> i) & 1u) != 0; }
  void set(int i, bool on) {
    if (i < 0 || i > 15) return;
    bits = on ? static_cast<std::uint16_t>(bits | (1u << i)) : static_cast<std::uint16_t>(bits & ~(1u << i));
  }
};

// Application thread only; no locks.
class History {
 public:
  using Json = nlohmann::json;
  static constexpr std::size_t kMaxEntries = 200;
  static constexpr double kMergeWindow = 0.6;
  static constexpr double kSettleTimeout = 30.0;

  // The value state of one property. The MIDI, OSC and Art-Net bind slots
  // stay 0: those binds belong to the protocol maps and survive every undo.
  struct PropValue {
    float fval = 0.f;
    std::string sval;
    float bindMin = 0.f;
    float bindMax = 1.f;
    float bindThreshold = 0.5f;
    std::array<PathId, kBindSlots> binds{};

    static PropValue of(const Property& prop);
    // Floats compare as floats (a NaN is never equal).
    friend bool operator==(const PropValue& a, const PropValue& b);
  };

  struct Entry {
    std::int32_t kind = EditScope::value;
    std::int32_t editKind = 0;
    Path path;
    std::string label;
    double time = 0.0;
    PropValue before;
    PropValue after;
    Json beforeDoc;
    Json afterDoc;
    std::vector<Path> roots;
    bool needsAfter = false;
    std::int32_t count = -1;
    std::vector<UiArgEdit> args;
    LayerFlags ontoBelow;
    bool grid = false;
    Json cardLayers;
    std::map<std::int32_t, std::int32_t> cardStamps;
    Json previewLayer;
    std::int32_t previewId = -1;
    LayerFlags previewOntoBelow;
    bool settleAfterLogic = false;
    bool capturedThisTick = false;
    std::uint64_t captureId = 0;
    bool waitSettle = false;
    double settleStart = -1.0;
    Path guard;
    std::string guardText;
    Path movedFrom;
    Path movedTo;
  };

  using PathMap = std::function<Path(const Path&)>;

  // Around each recorded user edit: before it is applied, and after.
  void recordEdits(StateTree& tree, const UiEdit& edit, double now);
  void finishEdit(StateTree& tree, const UiEdit& edit);

  // Services' captures of several subtrees; capture answers 0 when nothing
  // was recorded. A capture's after-state waits for settle (or 30 s);
  // recordPaths takes it at the next tick after the structure phase.
  std::uint64_t capture(StateTree& tree, std::vector<Path> roots, std::string label);
  void recordPaths(StateTree& tree, std::vector<Path> roots, std::string label);
  void settle(StateTree& tree, std::uint64_t captureId);

  // After the structure phase (0) and after the logic-parts phase (1).
  void tick(StateTree& tree, int phase, double now);
  void publishReadouts(StateTree& tree);

  bool undo(StateTree& tree);
  bool redo(StateTree& tree);

  std::uint64_t forgetUnder(const Path& prefix);
  void remapPaths(const PathMap& mapping);
  void clear();

  // Fills an entry's after-state when it still needs one.
  static void captureAfter(StateTree& tree, Entry& entry);
  // Puts an entry's before (undo) or after (redo) side back into the tree.
  static void applyEntry(History& history, StateTree& tree, const Entry& entry, bool beforeSide);

  const std::deque<Entry>& undoEntries() const { return undo_; }
  const std::deque<Entry>& redoEntries() const { return redo_; }
  const std::optional<Entry>& pending() const { return pending_; }
  bool suspended() const { return suspended_; }
  std::uint64_t nextCaptureId() const { return nextCaptureId_; }
  double lastNow() const { return lastNow_; }

 private:
  void push(Entry entry);
  void captureBefore(StateTree& tree, const UiEdit& edit, const EditScope& scope, Entry& entry, bool& keep);

  std::deque<Entry> undo_;
  std::deque<Entry> redo_;
  std::optional<Entry> pending_;
  bool suspended_ = false;
  std::uint64_t nextCaptureId_ = 1;
  double lastNow_ = -1.0;
};

// Makes the subtree at `path` equal to a node document, creating the node
// with the declarations of its kind when missing. A node's "commands" child
// and its transient properties survive; values go through the setters.
void assignSubtree(StateTree& tree, PathView path, const History::Json& doc);
void writePropValue(StateTree& tree, PathView path, const History::PropValue& value);
// The node document at `path`, a {"leaf": property} document for a property, else {}.
History::Json captureDoc(const StateTree& tree, PathView path);
void restoreDoc(StateTree& tree, PathView path, const History::Json& doc);

// "ontoBelow" of every occupied layer of a deck side: 16 flags.
LayerFlags ontoBelowFlags(const StateTree& tree, int deck, int side);
// Writes flags taken before a layer move from -> to onto the layers where they are now.
void restoreOntoBelow(StateTree& tree, int deck, int side, const LayerFlags& flags, int from, int to);
// Fills an entry's grid data for the removal of layer `index` of a grid deck:
// each card's copy of that layer and stamp, and the preview side's layer.
void captureGridRemoval(StateTree& tree, int deck, int index, History::Entry& entry);
// The deck's preview card id, -1 when it has none.
std::int32_t deckPreviewId(const StateTree& tree, int deck);

// A stored argument rounded, -1 when missing; setting replaces the first or appends.
std::int32_t storedArg(const std::vector<UiArgEdit>& args, PathView path);
void setArg(std::vector<UiArgEdit>& args, PathView path, float value);

}  // namespace ovrak
