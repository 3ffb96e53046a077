#include "ovrak/ui/ParamControls.h"

#include <imgui.h>
#include <imgui_internal.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <vector>

#include "ovrak/Entities.h"
#include "ovrak/StateTree.h"
#include "ovrak/UiTree.h"
#include "ovrak/ui/MapMode.h"
#include "ovrak/ui/Probe.h"
#include "ovrak/ui/SmallWidgets.h"
#include "ovrak/ui/TextFit.h"
#include "ovrak/ui/Theme.h"

namespace ovrak::ui {
namespace {

constexpr std::uint32_t kStripBack = 0xFF171414u;
constexpr std::uint32_t kStripShade = 0x2E000000u;
constexpr std::uint32_t kTextBright = 0xFFF5F4F4u;
constexpr std::uint32_t kTextDim = 0xFF7A7171u;

float pcPx(float n) { return std::max(1.f, std::trunc(n * scale())); }
std::uint32_t pcAlpha(std::uint32_t c, std::uint32_t a) { return (c & 0x00FFFFFFu) | (a << 24); }
bool pcLog(const Property& p) { return p.type == PropType::Float && p.scale == 1 && p.minValue > 0 && p.maxValue > p.minValue; }
bool pcGate(const Property& p) { return p.type == PropType::Bool || p.type == PropType::Trigger; }

// Unit positions 0..1 of the prop's range, logarithmic where the prop says so.
float pcToUnit(const Property& p, float v) {
  const float lo = p.minValue, hi = p.maxValue;
  if (hi == lo) return 0.f;
  if (pcLog(p)) return std::log(std::max(v, lo) / lo) / std::log(hi / lo);
  return (v - lo) / (hi - lo);
}
float pcFromUnit(const Property& p, float u) {
  const float lo = p.minValue, hi = p.maxValue;
  if (pcLog(p)) return lo * std::pow(hi / lo, u);
  return lo + u * (hi - lo);
}

std::string pcFormat(const char* format, float v) {
  char buf[64];
  std::snprintf(buf, sizeof buf, (format && *format) ? format : "%.3f", v);
  return buf;
}

const char* pcOptionName(const Property& p, long i) {
  if (!p.optionNames || i < 0 || i >= static_cast<long>(p.optionNames->size())) return nullptr;
  return (*p.optionNames)[static_cast<std::size_t>(i)].c_str();
}

const Path& pcBindPath(const Path& p, const BindState& bs) { return bs.viaAddress ? bs.path : p; }

struct PcTick {
  float u;
  bool major;
};

void pcTicks(const Property& p, std::vector<PcTick>& out) {
  out.clear();
  if (pcLog(p)) {
    const double lo = p.minValue, hi = p.maxValue;
    for (double k = std::floor(std::log10(lo)); k <= std::log10(hi) + 1e-6; k += 1) {
      const double major = std::pow(10.0, k), minor = std::pow(10.0, k + 0.5);
      if (major >= lo * 0.999 && major <= hi * 1.001) out.push_back({pcToUnit(p, float(major)), true});
      if (minor >= lo && minor <= hi) out.push_back({pcToUnit(p, float(minor)), false});
    }
  } else if (!pcGate(p)) {
    for (float u : {0.f, 0.25f, 0.5f, 0.75f, 1.f}) out.push_back({u, true});
  }
}

std::string pcPathText(PathId id) { return PathId::text(id); }

// The last item's rectangle and state, taken right after the control.
struct PcItemRect {
  ImVec2 min = ImGui::GetItemRectMin(), max = ImGui::GetItemRectMax();
  bool hovered = ImGui::IsItemHovered(), active = ImGui::IsItemActive();
};

// A menu item whose rectangle tests can find by its text.
bool pcItem(const char* text, const char* shortcut = nullptr, bool selected = false, bool enabled = true) {
  const bool chosen = ImGui::MenuItem(text, shortcut, selected, enabled);
  if (probing()) probe(text);
  return chosen;
}

}  // namespace

BindState withDriveOverride(const BindState& state, const DriveOverride& o) {
  BindState s = state;
  s.driven = true;
  s.hasValue = true;
  s.broken = false;
  s.hard = false;
  s.value = o.value;
  s.color = 0xFFE7E4E4u;
  s.label = o.label ? o.label : "";
  for (BindEntry& e : s.entries) e.active = false;
  return s;
}

std::string signalText(const Property& prop, const BindState& bs, const char* format) {
  const bool on = bs.value > 0.5f;
  switch (prop.type) {
    case PropType::Trigger: return on ? "PRESSED" : "UP";
    case PropType::Bool: return on ? "ON" : "OFF";
    case PropType::Option:
      if (const char* n = pcOptionName(prop, std::lround(bs.value))) return std::string(n).substr(0, 63);
      break;
    case PropType::Int: return pcFormat("%.0f", static_cast<float>(std::lround(bs.value)));
    default: break;
  }
  return pcFormat(format, bs.value);
}

std::string unitText(const Property& prop, float u, const char* format, bool logarithmic) {
  if (prop.type == PropType::Option || prop.type == PropType::Int) {
    const long i = std::lround(pcFromUnit(prop, u));
    if (prop.type == PropType::Option)
      if (const char* n = pcOptionName(prop, i)) return n;
    return std::to_string(i);
  }
  if (prop.type == PropType::Float && logarithmic) return pcFormat(format, pcFromUnit(prop, u));
  return pcFormat("%.0f%%", u * 100.f);
}

std::optional<float> setValuePopup(ControlCtx& ctx, const char* popupId, float current, float vmin, float vmax,
                                   const char* format, bool clamp, const float* defaultValue,
                                   const std::function<std::string(float)>& describe) {
  if (!ImGui::IsPopupOpen(popupId)) return std::nullopt;
  if (!ImGui::BeginPopup(popupId)) return std::nullopt;
  // The conversion of the control's format: "%" up to the first of fFgGeEdi.
  std::string conv = "%.3f";
  bool whole = false;
  if (format) {
    for (const char* c = std::strchr(format, '%'); c; c = std::strchr(c + 2, '%')) {
      if (c[1] == '%') continue;
      const char* end = std::strpbrk(c + 1, "fFgGeEdi");
      // Only flags, width and precision may stand between: another conversion first prints the plain value.
      if (end && std::strspn(c + 1, "-+ #0123456789.") == std::size_t(end - c - 1)) {
        conv.assign(c, end + 1);
        whole = *end == 'd' || *end == 'i';
      }
      break;
    }
  }
  if (ImGui::IsWindowAppearing()) {
    if (whole) std::snprintf(ctx.valueText.data(), ctx.valueText.size(), "%ld", std::lround(current));
    else std::snprintf(ctx.valueText.data(), ctx.valueText.size(), conv.c_str(), current);
    ImGui::SetKeyboardFocusHere();
  }
  std::optional<float> accepted;
  ImGui::TextDisabled("Set value");
  ImGui::Separator();
  ImGui::SetNextItemWidth(110.f * scale());
  const bool enter = ImGui::InputText("##val", ctx.valueText.data(), ctx.valueText.size(),
                                      ImGuiInputTextFlags_CharsScientific | ImGuiInputTextFlags_AutoSelectAll |
                                          ImGuiInputTextFlags_EnterReturnsTrue);
  float typed = current;
  const bool parsed = std::sscanf(ctx.valueText.data(), "%f", &typed) == 1;
  if (!parsed) typed = current;
  if (defaultValue) {
    ImGui::SameLine();
    if (ImGui::Button("Default")) {
      accepted = *defaultValue;
      ImGui::CloseCurrentPopup();
    }
  }
  if (describe) ImGui::TextDisabled("%s", describe(typed).c_str());
  if (enter) {
    if (parsed) {
      float v = typed;
      if (clamp) v = v > vmax ? vmax : (v < vmin ? vmin : v);
      accepted = v;
    }
    ImGui::CloseCurrentPopup();
  }
  ImGui::EndPopup();
  return accepted;
}

bool rangePopup(ControlCtx& /*ctx*/, UiTree& tree, const Path& bindPath, const char* format) {
  const Property* prop = tree.tree().findProp(bindPath);
  if (!prop || !ImGui::IsPopupOpen("##rp") || !ImGui::BeginPopup("##rp")) return false;
  const char* fmt = (format && *format) ? format : "%.3f";
  bool wrote = false;
  ImGui::TextDisabled("Edit range");
  ImGui::Separator();
  ImGui::PushItemWidth(120.f * scale());
  if (pcGate(*prop)) {
    float t = prop->bindThreshold * 100.f;
    if (ImGui::InputFloat("Threshold %", &t, 1.f, 10.f, "%.1f")) wrote |= tree.setBindThreshold(bindPath, t / 100.f);
    if (probing()) probe("Threshold %");
  } else if (pcLog(*prop) || prop->type == PropType::Int || prop->type == PropType::Option) {
    const char* f = prop->type == PropType::Float ? fmt : "%.0f";
    float lo = pcFromUnit(*prop, prop->bindMin), hi = pcFromUnit(*prop, prop->bindMax);
    const float bindMax = prop->bindMax, bindMin = prop->bindMin;
    if (ImGui::InputFloat("Min", &lo, 0.f, 0.f, f)) wrote |= tree.setBindRange(bindPath, pcToUnit(*prop, lo), bindMax);
    if (probing()) probe("Min");
    if (ImGui::InputFloat("Max", &hi, 0.f, 0.f, f)) wrote |= tree.setBindRange(bindPath, bindMin, pcToUnit(*prop, hi));
    if (probing()) probe("Max");
  } else {
    float lo = prop->bindMin * 100.f, hi = prop->bindMax * 100.f;
    const float bindMax = prop->bindMax, bindMin = prop->bindMin;
    if (ImGui::InputFloat("Min %", &lo, 1.f, 10.f, "%.1f")) wrote |= tree.setBindRange(bindPath, lo / 100.f, bindMax);
    if (probing()) probe("Min %");
    if (ImGui::InputFloat("Max %", &hi, 1.f, 10.f, "%.1f")) wrote |= tree.setBindRange(bindPath, bindMin, hi / 100.f);
    if (probing()) probe("Max %");
  }
  ImGui::PopItemWidth();
  ImGui::Separator();
  const bool full = ImGui::Button("Full range");
  if (probing()) probe("Full range");
  if (full) {
    tree.setBindRange(bindPath, 0.f, 1.f);
    tree.setBindThreshold(bindPath, 0.5f);
    wrote = true;
  }
  ImGui::EndPopup();
  return wrote;
}

bool bindRangeStrip(ControlCtx& ctx, UiTree& tree, const Path& p, const char* label, const BindState& bs,
                    ImVec2 size, const char* format, const char* sideLabel, bool vertical) {
  const Path& bindPath = pcBindPath(p, bs);
  const Property* prop = tree.tree().findProp(bindPath);
  if (!prop) return false;
  ImGuiWindow* window = ImGui::GetCurrentWindow();
  if (window->SkipItems) return false;
  const bool gate = pcGate(*prop);
  const bool trigger = prop->type == PropType::Trigger;
  const bool logarithmic = pcLog(*prop);
  const ImGuiStyle& style = ImGui::GetStyle();
  const float s = scale();
  const float w = std::max(1.f, size.x > 0 ? size.x : ImGui::CalcItemWidth());
  const float h = std::max(1.f, size.y > 0 ? size.y : ImGui::GetFrameHeight());
  const ImGuiID id = window->GetID(label);
  const ImVec2 at = window->DC.CursorPos;
  const ImRect bb(at, ImVec2(at.x + w, at.y + h));
  const char* sideEnd = sideLabel ? ImGui::FindRenderedTextEnd(sideLabel) : nullptr;
  const float tw = sideLabel ? ImGui::CalcTextSize(sideLabel, sideEnd).x : 0.f;
  const ImRect total(bb.Min, ImVec2(bb.Max.x + (tw > 0 ? tw + style.ItemInnerSpacing.x : 0.f), bb.Max.y));
  ImGui::ItemSize(total, style.FramePadding.y);
  if (!ImGui::ItemAdd(total, id)) return false;
  bool hovered = false, held = false;
  ImGui::ButtonBehavior(bb, id, &hovered, &held);
  const bool active = ImGui::IsItemActive(), activated = ImGui::IsItemActivated(),
             deactivated = ImGui::IsItemDeactivated();
  ImDrawList* dl = window->DrawList;
  const float rounding = style.FrameRounding;

  auto pos = [&](float u) {
    u = std::clamp(u, 0.f, 1.f);
    return vertical ? bb.Max.y - u * h : bb.Min.x + u * w;
  };
  auto unitAt = [&](float m) {
    return std::clamp(vertical ? (bb.Max.y - m) / h : (m - bb.Min.x) / w, 0.f, 1.f);
  };
  const ImGuiIO& io = ImGui::GetIO();
  const float mouseAxis = vertical ? io.MousePos.y : io.MousePos.x;
  const std::string valueText = signalText(*prop, bs, format);
  auto drawValueText = [&]() {
    // Upright strips are narrow: the value is cut to their width.
    static std::string fitted;  // kept between strips: no allocation once warm
    if (vertical) fitTextInto(valueText, w - 4.f * s, fitted);
    const std::string& shown = vertical ? fitted : valueText;
    const ImVec2 ts = ImGui::CalcTextSize(shown.c_str());
    const float y = vertical ? bb.Min.y + 2.f * s : bb.Min.y + (h - ts.y) * 0.5f;
    dl->AddText(ImVec2(bb.Min.x + (w - ts.x) * 0.5f, y), bs.hasValue ? kTextBright : kTextDim, shown.c_str());
  };
  auto drawSide = [&]() {
    if (tw > 0)
      dl->AddText(ImVec2(bb.Max.x + style.ItemInnerSpacing.x, bb.Min.y + style.FramePadding.y),
                  ImGui::GetColorU32(ImGuiCol_Text), sideLabel, sideEnd);
  };
  dl->AddRectFilled(bb.Min, bb.Max, kStripBack, rounding);
  dl->AddRectFilled(bb.Min, bb.Max, kStripShade, rounding);

  if (bs.hard) {
    drawValueText();
    dl->AddRect(bb.Min, bb.Max, bs.color, rounding, 0, pcPx(2));
    if (hovered) ImGui::SetTooltip("Hard-bound to %s — locked", pcPathText(bs.source).c_str());
    drawSide();
    return false;
  }

  static std::vector<PcTick> ticks;  // kept between strips: no allocation once warm
  pcTicks(*prop, ticks);
  bool result = false;
  const bool openRange = hovered && ImGui::IsMouseDoubleClicked(ImGuiMouseButton_Left);
  const float bindMin = prop->bindMin, bindMax = prop->bindMax;
  if (activated) {
    ctx.rangeDragId = ctx.rangeKeyId = id;
    if (gate) {
      ctx.rangeDragMode = 3;
      ctx.rangeKeyHandle = 2;
    } else {
      const float dMin = std::fabs(pos(bindMin) - mouseAxis), dMax = std::fabs(pos(bindMax) - mouseAxis);
      const float um = unitAt(mouseAxis);
      if (dMin <= 8.f * s || dMax <= 8.f * s) ctx.rangeDragMode = dMax < dMin ? 1 : 0;
      else if (bindMin < um && um < bindMax) {
        ctx.rangeDragMode = 2;
        ctx.rangeGrabOffset = um - bindMin;
      } else {
        ctx.rangeDragMode = dMax < dMin ? 1 : 0;
      }
      ctx.rangeKeyHandle = ctx.rangeDragMode == 1 ? 1 : 0;
    }
  }
  if (active && ctx.rangeDragId == id && !openRange) {
    const float at = unitAt(mouseAxis);
    float u = at;
    if (!io.KeyAlt) {
      // The tick nearest the pointer, when closer than 0.02.
      float best = 0.02f;
      for (const PcTick& t : ticks)
        if (std::fabs(t.u - at) < best) {
          best = std::fabs(t.u - at);
          u = t.u;
        }
    }
    switch (ctx.rangeDragMode) {
      case 3: tree.setBindThreshold(bindPath, u); break;
      case 2: {
        const float span = bindMax - bindMin;
        const float start = std::clamp(u - ctx.rangeGrabOffset, 0.f, 1.f - span);
        tree.setBindRange(bindPath, start, start + span);
        break;
      }
      case 0: tree.setBindRange(bindPath, std::min(u, bindMax), bindMax); break;
      default: tree.setBindRange(bindPath, bindMin, std::max(u, bindMin)); break;
    }
  }
  if (deactivated && ctx.rangeDragId == id) {
    ctx.rangeDragId = 0;
    result = true;
  }
  if (ctx.rangeKeyId == id) {
    if (ImGui::IsMouseClicked(ImGuiMouseButton_Left) && !hovered) {
      ctx.rangeKeyId = 0;
    } else if (!io.WantTextInput) {
      if (ImGui::IsKeyPressed(ImGui::GetKeyIndex(ImGuiKey_Escape), false)) ctx.rangeKeyId = 0;
      const float step = io.KeyShift ? 0.001f : 0.01f;
      const float c = gate ? prop->bindThreshold : (ctx.rangeKeyHandle == 1 ? bindMax : bindMin);
      std::optional<float> x;
      auto key = [](ImGuiKey k) { return ImGui::IsKeyPressed(ImGui::GetKeyIndex(k), true); };
      if (key(vertical ? ImGuiKey_DownArrow : ImGuiKey_LeftArrow)) x = c - step;
      if (key(vertical ? ImGuiKey_UpArrow : ImGuiKey_RightArrow)) x = c + step;
      if (key(ImGuiKey_Home)) x = 0.f;
      if (key(ImGuiKey_End)) x = 1.f;
      if (key(ImGuiKey_PageUp)) {
        float up = 1.f;
        for (const PcTick& t : ticks)
          if (t.u > c + 0.0001f) up = std::min(up, t.u);
        x = up;
      }
      if (key(ImGuiKey_PageDown)) {
        float down = 0.f;
        for (const PcTick& t : ticks)
          if (t.u < c - 0.0001f) down = std::max(down, t.u);
        x = down;
      }
      if (x) {
        if (gate) tree.setBindThreshold(bindPath, *x);
        else if (ctx.rangeKeyHandle == 1) tree.setBindRange(bindPath, bindMin, *x);
        else tree.setBindRange(bindPath, *x, bindMax);
        result = true;
      }
    }
  }

  // Drawing, from the values as they are after this frame's writes.
  const float curMin = prop->bindMin, curMax = prop->bindMax, thr = prop->bindThreshold;
  auto span = [&](float a, float b, float inset, float* x0, float* y0, float* x1, float* y1) {
    const float pa = pos(a), pb = pos(b);
    if (vertical) {
      *x0 = bb.Min.x + inset, *x1 = bb.Max.x - inset, *y0 = std::min(pa, pb), *y1 = std::max(pa, pb);
    } else {
      *y0 = bb.Min.y + inset, *y1 = bb.Max.y - inset, *x0 = std::min(pa, pb), *x1 = std::max(pa, pb);
    }
  };
  float x0, y0, x1, y1;
  span(gate ? thr : curMin, gate ? 1.f : curMax, 1.5f * s, &x0, &y0, &x1, &y1);
  dl->AddRectFilled(ImVec2(x0, y0), ImVec2(std::max(x1, x0 + 1.5f * s), std::max(y1, y0 + 1.5f * s)),
                    pcAlpha(bs.color, 0x2E), rounding);
  auto transverse = [&](float at, float inset, std::uint32_t col, float thick) {
    if (vertical) dl->AddLine(ImVec2(bb.Min.x + inset, at), ImVec2(bb.Max.x - inset, at), col, thick);
    else dl->AddLine(ImVec2(at, bb.Min.y + inset), ImVec2(at, bb.Max.y - inset), col, thick);
  };
  for (const PcTick& t : ticks) transverse(pos(t.u), 3.f * s, IM_COL32(113, 113, 122, t.major ? 0x5F : 0x2D), pcPx(1));
  if (gate) {
    if (bs.hasValue && bs.value >= 0.5f) dl->AddRectFilled(bb.Min, bb.Max, pcAlpha(bs.color, 0x78), rounding);
  } else {
    transverse(pos(pcToUnit(*prop, bs.value)), 2.f * s, bs.hasValue ? pcAlpha(bs.color, 0xCD) : 0xAA7A7171u, pcPx(2));
  }
  drawValueText();
  const std::uint32_t light = towardWhite(bs.color, 0.3f);
  // A handle: a bar across the strip with serifs along both long edges
  // pointing into the covered part, and a middle one at its end of the scale.
  auto handle = [&](float u, bool end, bool highlighted) {
    const float t = highlighted ? pcPx(3) : 2.2f * s;
    const std::uint32_t col = highlighted ? towardWhite(bs.color, 0.45f) : light;
    const float L = (highlighted ? 7.f : 5.f) * s;
    const float lo = vertical ? bb.Min.y : bb.Min.x, hi = vertical ? bb.Max.y : bb.Max.x;
    const float g = std::clamp(pos(u), lo + t * 0.5f, hi - t * 0.5f);
    transverse(g, 0.f, col, t);
    // Higher values lie to the right, or upward when upright.
    const float into = (end ? -1.f : 1.f) * (vertical ? -1.f : 1.f);
    auto serif = [&](float across, float length) {
      if (vertical) dl->AddLine(ImVec2(across, g), ImVec2(across, g + into * length), col, t);
      else dl->AddLine(ImVec2(g, across), ImVec2(g + into * length, across), col, t);
    };
    const float e0 = (vertical ? bb.Min.x : bb.Min.y) + t * 0.5f, e1 = (vertical ? bb.Max.x : bb.Max.y) - t * 0.5f;
    serif(e0, L);
    serif(e1, L);
    if (end ? u >= 0.9999f : u <= 0.0001f) serif((e0 + e1) * 0.5f, 1.8f * L);
  };
  const bool keyed = ctx.rangeKeyId == id;
  if (gate) {
    handle(thr, false, keyed);
  } else {
    handle(curMin, false, keyed && ctx.rangeKeyHandle == 0);
    handle(curMax, true, keyed && ctx.rangeKeyHandle == 1);
  }
  dl->AddRect(bb.Min, bb.Max, bs.color, rounding, 0, pcPx(2));
  if (keyed && !vertical) {
    const float c = gate ? thr : (ctx.rangeKeyHandle == 1 ? curMax : curMin);
    const std::string t = unitText(*prop, c, format, logarithmic);
    const ImVec2 ts = ImGui::CalcTextSize(t.c_str());
    const float bx = std::clamp(pos(c) - ts.x * 0.5f, bb.Min.x, std::max(bb.Min.x, bb.Max.x - ts.x));
    const float by = bb.Min.y - ts.y - 3.f * s;
    dl->AddRectFilled(ImVec2(bx - 3.f * s, by - s), ImVec2(bx + ts.x + 3.f * s, by + ts.y + s), 0xFF0F0D0Du, 3.f * s);
    dl->AddText(ImVec2(bx, by), kTextBright, t.c_str());
  }
  ImGui::PushID(label);
  const bool popupOpen = ImGui::IsPopupOpen("##rp");
  if (hovered && !active && !popupOpen) {
    if (trigger)
      ImGui::SetTooltip("pressed while signal ≥ %s — rising presses, falling releases",
                        unitText(*prop, thr, format, logarithmic).c_str());
    else if (gate)
      ImGui::SetTooltip("true when signal ≥ %s", unitText(*prop, thr, format, logarithmic).c_str());
    else
      ImGui::SetTooltip("range: %s → %s", unitText(*prop, curMin, format, logarithmic).c_str(),
                        unitText(*prop, curMax, format, logarithmic).c_str());
  }
  drawSide();
  if (openRange) ImGui::OpenPopup("##rp");
  if (!ctx.pendingRangePath.empty() && ctx.pendingRangePath == bindPath) {
    ImGui::OpenPopup("##rp");
    ctx.pendingRangePath.clear();
  }
  if (rangePopup(ctx, tree, bindPath, format)) result = true;
  ImGui::PopID();
  return result;
}

bool controlMenu(ControlCtx& ctx, UiTree& tree, const Path& p, const BindState& bs) {
  StateTree& st = tree.tree();
  if (bs.hard) {
    ImGui::TextDisabled("Hard-bound to %s", pcPathText(bs.source).c_str());
    return false;
  }
  const Path& bindPath = pcBindPath(p, bs);
  const Property* own = st.findProp(p);
  bool wrote = false;
  auto anyBind = [](const Property* q) {
    return q && std::any_of(q->binds.begin(), q->binds.end(), [](PathId s) { return bool(s); });
  };

  // Bind by position: moves every bind between the control and its twin.
  const std::vector<ControlAddress> addrs = ctx.controlAddresses(p, false);
  const ControlAddress* twin = nullptr;
  for (std::size_t i = 1; i < addrs.size() && !twin; ++i)
    if (addrs[i].positionTwin) twin = &addrs[i];
  if (twin) {
    const Property* twinProp = st.findProp(twin->path);
    const bool onTwin = anyBind(twinProp);
    if (onTwin || anyBind(own)) {
      if (pcItem("Bind by position", nullptr, onTwin)) {
        const Path& from = onTwin ? twin->path : p;
        const Path to = onTwin ? p : twin->path;
        const Property& src = *st.findProp(from);
        const auto binds = src.binds;
        const float lo = src.bindMin, hi = src.bindMax, thr = src.bindThreshold;
        tree.unbindAll(from);
        for (int k = 0; k < kBindSlots; ++k)
          if (binds[k]) tree.bindAs(to, binds[k], static_cast<BindClass>(k));
        tree.setBindRange(to, lo, hi);
        tree.setBindThreshold(to, thr);
        wrote = true;
      }
      if (ImGui::IsItemHovered())
        ImGui::SetTooltip(
            "On: the binding sits on the composite POSITION\n(pos/<p>) — the same layer, since layers never\nmove. "
            "Off: it sits on this layer itself.");
      ImGui::Separator();
    }
  }

  if (!bs.driven && own && own->type == PropType::Float) {
    if (pcItem("Set value…", "Ctrl+Click")) ctx.pendingMenuPath = p;
    ImGui::Separator();
  }

  std::vector<SignalChoice> signals;
  const bool rhythmOpen = ImGui::BeginMenu("Drive with Rhythm");
  if (probing()) probe("Drive with Rhythm");
  if (rhythmOpen) {
    collectSignals(st.root, PathId(), signals);
    const int n = rhythmChannelCount(st);
    for (const SignalChoice& sig : signals) {
      const int c = rhythmChannelOf(sig.source);
      if (c < 0) continue;
      const BindClass cls = bindclasses::forPath(sig.source);
      PathId current;
      for (const BindEntry& e : bs.entries)
        if (e.bindClass == cls) current = e.source;
      const bool isCurrent = current == sig.source;
      const bool past = c >= n;
      if (past && !isCurrent) continue;
      ImGui::PushStyleColor(ImGuiCol_Text, past ? pcAlpha(sig.color, 0x5A) : sig.color);
      const bool chosen = pcItem(sig.name.c_str(), past ? "past the count" : nullptr, isCurrent);
      ImGui::PopStyleColor();
      if (chosen) wrote |= tree.bind(bindPath, sig.source);
    }
    ImGui::EndMenu();
  }

  // Signals of the entity kinds; the rack's channels have their own menu above.
  if (ctx.frame.entities) {
    for (const FeatureSpec& kind : ctx.frame.entities->specs) {
      if (kind.prefix.empty() || kind.stateKey == "rhythmbox") continue;
      const std::string title = "Drive with " + (kind.title.empty() ? kind.stateKey : kind.title);
      const bool open = ImGui::BeginMenu(title.c_str());
      if (probing()) probe(title);
      if (!open) continue;
      if (signals.empty()) collectSignals(st.root, PathId(), signals);
      const Path root = kind.statePath(0);
      const BindClass cls = static_cast<BindClass>(kind.bindClass);
      PathId current;
      for (const BindEntry& e : bs.entries)
        if (e.bindClass == cls) current = e.source;
      bool any = false;
      for (const SignalChoice& sig : signals) {
        const Path& sp = PathId::entry(sig.source).segs;
        if (sp.size() <= root.size() || !std::equal(root.begin(), root.end(), sp.begin())) continue;
        any = true;
        const std::string name = bindSourceName(sig.source, ctx.frame.entities);
        const std::string owner = sourceOwnerName(st, sig.source);
        ImGui::PushStyleColor(ImGuiCol_Text, sig.color);
        const bool chosen = pcItem(name.c_str(), owner.empty() ? nullptr : owner.c_str(), current == sig.source);
        ImGui::PopStyleColor();
        if (chosen) wrote |= tree.bindAs(bindPath, sig.source, cls);
      }
      if (!any) ImGui::TextDisabled("(no signals yet)");
      ImGui::EndMenu();
    }
  }

  // Modulators: attached, edited and removed through the modulators' own commands.
  const FeatureSpec* modKind = ctx.frame.entities ? ctx.frame.entities->find("modulators") : nullptr;
  const BindClass modClass = modKind ? static_cast<BindClass>(modKind->bindClass) : BindClass::Value;
  if (modKind && own && own->bindable) {
    ImGui::Separator();
    const Path& ownerArg = modulatorOwnerCommandPath();
    CommandRef commands(tree, Path(ownerArg.begin(), ownerArg.end() - 1));
    const std::vector<CommandArg> owner{CommandArg(ownerArg.back().key, paths::toText(p))};
    if (!own->binds[static_cast<std::size_t>(modClass)]) {
      if (pcItem("Attach modulator")) {
        wrote |= commands.fireArgs(keys::intern("modulatorAttach"), owner);
        ctx.modulatorEdits.push_back(p);
      }
    } else {
      if (pcItem("Edit modulator\xE2\x80\xA6")) ctx.modulatorEdits.push_back(p);
      if (pcItem("Remove modulator")) wrote |= commands.fireArgs(keys::intern("modulatorRemove"), owner);
    }
  }

  if (bs.driven) {
    ImGui::Separator();
    if (const Property* bp = st.findProp(bindPath)) {
      if (pcItem("Edit range…")) ctx.pendingRangePath = bindPath;
      const bool notDefault =
          pcGate(*bp) ? bp->bindThreshold != 0.5f : (bp->bindMin != 0.f || bp->bindMax != 1.f);
      if (pcItem("Reset range", nullptr, false, notDefault)) {
        tree.setBindRange(bindPath, 0.f, 1.f);
        tree.setBindThreshold(bindPath, 0.5f);
        wrote = true;
      }
    }
    ImGui::Separator();
    bool modulated = false;
    for (const BindEntry& e : bs.entries) {
      if (modKind && e.bindClass == modClass) {
        modulated = true;  // removed with "Remove modulator"
        continue;
      }
      const std::string item = "Release " + bindclasses::name(e.bindClass);
      if (pcItem(item.c_str())) wrote |= tree.unbind(bindPath, e.bindClass);
    }
    const Property* bp = st.findProp(bindPath);
    if (!modulated) {
      if (bp && bp->type == PropType::Trigger) {
        if (pcItem("Release all")) wrote |= tree.unbindAll(bindPath);
      } else if (pcItem("Release all (keep current)")) {
        tree.setFloat(p, bs.value);
        wrote |= tree.unbindAll(bindPath);
      }
    }
  }

  // The protocol maps that drive the control: each opens its mapping.
  if (const Property* bp = st.findProp(bindPath)) {
    bool first = true;
    const std::vector<ProtocolBadge>& protocols = protocolTable();
    for (std::size_t i = 0; i < protocols.size(); ++i) {
      const ProtocolBadge& b = protocols[i];
      if (b.bindClass < 0 || b.bindClass >= kBindSlots) continue;
      const PathId source = bp->binds[static_cast<std::size_t>(b.bindClass)];
      const std::string mapId = source ? mapIdOfSource(source, keys::intern(b.name)) : std::string();
      if (mapId.empty() || !st.findNode(protocolMapPath(b.name, mapId))) continue;
      if (first) ImGui::Separator();
      first = false;
      char text[192];
      std::snprintf(text, sizeof text, "%s Mapping (%.64s)\xE2\x80\xA6", b.label.c_str(),
                    bindSourceName(source, ctx.frame.entities).c_str());
      ImGui::PushID(static_cast<int>(i));
      if (pcItem(text) && ctx.frame.openMapping) ctx.frame.openMapping(static_cast<int>(i) + 1, mapId);
      ImGui::PopID();
    }
  }
  return wrote;
}

bool paramSlider(ControlCtx& ctx, UiTree& tree, const Path& p, const char* label, float vmin, float vmax,
                 const char* format, int sliderFlags, float width, bool* changed, bool chips,
                 const DriveOverride* override) {
  const BindState& bs = bindStateFor(ctx, tree, p);
  BindState overridden;
  if (override) overridden = withDriveOverride(bs, *override);
  const BindState& shown = override ? overridden : bs;
  const Property* prop = tree.tree().findProp(p);

  auto contextMenu = [&]() {
    bool wrote = false;
    if (beginItemMenu(label)) {
      wrote = controlMenu(ctx, tree, p, bs);
      ImGui::EndPopup();
    }
    return wrote;
  };

  if (bs.driven && !override) {
    // The strip edits the bind range; its result never counts as a value edit.
    allowOverlay(ctx);
    ctx.reserveHandle(ImVec2(width, 0.f), false);
    bindRangeStrip(ctx, tree, p, label, shown, ImVec2(width, 0.f), format, nullptr, false);
    const PcItemRect item;
    mapOverlay(ctx, tree, p);
    if (contextMenu() && changed) *changed = true;
    ctx.menuHandle(label, item.min, item.max, item.hovered, item.active, false);
    if (chips) bindTooltip(ctx, shown);
    return false;
  }

  float value = override ? shown.value : (prop ? prop->fval : vmin);
  int flags = sliderFlags | ImGuiSliderFlags_AlwaysClamp;
  if (prop && prop->type == PropType::Float && prop->scale == 1) flags |= ImGuiSliderFlags_Logarithmic;
  if (width != 0.f) ImGui::SetNextItemWidth(width);
  beginDrivenStyle(shown);
  allowOverlay(ctx);
  ctx.reserveHandle(ImVec2(width, 0.f), false);
  const bool moved = ImGui::SliderFloat(label, &value, vmin, vmax, format, flags);
  const PcItemRect item;
  const std::optional<float> def = override ? std::nullopt : ctx.defaultFor(p);
  bool holding = false;
  const bool reset = ctx.resetGesture(ImGui::GetItemID(), def.has_value(), &holding);
  bool wrote = false;
  if (moved && !override && !holding) wrote |= tree.setFloat(p, value);
  const bool completed = ImGui::IsItemDeactivatedAfterEdit() && !override && !holding;
  if (reset && def) {
    wrote |= tree.setFloat(p, std::clamp(*def, std::min(vmin, vmax), std::max(vmin, vmax)));
    if (changed) *changed = true;
  }
  endDrivenStyle(shown);
  if (override && override->label && *override->label) {
    const ImVec2 a = ImGui::GetItemRectMin(), b = ImGui::GetItemRectMax();
    const float s = scale();
    const float lw = ImGui::CalcTextSize(override->label).x;
    const ImVec2 boxMin(a.x + pcPx(3), a.y + pcPx(3));
    const ImVec2 boxMax(std::min(b.x - pcPx(3), boxMin.x + lw + 2.f * (3.f * s)), b.y - pcPx(3));
    ImDrawList* dl = ImGui::GetWindowDrawList();
    dl->AddRectFilled(boxMin, boxMax, 0xFFE7E4E4u, 2.f * s);
    dl->PushClipRect(boxMin, boxMax, true);
    dl->AddText(ImVec2(boxMin.x + 3.f * s, (a.y + b.y - ImGui::GetFontSize()) * 0.5f), 0xFF171414u, override->label);
    dl->PopClipRect();
    if (override->detail && ImGui::IsItemHovered()) ImGui::SetTooltip("%s", override->detail);
  }
  mapOverlay(ctx, tree, p);
  if (contextMenu() && changed) *changed = true;
  ctx.menuHandle(label, item.min, item.max, item.hovered, item.active, false);
  if (chips) bindTooltip(ctx, shown);

  ImGui::PushID(label);
  if (!ctx.pendingMenuPath.empty() && ctx.pendingMenuPath == p) {
    ImGui::OpenPopup("##vp");
    ctx.pendingMenuPath.clear();
  }
  if (const std::optional<float> v =
          setValuePopup(ctx, "##vp", prop ? prop->fval : vmin, vmin, vmax, format, true, def ? &*def : nullptr)) {
    wrote |= tree.setFloat(p, *v);
    if (changed) *changed = true;
  }
  ImGui::PopID();
  if (completed && changed) *changed = true;
  return wrote;
}

bool paramFader(ControlCtx& ctx, UiTree& tree, const Path& p, const char* label, float vmin, float vmax,
                const char* format, int wrap, float size, bool* changed, bool chips, const char* caption,
                const DriveOverride* override) {
  const BindState& bs = bindStateFor(ctx, tree, p);
  BindState overridden;
  if (override) overridden = withDriveOverride(bs, *override);
  const BindState& shown = override ? overridden : bs;
  const Property* prop = bs.own;
  ImGuiWindow* window = ImGui::GetCurrentWindow();
  if (!prop || window->SkipItems) return false;
  if (!format || !*format) format = "%.2f";
  const float s = scale();
  const float d = std::max(14.f * s, size > 0.f ? size : ImGui::GetFrameHeight());
  const ImGuiID id = window->GetID(label);
  const ImVec2 pos = window->DC.CursorPos;
  const ImRect bb(pos, ImVec2(pos.x + d, pos.y + d));
  allowOverlay(ctx);
  ctx.reserveHandle(ImVec2(d, d), false);
  ImGui::ItemSize(bb);
  if (!ImGui::ItemAdd(bb, id)) {
    releaseHeldInput(ctx);
    return false;
  }
  bool hovered = false, held = false;
  ImGui::ButtonBehavior(bb, id, &hovered, &held);
  const bool active = ImGui::IsItemActive();
  const float start = prop->fval;
  const std::optional<float> def = shown.driven ? std::nullopt : ctx.defaultFor(p);
  bool holding = false;
  const bool reset = ctx.resetGesture(id, def.has_value(), &holding);
  bool wrote = false;
  if (ImGui::IsItemActivated() && !shown.driven && !ctrlHeld()) {
    ctx.knobDragId = id;
    ctx.knobDragPos = pcToUnit(*prop, start);
    ctx.knobDragWrote = false;
  }
  if (active && ctx.knobDragId == id && !shown.driven && !ctrlHeld() && !holding) {
    float delta = -ImGui::GetIO().MouseDelta.y / (200.f * s);
    if (ImGui::GetIO().KeyShift) delta *= 0.1f;
    if (delta != 0.f) {
      float u = ctx.knobDragPos + delta;
      u = wrap ? u - std::floor(u) : std::clamp(u, 0.f, 1.f);
      ctx.knobDragPos = u;
      const float v = pcFromUnit(*prop, u);
      if (v != prop->fval && tree.setFloat(p, v)) {
        wrote = true;
        ctx.knobDragWrote = true;
      }
    }
  }
  if (ImGui::IsItemDeactivated() && ctx.knobDragId == id) {
    ctx.knobDragId = 0;
    if (ctx.knobDragWrote && changed) *changed = true;
  }
  const bool ctrlClick = !shown.driven && ctrlClickEdit();
  if (reset && def) {
    if (*def != prop->fval) wrote |= tree.setFloat(p, *def);
    if (changed) *changed = true;
  }
  // Drawing: a 270-degree sweep from lower left over the top, or a full turn from the top when wrapping.
  ImDrawList* dl = window->DrawList;
  const ImVec2 c((bb.Min.x + bb.Max.x) * 0.5f, (bb.Min.y + bb.Max.y) * 0.5f);
  const float R = d * 0.5f - pcPx(1);
  const float shownValue = (shown.hasValue || shown.broken) ? shown.value : prop->fval;
  float u = pcToUnit(*prop, shownValue);
  u = wrap ? u - std::floor(u) : std::clamp(u, 0.f, 1.f);
  const float pi = 3.14159265f;
  const auto angle = [&](float x) { return wrap ? 2.f * pi * x - pi / 2.f : 1.5f * pi * x + 3.f * pi / 4.f; };
  dl->AddCircleFilled(c, R, kStripBack);
  if (shown.driven) dl->AddCircleFilled(c, R, kStripShade);
  const float R2 = R - pcPx(2.5f);
  dl->PathArcTo(c, R2, wrap ? -pi / 2.f : angle(0.f), wrap ? 1.5f * pi : angle(1.f), 32);
  dl->PathStroke(0x467A7171u, 0, pcPx(2));
  const std::uint32_t valueColor = shown.driven ? pcAlpha(shown.color, 0xCD) : 0x96F5F4F4u;
  if (!wrap && u > 0.0001f) {
    dl->PathArcTo(c, R2, angle(0.f), angle(u), 32);
    dl->PathStroke(valueColor, 0, pcPx(2.5f));
  }
  // The bind range, read where the binds sit: the twin's when bound through it.
  const Property* rangeProp = prop;
  if (shown.viaAddress)
    if (const Property* at = tree.tree().findProp(shown.path)) rangeProp = at;
  if (!override && shown.driven && !shown.hard && prop->type != PropType::Bool &&
      (rangeProp->bindMin > 0.f || rangeProp->bindMax < 1.f)) {
    dl->PathArcTo(c, R2, angle(rangeProp->bindMin), angle(rangeProp->bindMax), 32);
    dl->PathStroke(pcAlpha(shown.color, 0x82), 0, pcPx(4));
  }
  const float a = angle(u);
  dl->AddLine(ImVec2(c.x + std::cos(a) * 0.35f * R, c.y + std::sin(a) * 0.35f * R),
              ImVec2(c.x + std::cos(a) * (R - pcPx(3)), c.y + std::sin(a) * (R - pcPx(3))), valueColor, pcPx(2));
  if (caption && *caption) {
    const ImVec2 ts = ImGui::CalcTextSize(caption);
    dl->AddText(ImVec2(c.x - ts.x * 0.5f, c.y - ts.y * 0.5f), 0x967A7171u, caption);
  }
  if (shown.driven) dl->AddCircle(c, R, shown.color, 0, pcPx(2));
  ImGui::PushID(label);
  const bool popupOpen = ImGui::IsPopupOpen("##vp") || ImGui::IsPopupOpen("##rp");
  ImGui::PopID();
  if ((hovered || active) && !overlayActive(ctx) && !popupOpen) {
    const std::string tip = faderTooltip(pcFormat(format, shownValue), shown, rangeProp, override);
    ImGui::SetTooltip("%s", tip.c_str());
  }
  const PcItemRect item;
  mapOverlay(ctx, tree, p);
  if (beginItemMenu(label)) {
    if (controlMenu(ctx, tree, p, bs) && changed) *changed = true;
    ImGui::EndPopup();
  }
  ctx.menuHandle(label, item.min, item.max, item.hovered, item.active, false);
  if (chips) bindTooltip(ctx, shown);
  ImGui::PushID(label);
  if ((override && !bs.driven) || shown.hard) {
    // Driven from outside the tree, or locked: nothing to edit here.
  } else if (shown.driven) {
    // Driven: the double-click and the menu's "Edit range…" open the range, never the value.
    const Path& bindPath = pcBindPath(p, bs);
    const bool requested = !ctx.pendingRangePath.empty() && ctx.pendingRangePath == bindPath;
    if (requested) ctx.pendingRangePath.clear();
    if (requested || (hovered && ImGui::IsMouseDoubleClicked(ImGuiMouseButton_Left))) ImGui::OpenPopup("##rp");
    if (rangePopup(ctx, tree, bindPath, format) && changed) *changed = true;
  } else {
    if (ctrlClick || (!ctx.pendingMenuPath.empty() && ctx.pendingMenuPath == p)) {
      ImGui::OpenPopup("##vp");
      if (!ctrlClick) ctx.pendingMenuPath.clear();
    }
    if (std::optional<float> v =
            setValuePopup(ctx, "##vp", start, vmin, vmax, format, !wrap, def ? &*def : nullptr)) {
      float x = *v;
      if (wrap && vmax > vmin) x -= std::floor((x - vmin) / (vmax - vmin)) * (vmax - vmin);
      wrote |= tree.setFloat(p, x);
      if (changed) *changed = true;
    }
  }
  ImGui::PopID();
  return wrote;
}

std::string faderTooltip(const std::string& text, const BindState& shown, const Property* rangeProp,
                         const DriveOverride* override) {
  char buf[512];
  if (override) {
    const char* detail = override->detail;
    std::snprintf(buf, sizeof buf, "%s  (%s%s%s)", text.c_str(),
                  override->label && *override->label ? override->label : "driven", detail ? " \xE2\x80\x94 " : "",
                  detail ? detail : "");
  } else if (shown.hard) {
    std::snprintf(buf, sizeof buf, "%s  (hard-bound to %s \xE2\x80\x94 locked)", text.c_str(),
                  pcPathText(shown.source).c_str());
  } else if (shown.driven) {
    const float lo = rangeProp ? rangeProp->bindMin : 0.f, hi = rangeProp ? rangeProp->bindMax : 1.f;
    std::snprintf(buf, sizeof buf, "%s  (range %.0f%% \xE2\x86\x92 %.0f%%)", text.c_str(), lo * 100.f, hi * 100.f);
  } else {
    return text;
  }
  return buf;
}

bool paramDrag(ControlCtx& ctx, UiTree& tree, const Path& p, const char* label, float vmin, float vmax,
               const char* format, ImVec2 size, bool vertical, bool* changed) {
  const BindState& bs = bindStateFor(ctx, tree, p);
  const Property* prop = bs.own;
  const float w = size.x > 0.f ? size.x : ImGui::CalcItemWidth();
  const float h = size.y > 0.f ? size.y : ImGui::GetFrameHeight();
  const auto contextMenu = [&]() {
    bool wrote = false;
    if (beginItemMenu(label)) {
      wrote = controlMenu(ctx, tree, p, bs);
      ImGui::EndPopup();
    }
    return wrote;
  };
  if (bs.driven) {
    allowOverlay(ctx);
    ctx.reserveHandle(ImVec2(w, h), vertical);
    bindRangeStrip(ctx, tree, p, label, bs, ImVec2(w, h), format, nullptr, vertical);
    const PcItemRect item;
    mapOverlay(ctx, tree, p);
    if (contextMenu() && changed) *changed = true;
    ctx.menuHandle(label, item.min, item.max, item.hovered, item.active, vertical);
    return false;
  }
  float value = prop ? prop->fval : vmin;
  int flags = ImGuiSliderFlags_AlwaysClamp;
  if (prop && prop->type == PropType::Float && prop->scale == 1) flags |= ImGuiSliderFlags_Logarithmic;
  const char* shownFormat = format ? format : "";
  beginDrivenStyle(bs);
  allowOverlay(ctx);
  ctx.reserveHandle(ImVec2(w, h), vertical);
  bool moved = false;
  bool ctrlClick = false;
  if (vertical) {
    moved = ImGui::VSliderFloat(label, ImVec2(w, h), &value, vmin, vmax, shownFormat, flags);
    // Ctrl+Click types a value in; an upright slider has no text entry of its own.
    if (ImGui::GetIO().KeyCtrl) moved = false;
    ctrlClick = ctrlClickEdit();
  } else {
    const ImGuiStyle& style = ImGui::GetStyle();
    ImGui::PushStyleVar(ImGuiStyleVar_FramePadding,
                        ImVec2(style.FramePadding.x, std::max(0.f, (h - ImGui::GetFontSize()) * 0.5f)));
    ImGui::SetNextItemWidth(w);
    moved = ImGui::SliderFloat(label, &value, vmin, vmax, shownFormat, flags);
    ImGui::PopStyleVar();
  }
  const PcItemRect item;
  const std::optional<float> def = ctx.defaultFor(p);
  bool holding = false;
  const bool reset = ctx.resetGesture(ImGui::GetItemID(), def.has_value(), &holding);
  bool wrote = false;
  if (moved && !holding) wrote |= tree.setFloat(p, value);
  const bool completed = ImGui::IsItemDeactivatedAfterEdit() && !holding;
  if (reset && def) {
    wrote |= tree.setFloat(p, std::clamp(*def, std::min(vmin, vmax), std::max(vmin, vmax)));
    if (changed) *changed = true;
  }
  endDrivenStyle(bs);
  mapOverlay(ctx, tree, p);
  if (contextMenu() && changed) *changed = true;
  ctx.menuHandle(label, item.min, item.max, item.hovered, item.active, vertical);
  ImGui::PushID(label);
  if ((!ctx.pendingMenuPath.empty() && ctx.pendingMenuPath == p) || ctrlClick) {
    ImGui::OpenPopup("##vp");
    if (ctx.pendingMenuPath == p) ctx.pendingMenuPath.clear();
  }
  if (const std::optional<float> v = setValuePopup(ctx, "##vp", prop ? prop->fval : vmin, vmin, vmax,
                                                   format && *format ? format : "%.3f", true, def ? &*def : nullptr)) {
    wrote |= tree.setFloat(p, *v);
    if (changed) *changed = true;
  }
  ImGui::PopID();
  if (completed && changed) *changed = true;
  return wrote;
}

std::string bindChipTooltip(const BindEntry& e, bool modulator) {
  char text[512];
  const std::string& source = PathId::text(e.source);
  const std::string cls = bindclasses::name(e.bindClass);
  if (e.missing)
    std::snprintf(text, sizeof text, "Broken %s bind \xE2\x80\x94 source '%s' not found; stored value in use", cls.c_str(),
                  source.c_str());
  else if (e.pastCount)
    std::snprintf(text, sizeof text,
                  "%s is past the RhythmBox's channel count \xE2\x80\x94 holding its last value. Grow the rack (+) to "
                  "bring it back.",
                  e.name.c_str());
  else if (modulator)
    std::snprintf(text, sizeof text, "Modulator \xE2\x80\x94 click to edit it, right-click the control to remove it");
  else if (e.bindClass == BindClass::Hard)
    std::snprintf(text, sizeof text, "Hard bind (%s) \xE2\x80\x94 locked; nothing else can drive this", source.c_str());
  else if (!e.ownerName.empty())
    std::snprintf(text, sizeof text, "%s%s bind (%s \xE2\x80\x94 %s) \xE2\x80\x94 right-click the control to release",
                  e.active ? "Driving " : "Idle ", cls.c_str(), e.ownerName.c_str(), source.c_str());
  else
    std::snprintf(text, sizeof text, "%s%s bind (%s) \xE2\x80\x94 right-click the control to release",
                  e.active ? "Driving " : "Idle ", cls.c_str(), source.c_str());
  return text;
}

void bindTooltip(ControlCtx& ctx, const BindState& bs) {
  if (!bs.driven) return;
  for (const BindEntry& e : bs.entries) {
    ImGui::SameLine();
    ImGui::PushID(int(e.source.value));
    const std::uint32_t color = e.active || e.pastCount ? e.color : (e.color & 0x00FFFFFFu) | (0x6Eu << 24);
    ImGui::PushStyleColor(ImGuiCol_Button, color);
    ImGui::PushStyleColor(ImGuiCol_ButtonHovered, color);
    ImGui::PushStyleColor(ImGuiCol_ButtonActive, color);
    ImGui::PushStyleColor(ImGuiCol_Text, e.pastCount ? 0xFFAAA1A1u : e.active ? 0xFF171414u : 0xFFF5F4F4u);
    const bool clicked = ImGui::SmallButton(e.name.c_str());
    ImGui::PopStyleColor(4);
    if (probing()) probe("chip/" + e.name);
    const bool hovered = ImGui::IsItemHovered();
    const bool modulator = bindclasses::entityName(e.bindClass) == "modulators";
    if (modulator) {
      if (clicked) ctx.modulatorEdits.push_back(bs.path);
    }
    std::string target;
    if (!modulator && (clicked || hovered)) {
      // A waiting pick takes every click; map mode or an aimed mapping lets Space through.
      const bool assigning =
          (ctx.frame.mapMode && *ctx.frame.mapMode) || (ctx.frame.aim && !ctx.frame.aim->mapId.empty());
      if (!ctx.pickMode && (!assigning || ImGui::IsKeyDown(ImGui::GetKeyIndex(ImGuiKey_Space)))) {
        const ProtocolBadge* protocol = protocolOfSource(e.source);
        const std::string mapId = protocol ? mapIdForClass(protocol->bindClass, e.source) : std::string();
        if (protocol && !mapId.empty() && ctx.frame.openMapping) {
          target = "its mapping";
          if (clicked) ctx.frame.openMapping(protocolNumber(protocol->name), mapId);
        } else if (ctx.frame.sourceWindow) {
          target = ctx.frame.sourceWindow(e.source, e.bindClass, clicked);
        }
      }
    }
    if (hovered) {
      const std::string text = bindChipTooltip(e, modulator);
      if (target.empty()) ImGui::SetTooltip("%s", text.c_str());
      else ImGui::SetTooltip("%s\nClick to show %s.", text.c_str(), target.c_str());
    }
    ImGui::PopID();
  }
}

}  // namespace ovrak::ui

namespace ovrak::ui {

bool rhythmDriveGrid(ControlCtx& ctx, UiTree& tree, const Path& p, bool enabled, float width) {
  const StateTree& st = tree.tree();
  static const KeyId rhythmbox = keys::intern("rhythmbox"), ch = keys::intern("ch"), out = keys::intern("out");
  static const Path channelsNode{Seg(rhythmbox), Seg(ch)};
  const StateNode* channels = st.findNode(channelsNode);
  if (!channels || channels->children.empty()) return false;
  const int n = rhythmChannelCount(st);
  const Property* prop = st.findProp(p);
  if (prop && prop->binds[static_cast<std::size_t>(BindClass::Hard)]) enabled = false;
  static const PathId channelsPath = PathId::fromText("rhythmbox/ch");
  const BindClass k = bindclasses::forPath(channelsPath);
  int bound = -1;
  if (prop)
    if (const PathId s = prop->binds[static_cast<std::size_t>(k)]; s) bound = rhythmChannelOf(s);
  const int nodes = int(channels->children.size());
  int buttons = std::min(n, 16);
  const bool extra = bound >= n && bound < nodes;
  const int count = buttons + (extra ? 1 : 0);
  if (count == 0) return false;
  const float s = scale();
  const float spacing = count > 8 ? 1.f : std::max(1.f, std::trunc(2.f * s));
  const float w = std::max((width - float(count - 1) * spacing) / float(count), 4.f * s);
  const float h = std::max(0.8f * ImGui::GetFontSize(), 10.f * s);
  bool acted = false;
  ImGui::PushID("##rgrid");
  ImGui::PushStyleVar(ImGuiStyleVar_ItemSpacing, ImVec2(spacing, ImGui::GetStyle().ItemSpacing.y));
  ImGui::BeginDisabled(!enabled);
  char name[64];
  for (int i = 0; i < count; ++i) {
    const int c = i < buttons ? i : bound;
    if (i) ImGui::SameLine();
    ImGui::PushID(c);
    // Sources by channel key, made once: the grid draws every frame.
    static std::array<std::pair<KeyId, PathId>, 64> sources{};
    const KeyId key = channels->children[std::size_t(c)].first;
    PathId source;
    if (c < 64 && sources[std::size_t(c)].first == key && sources[std::size_t(c)].second) {
      source = sources[std::size_t(c)].second;
    } else {
      const Path sourcePath{Seg(rhythmbox), Seg(ch), Seg(key), Seg(out)};
      source = PathId::of(sourcePath);
      if (c < 64) sources[std::size_t(c)] = {key, source};
    }
    const bool active = enabled && bound == c;
    std::uint32_t f = signalColor(c);
    if (c >= n) f = (f & 0x00FFFFFFu) | (0x5Au << 24);
    const std::uint32_t rgb = f & 0x00FFFFFFu;
    ImGui::PushStyleColor(ImGuiCol_Button, active ? f : rgb | (0x34u << 24));
    ImGui::PushStyleColor(ImGuiCol_ButtonHovered, rgb | ((active ? 0xFFu : 0x78u) << 24));
    ImGui::PushStyleColor(ImGuiCol_ButtonActive, f);
    if (ImGui::Button("##ch", ImVec2(w, h))) {
      if (active) {
        const BindState& bs = bindStateFor(ctx, tree, p);
        if (bs.hasValue) tree.setFloat(p, bs.value);
        tree.unbind(p, k);
      } else {
        tree.bindAs(p, source, k);
      }
      acted = true;
    }
    ImGui::PopStyleColor(3);
    if (probing()) probe("rgrid/" + std::to_string(c));
    if (enabled && ImGui::IsItemHovered()) {
      std::snprintf(name, sizeof name, "R%02d", c + 1);
      if (c >= n)
        ImGui::SetTooltip("%s drives this but is past the RhythmBox's channel count \xE2\x80\x94 holding its last "
                          "value. Click to release.",
                          name);
      else if (active)
        ImGui::SetTooltip("%s drives this \xE2\x80\x94 click to release (keeps the current value)", name);
      else
        ImGui::SetTooltip("Drive this with %s", name);
    }
    ImGui::PopID();
  }
  ImGui::EndDisabled();
  ImGui::PopStyleVar();
  ImGui::PopID();
  return acted;
}

void ControlCtx::openMenuIfRequested(std::optional<float>& result, const Path& p, bool openNow, const char* popupId,
                                     const SetValueSpec& spec) {
  if (!pendingMenuPath.empty() && pendingMenuPath == p) {
    pendingMenuPath.clear();
    ImGui::OpenPopup(popupId);
  } else if (openNow) {
    ImGui::OpenPopup(popupId);
  }
  result = setValuePopup(*this, popupId, spec.current, spec.min, spec.max, spec.format, spec.clamp,
                         spec.defaultValue, spec.describe);
}

}  // namespace ovrak::ui
