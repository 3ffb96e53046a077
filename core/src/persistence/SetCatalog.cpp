#include "ovrak/persistence/SetCatalog.h"

#include <algorithm>

#include <nlohmann/json.hpp>

#include "ovrak/persistence/Files.h"
#include "ovrak/persistence/VersionedJson.h"

namespace ovrak {

namespace {

constexpr std::string_view kExt = ".json";

// The slugs of the set files in the folder; false when the folder could not be listed.
bool listSlugs(const std::string& folder, std::vector<std::string>& slugs) {
  bool ok = false;
  for (const files::Entry& e : files::listFolder(folder, &ok)) {
    if (e.kind != files::Kind::File) continue;
    if (e.name.size() <= kExt.size() || e.name.compare(e.name.size() - kExt.size(), kExt.size(), kExt) != 0)
      continue;
    slugs.push_back(e.name.substr(0, e.name.size() - kExt.size()));
  }
  return ok;
}

bool bySlug(const SetCatalog::Entry& a, const SetCatalog::Entry& b) { return a.slug < b.slug; }

}  // namespace

SetCatalog::SetCatalog(std::string f) : folder(std::move(f)) {}

void SetCatalog::load() {
  loaded = true;
  entries.clear();
  std::vector<std::string> slugs;
  listSlugs(folder, slugs);  // what could be listed stays
  for (std::string& slug : slugs) {
    Entry e{slug, slug, {}};
    readHeader(folder + "/" + slug + ".json", e.name, e.created);
    entries.push_back(std::move(e));
  }
  std::sort(entries.begin(), entries.end(), bySlug);
  ++revision;
}

void SetCatalog::refresh(double now, const std::string& keepSlug) {
  if (!loaded) {
    load();
    lastRefresh = now;
    return;
  }
  if (lastRefresh >= 0.0 && now >= lastRefresh && now - lastRefresh < 2.0) return;
  lastRefresh = now;
  std::vector<std::string> slugs;
  if (!listSlugs(folder, slugs)) return;
  std::sort(slugs.begin(), slugs.end());
  for (auto it = entries.begin(); it != entries.end();) {
    if (it->slug != keepSlug && !std::binary_search(slugs.begin(), slugs.end(), it->slug)) {
      it = entries.erase(it);
      ++revision;
    } else {
      ++it;
    }
  }
  for (const std::string& slug : slugs) {
    if (find(slug)) continue;
    Entry e{slug, slug, {}};
    readHeader(folder + "/" + slug + ".json", e.name, e.created);
    upsert(std::move(e));
  }
}

bool SetCatalog::readHeader(const std::string& path, std::string& name, std::string& created) {
  std::optional<std::string> text = files::readWhole(path);
  if (!text) return false;
  const nlohmann::json doc = nlohmann::json::parse(*text, nullptr, false);
  if (!doc.is_object()) return false;
  if (auto it = doc.find("name"); it != doc.end() && it->is_string()) name = it->get<std::string>();
  if (auto it = doc.find("created"); it != doc.end() && it->is_string() && !it->get<std::string>().empty()) {
    created = it->get<std::string>();
  } else if (auto t = files::lastWriteTime(path)) {
    created = fileTimeIso(*t);
  } else {
    created.clear();
  }
  return true;
}

void SetCatalog::upsert(Entry entry) {
  auto it = std::lower_bound(entries.begin(), entries.end(), entry, bySlug);
  if (it == entries.end() || it->slug != entry.slug) {
    entries.insert(it, std::move(entry));
    ++revision;
    return;
  }
  if (it->name == entry.name && it->created == entry.created) return;
  *it = std::move(entry);
  ++revision;
}

void SetCatalog::remove(const std::string& slug) {
  auto it = std::find_if(entries.begin(), entries.end(), [&](const Entry& e) { return e.slug == slug; });
  if (it == entries.end()) return;
  entries.erase(it);
  ++revision;
}

const SetCatalog::Entry* SetCatalog::find(const std::string& slug) const {
  auto it = std::lower_bound(entries.begin(), entries.end(), slug,
                             [](const Entry& e, const std::string& s) { return e.slug < s; });
  return it != entries.end() && it->slug == slug ? &*it : nullptr;
}

}  // namespace ovrak
