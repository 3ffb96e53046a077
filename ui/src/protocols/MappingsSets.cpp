// The sends section of a setup tab and the map-set commands behind the set
// bar and the set manager windows.
#include <imgui.h>

#include <cstdio>
#include <cstring>

#include "ovrak/StateTree.h"
#include "ovrak/UiTree.h"
#include "ovrak/protocols/ProtocolPaths.h"
#include "ovrak/ui/MappingsWindow.h"
#include "ovrak/ui/PanelShell.h"
#include "ovrak/ui/Probe.h"
#include "ovrak/ui/Theme.h"

namespace ovrak::protocols::ui {
namespace {

void msProbe(std::string_view name) {
  if (ovrak::ui::probing()) ovrak::ui::probe(name);
}
// "<sendId>/<what>", built only while probing.
void msProbe(const std::string& sendId, const char* what) {
  if (ovrak::ui::probing()) ovrak::ui::probe(sendId + "/" + what);
}

const std::string& msText(const StateNode& node, std::string_view key) {
  static const std::string none;
  const auto k = keys::find(key);
  const Property* p = k ? node.prop(*k) : nullptr;
  return p ? p->sval : none;
}

// The path's readout: nothing sendable, or the protocol's live value.
void msSendReadout(ProtocolUiCtx& ctx, ProtocolUi& u, const std::string& sendId, const StateNode& send,
                   const std::string& text) {
  if (text.empty()) {
    ImGui::TextDisabled("no path");
    return;
  }
  const std::optional<Path> p = paths::find(text);
  const Property* prop = p ? ctx.tree->tree().findProp(*p) : nullptr;
  if (!prop)
    ImGui::TextDisabled("path names nothing");
  else if (prop->type == PropType::Text)
    ImGui::TextDisabled("text \xE2\x80\x94 not sendable");
  else
    u.drawSendValue(ctx, sendId, send, *prop);
}

}  // namespace

void drawSends(ProtocolUiCtx& ctx, ProtocolUi& u) {
  const float s = ovrak::ui::scale(), f = ImGui::GetFontSize();
  ImGui::TextUnformatted("Sends");
  ImGui::SameLine();
  ImGui::TextDisabled("(a tree path pushed out)");
  const StateNode* sends = ctx.tree->tree().findNode(schema::protocolSendsPath(ctx.kind));
  if (!sends || sends->children.empty()) ImGui::TextDisabled("None. Add one to push a Ovrak value out.");
  std::string pending;
  if (sends)
    for (const auto& [key, send] : sends->children) {
      const std::string& sendId = keys::nameOf(key);
      ImGui::PushID(int(key));
      const auto enabledKey = keys::find("enabled");
      const Property* enabled = enabledKey ? send.prop(*enabledKey) : nullptr;
      bool on = enabled && enabled->fval >= 0.5f;
      if (ImGui::Checkbox("##sendon", &on))
        ctx.tree->setFloat(schema::protocolSendKeyPath(ctx.kind, sendId, "enabled"), on ? 1.f : 0.f);
      msProbe(sendId, "##sendon");
      u.drawSendHead(ctx, sendId, send);
      ImGui::SameLine();
      if (ImGui::SmallButton("\xE2\x80\x93")) pending = sendId;
      msProbe(sendId, "remove");
      ImGui::Indent(1.6f * f);
      // Read before the field, so an edit shows in the readout from the next frame.
      const std::string path = msText(send, "path");
      char buf[256];
      std::snprintf(buf, sizeof buf, "%s", path.c_str());
      ImGui::SetNextItemWidth(300.f * s);
      if (ImGui::InputTextWithHint("##path", "tree path, e.g. compositor/decks/0/layers/0/opacity", buf, sizeof buf))
        ctx.tree->setText(schema::protocolSendKeyPath(ctx.kind, sendId, "path"), buf);
      msProbe(sendId, "##path");
      u.drawSendFields(ctx, sendId, send);
      ImGui::SameLine();
      msSendReadout(ctx, u, sendId, send, path);
      ImGui::Unindent(1.6f * f);
      ImGui::PopID();
    }
  if (ImGui::Button("+ Add send")) ctx.commands.fire(keys::intern("sendAdd"));
  msProbe("+ Add send");
  if (!pending.empty())
    ctx.commands.fire(keys::intern("sendRemove"), {ovrak::ui::CommandArg(keys::intern("sendId"), pending)});
}

void applySetAction(ovrak::ui::PanelCtx& panel, const std::string& kind, const ovrak::ui::SetBarAction& action) {
  using A = ovrak::ui::SetBarAction;
  using ovrak::ui::CommandArg;
  if (action.kind == A::None) return;
  if (action.kind == A::Manage) {
    panel.shell.summon(kind + "Sets");
    return;
  }
  ovrak::ui::CommandRef commands(*panel.ui.ui, schema::protocolCommandsPath(kind));
  const KeyId name = keys::intern("setName"), slug = keys::intern("setSlug"), path = keys::intern("setPath");
  switch (action.kind) {
    case A::Switch: commands.fire(keys::intern("setSwitch"), {CommandArg(name, action.text)}); break;
    case A::Create: commands.fire(keys::intern("setNew"), {CommandArg(name, action.text)}); break;
    case A::Rename:
      commands.fire(keys::intern("setRename"), {CommandArg(slug, action.slug), CommandArg(name, action.text)});
      break;
    case A::Delete: commands.fire(keys::intern("setDelete"), {CommandArg(slug, action.slug)}); break;
    case A::Duplicate: commands.fire(keys::intern("setDuplicate"), {CommandArg(slug, action.slug)}); break;
    case A::Import: commands.fire(keys::intern("setImport"), {CommandArg(path, action.text)}); break;
    case A::Export:
      commands.fire(keys::intern("setExport"), {CommandArg(slug, action.slug), CommandArg(path, action.text)});
      break;
    case A::Move:
      commands.fire(keys::intern("setMove"),
                    {CommandArg(slug, action.slug), CommandArg(keys::intern("setPosition"), float(action.index))});
      break;
    case A::ResetOrder: commands.fire(keys::intern("setResetOrder")); break;
    default: break;
  }
}

const ovrak::ui::SetBarSpec& MappingsWindows::barSpec(const std::string& kind, ovrak::ui::FilePicker* picker) {
  auto it = barSpecs_.find(kind);
  if (it == barSpecs_.end()) {
    ovrak::ui::SetBarSpec spec;
    spec.label = "Set:";
    spec.comboId = "##set";
    spec.comboWidth = 180.f;
    spec.newTitle = "New set";
    spec.renameTitle = "Rename set";
    spec.deleteLabel = "Delete";
    spec.promptId = "##setname";
    spec.pickerKey = "protocolSets/" + kind;
    it = barSpecs_.emplace(kind, std::move(spec)).first;
  }
  it->second.picker = picker;
  return it->second;
}

void MappingsWindows::managerBody(ovrak::ui::PanelCtx& panel, const std::string& kind) {
  auto m = managers.find(kind);
  if (m == managers.end()) m = managers.emplace(kind, ovrak::ui::SetManager()).first;
  auto it = managerSpecs_.find(kind);
  if (it == managerSpecs_.end()) {
    ovrak::ui::SetManagerSpec spec;
    spec.listPath = schema::protocolSetsPath(kind);
    spec.noun = "set";
    spec.pickerKey = "protocolManager/" + kind;
    spec.holderNoun = "Holder";
    spec.holderCount = 0;
    spec.clickOpens = false;
    spec.protectActive = false;
    spec.allowUnassign = true;
    it = managerSpecs_.emplace(kind, std::move(spec)).first;
  }
  ovrak::ui::SetManagerSpec& spec = it->second;
  spec.picker = filePicker ? filePicker : panel.picker;
  bool reveal = false;
  spec.showInExplorer = [&reveal] { reveal = true; };
  const ovrak::ui::SetBarAction action = m->second.draw(panel.ui.ui->tree(), spec);
  spec.showInExplorer = [] {};  // the flag above dies with this frame
  if (reveal) ovrak::ui::CommandRef(*panel.ui.ui, schema::protocolCommandsPath(kind)).fire(keys::intern("reveal"));
  applySetAction(panel, kind, action);
}

}  // namespace ovrak::protocols::ui
