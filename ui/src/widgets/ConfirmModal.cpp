#include <imgui.h>

#include <string>
#include <cstdio>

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

namespace ovrak::ui {

void TextPrompt::open(std::string popupTitle, const std::string& initial) {
  title = std::move(popupTitle);
  std::snprintf(text, sizeof text, "%s", initial.c_str());
  openRequest = true;
}

int TextPrompt::draw(const Options& options) {
  if (title.empty()) return ConfirmModal::notOpen;
  if (openRequest) {
    ImGui::OpenPopup(title.c_str());
    openRequest = false;
    isOpen = true;
  }
  if (!ImGui::BeginPopupModal(title.c_str(), nullptr, ImGuiWindowFlags_AlwaysAutoResize)) {
    isOpen = false;
    return ConfirmModal::notOpen;
  }
  const auto close = [this](int result) {
    ImGui::CloseCurrentPopup();
    ImGui::EndPopup();
    isOpen = false;
    return result;
  };
  if (options.closeNow) return close(ConfirmModal::cancelled);
  ImGui::SetNextItemWidth(options.width * scale());
  if (ImGui::IsWindowAppearing()) ImGui::SetKeyboardFocusHere();
  const bool enter = ImGui::InputText(options.inputId, text, sizeof text, ImGuiInputTextFlags_EnterReturnsTrue);
  if (probing()) probe(title + "/text");
  const char* error = options.validate ? options.validate(std::string(text)) : (text[0] ? nullptr : "");
  if (options.separator) ImGui::Separator();
  if (error) ImGui::BeginDisabled();
  const bool ok = ImGui::Button(options.okLabel);
  if (error) ImGui::EndDisabled();
  if (probing()) probe(title + "/ok");
  if ((ok || enter) && !error) return close(ConfirmModal::confirmed);
  ImGui::SameLine();
  const bool cancel = ImGui::Button("Cancel");
  if (cancel || ImGui::IsKeyPressed(ImGui::GetKeyIndex(ImGuiKey_Escape), true)) return close(ConfirmModal::cancelled);
  ImGui::EndPopup();
  return ConfirmModal::stillOpen;
}

}  // namespace ovrak::ui
