#include "ovrak/ui/MapMode.h"

#include <imgui.h>
#include <imgui_internal.h>

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "ovrak/KeyCatalog.h"
#include "ovrak/StateTree.h"
#include "ovrak/UiTree.h"
#include "ovrak/ui/Probe.h"
#include "ovrak/ui/Theme.h"

namespace ovrak::ui {
namespace {

std::vector<ProtocolBadge>& mmTable() {
  static std::vector<ProtocolBadge> table;
  return table;
}

bool mmAnyBind(const Property* p) {
  return p && std::any_of(p->binds.begin(), p->binds.end(), [](PathId s) { return bool(s); });
}

bool mmWaiting(const ControlCtx& ctx) { return ctx.frame.aim && !ctx.frame.aim->mapId.empty(); }

std::uint32_t mmWithAlpha(std::uint32_t c, std::uint32_t a) { return (c & 0x00FFFFFFu) | (a << 24); }

// The control just drawn answers a pending focus request: its window comes
// forward, scrolled to show it, with the control as the focused item.
void mmTakeFocus(ControlCtx& ctx, const StateTree& st, const Path& p) {
  bool match = *ctx.focusRequest == p;
  if (!match)
    for (const ControlAddress& a : ctx.addressesOf(st, p))
      if (a.path == *ctx.focusRequest) match = true;
  if (!match) return;
  ImGuiWindow* window = ImGui::GetCurrentWindow();
  ImGui::FocusWindow(window);
  ImGui::ScrollToItem(ImGuiScrollFlags_KeepVisibleCenterY);
  ImGui::SetFocusID(ImGui::GetItemID(), window);
  ctx.focusRequest.reset();
  ctx.focusFramesLeft = 0;
}

// Keeps the window's layout fields across an item placed over another one
// (only the layout fields: the whole record holds vectors).
struct MmLayoutKeep {
  ImGuiWindow* window = ImGui::GetCurrentWindow();
  ImVec2 cursorPos = window->DC.CursorPos, cursorPosPrevLine = window->DC.CursorPosPrevLine,
         cursorMaxPos = window->DC.CursorMaxPos, idealMaxPos = window->DC.IdealMaxPos,
         currLineSize = window->DC.CurrLineSize, prevLineSize = window->DC.PrevLineSize;
  float currLineTextBaseOffset = window->DC.CurrLineTextBaseOffset,
        prevLineTextBaseOffset = window->DC.PrevLineTextBaseOffset;
  ~MmLayoutKeep() {
    window->DC.CursorPos = cursorPos;
    window->DC.CursorPosPrevLine = cursorPosPrevLine;
    window->DC.CursorMaxPos = cursorMaxPos;
    window->DC.IdealMaxPos = idealMaxPos;
    window->DC.CurrLineSize = currLineSize;
    window->DC.PrevLineSize = prevLineSize;
    window->DC.CurrLineTextBaseOffset = currLineTextBaseOffset;
    window->DC.PrevLineTextBaseOffset = prevLineTextBaseOffset;
  }
};

// The mouse over a rectangle, clipped to the current window.
bool mmMouseOver(const ImRect& r) {
  ImRect c = r;
  c.ClipWith(ImGui::GetCurrentWindow()->ClipRect);
  return c.GetWidth() > 0.f && c.GetHeight() > 0.f && ImGui::IsMouseHoveringRect(c.Min, c.Max, false);
}

constexpr const char* kHandleGlyph = "\xE2\x8B\xAE";  // ⋮

}  // namespace

ImRect handleRect(ImVec2 min, ImVec2 max, bool topAligned) {
  const float s = scale();
  const ImVec2 g = ImGui::CalcTextSize(kHandleGlyph);
  const float W = max.x - min.x, H = max.y - min.y;
  const float w = std::min(0.34f * W, 4.f * s + g.x);
  const float h = std::min(H, 2.f * s + g.y);
  const float top = topAligned ? min.y + s : min.y + (H - h) * 0.5f;
  return ImRect(ImVec2(max.x - s - w, top), ImVec2(max.x - s, top + h));
}

// The library has no next-item overlap: while the mouse is over the handle,
// the control is drawn with its input off, so the handle drawn after it takes
// the click. A control already being dragged keeps its input.
void ControlCtx::reserveHandle(ImVec2 size, bool topAligned) {
  if (pickMode || overlayActive(*this) || handleHeld) return;
  ImGuiWindow* window = ImGui::GetCurrentWindow();
  if (window->SkipItems || ImGui::GetActiveID() != 0) return;
  const ImVec2 pos = window->DC.CursorPos;
  const ImVec2 sz(size.x > 0.f ? size.x : ImGui::CalcItemWidth(), size.y > 0.f ? size.y : ImGui::GetFrameHeight());
  if (!mmMouseOver(handleRect(pos, ImVec2(pos.x + sz.x, pos.y + sz.y), topAligned))) return;
  ImGui::PushItemFlag(ImGuiItemFlags_Disabled, true);
  handleHeld = true;
}

bool ControlCtx::menuHandle(const char* popupId, ImVec2 itemMin, ImVec2 itemMax, bool controlHovered,
                            bool controlActive, bool topAligned) {
  releaseHeldInput(*this);
  if (pickMode || overlayActive(*this) || controlActive) return false;
  ImGuiWindow* window = ImGui::GetCurrentWindow();
  if (window->SkipItems) return false;
  const ImRect r = handleRect(itemMin, itemMax, topAligned);
  if (r.GetWidth() <= 1.f || r.GetHeight() <= 1.f) return false;
  if (!controlHovered && !mmMouseOver(r)) return false;
  bool clicked = false, hovered = false;
  {
    // The caller's item queries still answer for the control.
    const ImGuiLastItemData last = GImGui->LastItemData;
    const MmLayoutKeep keep;
    // The control under the handle, inert or not, took the hover: it yields here.
    if (mmMouseOver(r)) GImGui->HoveredIdAllowOverlap = true;
    ImGui::PushID(popupId);
    ImGui::SetCursorScreenPos(r.Min);
    clicked = ImGui::InvisibleButton("##handle", r.GetSize());
    hovered = ImGui::IsItemHovered();
    if (probing()) probe("##handle");
    ImGui::PopID();
    GImGui->LastItemData = last;
  }
  const ImVec2 g = ImGui::CalcTextSize(kHandleGlyph);
  window->DrawList->AddText(ImVec2(r.Min.x + (r.GetWidth() - g.x) * 0.5f, r.Min.y + (r.GetHeight() - g.y) * 0.5f),
                            hovered ? 0xFFF5F4F4u : 0x8CAAA1A1u, kHandleGlyph);
  if (hovered) ImGui::SetTooltip("Menu \xE2\x80\x94 drive, range, modulator\xE2\x80\xA6 (right-click does the same)");
  if (clicked || (hovered && ImGui::IsMouseReleased(ImGuiMouseButton_Right))) ImGui::OpenPopup(popupId);
  return hovered;
}

const std::vector<ProtocolBadge>& protocolTable() { return mmTable(); }

void registerProtocol(ProtocolBadge badge) {
  for (ProtocolBadge& b : mmTable())
    if (b.name == badge.name) {
      b = std::move(badge);
      return;
    }
  mmTable().push_back(std::move(badge));
}

const ProtocolBadge* registeredProtocol(int n) {
  const auto& t = mmTable();
  return n <= 0 || n > static_cast<int>(t.size()) ? nullptr : &t[static_cast<std::size_t>(n - 1)];
}

std::uint32_t protocolColor(int n) {
  const ProtocolBadge* b = registeredProtocol(n);
  return b ? b->color : 0xFFFFBE78u;
}

const char* protocolLabel(int n) {
  const ProtocolBadge* b = registeredProtocol(n);
  return b ? b->label.c_str() : "All";
}

int protocolNumber(std::string_view name) {
  const auto& t = mmTable();
  for (std::size_t i = 0; i < t.size(); ++i)
    if (t[i].name == name) return static_cast<int>(i) + 1;
  return -1;
}

const ProtocolBadge* protocolByBindClass(int c) {
  for (const ProtocolBadge& b : mmTable())
    if (b.bindClass == c) return &b;
  return nullptr;
}

const ProtocolBadge* protocolOfSource(PathId source) {
  const Path& s = PathId::entry(source).segs;
  if (s.size() < 2 || s[0] != keys::protocols()) return nullptr;
  const int n = protocolNumber(keys::nameOf(s[1].key));
  return registeredProtocol(n);
}

std::string mapIdForClass(int bindClass, PathId source) {
  const ProtocolBadge* b = protocolByBindClass(bindClass);
  return b ? mapIdOfSource(source, keys::intern(b->name)) : std::string();
}

const Path& modulatorOwnerCommandPath() {
  static const Path p = paths::parse("modulators/commands/modulatorOwner");
  return p;
}

Path protocolCommandPath(std::string_view key) {
  return Path{keys::protocols(), keys::commands(), Seg(keys::intern(key))};
}

Path protocolMapPath(std::string_view name, std::string_view mapId) {
  return Path{keys::protocols(), Seg(keys::intern(name)), keys::maps(), Seg(keys::intern(mapId))};
}

bool overlayActive(const ControlCtx& ctx) {
  if (ctx.pickMode) return true;
  const bool mapMode = ctx.frame.mapMode && *ctx.frame.mapMode;
  const bool peek = ctx.frame.mapPeek && *ctx.frame.mapPeek;
  return (mapMode || mmWaiting(ctx)) && !peek;
}

void releaseHeldInput(ControlCtx& ctx) {
  if (ctx.overlayHeld) {
    ImGui::PopItemFlag();
    ctx.overlayHeld = false;
  }
  if (ctx.handleHeld) {
    ImGui::PopItemFlag();
    ctx.handleHeld = false;
  }
}

// The library has no next-item overlap: the control is drawn with its
// interactions off instead (its look unchanged), so the overlay button laid
// over it afterwards takes the hover and the click.
void allowOverlay(ControlCtx& ctx) {
  if (!overlayActive(ctx) || ctx.overlayHeld) return;
  ImGui::PushItemFlag(ImGuiItemFlags_Disabled, true);
  ctx.overlayHeld = true;
}

bool mappedInProtocol(const ProtocolBadge& protocol, const Property* prop,
                      const std::vector<ControlAddress>& addresses, const StateTree& tree) {
  auto mapped = [&](const Property* q) {
    if (!q || protocol.bindClass < 0 || protocol.bindClass >= kBindSlots) return false;
    const PathId s = q->binds[static_cast<std::size_t>(protocol.bindClass)];
    return s && !mapIdForClass(protocol.bindClass, s).empty();
  };
  if (!prop) return false;
  if (mapped(prop)) return true;
  for (std::size_t i = 1; i < addresses.size(); ++i)
    if (mapped(tree.findProp(addresses[i].path))) return true;
  return false;
}

void bindDots(ControlCtx& ctx, UiTree& tree, const Path& p, const Property& prop, float minX, float minY,
              float maxX, float maxY) {
  const StateTree& st = tree.tree();
  // Bound nowhere and mapped nowhere: no dot to draw.
  const bool noMaps = !ctx.frame.mapsByTarget || ctx.frame.mapsByTarget->empty();
  if (noMaps && ctx.unboundProp(st, p) == &prop) return;
  const bool mappable = ctx.frame.mappable && ctx.frame.mappable(p);
  if (!prop.bindable && prop.type != PropType::Trigger && !mappable) return;
  if (maxX - minX <= 1.f || maxY - minY <= 1.f) return;
  std::uint32_t colors[48];
  int nColors = 0;
  std::pair<int, std::uint32_t> shown[96];
  int nShown = 0;
  const std::vector<ControlAddress>& addrs = ctx.addressesOf(st, p);
  for (std::size_t a = 0; a < addrs.size(); ++a) {
    const Property* q = a == 0 ? &prop : st.findProp(addrs[a].path);
    if (!q) continue;
    if (mmAnyBind(q)) {
      const bool hard = bool(q->binds[static_cast<std::size_t>(BindClass::Hard)]);
      for (int k = 0; k < kBindSlots; ++k) {
        const PathId s = q->binds[static_cast<std::size_t>(k)];
        if (!s || (hard && k != static_cast<int>(BindClass::Hard))) continue;
        const std::pair<int, std::uint32_t> key{k, s.value};
        if (std::find(shown, shown + nShown, key) != shown + nShown) continue;
        if (nShown < 96) shown[nShown++] = key;
        if (nColors < 48) colors[nColors++] = sourceUsable(st, k, s) ? bindColor(s) : kBrokenBindColor;
      }
    }
    if (ctx.frame.mapsByTarget && !ctx.frame.mapsByTarget->empty())
      if (const std::optional<PathId> id = PathId::find(addrs[a].path)) {
        auto it = ctx.frame.mapsByTarget->find(*id);
        if (it != ctx.frame.mapsByTarget->end())
          for (const MapRef& m : it->second)
            if (nColors < 48) colors[nColors++] = protocolColor(m.protocol);
      }
  }
  const float s = scale();
  const float r = 1.5f * s;
  ImDrawList* dl = ImGui::GetWindowDrawList();
  for (int i = 0; i < nColors; ++i)
    dl->AddCircleFilled(ImVec2(maxX - 2.f * s - r - 4.f * s * static_cast<float>(i), minY + 2.f * s + r), r,
                        colors[i]);
}

void mapOverlay(ControlCtx& ctx, UiTree& tree, const Path& p) {
  releaseHeldInput(ctx);
  if (ctx.focusRequest) mmTakeFocus(ctx, tree.tree(), p);
  const bool on = overlayActive(ctx);
  const bool waiting = !ctx.pickMode && mmWaiting(ctx);
  const StateTree& st = tree.tree();
  const Property* unbound = ctx.unboundProp(st, p);
  // A control path with no property (a pad) is not walked again every frame.
  const Property* prop = unbound ? unbound : ctx.knownMissing(st, p) ? nullptr : trailProp(st, p);
  const ImVec2 min = ImGui::GetItemRectMin(), max = ImGui::GetItemRectMax();
  if (!on) {
    // Bound nowhere while nothing is mapped: bindDots would draw nothing.
    const bool noMaps = !ctx.frame.mapsByTarget || ctx.frame.mapsByTarget->empty();
    if (prop && !(noMaps && unbound)) bindDots(ctx, tree, p, *prop, min.x, min.y, max.x, max.y);
    if (!ctx.frame.hoveredMapTarget || !*ctx.frame.hoveredMapTarget) return;
  }
  const std::vector<ControlAddress>& addrs = ctx.addressesOf(st, p);
  bool highlighted = false;
  if (ctx.frame.hoveredMapTarget && *ctx.frame.hoveredMapTarget)
    for (const ControlAddress& a : addrs)
      if (a.path == **ctx.frame.hoveredMapTarget) highlighted = true;
  if (!on && !highlighted) return;

  const Path* target = &p;
  if (ctx.preferPositional)
    for (std::size_t i = 1; i < addrs.size(); ++i)
      if (addrs[i].positionTwin) {
        target = &addrs[i].path;
        break;
      }
  const bool trigger = prop && prop->type == PropType::Trigger;
  const bool mappable = ctx.frame.mappable && ctx.frame.mappable(p);
  if (!(prop && (prop->bindable || trigger)) && !(!prop && mappable) && !(prop && mappable)) return;
  if (prop && prop->binds[static_cast<std::size_t>(BindClass::Hard)] && !ctx.pickMode) return;
  if (trigger && (waiting || highlighted)) return;
  if (max.x - min.x <= 1.f || max.y - min.y <= 1.f) return;

  bool clicked = false, hovered = false;
  if (on) {
    ImGui::SetItemAllowOverlap();  // the control (hovered but inert) yields to the overlay
    const MmLayoutKeep keep;
    ImGui::PushID("midiov");
    ImGui::PushID(static_cast<int>(pathHash(p)));
    ImGui::SetCursorScreenPos(min);
    clicked = ImGui::InvisibleButton("##ov", ImVec2(max.x - min.x, max.y - min.y));
    hovered = ImGui::IsItemHovered();
    ImGui::PopID();
    ImGui::PopID();
  }

  bool pulse = highlighted;
  if (ctx.frame.learnTarget && *ctx.frame.learnTarget)
    for (const ControlAddress& a : addrs)
      if (a.path == **ctx.frame.learnTarget) pulse = true;
  std::uint32_t color;
  if (ctx.pickMode) color = 0xE7E4E4u;
  else if (waiting) color = protocolColor(ctx.frame.aim->protocol);
  else if (highlighted) color = protocolColor(ctx.frame.hoveredMapProtocol);
  else color = protocolColor(ctx.frame.mapProtocol ? *ctx.frame.mapProtocol : 0);
  color &= 0x00FFFFFFu;

  // The protocols mapping the control, in table order (the table holds a handful).
  const ProtocolBadge* mapping[16];
  int mapped = 0;
  for (const ProtocolBadge& b : protocolTable())
    if (mapped < 16 && mappedInProtocol(b, prop, addrs, st)) mapping[mapped++] = &b;
  const bool anyMapped = mapped > 0;
  const float s = scale();
  std::uint32_t alpha;
  if (pulse)
    alpha = static_cast<std::uint32_t>((std::sin(6.0 * ImGui::GetTime()) * 0.5 + 0.5) * 95.0 + 160.0);
  else
    alpha = hovered ? 230u : 150u;
  ImDrawList* dl = ImGui::GetWindowDrawList();
  if (on) dl->AddRectFilled(min, max, mmWithAlpha(color, hovered ? 0x2E : 0x1A), 2.f * s);
  const float thick = pulse ? 2.5f * s : (anyMapped ? std::max(1.f, std::trunc(2.f * s)) : 1.5f * s);
  dl->AddRect(min, max, mmWithAlpha(color, alpha), 2.f * s, 0, thick);
  if (anyMapped && on) {
    float x = max.x - 13.f * s;
    for (int i = 0; i < mapped; ++i) {
      const ProtocolBadge* b = mapping[i];
      dl->AddText(ImVec2(x, min.y + s), b->color, b->tag.c_str());
      x -= 11.f * s;
    }
  }
  if (!clicked) return;
  if (ctx.pickMode) {
    ctx.pickedPath = p;
    ctx.pickMode = false;
  } else if (waiting) {
    const ProtocolBadge* b = registeredProtocol(ctx.frame.aim->protocol);
    CommandRef commands(tree, Path{keys::protocols(), keys::commands()});
    commands.fire(keys::intern("assign"), {CommandArg(keys::assignProtocol().key, b ? b->name : std::string()),
                                           CommandArg(keys::assignId().key, ctx.frame.aim->mapId),
                                           CommandArg(keys::assignPath().key, paths::toText(*target))});
    ctx.frame.aim->mapId.clear();
  } else {
    const ProtocolBadge* b = registeredProtocol(ctx.frame.mapProtocol ? *ctx.frame.mapProtocol : 0);
    CommandRef commands(tree, Path{keys::protocols(), keys::commands()});
    commands.fire(keys::learnArm().key, {CommandArg(keys::learnPath().key, paths::toText(*target)),
                                         CommandArg(keys::learnProtocols().key, b ? b->name : std::string())});
    if (ctx.frame.lastLearnClick) {
      LearnClick& lc = *ctx.frame.lastLearnClick;
      lc.control = p;
      lc.target = *target;
      lc.min[0] = min.x, lc.min[1] = min.y, lc.max[0] = max.x, lc.max[1] = max.y;
      ++lc.count;
    }
  }
}

void learnMenuItems(ControlCtx& ctx, UiTree& tree, const Path& p) {
  const Property* prop = tree.tree().findProp(p);
  if (!prop || prop->type != PropType::Trigger) return;
  const bool learn = ImGui::MenuItem("Learn control\xE2\x80\xA6");
  if (probing()) probe("Learn control");
  if (learn) {
    const ProtocolBadge* b = registeredProtocol(ctx.frame.mapProtocol ? *ctx.frame.mapProtocol : 0);
    CommandRef commands(tree, Path{keys::protocols(), keys::commands()});
    commands.fire(keys::learnArm().key, {CommandArg(keys::learnPath().key, paths::toText(p)),
                                         CommandArg(keys::learnProtocols().key, b ? b->name : std::string())});
  }
  if (ImGui::IsItemHovered())
    ImGui::SetTooltip(
        "Arm a learn: the next MIDI / OSC / Art-Net event you send fires this control.\nMap mode does the same "
        "with one click on it.");
  if (!ctx.frame.mapsByTarget || ctx.frame.mapsByTarget->empty()) return;
  const std::optional<PathId> id = PathId::find(p);
  if (!id) return;
  const auto it = ctx.frame.mapsByTarget->find(*id);
  if (it == ctx.frame.mapsByTarget->end() || it->second.empty()) return;
  ImGui::Separator();
  char text[96];
  for (const MapRef& m : it->second) {
    const ProtocolBadge* b = registeredProtocol(m.protocol);
    if (!b) continue;
    ImGui::PushID(m.mapId.c_str());
    std::snprintf(text, sizeof text, "%s Mapping (%s)\xE2\x80\xA6", b->label.c_str(), m.mapId.c_str());
    if (ImGui::MenuItem(text) && ctx.frame.openMapping) ctx.frame.openMapping(m.protocol, m.mapId);
    std::snprintf(text, sizeof text, "Release %s (%s)", bindclasses::name(BindClass(b->bindClass)).c_str(),
                  m.mapId.c_str());
    const bool release = ImGui::MenuItem(text);
    if (probing()) probe("Release " + m.mapId);
    if (release) {
      Path target = protocolMapPath(b->name, m.mapId);
      target.push_back(keys::target());
      tree.setText(target, "");
    }
    if (ImGui::IsItemHovered())
      ImGui::SetTooltip(
          "Stop this mapping firing the control. The mapping stays in its set,\naimed at nothing; learn or assign "
          "it again from Mappings.");
    ImGui::PopID();
  }
}

void beginDrivenStyle(const BindState& bs) {
  if (!bs.driven) return;
  const ImVec4 c = ImGui::ColorConvertU32ToFloat4(bs.color);
  ImGui::PushStyleColor(ImGuiCol_Border, bs.color);
  ImGui::PushStyleColor(ImGuiCol_FrameBg, ImVec4(c.x * 0.28f, c.y * 0.28f, c.z * 0.28f, 0.55f));
  ImGui::PushStyleVar(ImGuiStyleVar_FrameBorderSize, std::max(1.f, std::trunc(2.f * scale())));
}

void endDrivenStyle(const BindState& bs) {
  if (!bs.driven) return;
  ImGui::PopStyleVar();
  ImGui::PopStyleColor(2);
}

bool ctrlHeld() { return ImGui::GetIO().KeyCtrl; }

bool ctrlClickEdit() {
  if (!ImGui::GetIO().KeyCtrl || !ImGui::IsItemClicked(ImGuiMouseButton_Left)) return false;
  if (ImGui::IsItemActive()) ImGui::ClearActiveID();
  return true;
}

}  // namespace ovrak::ui
