// A generator target's cell as a whole: the library drop onto it and its
// right-click menu (clear, slot clipboard, thumbnail, reload, and the file
// behind it).
#include <imgui.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <system_error>

#include "ovrak/Dirs.h"
#include "ovrak/GeneratorResolver.h"
#include "ovrak/SchemaPaths.h"
#include "ovrak/StateTree.h"
#include "ovrak/UiTree.h"
#include "ovrak/persistence/Shell.h"
#include "ovrak/schema/DeckQueries.h"
#include "ovrak/ui/DeckClipboard.h"
#include "ovrak/ui/DeckPanel.h"
#include "ovrak/ui/EffectStacks.h"
#include "ovrak/ui/PanelShell.h"
#include "ovrak/ui/Probe.h"
#include "ovrak/ui/RouteSources.h"
#include "ovrak/ui/Theme.h"

namespace ovrak::ui {
namespace {

Seg gtKey(const char* text) { return Seg(keys::intern(text)); }

bool gtFireSlot(UiTree& tree, const char* command, int target) {
  static const Path commands = paths::parse("compositor/commands");
  static const KeyId clipSlot = keys::intern("clipSlot");
  return CommandRef(tree, commands).fireArgs(keys::intern(command), {CommandArg(clipSlot, float(target))});
}

std::string gtSetting(const StateTree& tree, const char* key) {
  const Property* p = tree.findProp(paths::parse(std::string("settings/") + key));
  return p ? p->sval : std::string();
}

}  // namespace

std::string generatorTargetFile(const StateTree& tree, std::string_view plugin) {
  if (plugin.empty()) return {};
  const SourceKind kind = sourceKindOf(plugin);
  if (kind == SourceKind::Router) return {};
  if (kind == SourceKind::Clip) {
    std::error_code ec;
    const std::filesystem::file_status s = std::filesystem::symlink_status(std::string(plugin), ec);
    return !ec && std::filesystem::is_regular_file(s) ? std::string(plugin) : std::string();
  }
  const char* key = kind == SourceKind::Component ? "toxDirs" : kind == SourceKind::Shader ? "isfDirs" : "pluginDirs";
  return dirs::findInSearchPath(gtSetting(tree, key), std::string(plugin));
}

std::string slotPasteRefusal(const ClipboardView& view, int target) {
  if (view.kind != 4) return clipboardRefusal(view, "a deck slot");
  if (view.role == target % 2) return {};
  const char* role = view.role == 1 ? "mask" : "content";
  return std::string("The clipboard holds a ") + role + " slot \xE2\x80\x94 it pastes only onto a " + role + " cell.";
}

void generatorTargetDropTarget(UiTree& tree, int target) {
  const ImVec2 min = ImGui::GetItemRectMin(), max = ImGui::GetItemRectMax();
  if (!ImGui::BeginDragDropTarget()) return;
  if (const ImGuiPayload* p = ImGui::AcceptDragDropPayload(
          kGeneratorPayloadType, ImGuiDragDropFlags_AcceptBeforeDelivery | ImGuiDragDropFlags_AcceptNoDrawDefaultRect)) {
    const float s = scale();
    ImGui::GetWindowDrawList()->AddRect(min, max, packColor(228, 228, 231), 0.f, 0, std::max(1.f, std::floor(2.f * s)));
    if (p->IsDelivery() && p->DataSize == int(sizeof(GeneratorPayload))) {
      const auto* g = static_cast<const GeneratorPayload*>(p->Data);
      const std::size_t n = strnlen(g->id, sizeof g->id);
      if (n > 0 && n < sizeof g->id) {
        tree.setText(schema::generatorPluginPath(target), std::string_view(g->id, n));
        setSelection(tree, 0, target);
      }
    }
  }
  ImGui::EndDragDropTarget();
}

void slotClipboardItems(UiTree& tree, int target) {
  if (ImGui::MenuItem("Copy")) gtFireSlot(tree, "slotCopy", target);
  if (probing()) probe("slot/copy");
  const ClipboardView view = readClipboard(tree);
  const std::string refusal = slotPasteRefusal(view, target);
  const std::string label = view.kind == 4 ? "Paste (replace): " + view.label : std::string("Paste (replace)");
  if (ImGui::MenuItem(label.c_str(), nullptr, false, refusal.empty())) gtFireSlot(tree, "slotPaste", target);
  if (probing()) probe("slot/paste");
  refusalTooltip(refusal);
}

void generatorTargetMenu(UiTree& tree, const SlotRecord& record, int target, PanelShell* shell,
                         const ViewTable* views) {
  routerSourceMenu(tree, target, views);
  const StateTree& st = tree.tree();
  const Property* pluginProp = st.findProp(schema::generatorPluginPath(target));
  const std::string plugin = pluginProp ? pluginProp->sval : std::string();
  static const Seg deckKey = gtKey("deck");
  const Property* routed = target % 2 == 0 ? st.findProp(schema::generatorKeyPath(target, deckKey)) : nullptr;
  const bool showsDeck = routed && schema::roundedValue(routed->fval) >= 0;
  if (ImGui::MenuItem("Clear", nullptr, false, !plugin.empty() || showsDeck)) fireSlotClear(tree, target);
  if (probing()) probe("slot/clear");
  slotClipboardItems(tree, target);
  ImGui::Separator();
  if (ImGui::MenuItem("Set thumbnail from current frame", nullptr, false, record.picture.kind != 0)) {
    setSelection(tree, 0, target);
    static const Path pin = paths::parse("library/commands/pinThumbnail");
    tree.fire(pin);
  }
  if (probing()) probe("slot/thumbnail");
  const SourceKind kind = sourceKindOf(plugin);
  const std::string file = generatorTargetFile(st, plugin);
  ImGui::Separator();
  const bool canReload = !plugin.empty() && kind != SourceKind::Router;
  if (ImGui::MenuItem("Reload", nullptr, false, canReload)) fireSlotReload(tree, target);
  if (probing()) probe("slot/reload");
  if (canReload && (kind == SourceKind::Plugin || kind == SourceKind::Shader) && ImGui::IsItemHovered())
    ImGui::SetTooltip("Reloads the file from disk: every slot playing it reloads.\nValues and mappings are kept.");
  if (ImGui::MenuItem("Reveal in file browser", nullptr, false, !file.empty())) shell::revealFile(file);
  if (probing()) probe("slot/reveal");
  if (ImGui::MenuItem("Open in TouchDesigner", nullptr, false, !plugin.empty() && kind == SourceKind::Component) &&
      !file.empty())
    shell::openPath(file);
  if (ImGui::MenuItem("Edit shader", nullptr, false, kind == SourceKind::Shader && !file.empty()) && shell)
    shell->putResult("shaderEditor", file);
  if (probing()) probe("slot/editShader");
}

}  // namespace ovrak::ui
