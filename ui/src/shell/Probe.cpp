#include "ovrak/ui/Probe.h"

#include <imgui.h>

namespace ovrak::ui {
namespace {
ProbeSink* g_probeSink = nullptr;
}

void setProbeSink(ProbeSink* sink) { g_probeSink = sink; }
bool probing() { return g_probeSink != nullptr; }

void probe(std::string_view name) {
  if (!g_probeSink) return;
  const ImVec2 a = ImGui::GetItemRectMin(), b = ImGui::GetItemRectMax();
  (*g_probeSink)[std::string(name)] = ProbeRect{a.x, a.y, b.x - a.x, b.y - a.y};
}

void probeWindow(std::string_view name) {
  if (!g_probeSink) return;
  const ImVec2 p = ImGui::GetWindowPos(), s = ImGui::GetWindowSize();
  (*g_probeSink)[std::string(name)] = ProbeRect{p.x, p.y, s.x, s.y};
}

}  // namespace ovrak::ui
