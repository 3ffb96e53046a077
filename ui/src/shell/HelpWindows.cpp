// The Help, Glossary and Start here windows.
#include <imgui.h>

#include "ovrak/remote/Help.h"
#include "ovrak/ui/Help.h"
#include "ovrak/ui/PanelShell.h"

namespace ovrak::ui {
namespace {

constexpr ImU32 kSecondaryText = 0xFFAAA1A1u;
constexpr ImU32 kTermText = 0xFFF5F4F4u;

void notAvailable() { ImGui::TextDisabled("Not available in this build."); }

}  // namespace

HelpPanel::HelpPanel() = default;
HelpPanel::~HelpPanel() = default;

std::string HelpPanel::title(std::string_view slug) const {
  if (!content_) return {};
  const int i = ovrak::help::findArticle(*content_, slug);
  return i < 0 ? std::string() : content_->articles[std::size_t(i)].title;
}

void HelpPanel::tick(PanelCtx&, bool) {}

void HelpPanel::body(PanelCtx& ctx) {
  if (!ctx.probe)
    if (std::optional<std::string> slug = ctx.shell.takeResult("help")) page_ = std::move(*slug);
  const int i = content_ ? ovrak::help::findArticle(*content_, page_) : -1;
  if (i < 0) {
    notAvailable();
    return;
  }
  const ovrak::help::Article& a = content_->articles[std::size_t(i)];
  ImGui::TextUnformatted(a.title.c_str());
  ImGui::Separator();
  ImGui::PushTextWrapPos(0.f);
  ImGui::TextUnformatted(a.bodyText.c_str());
  ImGui::PopTextWrapPos();
}

void GlossaryPanel::body(PanelCtx&) {
  std::string_view section;
  ImGui::PushTextWrapPos(0.f);
  for (const help::GlossaryEntry& e : help::glossaryEntries()) {
    if (e.section != section) {
      section = e.section;
      if (&e != help::glossaryEntries().data()) ImGui::Spacing();
      ImGui::PushStyleColor(ImGuiCol_Text, kSecondaryText);
      ImGui::TextUnformatted(section.data(), section.data() + section.size());
      ImGui::PopStyleColor();
      ImGui::Separator();
    }
    ImGui::PushStyleColor(ImGuiCol_Text, kTermText);
    ImGui::TextUnformatted(e.term.data(), e.term.data() + e.term.size());
    ImGui::PopStyleColor();
    ImGui::Indent();
    ImGui::TextUnformatted(e.definition.data(), e.definition.data() + e.definition.size());
    ImGui::Unindent();
  }
  ImGui::PopTextWrapPos();
}

// The first-steps checklist has no content in this build.
void StartPanel::body(PanelCtx&) { notAvailable(); }

}  // namespace ovrak::ui
