#include "ovrak/ui/PanelHeader.h"

#include <imgui.h>
#include <imgui_internal.h>

#include <algorithm>
#include <string>

#include "ovrak/ui/PanelRegistry.h"
#include "ovrak/ui/PanelShell.h"
#include "ovrak/ui/Probe.h"

namespace ovrak::ui {

bool iconButton(const char* label, float x, float y, float size) {
  ImGui::SetCursorScreenPos(ImVec2(x, y));
  ImGui::PushStyleColor(ImGuiCol_Button, IM_COL32(0, 0, 0, 0));
  ImGui::PushStyleVar(ImGuiStyleVar_FramePadding, ImVec2(0.f, ImGui::GetStyle().FramePadding.y));
  const bool clicked = ImGui::Button(label, ImVec2(size, size));
  ImGui::PopStyleVar();
  ImGui::PopStyleColor();
  return clicked;
}

float panelHeader(const PanelDef& def, PanelCtx& ctx) {
  if (ctx.embedded) return 0.f;
  const bool gear = def.menu && (!def.enabled || def.enabled());
  const bool help = !def.def.helpSlug.empty();
  if (!gear && !help) return 0.f;
  const ImGuiStyle& style = ImGui::GetStyle();
  const float h = ImGui::GetFrameHeight();
  const ImVec2 saved = ImGui::GetCursorScreenPos();
  const ImGuiWindow* window = ImGui::GetCurrentWindow();
  const float y = std::max(window->InnerRect.Min.y + style.WindowPadding.y, saved.y);
  const float right = window->WorkRect.Max.x;
  float x = right;
  if (gear) {
    x -= h;
    const bool clicked = iconButton("\xE2\x9A\x99###panelsettings", x, y, h);
    if (probing()) probe("header/" + def.def.id + "/gear");
    if (ImGui::IsItemHovered() && !ImGui::IsPopupOpen("##panelsettingsmenu"))
      ImGui::SetTooltip("%s settings", def.def.title.c_str());
    if (clicked) ImGui::OpenPopup("##panelsettingsmenu");
    if (ImGui::BeginPopup("##panelsettingsmenu")) {
      def.menu(ctx);
      ImGui::EndPopup();
    }
    x -= style.ItemSpacing.x;
  }
  if (help) {
    x -= h;
    const bool clicked = iconButton("?###panelhelp", x, y, h);
    if (probing()) probe("header/" + def.def.id + "/help");
    if (clicked) ctx.shell.putResult("help", def.def.helpSlug);
    if (ImGui::IsItemHovered()) {
      const std::string title = ctx.shell.helpTitle(def.def.helpSlug);
      if (title.empty()) ImGui::SetTooltip("Help");
      else ImGui::SetTooltip("Help: %s", title.c_str());
    }
    x -= style.ItemSpacing.x;
  }
  ImGui::SetCursorScreenPos(saved);
  return right - x;
}

}  // namespace ovrak::ui
