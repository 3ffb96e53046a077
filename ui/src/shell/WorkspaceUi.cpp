#include "ovrak/ui/WorkspaceUi.h"

#include <imgui.h>
#include <imgui_internal.h>

#include "ovrak/SchemaPaths.h"
#include "ovrak/StateTree.h"
#include "ovrak/UiTree.h"
#include "ovrak/Updater.h"
#include "ovrak/ui/PanelRegistry.h"
#include "ovrak/ui/PanelShell.h"
#include "ovrak/ui/Probe.h"
#include "ovrak/ui/WorkspaceStore.h"

namespace ovrak::ui {
namespace {

constexpr ImU32 kSecondaryText = 0xFFAAA1A1u;

}  // namespace

void WorkspaceUi::syncFromTree(UiTree& ui) {
  if (!store || !store->loaded()) return;
  // The store restored another name than the tree asked for (one that is no
  // plain file name): the tree follows it once. An equal text needs no edit.
  // A text naming another workspace would ask for a switch; the store keeps one.
  const Path& path = schema::workspacePath();
  const Property* p = ui.tree().findProp(path);
  if (!p || !store->takeActiveChanged()) return;  // the change waits for the node
  if (p->sval != store->name()) ui.setText(path, store->name());
}

void WorkspaceUi::publishIndex(UiTree& ui) {
  if (!store || !store->loaded()) return;
  const int index = store->activeIndex();
  if (indexPublished_ && index == publishedIndex_) return;
  static const Path path = paths::parse("ui/workspaces/index");
  if (!ui.tree().findProp(path)) return;
  ui.setFloat(path, float(index));
  publishedIndex_ = index;
  indexPublished_ = true;
}

// One button per workspace; the store keeps only the active one.
float WorkspaceUi::stripWidth() const {
  if (!store || !store->loaded()) return 0.f;
  return ImGui::CalcTextSize(store->name().c_str()).x + 2.f * ImGui::GetStyle().FramePadding.x;
}

void WorkspaceUi::buttons() {
  ImGui::PushStyleColor(ImGuiCol_Button, ImGui::GetColorU32(ImGuiCol_ButtonActive));
  ImGui::Button(store->name().c_str());
  ImGui::PopStyleColor();
  probe("workspace/active");
  if (ImGui::IsItemHovered()) ImGui::SetTooltip("The active workspace.");
}

bool WorkspaceUi::strip(float rightLimit) {
  if (!store || !store->loaded()) return true;
  const float x = ImGui::GetCursorPosX();
  if (x + stripWidth() + ImGui::GetStyle().ItemSpacing.x > rightLimit) return false;
  ImGui::PushID("##WorkspaceStrip");
  buttons();
  ImGui::PopID();
  return true;
}

void WorkspaceUi::row() {
  if (!store || !store->loaded()) return;
  const ImGuiWindowFlags flags = ImGuiWindowFlags_NoScrollbar | ImGuiWindowFlags_NoSavedSettings;
  const float height = ImGui::GetFrameHeight() + 2.f * ImGui::GetStyle().WindowPadding.y;
  if (ImGui::BeginViewportSideBar("##WorkspaceRow", ImGui::GetMainViewport(), ImGuiDir_Up, height, flags)) {
    probeWindow("##WorkspaceRow");
    buttons();
  }
  ImGui::End();
}

void WorkspaceUi::viewItem(UiTree& ui, const PanelRegistry& registry, std::string_view id, const std::string& title) {
  // A live title where the window has one (a deck's name), else the known one.
  if (!registry.titleFor(id, ui.tree(), title_)) title_ = title;
  const bool shown = store->activeListsWindow(id) || store->isPendingAdd(id);
  ImGui::PushID(id.data(), id.data() + id.size());
  const bool picked = ImGui::MenuItem(title_.c_str(), nullptr, shown);
  if (probing()) probe("view/" + std::string(id));
  ImGui::PopID();
  if (!picked || !shell) return;
  if (shown) shell->setOpen(id, false);
  else shell->summon(id);
}

void WorkspaceUi::viewMenu(UiTree& ui, const PanelRegistry& registry) {
  if (!store) return;
  const std::vector<WorkspaceStore::WindowDef>& known = store->knownWindows();
  bool first = true;
  for (int section = 0; section < 6; ++section) {
    bool any = false;
    for (std::size_t i = 0; i < known.size(); ++i) {
      const WorkspaceStore::WindowDef& d = known[i];
      if (d.section != section) continue;
      if (!any) {
        if (!first) ImGui::Separator();
        ImGui::TextDisabled("%s", WorkspaceStore::sectionName(section));
        any = true;
        first = false;
      }
      if (d.group.empty()) {
        viewItem(ui, registry, d.id, d.title);
        continue;
      }
      // A group is drawn once, at its first member of the section.
      bool seen = false;
      for (std::size_t j = 0; j < i && !seen; ++j) seen = known[j].section == section && known[j].group == d.group;
      if (seen) continue;
      const bool open = ImGui::BeginMenu(d.group.c_str());
      if (probing()) probe("view/group/" + d.group);
      if (!open) continue;
      for (std::size_t j = i; j < known.size(); ++j)
        if (known[j].section == section && known[j].group == d.group) viewItem(ui, registry, known[j].id, known[j].title);
      ImGui::EndMenu();
    }
  }
}

void WorkspaceUi::drawModals() {
  if (aboutRequested_) {
    ImGui::OpenPopup("About Ovrak");
    aboutRequested_ = false;
  }
  if (!ImGui::BeginPopupModal("About Ovrak", nullptr, ImGuiWindowFlags_AlwaysAutoResize)) return;
  probeWindow("about");
  ImGui::TextUnformatted("Ovrak");
  ImGui::PushStyleColor(ImGuiCol_Text, kSecondaryText);
  ImGui::TextUnformatted("Live visuals: decks of shaders, plug-ins and video, sent to screens, mappings and LEDs.");
  ImGui::PopStyleColor();
  ImGui::Spacing();
  ImGui::Text("Version %.*s", int(versionText.size()), versionText.data());
  ImGui::SameLine();
  const bool copy = ImGui::SmallButton("Copy");
  probe("about/copy");
  if (copy) ImGui::SetClipboardText(std::string(versionText).c_str());
  if (ImGui::IsItemHovered()) ImGui::SetTooltip("Copy the version \xE2\x80\x94 quote it in bug reports.");
  ImGui::Spacing();
  ImGui::PushStyleColor(ImGuiCol_Text, kSecondaryText);
  if (updater) ImGui::Text("Updates: %s", updater->statusText().c_str());
  else ImGui::TextUnformatted("Updates: no updater in this run (headless or --no-updates).");
  ImGui::PopStyleColor();
  if (updater && updater->isRunning()) {
    ImGui::SameLine();
    if (ImGui::SmallButton("Check now")) updater->checkNow();
  }
  ImGui::Spacing();
  ImGui::Separator();
  ImGui::PushStyleColor(ImGuiCol_Text, kSecondaryText);
  ImGui::TextUnformatted(
      "The licence notices of the libraries Ovrak includes are in the\n\"licenses\" folder beside the application.");
  ImGui::PopStyleColor();
  ImGui::Separator();
  const bool close = ImGui::Button("Close");
  probe("about/close");
  if (close || ImGui::IsKeyPressed(ImGui::GetKeyIndex(ImGuiKey_Escape), false)) ImGui::CloseCurrentPopup();
  ImGui::EndPopup();
}

}  // namespace ovrak::ui
