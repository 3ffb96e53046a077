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

void setPromptText(char (&buffer)[256], const std::string& text) {
  std::snprintf(buffer, sizeof buffer, "%s", text.c_str());
}

const char* promptError(const char* text, const TextPrompt::Options& options) {
  if (options.validate) return options.validate(std::string(text));
  return text[0] ? nullptr : "";
}

void TextPrompt::open(std::string popupTitle, const std::string& initial) {
  title = std::move(popupTitle);
  setPromptText(text, initial);
  second[0] = 0;
  hasSecond = false;
  openRequest = true;
}

void TextPrompt::openWithSecond(std::string popupTitle, const std::string& initial, const std::string& secondText) {
  open(std::move(popupTitle), initial);
  hasSecond = true;
  setPromptText(second, secondText);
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
  if (!options.label.empty()) ImGui::TextDisabled("%s", options.label.c_str());
  ImGui::SetNextItemWidth(options.width * scale());
  if (ImGui::IsWindowAppearing()) ImGui::SetKeyboardFocusHere();
  bool enter = ImGui::InputText(options.inputId, text, sizeof text, ImGuiInputTextFlags_EnterReturnsTrue);
  if (probing()) probe(title + "/text");
  const char* error = promptError(text, options);
  if (options.showError) {
    if (error && error[0]) ImGui::TextColored(ImColor(0xFF33BFF2u), "%s", error);
    else ImGui::TextUnformatted("");
    if (probing()) probe(title + "/error");
  }
  if (hasSecond) {
    if (!options.secondLabel.empty()) ImGui::TextDisabled("%s", options.secondLabel.c_str());
    ImGui::SetNextItemWidth(options.width * scale());
    enter |= ImGui::InputTextWithHint(options.secondId, options.secondHint, second, sizeof second,
                                      ImGuiInputTextFlags_EnterReturnsTrue);
    if (probing()) probe(title + "/second");
  }
  if (options.separator) ImGui::Separator();
  if (error) ImGui::BeginDisabled();
  const bool ok = ImGui::Button(options.okLabel);
  if (error) ImGui::EndDisabled();
  if (probing()) probe(title + "/ok");
  if ((ok || enter) && !error) return close(ConfirmModal::confirmed);
  ImGui::SameLine();
  const bool cancel = ImGui::Button("Cancel");
  if (probing()) probe(title + "/cancel");
  if (cancel || ImGui::IsKeyPressed(ImGui::GetKeyIndex(ImGuiKey_Escape), true)) return close(ConfirmModal::cancelled);
  ImGui::EndPopup();
  return ConfirmModal::stillOpen;
}

int inlinePrompt(char (&buffer)[256], const TextPrompt::Options& options) {
  const bool enter = ImGui::InputText(options.inputId, buffer, sizeof buffer, ImGuiInputTextFlags_EnterReturnsTrue);
  if (probing()) probe(std::string(options.inputId) + "/text");
  const char* error = promptError(buffer, options);
  ImGui::SameLine();
  if (error) ImGui::BeginDisabled();
  const bool ok = ImGui::Button(options.okLabel);
  if (error) ImGui::EndDisabled();
  if (probing()) probe(std::string(options.inputId) + "/ok");
  if ((ok || enter) && !error) return ConfirmModal::confirmed;
  ImGui::SameLine();
  const bool cancel = ImGui::Button("Cancel");
  if (probing()) probe(std::string(options.inputId) + "/cancel");
  return cancel ? ConfirmModal::cancelled : ConfirmModal::stillOpen;
}

}  // namespace ovrak::ui
