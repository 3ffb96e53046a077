#pragma once
// Effect stacks under the deck window's cells: up to 8 effects per target,
// their drag and drop (a move never overwrites; Alt copies), the Effects
// service's commands, the keyboard of a selected effect and the deck notice.
// Main thread.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "ovrak/UiTree.h"
#include "ovrak/ui/DeckClipboard.h"
#include "ovrak/ui/DeckPanel.h"

struct ImDrawList;
struct ImVec2;

namespace ovrak::ui {

struct ControlCtx;

// "OVRAK_EFFECT": a run of effect slots dragged from one stack.
struct EffectDragPayload {
  char label[128];
  std::int32_t source;  // effect target
  std::int32_t first;   // position
  std::int32_t count;
};
static_assert(sizeof(EffectDragPayload) == 140);
inline constexpr const char* kEffectPayloadType = "OVRAK_EFFECT";

// "OVRAK_GENERATOR": a library item.
struct GeneratorPayload {
  char id[256];
  std::int32_t role;  // 2 = effect
  std::uint8_t component;
  std::uint8_t padding[3];
};
static_assert(sizeof(GeneratorPayload) == 264);
inline constexpr const char* kGeneratorPayloadType = "OVRAK_GENERATOR";

inline constexpr int kStackSlots = 8;

struct EffectDropPlan {
  bool ok = false;
  bool copy = false;
  bool insert = false;
  std::int32_t position = 0;
};

// Zone 0 the gap above position `index`, 1 the row of `index`, 2 the add row.
EffectDropPlan planEffectDrop(const StateTree& tree, const EffectDragPayload& payload, int target, int zone, int index,
                              int count, bool alt);

void fireEffectCommand(UiTree& tree, const char* name, std::vector<CommandArg> args);
void fireEffectRange(UiTree& tree, const char* name, int stack, int from, int count);
void fireEffectMove(UiTree& tree, int stack, int from, int count, int toStack, int toPosition, bool insert);
void fireEffectPaste(UiTree& tree, int stack, int at);
void fireEffectSlotAdd(UiTree& tree, int stack, int at, int count);
void fireEffectLoad(UiTree& tree, int stack, int at, std::string plugin, bool insert);

// A whole layer's effects switch ("enabled" of a target 3L + 2): shown only
// where that value exists; `on` follows the drive while a binding decides it.
struct LayerFxSwitch {
  bool shown = false;
  bool on = true;
  bool bound = false;    // a binding is set on "enabled"
  bool driven = false;   // and decides it now
  std::uint32_t colour = 0;  // the binding's colour
};
LayerFxSwitch layerFxSwitchState(UiTree& tree, ControlCtx& ctx, int target);

void selectEffects(UiTree& tree, int firstSlotId, int span);
bool effectSlotLoaded(const StateTree& tree, int slotId);
// The stack's slot count clamped to 0..8, or -1 when it has no count value.
int effectStackCount(const StateTree& tree, int target);
// The collapsed list's entries, empty items dropped.
std::vector<std::string> collapsedEffectStacks(const StateTree& tree);
bool isEffectStackCollapsed(const StateTree& tree, int target);
void setEffectStackCollapsed(UiTree& tree, int target, bool collapsed);
// "1 effect", else the number and " effects".
std::string effectsCountText(int n);
// Why the effects clipboard cannot be pasted at `position`; empty when it can.
std::string effectPasteRefusal(const StateTree& tree, int target, int position);

// One pending short message per deck window, shown for 3 s.
void postDeckNotice(int deck, std::string text);
void showDeckNotice(int deck);
// The pending notice of `deck`, empty when none.
std::string deckNoticeText(int deck);

struct EffectStackView {
  PanelCtx* ctx = nullptr;
  const EngineFrameReport* report = nullptr;
  DeckSelection selection;
  std::uint32_t* stillTexture = nullptr;  // the window's palette still texture, for palette lanes
  // Draws the stack of `target` at (x, y); the height used (0 for no stack).
  float draw(int target, float x, float y, float width) const;

 private:
  // The run the open effect menu acts on; kept from the right-click that opened it.
  inline static int menuFirst_ = 0;
  inline static int menuCount_ = 1;
};

void effectStackDropTarget(UiTree& tree, int target, int zone, int index, int count);

// The effect menu of a run of slots, and the whole-stack items.
void effectSlotMenu(UiTree& tree, ControlCtx& ctx, int target, int first, int count, int stackCount);
void effectStackMenu(UiTree& tree, ControlCtx& ctx, int target, int stackCount);
// The effect menu's paste label for `clipboardCount` effects on the Effects clipboard.
std::string effectPasteLabel(int clipboardCount, const ClipboardView& view);
int effectClipboardCount(const StateTree& tree);

// The menu's text of a chord (Shortcuts.h) among Ctrl+C, Ctrl+X, Ctrl+V, Ctrl+D; anything else reads "Delete".
const char* effectShortcutLabel(int chord);
// Text fitted into `width` at 0.72 of the font size.
void drawSmallText(ImDrawList* dl, const ImVec2& pos, float width, std::uint32_t colour, std::string_view text);

}  // namespace ovrak::ui
