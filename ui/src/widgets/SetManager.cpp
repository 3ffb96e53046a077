#include "ovrak/ui/SetManager.h"

#include <imgui.h>

#include <cmath>
#include <cstdio>
#include <sstream>

#include "ovrak/StateTree.h"
#include "ovrak/ui/FilePicker.h"
#include "ovrak/ui/Probe.h"
#include "ovrak/ui/TextFit.h"
#include "ovrak/ui/Theme.h"

namespace ovrak::ui {
namespace {

constexpr ImU32 kSmGreen = 0xFF5ADC3Cu;
constexpr ImU32 kSmGrey = 0xFFAAA1A1u;
constexpr ImU32 kSmDim = 0xFF7A7171u;
constexpr ImU32 kSmAmber = 0xFF33BFF2u;

const Property* smProp(const StateTree& tree, const Path& base, std::initializer_list<Seg> tail) {
  Path p = base;
  p.insert(p.end(), tail.begin(), tail.end());
  return tree.findProp(p);
}

Seg smKey(const char* k) { return Seg(keys::intern(k)); }

std::string smText(const Property* p) { return p ? p->sval : std::string(); }

// Holds the row for `holderText` among the words of its holders.
bool smHolds(const SetManagerRow& r, const std::string& holderText) {
  std::istringstream words(r.holders);
  for (std::string w; std::getline(words, w, ' ');)
    if (w == holderText) return true;
  return false;
}

bool smCurrent(const SetManagerRow& r, const SetManagerSpec& spec, const std::string& holderText) {
  return r.active && (spec.holderCount <= 0 || smHolds(r, holderText));
}

bool smButton(const char* label, bool enabled) {
  if (!enabled) ImGui::BeginDisabled();
  const bool clicked = ImGui::Button(label);
  if (!enabled) ImGui::EndDisabled();
  if (probing()) probe(std::string("setmgr/") + label);
  return clicked && enabled;
}

}  // namespace

std::vector<SetManagerRow> setManagerRows(const StateTree& tree, const Path& listPath) {
  std::vector<SetManagerRow> rows;
  const Property* count = smProp(tree, listPath, {smKey("count")});
  const int n = count ? int(std::lround(count->fval)) : 0;
  const Seg list = smKey("list");
  for (int i = 0; i < n; ++i) {
    const Seg index(keys::index(i));
    SetManagerRow r;
    r.slug = smText(smProp(tree, listPath, {list, index, smKey("slug")}));
    if (r.slug.empty()) break;
    r.name = smText(smProp(tree, listPath, {list, index, smKey("name")}));
    if (r.name.empty()) r.name = r.slug;
    r.created = smText(smProp(tree, listPath, {list, index, smKey("created")}));
    r.holders = smText(smProp(tree, listPath, {list, index, smKey("holders")}));
    const Property* active = smProp(tree, listPath, {list, index, smKey("active")});
    r.active = active && active->fval >= 0.5f;
    rows.push_back(std::move(r));
  }
  return rows;
}

std::string setCreatedText(const std::string& created) {
  if (created.size() <= 15) return created;
  std::string t = created.substr(0, 16);
  t[10] = ' ';
  return t;
}

std::string setExportFileName(const std::string& name) {
  std::string f = name.empty() ? std::string("set") : name;
  for (char& c : f)
    if (c == '/' || c == ':' || c == '\\') c = '-';
  return f + ".json";
}

void FlowRow::next(float width) {
  if (first) {
    first = false;
    return;
  }
  ImGui::SameLine(0.f, spacing);
  const float x = ImGui::GetCursorScreenPos().x;  // just after the previous item, plus spacing
  if (rightEdge + 0.5f < x + width) {
    ImGui::NewLine();
    ++lines;
  }
}

bool FlowRow::button(const std::string& label) {
  const std::size_t hash = label.find("##");
  const std::string visible = label.substr(0, hash);
  next(ImGui::CalcTextSize(visible.c_str()).x + 2.f * ImGui::GetStyle().FramePadding.x);
  return ImGui::Button(label.c_str());
}

void SetManager::requestExport(FilePicker& picker, const std::string& key, const std::string& name) {
  picker.request(key + "/export", "Export the set to a file", PickMode::SaveFile, "", {"json"},
                 setExportFileName(name));
}

void SetManager::requestImport(FilePicker& picker, const std::string& key) {
  picker.request(key + "/import", "Import a set file", PickMode::OpenFile, "", {"json"});
}

std::optional<std::string> SetManager::takeExport(FilePicker& picker, const std::string& key) {
  return picker.take(key + "/export");
}

std::optional<std::string> SetManager::takeImport(FilePicker& picker, const std::string& key) {
  return picker.take(key + "/import");
}

SetBarAction SetManager::drawBar(SetBarState& state, const std::vector<std::pair<std::string, std::string>>& items,
                                 const std::string& current, const std::string& currentLabel,
                                 const SetBarSpec& spec, FlowRow* given) {
  SetBarAction result;
  FlowRow own;
  if (!given) {
    own.spacing = ImGui::GetStyle().ItemSpacing.x;
    own.rightEdge = ImGui::GetCursorScreenPos().x + ImGui::GetContentRegionAvail().x;
  }
  FlowRow& row = given ? *given : own;
  const float s = scale();
  row.next(ImGui::CalcTextSize(spec.label).x + row.spacing + spec.comboWidth * s);
  ImGui::AlignTextToFramePadding();
  ImGui::TextUnformatted(spec.label);
  ImGui::SameLine();
  const bool noneChosen = spec.noneLabel && current.empty();
  const std::string preview = noneChosen ? spec.noneLabel : (currentLabel.empty() ? "Default" : currentLabel);
  ImGui::SetNextItemWidth(spec.comboWidth * s);
  const bool comboOpen = fittedCombo(spec.comboId, preview.c_str());
  if (probing()) probe(std::string("setbar/") + spec.comboId);
  if (comboOpen) {
    if (spec.noneLabel && spec.allowNone && ImGui::Selectable(spec.noneLabel, noneChosen) && !noneChosen)
      result = {SetBarAction::Switch, "", "", 0};
    for (const auto& [slug, label] : items) {
      ImGui::PushID(slug.c_str());
      if (ImGui::Selectable(label.c_str(), slug == current) && slug != current)
        result = {SetBarAction::Switch, slug, "", 0};
      if (probing()) probe("setbar/item/" + slug);
      if (spec.status)
        if (const std::string st = spec.status(slug); !st.empty()) {
          ImGui::SameLine();
          ImGui::TextColored(ImColor(kSmGreen), "%s", st.c_str());
        }
      ImGui::PopID();
    }
    ImGui::EndCombo();
  }
  if (spec.afterCombo) spec.afterCombo(row);
  const std::string sfx = spec.idSuffix ? spec.idSuffix : "";
  if (row.button("New" + sfx)) state.prompt.open(spec.newTitle, "");
  if (probing()) probe("setbar/New");
  const bool chosen = !noneChosen && !(spec.noneLabel && current.empty());
  if (!chosen) ImGui::BeginDisabled();
  if (row.button("Rename" + sfx) && chosen) state.prompt.open(spec.renameTitle, currentLabel);
  if (!chosen) ImGui::EndDisabled();
  if (probing()) probe("setbar/Rename");
  if (spec.afterRename) spec.afterRename(row);
  if (!chosen) ImGui::BeginDisabled();
  if (row.button(spec.deleteLabel + sfx) && chosen) {
    if (spec.deleteTitle) state.confirm.request(-1);
    else result = {SetBarAction::Delete, "", "", 0};
  }
  if (!chosen) ImGui::EndDisabled();
  if (probing()) probe("setbar/Delete");
  if (spec.picker) {
    if (row.button("Import\xE2\x80\xA6" + sfx)) requestImport(*spec.picker, spec.pickerKey);
    if (probing()) probe("setbar/Import");
    if (current.empty()) ImGui::BeginDisabled();
    if (row.button("Export\xE2\x80\xA6" + sfx) && !current.empty())
      requestExport(*spec.picker, spec.pickerKey, currentLabel);
    if (current.empty()) ImGui::EndDisabled();
    if (probing()) probe("setbar/Export");
    if (std::optional<std::string> p = takeImport(*spec.picker, spec.pickerKey))
      result = {SetBarAction::Import, std::move(*p), "", 0};
    if (std::optional<std::string> p = takeExport(*spec.picker, spec.pickerKey))
      result = {SetBarAction::Export, std::move(*p), "", 0};
  }
  if (spec.showManage) {
    if (row.button("Manage\xE2\x80\xA6" + sfx)) result = {SetBarAction::Manage, "", "", 0};
    if (probing()) probe("setbar/Manage");
  }
  TextPrompt::Options o;
  o.inputId = spec.promptId;
  if (state.prompt.draw(o) == ConfirmModal::confirmed)
    result = {state.prompt.title == spec.renameTitle ? SetBarAction::Rename : SetBarAction::Create,
              state.prompt.text, "", 0};
  if (spec.deleteTitle) {
    ConfirmModal::Options c;
    c.okLabel = spec.deleteLabel;
    c.width = 0.f;
    c.separator = true;
    if (state.confirm.draw(spec.deleteTitle, spec.deleteBody, c) == ConfirmModal::confirmed)
      result = {SetBarAction::Delete, "", "", 0};
  }
  return result;
}

SetBarAction SetManager::draw(const StateTree& tree, const SetManagerSpec& spec) {
  SetBarAction result;
  const std::vector<SetManagerRow> rows = setManagerRows(tree, spec.listPath);
  const std::string holderText = std::to_string(holder + 1);
  const bool withHolders = spec.holderCount > 0;
  std::string current;
  int lastCurrentRow = -1;
  for (std::size_t i = 0; i < rows.size(); ++i)
    if (smCurrent(rows[i], spec, holderText)) {
      current = rows[i].slug;
      lastCurrentRow = int(i);
    }
  if (spec.clickOpens && (current != lastCurrent || holder != lastHolder)) {
    selection = current;
    lastCurrent = current;
    lastHolder = holder;
  }
  int sel = -1;
  for (std::size_t i = 0; i < rows.size(); ++i)
    if (rows[i].slug == selection) sel = int(i);
  if (sel < 0) sel = lastCurrentRow;
  if (sel < 0 && !rows.empty() && !spec.clickOpens) sel = 0;
  selection = sel >= 0 ? rows[std::size_t(sel)].slug : std::string();

  if (withHolders)
    ImGui::TextColored(ImColor(kSmGrey), "%s for %s %s", spec.clickOpens ? "Click a set to open it" : "Switching",
                       spec.holderNoun, holderText.c_str());
  else
    ImGui::TextColored(ImColor(kSmGrey), "%d %s%s on this computer", int(rows.size()), spec.noun,
                       rows.size() == 1 ? "" : "s");
  if (probing()) probe("setmgr/header");

  const bool extra = spec.extraColumn && spec.extraCell;
  const float s = scale();
  const float height = std::max(ImGui::GetContentRegionAvail().y -
                                    (3.f * ImGui::GetFrameHeightWithSpacing() + (spec.footer ? 120.f * s : 0.f)),
                                ImGui::GetFrameHeightWithSpacing() * 3.f);
  const int columns = extra ? 4 : 3;
  if (ImGui::BeginTable("##setmgr-list", columns,
                        ImGuiTableFlags_RowBg | ImGuiTableFlags_BordersInnerH | ImGuiTableFlags_SizingStretchProp |
                            ImGuiTableFlags_ScrollY,
                        ImVec2(0.f, height))) {
    ImGui::TableSetupScrollFreeze(0, 1);
    ImGui::TableSetupColumn("Name", ImGuiTableColumnFlags_WidthStretch, 3.f);
    ImGui::TableSetupColumn(withHolders ? spec.holderNoun : "", ImGuiTableColumnFlags_WidthStretch, 1.2f);
    if (extra) ImGui::TableSetupColumn(spec.extraColumn, ImGuiTableColumnFlags_WidthStretch, 2.f);
    ImGui::TableSetupColumn("Created", ImGuiTableColumnFlags_WidthStretch, 2.f);
    ImGui::TableHeadersRow();
    if (rows.empty()) {
      ImGui::TableNextRow();
      ImGui::TableSetColumnIndex(0);
      ImGui::TextColored(ImColor(kSmDim), "No %ss yet", spec.noun);
      if (probing()) probe("setmgr/empty");
    }
    for (std::size_t i = 0; i < rows.size(); ++i) {
      const SetManagerRow& r = rows[i];
      ImGui::TableNextRow();
      ImGui::TableSetColumnIndex(0);
      const std::string label = r.name + "##" + r.slug;
      const float nameX = ImGui::GetCursorScreenPos().x;
      ImGuiSelectableFlags flags = ImGuiSelectableFlags_SpanAllColumns | ImGuiSelectableFlags_AllowDoubleClick;
      if (extra) flags |= ImGuiSelectableFlags_AllowItemOverlap;
      if (ImGui::Selectable(label.c_str(), int(i) == sel, flags)) {
        selection = r.slug;
        const bool isCurrent = smCurrent(r, spec, holderText);
        if ((spec.clickOpens || ImGui::IsMouseDoubleClicked(0)) && !isCurrent)
          result = {SetBarAction::Switch, r.slug, r.slug, 0};
      }
      if (probing()) probe("setmgr/row/" + r.slug);
      clippedTooltip(label, nameX);  // cut by its column
      ImGui::TableSetColumnIndex(1);
      if (withHolders) {
        std::string text;
        std::istringstream words(r.holders);
        for (std::string w; std::getline(words, w, ' ');)
          if (!w.empty()) text += text.empty() ? std::string(spec.holderNoun) + " " + w : ", " + w;
        if (!text.empty()) ImGui::TextColored(ImColor(kSmGreen), "%s", text.c_str());
      } else if (r.active) {
        ImGui::TextColored(ImColor(kSmGreen), "active");
      }
      int col = 2;
      if (extra) {
        ImGui::TableSetColumnIndex(col++);
        ImGui::PushID(r.slug.c_str());
        spec.extraCell(r);
        ImGui::PopID();
      }
      ImGui::TableSetColumnIndex(col);
      ImGui::TextColored(ImColor(kSmGrey), "%s", setCreatedText(r.created).c_str());
      if (probing()) probe("setmgr/created/" + r.slug);
    }
    ImGui::EndTable();
  }

  const bool has = sel >= 0;
  const SetManagerRow* row = has ? &rows[std::size_t(sel)] : nullptr;
  const bool rowCurrent = row && smCurrent(*row, spec, holderText);
  if (!spec.clickOpens) {
    if (smButton("Switch to", has && !rowCurrent)) result = {SetBarAction::Switch, row->slug, row->slug, 0};
    ImGui::SameLine();
  }
  if (withHolders && spec.allowUnassign) {
    if (smButton("Unassign", !current.empty())) result = {SetBarAction::Switch, "", "", 0};
    ImGui::SameLine();
  }
  if (smButton("New\xE2\x80\xA6", true)) {
    renameTarget.clear();
    prompt.open(std::string("New ") + spec.noun, "");
  }
  if (spec.extraButtons) {
    ImGui::SameLine();
    spec.extraButtons();
  }
  ImGui::SameLine();
  if (smButton("Duplicate", has)) result = {SetBarAction::Duplicate, "", row->slug, 0};
  ImGui::SameLine();
  if (smButton("Rename\xE2\x80\xA6", has)) {
    renameTarget = row->slug;
    prompt.open(std::string("Rename ") + spec.noun, row->name);
  }
  ImGui::SameLine();
  const bool protectedRow = spec.protectActive && row && row->active;
  if (smButton("Delete\xE2\x80\xA6", has && !protectedRow)) {
    deleteTarget = row->slug;
    confirm.request(-1);
  }
  if (protectedRow && ImGui::IsItemHovered(ImGuiHoveredFlags_AllowWhenDisabled))
    ImGui::SetTooltip("The active %s cannot be deleted", spec.noun);
  const bool canUp = has && sel > 0, canDown = has && sel + 1 < int(rows.size());
  if (!canUp) ImGui::BeginDisabled();
  if (ImGui::ArrowButton("##setmgr-up", ImGuiDir_Up) && canUp) result = {SetBarAction::Move, "", row->slug, sel - 1};
  if (!canUp) ImGui::EndDisabled();
  if (probing()) probe("setmgr/up");
  ImGui::SameLine();
  if (!canDown) ImGui::BeginDisabled();
  if (ImGui::ArrowButton("##setmgr-down", ImGuiDir_Down) && canDown)
    result = {SetBarAction::Move, "", row->slug, sel + 1};
  if (!canDown) ImGui::EndDisabled();
  if (probing()) probe("setmgr/down");
  ImGui::SameLine();
  if (smButton("Reset order", true)) result = {SetBarAction::ResetOrder, "", "", 0};
  if (spec.picker) {
    ImGui::SameLine();
    if (smButton("Import\xE2\x80\xA6", true)) requestImport(*spec.picker, spec.pickerKey);
    ImGui::SameLine();
    if (smButton("Export\xE2\x80\xA6", has)) {
      exportTarget = row->slug;
      requestExport(*spec.picker, spec.pickerKey, row->name);
    }
    if (std::optional<std::string> p = takeImport(*spec.picker, spec.pickerKey))
      result = {SetBarAction::Import, std::move(*p), "", 0};
    if (std::optional<std::string> p = takeExport(*spec.picker, spec.pickerKey))
      result = {SetBarAction::Export, std::move(*p), exportTarget, 0};
  }
  if (spec.showInExplorer) {
    ImGui::SameLine();
    if (smButton("Show in Explorer", true)) spec.showInExplorer();
    if (ImGui::IsItemHovered()) ImGui::SetTooltip("Open the folder these %ss' files live in", spec.noun);
  }
  const std::string resultText = smText(smProp(tree, spec.listPath, {smKey("result")}));
  if (!resultText.empty()) {
    const Property* ok = smProp(tree, spec.listPath, {smKey("resultOk")});
    ImGui::TextColored(ImColor(ok && ok->fval >= 0.5f ? kSmGrey : kSmAmber), "%s", resultText.c_str());
    if (probing()) probe("setmgr/result");
  }
  if (spec.footer) {
    ImGui::Separator();
    spec.footer();
  }
  TextPrompt::Options o;
  o.inputId = "##setmgr-name";
  o.okLabel = renameTarget.empty() ? "Create" : "Rename";
  if (prompt.draw(o) == ConfirmModal::confirmed)
    result = renameTarget.empty() ? SetBarAction{SetBarAction::Create, prompt.text, "", 0}
                                  : SetBarAction{SetBarAction::Rename, prompt.text, renameTarget, 0};
  std::string deleteName = deleteTarget;
  for (const SetManagerRow& r : rows)
    if (r.slug == deleteTarget) deleteName = r.name;
  const std::string title = std::string("Delete ") + spec.noun + "?";
  ConfirmModal::Options c;
  c.okLabel = "Delete";
  c.separator = true;
  if (confirm.draw(title.c_str(), [&] { ImGui::Text("Delete \xE2\x80\x9C%s\xE2\x80\x9D? Its file is removed.", deleteName.c_str()); },
                   c) == ConfirmModal::confirmed)
    result = {SetBarAction::Delete, "", deleteTarget, 0};
  return result;
}

}  // namespace ovrak::ui
