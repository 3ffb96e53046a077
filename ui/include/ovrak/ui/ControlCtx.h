#pragma once
// The control context every bindable control takes, the bind state it reads
// first each frame, the value flash and the small source-naming helpers the
// controls, their menus and the map-mode overlay share. Main thread only.
#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "ovrak/Binds.h"
#include "ovrak/Keys.h"
#include "ovrak/ui/ColorField.h"

struct ImVec2;

namespace ovrak {
class EntityRegistry;
class UiTree;
}  // namespace ovrak

namespace ovrak::ui {

inline constexpr std::uint32_t kBrokenBindColor = 0xFF4646E6;

// One tree path under which a control can be bound or mapped; entry 0 of a
// list is always the control's own path.
struct ControlAddress {
  Path path;
  std::string label;
  bool positionTwin = false;
};

struct BindEntry {
  BindClass bindClass = BindClass::Value;
  std::string name;
  std::string ownerName;
  PathId source;
  std::uint32_t color = 0;
  bool active = false;
  bool missing = false;
  bool pastCount = false;
};

struct BindState {
  // The control's own property as this read found it (null when missing):
  // valid until the tree's next edit.
  const Property* own = nullptr;
  Path path;
  bool viaAddress = false;
  bool driven = false;
  bool broken = false;
  bool hasValue = false;
  bool hard = false;
  float value = 0.f;
  std::uint32_t color = 0;
  std::string label;
  PathId source;
  std::vector<BindEntry> entries;
};

struct FlashEntry {
  std::uint32_t key = 0;
  float last = 0.f;
  float peak = 0.f;
  double riseTime = -1e9;
  std::int32_t lastFrame = -1;
};

// Flashes a control whose value rises; records keyed by the path's hash.
class ValueFlash {
 public:
  // Updates the record of `p` with `value` seen at `now` in `frame`; the flash strength 0..1.
  float update(std::uint32_t key, float value, double now, int frame);
  float strength(std::uint32_t key, double now) const;
  // Reads the prop at `p`, updates its record and draws over the last item.
  float draw(UiTree& tree, PathView p);

 private:
  std::unordered_map<std::uint32_t, FlashEntry> records_;
};

struct SignalChoice {
  PathId source;
  std::string name;
  std::uint32_t color = 0;
};

struct MapAim {
  int protocol = 0;
  std::string mapId;
};

struct MapRef {
  int protocol = 0;
  std::string mapId;
};

struct PathIdHash {
  std::size_t operator()(PathId id) const { return id.value; }
};

// The last control clicked in map mode; the shell watches `count`.
struct LearnClick {
  std::optional<Path> control;
  Path target;  // what was armed: the control or its position twin
  float min[2] = {0.f, 0.f};
  float max[2] = {0.f, 0.f};
  std::int32_t count = 0;
};

// One control's bind state and other addresses, refilled in place each
// frame so that a warm frame allocates nothing. The address list is kept
// while the tree's version and the resolver stay the same.
struct BindSlot {
  // The fields a steady frame reads come first, together: the path's keys
  // and the positions its walk took are held inline (a path deeper than
  // kInlineDepth is compared through `path` and walked every time).
  static constexpr std::size_t kInlineDepth = 12;
  static constexpr std::uint8_t kDeep = 0xFF;
  std::uint8_t depth = 0;  // the path's size, or kDeep
  std::uint8_t trailLen = 0;
  // An undriven state stays undriven while the same tree keeps its version
  // with the same resolver and addresses hook: later frames only reread the
  // value (and the control's own binds) through `trail`.
  bool settled = false;
  bool settledHook = false;
  // Settled with no property at `path`: nothing is kept to look at again,
  // so this holds until the version moves or the tree is assigned over.
  bool missing = false;
  std::array<KeyId, kInlineDepth> keys{};
  // Child positions along the path, then the property's position; checked key by key.
  std::array<std::uint32_t, kInlineDepth> trail{};
  const StateTree* settledTree = nullptr;
  const BindResolver* settledResolver = nullptr;
  std::uint64_t settledVersion = 0;
  std::uint64_t missingEdits = 0;
  BindState state;
  Path path;
  std::vector<ControlAddress> addrs;  // without labels; entry 0 the control's own path
  const StateTree* tree = nullptr;
  const BindResolver* resolver = nullptr;
  std::uint64_t version = 0;

  bool holds(const Path& p) const;
};

// The arguments of a set-value popup opened on request.
struct SetValueSpec {
  float current = 0.f;
  float min = 0.f;
  float max = 1.f;
  const char* format = nullptr;
  bool clamp = false;
  const float* defaultValue = nullptr;
  std::function<std::string(float)> describe;
};

struct ControlCtx {
  // Per frame: refilled by the shell before any window draws.
  struct Frame {
    const BindResolver* resolver = nullptr;
    const EntityRegistry* entities = nullptr;
    const bool* mapMode = nullptr;
    const bool* mapPeek = nullptr;
    const int* mapProtocol = nullptr;
    MapAim* aim = nullptr;
    const std::optional<Path>* learnTarget = nullptr;
    const std::optional<Path>* hoveredMapTarget = nullptr;
    int hoveredMapProtocol = 0;
    std::function<std::vector<ControlAddress>(const Path&, bool withLabels)> addresses;
    std::function<bool(const Path&)> mappable;
    const std::unordered_map<PathId, std::vector<MapRef>, PathIdHash>* mapsByTarget = nullptr;
    LearnClick* lastLearnClick = nullptr;
    std::function<void(int protocol, const std::string& mapId)> openMapping;
    std::function<std::string(PathId source, BindClass, bool open)> sourceWindow;
    std::function<std::optional<float>(const Path&)> defaultValue;
  };
  Frame frame;

  // Persistent: interaction state that outlives a frame.
  bool preferPositional = false;
  bool pickMode = false;
  std::optional<Path> pickedPath;
  ValueFlash flash;
  std::uint32_t rangeKeyId = 0;
  int rangeKeyHandle = 0;
  std::uint32_t rangeDragId = 0;
  int rangeDragMode = 0;
  float rangeGrabOffset = 0.f;
  std::uint32_t knobDragId = 0;
  float knobDragPos = 0.f;
  bool knobDragWrote = false;
  std::uint32_t resetArmedId = 0;
  int resetArmedFrame = -1;
  Path pendingRangePath;
  Path pendingMenuPath;
  std::array<char, 64> valueText{};
  std::vector<Path> modulatorEdits;
  bool overlayHeld = false;  // allowOverlay turned the control's input off until mapOverlay
  bool handleHeld = false;   // reserveHandle did the same while the mouse is over the menu handle
  // A control someone asked to be shown: the window drawing it comes to the
  // front with the control scrolled into view and focused. The shell drops a
  // request no window drew within a few frames.
  std::optional<Path> focusRequest;
  int focusFramesLeft = 0;
  // Colour rows' pickers, keyed by the row's "##group" id; never removed.
  std::unordered_map<std::uint32_t, ColorFieldState> colorFields;

  // The addresses hook's answer, or the control's own path alone.
  std::vector<ControlAddress> controlAddresses(const Path& p, bool withLabels) const;
  // The same without labels, kept in the control's bind slot while the tree's
  // version stays: valid until the next call for the same path.
  const std::vector<ControlAddress>& addressesOf(const StateTree& tree, const Path& p);
  BindSlot& bindSlot(const Path& p);
  // Between frames (never while a slot is held): starts the slots over when
  // more controls came and went than any window draws, and the frame's
  // order of slots from its start.
  void trimBindSlots();
  // Forgets every slot (a slot held is then invalid).
  void dropBindSlots();
  // The property at `p` while its bind state, read at the tree's version,
  // found the control bound nowhere and the property still has no bind of
  // its own; else null (look at the binds then).
  const Property* unboundProp(const StateTree& tree, const Path& p);
  // Whether the last read of `p` found no property and nothing since could
  // have added one (the same stamp as a settled bind state): then a walk
  // would find nothing either.
  bool knownMissing(const StateTree& tree, const Path& p);
  std::optional<float> defaultFor(const Path& p) const;
  // Call right after the control's item: true in the frame a double-click
  // reset completes (released without dragging). `holding` is set while it
  // is armed and the button is still down; the caller then writes nothing.
  bool resetGesture(std::uint32_t item, bool hasDefault, bool* holding = nullptr);
  // Opens `popupId` when the control menu asked for the path's set-value
  // popup (or when `openNow`), then runs it; `result` holds an accepted value.
  void openMenuIfRequested(std::optional<float>& result, const Path& p, bool openNow, const char* popupId,
                           const SetValueSpec& spec);
  // The "⋮" menu handle at a control's right end. Before the control: lets the
  // handle take the click where it lies over it (size components <= 0 take
  // the item width and the frame height). After it: draws the handle while
  // the control or the handle is hovered and opens `popupId` on a click;
  // true while the handle is hovered.
  void reserveHandle(ImVec2 size, bool topAligned);
  bool menuHandle(const char* popupId, ImVec2 itemMin, ImVec2 itemMax, bool controlHovered, bool controlActive,
                  bool topAligned);

 private:
  // Keyed by pathHash; bindStateFor answers from here. A control's own
  // state is usually asked for again right after (its overlay): the last
  // slot answers without the map; else the slot asked for next in the last
  // frame's order. Slots live in chunks in the order first asked for (the
  // frame's order), so a frame walks them front to back; they never move.
  static constexpr std::size_t kSlotChunk = 64;
  std::vector<std::unique_ptr<BindSlot[]>> slotChunks_;
  std::unordered_map<std::uint32_t, std::uint32_t> slotIndex_;
  std::size_t slotCount_ = 0;
  BindSlot* lastSlot_ = nullptr;
  std::vector<BindSlot*> slotOrder_;
  std::size_t nextInOrder_ = 0;
};

// findProp and findNode for the paths the windows read every frame: the
// positions the last lookup under the same `key` (usually the Path object
// itself) took are followed again while every key along them still matches;
// else the tree is walked. A fixed table per thread: nothing is allocated.
const Property* trailProp(const StateTree& tree, const Path& p);
const StateNode* trailNode(const StateTree& tree, const Path& p);
const StateNode* trailNode(const StateTree& tree, PathView p, const void* key);

// The bind state of the control at `p`, held in the context's slot: valid until
// the next call for the same path.
const BindState& bindStateFor(ControlCtx& ctx, UiTree& tree, const Path& p);
// Every signal prop at or below `node`, depth first, props before children.
void collectSignals(const StateNode& node, PathId nodeId, std::vector<SignalChoice>& out);

// A bind's source is usable when its prop exists and, for Value and Hard,
// is not text; for every other class it must be a signal.
bool sourceUsable(const StateTree& tree, int bindClass, PathId source);

// 32-bit FNV-1a over the path's segments whole: a control's widget id.
std::uint32_t pathHash(PathView path);
// Red, green and blue moved toward full by `f`; alpha kept.
std::uint32_t towardWhite(std::uint32_t color, float f);

// Source recognisers: the number in the source's path, or -1.
int rhythmChannelOf(PathId source);    // rhythmbox/ch/<n>/out
int modulatorSlotOf(PathId source);    // modulators/slots/<n>/out
int macroIndexOf(PathId source);       // .../macros/<n>/out
// protocols/<protocolKey>/maps/<id>/out -> id, else empty.
std::string mapIdOfSource(PathId source, KeyId protocolKey);
// The rack's channel count: rhythmbox/count rounded and limited to the channel nodes.
int rhythmChannelCount(const StateTree& tree);
std::uint32_t bindColor(PathId source);
std::string bindSourceName(PathId source, const EntityRegistry* entities);
// The label of a signal of an entity kind that numbers its signals: the
// kind's label and the signal's number ("Audio03"), or its compact path
// label when unnumbered; empty for any other source.
std::string entitySourceLabel(const EntityRegistry* entities, PathId source);
// bindSourceName into `out`, reusing its buffer.
void bindSourceNameInto(PathId source, std::string& out);
std::string sourceOwnerName(const StateTree& tree, PathId source);

}  // namespace ovrak::ui
