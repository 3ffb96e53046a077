#include "ovrak/ui/MenuBar.h"

#include <imgui.h>

#include <cmath>
#include <cstdio>
#include <string>

#include "ovrak/StateTree.h"
#include "ovrak/UiTree.h"
#include "ovrak/ui/PanelShell.h"
#include "ovrak/ui/UiShell.h"

namespace ovrak::ui {
namespace {

const Path& menuPath(int which) {
  static const Path table[] = {paths::parse("settings/mcp/acting"), paths::parse("settings/api/acting"),
                               paths::parse("ui/clocks/chip"),      paths::parse("tempo/transport/barBeat"),
                               paths::parse("clocks/timecode/text"), paths::parse("clocks/wall/text")};
  return table[which];
}

std::string textOr(const StateTree& tree, const Path& path, const char* fallback) {
  const Property* p = tree.findProp(path);
  return p && !p->sval.empty() ? p->sval : std::string(fallback);
}

}  // namespace

std::string withDetail(std::string_view label, std::string_view detail) {
  std::string out(label);
  if (!detail.empty()) {
    out += ' ';
    out += detail;
  }
  return out;
}

bool remoteActing(const StateTree& tree, RemoteServer which) {
  const Property* p = tree.findProp(menuPath(which == RemoteServer::mcp ? 0 : 1));
  return p && p->fval != 0.f;
}

void showHelp(PanelShell* shell, std::string_view slug) {
  if (shell && !slug.empty()) shell->putResult("help", std::string(slug));
}

bool chipsFit(const ChipRow& r) {
  float total = r.margin + r.throttle + r.pair + r.itemSpacing;
  if (r.clock > 0.f) total += r.clock + r.itemSpacing;
  if (r.remote > 0.f) total += r.remote + r.itemSpacing;
  const float left = r.barWidth - (r.appShown ? r.app + r.gap : 0.f) - r.engine - (r.uiShown ? r.ui + r.gap : 0.f) -
                     r.itemSpacing - total;
  return left >= r.margin + r.cursorX;
}

int ClockChip::choice(const StateTree& tree) {
  const Property* p = tree.findProp(menuPath(2));
  if (!p) return 0;
  const long v = std::lround(p->fval);
  return v >= 0 && v <= 3 ? int(v) : 0;
}

std::string ClockChip::text(const StateTree& tree) {
  const Property* p = tree.findProp(menuPath(2));
  if (!p) return {};
  switch (std::lround(p->fval)) {
    case 1: return textOr(tree, menuPath(3), "1.1");
    case 2: return textOr(tree, menuPath(4), "00:00:00:00");
    case 3: return textOr(tree, menuPath(5), "--:--:--");
    default: return {};
  }
}

std::string ClockChip::label(std::string_view text) {
  std::string out = "  ";
  out += text;
  out += "  ###clockChip";
  return out;
}

float ClockChip::width(const StateTree& tree) {
  const std::string t = text(tree);
  if (t.empty()) return 0.f;
  char buf[80];
  std::snprintf(buf, sizeof buf, "  %s  ###clockChip", t.c_str());
  return 2.f * ImGui::GetStyle().FramePadding.x + ImGui::CalcTextSize(buf, nullptr, true).x;
}

bool ClockChip::draw(UiTree& ui) {
  const std::string t = text(ui.tree());
  if (t.empty()) return false;
  ImGui::PushStyleColor(ImGuiCol_Button, 0xFF171414u);
  ImGui::PushStyleColor(ImGuiCol_ButtonHovered, 0xFF211D1Du);
  ImGui::PushStyleColor(ImGuiCol_ButtonActive, 0xFF211D1Du);
  ImGui::PushStyleColor(ImGuiCol_Text, 0xFF7A7171u);
  char buf[80];
  std::snprintf(buf, sizeof buf, "  %s  ###clockChip", t.c_str());
  const bool clicked = ImGui::Button(buf);
  ImGui::PopStyleColor(4);
  const int c = choice(ui.tree());
  if (ImGui::IsItemHovered() && !ImGui::IsPopupOpen("##clockChipMenu"))
    ImGui::SetTooltip("%s", c == 1   ? "The song position (bar.beat).\nClick for the Rundown; right-click picks the clock."
                            : c == 2 ? "The timecode.\nClick for the Rundown; right-click picks the clock."
                                     : "The time of day.\nClick for the Rundown; right-click picks the clock.");
  if (ImGui::BeginPopupContextItem("##clockChipMenu")) {
    static constexpr const char* kNames[4] = {"None", "Tempo", "Timecode", "Wall"};
    for (int i = 0; i < 4; ++i)
      if (ImGui::MenuItem(kNames[i], nullptr, i == c)) ui.setFloat(menuPath(2), float(i));
    ImGui::EndPopup();
  }
  return clicked;
}

void drawStatusChip(UiShell& shell, const UiShell::StatusChip& chip, const char* idSuffix, float x) {
  ImU32 button = 0xFF171414u, hover = 0xFF211D1Du, text = 0xFF7A7171u;
  if (chip.state == LoopWatch::behind) button = hover = 0xFF33BFF2u, text = 0xFF050505u;
  if (chip.state == LoopWatch::stalled) button = hover = 0xFF4646E6u, text = 0xFF050505u;
  ImGui::SetCursorPosX(x);
  ImGui::PushStyleColor(ImGuiCol_Button, button);
  ImGui::PushStyleColor(ImGuiCol_ButtonHovered, hover);
  ImGui::PushStyleColor(ImGuiCol_ButtonActive, hover);
  ImGui::PushStyleColor(ImGuiCol_Text, text);
  static thread_local std::string label;  // keeps its capacity, so a warm frame allocates nothing
  label = chip.label;
  label += idSuffix;
  if (ImGui::Button(label.c_str())) shell.summon("log");
  ImGui::PopStyleColor(4);
  if (ImGui::IsItemHovered()) {
    ImGui::BeginTooltip();
    ImGui::TextUnformatted(chip.tooltip.c_str());
    ImGui::EndTooltip();
  }
}

}  // namespace ovrak::ui
