#include <imgui.h>

#include <string>

#include "ovrak/ui/Modals.h"
#include "ovrak/ui/Probe.h"
#include "ovrak/ui/Theme.h"

namespace ovrak::ui {

int ConfirmModal::draw(const char* title, const std::function<void()>& body, const Options& options) {
  if (openRequest) {
    ImGui::OpenPopup(title);
    openRequest = false;
    isOpen = true;
  }
  if (!ImGui::BeginPopupModal(title, nullptr, ImGuiWindowFlags_AlwaysAutoResize)) {
    if (isOpen) {
      isOpen = false;
      target = -1;
    }
    return notOpen;
  }
  const auto close = [this](int result) {
    ImGui::CloseCurrentPopup();
    ImGui::EndPopup();
    isOpen = false;
    target = -1;
    return result;
  };
  if (options.closeNow) return close(cancelled);
  if (body) body();
  if (options.separator) ImGui::Separator();
  const ImVec2 size(options.width > 0.f ? options.width * scale() : 0.f, 0.f);
  const bool ok = ImGui::Button(options.okLabel, size);
  if (probing()) probe(std::string(title) + "/ok");
  if (ok) return close(confirmed);
  ImGui::SameLine();
  const bool cancel = ImGui::Button(options.cancelLabel, size);
  if (probing()) probe(std::string(title) + "/cancel");
  if (cancel || ImGui::IsKeyPressed(ImGui::GetKeyIndex(ImGuiKey_Escape), true))
    return close(cancelled);
  ImGui::EndPopup();
  return stillOpen;
}

}  // namespace ovrak::ui
