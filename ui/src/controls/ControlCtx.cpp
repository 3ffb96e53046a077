#include "ovrak/ui/ControlCtx.h"

#include <imgui.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "ovrak/Entities.h"
#include "ovrak/KeyCatalog.h"
#include "ovrak/SignalNumbers.h"
#include "ovrak/persistence/SignalLabels.h"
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

const Property* ctlTextProp(const StateTree& tree, PathView parent) {
  const StateNode* node = tree.findNode(parent);
  const Property* prop = node ? node->prop(keys::name().key) : nullptr;
  return prop && prop->type == PropType::Text ? prop : nullptr;
}

// The owner's name text, or null (sourceOwnerName without the copy).
const std::string* ctlOwnerText(const StateTree& tree, PathId source) {
  const Path& s = PathId::entry(source).segs;
  const std::size_t n = s.size();
  if (n < 2) return nullptr;
  if (const Property* p = ctlTextProp(tree, PathView(s).first(n - 1))) return &p->sval;
  if (n >= 3) {
    const std::string& k = keys::nameOf(s[n - 2].key);
    const bool named = !k.empty() && std::any_of(k.begin(), k.end(), [](char c) { return c < '0' || c > '9'; });
    if (named)
      if (const Property* p = ctlTextProp(tree, PathView(s).first(n - 2))) return &p->sval;
  }
  return nullptr;
}

// The map id key of protocols/<protocolKey>/maps/<id>/out, or null.
const std::string* ctlMapIdOf(PathId source, KeyId protocolKey) {
  const Path& s = PathId::entry(source).segs;
  if (s.size() != 5 || s[0] != keys::protocols() || s[1].key != protocolKey || s[2] != keys::maps() ||
      s[4] != keys::out())
    return nullptr;
  return &keys::nameOf(s[3].key);
}

// Bind slots kept before the map starts over (controls come and go with the tree).
constexpr std::size_t kCtlMaxBindSlots = 8192;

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
  const std::string* id = ctlMapIdOf(source, protocolKey);
  return id ? *id : std::string();
}

int rhythmChannelCount(const StateTree& tree) {
  const StateNode* rack = tree.root.child(keys::rhythmbox().key);
  if (!rack) return 0;
  const StateNode* ch = rack->child(keys::ch().key);
  const int m = ch ? static_cast<int>(ch->children.size()) : 0;
  if (const Property* count = rack->prop(keys::count().key))
    return std::clamp(static_cast<int>(std::lround(count->fval)), 0, m);
  return m;
}

std::uint32_t bindColor(PathId source) {
  const int c = rhythmChannelOf(source);
  if (c >= 0) return signalColor(c);
  if (const ProtocolBadge* b = protocolOfSource(source))
    if (const std::string* id = ctlMapIdOf(source, keys::intern(b->name)); id && !id->empty()) return b->color;
  if (modulatorSlotOf(source) >= 0) return 0xFFC8DC50u;
  return 0xFFFFBE78u;
}

void bindSourceNameInto(PathId source, std::string& out) {
  char buf[32];
  if (modulatorSlotOf(source) >= 0) {
    out.assign("Mod");
    return;
  }
  if (const int c = rhythmChannelOf(source); c >= 0) {
    std::snprintf(buf, sizeof buf, "R%02d", c + 1);
    out.assign(buf);
    return;
  }
  if (const ProtocolBadge* b = protocolOfSource(source)) {
    const std::string* id = ctlMapIdOf(source, keys::intern(b->name));
    if (id && !id->empty()) {
      out.assign(b->tag);
      out.append(std::string_view(*id).substr(id->size() > 1 ? 1 : 0));
      return;
    }
  }
  if (const int m = macroIndexOf(source); m >= 0) {
    std::snprintf(buf, sizeof buf, "\xC2\xB5%d", m + 1);
    out.assign(buf);
    return;
  }
  const Path& s = PathId::entry(source).segs;
  if (s.empty()) {
    out = PathId::text(source);
    return;
  }
  out.assign(keys::nameOf(s.back().key));
}

std::string entitySourceLabel(const EntityRegistry* entities, PathId source) {
  const Path& segs = PathId::entry(source).segs;
  if (!entities || segs.empty()) return {};
  const std::string& first = keys::nameOf(segs[0].key);
  for (const FeatureSpec& kind : entities->specs) {
    if (kind.prefix.empty() || kind.stateKey != first) continue;
    if (const int n = signals::numberOf(source); n > 0) return withNumber(kind.title, static_cast<unsigned>(n));
    return entities::pathLabel(kind.title, source, paths::parse(kind.stateKey).size() + (kind.listState ? 1 : 0));
  }
  return {};
}

std::string bindSourceName(PathId source, const EntityRegistry* entities) {
  std::string out;
  if (modulatorSlotOf(source) < 0 && entities) out = entitySourceLabel(entities, source);
  if (out.empty()) bindSourceNameInto(source, out);
  return out;
}

std::string sourceOwnerName(const StateTree& tree, PathId source) {
  const std::string* text = ctlOwnerText(tree, source);
  return text ? *text : std::string();
}

std::vector<ControlAddress> ControlCtx::controlAddresses(const Path& p, bool withLabels) const {
  std::vector<ControlAddress> out;
  if (frame.addresses) out = frame.addresses(p, withLabels);
  if (out.empty()) out.push_back(ControlAddress{p, {}, false});
  return out;
}

bool BindSlot::holds(const Path& p) const {
  if (depth == kDeep) return path == p;
  return depth == p.size() && std::equal(p.begin(), p.end(), keys.begin(), [](Seg s, KeyId k) { return s.key == k; });
}

void ControlCtx::trimBindSlots() {
  if (slotCount_ > kCtlMaxBindSlots) dropBindSlots();
  nextInOrder_ = 0;
}

void ControlCtx::dropBindSlots() {
  slotChunks_.clear();
  slotIndex_.clear();
  slotCount_ = 0;
  slotOrder_.clear();
  nextInOrder_ = 0;
  lastSlot_ = nullptr;
}

BindSlot& ControlCtx::bindSlot(const Path& p) {
  if (lastSlot_ && lastSlot_->holds(p)) return *lastSlot_;
  // Windows draw their controls in the same order frame after frame.
  if (nextInOrder_ < slotOrder_.size() && slotOrder_[nextInOrder_]->holds(p)) {
    lastSlot_ = slotOrder_[nextInOrder_++];
    return *lastSlot_;
  }
  const auto [at, fresh] = slotIndex_.try_emplace(pathHash(p), static_cast<std::uint32_t>(slotCount_));
  if (fresh) {
    if (slotCount_ == slotChunks_.size() * kSlotChunk) slotChunks_.push_back(std::make_unique<BindSlot[]>(kSlotChunk));
    ++slotCount_;
  }
  BindSlot& slot = slotChunks_[at->second / kSlotChunk][at->second % kSlotChunk];
  if (fresh || !slot.holds(p)) {
    if (p.size() <= BindSlot::kInlineDepth) {
      slot.depth = static_cast<std::uint8_t>(p.size());
      for (std::size_t i = 0; i < p.size(); ++i) slot.keys[i] = p[i].key;
      slot.path.clear();
    } else {
      slot.depth = BindSlot::kDeep;
      slot.path.assign(p.begin(), p.end());
    }
    slot.tree = nullptr;
    slot.settled = slot.missing = false;
    slot.trailLen = 0;
  }
  // An entry whose slot another path has taken since fails the path check above.
  if (nextInOrder_ < slotOrder_.size()) {
    slotOrder_[nextInOrder_++] = &slot;
  } else if (slotOrder_.size() < kCtlMaxBindSlots) {
    slotOrder_.push_back(&slot);
    ++nextInOrder_;
  }
  lastSlot_ = &slot;
  return slot;
}

namespace {

const std::vector<ControlAddress>& ctlSlotAddresses(ControlCtx& ctx, BindSlot& slot, const StateTree& tree,
                                                    const Path& p) {
  if (slot.tree == &tree && slot.version == tree.version && slot.resolver == ctx.frame.resolver) return slot.addrs;
  std::size_t n = 1;
  if (ctx.frame.addresses) {
    const std::vector<ControlAddress> fresh = ctx.frame.addresses(p, false);
    n = std::max<std::size_t>(fresh.size(), 1);
    slot.addrs.resize(n);
    for (std::size_t i = 1; i < fresh.size(); ++i) {
      slot.addrs[i].path.assign(fresh[i].path.begin(), fresh[i].path.end());
      slot.addrs[i].positionTwin = fresh[i].positionTwin;
    }
  }
  slot.addrs.resize(n);
  slot.addrs[0].path.assign(p.begin(), p.end());
  slot.addrs[0].positionTwin = false;
  slot.tree = &tree;
  slot.version = tree.version;
  slot.resolver = ctx.frame.resolver;
  return slot.addrs;
}

}  // namespace

const std::vector<ControlAddress>& ControlCtx::addressesOf(const StateTree& tree, const Path& p) {
  return ctlSlotAddresses(*this, bindSlot(p), tree, p);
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

namespace {

// The property at `p` by the tree's walk (first match by key at each step),
// recording the positions it took in the slot's trail when the path fits.
const Property* ctlWalkTrail(const StateTree& tree, const Path& p, BindSlot& slot) {
  slot.trailLen = 0;
  if (p.empty()) return nullptr;
  const bool keep = p.size() <= BindSlot::kInlineDepth;
  const StateNode* node = &tree.root;
  for (std::size_t i = 0; i + 1 < p.size(); ++i) {
    const auto& kids = node->children;
    std::size_t at = 0;
    while (at < kids.size() && kids[at].first != p[i].key) ++at;
    if (at == kids.size()) return nullptr;
    if (keep) slot.trail[i] = static_cast<std::uint32_t>(at);
    node = &kids[at].second;
  }
  const auto& props = node->props;
  std::size_t at = 0;
  while (at < props.size() && props[at].first != p.back().key) ++at;
  if (at == props.size()) return nullptr;
  if (keep) {
    slot.trail[p.size() - 1] = static_cast<std::uint32_t>(at);
    slot.trailLen = static_cast<std::uint8_t>(p.size());
  }
  return &props[at].second;
}

// The property along the slot's trail while every key on it still matches
// (the path's keys are the slot's own); else the walk again.
const Property* ctlFollowTrail(const StateTree& tree, const Path& p, BindSlot& slot) {
  const std::size_t n = slot.trailLen;
  if (n == 0 || n != p.size()) return ctlWalkTrail(tree, p, slot);
  const StateNode* node = &tree.root;
  for (std::size_t i = 0; i + 1 < n; ++i) {
    const std::uint32_t at = slot.trail[i];
    if (at >= node->children.size() || node->children[at].first != slot.keys[i]) return ctlWalkTrail(tree, p, slot);
    node = &node->children[at].second;
  }
  const std::uint32_t at = slot.trail[n - 1];
  if (at >= node->props.size() || node->props[at].first != slot.keys[n - 1]) return ctlWalkTrail(tree, p, slot);
  return &node->props[at].second;
}

// Most controls are bound nowhere: while nothing could have bound them (the
// same tree at the same version, resolver and addresses hook), only the
// property's own binds and value are looked at again.
// Moves when the tree is assigned over (and with bind edits).
std::uint64_t ctlTreeEdits(const StateTree& tree) { return tree.bindMark(BindClass::Value).classEdits; }

bool ctlSettledStamp(const ControlCtx& ctx, const BindSlot& slot, const StateTree& tree) {
  return slot.settled && slot.settledTree == &tree && slot.settledVersion == tree.version &&
         slot.settledResolver == ctx.frame.resolver && slot.settledHook == bool(ctx.frame.addresses);
}

const Property* ctlSettledProp(const ControlCtx& ctx, BindSlot& slot, const StateTree& tree, const Path& p) {
  if (slot.missing || !ctlSettledStamp(ctx, slot, tree)) return nullptr;
  const Property* own = ctlFollowTrail(tree, p, slot);
  return own && !ctlAnyBind(*own) ? own : nullptr;
}

const BindState& ctlRefill(ControlCtx& ctx, BindSlot& slot, const StateTree& tree, const Path& p) {
  BindState& st = slot.state;
  const bool hook = bool(ctx.frame.addresses);
  if (const Property* own = ctlSettledProp(ctx, slot, tree, p)) {
    st.value = own->fval;
    st.own = own;
    return st;
  }
  // Still missing: the state read then holds.
  if (slot.missing && ctlSettledStamp(ctx, slot, tree) && slot.missingEdits == ctlTreeEdits(tree)) return st;
  slot.settled = slot.missing = false;
  st.path.assign(p.begin(), p.end());
  st.viaAddress = st.driven = st.broken = st.hasValue = st.hard = false;
  st.value = 0.f;
  st.color = 0;
  st.label.clear();
  st.source = PathId{};
  const Property* prop = ctlWalkTrail(tree, p, slot);
  st.own = prop;
  const auto settle = [&] {
    st.entries.clear();
    slot.settled = true;
    slot.settledTree = &tree;
    slot.settledVersion = tree.version;
    slot.settledResolver = ctx.frame.resolver;
    slot.settledHook = hook;
  };
  if (!prop) {
    settle();
    slot.missing = true;
    slot.missingEdits = ctlTreeEdits(tree);
    return st;
  }
  st.value = prop->fval;
  if (!ctlAnyBind(*prop)) {
    if (!hook) {
      settle();
      return st;
    }
    const std::vector<ControlAddress>& addrs = ctlSlotAddresses(ctx, slot, tree, p);
    const Property* bound = nullptr;
    for (std::size_t i = 1; i < addrs.size(); ++i) {
      const Path& other = addrs[i].path;
      const Property* o = tree.findProp(other);
      if (o && ctlAnyBind(*o)) {
        bound = o;
        st.viaAddress = true;
        st.path.assign(other.begin(), other.end());
        break;
      }
    }
    if (!bound) {
      settle();
      return st;
    }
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
  std::size_t used = 0;
  for (int k = 0; k < kBindSlots; ++k) {
    const PathId source = prop->binds[k];
    if (!source || (st.hard && k != kHardSlot)) continue;
    // Entries are reused in place: their strings keep their buffers.
    BindEntry& e = used < st.entries.size() ? st.entries[used] : st.entries.emplace_back();
    ++used;
    // A source's name depends on the source alone: named again only when it changes.
    if (e.source != source || e.bindClass != static_cast<BindClass>(k) || e.name.empty()) {
      e.name.clear();
      if (ctx.frame.entities && modulatorSlotOf(source) < 0) e.name = entitySourceLabel(ctx.frame.entities, source);
      if (e.name.empty()) bindSourceNameInto(source, e.name);
    }
    e.bindClass = static_cast<BindClass>(k);
    e.source = source;
    if (const std::string* owner = ctlOwnerText(tree, source)) {
      e.ownerName.assign(*owner);
    } else {
      e.ownerName.clear();
    }
    e.missing = !sourceUsable(tree, k, source);
    const int c = e.missing ? -1 : rhythmChannelOf(source);
    e.pastCount = c >= 0 && c >= channels;
    e.active = bv.winner && static_cast<int>(*bv.winner) == k;
    e.color = e.missing ? kBrokenBindColor : bindColor(source);
    if (e.pastCount) e.color = (e.color & 0x00FFFFFFu) | 0x46000000u;
  }
  st.entries.resize(used);
  if (st.broken) {
    st.color = kBrokenBindColor;
    if (!st.entries.empty()) {
      st.label.assign(st.entries.front().name);
      st.source = st.entries.front().source;
    }
  } else {
    for (const BindEntry& e : st.entries)
      if (e.active) {
        st.color = e.color;
        st.label.assign(e.name);
        st.source = e.source;
        break;
      }
  }
  return st;
}

}  // namespace

namespace {

// One remembered lookup: who asked, and the child positions it took (then
// the property's position when it named one).
struct CtlTrailEntry {
  const void* key = nullptr;
  std::uint8_t size = 0;
  bool node = false;
  bool walked = false;  // `at` holds the positions to the answer
  std::array<std::uint32_t, 9> at{};
};

constexpr std::size_t kCtlTrailEntries = 2048;
constexpr std::size_t kCtlTrailDepth = 9;

CtlTrailEntry& ctlTrailEntry(const void* key, bool node) {
  thread_local std::array<CtlTrailEntry, kCtlTrailEntries> table{};
  auto h = reinterpret_cast<std::uintptr_t>(key);
  h ^= h >> 17;
  h *= 0x9E3779B97F4A7C15ull;
  h ^= node ? 0x5bd1e995u : 0u;
  return table[(h >> 40) % kCtlTrailEntries];
}

// The node at the first `nodes` segments of `p` and, when `prop`, the
// property after them; along `e` when it still holds, else by the walk
// (first match by key at each step), recording the positions into `e`.
template <bool Prop>
const void* ctlTrailFind(const StateTree& tree, PathView p, CtlTrailEntry& e, const void* key) {
  const std::size_t nodes = Prop ? p.size() - 1 : p.size();
  const auto answer = [&](const void* found) {
    e.key = key;
    e.node = !Prop;
    e.size = static_cast<std::uint8_t>(p.size());
    return found;
  };
  if (e.key == key && e.node == !Prop && e.size == p.size() && e.walked) {
    const StateNode* node = &tree.root;
    std::size_t i = 0;
    for (; i < nodes; ++i) {
      const std::uint32_t at = e.at[i];
      if (at >= node->children.size() || node->children[at].first != p[i].key) break;
      node = &node->children[at].second;
    }
    if (i == nodes) {
      if (!Prop) return answer(node);
      const std::uint32_t at = e.at[nodes];
      if (at < node->props.size() && node->props[at].first == p[nodes].key) return answer(&node->props[at].second);
    }
  }
  e.walked = false;
  const StateNode* node = &tree.root;
  for (std::size_t i = 0; i < nodes; ++i) {
    const auto& kids = node->children;
    std::size_t at = 0;
    while (at < kids.size() && kids[at].first != p[i].key) ++at;
    if (at == kids.size()) return answer(nullptr);
    e.at[i] = static_cast<std::uint32_t>(at);
    node = &kids[at].second;
  }
  const void* found = node;
  if (Prop) {
    const auto& props = node->props;
    std::size_t at = 0;
    while (at < props.size() && props[at].first != p[nodes].key) ++at;
    if (at == props.size()) return answer(nullptr);
    e.at[nodes] = static_cast<std::uint32_t>(at);
    found = &props[at].second;
  }
  e.walked = true;
  return answer(found);
}

}  // namespace

const Property* trailProp(const StateTree& tree, const Path& p) {
  if (p.empty() || p.size() > kCtlTrailDepth) return tree.findProp(p);
  return static_cast<const Property*>(ctlTrailFind<true>(tree, p, ctlTrailEntry(&p, false), &p));
}

const StateNode* trailNode(const StateTree& tree, PathView p, const void* key) {
  if (p.size() > kCtlTrailDepth) return tree.findNode(p);
  return static_cast<const StateNode*>(ctlTrailFind<false>(tree, p, ctlTrailEntry(key, true), key));
}

const StateNode* trailNode(const StateTree& tree, const Path& p) { return trailNode(tree, PathView(p), &p); }

const BindState& bindStateFor(ControlCtx& ctx, UiTree& ui, const Path& p) {
  return ctlRefill(ctx, ctx.bindSlot(p), ui.tree(), p);
}

const Property* ControlCtx::unboundProp(const StateTree& tree, const Path& p) {
  BindSlot& slot = bindSlot(p);
  if (const Property* own = ctlSettledProp(*this, slot, tree, p)) return own;
  ctlRefill(*this, slot, tree, p);
  return ctlSettledProp(*this, slot, tree, p);
}

bool ControlCtx::knownMissing(const StateTree& tree, const Path& p) {
  const BindSlot& slot = bindSlot(p);
  return slot.missing && ctlSettledStamp(*this, slot, tree) && slot.missingEdits == ctlTreeEdits(tree);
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
