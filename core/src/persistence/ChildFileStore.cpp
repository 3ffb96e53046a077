#include "ovrak/persistence/ChildFileStore.h"

#include <cerrno>
#include <cstdio>

#include <nlohmann/json.hpp>

#include "ovrak/Fnv.h"
#include "ovrak/Log.h"
#include "ovrak/TreeJson.h"
#include "ovrak/persistence/Files.h"
#include "ovrak/persistence/VersionedJson.h"
#include "ovrak/schema/NameText.h"

namespace ovrak {

using json = nlohmann::json;

namespace {

constexpr std::string_view kCommands = "commands";
// Folders nested deeper than this are not read; real stores are two levels deep.
constexpr int kMaxLoadDepth = 16;

std::string lastComponent(const std::string& p) {
  const std::size_t cut = p.find_last_of('/');
  return cut == std::string::npos ? p : p.substr(cut + 1);
}

}  // namespace

ChildFileStore::ChildFileStore(std::string n, int version, Path root, std::vector<std::string> levels)
    : Store(std::move(n), version), rootPath(std::move(root)), levelNames(std::move(levels)) {}

ChildFileStore::~ChildFileStore() = default;

std::vector<Path> ChildFileStore::ownedPaths() const { return {rootPath}; }

bool ChildFileStore::isBusy() const { return dirty; }

void ChildFileStore::attached(StoreHub&) {
  errno = 0;
  files::createFolders(path);
  const int err = errno;
  if (files::kindOf(path) != files::Kind::Folder)
    log::write(LogLevel::Error, name + ": cannot create " + path + ": " + files::systemMessage(err ? err : ENOTDIR));
}

std::string ChildFileStore::childFileName(std::string_view text) {
  std::string out;
  if (text.size() > 96) {
    char hex[17];
    std::snprintf(hex, sizeof hex, "%016llx", static_cast<unsigned long long>(fnv1a64(text)));
    out = truncateUtf8(std::string(text), 96) + "-" + hex;
  } else {
    out = std::string(text);
  }
  for (char& c : out)
    if (c == '/' || c == '\\' || c == ':' || c == '\0') c = '_';
  // A component that would name the folder itself or its parent stays inside.
  if (out.empty() || out == "." || out == "..") out = "_" + out;
  return out;
}

std::string ChildFileStore::childFile(const KeyTexts& texts) const {
  std::string file = path;
  for (const std::string& k : texts) file += "/" + childFileName(k);
  return file + ".json";
}

template <typename Fn>
void ChildFileStore::walk(const StateNode& root, Fn&& visit) const {
  const std::size_t depth = levelNames.size();
  if (depth == 0) return;
  KeyTexts texts;
  auto step = [&](auto& self, const StateNode& node) -> void {
    for (const auto& [k, child] : node.children) {
      const std::string& text = keys::nameOf(k);
      if (texts.empty() && text == kCommands) continue;
      texts.push_back(text);
      if (texts.size() == depth) visit(texts, child);
      else self(self, child);
      texts.pop_back();
    }
  };
  step(step, root);
}

void ChildFileStore::tick(StateTree& tree, double now) {
  const StateNode* root = tree.findNode(rootPath);
  const std::uint64_t v = root ? root->version : 0;
  if (!loaded) {
    if (root) walk(*root, [this](const KeyTexts& texts, const StateNode& child) { savedVersions[texts] = child.version; });
    loaded = true;
    lastRootVersion = v;
    return;
  }
  if (v != lastRootVersion) {
    lastRootVersion = v;
    dirty = true;
    changeTime = now;
  }
  if (dirty && now - changeTime >= 1.0) {
    savePass(tree);
    dirty = false;
  }
}

void ChildFileStore::saveNow(const StateTree& tree) {
  savePass(tree);
  dirty = false;
}

void ChildFileStore::savePass(const StateTree& tree) {
  const StateNode* root = tree.findNode(rootPath);
  if (!root) return;
  std::vector<KeyTexts> due;
  walk(*root, [&](const KeyTexts& texts, const StateNode& child) {
    auto it = savedVersions.find(texts);
    if (it == savedVersions.end() || it->second != child.version) due.push_back(texts);
  });
  for (const KeyTexts& texts : due) {
    Path nodePath = rootPath;
    for (const std::string& k : texts) nodePath.push_back(Seg(keys::intern(k)));
    const StateNode* node = tree.findNode(nodePath);
    if (!node) continue;
    json doc = json::object();
    for (std::size_t i = 0; i < levelNames.size(); ++i) doc[levelNames[i]] = texts[i];
    doc["node"] = treejson::nodeJsonAt(tree, nodePath);
    bool ok = false;
    try {
      ok = VersionedJsonFile(childFile(texts), formatVersion, name, oldestFormatVersion).write(std::move(doc));
    } catch (const std::exception& e) {
      log::write(LogLevel::Error, name + ": cannot serialize " + childFile(texts) + ": " + e.what());
    }
    if (ok) savedVersions[texts] = node->version;
  }
}

void ChildFileStore::load(StateTree& tree) {
  if (!files::isRealFolder(path)) return;
  loadFolder(tree, path, 0);
}

void ChildFileStore::loadFolder(StateTree& tree, const std::string& folder, int depth) {
  bool ok = true;
  const std::vector<files::Entry> entries = files::listFolder(folder, &ok);
  for (const files::Entry& e : entries) {
    const std::string full = folder + "/" + e.name;
    if (e.kind == files::Kind::Folder) {
      if (depth < kMaxLoadDepth && files::isRealFolder(full)) loadFolder(tree, full, depth + 1);
      continue;
    }
    constexpr std::string_view ext = ".json";
    if (e.kind != files::Kind::File || e.name.size() < ext.size() ||
        e.name.compare(e.name.size() - ext.size(), ext.size(), ext) != 0)
      continue;
    json doc;
    if (VersionedJsonFile(full, formatVersion, name, oldestFormatVersion).read(doc) != 1) continue;
    KeyTexts texts;
    for (const std::string& level : levelNames) {
      auto it = doc.find(level);
      if (it == doc.end() || !it->is_string() || it->get_ref<const std::string&>().empty()) break;
      texts.push_back(it->get<std::string>());
    }
    if (texts.size() != levelNames.size() || texts.empty() || !doc.contains("node")) continue;
    if (texts.front() == kCommands) {
      log::write(LogLevel::Error,
                 name + ": ignoring " + lastComponent(full) + ": \"" + texts.front() + "\" is a reserved name");
      continue;
    }
    if (!treejson::fitsReadDepth(doc["node"])) {
      VersionedJsonFile::moveAside(full, name, treejson::tooDeepReason());
      continue;
    }
    Path nodePath = rootPath;
    for (const std::string& k : texts) nodePath.push_back(Seg(keys::intern(k)));
    treejson::replaceNode(tree, nodePath, doc["node"]);
  }
}

void ChildFileStore::remove(StateTree& tree, const KeyTexts& texts) {
  if (texts.size() != levelNames.size() || texts.empty()) return;
  const std::string file = childFile(texts);
  files::removeFile(file);
  for (std::string folder = files::parentOf(file); !folder.empty() && folder != path && folder.size() > path.size();
       folder = files::parentOf(folder)) {
    if (!files::removeFile(folder)) break;
  }
  savedVersions.erase(texts);
  const std::optional<KeyId> last = keys::find(texts.back());
  if (!last) return;
  Path parent = rootPath;
  for (std::size_t i = 0; i + 1 < texts.size(); ++i) {
    const std::optional<KeyId> k = keys::find(texts[i]);
    if (!k) return;
    parent.push_back(Seg(*k));
  }
  StateNode* node = tree.findNode(parent);
  if (!node) return;
  std::erase_if(node->children, [&](const auto& c) { return c.first == *last; });
  tree.touch(parent);
}

PresetManager::PresetManager() : ChildFileStore("PresetManager", 1, paths::parse("presets"), {"plugin", "name"}) {}

}  // namespace ovrak
