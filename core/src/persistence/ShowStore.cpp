#include "ovrak/persistence/ShowStore.h"

#include <nlohmann/json.hpp>

#include "ovrak/Log.h"
#include "ovrak/TreeJson.h"
#include "ovrak/persistence/Files.h"
#include "ovrak/persistence/VersionedJson.h"

namespace ovrak {

using json = nlohmann::json;

namespace {

void showInfo(const std::string& text) { log::write(LogLevel::Info, "ShowStore: " + text); }
void error(const std::string& text) { log::write(LogLevel::Error, "ShowStore: " + text); }

std::string inQuotes(const std::string& text) { return "\"" + text + "\""; }

char showLowerAscii(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

std::string lowerText(std::string text) {
  for (char& c : text) c = showLowerAscii(c);
  return text;
}

// Transient properties of the show tree take the live values, so that a show
// load never overrides what is playing right now.
void keepLiveTransients(const StateNode& live, StateNode& show) {
  for (auto& [key, prop] : show.props) {
    if (!prop.transient) continue;
    const Property* l = live.prop(key);
    if (!l || l->type != prop.type) continue;
    prop.fval = l->fval;
    prop.sval = l->sval;
  }
  for (auto& [key, child] : show.children) {
    if (const StateNode* l = live.child(key)) keepLiveTransients(*l, child);
  }
}

}  // namespace

ShowStore::ShowStore(Path activeSetPath) : NamedSetStore("shows", 1), activePath(std::move(activeSetPath)) {}

ShowStore::~ShowStore() = default;

// ---- Slots ----

void ShowStore::attached(StoreHub& h) {
  NamedSetStore::attached(h);
  h.setShowStore(this);
}

std::string ShowStore::kind() const { return "show"; }
const Path& ShowStore::activeSetPath() const { return activePath; }
const char* ShowStore::slugBase() const { return "show"; }
bool ShowStore::writesInBackground() const { return hub != nullptr; }
std::string ShowStore::sideSuffix() const { return sideSources.empty() ? std::string() : std::string(".cards"); }

json ShowStore::showDocument(const StoreSnapshot& snapshot) {
  json doc = treejson::toJsonFiltered(snapshot.tree, snapshot.showPaths, snapshot.paths);
  if (doc.is_object()) doc.erase("version");
  return doc;
}

json ShowStore::payloadJson(const StateTree& tree) const {
  if (!hub) return json::object();
  return showDocument(*hub->snapshot(tree));
}

std::function<json()> ShowStore::serializeLater(std::shared_ptr<const StoreSnapshot> snapshot) const {
  return [snapshot = std::move(snapshot)] { return showDocument(*snapshot); };
}

std::uint64_t ShowStore::payloadVersion(const StateTree& tree) const {
  return hub ? hub->changeVersion(tree) : tree.version;
}

bool ShowStore::acceptsDocument(const json& document) const {
  if (!document.is_object()) return false;
  auto root = document.find("root");
  if (root == document.end() || !root->is_object()) return false;
  return !document.contains("slices") && !document.contains("maps");
}

std::map<std::string, std::string> ShowStore::sideFiles(const StateTree& tree) const {
  std::map<std::string, std::string> out;
  for (const SideSource& source : sideSources) {
    if (!source) continue;
    for (auto& [file, bytes] : source(tree)) out.emplace(file, std::move(bytes));  // the first source wins
  }
  return out;
}

void ShowStore::applyPayload(StateTree& tree, json& document, bool restoring) {
  if (keepTree) return;
  json upgraded;
  const json* doc = &document;
  if (upgradeHook) {
    upgraded = document;
    if (upgradeHook(upgraded)) doc = &upgraded;
  }
  if (restoring) {
    if (adoptHook) adoptHook(*doc, tree);
    treejson::mergeJson(tree, *doc);
    return;
  }
  StateTree temp;
  if (freshTreeHook) freshTreeHook(temp);
  else temp = tree;
  if (adoptHook) adoptHook(*doc, temp);
  treejson::mergeJson(temp, *doc);
  applyShowTree(tree, temp);
}

void ShowStore::resetPayload(StateTree& tree) {
  if (opening || !freshTreeHook) return;
  StateTree fresh;
  freshTreeHook(fresh);
  if (makingDefault && firstRunHook) firstRunHook(fresh);
  applyShowTree(tree, fresh);
}

// ---- Show paths ----

std::vector<Path> ShowStore::showPaths(const StateTree& tree) const {
  if (!hub) return {};
  return hub->rules.showPaths(tree, hub->ownedPathList());
}

void ShowStore::applyShowTree(StateTree& live, StateTree& show) const {
  std::vector<Path> paths = showPaths(live);
  for (Path& p : showPaths(show)) {
    bool seen = false;
    for (const Path& q : paths) seen = seen || q == p;
    if (!seen) paths.push_back(std::move(p));
  }
  for (const Path& p : paths) {
    const StateNode* l = live.findNode(p);
    StateNode* s = show.findNode(p);
    if (l && s) keepLiveTransients(*l, *s);
    live.importSubtree(show, p);
  }
}

// ---- Operations ----

void ShowStore::flushEverything(StateTree& tree) {
  if (hub) hub->flushAll(tree);
  else saveNow(tree);
}

bool ShowStore::openActive(StateTree& tree) {
  const bool noShows = listSetFiles().empty();
  const std::string wanted = readText(tree, activePath);
  const bool lost = !noShows && !wanted.empty() && (!isSafeSlug(wanted) || !files::exists(filePath(wanted)));
  opening = true;
  keepTree = noShows;
  open(tree);
  opening = false;
  keepTree = false;
  if (noShows) {
    showInfo("no show yet \xE2\x80\x94 the show as it stands is now " + inQuotes(activeName) + " (" + filePath(activeSlug) +
         ")");
  } else if (lost) {
    showInfo("show '" + wanted + "' has no file any more \xE2\x80\x94 opened " + inQuotes(activeName) + " (" + activeSlug +
         ") instead");
  }
  return noShows;
}

bool ShowStore::switchShow(StateTree& tree, const std::string& slug) {
  if (slug.empty() || slug == activeSlug) return false;
  if (!isSafeSlug(slug) || !files::exists(filePath(slug))) {
    error("no show '" + slug + "' to switch to");
    return false;
  }
  flushEverything(tree);
  activate(tree, slug);
  if (activeSlug != slug) return false;
  syncSetStores(tree, false);
  showInfo("show " + inQuotes(activeName) + " (" + slug + ")");
  return true;
}

std::string ShowStore::newShow(StateTree& tree, const std::string& showName) {
  flushEverything(tree);
  switchToNewSet(tree, showName.empty() ? std::string("Show") : showName);
  syncSetStores(tree, false);
  showInfo("new show " + inQuotes(activeName) + " (" + activeSlug + ")");
  return activeSlug;
}

std::string ShowStore::newDefaultShow(StateTree& tree) {
  flushEverything(tree);
  catalog->load();
  const std::string showName = uniqueName("Default", catalogNames());
  makingDefault = true;
  switchToNewSet(tree, showName);
  makingDefault = false;
  syncSetStores(tree, true);
  showInfo("new default show " + inQuotes(activeName) + " (" + activeSlug + ") from the first-run picture");
  return activeSlug;
}

std::string ShowStore::duplicateShow(StateTree& tree, const std::string& slug) {
  const std::string s = slug.empty() ? activeSlug : slug;
  if (s.empty()) return {};
  if (s != activeSlug) return duplicateSet(tree, s);
  keepTree = true;
  std::string result = duplicateSet(tree, s);
  keepTree = false;
  return result;
}

bool ShowStore::renameShow(StateTree& tree, const std::string& slug, const std::string& showName) {
  return renameSet(tree, slug, showName);
}

bool ShowStore::deleteShow(const std::string& slug) {
  if (slug.empty()) return false;
  if (slug == activeSlug) {
    error("delete refused \xE2\x80\x94 '" + slug + "' is the active show");
    return false;
  }
  StateTree none;
  if (!deleteSet(none, slug)) return false;
  showInfo("deleted show '" + slug + "'");
  return true;
}

std::string ShowStore::resolveShow(const std::string& text) const {
  if (text.empty()) return {};
  const SetList list = listSetFiles();
  for (const auto& [slug, n] : list)
    if (slug == text) return slug;
  for (const auto& [slug, n] : list)
    if (n == text) return slug;
  const std::string lower = lowerText(text);
  for (const auto& [slug, n] : list)
    if (lowerText(n) == lower) return slug;
  return {};
}

int ShowStore::migrateShow(const std::function<bool(json&)>& convert) {
  if (!convert) return 0;
  int count = 0;
  for (const auto& [slug, showName] : listSetFiles()) {
    const VersionedJsonFile file = versionedFile(filePath(slug));
    json doc;
    if (file.read(doc) != 1 || !convert(doc) || !file.write(std::move(doc))) continue;
    showInfo("migrated show " + inQuotes(showName) + " (" + file.path + ")");
    ++count;
  }
  if (count > 0) bookChange();
  return count;
}

std::string ShowStore::rootDir() const { return hub ? hub->root : std::string(); }

std::vector<ShowStore::KeptMissing> ShowStore::keptMissingSets() const {
  std::vector<KeptMissing> out;
  if (!hub) return out;
  for (Store* s : hub->stores) {
    auto* set = dynamic_cast<NamedSetStore*>(s);
    if (!set || set == this || !set->keepsMissing() || set->missingSlug.empty()) continue;
    out.push_back({set->activeSetPath(), set->missingSlug});
  }
  return out;
}

std::vector<ShowStore::ReplacedMissing> ShowStore::replacedMissingSets() const {
  std::vector<ReplacedMissing> out;
  if (!hub) return out;
  for (Store* s : hub->stores) {
    auto* set = dynamic_cast<NamedSetStore*>(s);
    if (!set || set == this || !set->replacement) continue;
    const Replacement& r = *set->replacement;
    out.push_back({set->name, set->activeSetPath(), r.missingSlug, r.newSlug, r.newName});
  }
  return out;
}

void ShowStore::syncSetStores(StateTree& tree, bool fresh) {
  if (!hub) return;
  std::vector<NamedSetStore*> others;
  for (Store* s : hub->stores) {
    auto* set = dynamic_cast<NamedSetStore*>(s);
    if (set && set != this) others.push_back(set);
  }
  for (NamedSetStore* set : others) {
    if (!fresh) set->reload(tree);
    else if (set->createEmpty(tree).empty()) set->reload(tree);
  }
  const std::vector<Path> paths = showPaths(tree);
  for (NamedSetStore* set : others) set->showLoaded(tree, paths);
}

}  // namespace ovrak
