#include "ovrak/ui/ModulatorWindows.h"

#include <imgui.h>

#include <algorithm>

#include "ovrak/ui/Theme.h"

namespace ovrak::ui {

void ModulatorWindows::open(UiTree&, const Path& control) {
  for (Editor& e : editors_)
    if (e.control == control) {
      e.raise = true;
      return;
    }
  Editor e;
  e.control = control;
  e.name = "Modulator \xE2\x80\x94 " + paths::toText(control) + "###mod" + std::to_string(next_++);
  editors_.push_back(std::move(e));
}

void ModulatorWindows::draw(UiTree&, ControlCtx&, const SignalRings*) {
  for (Editor& e : editors_) {
    if (e.raise) {
      ImGui::SetNextWindowFocus();
      ImGui::SetNextWindowCollapsed(false);
      e.raise = false;
    }
    ImGui::SetNextWindowSize(ImVec2(360.f * scale(), 160.f * scale()), ImGuiCond_FirstUseEver);
    bool keep = true;
    if (ImGui::Begin(e.name.c_str(), &keep)) ImGui::TextDisabled("Not available in this build.");
    ImGui::End();
    if (!keep) e.control.clear();
  }
  std::erase_if(editors_, [](const Editor& e) { return e.control.empty(); });
}

}  // namespace ovrak::ui
