// The operations on the sets of a named-set store: new, copy, duplicate,
// rename, delete, export and import.
#include <nlohmann/json.hpp>

#include "ovrak/Log.h"
#include "ovrak/persistence/Files.h"
#include "ovrak/persistence/NamedSetStore.h"
#include "ovrak/persistence/SetDocumentCheck.h"
#include "ovrak/persistence/VersionedJson.h"

namespace ovrak {

using json = nlohmann::json;

namespace {

void opsInfo(const std::string& store, const std::string& text) { log::write(LogLevel::Info, store + ": " + text); }
void error(const std::string& store, const std::string& text) { log::write(LogLevel::Error, store + ": " + text); }

// The last component of a path and that component without its extension.
std::string fileNameOf(const std::string& p) {
  const std::size_t cut = p.find_last_of('/');
  return cut == std::string::npos ? p : p.substr(cut + 1);
}

std::string stemOf(const std::string& p) {
  std::string n = fileNameOf(p);
  const std::size_t dot = n.find_last_of('.');
  if (dot != std::string::npos && dot > 0) n.resize(dot);
  return n;
}

std::string parentFolder(const std::string& p) {
  std::string parent = files::parentOf(p);
  return parent.empty() ? std::string(".") : parent;
}

bool validUtf8(const std::string& text) {
  try {
    (void)json(text).dump();
    return true;
  } catch (const std::exception&) {
    return false;
  }
}

}  // namespace

bool NamedSetStore::readJsonObject(const std::string& p, Json& out) {
  std::optional<std::string> text = files::readWhole(p);
  if (!text) return false;
  out = json::parse(*text, nullptr, false);
  return out.is_object();
}

bool NamedSetStore::writeJsonFile(const std::string& p, const Json& doc, const std::string& storeName) {
  std::string text;
  try {
    text = ovrak::documentText(doc);
  } catch (const std::exception& e) {
    error(storeName, "cannot serialize " + p + ": " + e.what());
    return false;
  }
  return writeFileAtomic(p, text, storeName);
}

void NamedSetStore::copySideFolder(const std::string& from, const std::string& to) {
  if (sideSuffix().empty()) return;
  files::removeAll(to);
  if (!files::isRealFolder(from)) return;
  std::string err;
  if (!files::copyFolder(from, to, &err)) error(name, "cannot copy " + from + " to " + to + ": " + err);
}

std::string NamedSetStore::createEmpty(StateTree& tree) {
  if (allowsNoSet()) return {};
  replacement.reset();
  busy = true;
  auto [slug, setName] = startNewSet(tree, true);
  busy = false;
  opsInfo(name, "a new empty set \"" + setName + "\" (" + slug + ")");
  return slug;
}

void NamedSetStore::switchToNewSet(StateTree& tree, const std::string& requested) {
  saveNow(tree);
  // A name that is not UTF-8 cannot be written into the document: the slug names the set instead.
  const std::string setName = validUtf8(requested) ? requested : std::string();
  const std::string slug = setName.empty() ? uniqueSlug(path, slugBase()) : uniqueSlug(path, setName);
  activeSlug = slug;
  activeName = setName.empty() ? slug : setName;
  created = createdNow();
  missingSlug.clear();
  resetPayload(tree);
  sideFilesWritten_ = readSideFiles(slug);
  writeDocument(documentText(tree));
  writeSidecar(tree);
  setDocument(tree, slug, false);
}

void NamedSetStore::copySet(StateTree& tree) {
  if (activeSlug.empty()) return;
  saveNow(tree);
  const std::string newName = activeName + " copy";
  const std::string newSlug = uniqueSlug(path, newName);
  json doc = payloadJson(tree);
  if (!doc.is_object()) doc = json::object();
  doc["kind"] = kind();
  doc["name"] = newName;
  doc["created"] = createdNow();
  if (!versionedFile(filePath(newSlug)).write(doc)) return;
  copySideFolder(sidePath(activeSlug), sidePath(newSlug));
  bookChange();
  catalog->upsert({newSlug, newName, doc["created"].get<std::string>()});
  setDocument(tree, newSlug, false);
}

std::string NamedSetStore::duplicateSet(StateTree& tree, const std::string& slug) {
  if (!slug.empty() && slug != activeSlug) {
    json doc;
    if (!isSafeSlug(slug) || !readJsonObject(filePath(slug), doc)) {
      error(name, "no set '" + slug + "' to duplicate");
      return {};
    }
    auto it = doc.find("name");
    const std::string setName = it != doc.end() && it->is_string() ? it->get<std::string>() : slug;
    const std::string newName = setName + " copy";
    const std::string newSlug = uniqueSlug(path, newName);
    doc["kind"] = kind();
    doc["name"] = newName;
    doc["created"] = createdNow();
    if (!writeJsonFile(filePath(newSlug), doc, name)) return {};
    copySideFolder(sidePath(slug), sidePath(newSlug));
    bookChange();
    catalog->upsert({newSlug, newName, doc["created"].get<std::string>()});
    return newSlug;
  }
  if (activeSlug.empty()) return {};
  const std::string before = activeSlug;
  copySet(tree);
  return activeSlug != before ? activeSlug : std::string();
}

bool NamedSetStore::renameSet(StateTree& tree, const std::string& slug, const std::string& newName) {
  if (newName.empty() || !validUtf8(newName)) return false;
  if (!slug.empty() && slug != activeSlug) {
    json doc;
    if (!isSafeSlug(slug) || !readJsonObject(filePath(slug), doc)) {
      error(name, "no set '" + slug + "' to rename");
      return false;
    }
    doc["name"] = newName;
    if (!writeJsonFile(filePath(slug), doc, name)) return false;
    std::string ignored, stamp;
    SetCatalog::readHeader(filePath(slug), ignored, stamp);
    bookChange();
    catalog->upsert({slug, newName, stamp});
    return true;
  }
  if (activeSlug.empty()) return false;
  activeName = newName;
  writeDocument(documentText(tree));
  writeSidecar(tree);
  return true;
}

bool NamedSetStore::deleteSet(StateTree& tree, const std::string& slug) {
  if (!slug.empty() && slug != activeSlug) {
    if (isSafeSlug(slug) && files::kindOf(filePath(slug)) != files::Kind::Folder && files::removeFile(filePath(slug))) {
      if (!sideSuffix().empty()) files::removeAll(sidePath(slug));
      bookChange();
      catalog->remove(slug);
      return true;
    }
    error(name, "no set '" + slug + "' to delete");
    return false;
  }
  if (activeSlug.empty()) return false;
  removeSetFiles(tree);
  return true;
}

void NamedSetStore::removeSetFiles(StateTree& tree) {
  if (activeSlug.empty()) return;
  waitWritten();
  files::removeFile(filePath(activeSlug));
  if (!sideSuffix().empty()) files::removeAll(sidePath(activeSlug));
  waitWritten();
  lastText_->clear();
  sideFilesWritten_.clear();
  bookChange();
  catalog->remove(activeSlug);
  activeSlug.clear();
  if (allowsNoSet()) {
    activeName.clear();
    clearPayload(tree);
    writeActiveSetText(tree, "");
    ++activeGeneration;
    return;
  }
  const SetList list = listSetFiles();
  if (list.empty()) createDefault(tree, false);
  else setDocument(tree, list.front().first, false);
}

NamedSetStore::FileOutcome NamedSetStore::exportSet(StateTree& tree, const std::string& slug,
                                                    const std::string& target) {
  FileOutcome out;
  const std::string s = slug.empty() ? activeSlug : slug;
  if (s.empty()) {
    out.message = "export refused: no set to export";
    return out;
  }
  if (target.empty()) {
    out.message = "export refused: no target path";
    return out;
  }
  const std::string dir = files::weaklyCanonical(path);
  const std::string parent = files::weaklyCanonical(parentFolder(target));
  if (!dir.empty() && !parent.empty() && parent == dir) {
    out.message = "export refused: the target is inside the set directory (use Duplicate)";
    return out;
  }
  if (s == activeSlug) saveNow(tree);
  json doc;
  if (!isSafeSlug(s) || !readJsonObject(filePath(s), doc)) {
    out.message = "export refused: set '" + s + "' has no file";
    return out;
  }
  if (!doc.contains("kind")) doc["kind"] = kind();
  if (auto it = doc.find("created"); it == doc.end() || !it->is_string()) {
    std::string ignored, stamp;
    doc.erase("created");
    // readHeader falls back to the file's time when "created" is missing.
    SetCatalog::readHeader(filePath(s), ignored, stamp);
    doc["created"] = stamp;
  }
  if (!writeJsonFile(target, doc, name)) {
    out.message = "export failed: cannot write " + target;
    return out;
  }
  if (!sideSuffix().empty()) copySideFolder(sidePath(s), parentFolder(target) + "/" + stemOf(target) + sideSuffix());
  out.ok = true;
  out.slug = s;
  auto it = doc.find("name");
  out.name = it != doc.end() && it->is_string() ? it->get<std::string>() : s;
  out.message = "exported \xE2\x80\x9C" + out.name + "\xE2\x80\x9D to " + target;
  opsInfo(name, out.message);
  return out;
}

NamedSetStore::FileOutcome NamedSetStore::importSet(const std::string& source) {
  FileOutcome out;
  if (source.empty() || files::kindOf(source) != files::Kind::File) {
    out.message = "import refused: no file at " + (source.empty() ? std::string("(no path)") : source);
    return out;
  }
  const std::optional<std::string> text = files::readWhole(source);
  json doc = text ? json::parse(*text, nullptr, false) : json();
  const int oldest =
      oldestFormatVersion >= 1 && oldestFormatVersion <= formatVersion - 1 ? oldestFormatVersion : formatVersion;
  const std::string err = checkSetDocument(
      doc, kind(), oldest, formatVersion, [this](const json& d) { return acceptsDocument(d); },
      DocumentWords{"set file", "set"});
  if (!err.empty()) {
    out.message = "import refused: " + fileNameOf(source) + " is " + err;
    error(name, out.message);
    return out;
  }
  auto it = doc.find("name");
  std::string setName = it != doc.end() && it->is_string() && !it->get<std::string>().empty()
                            ? it->get<std::string>()
                            : stemOf(source);
  setName = uniqueName(setName, catalogNames());
  const std::string slug = uniqueSlug(path, setName);
  doc["kind"] = kind();
  doc["name"] = setName;
  doc["created"] = createdNow();
  const std::string dest = filePath(slug);
  if (!writeJsonFile(dest, doc, name)) {
    out.message = "import failed: cannot write " + dest;
    return out;
  }
  if (!sideSuffix().empty()) copySideFolder(parentFolder(source) + "/" + stemOf(source) + sideSuffix(), sidePath(slug));
  bookChange();
  catalog->upsert({slug, setName, doc["created"].get<std::string>()});
  out.ok = true;
  out.slug = slug;
  out.name = setName;
  out.message = "imported \xE2\x80\x9C" + setName + "\xE2\x80\x9D (" + slug + ")";
  opsInfo(name, out.message + " from " + source);
  return out;
}

}  // namespace ovrak
