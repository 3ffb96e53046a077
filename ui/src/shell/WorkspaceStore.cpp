#include "ovrak/ui/WorkspaceStore.h"

#include <imgui.h>
#include <imgui_internal.h>

#include <algorithm>
#include <iostream>

#include "ovrak/persistence/Files.h"
#include "ovrak/persistence/VersionedJson.h"

namespace ovrak {
namespace {

// Workspace names come from the tree, which remote clients may write: only a
// plain file name may reach the file system.
bool workspacePlainName(std::string_view n) {
  if (n.empty() || n.size() > 64 || n == "." || n == "..") return false;
  return std::all_of(n.begin(), n.end(), [](char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == ' ' || c == '_' ||
           c == '-' || c == '.';
  });
}

constexpr std::string_view kFactoryPrefix = "factory:";

bool workspaceHas(const std::vector<std::string>& list, std::string_view id) {
  return std::find(list.begin(), list.end(), id) != list.end();
}

}  // namespace

const char* WorkspaceStore::sectionName(int section) {
  static constexpr const char* names[6] = {"Perform", "Signals", "Setup", "Shows & Sets", "Debug", "Help"};
  return section >= 0 && section < 6 ? names[section] : "";
}

const char* WorkspaceStore::kindId(int kind) {
  static constexpr const char* ids[kindCount] = {
      "none", "setup", "play", "mapping", "debug", "multideck", "monitor",
      "flow", "start", "shaderEditor", "surfaces", "help", "led", "rundown"};
  return kind >= 1 && kind < kindCount ? ids[kind] : ids[0];
}

int WorkspaceStore::parseKind(std::string_view id, int fallback) {
  for (int k = 0; k < kindCount; ++k)
    if (id == kindId(k)) return k;
  return fallback;
}

const std::vector<std::string>& WorkspaceStore::defaultWindows() {
  static const std::vector<std::string> list{"deck0", "parameters", "library"};
  return list;
}

std::string WorkspaceStore::filePath(std::string_view ext) const {
  std::string p = folder_ + "/" + name_;
  p += ext;
  return p;
}

bool WorkspaceStore::load(const std::string& configFolder, std::string_view name) {
  folder_ = configFolder + "/workspaces";
  files::createFolders(folder_);
  name_ = workspacePlainName(name) ? std::string(name) : std::string("Play");
  windows_.clear();
  pending_.clear();
  kind_ = 0;
  if (std::optional<std::string> text = files::readWhole(filePath(".windows"))) {
    std::size_t at = 0;
    while (at < text->size()) {
      std::size_t end = text->find('\n', at);
      if (end == std::string::npos) end = text->size();
      std::string id = text->substr(at, end - at);
      at = end + 1;
      if (!id.empty() && id.back() == '\r') id.pop_back();
      // Window ids have no colon: such a line names the template, and one that
      // names no factory template (or a second one) is skipped.
      if (id.find(':') != std::string::npos) {
        const int kind = id.starts_with(kFactoryPrefix) ? parseKind(id.substr(kFactoryPrefix.size()), 0) : 0;
        if (kind_ == 0) kind_ = kind;
        continue;
      }
      if (!id.empty() && !workspaceHas(windows_, id)) windows_.push_back(std::move(id));
    }
  } else {
    windows_ = defaultWindows();
  }
  layout_ = files::readWhole(filePath(".ini")).value_or(std::string());
  loaded_ = true;
  layoutPending = true;
  activeChanged_ = true;
  return true;
}

bool WorkspaceStore::takeActiveChanged() {
  const bool changed = activeChanged_;
  activeChanged_ = false;
  return changed;
}

void WorkspaceStore::registerWindows(const std::vector<FeaturePanel>& defs, bool entity) {
  for (const FeaturePanel& p : defs) {
    if (findWindow(p.id)) {
      if (entity)
        std::cerr << "WorkspaceStore: entity window id '" << p.id << "' collides with an existing window; ignoring it"
                  << std::endl;
      continue;
    }
    WindowDef d;
    d.id = p.id;
    d.title = p.title;
    d.imguiName = p.imguiWindowName();
    d.helpSlug = p.helpSlug;
    d.group = p.group;
    d.section = p.section;
    d.entity = entity;
    d.width = p.defaultSize.width;
    d.height = p.defaultSize.height;
    known_.push_back(std::move(d));
  }
}

const WorkspaceStore::WindowDef* WorkspaceStore::findWindow(std::string_view id) const {
  for (const WindowDef& d : known_)
    if (d.id == id) return &d;
  return nullptr;
}

bool WorkspaceStore::activeListsWindow(std::string_view id) const { return loaded_ && workspaceHas(windows_, id); }
bool WorkspaceStore::isPendingAdd(std::string_view id) const { return workspaceHas(pending_, id); }

void WorkspaceStore::markWindowOpen(std::string_view id) {
  if (!findWindow(id) || activeListsWindow(id) || isPendingAdd(id)) return;
  pending_.emplace_back(id);
}

void WorkspaceStore::closeWindow(std::string_view id) {
  if (auto it = std::find(pending_.begin(), pending_.end(), id); it != pending_.end()) {
    pending_.erase(it);
    return;
  }
  if (auto it = std::find(windows_.begin(), windows_.end(), id); it != windows_.end()) {
    windows_.erase(it);
    windowsDirty_ = true;
    if (ImGui::GetCurrentContext()) ImGui::MarkIniSettingsDirty();
  }
}

void WorkspaceStore::setWindowOpen(std::string_view id, bool open) {
  if (!loaded_ || !findWindow(id)) return;
  if (auto it = std::find(pending_.begin(), pending_.end(), id); it != pending_.end()) pending_.erase(it);
  const bool listed = workspaceHas(windows_, id);
  if (open && !listed) {
    windows_.emplace_back(id);
    windowsDirty_ = true;
  } else if (!open && listed) {
    closeWindow(id);
  }
}

bool WorkspaceStore::applyPendingLayout() {
  if (!loaded_ || !layoutPending) return false;
  layoutPending = false;
  if (!ImGui::GetCurrentContext()) return false;
  ImGui::LoadIniSettingsFromMemory(layout_.c_str(), layout_.size());
  return true;
}

void WorkspaceStore::captureLayout() {
  if (!ImGui::GetCurrentContext()) return;
  std::size_t size = 0;
  const char* text = ImGui::SaveIniSettingsToMemory(&size);
  ImGui::GetIO().WantSaveIniSettings = false;
  std::string fresh(text, size);
  if (fresh == layout_) return;
  layout_ = std::move(fresh);
  writeFileAtomic(filePath(".ini"), layout_, "WorkspaceStore");
}

void WorkspaceStore::writeWindows() {
  std::string text;
  if (kind_ != 0) {
    text += kFactoryPrefix;
    text += kindId(kind_);
    text += '\n';
  }
  for (const std::string& id : windows_) text += id + "\n";
  writeFileAtomic(filePath(".windows"), text, "WorkspaceStore");
  windowsDirty_ = false;
}

void WorkspaceStore::tick() {
  if (!loaded_) return;
  for (std::string& id : pending_)
    if (!workspaceHas(windows_, id)) {
      windows_.push_back(std::move(id));
      windowsDirty_ = true;
    }
  pending_.clear();
  if (windowsDirty_) writeWindows();
  if (ImGui::GetCurrentContext() && ImGui::GetIO().WantSaveIniSettings) captureLayout();
}

void WorkspaceStore::saveOnExit() {
  if (!loaded_) return;
  captureLayout();
  writeWindows();
}

}  // namespace ovrak
