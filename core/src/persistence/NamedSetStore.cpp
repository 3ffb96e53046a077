#include "ovrak/persistence/NamedSetStore.h"

#include <algorithm>
#include <cerrno>
#include <chrono>

#include <nlohmann/json.hpp>

#include "ovrak/Log.h"
#include "ovrak/persistence/Files.h"
#include "ovrak/persistence/VersionedJson.h"
#include "ovrak/schema/NameText.h"

namespace ovrak {

using json = nlohmann::json;

namespace {

void info(const std::string& store, const std::string& text) { log::write(LogLevel::Info, store + ": " + text); }

// The sets of a folder: (slug, name) sorted by slug, then name. Runs on any thread.
NamedSetStore::SetList listSets(const std::string& folder) {
  NamedSetStore::SetList out;
  for (const files::Entry& e : files::listFolder(folder)) {
    if (e.kind != files::Kind::File) continue;
    constexpr std::string_view ext = ".json";
    if (e.name.size() <= ext.size() || e.name.compare(e.name.size() - ext.size(), ext.size(), ext) != 0) continue;
    std::string slug = e.name.substr(0, e.name.size() - ext.size());
    std::string name = slug;
    if (auto text = files::readWhole(folder + "/" + e.name)) {
      const json doc = json::parse(*text, nullptr, false);
      if (doc.is_object()) {
        if (auto it = doc.find("name"); it != doc.end() && it->is_string()) name = it->get<std::string>();
      }
    }
    out.emplace_back(std::move(slug), std::move(name));
  }
  std::sort(out.begin(), out.end());
  return out;
}

char lowerAscii(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

}  // namespace

// ---- Unique names ----

bool isSafeSlug(std::string_view slug) {
  if (slug.empty() || slug.size() > 200 || slug == "." || slug == "..") return false;
  return slug.find_first_of(std::string_view("/\\\0", 3)) == std::string_view::npos;
}

std::string uniqueSlug(const std::string& folder, std::string_view name) {
  const std::string base = slugify(name);
  std::string candidate = base;
  for (int n = 2; files::exists(folder + "/" + candidate + ".json"); ++n) candidate = base + "-" + std::to_string(n);
  return candidate;
}

bool containsName(const std::vector<std::string>& names, const std::string& text) {
  for (const std::string& n : names) {
    if (n.size() != text.size()) continue;
    bool same = true;
    for (std::size_t i = 0; i < n.size() && same; ++i) same = lowerAscii(n[i]) == lowerAscii(text[i]);
    if (same) return true;
  }
  return false;
}

std::string uniqueName(const std::string& base, const std::vector<std::string>& names) {
  if (!containsName(names, base)) return base;
  for (int n = 2;; ++n) {
    std::string candidate = base + " " + std::to_string(n);
    if (!containsName(names, candidate)) return candidate;
  }
}

// ---- Construction and slots ----

NamedSetStore::NamedSetStore(std::string n, int version) : Store(std::move(n), version) {}

NamedSetStore::~NamedSetStore() {
  if (listing_.task.valid()) listing_.task.wait();
}

std::string NamedSetStore::kind() const { return name; }
void NamedSetStore::showLoaded(StateTree&, const std::vector<Path>&) {}
bool NamedSetStore::allowsNoSet() const { return false; }
void NamedSetStore::clearPayload(StateTree&) {}
const char* NamedSetStore::slugBase() const { return "set"; }
bool NamedSetStore::keepsMissing() const { return false; }
bool NamedSetStore::replacesMissing() const { return false; }
std::string NamedSetStore::newSetName() const { return "New set"; }
bool NamedSetStore::acceptsDocument(const Json&) const { return false; }
bool NamedSetStore::writesInBackground() const { return false; }
std::function<json()> NamedSetStore::serializeLater(std::shared_ptr<const StoreSnapshot>) const { return {}; }
std::uint64_t NamedSetStore::payloadVersion(const StateTree& tree) const { return tree.version; }
std::string NamedSetStore::sideSuffix() const { return {}; }
std::map<std::string, std::string> NamedSetStore::sideFiles(const StateTree&) const { return {}; }

bool NamedSetStore::isBusy() const { return dirty_ || isWriting(); }

void NamedSetStore::attached(StoreHub&) {
  catalog->folder = path;
  errno = 0;
  files::createFolders(path);
  const int err = errno;
  if (files::kindOf(path) != files::Kind::Folder) {
    log::write(LogLevel::Error, name + ": cannot create " + path + ": " + files::systemMessage(err ? err : ENOTDIR));
  }
}

void NamedSetStore::saveNow(const StateTree& tree) {
  saveIfMoved(tree, false);
  dirty_ = false;
}

// ---- Small helpers ----

VersionedJsonFile NamedSetStore::versionedFile(const std::string& file) const {
  return VersionedJsonFile(file, formatVersion, name, oldestFormatVersion);
}

std::string NamedSetStore::sidePath(const std::string& slug) const { return path + "/" + slug + sideSuffix(); }

std::string NamedSetStore::activeSetText(const StateTree& tree) const {
  const Property* p = tree.findProp(activeSetPath());
  return p ? p->sval : std::string();
}

void NamedSetStore::writeActiveSetText(StateTree& tree, const std::string& text) {
  tree.setText(activeSetPath(), text);
}

std::vector<std::string> NamedSetStore::catalogNames() const {
  std::vector<std::string> names;
  for (const auto& e : catalog->entries) names.push_back(e.name);
  return names;
}

void NamedSetStore::bookChange() {
  ++listing_.generation;
  listing_.fresh = false;
}

std::string NamedSetStore::composeDocument(Json payload, const std::string& kind, const std::string& setName,
                                           const std::string& createdAt, const VersionedJsonFile& file) {
  if (!payload.is_object()) payload = json::object();
  payload["kind"] = kind;
  payload["name"] = setName;
  payload["created"] = createdAt;
  return file.stamp(std::move(payload));
}

std::string NamedSetStore::documentText(const StateTree& tree) const {
  try {
    return composeDocument(payloadJson(tree), kind(), activeName, created, versionedFile(filePath(activeSlug)));
  } catch (const std::exception& e) {
    // Text that is not UTF-8 cannot be written; the file keeps its last good content.
    log::write(LogLevel::Error, name + ": cannot serialize " + filePath(activeSlug) + ": " + e.what());
    return {};
  }
}

void NamedSetStore::writeDocument(const std::string& text) {
  waitWritten();
  if (text.empty() || activeSlug.empty()) return;
  if (!versionedFile(filePath(activeSlug)).writeText(text)) return;
  *lastText_ = text;
  bookChange();
  catalog->upsert({activeSlug, activeName, created});
}

// ---- Loading ----

void NamedSetStore::setDocument(StateTree& tree, const std::string& slug, bool restoring) {
  if (!isSafeSlug(slug)) return;
  waitWritten();
  const std::string file = filePath(slug);
  json doc = json::object();
  if (versionedFile(file).read(doc) != 1) doc = json::object();
  const bool upgrade = doc.contains("formatVersion");
  doc.erase("formatVersion");
  activeSlug = slug;
  missingSlug.clear();
  auto nameIt = doc.find("name");
  activeName = nameIt != doc.end() && nameIt->is_string() ? nameIt->get<std::string>() : slug;
  auto createdIt = doc.find("created");
  if (createdIt != doc.end() && createdIt->is_string() && !createdIt->get<std::string>().empty()) {
    created = createdIt->get<std::string>();
  } else if (auto t = files::lastWriteTime(file)) {
    created = fileTimeIso(*t);
  } else {
    created = createdNow();
  }
  doc.erase("created");
  doc.erase("kind");
  applyPayload(tree, doc, restoring);
  writeActiveSetText(tree, slug);
  std::string text = upgrade ? std::string() : documentText(tree);
  waitWritten();
  *lastText_ = std::move(text);
  sideFilesWritten_ = readSideFiles(slug);
  lastVersion_ = payloadVersion(tree);
  seeded_ = true;
  dirty_ = false;
  ++activeGeneration;
}

void NamedSetStore::dispatch(StateTree& tree, bool reloading) {
  replacement.reset();
  const std::string wanted = activeSetText(tree);
  if (reloading) {
    if (!wanted.empty() && (wanted == activeSlug || wanted == missingSlug)) return;
    if (wanted.empty() && activeSlug.empty() && missingSlug.empty()) return;
  }
  if (!wanted.empty() && isSafeSlug(wanted) && files::exists(filePath(wanted))) {
    setDocument(tree, wanted, true);
  } else if (wanted.empty()) {
    takeFirstSet(tree, true, reloading);
  } else if (replacesMissing()) {
    replaceMissing(tree, wanted, true);
  } else if (keepsMissing()) {
    keepMissing(tree, wanted);
  } else {
    takeFirstSet(tree, true, reloading);
  }
}

void NamedSetStore::open(StateTree& tree) {
  catalog->load();
  dispatch(tree, false);
}

void NamedSetStore::reload(StateTree& tree) {
  const std::string wanted = activeSetText(tree);
  if (!wanted.empty() && (wanted == activeSlug || wanted == missingSlug)) return;
  if (wanted.empty() && activeSlug.empty() && missingSlug.empty()) return;
  busy = true;
  dispatch(tree, true);
  busy = false;
}

void NamedSetStore::takeFirstSet(StateTree& tree, bool restoring, bool clear) {
  if (allowsNoSet()) {
    activeSlug.clear();
    activeName.clear();
    missingSlug.clear();
    if (clear) clearPayload(tree);
    writeActiveSetText(tree, "");
    waitWritten();
    lastText_->clear();
    sideFilesWritten_.clear();
    lastVersion_ = payloadVersion(tree);
    seeded_ = true;
    dirty_ = false;
    ++activeGeneration;
    return;
  }
  const SetList list = listSetFiles();
  if (list.empty()) createDefault(tree, restoring);
  else setDocument(tree, list.front().first, restoring);
}

void NamedSetStore::createDefault(StateTree& tree, bool restoring) {
  activeSlug = "default";
  activeName = "Default";
  created = createdNow();
  resetPayload(tree);
  sideFilesWritten_ = readSideFiles("default");
  writeDocument(documentText(tree));
  writeSidecar(tree);
  setDocument(tree, "default", restoring);
}

std::pair<std::string, std::string> NamedSetStore::startNewSet(StateTree& tree, bool restoring) {
  const std::string setName = uniqueName(newSetName(), catalogNames());
  const std::string slug = uniqueSlug(path, setName);
  activeSlug = slug;
  activeName = setName;
  created = createdNow();
  missingSlug.clear();
  resetPayload(tree);
  sideFilesWritten_ = readSideFiles(slug);
  writeDocument(documentText(tree));
  writeSidecar(tree);
  setDocument(tree, slug, restoring);
  return {slug, setName};
}

void NamedSetStore::keepMissing(StateTree& tree, const std::string& slug) {
  info(name, "set '" + slug + "' is not on this machine \xE2\x80\x94 kept by name, taken up when it appears");
  activeSlug.clear();
  activeName.clear();
  missingSlug = slug;
  clearPayload(tree);
  writeActiveSetText(tree, slug);
  waitWritten();
  lastText_->clear();
  sideFilesWritten_.clear();
  lastVersion_ = payloadVersion(tree);
  seeded_ = true;
  dirty_ = false;
  ++activeGeneration;
}

void NamedSetStore::replaceMissing(StateTree& tree, const std::string& slug, bool restoring) {
  auto [newSlug, newName] = startNewSet(tree, restoring);
  info(name, "set '" + slug + "' is not on this machine \xE2\x80\x94 a new empty set \"" + newName + "\" (" + newSlug +
                 ") takes its place");
  replacement = Replacement{slug, newSlug, newName};
}

void NamedSetStore::activate(StateTree& tree, const std::string& slug) {
  if (slug.empty() || slug == activeSlug || !isSafeSlug(slug) || !files::exists(filePath(slug))) return;
  saveNow(tree);
  setDocument(tree, slug, false);
}

void NamedSetStore::clearActive(StateTree& tree) {
  if (activeSlug.empty() && missingSlug.empty()) return;
  saveNow(tree);
  activeSlug.clear();
  activeName.clear();
  missingSlug.clear();
  clearPayload(tree);
  writeActiveSetText(tree, "");
  waitWritten();
  lastText_->clear();
  sideFilesWritten_.clear();
  dirty_ = false;
  ++activeGeneration;
}

// ---- Tick and saving ----

void NamedSetStore::tick(StateTree& tree, double now) {
  catalog->refresh(now, activeSlug);
  if (!missingSlug.empty()) {
    const SetList& list = setsCached(now);
    bool found = false;
    for (const auto& [slug, n] : list) found = found || slug == missingSlug;
    const Property* p = tree.findProp(activeSetPath());
    if (!p || p->sval != missingSlug) {
      missingSlug.clear();
    } else if (found) {
      const std::string slug = missingSlug;
      info(name, "set '" + slug + "' appeared \xE2\x80\x94 taken up");
      setDocument(tree, slug, false);
    }
  }
  if (!seeded_ && !activeSlug.empty()) {
    std::string text = documentText(tree);
    waitWritten();
    *lastText_ = std::move(text);
  }
  const std::uint64_t v = payloadVersion(tree);
  if (seeded_) {
    if (v != lastVersion_) {
      lastVersion_ = v;
      dirty_ = true;
      lastChangeTime_ = now;
    }
    if (dirty_ && now - lastChangeTime_ >= 1.0) {
      saveIfMoved(tree, true);
      dirty_ = false;
    }
  } else {
    seeded_ = true;
    lastVersion_ = v;
  }
}

void NamedSetStore::saveIfMoved(const StateTree& tree, bool force) {
  if (activeSlug.empty()) return;
  if (force && hub && writesInBackground()) {
    StoreWriter::Job job;
    job.path = filePath(activeSlug);
    job.name = name;
    job.store = this;
    job.lastText = lastText_;
    job.serialize = [payload = serializeLater(hub->snapshot(tree)), k = kind(), n = activeName, c = created,
                     f = versionedFile(filePath(activeSlug))] {
      return composeDocument(payload ? payload() : json::object(), k, n, c, f);
    };
    hub->writer.submit(std::move(job));
  } else {
    std::string text = documentText(tree);
    waitWritten();
    if (!text.empty() && text != *lastText_) writeDocument(text);
  }
  writeSidecar(tree);
}

// ---- Side folder ----

void NamedSetStore::writeSidecar(const StateTree& tree) {
  if (sideSuffix().empty() || activeSlug.empty()) return;
  std::map<std::string, std::string> want = sideFiles(tree);
  if (want == sideFilesWritten_) return;
  const std::string dir = sidePath(activeSlug);
  if (want.empty()) {
    files::removeAll(dir);
    sideFilesWritten_.clear();
    return;
  }
  files::createFolders(dir);
  for (const auto& [file, bytes] : want) {
    // Side file names come from the subclass; one that is not a plain name is not written.
    if (!isSafeSlug(file)) continue;
    auto old = sideFilesWritten_.find(file);
    if (old != sideFilesWritten_.end() && old->second == bytes && files::exists(dir + "/" + file)) continue;
    writeFileAtomic(dir + "/" + file, bytes, name);
  }
  for (const files::Entry& e : files::listFolder(dir)) {
    if (e.kind == files::Kind::File && !want.count(e.name)) files::removeFile(dir + "/" + e.name);
  }
  sideFilesWritten_ = std::move(want);
}

std::map<std::string, std::string> NamedSetStore::readSideFiles(const std::string& slug) const {
  std::map<std::string, std::string> out;
  if (sideSuffix().empty() || slug.empty()) return out;
  const std::string dir = sidePath(slug);
  for (const files::Entry& e : files::listFolder(dir)) {
    if (e.kind != files::Kind::File) continue;
    if (auto bytes = files::readWhole(dir + "/" + e.name)) out.emplace(e.name, std::move(*bytes));
  }
  return out;
}

// ---- Listing ----

NamedSetStore::SetList NamedSetStore::listSetFiles() const { return listSets(path); }

const NamedSetStore::SetList& NamedSetStore::setsCached(double now) const {
  Listing& l = listing_;
  if (l.task.valid() && l.task.wait_for(std::chrono::seconds(0)) == std::future_status::ready) {
    l.sets = l.task.get();
    l.listedAt = l.requestedAt;
    l.fresh = l.generation == l.requestedGeneration;
    ++l.listCount;
  }
  if (l.fresh && l.listedAt <= now && now - l.listedAt < 1.0) return l.sets;
  if (!l.task.valid()) {
    l.requestedAt = now;
    l.requestedGeneration = l.generation;
    l.task = std::async(std::launch::async, [folder = path] { return listSets(folder); });
  }
  return l.sets;
}

}  // namespace ovrak
