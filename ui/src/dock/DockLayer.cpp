#include "dock/DockLayer.h"

#include <imgui.h>
#include <imgui_internal.h>

#include "ovrak/ui/Probe.h"
#include "ovrak/ui/Theme.h"

#include <algorithm>
#include <cstdio>
#include <cmath>
#include <cstring>

namespace ovrak::ui::dock {
namespace {

constexpr ImGuiWindowFlags kHostFlags = ImGuiWindowFlags_NoDecoration | ImGuiWindowFlags_NoMove |
                                        ImGuiWindowFlags_NoSavedSettings | ImGuiWindowFlags_NoBringToFrontOnFocus |
                                        ImGuiWindowFlags_NoFocusOnAppearing | ImGuiWindowFlags_NoScrollWithMouse |
                                        ImGuiWindowFlags_NoNav;
constexpr ImGuiWindowFlags kDockedFlags = ImGuiWindowFlags_NoTitleBar | ImGuiWindowFlags_NoMove |
                                          ImGuiWindowFlags_NoResize | ImGuiWindowFlags_NoCollapse |
                                          ImGuiWindowFlags_NoBringToFrontOnFocus | ImGuiWindowFlags_NoSavedSettings;
constexpr float kSplitGrab = 4.f;

// The settings text of the "[Docking][Data]" section between read and apply.
struct DockIniRead {
  DockLayer* layer = nullptr;
  std::string text;
};
DockIniRead g_dockIniRead;

void* dockIniOpen(ImGuiContext*, ImGuiSettingsHandler* h, const char* name) {
  if (std::strcmp(name, "Data") != 0) return nullptr;
  g_dockIniRead.layer = static_cast<DockLayer*>(h->UserData);
  g_dockIniRead.text.clear();
  return &g_dockIniRead;
}

void dockIniLine(ImGuiContext*, ImGuiSettingsHandler*, void* entry, const char* line) {
  auto* r = static_cast<DockIniRead*>(entry);
  r->text += line;
  r->text += '\n';
}

void dockIniApply(ImGuiContext*, ImGuiSettingsHandler* h) {
  if (g_dockIniRead.layer != h->UserData) return;
  static_cast<DockLayer*>(h->UserData)->model.load(g_dockIniRead.text);
  g_dockIniRead = {};
}

void dockIniClear(ImGuiContext*, ImGuiSettingsHandler* h) { static_cast<DockLayer*>(h->UserData)->model.clear(); }

void dockIniWrite(ImGuiContext*, ImGuiSettingsHandler* h, ImGuiTextBuffer* buf) {
  const std::string text = static_cast<DockLayer*>(h->UserData)->model.save();
  if (text.empty()) return;
  buf->appendf("[%s][Data]\n", h->TypeName);
  buf->append(text.c_str(), text.c_str() + text.size());
  buf->append("\n");
}

ImRect dockImRect(const Rect& r) { return ImRect(r.x, r.y, r.x + r.w, r.y + r.h); }

}  // namespace

std::string visibleTitle(const std::string& name) {
  const std::size_t at = name.find("##");
  return at == std::string::npos ? name : name.substr(0, at);
}

float DockLayer::tabBarHeight() {
  const ImGuiStyle& st = ImGui::GetStyle();
  return ImGui::GetFontSize() + st.FramePadding.y * 2.f + st.WindowPadding.y;
}

void DockLayer::install() {
  ImGuiContext& g = *GImGui;
  const ImGuiID type = ImHashStr("Docking");
  for (ImGuiSettingsHandler& h : g.SettingsHandlers)
    if (h.TypeHash == type) {
      h.UserData = this;
      return;
    }
  ImGuiSettingsHandler h;
  h.TypeName = "Docking";
  h.TypeHash = type;
  h.ClearAllFn = dockIniClear;
  h.ReadOpenFn = dockIniOpen;
  h.ReadLineFn = dockIniLine;
  h.ApplyAllFn = dockIniApply;
  h.WriteAllFn = dockIniWrite;
  h.UserData = this;
  g.SettingsHandlers.push_back(h);
}

void DockLayer::markChanged() {
  if (GImGui) ImGui::MarkIniSettingsDirty();
}

void DockLayer::dockSpace(std::uint32_t space, Rect rect) {
  closed_.clear();
  space_ = space;
  model.addSpace(space);
  // The button came up over a drop target last frame's drag showed: dock the window.
  if (!dragged_.empty() && dragSide_ >= 0 && !ImGui::IsMouseDown(ImGuiMouseButton_Left)) {
    const Node* target = model.node(dragNode_);
    if (target && target->leaf() && target->tabs.empty()) model.dockWindow(dragged_, dragNode_);
    else model.dockAt(dragged_, dragNode_, Side(dragSide_), 0.5f);
    markChanged();
  }
  model.layout(space, rect);
  // A window pulled out of its tab bar last frame: ImGui moves it from here on.
  if (!pulled_.empty()) {
    if (ImGuiWindow* w = ImGui::FindWindowByName(pulled_.c_str()); w && ImGui::IsMouseDown(ImGuiMouseButton_Left))
      ImGui::StartMouseMovingWindow(w);
    pulled_.clear();
  }
  for (const Node& n : model.nodes())
    if (n.leaf() && !n.tabs.empty() && (n.rect.w > 0 && n.rect.h > 0)) {
      // Walk up to the space: only this space's leaves are drawn here.
      const Node* top = &n;
      while (top && top->parent) top = model.node(top->parent);
      if (top && top->id == space) drawLeaf(n);
    }
  splitBars(space);

  // Drop targets while ImGui moves a floating window over a leaf.
  ImGuiContext& g = *GImGui;
  dragNode_ = 0;
  dragSide_ = -1;
  dragged_.clear();
  if (g.MovingWindow && ImGui::IsMouseDown(ImGuiMouseButton_Left)) {
    ImGuiWindow* moving = g.MovingWindow->RootWindow;
    const auto named = moving ? names_.find(moving->ID) : names_.end();
    const char* movingName = named != names_.end() ? named->second.c_str() : moving ? moving->Name : "";
    if (moving && !(moving->Flags & ImGuiWindowFlags_NoMove) && !model.docked(movingName)) {
      const ImVec2 m = ImGui::GetIO().MousePos;
      const Node* leaf = model.leafAt(space, m.x, m.y);
      // An empty space takes the window in its middle.
      if (!leaf && model.node(space) && model.node(space)->rect.contains(m.x, m.y)) leaf = model.node(space);
      if (leaf) {
        ImDrawList* dl = ImGui::GetForegroundDrawList();
        const int hit = dropTargetAt(leaf->rect, targetSize, m.x, m.y);
        const bool emptySpace = leaf->tabs.empty();
        for (int s = 0; s < 5; ++s) {
          if (emptySpace && s != int(Side::center)) continue;
          const ImRect r = dockImRect(dropTarget(leaf->rect, Side(s), targetSize));
          dl->AddRectFilled(r.Min, r.Max, s == hit ? packColor(228, 228, 231, 220) : packColor(228, 228, 231, 110), 3.f);
        }
        if (hit >= 0 && (!emptySpace || hit == int(Side::center))) {
          Rect preview = leaf->rect;
          switch (Side(hit)) {
            case Side::left: preview.w *= 0.5f; break;
            case Side::right: preview.x += preview.w * 0.5f, preview.w *= 0.5f; break;
            case Side::up: preview.h *= 0.5f; break;
            case Side::down: preview.y += preview.h * 0.5f, preview.h *= 0.5f; break;
            case Side::center: break;
          }
          const ImRect pr = dockImRect(preview);
          dl->AddRectFilled(pr.Min, pr.Max, palette::dockingPreview);
          dragNode_ = leaf->id;
          dragSide_ = hit;
        }
        dragged_ = movingName;
      }
    }
  }
}

void DockLayer::drawLeaf(const Node& leafRef) {
  const std::uint32_t leafId = leafRef.id;
  const Rect r = leafRef.rect;
  char hostName[32];
  std::snprintf(hostName, sizeof hostName, "##dockhost%08X", leafId);
  ImGui::SetNextWindowPos(ImVec2(r.x, r.y));
  ImGui::SetNextWindowSize(ImVec2(r.w, r.h));
  ImGui::PushStyleVar(ImGuiStyleVar_WindowRounding, 0.f);
  ImGui::PushStyleVar(ImGuiStyleVar_WindowBorderSize, 1.f);
  ImGui::PushStyleVar(ImGuiStyleVar_WindowPadding, ImVec2(4.f, 4.f));
  ImGui::Begin(hostName, nullptr, kHostFlags);
  ImGui::PopStyleVar(3);
  // A host behind every window: a docked window begun before its host existed stays clickable.
  if (ImGuiWindow* host = ImGui::GetCurrentWindow(); GImGui->Windows.Size && GImGui->Windows[0] != host)
    ImGui::BringWindowToDisplayBack(host);
  if (probing()) probeWindow("leaf/" + leafRef.selected);
  char barId[32];
  std::snprintf(barId, sizeof barId, "##dockbar%08X", leafId);
  // Nothing below changes the model until the tab bar ends.
  const std::vector<std::string>& tabs = leafRef.tabs;
  std::string selected = leafRef.selected;
  if (ImGui::BeginTabBar(barId, ImGuiTabBarFlags_Reorderable | ImGuiTabBarFlags_FittingPolicyScroll)) {
    for (const std::string& name : tabs) {
      ImGui::PushID(name.c_str());
      bool open = true;
      if (titleOf) titleOf(name, label_);
      else label_ = visibleTitle(name);
      label_ += "###tab";
      const ImGuiTabItemFlags flags = name == leafRef.selected ? ImGuiTabItemFlags_SetSelected : 0;
      const bool shown = ImGui::BeginTabItem(label_.c_str(), &open, flags);
      if (probing()) probe("tab/" + name);
      // Pressing a tab selects it at once (ImGui would show it only next frame).
      if (ImGui::IsItemActivated()) selected = name;
      else if (shown && ImGui::IsItemClicked()) selected = name;
      // A tab dragged well away from its bar leaves the leaf and floats under the pointer.
      if (ImGui::IsItemActive() && std::fabs(ImGui::GetMouseDragDelta(ImGuiMouseButton_Left).y) > tabBarHeight() * 1.5f &&
          pulled_.empty()) {
        pulled_ = name;
      }
      if (shown) ImGui::EndTabItem();
      if (!open) closed_.push_back(name);
      ImGui::PopID();
    }
    // Keep the order the user dragged the tabs into.
    if (ImGuiTabBar* bar = GImGui->CurrentTabBar; bar && bar->Tabs.Size == int(tabs.size())) {
      const auto tabId = [](const std::string& name) {
        ImGui::PushID(name.c_str());
        const ImGuiID id = ImGui::GetID("###tab");
        ImGui::PopID();
        return id;
      };
      bool moved = false;
      for (int k = 0; k < bar->Tabs.Size && !moved; ++k) moved = bar->Tabs[k].ID != tabId(tabs[std::size_t(k)]);
      if (moved) {
        order_.clear();
        for (const ImGuiTabItem& t : bar->Tabs)
          for (const std::string& name : tabs)
            if (tabId(name) == t.ID) order_.push_back(name);
        if (order_.size() == tabs.size())
          if (Node* n = model.node(leafId)) {
            n->tabs = order_;
            markChanged();
          }
      }
    }
    ImGui::EndTabBar();
  }
  ImGui::End();
  if (Node* n = model.node(leafId); n && selected != n->selected) {
    n->selected = selected;
    markChanged();
  }
  if (!pulled_.empty() && model.nodeOfWindow(pulled_) && model.nodeOfWindow(pulled_)->id == leafId) {
    model.undock(pulled_);
    const ImVec2 m = ImGui::GetIO().MousePos;
    ImGui::SetWindowPos(pulled_.c_str(), ImVec2(m.x - 40.f, m.y - ImGui::GetFrameHeight() * 0.5f));
    ImGui::SetWindowSize(pulled_.c_str(), ImVec2(std::max(r.w * 0.5f, 200.f), std::max(r.h * 0.5f, 150.f)));
    markChanged();
  }
}

void DockLayer::splitBars(std::uint32_t space) {
  ImGuiIO& io = ImGui::GetIO();
  ImGuiContext& g = *GImGui;
  if (activeSplit_) {
    Node* n = model.node(activeSplit_);
    if (!n || !ImGui::IsMouseDown(ImGuiMouseButton_Left)) {
      activeSplit_ = 0;
      markChanged();
    } else {
      const Rect& r = n->rect;
      const float ratio = n->split == Split::x ? (io.MousePos.x - r.x) / std::max(r.w, 1.f)
                                               : (io.MousePos.y - r.y) / std::max(r.h, 1.f);
      model.setRatio(n->id, ratio);
      model.layout(space, model.node(space)->rect);
    }
  }
  for (const Node& n : model.nodes()) {
    if (n.leaf()) continue;
    const Node* a = model.node(n.child[0]);
    if (!a) continue;
    Rect bar = n.split == Split::x ? Rect{a->rect.x + a->rect.w - kSplitGrab, n.rect.y, kSplitGrab * 2.f, n.rect.h}
                                   : Rect{n.rect.x, a->rect.y + a->rect.h - kSplitGrab, n.rect.w, kSplitGrab * 2.f};
    const bool over = bar.contains(io.MousePos.x, io.MousePos.y);
    // Only where no floating window lies over the bar.
    const bool floatingOver = g.HoveredWindow && !(g.HoveredWindow->RootWindow->Flags & ImGuiWindowFlags_NoBringToFrontOnFocus);
    if ((over && !floatingOver) || activeSplit_ == n.id) {
      ImGui::SetMouseCursor(n.split == Split::x ? ImGuiMouseCursor_ResizeEW : ImGuiMouseCursor_ResizeNS);
      if (!activeSplit_ && ImGui::IsMouseClicked(ImGuiMouseButton_Left)) activeSplit_ = n.id;
    }
  }
}

void DockLayer::nameWindow(std::uint32_t windowId, const std::string& name) {
  if (!names_.contains(windowId)) names_.emplace(windowId, name);
}

bool DockLayer::prepareWindow(const char* name, int& flags) {
  const Node* n = model.nodeOfWindow(name);
  if (!n) return true;
  if (n->selected != name) return false;
  const float bar = tabBarHeight();
  const Rect& r = n->rect;
  ImGui::SetNextWindowPos(ImVec2(r.x + 1.f, r.y + bar));
  ImGui::SetNextWindowSize(ImVec2(std::max(r.w - 2.f, 1.f), std::max(r.h - bar - 1.f, 1.f)));
  flags |= kDockedFlags;
  return true;
}

}  // namespace ovrak::ui::dock
