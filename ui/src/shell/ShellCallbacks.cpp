// What the shell answers to window bodies and window states: the frame's
// context, a body drawn inline, the window of a binding's source, the slowest
// window of the frame and default values of parameter paths.
#include <imgui.h>
#include <imgui_internal.h>

#include <chrono>
#include <cmath>
#include <cstring>

#include "ShellImpl.h"
#include "ovrak/DeckSchema.h"
#include "ovrak/Entities.h"
#include "ovrak/KeyCatalog.h"
#include "ovrak/SlotMirrors.h"
#include "ovrak/StateTree.h"
#include "ovrak/UiFrameSurface.h"
#include "ovrak/UiTree.h"
#include "ovrak/Views.h"
#include "ovrak/engine/SchemaDefaults.h"
#include "ovrak/schema/DeckQueries.h"
#include "ovrak/schema/SlotIds.h"
#include "ovrak/ui/FrameSurfaces.h"
#include "ovrak/ui/Help.h"
#include "ovrak/ui/Probe.h"
#include "ovrak/ui/TrayLayer.h"
#include "ovrak/ui/UiShell.h"
#include "ovrak/ui/WorkspaceStore.h"

namespace ovrak::ui {
namespace {

std::optional<float> parameterDefault(const SlotMirror* mirror, KeyId key) {
  if (!mirror) return std::nullopt;
  for (const ParameterInfo& p : mirror->parameters)
    if (p.key == key) return p.defaultValue;
  return std::nullopt;
}

std::optional<float> declaredDefault(const ViewTable& views, PathView path) {
  const SchemaDefaultsView* v = views.get<SchemaDefaultsView>("schemaDefaults");
  return v && v->tree ? schemaDefaultAt(v->tree->root, path) : std::nullopt;
}

}  // namespace

std::optional<float> defaultValueOf(const ViewTable& views, PathView path) {
  int generatorSlot = 0;
  std::size_t next = 0;
  if (schema::matchSlotPart(path, generatorSlot, next)) {
    // A generator's parameter: its slot mirror decides, even when it lacks the key.
    if (path.size() == next + 2 && path[next] == keys::params()) {
      const SlotMirrorsView* deck = findDeckView(views);
      const SlotMirror* m =
          deck && generatorSlot >= 0 && generatorSlot < 512 ? deck->slots[std::size_t(generatorSlot)].get() : nullptr;
      return parameterDefault(m, path[next + 1].key);
    }
    return declaredDefault(views, path);
  }
  if (const engine::CompositorSlot c = engine::compositorSlotOf(path);
      c.ok && c.effectIndex >= 0 && c.key == keys::params().key && path.size() == c.consumed + 1) {
    const EffectMirrorsView* effects = findEffectsView(views);
    if (!effects) return std::nullopt;
    const auto it = effects->mirrors.find(c.target * 8 + c.effectIndex);
    return parameterDefault(it != effects->mirrors.end() ? it->second.get() : nullptr, path.back().key);
  }
  if (path.size() == 3 && path[0] == keys::workbench() && path[1] == keys::params())
    return parameterDefault(views.get<WorkbenchView>("workbench"), path[2].key);
  return declaredDefault(views, path);
}

void UiShell::recordSlowWindow(std::string_view id, float ms) {
  if (!(ms > frameTiming.slowestMs)) return;
  frameTiming.slowestMs = ms;
  const std::size_t n = std::min(id.size(), sizeof frameTiming.slowestWindow - 1);
  std::memcpy(frameTiming.slowestWindow, id.data(), n);
  frameTiming.slowestWindow[n] = '\0';
}

std::string UiShell::bindSourceWindow(PathId source, BindClass cls, bool open) {
  std::string_view id;
  if (cls == BindClass::Hard) {
    id = "project";
  } else if (catalog_ && source) {
    // A feature's signals live under its state key: its first window shows them.
    const Path& segs = PathId::entry(source).segs;
    if (!segs.empty()) {
      const std::string& first = keys::nameOf(segs.front().key);
      for (const FeatureSpec& spec : catalog_->specs)
        if (spec.stateKey == first && !spec.panels.empty()) {
          id = spec.panels.front().id;
          break;
        }
    }
  }
  const WorkspaceStore::WindowDef* d = workspace && !id.empty() ? workspace->findWindow(id) : nullptr;
  if (!d) return {};
  if (open) summon(id);
  return d->title;
}

UiCtx UiShell::makeEntityCtx(UiTree& ui, const FrameInputs& in) {
  UiCtx c;
  c.ui = &ui;
  c.controls = &impl_->controls;
  c.views = in.views;
  c.signals = signals;
  c.texture = [this](int surface, int index, float width, float height) -> unsigned {
    FrameSurfaceId id;  // no slot: nothing asked, 0 back
    if (surface == 0) id = FrameSurfaceId(3, std::uint32_t(index));
    else if (surface == 1) id = index == 0 ? FrameSurfaceId(1, 0) : FrameSurfaceId(4, std::uint32_t(index));
    else if (surface == 2) id = FrameSurfaceId(9, 0);
    const FrameSurfaceTable* table = facts_.surfaces;
    return table ? table->take(id, {width, height, 1}) : 0;
  };
  const schema::PixelSize out = schema::outputSize(ui.tree(), 0);
  c.outputWidth = out.width;
  c.outputHeight = out.height;
  c.shell = impl_->handle.get();
  c.watch = &watch;
  c.picture = [this](std::string_view target, float w, float h) { return pictureFor(target, w, h); };
  return c;
}

PanelCtx UiShell::panelCtx(const PanelDef& d, UiCtx& ctx) {
  PanelCtx pc{ctx, d, *impl_->handle};
  pc.controls = &impl_->controls;
  pc.picker = &filePicker;
  pc.watched = watch.masks.data();
  return pc;
}

FileDrop* UiShell::dropHere() {
  if (!drop || drop->taken || !dropWindow || dropWindow != ImGui::GetCurrentWindow()->RootWindow) return nullptr;
  return &*drop;
}

bool UiShell::drawWindowBody(const std::string& id) {
  if (!frameCtx_) return false;
  const PanelDef* d = registry.find(id);
  if (!d || !d->body) return false;
  PanelCtx pc = panelCtx(*d, *frameCtx_);
  pc.embedded = true;
  pc.drop = dropHere();
  const auto t0 = std::chrono::steady_clock::now();
  d->body(pc);
  recordSlowWindow(id, std::chrono::duration<float, std::milli>(std::chrono::steady_clock::now() - t0).count());
  return true;
}

void UiShell::titleTooltip(const std::string& id) {
  // The interface library's normal hover delay.
  constexpr double kHoverDelay = 0.40;
  // Read access only: a window written to no longer answers for its title bar.
  const ImGuiID window = ImGui::GetCurrentWindowRead()->ID;
  if (!ImGui::IsItemHovered()) {
    if (titleHovered_ == window) titleHovered_ = 0;
    return;
  }
  if (titleHovered_ != window) {
    titleHovered_ = window;
    titleHoveredSince_ = ImGui::GetTime();
  }
  if (ImGui::GetTime() - titleHoveredSince_ < kHoverDelay) return;
  if (const help::GlossaryEntry* entry = help::glossaryEntry(id)) {
    ImGui::BeginTooltip();
    help::drawGlossaryEntry(*entry);
    ImGui::EndTooltip();
  }
}

void TrayLayer::body(const std::string& id) {
  if (drawWindowBody && drawWindowBody(id)) return;
  ImGui::TextDisabled("Not available in this build.");
  if (probing()) probe("tray/" + id);
}

}  // namespace ovrak::ui
