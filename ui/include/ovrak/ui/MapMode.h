#pragma once
// Map mode and learn: the protocol table, the overlay laid over a bindable
// control while map mode, a waiting mapping or a pick is on (a click arms a
// learn, assigns the mapping or takes the path), the driven look and the
// bind dots. Main thread, inside a window body.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "ovrak/ui/ControlCtx.h"

struct ImRect;

namespace ovrak::ui {

struct ProtocolBadge {
  std::string name;   // the protocol's tree key
  std::string label;  // shown to the user
  std::string tag;    // one letter on overlays
  std::int32_t bindClass = 0;
  std::uint32_t color = 0;
};

// Registration order; a protocol's number is its 1-based position, 0 is all.
const std::vector<ProtocolBadge>& protocolTable();
// Same name again: replaces the entry's fields in place, keeping its number.
void registerProtocol(ProtocolBadge badge);
const ProtocolBadge* registeredProtocol(int n);
std::uint32_t protocolColor(int n);
const char* protocolLabel(int n);
int protocolNumber(std::string_view name);
const ProtocolBadge* protocolByBindClass(int bindClass);
// protocols/<name>/... -> that protocol's entry, else null.
const ProtocolBadge* protocolOfSource(PathId source);
// protocols/<name>/maps/<id>/out, the map id of the protocol's bind class.
std::string mapIdForClass(int bindClass, PathId source);

Path protocolCommandPath(std::string_view key);  // protocols/commands/<key>
Path protocolMapPath(std::string_view name, std::string_view mapId);  // protocols/<name>/maps/<mapId>
// modulators/commands/modulatorOwner: the control a modulator command acts on.
const Path& modulatorOwnerCommandPath();

bool overlayActive(const ControlCtx& ctx);
// Before a bindable control: lets the overlay button drawn after it take the click.
void allowOverlay(ControlCtx& ctx);
// Gives back the input allowOverlay or reserveHandle took from the control
// (mapOverlay does it; a control that ends before it must call this).
void releaseHeldInput(ControlCtx& ctx);
// After the control, while it is the last item.
void mapOverlay(ControlCtx& ctx, UiTree& tree, const Path& p);

// Inside an open context menu of a trigger: "Learn control…" and, per
// mapping aimed at the path, open it or release it.
void learnMenuItems(ControlCtx& ctx, UiTree& tree, const Path& p);

// The menu handle's rectangle at the right end of a control's [min, max].
ImRect handleRect(ImVec2 min, ImVec2 max, bool topAligned);

void beginDrivenStyle(const BindState& bs);
void endDrivenStyle(const BindState& bs);

bool ctrlHeld();
// Ctrl down and the last item clicked this frame; clears it as the active item.
bool ctrlClickEdit();

// The bind and mapping dots of a control, drawn at its top right.
void bindDots(ControlCtx& ctx, UiTree& tree, const Path& p, const Property& prop, float minX, float minY,
              float maxX, float maxY);
bool mappedInProtocol(const ProtocolBadge& protocol, const Property* prop,
                      const std::vector<ControlAddress>& addresses, const StateTree& tree);

}  // namespace ovrak::ui
