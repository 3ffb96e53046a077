#include "ovrak/ui/ControlCtx.h"

#include <imgui.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "ovrak/KeyCatalog.h"
#include "ovrak/StateTree.h"
#include "ovrak/UiTree.h"
#include "ovrak/ui/MapMode.h"
#include "ovrak/ui/Theme.h"

namespace ovrak::ui {
namespace {

constexpr double kFlashSeconds = 0.2;

bool ctlAnyBind(const Property& p) {
  return std::any_of(p.binds.begin(), p.binds.end(), [](PathId s) { return bool(s); });
}

// Leading digits as strtol reads them; -1 when the text does not start with a number.
int ctlNumberOf(KeyId key) {
  const std::string& text = keys::nameOf(key);
  const char* begin = text.c_str();
  char* end = nullptr;
  const long n = std::strtol(begin, &end, 10);
  if (end == begin || n < INT32_MIN || n > INT32_MAX) return -1;
  return static_cast<int>(n);
}

std::string ctlTwoDigits(const char* prefix, int n) {
  char buf[32];
  std::snprintf(buf, sizeof buf, "%s%02d", prefix, n);
  return buf;
}

const Property* ctlTextProp(const StateTree& tree, PathView parent) {
  Path p(parent.begin(), parent.end());
  p.push_back(keys::name());
  const Property* prop = tree.findProp(p);
  return prop && prop->type == PropType::Text ? prop : nullptr;
}

}  // namespace

bool sourceUsable(const StateTree& tree, int cls, PathId source) {
  const Property* p = tree.findProp(PathId::entry(source).segs);
  if (!p) return false;
  if (cls == static_cast<int>(BindClass::Value) || cls == static_cast<int>(BindClass::Hard))
    return p->type != PropType::Text;
  return p->signal;
}

std::uint32_t pathHash(PathView path) {
  std::uint32_t h = 0x811C9DC5u;
  for (Seg s : path) {
    h ^= s.key;
    h *= 16777619u;
  }
  return h;
}

std::uint32_t towardWhite(std::uint32_t color, float f) {
  std::uint32_t out = color & 0xFF000000u;
  for (int shift = 0; shift < 24; shift += 8) {
    const float c = static_cast<float>((color >> shift) & 0xFFu) / 255.f;
    const float v = std::clamp(c + (1.f - c) * f, 0.f, 1.f);
    out |= static_cast<std::uint32_t>(std::lround(v * 255.f)) << shift;
  }
  return out;
}

int rhythmChannelOf(PathId source) {
  const Path& s = PathId::entry(source).segs;
  if (s.size() != 4 || s[0] != keys::rhythmbox() || s[1] != keys::ch() || s[3] != keys::out()) return -1;
  return ctlNumberOf(s[2].key);
}

int modulatorSlotOf(PathId source) {
  const Path& s = PathId::entry(source).segs;
  if (s.size() != 4 || s[0] != keys::modulators() || s[1] != keys::slots() || s[3] != keys::out()) return -1;
  return ctlNumberOf(s[2].key);
}

int macroIndexOf(PathId source) {
  const Path& s = PathId::entry(source).segs;
  const std::size_t n = s.size();
  if (n < 3 || s[n - 3] != keys::macros() || s[n - 1] != keys::out()) return -1;
  return ctlNumberOf(s[n - 2].key);
}

std::string mapIdOfSource(PathId source, KeyId protocolKey) {
  const Path& s = PathId::entry(source).segs;
  if (s.size() != 5 || s[0] != keys::protocols() || s[1].key != protocolKey || s[2] != keys::maps() ||
      s[4] != keys::out())
    return {};
  return keys::nameOf(s[3].key);
}

int rhythmChannelCount(const StateTree& tree) {
  const StateNode* rack = tree.findNode(Path{keys::rhythmbox()});
  if (!rack) return 0;
  const StateNode* ch = tree.findNode(Path{keys::rhythmbox(), keys::ch()});
  const int m = ch ? static_cast<int>(ch->children.size()) : 0;
  if (const Property* count = tree.findProp(Path{keys::rhythmbox(), keys::count()}))
    return std::clamp(static_cast<int>(std::lround(count->fval)), 0, m);
  return m;
}

std::uint32_t bindColor(PathId source) {
  const int c = rhythmChannelOf(source);
  if (c >= 0) return signalColor(c);
  if (const ProtocolBadge* b = protocolOfSource(source))
    if (!mapIdOfSource(source, keys::intern(b->name)).empty()) return b->color;
  if (modulatorSlotOf(source) >= 0) return 0xFFC8DC50u;
  return 0xFFFFBE78u;
}

std::string bindSourceName(PathId source, const EntityRegistry* /*entities*/) {
  if (modulatorSlotOf(source) >= 0) return "Mod";
  if (const int c = rhythmChannelOf(source); c >= 0) return ctlTwoDigits("R", c + 1);
  if (const ProtocolBadge* b = protocolOfSource(source)) {
    const std::string id = mapIdOfSource(source, keys::intern(b->name));
    if (!id.empty()) return b->tag + (id.size() > 1 ? id.substr(1) : id);
  }
  if (const int m = macroIndexOf(source); m >= 0) return "\xC2\xB5" + std::to_string(m + 1);
  const Path& s = PathId::entry(source).segs;
  if (s.empty()) return PathId::text(source);
  return keys::nameOf(s.back().key);
}

std::string sourceOwnerName(const StateTree& tree, PathId source) {
  const Path& s = PathId::entry(source).segs;
  const std::size_t n = s.size();
  if (n < 2) return {};
  if (const Property* p = ctlTextProp(tree, PathView(s).first(n - 1))) return p->sval;
  if (n >= 3) {
    const std::string& k = keys::nameOf(s[n - 2].key);
    const bool named = !k.empty() && std::any_of(k.begin(), k.end(), [](char c) { return c < '0' || c > '9'; });
    if (named)
      if (const Property* p = ctlTextProp(tree, PathView(s).first(n - 2))) return p->sval;
  }
  return {};
}

std::vector<ControlAddress> ControlCtx::controlAddresses(const Path& p, bool withLabels) const {
  std::vector<ControlAddress> out;
  if (frame.addresses) out = frame.addresses(p, withLabels);
  if (out.empty()) out.push_back(ControlAddress{p, {}, false});
  return out;
}

std::optional<float> ControlCtx::defaultFor(const Path& p) const {
  if (!frame.defaultValue) return std::nullopt;
  return frame.defaultValue(p);
}

bool ControlCtx::resetGesture(std::uint32_t item, bool hasDefault, bool* holding) {
  if (item == 0) return false;
  const int frameNo = ImGui::GetFrameCount();
  if (item == resetArmedId && resetArmedFrame < frameNo - 1) resetArmedId = 0;
  const ImGuiIO& io = ImGui::GetIO();
  if (hasDefault && ImGui::IsItemActivated() && ImGui::IsMouseDoubleClicked(ImGuiMouseButton_Left) && !io.KeyCtrl)
    resetArmedId = item;
  if (item != resetArmedId) return false;
  resetArmedFrame = frameNo;
  if (io.MouseDragMaxDistanceSqr[0] >= io.MouseDragThreshold * io.MouseDragThreshold) {
    resetArmedId = 0;
    return false;
  }
  if (holding) *holding = true;
  if (io.MouseDown[0]) return false;
  resetArmedId = 0;
  return true;
}

float ValueFlash::update(std::uint32_t key, float v, double now, int frameNo) {
  auto [it, fresh] = records_.try_emplace(key);
  FlashEntry& r = it->second;
  if (fresh) r.key = key;
  if (fresh || (r.lastFrame != frameNo && r.lastFrame != frameNo - 1)) {
    r.peak = v;
  } else if (v > r.last) {
    const bool running = now - r.riseTime >= 0 && now - r.riseTime < kFlashSeconds;
    if (!(running && v <= r.peak)) r.riseTime = now;
    r.peak = std::max(v, r.peak);
  }
  r.last = v;
  r.lastFrame = frameNo;
  return strength(key, now);
}

float ValueFlash::strength(std::uint32_t key, double now) const {
  auto it = records_.find(key);
  if (it == records_.end()) return 0.f;
  const double age = now - it->second.riseTime;
  if (age < 0 || age >= kFlashSeconds) return 0.f;
  return static_cast<float>(1.0 - age / kFlashSeconds);
}

float ValueFlash::draw(UiTree& tree, PathView p) {
  const Property* prop = tree.tree().findProp(p);
  if (!prop) return 0.f;
  const float g = std::clamp(update(pathHash(p), prop->fval, ImGui::GetTime(), ImGui::GetFrameCount()), 0.f, 1.f);
  if (g > 0.f) {
    ImDrawList* dl = ImGui::GetWindowDrawList();
    const ImVec2 a = ImGui::GetItemRectMin(), b = ImGui::GetItemRectMax();
    const float r = ImGui::GetStyle().FrameRounding;
    dl->AddRectFilled(a, b, IM_COL32(120, 190, 255, static_cast<int>(150.f * g)), r);
    dl->AddRect(a, b, IM_COL32(120, 190, 255, static_cast<int>(255.f * std::sqrt(g))), r, 0,
                std::max(1.f, std::trunc(2.f * scale())));
  }
  return g;
}

BindState bindStateFor(ControlCtx& ctx, UiTree& ui, const Path& p) {
  BindState st;
  st.path = p;
  const StateTree& tree = ui.tree();
  const Property* prop = tree.findProp(p);
  if (!prop) return st;
  st.value = prop->fval;
  if (!ctlAnyBind(*prop)) {
    if (!ctx.frame.addresses) return st;
    const std::vector<ControlAddress> addrs = ctx.frame.addresses(p, false);
    const Property* bound = nullptr;
    for (std::size_t i = 1; i < addrs.size() && !bound; ++i) {
      const Property* other = tree.findProp(addrs[i].path);
      if (other && ctlAnyBind(*other)) {
        bound = other;
        st.viaAddress = true;
        st.path = addrs[i].path;
      }
    }
    if (!bound) return st;
    prop = bound;
  }
  st.driven = true;
  constexpr int kHardSlot = static_cast<int>(BindClass::Hard);
  st.hard = bool(prop->binds[kHardSlot]);

  BoundValue bv;
  if (ctx.frame.resolver) {
    bv = ctx.frame.resolver->resolve(tree, *prop);
  } else {
    bv.value = prop->fval;
  }
  st.value = bv.value;
  st.hasValue = bv.resolved;
  st.broken = !bv.resolved;

  const int channels = rhythmChannelCount(tree);
  for (int k = 0; k < kBindSlots; ++k) {
    const PathId source = prop->binds[k];
    if (!source || (st.hard && k != kHardSlot)) continue;
    BindEntry e;
    e.bindClass = static_cast<BindClass>(k);
    e.source = source;
    e.name = bindSourceName(source, ctx.frame.entities);
    e.ownerName = sourceOwnerName(tree, source);
    e.missing = !sourceUsable(tree, k, source);
    const int c = e.missing ? -1 : rhythmChannelOf(source);
    e.pastCount = c >= 0 && c >= channels;
    e.active = bv.winner && static_cast<int>(*bv.winner) == k;
    e.color = e.missing ? kBrokenBindColor : bindColor(source);
    if (e.pastCount) e.color = (e.color & 0x00FFFFFFu) | 0x46000000u;
    st.entries.push_back(std::move(e));
  }
  if (st.broken) {
    st.color = kBrokenBindColor;
    if (!st.entries.empty()) {
      st.label = st.entries.front().name;
      st.source = st.entries.front().source;
    }
  } else {
    for (const BindEntry& e : st.entries)
      if (e.active) {
        st.color = e.color;
        st.label = e.name;
        st.source = e.source;
        break;
      }
  }
  return st;
}

void collectSignals(const StateNode& node, PathId nodeId, std::vector<SignalChoice>& out) {
  for (const auto& [key, prop] : node.props) {
    if (!prop.signal) continue;
    const PathId id = PathId::child(nodeId, key);
    out.push_back(SignalChoice{id, bindSourceName(id, nullptr), bindColor(id)});
  }
  for (const auto& [key, child] : node.children) {
    if (Seg(key) == keys::presets() || Seg(key) == keys::modulators() || keys::nameOf(key) == "liveShelf") continue;
    collectSignals(child, PathId::child(nodeId, key), out);
  }
}

}  // namespace ovrak::ui
