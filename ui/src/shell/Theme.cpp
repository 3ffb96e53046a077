#include "ovrak/ui/Theme.h"

#include <imgui.h>

#include <cstring>

namespace ovrak::ui {
namespace {

float g_themeScale = 1.f;

ImVec4 themeColor(std::uint32_t packed, float alpha = -1.f) {
  ImVec4 c = ImGui::ColorConvertU32ToFloat4(packed);
  if (alpha >= 0.f) c.w = alpha;
  return c;
}

// Black moved toward light by t, per channel.
ImVec4 themeMix(float t) {
  const ImVec4 b = themeColor(palette::black), l = themeColor(palette::light);
  return ImVec4(b.x + (l.x - b.x) * t, b.y + (l.y - b.y) * t, b.z + (l.z - b.z) * t, 1.f);
}

ImVec4 themeToward(ImVec4 a, ImVec4 b, float t) {
  return ImVec4(a.x + (b.x - a.x) * t, a.y + (b.y - a.y) * t, a.z + (b.z - a.z) * t, a.w + (b.w - a.w) * t);
}

}  // namespace

float scale() { return g_themeScale; }

std::uint32_t signalColor(int index) {
  if (index < 0) return palette::midGrey;
  static constexpr std::uint32_t cycle[4] = {palette::accent, packColor(140, 230, 130), packColor(255, 190, 90),
                                             packColor(225, 135, 235)};
  return cycle[index % 4];
}

ImFont* monoFont() {
  if (!ImGui::GetCurrentContext()) return nullptr;
  const ImFontAtlas& atlas = *ImGui::GetIO().Fonts;
  for (ImFont* font : atlas.Fonts)
    for (const ImFontConfig& source : atlas.ConfigData)
      if (source.DstFont == font && std::strcmp(source.Name, "DejaVu Sans Mono") == 0) return font;
  return nullptr;
}

void applyTheme(float s) {
  g_themeScale = s;
  if (!ImGui::GetCurrentContext()) return;
  ImGuiStyle& st = ImGui::GetStyle();
  st = ImGuiStyle();
  st.WindowPadding = ImVec2(12, 12);
  st.WindowRounding = st.ChildRounding = st.PopupRounding = st.FrameRounding = 4.f;
  st.WindowBorderSize = st.ChildBorderSize = st.PopupBorderSize = st.FrameBorderSize = 1.f;
  st.FramePadding = ImVec2(8, 4);
  st.ItemSpacing = ImVec2(8, 6);
  st.ItemInnerSpacing = ImVec2(6, 4);
  st.CellPadding = ImVec2(6, 4);
  st.ScrollbarSize = 12.f;
  st.ScrollbarRounding = 4.f;
  st.GrabMinSize = 10.f;
  st.GrabRounding = 4.f;
  st.TabRounding = 4.f;
  st.ScaleAllSizes(s);

  ImVec4* c = st.Colors;
  c[ImGuiCol_Text] = themeColor(palette::text);
  c[ImGuiCol_TextDisabled] = themeColor(palette::muted);
  c[ImGuiCol_WindowBg] = themeColor(palette::black);
  c[ImGuiCol_ChildBg] = ImVec4(0, 0, 0, 0);
  c[ImGuiCol_PopupBg] = themeColor(palette::panel);
  c[ImGuiCol_Border] = themeMix(0.20f);
  c[ImGuiCol_BorderShadow] = ImVec4(0, 0, 0, 0);
  c[ImGuiCol_FrameBg] = themeColor(palette::frame);
  c[ImGuiCol_FrameBgHovered] = themeColor(palette::frameHover);
  c[ImGuiCol_FrameBgActive] = themeColor(palette::frameActive);
  c[ImGuiCol_TitleBg] = themeMix(0.08f);
  c[ImGuiCol_TitleBgActive] = themeToward(themeMix(0.13f), themeColor(palette::accent), 0.08f);
  c[ImGuiCol_TitleBgCollapsed] = themeMix(0.08f);
  c[ImGuiCol_MenuBarBg] = themeColor(palette::panel);
  c[ImGuiCol_ScrollbarBg] = themeColor(palette::black);
  c[ImGuiCol_ScrollbarGrab] = themeColor(palette::frameActive);
  c[ImGuiCol_ScrollbarGrabHovered] = themeColor(palette::gripHover);
  c[ImGuiCol_ScrollbarGrabActive] = themeColor(palette::gripActive);
  c[ImGuiCol_CheckMark] = themeColor(palette::text);
  c[ImGuiCol_SliderGrab] = themeColor(palette::midGrey);
  c[ImGuiCol_SliderGrabActive] = themeColor(palette::text);
  c[ImGuiCol_Button] = themeColor(palette::frame);
  c[ImGuiCol_ButtonHovered] = themeColor(palette::frameHover);
  c[ImGuiCol_ButtonActive] = themeColor(palette::frameActive);
  c[ImGuiCol_Header] = themeColor(palette::frame);
  c[ImGuiCol_HeaderHovered] = themeColor(palette::frameHover);
  c[ImGuiCol_HeaderActive] = themeColor(palette::frameActive);
  c[ImGuiCol_Separator] = themeColor(palette::separator);
  c[ImGuiCol_SeparatorHovered] = themeColor(palette::gripHover);
  c[ImGuiCol_SeparatorActive] = themeColor(palette::light);
  c[ImGuiCol_ResizeGrip] = themeColor(palette::frameActive);
  c[ImGuiCol_ResizeGripHovered] = themeColor(palette::gripHover);
  c[ImGuiCol_ResizeGripActive] = themeColor(palette::light);
  // 1.86 names: Tab = unselected, TabActive = selected, TabUnfocused* = dimmed.
  c[ImGuiCol_TabHovered] = themeMix(0.20f);
  c[ImGuiCol_Tab] = themeMix(0.14f);
  c[ImGuiCol_TabActive] = themeMix(0.26f);
  c[ImGuiCol_TabUnfocused] = themeMix(0.10f);
  c[ImGuiCol_TabUnfocusedActive] = themeMix(0.19f);
  c[ImGuiCol_PlotLines] = themeColor(palette::midGrey);
  c[ImGuiCol_PlotLinesHovered] = themeColor(palette::text);
  c[ImGuiCol_PlotHistogram] = themeColor(palette::midGrey);
  c[ImGuiCol_PlotHistogramHovered] = themeColor(palette::text);
  c[ImGuiCol_TableHeaderBg] = themeColor(palette::panel);
  c[ImGuiCol_TableBorderStrong] = themeColor(palette::frameActive);
  c[ImGuiCol_TableBorderLight] = themeColor(palette::separator);
  c[ImGuiCol_TableRowBg] = ImVec4(0, 0, 0, 0);
  c[ImGuiCol_TableRowBgAlt] = themeColor(palette::text, 0.03f);
  c[ImGuiCol_TextSelectedBg] = themeColor(palette::light, 0.25f);
  c[ImGuiCol_DragDropTarget] = themeColor(palette::light);
  c[ImGuiCol_NavHighlight] = themeColor(palette::light);
  c[ImGuiCol_NavWindowingHighlight] = themeColor(palette::text, 0.7f);
  c[ImGuiCol_NavWindowingDimBg] = ImVec4(0, 0, 0, 0.6f);
  c[ImGuiCol_ModalWindowDimBg] = ImVec4(0, 0, 0, 0.6f);
}

}  // namespace ovrak::ui
