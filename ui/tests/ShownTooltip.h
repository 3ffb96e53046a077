#pragma once
// The tooltip a headless frame ended with: its window stays active until the
// next frame starts, so tests read it after the frame.
#include <imgui.h>
#include <imgui_internal.h>

#include <cstdio>

namespace ovrak::test {

// The width of the text the tooltip showed this frame; -1 when none was shown.
inline float shownTooltipWidth() {
  // A tooltip set over an earlier one of the same frame gets the next name.
  char name[32];
  std::snprintf(name, sizeof name, "##Tooltip_%02d", ImGui::GetCurrentContext()->TooltipOverrideCount);
  const ImGuiWindow* tip = ImGui::FindWindowByName(name);
  if (!tip || !tip->Active) return -1.f;
  return tip->DC.CursorMaxPos.x - tip->DC.CursorStartPos.x;
}

inline bool tooltipShown() { return shownTooltipWidth() >= 0.f; }

}  // namespace ovrak::test
