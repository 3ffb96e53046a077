#include "ovrak/ui/PanelFrame.h"

#include <algorithm>
#include <cmath>

#include "ovrak/KeyCatalog.h"
#include "ovrak/MonitorDemand.h"
#include "ovrak/SchemaPaths.h"
#include "ovrak/SlotMirrors.h"
#include "ovrak/StateTree.h"
#include "ovrak/UiFrameSurface.h"
#include "ovrak/Views.h"
#include "ovrak/ui/MacroPaths.h"
#include "ovrak/ui/SharedAccessors.h"
#include "ovrak/ProfileHistory.h"
#include "ovrak/UiTree.h"
#include "ovrak/ui/DeckPanel.h"
#include "ovrak/ui/UiShell.h"
#include "ShellImpl.h"

namespace ovrak::ui {
namespace {

constexpr std::string_view kOwnPrefix = "OV";
constexpr std::string_view kOwnName = "Ovrak ";
constexpr std::string_view kDiamond = "\xE2\x97\x86 ";

bool pfIsRouter(std::string_view id) { return id == "ovrak:router" || id == "ovrak:router-fx"; }

KeyId pfParamKey() {
  static const KeyId k = keys::intern("param");
  return k;
}

// ui/monitors/<n>/source and source2; monitors 0..3 are kept.
const Path& pfMonitorPath(int monitor, int which) {
  static const KeyId split = keys::intern("split"), source2 = keys::intern("source2");
  const auto build = [](int n, int w) {
    const KeyId tail = w == 0 ? keys::source().key : w == 1 ? source2 : split;
    return Path{keys::ui(), Seg(keys::intern("monitors")), Seg(keys::index(n)), Seg(tail)};
  };
  static const auto table = [&build] {
    std::array<Path, 12> t;
    for (int e = 0; e < 12; ++e) t[std::size_t(e)] = build(e / 3, e % 3);
    return t;
  }();
  if (static_cast<unsigned>(monitor) < 4u) return table[std::size_t(monitor * 3 + which)];
  return paths::scratch(build(monitor, which));
}

const Path& pfWorkbenchPath(int which) {
  static const std::array<Path, 3> table = {paths::parse("workbench/plugin"), paths::parse("workbench/width"),
                                            paths::parse("workbench/height")};
  return table[std::size_t(which)];
}

// Neighbouring slots share their layer list, so the list is found once per
// run of neighbours and each slot's node is read from there.
struct PfSlotWalk {
  PathView listPath;
  const StateNode* list = nullptr;
  bool started = false;

  const StateNode* node(const StateTree& tree, int g) {
    const Path& path = schema::generatorSlotPath(g);  // kept for the process: the view stays valid
    if (path.size() < 2) return tree.findNode(path);
    const PathView up = PathView(path).first(path.size() - 2);
    if (!started || !std::ranges::equal(up, listPath)) {
      listPath = up;
      list = tree.findNode(up);
      started = true;
    }
    const StateNode* layer = list ? list->child(path[path.size() - 2].key) : nullptr;
    return layer ? layer->child(path.back().key) : nullptr;
  }
};

std::array<std::string_view, 8> pfMacroParams(const StateNode* macros) {
  std::array<std::string_view, 8> names{};
  if (!macros) return names;
  for (int m = 0; m < 8; ++m)
    if (const StateNode* n = macros->child(keys::index(m)))
      if (const Property* p = n->prop(pfParamKey())) names[std::size_t(m)] = p->sval;
  return names;
}

float pfUnit(float v) { return std::isnan(v) ? 0.f : std::clamp(v, 0.f, 1.f); }

// Macro m is live when it names a bindable parameter of the slot and has a value.
void pfMacros(const StateNode* gen, SlotInfo& s) {
  const StateNode* macros = gen->child(keys::macros().key);
  const StateNode* params = gen->child(keys::params().key);
  if (!macros || !params) return;
  const std::array<std::string_view, 8> names = pfMacroParams(macros);
  for (int m = 0; m < 8; ++m) {
    const std::string_view name = names[std::size_t(m)];
    if (name.empty()) continue;
    const std::optional<KeyId> key = keys::find(name);  // a name never interned names no parameter
    const Property* param = key ? params->prop(*key) : nullptr;
    if (!param || !param->bindable) continue;
    const Property* value = macros->child(keys::index(m))->prop(keys::value().key);
    if (!value) continue;
    s.macroLive[std::size_t(m)] = true;
    s.macroValue[std::size_t(m)] = pfUnit(value->fval);
  }
}

}  // namespace

MonitorState::MonitorState() {
  for (MonitorView& v : side) v.target = {2, 0};
}

void generatorDisplayName(std::string_view id, std::string_view name, std::string& out) {
  const bool own = id.starts_with(kOwnPrefix) || pfIsRouter(id);
  if (own && name.size() > kOwnName.size() && name.starts_with(kOwnName)) {
    out.assign(kDiamond);
    out.append(name.substr(kOwnName.size()));
  } else {
    out.assign(name);
  }
}

std::string generatorDisplayName(std::string_view id, std::string_view name) {
  std::string out;
  generatorDisplayName(id, name, out);
  return out;
}

std::array<std::string_view, 8> slotMacroParams(const StateTree& tree, int slot) {
  if (static_cast<unsigned>(slot) > 511u) return {};
  return pfMacroParams(tree.findNode(generatorMacrosPath(slot)));
}

const Path& macroParamPath(int slot, int m) { return macroKeyPath(slot, m, Seg(pfParamKey())); }

MonitorTarget monitorTarget(const StateTree& tree, int monitor, int side) {
  const Property* p = tree.findProp(pfMonitorPath(monitor, side == 0 ? 0 : 1));
  const std::optional<MonitorTarget> t = p ? parseMonitorTarget(p->sval) : std::nullopt;
  return t ? *t : MonitorTarget{2, 0};
}

int monitorSplit(const StateTree& tree, int monitor) {
  const Property* p = tree.findProp(pfMonitorPath(monitor, 2));
  if (!p) return 0;
  const float v = p->fval + 0.5f;
  return v >= 1.f && v < 3.f ? int(v) : 0;  // a NaN fails both tests
}

std::string_view workbenchPluginId(const StateTree& tree) {
  const Property* p = tree.findProp(pfWorkbenchPath(0));
  return p ? std::string_view(p->sval) : std::string_view();
}

schema::PixelSize workbenchSize(const StateTree& tree, int deck) {
  const float w = readFloat(tree, pfWorkbenchPath(1), 0.f), h = readFloat(tree, pfWorkbenchPath(2), 0.f);
  // Sizes beyond int range or not numbers count as unset, as 0 does.
  const auto usable = [](float v) { return v > 0.f && v < 2.1e9f; };
  if (usable(w) && usable(h)) return {std::int32_t(std::lround(w)), std::int32_t(std::lround(h))};
  return schema::deckRenderSize(tree, std::max(deck, 0));
}

const EffectMirrorsView* effectsView(const ViewTable& views) { return findEffectsView(views); }
const WorkbenchView* workbenchView(const ViewTable& views) { return views.get<WorkbenchView>("workbench"); }

// The same record slotMirrorOf answers for a missing slot.
const SlotMirror& emptySlotStatus() {
  static const SlotMirror& empty = slotMirrorOf(ViewTable{}, -1);
  return empty;
}

const SlotMirror& effectMirror(const EffectMirrorsView* view, int effectSlot) {
  if (!view) return emptySlotStatus();
  const auto it = view->mirrors.find(effectSlot);
  return it != view->mirrors.end() && it->second ? *it->second : emptySlotStatus();
}

void fillSlotTable(const StateTree& tree, const ViewTable* views, std::array<SlotInfo, 512>& slots) {
  const SlotMirrorsView* published = views ? findDeckView(*views) : nullptr;
  const auto statusOf = [published](int g) -> const SlotMirror* {
    const std::shared_ptr<const SlotMirror>* m = published ? &published->slots[std::size_t(g)] : nullptr;
    return m && *m ? m->get() : &emptySlotStatus();
  };
  std::array<bool, 8> preview{};
  for (int d = 0; d < 8; ++d) preview[std::size_t(d)] = schema::hasPreviewSide(tree, d);
  PfSlotWalk walk;
  for (int i = 0; i < 512; ++i) {
    SlotInfo& s = slots[std::size_t(i)];
    s.status = statusOf(i);
    s.sharedSurface = {};
    s.macroValue.fill(0.f);
    s.macroLive.fill(false);
    if (i >= 256 && !preview[std::size_t((i - 256) / 32)]) {
      s.surface = {};
      s.label.assign("Empty");
      continue;
    }
    s.surface = FrameSurfaceId(UiFrameSurface::Generator, std::uint32_t(i));
    const StateNode* gen = walk.node(tree, i);
    if (i >= 256 && !s.status->active && gen)
      if (const Property* shared = gen->prop(keys::shared().key); shared && shared->fval >= 0.5f) {
        s.status = statusOf(i - 256);
        s.sharedSurface = FrameSurfaceId(UiFrameSurface::Generator, std::uint32_t(i - 256));
      }
    const Property* plugin = gen ? gen->prop(keys::plugin().key) : nullptr;
    const std::string_view id = plugin ? std::string_view(plugin->sval) : std::string_view();
    if (s.status->active) {
      generatorDisplayName(s.status->generatorId, s.status->name, s.label);
    } else if (pfIsRouter(id)) {
      generatorDisplayName(id, "Ovrak Router", s.label);
    } else if (!id.empty()) {
      s.label.assign(id);
      s.label.append(" (loading...)");
    } else {
      s.label.assign("Empty");
    }
    if (s.status->active && gen) pfMacros(gen, s);
  }
}

void fillSelectionContext(PanelFrame& f, const StateTree& tree, const ViewTable* views) {
  f.selectedSource = nullptr;
  f.selectedStatus = nullptr;
  f.selectedEffect = -1;
  f.selectedPluginId = {};
  const Selection& s = f.selection;
  switch (s.kind) {
    case 0: {
      if (static_cast<unsigned>(s.index) > 511u) break;
      // The presets service publishes "presets"; without it a slot shows no source.
      if (views && findPresetsView(*views) && f.slots) f.selectedStatus = (*f.slots)[std::size_t(s.index)].status;
      if (const Property* p = tree.findProp(schema::generatorPluginPath(s.index))) f.selectedPluginId = p->sval;
      break;
    }
    case 4:
      f.selectedStatus = &effectMirror(views ? effectsView(*views) : nullptr, s.index);
      f.selectedEffect = s.index;
      break;
    case 5: {
      const WorkbenchView* wb = views ? workbenchView(*views) : nullptr;
      f.selectedStatus = wb ? static_cast<const SlotMirror*>(wb) : &emptySlotStatus();
      break;
    }
    default: break;
  }
  if (f.selectedStatus && f.selectedStatus->active) f.selectedSource = f.selectedStatus;
}

// The slot table, then the monitors, which read the frame facts.
void UiShell::buildFrameTables(const UiTree& ui, const FrameInputs& in) {
  const StateTree& tree = ui.tree();
  fillSlotTable(tree, in.views, impl_->slots);
  for (int n = 0; n < 4; ++n) {
    MonitorState& m = impl_->monitors[std::size_t(n)];
    m.index = n;
    m.split = monitorSplit(tree, n);
    m.selection = facts_.selection;
    m.liveActiveDeck = facts_.activeDeck;
    m.record = in.engineReport;
    m.side[0] = monitorView(monitorTarget(tree, n, 0));
    m.side[1] = m.split ? monitorView(monitorTarget(tree, n, 1)) : MonitorState().side[1];
  }
}

void UiShell::buildPanelFrame(UiTree& ui, const FrameInputs& in) {
  PanelFrame& f = impl_->panelFrame;
  f.tree = &ui;
  f.frameRecord = in.engineReport;
  f.status = &in;
  f.devices = in.protocolModels;
  f.shared = in.presets;
  f.slots = &impl_->slots;
  f.selection = facts_.selection;
  f.frameData = in.engineReport;
  f.frameRecordAlways = in.engineReport ? in.engineReport : &impl_->noReport;
  f.monitors = &impl_->monitors;
  f.vram = &in.vram;
  f.displays = in.outputs.displays;
  f.fps = in.uiFps;
  f.frameSeconds = in.uiFrameSeconds;
  f.history = in.history;
  f.hitches = in.history ? &in.history->hitches : nullptr;
  fillSelectionContext(f, ui.tree(), in.views);
  f.uiCtx = makeEntityCtx(ui, in);
  frame = &f;
}

}  // namespace ovrak::ui

namespace ovrak::paths {

const Path& workbenchPluginIdPath() {
  static const Path p = paths::parse("workbench/pluginId");
  return p;
}

}  // namespace ovrak::paths
