#include "ovrak/ui/UiShell.h"

#include <GLFW/glfw3.h>
#include <imgui.h>
#include <imgui_internal.h>

#include <algorithm>
#include <array>
#include <charconv>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <deque>
#include <iostream>
#include <limits>

#include "ShellImpl.h"
#include "ovrak/EntityParts.h"
#include "ovrak/SchemaPaths.h"
#include "ovrak/Selection.h"
#include "ovrak/Signals.h"
#include "ovrak/UiFrameSurface.h"
#include "ovrak/UiTree.h"
#include "ovrak/Updater.h"
#include "ovrak/persistence/Shell.h"
#include "ovrak/schema/DeckQueries.h"
#include "ovrak/schema/Settings.h"
#include "ovrak/schema/SlotIds.h"
#include "ovrak/ui/ControlAddresses.h"
#include "ovrak/ui/Help.h"
#include "ovrak/ui/MenuBar.h"
#include "ovrak/ui/PanelHeader.h"
#include "ovrak/ui/Probe.h"
#include "ovrak/ui/Shortcuts.h"
#include "ovrak/ui/Theme.h"
#include "ovrak/ui/WorkspaceStore.h"

// The Help menu's community item, set by the build.
#ifndef OVRAK_COMMUNITY_LABEL
#define OVRAK_COMMUNITY_LABEL "Community"
#endif
#ifndef OVRAK_COMMUNITY_URL
#define OVRAK_COMMUNITY_URL ""
#endif

namespace ovrak::ui {
namespace {

constexpr const char* kDeckWindowIds[8] = {"deck0", "deck1", "deck2", "deck3", "deck4", "deck5", "deck6", "deck7"};

const Path& shellPath(const char* text) {
  // Only called with a handful of fixed texts; each cached on first use.
  static thread_local std::deque<std::pair<const char*, Path>> cache;  // stable references
  for (const auto& [t, p] : cache)
    if (t == text) return p;
  cache.emplace_back(text, paths::parse(text));
  return cache.back().second;
}

float shellTreeFloat(const UiTree& ui, const char* path, float fallback) {
  return readFloat(ui.tree(), shellPath(path), fallback);
}

}  // namespace

// The shell's own handle, given to every window body.
class ShellHandle final : public PanelShell {
 public:
  explicit ShellHandle(UiShell& s) : s_(s) {}
  void summon(std::string_view id) override { s_.summon(id); }
  void raise(std::string_view id) override { s_.raiseSet.emplace(id); }
  void open(std::string_view id) override {
    if (s_.workspace) s_.workspace->markWindowOpen(id);
  }
  bool isOpen(std::string_view id) const override { return s_.workspace && s_.workspace->activeListsWindow(id); }
  void setOpen(std::string_view id, bool open) override {
    if (!s_.workspace) return;
    // Listed at once, so isOpen answers for it in the same frame.
    if (open) s_.workspace->setWindowOpen(id, true);
    else s_.closeWindow(id);
  }
  void putResult(std::string_view key, std::string text) override {
    s_.results[std::string(key)] = std::move(text);
    s_.summon(key);
  }
  void requestWindow(std::string_view id, std::string_view besideId, std::string payload, int side) override {
    // A window already in the workspace keeps its place; only a newly opened one is docked.
    if (!(s_.workspace && s_.workspace->activeListsWindow(id)))
      s_.dockRequest = UiShell::DockRequest{std::string(id), std::string(besideId), side};
    putResult(id, std::move(payload));
  }
  std::optional<std::string> takeResult(std::string_view key) override {
    auto it = s_.results.find(std::string(key));
    if (it == s_.results.end()) return std::nullopt;
    std::string text = std::move(it->second);
    s_.results.erase(it);
    return text;
  }
  void notice(std::string text) override {
    s_.notice = std::move(text);
    s_.noticeUntil = (ImGui::GetCurrentContext() ? ImGui::GetTime() : 0.0) + 4.0;
  }
  std::string helpTitle(std::string_view slug) const override { return s_.impl().help.title(slug); }

 private:
  UiShell& s_;
};

UiShell::UiShell() : impl_(std::make_unique<Impl>()) {
  community = {OVRAK_COMMUNITY_LABEL, OVRAK_COMMUNITY_URL};
  watchMirror.fill(std::numeric_limits<float>::quiet_NaN());
  protocols::ui::makeProtocolUis();
  protocols::ui::ProtocolWindows& pw = impl_->protocolWindows;
  pw.useMappings();
  protocols::ui::MappingsWindows& maps = pw.mappings;
  maps.placement = &mapsWindow;
  maps.filePicker = &filePicker;
  for (const BuiltinPanel& b : panelDefs())
    if (b.def.id == "protocolMaps")
      maps.isDocked = [this, name = b.def.imguiName] { return impl_->dock.model.docked(name); };
  // The window showing the control comes forward; whichever window draws the
  // control then focuses it.
  maps.revealPath = [this](const Path& p) {
    summon(windowForPath(p));
    impl_->controls.focusRequest = p;
    impl_->controls.focusFramesLeft = 10;  // a summoned window draws from its next frame
  };
  maps.describePath = [this](const Path& p) { return describePath(p); };
  impl_->trays.drawWindowBody = [this](const std::string& id) { return drawWindowBody(id); };
  impl_->trays.windowTitle = [this](const WorkspaceStore::WindowDef& w, UiTree& ui, std::string& title) {
    if (registry.find(w.id)) return registry.titleFor(w.id, ui.tree(), title);
    title = w.title;
    return true;
  };
  impl_->handle = std::make_unique<ShellHandle>(*this);
  impl_->dock.titleOf = [this](const std::string& name, std::string& title) {
    if (workspace)
      for (const WorkspaceStore::WindowDef& d : workspace->knownWindows())
        if (d.imguiName == name) {
          if (!tree || !registry.titleFor(d.id, tree->tree(), title)) title = d.title;
          return;
        }
    title = dock::visibleTitle(name);
  };
  rebuildPanels();
}

UiShell::~UiShell() = default;

PanelShell& UiShell::panelShell() { return *impl_->handle; }

void UiShell::attach(const EntityRegistry* catalog, UiPartList* parts, const SignalRingStore* rings) {
  catalog_ = catalog;
  parts_ = parts;
  signals = rings;
  rebuildPanels();
}

void UiShell::rebuildPanels() {
  registry.clear();
  for (const BuiltinPanel& b : panelDefs()) {
    PanelDef d;
    d.def = b.def;
    if (b.body) d.body = [this, f = b.body](PanelCtx& c) { f(*this, c); };
    if (b.label) d.label = [this, f = b.label](PanelCtx& c) { return f(*this, c); };
    if (b.tick) d.tick = [this, f = b.tick](PanelCtx& c, bool open) { f(*this, c, open); };
    registry.add(std::move(d));
  }
  // The features' windows, drawn by their user-interface parts.
  if (catalog_)
    for (const FeatureSpec& spec : catalog_->specs)
      for (const FeaturePanel& p : spec.panels) {
        PanelDef d;
        d.def = p;
        UiPartBase* part = nullptr;
        if (parts_)
          for (auto& [s, owned] : *parts_)
            if (s == &spec) part = owned.get();
        if (part) {
          d.body = [part, id = p.id](PanelCtx& c) {
            if (!c.ui.views) return;
            const bool embedded = c.ui.embedded;
            c.ui.embedded = c.embedded;
            c.ui.drop = c.drop;
            part->body(id, c.ui, c.ui.views);
            c.ui.drop = nullptr;
            c.ui.embedded = embedded;
          };
          d.tick = [part, id = p.id](PanelCtx& c, bool open) {
            if (c.ui.views) part->tick(id, c.ui, c.ui.views, open);
          };
        }
        // A "###" name keeps the window's place while its live title changes.
        if (p.titleFor && p.imguiName.size() > 2 && p.imguiName.starts_with("###"))
          d.label = [](PanelCtx& c) {
            std::string title = c.def.def.title;
            if (!c.ui.ui || !c.def.def.titleFor(c.ui.ui->tree(), c.def.def.deck, title)) return c.def.def.title;
            return title;
          };
        registry.add(std::move(d));
      }
  // What each request had seen carries over, so a rebuild fires nothing by itself.
  std::vector<FocusRequest> old = std::move(focusRequests);
  focusRequests.clear();
  const auto add = [&](const std::string& id) {
    FocusRequest r;
    r.id = id;
    r.path = paths::uiFocusOf(id);
    for (const FocusRequest& o : old)
      if (o.id == id) r.last = o.last, r.seen = o.seen;
    focusRequests.push_back(std::move(r));
  };
  add("activeDeck");
  for (const PanelDef& d : registry.entries()) add(d.def.id);
}

void UiShell::summon(std::string_view id) {
  if (workspace) workspace->markWindowOpen(id);
  focusTarget = std::string(id);
}

void UiShell::closeWindow(std::string_view id) {
  if (workspace) workspace->closeWindow(id);
  if (const WorkspaceStore::WindowDef* d = workspace ? workspace->findWindow(id) : nullptr)
    impl_->dock.model.undock(d->imguiName);
}

std::string deckWindowId(int n) { return "deck" + std::to_string(n); }

void UiShell::focusWindow(UiTree& ui, std::string_view requested) {
  const StateTree& st = ui.tree();
  std::string id(requested);
  const char* reason = nullptr;
  if (requested == "activeDeck") {
    const int a = activeDeckIndex(st, facts_.resolver);
    if (a < 0 || a > 7 || !schema::isDeckLive(st, a)) reason = "no live active deck";
    else id = deckWindowId(a);
  }
  const PanelDef* d = reason ? nullptr : registry.find(id);
  if (!reason && !d) reason = "no such window in this build";
  if (!reason && d->def.titleFor) {
    std::string scratch = d->def.title;
    if (!d->def.titleFor(st, d->def.deck, scratch)) reason = "the window has nothing to show";
  }
  if (reason) {
    // Once per id until a focus of it succeeds: a request fired every frame must not flood the log.
    if (focusWarned.emplace(requested).second)
      std::fprintf(stderr, "[ui] ui/focus/%s: %s - nothing to focus\n", std::string(requested).c_str(), reason);
    return;
  }
  focusWarned.erase(std::string(requested));
  // Focusing a deck's window makes that deck the active one.
  if (id.size() == 5 && id.starts_with("deck") && id[4] >= '0' && id[4] <= '7') {
    const int i = id[4] - '0';
    const Path& active = shellPath("compositor/activeDeck");
    if (const Property* p = st.findProp(active); p && std::lround(p->fval) != i) ui.setFloat(active, float(i));
  }
  summon(id);
}

std::string UiShell::windowForPath(PathView path) const {
  static const KeyId compositor = keys::intern("compositor"), active = keys::intern("active"),
                     decks = keys::intern("decks"), cues = keys::intern("cues"), timelines = keys::intern("timelines"),
                     project = keys::intern("project"), throttle = keys::intern("throttle"),
                     tempo = keys::intern("tempo"), clocks = keys::intern("clocks"), macros = keys::intern("macros"),
                     params = keys::intern("params"), rhythmbox = keys::intern("rhythmbox");
  if (path.size() >= 2 && path[0].key == compositor && path[1].key == active) {
    const int a = tree ? activeDeckIndex(tree->tree(), facts_.resolver) : -1;
    return deckWindowId(a < 0 ? 0 : a);
  }
  std::string fallback = "deck0";
  if (path.size() > 2 && path[0].key == compositor && path[1].key == decks) {
    const std::string& n = keys::nameOf(path[2].key);
    int v = -1;
    const auto [end, ec] = std::from_chars(n.data(), n.data() + n.size(), v);
    if (ec == std::errc() && end == n.data() + n.size() && v >= 0 && v <= 7) fallback = deckWindowId(v);
  }
  if (path.empty()) return fallback;
  if (path[0].key == cues) return "cues";
  if (path[0].key == timelines) return "timeline0";
  if ((path.size() == 2 && path[0].key == project && path[1].key == throttle) || path[0].key == tempo)
    return "transport";
  if (path[0].key == clocks) return "clocks";
  for (const Seg& s : path) {
    if (s.key == macros) return "macros";
    if (s.key == params) return "parameters";
    if (s.key == rhythmbox) return "rhythmbox";
    if (s.key == project) return "project";
  }
  return fallback;
}

std::string UiShell::describePath(PathView path) const {
  static const KeyId compositor = keys::intern("compositor"), active = keys::intern("active");
  std::string title;
  const std::string w = windowForPath(path);
  if (const WorkspaceStore::WindowDef* d = workspace ? workspace->findWindow(w) : nullptr) {
    if (!tree || !registry.titleFor(w, tree->tree(), title)) title = d->title;
    if (path.size() >= 2 && path[0].key == compositor && path[1].key == active) title += " (active)";
  }
  std::string trail;
  for (std::size_t i = path.size() > 3 ? path.size() - 3 : 0; i < path.size(); ++i) {
    if (!trail.empty()) trail += " \xE2\x80\xBA ";
    trail += keys::nameOf(path[i].key);
  }
  if (title.empty()) return trail;
  if (trail.empty()) return title;
  return title + " \xC2\xB7 " + trail;
}

std::string UiShell::imguiLabel(const PanelDef& d, PanelCtx& ctx) const {
  std::string out;
  imguiLabel(d, ctx, out);
  return out;
}

void UiShell::imguiLabel(const PanelDef& d, PanelCtx& ctx, std::string& out) const {
  // Written into `out`, whose capacity the window pass keeps from frame to frame.
  if (d.def.imguiName.empty()) {
    out = d.def.title;
    out += "###";
    out += d.def.id;
    if (!d.def.title.empty()) return;
    out.insert(0, d.label ? d.label(ctx) : d.def.title);
    return;
  }
  const std::string& name = d.def.imguiName;
  if (name.size() < 3 || !name.starts_with("###")) {
    out = name;
    return;
  }
  if (d.label) out = d.label(ctx);
  else out = d.def.title;
  out += name;
}

void UiShell::pushEdit(UiEdit&& edit) {
  if (outbox) outbox->push(std::move(edit));
}

bool UiShell::isWindowShown(std::string_view id) const {
  return workspace && (workspace->activeListsWindow(id) || workspace->isPendingAdd(id));
}

void UiShell::render(UiTree& ui, UiOutbox& frameOutbox, WorkspaceStore& store, const FrameInputs& in) {
  // 1. Frame references.
  frameTiming = FrameTiming{};
  outbox = &frameOutbox;
  tree = &ui;
  // 2. The control context's per-frame part, over its persistent part.
  refreshControls(ui, in);
  // 3. Workspaces.
  workspace = &store;
  impl_->trays.workspace = &store;
  impl_->trays.outbox = &frameOutbox;
  impl_->workspaceUi.store = &store;
  impl_->workspaceUi.outbox = &frameOutbox;
  impl_->workspaceUi.updater = updaters[0];
  impl_->workspaceUi.versionText = versionText;
  impl_->workspaceUi.shell = impl_->handle.get();
  impl_->workspaceUi.syncFromTree(ui);
  if (!impl_->installed) {
    impl_->dock.install();
    impl_->installed = true;
  }
  if (!impl_->windowsRegistered) {
    store.registerWindows(builtinWindowDefs(), false);
    if (catalog_)
      for (const FeatureSpec& spec : catalog_->specs) store.registerWindows(spec.panels, true);
    impl_->windowsRegistered = true;
  }
  // 4. Selection and frame facts for the windows.
  gatherFrameFacts(ui, in);
  buildFrameTables(ui, in);
  // 5. The protocols' find answer, map mode and the mappings window.
  mapBridge(ui);
  // 6. Focus requests fired through the tree; 7. the frame's own keys.
  fireFocusRequests(ui);
  frameKeys(ui);
  // 9. Main menu bar and chips, and the workspace row when the strip did not fit.
  menuBar(ui, in);
  if (!impl_->workspaceStripFitted) impl_->workspaceUi.row();
  // 10. Popups owned by others.
  impl_->workspaceUi.drawModals();
  impl_->decks.menuPopups(ui);
  impl_->decks.sweepPictureCache();
  // 11. Dock space.
  dockSpace();
  // 12. The panel frame, the window context and where a drop lands.
  buildPanelFrame(ui, in);
  buildDeckFrame(ui, in);
  frameCtx_ = &impl_->panelFrame.uiCtx;
  dropWindow = drop ? rootWindowAt(drop->x, drop->y) : nullptr;
  watch.clear();
  // 13. The window pass.
  drawWindows(ui, in);
  if (impl_->controls.focusRequest && --impl_->controls.focusFramesLeft <= 0) impl_->controls.focusRequest.reset();
  // 14. What the windows showed.
  watch.publish(ui, watchMirror);
  // 15. Focus target.
  if (!focusTarget.empty()) {
    if (const WorkspaceStore::WindowDef* d = store.findWindow(focusTarget)) {
      ImGuiWindow* w = ImGui::FindWindowByName(d->imguiName.c_str());
      if (w && w->LastFrameActive == ImGui::GetFrameCount()) {
        ImGui::SetWindowCollapsed(d->imguiName.c_str(), false);
        ImGui::SetWindowFocus(d->imguiName.c_str());
      } else {
        raiseSet.insert(focusTarget);
      }
      impl_->dock.model.select(d->imguiName);
    }
    focusTarget.clear();
  }
  // 17. Modulator editors: this frame's requests open before they draw.
  for (const Path& p : impl_->controls.modulatorEdits) modulators.open(ui, p);
  impl_->controls.modulatorEdits.clear();
  modulators.draw(ui, impl_->controls, signals);
  // 18. Watch list.
  publishWatchList(ui);
  // The in-program file dialog, while zenity is missing.
  filePicker.draw();
  // 19. Notice; 20. an unclaimed drop.
  drawNotice(in.now);
  endDrop();
  // 21. The active workspace's index, when it changed.
  impl_->workspaceUi.publishIndex(ui);
  // 22. Teardown.
  frameCtx_ = nullptr;
  impl_->trays.workspace = nullptr;
  impl_->trays.outbox = nullptr;
  clearFrameFacts();
  impl_->workspaceUi.store = nullptr;
  impl_->workspaceUi.outbox = nullptr;
  impl_->workspaceUi.shell = nullptr;
  frame = nullptr;
  outbox = nullptr;
  tree = nullptr;
  workspace = nullptr;
}

void UiShell::refreshControls(UiTree& ui, const FrameInputs& in) {
  ControlCtx::Frame& cf = impl_->controls.frame;
  impl_->controls.trimBindSlots();
  cf = ControlCtx::Frame{};
  cf.resolver = in.resolver;
  cf.entities = catalog_;
  cf.mapMode = &mapState.mapMode;
  cf.mapPeek = &mapState.mapPeek;
  cf.mapProtocol = &mapState.protocol;
  cf.aim = &mapState.aim;
  cf.learnTarget = &mapState.learnTarget;
  cf.hoveredMapTarget = &mapState.hoveredMapTarget;
  cf.hoveredMapProtocol = mapState.hoveredMapProtocol;
  cf.lastLearnClick = &mapState.lastLearnClick;
  cf.openMapping = [this](int protocol, const std::string& mapId) { showMapping(protocol, mapId); };
  cf.sourceWindow = [this](PathId source, BindClass cls, bool open) { return bindSourceWindow(source, cls, open); };
  cf.addresses = [&ui, r = in.resolver](const Path& p, bool labels) {
    return controlAddressesFor(ui.tree(), r, p, labels);
  };
  // Macro values have no property of their own to bind, but a mapping can drive them.
  cf.mappable = [](const Path& p) {
    int slot = 0, macro = 0;
    return schema::parseMacroValuePath(p, slot, macro) || schema::parseMacroPath(p, macro);
  };
  cf.defaultValue = [views = in.views](const Path& p) -> std::optional<float> {
    return views ? defaultValueOf(*views, p) : std::nullopt;
  };
  indexMappings(ui.tree(), mappedTargets);
  cf.mapsByTarget = &mappedTargets;
}

// The root of the topmost window shown last frame under (x, y): where a drop lands.
ImGuiWindow* UiShell::rootWindowAt(float x, float y) const {
  ImGuiContext& g = *ImGui::GetCurrentContext();
  const ImVec2 at(x, y);
  for (int i = g.Windows.Size - 1; i >= 0; --i) {
    ImGuiWindow* w = g.Windows[i];
    if (!w->WasActive || w->Hidden || (w->Flags & ImGuiWindowFlags_NoMouseInputs)) continue;
    if (w->OuterRectClipped.Contains(at)) return w->RootWindow;
  }
  return nullptr;
}

void UiShell::fireFocusRequests(UiTree& ui) {
  for (FocusRequest& r : focusRequests) {
    const Property* p = ui.tree().findProp(r.path);
    if (!p) continue;
    if (r.seen && p->fval > r.last) {
      r.last = p->fval;
      focusWindow(ui, r.id);
    } else {
      r.last = p->fval;
      r.seen = true;
    }
  }
}

namespace {

struct ShowControlKey {
  int key;
  Path path;
  bool repeat;
};

const std::vector<ShowControlKey>& showControlKeys() {
  static const std::vector<ShowControlKey> table = [] {
    std::vector<ShowControlKey> t;
    t.push_back({GLFW_KEY_LEFT, paths::parse("ui/select/commands/left"), true});
    t.push_back({GLFW_KEY_RIGHT, paths::parse("ui/select/commands/right"), true});
    t.push_back({GLFW_KEY_UP, paths::parse("ui/select/commands/up"), true});
    t.push_back({GLFW_KEY_DOWN, paths::parse("ui/select/commands/down"), true});
    t.push_back({GLFW_KEY_PAGE_UP, paths::parse("ui/workspaces/prev"), false});
    t.push_back({GLFW_KEY_PAGE_DOWN, paths::parse("ui/workspaces/next"), false});
    for (int n = 0; n < 9; ++n)
      t.push_back({GLFW_KEY_1 + n, paths::uiPadSelect(n), false});
    return t;
  }();
  return table;
}

}  // namespace

// Keys that act on the whole show. 1.86 has no key owners: a window that also
// reacts to these keys sees them too.
void UiShell::frameKeys(UiTree& ui) {
  const ImGuiIO& io = ImGui::GetIO();
  const bool typing = io.WantTextInput;
  if (!typing && io.KeyCtrl && io.KeyAlt && !io.KeyShift && !io.KeySuper)
    for (const ShowControlKey& k : showControlKeys())
      if (ImGui::IsKeyPressed(k.key, k.repeat) && ui.tree().findProp(k.path)) ui.fire(k.path);
  if (!typing && io.KeyCtrl && !io.KeyAlt && ImGui::IsKeyPressed(GLFW_KEY_Z, false))
    ui.fire(shellPath(io.KeyShift ? "commands/redo" : "commands/undo"));
  const bool overMapping = hoveredWindow.size() > 7 && hoveredWindow.starts_with("mapping") &&
                           hoveredWindow[7] >= '0' && hoveredWindow[7] <= '9';
  // While map mode is on, Space is its peek key.
  if (!typing && !mapState.mapMode && !io.KeyCtrl && !io.KeyAlt && focusedWindow != "minigames" && !overMapping &&
      ImGui::IsKeyPressed(GLFW_KEY_SPACE, false) && ui.tree().findProp(shellPath("cues/go")))
    ui.fire(shellPath("cues/go"));
  if (io.KeyCtrl && io.KeyShift && !io.KeyAlt && ImGui::IsKeyPressed(GLFW_KEY_O, false)) {
    static const std::array<std::pair<Path, Path>, 8> outputs = [] {
      std::array<std::pair<Path, Path>, 8> a;
      for (int n = 0; n < 8; ++n)
        a[std::size_t(n)] = {paths::parse("outputs/" + std::to_string(n) + "/kind"),
                             paths::parse("outputs/" + std::to_string(n) + "/mode")};
      return a;
    }();
    for (const auto& [kind, mode] : outputs) {
      const Property* k = ui.tree().findProp(kind);
      const Property* m = ui.tree().findProp(mode);
      if (k && m && std::lround(k->fval) == 1 && std::lround(m->fval) != 0) ui.setFloat(kind, 0.f);
    }
  }
  if (ImGui::IsKeyPressed(GLFW_KEY_F1, false))
    showHelp(impl_->handle.get(), focusedHelpSlug.empty() ? std::string_view("home") : focusedHelpSlug);
}

namespace {

// The shortcut column of the Edit and Help menus: Undo, Redo, Help.
const std::array<std::string, 3>& menuChords() {
  static const std::array<std::string, 3> keys = [] {
    std::array<std::string, 3> k;
    chordLabel(kChordCtrl | GLFW_KEY_Z, k[0]);
    chordLabel(kChordCtrl | kChordShift | GLFW_KEY_Z, k[1]);
    chordLabel(GLFW_KEY_F1, k[2]);
    return k;
  }();
  return keys;
}

}  // namespace

void UiShell::menuBar(UiTree& ui, const FrameInputs& in) {
  impl_->workspaceStripFitted = true;
  if (!ImGui::BeginMainMenuBar()) return;
  if (ImGui::BeginMenu("Shows")) {
    ImGui::TextDisabled("Not available in this build.");
    ImGui::EndMenu();
  }
  const bool viewOpen = ImGui::BeginMenu("View");
  probe("menu/View");
  if (viewOpen) {
    impl_->workspaceUi.viewMenu(ui, registry);
    ImGui::EndMenu();
  }
  const bool decksOpen = ImGui::BeginMenu("Decks");
  probe("menu/Decks");
  impl_->decks.decksMenu(ui, impl_->handle.get(), decksOpen);
  if (decksOpen) ImGui::EndMenu();
  const bool editOpen = ImGui::BeginMenu("Edit");
  probe("menu/Edit");
  if (editOpen) {
    const StateTree& st = ui.tree();
    const Property* canUndo = st.findProp(shellPath("history/canUndo"));
    const Property* canRedo = st.findProp(shellPath("history/canRedo"));
    const bool undo = canUndo && canUndo->fval != 0.f, redo = canRedo && canRedo->fval != 0.f;
    const Property* undoLabel = undo ? st.findProp(shellPath("history/undoLabel")) : nullptr;
    const Property* redoLabel = redo ? st.findProp(shellPath("history/redoLabel")) : nullptr;
    const bool undoPicked = ImGui::MenuItem(withDetail("Undo", undoLabel ? undoLabel->sval : "").c_str(),
                                            menuChords()[0].c_str(), false, undo);
    probe("edit/undo");
    const bool redoPicked = ImGui::MenuItem(withDetail("Redo", redoLabel ? redoLabel->sval : "").c_str(),
                                            menuChords()[1].c_str(), false, redo);
    probe("edit/redo");
    if (undoPicked) ui.fire(shellPath("commands/undo"));
    if (redoPicked) ui.fire(shellPath("commands/redo"));
    ImGui::EndMenu();
  }
  // The debug workspace always has its menu; elsewhere the setting shows it.
  const bool debugMenu = shellTreeFloat(ui, "settings/showDebugMenu", 0.f) != 0.f ||
                         (workspace && workspace->loaded() && workspace->kind() == WorkspaceStore::debugKind);
  const bool debugOpen = debugMenu && ImGui::BeginMenu("Debug");
  if (debugMenu) probe("menu/Debug");
  if (debugOpen) {
    const bool hold = shellTreeFloat(ui, "debug/ui/holdAcks", 0.f) != 0.f;
    // The presets live outside the interface's tree copy: the fire goes straight to the outbox.
    const bool build = ImGui::MenuItem("Build synthetic presets (200\xC3\x97" "20)");
    probe("debug/syntheticPresets");
    if (build) {
      static const Path buildPresets = schema::presetsCommandPath("buildSyntheticPresets");
      UiEdit e;
      e.kind = UiEditKind::fire;
      e.path = buildPresets;
      pushEdit(std::move(e));
    }
    const bool toggled = ImGui::MenuItem("Hold publish acks", nullptr, hold);
    probe("debug/holdAcks");
    if (toggled) ui.setFloat(shellPath("debug/ui/holdAcks"), hold ? 0.f : 1.f);
    ImGui::EndMenu();
  }
  const bool helpOpen = ImGui::BeginMenu("Help");
  probe("menu/Help");
  if (helpOpen) {
    if (ImGui::MenuItem("Help", menuChords()[2].c_str())) showHelp(impl_->handle.get(), "home");
    if (ImGui::MenuItem("Quickstart")) showHelp(impl_->handle.get(), "quickstart");
    probe("help/quickstart");
    if (ImGui::MenuItem("Glossary")) summon("glossary");
    probe("help/glossary");
    if (ImGui::MenuItem("Keyboard shortcuts")) summon("shortcuts");
    const bool start = ImGui::MenuItem("Start here");
    probe("help/start");
    if (start) {
      impl_->start.reset();
      summon("start");
    }
    ImGui::Separator();
    // The community item and its link are settings of the build; a build without a link has none.
    if (!community.url.empty()) {
      const bool open = ImGui::MenuItem(community.label.c_str());
      probe("help/community");
      if (ImGui::IsItemHovered())
        ImGui::SetTooltip("Feedback and help \xE2\x80\x94 opens %s in your browser.", community.url.c_str());
      if (open) shell::openUrl(community.url);
      ImGui::Separator();
    }
    Updater* updater = updaters[0];
    const bool canCheck = updater && updater->isRunning();
    const bool check = ImGui::MenuItem("Check for Updates\xE2\x80\xA6", nullptr, false, canCheck);
    probe("help/checkForUpdates");
    if (check) updater->checkNow();
    if (!canCheck && ImGui::IsItemHovered(ImGuiHoveredFlags_AllowWhenDisabled))
      ImGui::SetTooltip("%s", updater ? updater->statusText().c_str()
                                      : "No updater in this run (headless or --no-updates).");
    ImGui::Separator();
    const bool about = ImGui::MenuItem("About Ovrak\xE2\x80\xA6");
    probe("help/about");
    if (about) impl_->workspaceUi.requestAbout();
    ImGui::EndMenu();
  }
  statusChips(ui, in);
  ImGui::EndMainMenuBar();
}

// Right of the menus, right to left: the loop chips, the map-mode pair, the
// Main Throttle, the clock and the remote-control chip. Too narrow a bar hides
// the healthy UI chip first, then the healthy APP chip.
void UiShell::statusChips(UiTree& ui, const FrameInputs& in) {
  const std::vector<StatusChip>& chips = buildStatusChips(ui, in);
  const ImGuiStyle& style = ImGui::GetStyle();
  const float s = style.FramePadding.x > 0 ? ui::scale() : 1.f;
  const float pad = 2.f * style.FramePadding.x;
  const StateTree& st = ui.tree();

  const Path& throttlePath = shellPath("project/throttle");
  const BindState& bs = bindStateFor(impl_->controls, ui, throttlePath);
  const Property* throttleProp = st.findProp(throttlePath);
  const float t = std::clamp(bs.hasValue ? bs.value : throttleProp ? throttleProp->fval : 100.f, 0.f, 100.f);
  const bool full = t >= 99.5f;
  char throttleLabel[48];
  if (full) std::snprintf(throttleLabel, sizeof throttleLabel, "  THROTTLE  ");
  else std::snprintf(throttleLabel, sizeof throttleLabel, "  THROTTLE %.0f%%  ", double(t));
  const bool mcp = remoteActing(st, RemoteServer::mcp), api = remoteActing(st, RemoteServer::api);
  const char* remoteLabel = mcp && api ? "  MCP + API  " : mcp ? "  MCP  " : api ? "  API  " : nullptr;

  ChipRow row;
  row.barWidth = ImGui::GetWindowWidth();
  row.cursorX = ImGui::GetCursorPosX();
  row.itemSpacing = style.ItemSpacing.x;
  row.gap = 2.f * s;
  row.margin = 8.f * s;
  row.ui = chips[0].width, row.app = chips[1].width, row.engine = chips[2].width;
  row.throttle = ImGui::CalcTextSize(throttleLabel).x + pad;
  row.pair = mapChipsWidth();
  row.clock = ClockChip::width(st);
  row.remote = remoteLabel ? ImGui::CalcTextSize(remoteLabel).x + pad : 0.f;
  const auto healthy = [](const StatusChip& c) { return c.state != LoopWatch::behind && c.state != LoopWatch::stalled; };
  if (!chipsFit(row) && healthy(chips[0])) row.uiShown = false;
  if (!chipsFit(row) && healthy(chips[1])) row.appShown = false;

  const float IS = row.itemSpacing, g = row.gap, m = row.margin, W = row.barWidth;
  const float loops = (row.appShown ? row.app + g : 0.f) + row.engine + (row.uiShown ? row.ui + g : 0.f);
  const float base = W - loops - IS;
  const float throttleX = base - row.pair - row.throttle - m - IS;
  const float clockX = throttleX - row.clock - IS;
  const float remoteX = (row.clock > 0.f ? clockX : throttleX) - row.remote - IS;
  const float mapX = base - row.pair - m;
  const float engineX = W - row.engine - m;
  const float appX = engineX - g - row.app;
  const float uiX = (row.appShown ? appX : engineX) - g - row.ui;
  impl_->workspaceStripFitted = impl_->workspaceUi.strip(remoteLabel ? remoteX : row.clock > 0.f ? clockX : throttleX);

  if (remoteLabel) {
    ImGui::SetCursorPosX(remoteX);
    ImGui::PushStyleColor(ImGuiCol_Button, 0xFFFFBE78u);
    ImGui::PushStyleColor(ImGuiCol_ButtonHovered, 0xFFFFBE78u);
    ImGui::PushStyleColor(ImGuiCol_ButtonActive, 0xFFFFBE78u);
    ImGui::PushStyleColor(ImGuiCol_Text, 0xFF050505u);
    char label[40];
    std::snprintf(label, sizeof label, "%s###remoteChip", remoteLabel);
    const bool clicked = ImGui::Button(label);
    ImGui::PopStyleColor(4);
    probe("remoteChip");
    if (ImGui::IsItemHovered())
      ImGui::SetTooltip(
          "A connected program is changing Ovrak right now\n(%s). Its edits are yours: they enter the undo "
          "history.\nClick to show the Project window's Remote control.",
          mcp && api ? "an AI assistant over MCP, and the patch API" : mcp ? "an AI assistant over MCP" : "the patch API");
    if (clicked) summon("project");
  }
  if (row.clock > 0.f) {
    ImGui::SetCursorPosX(clockX);
    const bool clicked = ClockChip::draw(ui);
    probe("clockChip");
    if (clicked) summon("rundown");
  }
  {
    ImGui::SetCursorPosX(throttleX);
    ImGui::PushStyleColor(ImGuiCol_Button, full ? 0xFF171414u : 0xFF33BFF2u);
    ImGui::PushStyleColor(ImGuiCol_ButtonHovered, full ? 0xFF211D1Du : 0xFF33BFF2u);
    ImGui::PushStyleColor(ImGuiCol_ButtonActive, full ? 0xFF211D1Du : 0xFF33BFF2u);
    ImGui::PushStyleColor(ImGuiCol_Text, full ? 0xFF7A7171u : 0xFF050505u);
    char label[64];
    std::snprintf(label, sizeof label, "%s###throttleChip", throttleLabel);
    const bool clicked = ImGui::Button(label);
    ImGui::PopStyleColor(4);
    probe("throttleChip");
    if (ImGui::IsItemHovered()) {
      ImGui::BeginTooltip();
      if (full)
        ImGui::Text("Main Throttle at 100%% \xE2\x80\x94 full show energy.\nClick to show the Transport window.");
      else
        ImGui::Text(
            "Main Throttle at %.0f%% \xE2\x80\x94 RhythmBox motion, audio\nreactivity and FX time are scaled down.\nClick "
            "to show the Transport window.",
            double(t));
      help::glossaryHint("Main Throttle");
      ImGui::EndTooltip();
    }
    if (clicked) summon("transport");
  }
  mapChips(mapX);
  static constexpr const char* kChipIds[3] = {"###uiChip", "###appChip", "###engineChip"};
  const float xs[3] = {uiX, appX, engineX};
  const bool shown[3] = {row.uiShown, row.appShown, true};
  for (int i = 0; i < 3; ++i) {
    if (!shown[i]) continue;
    drawStatusChip(*this, chips[std::size_t(i)], kChipIds[i], xs[i]);
    probe(kChipIds[i] + 3);
  }
}

const std::vector<UiShell::StatusChip>& UiShell::buildStatusChips(const UiTree& ui, const FrameInputs& in) {
  const double now = in.now;
  ++frameCount;
  // The rate the engine paces itself to: the project's, or the override in force.
  const float engineTarget = std::clamp(schema::projectOverride(ui.tree(), 0, 60.f), 1.f, 240.f);
  float appTarget = shellTreeFloat(ui, "settings/appFps", std::max(engineTarget, 120.f));
  appTarget = std::clamp(appTarget, 1.f, 480.f);

  uiWatch.update(true, frameCount, now, targetFps, measuredFps);
  int ev = appWatch.update(in.appTicks != 0, in.appTicks, now, appTarget, shellTreeFloat(ui, "debug/app/fps", 0.f));
  logStallEvent(ev, "Application", "tick", appWatch, now, appTarget);
  if (appWatch.state() != LoopWatch::stalled && (!appWatch.seen() || now - appWatch.lastChange() < 0.25)) {
    ev = engineWatch.update(in.engineLive, in.engineFrames, now, engineTarget,
                            shellTreeFloat(ui, "debug/engine/fps", 0.f));
    logStallEvent(ev, "Engine", "frame", engineWatch, now, engineTarget);
  }

  char hitchLine[96];
  char tip[640];
  const char* legend =
      "Amber: below 85 % of its target rate. Red: STALLED \xE2\x80\x94 it has stopped.\nClick to open the Log.";
  std::vector<StatusChip>& chips = chips_;
  std::snprintf(hitchLine, sizeof hitchLine, "Hitches this session: %lld (the Performance window has them).\n",
                (long long)in.uiHitches);
  chips[0].state = uiWatch.state();
  chips[0].label = "UI " + uiWatch.rateText();
  std::snprintf(tip, sizeof tip,
                "Interface \xE2\x80\x94 draws this window.\n%.1f fps measured, target %.0f fps (the interface rate: "
                "Project window).\n%sAmber: below 85 %% of its target rate. A frozen interface cannot draw\nthis "
                "chip, so it never shows a stall of its own.\nClick to open the Log.",
                double(uiWatch.rate()), double(targetFps), hitchLine);
  chips[0].tooltip = tip;

  struct LoopChip {
    const LoopWatch* watch;
    const char* shortName;
    const char* longName;
    const char* description;
    const char* unit;
    const char* hitchPath;
    float target;
  };
  const LoopChip loops[2] = {
      {&appWatch, "APP", "Application", "runs the show: edits, mappings, cues, signals", "tick",
       "debug/app/hitchCount", appTarget},
      {&engineWatch, "ENGINE", "Engine", "renders the picture", "frame", "debug/engine/hitchCount", engineTarget}};
  for (int i = 0; i < 2; ++i) {
    const LoopChip& l = loops[i];
    StatusChip& c = chips[std::size_t(i + 1)];
    c.state = l.watch->state();
    if (c.state == LoopWatch::starting) {
      c.label = std::string(l.shortName) + " \xE2\x80\xA6";
      std::snprintf(tip, sizeof tip, "%s \xE2\x80\x94 %s.\nStarting: nothing has arrived from it yet.\n%s", l.longName,
                    l.description, legend);
    } else if (c.state == LoopWatch::stalled) {
      const double secs = l.watch->seen() ? now - l.watch->lastChange() : 0.0;
      char num[32];
      std::snprintf(num, sizeof num, "%5.1f", secs);
      c.label = std::string(l.shortName) + " STALLED " + num + " s";
      std::snprintf(tip, sizeof tip,
                    "%s \xE2\x80\x94 %s.\nSTALLED: no new %s for %.1f s (stopped at %s %llu).\nThe interface is "
                    "alive. The stall is written to the Log \xE2\x80\x94 click to open it.",
                    l.longName, l.description, l.unit, secs, l.unit, (unsigned long long)l.watch->lastCounter());
    } else {
      std::snprintf(hitchLine, sizeof hitchLine, "Hitches this session: %lld (the Performance window has them).\n",
                    (long long)std::llround(shellTreeFloat(ui, l.hitchPath, 0.f)));
      c.label = std::string(l.shortName) + " " + l.watch->rateText();
      std::snprintf(tip, sizeof tip, "%s \xE2\x80\x94 %s.\n%s: %.1f/s measured, target %.0f/s.\n%s%s", l.longName,
                    l.description, c.state == LoopWatch::behind ? "Running behind its target" : "Running",
                    double(l.watch->rate()), double(l.target), hitchLine, legend);
    }
    c.tooltip = tip;
  }
  if (appWatch.state() == LoopWatch::stalled) {
    chips[2].state = LoopWatch::running;
    chips[2].label = "ENGINE \xE2\x80\x94";
    chips[2].tooltip =
        "Engine \xE2\x80\x94 renders the picture.\nUnknown while the application is stalled: the engine's frames "
        "reach\nthe interface through it. Click to open the Log.";
  }
  if (ImGui::GetCurrentContext())
    for (StatusChip& c : chips)
      c.width = 2.f * ImGui::GetStyle().FramePadding.x + ImGui::CalcTextSize(c.label.c_str()).x;
  return chips;
}

void UiShell::dockSpace() {
  WorkspaceStore& store = *workspace;
  dock::DockLayer& dl = impl_->dock;
  const std::uint32_t id = ImHashStr("OvrakDockSpace", 0, 0);
  if (!dl.model.hasSpace(id)) store.layoutPending = true;
  if (store.applyPendingLayout() && !dl.model.hasSpace(id)) {
    // No saved dock node: the default layout, built by the layout calls.
    dl.model.addSpace(id);
    std::vector<std::string> names;
    for (const std::string& wid : store.windows())
      if (const WorkspaceStore::WindowDef* d = store.findWindow(wid)) names.push_back(d->imguiName);
    if (!names.empty()) {
      dl.model.dockWindow(names[0], id);
      for (std::size_t i = 1; i < names.size(); ++i)
        dl.model.dockBeside(names[i], names[0], i == 1 ? dock::Side::right : dock::Side::left, 0.25f);
      dl.model.select(names[0]);
    }
    ImGui::MarkIniSettingsDirty();
  }
  applyPendingDock();
  const ImGuiViewport* vp = ImGui::GetMainViewport();
  dl.targetSize = 32.f * ui::scale();
  dl.dockSpace(id, {vp->WorkPos.x, vp->WorkPos.y, vp->WorkSize.x, vp->WorkSize.y});
  for (const std::string& name : dl.closedTabs())
    for (const WorkspaceStore::WindowDef& d : store.knownWindows())
      if (d.imguiName == name) closeWindow(d.id);
}

void UiShell::applyPendingDock() {
  if (!dockRequest) return;
  const DockRequest r = std::move(*dockRequest);
  dockRequest.reset();
  const WorkspaceStore::WindowDef* w = workspace->findWindow(r.id);
  const WorkspaceStore::WindowDef* b = workspace->findWindow(r.besideId);
  if (!w || !b) return;
  float ratio = 0.3f;
  if (ImGuiWindow* nw = ImGui::FindWindowByName(b->imguiName.c_str()); nw && nw->Size.x > 1.f) {
    const float s = ui::scale();
    ratio = std::clamp(380.f * s / (380.f * s + nw->Size.x), 0.25f, 0.5f);
  }
  const dock::Side side = r.side >= 0 && r.side <= 3 ? dock::Side(r.side) : dock::Side::right;
  if (impl_->dock.model.dockBeside(w->imguiName, b->imguiName, side, ratio)) ImGui::MarkIniSettingsDirty();
}

void UiShell::drawWindows(UiTree& ui, const FrameInputs& in) {
  using Clock = std::chrono::steady_clock;
  const auto msSince = [](Clock::time_point t0) {
    return std::chrono::duration<float, std::milli>(Clock::now() - t0).count();
  };
  UiCtx& ctx = *frameCtx_;
  dock::DockLayer& dl = impl_->dock;
  impl_->protocolModels = in.protocolModels;
  std::string& title = titleScratch_;
  std::string& label = labelScratch_;
  focusedWindow.clear();
  focusedHelpSlug.clear();
  hoveredWindow.clear();
  for (const PanelDef& d : registry.entries()) {
    // A window whose titleFor answers false has nothing to show this frame; it stays listed.
    title = d.def.title;
    const bool available = !d.def.titleFor || d.def.titleOnly || d.def.titleFor(ui.tree(), d.def.deck, title);
    const bool open = available && isWindowShown(d.def.id);
    PanelCtx pc = panelCtx(d, ctx);
    const Clock::time_point t0 = Clock::now();
    // The mappings window's tick sets up the next window, so it runs just before it begins.
    const bool mapsWindowDef = d.def.id == "protocolMaps";
    const bool ticked = d.tick && !(mapsWindowDef && open);
    if (ticked) d.tick(pc, open);
    if (!open) {
      if (ticked) recordSlowWindow(d.def.id, msSince(t0));
      continue;
    }
    const std::string name = d.imguiName();
    int flags = d.def.windowFlags | ImGuiWindowFlags_NoFocusOnAppearing;
    if (!dl.prepareWindow(name.c_str(), flags)) {
      recordSlowWindow(d.def.id, msSince(t0));
      continue;
    }
    if (mapsWindowDef && d.tick) d.tick(pc, !dl.model.docked(name));
    if (raiseSet.erase(d.def.id)) {
      ImGui::SetNextWindowCollapsed(false);
      ImGui::SetNextWindowFocus();
    }
    // First use only, so a size the user gave the window is kept.
    if (!(GImGui->NextWindowData.Flags & ImGuiNextWindowDataFlags_HasSize)) {
      const float s = ui::scale();
      const FeaturePanel::Size& size = d.def.defaultSize;
      const bool own = size.width > 0.f && size.height > 0.f;
      ImGui::SetNextWindowSize(own ? ImVec2(size.width * s, size.height * s) : ImVec2(760.f * s, 600.f * s),
                               ImGuiCond_FirstUseEver);
    }
    bool keepOpen = true;
    imguiLabel(d, pc, label);
    const bool visible = ImGui::Begin(label.c_str(), &keepOpen, flags);
    titleTooltip(d.def.id);  // reads the title bar as the last item: before anything writes to the window
    if (label != name) dl.nameWindow(ImGui::GetCurrentWindowRead()->ID, name);
    if (probing()) probeWindow("window/" + d.def.id);
    if (visible) {
      if (ImGui::IsWindowFocused(ImGuiFocusedFlags_RootAndChildWindows)) {
        focusedWindow = d.def.id;
        focusedHelpSlug = d.def.helpSlug;
      }
      if (ImGui::IsWindowHovered(ImGuiHoveredFlags_RootAndChildWindows)) hoveredWindow = d.def.id;
      pc.drop = dropHere();
      pc.headerWidth = panelHeader(d, pc);
      if (!d.def.summary.empty()) {
        ImGui::PushStyleColor(ImGuiCol_Text, 0xFFAAA1A1u);
        ImGui::TextUnformatted(d.def.summary.c_str());
        ImGui::PopStyleColor();
      }
      if (d.body) d.body(pc);
      else ImGui::TextDisabled("Not available in this build.");
    }
    ImGui::End();
    recordSlowWindow(d.def.id, msSince(t0));
    if (!keepOpen) closeWindow(d.def.id);
  }
}

void UiShell::buildDeckFrame(const UiTree&, const FrameInputs& in) {
  // Read from the panel frame, as every window's frame record is.
  DeckPanel::Frame& f = impl_->deckFrame;
  const PanelFrame& pf = impl_->panelFrame;
  f.selection = {pf.selection.kind, pf.selection.index, pf.selection.span};
  impl_->outputsInput = in.outputs;
  f.report = pf.frameRecordAlways;
  f.surfaces = in.surfaces;
  f.slots = impl_->slotRecords.data();
  bool anyDeck = false;
  for (int d = 0; d < 8 && !anyDeck; ++d) anyDeck = isWindowShown(kDeckWindowIds[d]);
  if (!anyDeck) return;
  // The deck windows' records point into the frame's slot table.
  for (std::size_t t = 0; t < 512; ++t) {
    SlotRecord& r = impl_->slotRecords[t];
    const SlotInfo& s = (*pf.slots)[t];
    r.picture = FrameSurfaceId(UiFrameSurface::Generator, std::uint32_t(t));
    r.name = s.label;
    r.macros = s.macroValue;
    for (std::size_t m = 0; m < 8; ++m) r.macroPresent[m] = s.macroLive[m] ? 1 : 0;
  }
}

void UiShell::publishWatchList(UiTree& ui) {
  std::vector<std::string> kinds;
  if (!modulators.empty()) kinds.emplace_back("modulators");
  if (catalog_)
    for (const FeatureSpec& spec : catalog_->specs) {
      if (spec.windowOnly()) continue;
      for (const FeaturePanel& p : spec.panels)
        if (isWindowShown(p.id)) {
          kinds.push_back(spec.id);
          break;
        }
    }
  if (kinds == watchedKinds) return;
  watchedKinds = kinds;
  std::vector<Path> list;
  list.reserve(kinds.size());
  for (const std::string& k : kinds) list.push_back(paths::parse(k));
  ui.outbox().pushPrefixes(std::move(list));
}

void UiShell::drawNotice(double) {
  if (notice.empty()) return;
  if (ImGui::GetTime() >= noticeUntil) {
    notice.clear();
    return;
  }
  const ImGuiViewport* vp = ImGui::GetMainViewport();
  ImGui::SetNextWindowPos(ImVec2(vp->WorkPos.x + vp->WorkSize.x * 0.5f, vp->WorkPos.y + vp->WorkSize.y - 24.f * ui::scale()),
                          ImGuiCond_Always, ImVec2(0.5f, 1.f));
  ImGui::SetNextWindowBgAlpha(0.92f);
  const ImGuiWindowFlags flags = ImGuiWindowFlags_NoTitleBar | ImGuiWindowFlags_NoResize |
                                 ImGuiWindowFlags_NoScrollbar | ImGuiWindowFlags_NoCollapse |
                                 ImGuiWindowFlags_AlwaysAutoResize | ImGuiWindowFlags_NoSavedSettings |
                                 ImGuiWindowFlags_NoInputs | ImGuiWindowFlags_NoFocusOnAppearing;
  if (ImGui::Begin("##ovrakNotice", nullptr, flags)) {
    ImGui::BringWindowToDisplayFront(ImGui::GetCurrentWindow());
    ImGui::TextUnformatted(notice.c_str());
  }
  ImGui::End();
}

void UiShell::endDrop() {
  if (drop && !drop->taken)
    std::fprintf(stderr, "[ui] drop of %zu file(s) at (%.0f, %.0f): nothing under the pointer takes it (%s)\n",
                 drop->paths.size(), double(drop->x), double(drop->y),
                 drop->paths.empty() ? "" : drop->paths.front().c_str());
  drop.reset();
  dropWindow = nullptr;
}

}  // namespace ovrak::ui
