// The LED library's folders: rescans, the tree lists, new item files and exports.
#include "ovrak/led/LedLibrary.h"

#include <algorithm>
#include <filesystem>

#include <nlohmann/json.hpp>

#include "ovrak/Keys.h"
#include "ovrak/StateTree.h"
#include "ovrak/led/Importers.h"
#include "ovrak/led/RigJson.h"
#include "ovrak/led/SvgLayout.h"
#include "ovrak/persistence/Files.h"
#include "ovrak/persistence/NamedSetStore.h"
#include "ovrak/persistence/VersionedJson.h"
#include "ovrak/schema/NameText.h"

namespace ovrak {

namespace {

constexpr LedLibrary::Kind kLlKinds[4] = {LedLibrary::Kind::Types, LedLibrary::Kind::Models, LedLibrary::Kind::Kits,
                                          LedLibrary::Kind::Controllers};

// Comments are not accepted: a file with them does not read.
std::optional<nlohmann::json> llReadJson(const std::string& path) {
  const std::optional<std::string> text = files::readWhole(path);
  if (!text) return std::nullopt;
  nlohmann::json doc = nlohmann::json::parse(*text, nullptr, false);
  if (doc.is_discarded()) return std::nullopt;
  return doc;
}

// Regular files directly in the folder whose extension is exactly ".json", sorted.
std::vector<std::string> llJsonFiles(const std::string& folder) {
  std::vector<std::string> out;
  for (const files::Entry& e : files::listFolder(folder)) {
    if (e.kind != files::Kind::File || e.name.size() <= 5) continue;
    if (e.name.compare(e.name.size() - 5, 5, ".json") != 0) continue;
    out.push_back(e.name);
  }
  std::sort(out.begin(), out.end());
  return out;
}

std::string llText(const nlohmann::json& doc, const char* key) {
  const auto it = doc.find(key);
  return it != doc.end() && it->is_string() ? it->get<std::string>() : std::string();
}


}  // namespace

LedLibrary::LedLibrary() : Store("led-library", 1) { rescan(); }

LedLibrary::~LedLibrary() = default;

void LedLibrary::attached(StoreHub&) { rescan(); }

const char* LedLibrary::kindFolder(Kind kind) {
  switch (kind) {
    case Kind::Models: return "models";
    case Kind::Kits: return "kits";
    case Kind::Controllers: return "controllers";
    default: return "types";
  }
}

std::optional<LedLibrary::Kind> LedLibrary::parseKind(std::string_view text) {
  if (text == "types" || text == "type") return Kind::Types;
  if (text == "models" || text == "model") return Kind::Models;
  if (text == "kits" || text == "kit") return Kind::Kits;
  if (text == "controllers" || text == "controller" || text == "profile" || text == "profiles") return Kind::Controllers;
  return std::nullopt;
}

std::string LedLibrary::itemDir(Kind kind) const { return path + "/" + kindFolder(kind); }

std::vector<std::int64_t> LedLibrary::folderStamp() const {
  std::vector<std::int64_t> out;
  for (Kind kind : kLlKinds) {
    const std::optional<std::uint64_t> t =
        path.empty() || files::kindOf(itemDir(kind)) != files::Kind::Folder ? std::nullopt
                                                                            : files::lastWriteTime(itemDir(kind));
    out.push_back(t ? static_cast<std::int64_t>(*t) : -1);
  }
  return out;
}

bool LedLibrary::rescan() {
  zorp::led::Library fresh;
  std::vector<Entry> index;
  if (!path.empty()) {
    for (Kind kind : {Kind::Types, Kind::Models, Kind::Controllers, Kind::Kits}) {
      const std::string dir = itemDir(kind);
      for (const std::string& file : llJsonFiles(dir)) {
        const std::optional<nlohmann::json> doc = llReadJson(dir + "/" + file);
        if (!doc) continue;
        Entry e{kind, file.substr(0, file.size() - 5), {}, false};
        zorp::led::Messages dropped;
        if (kind == Kind::Types) {
          auto t = zorp::led::readPixelType(*doc);
          if (!t) continue;
          e.name = t->name;
          fresh.pixelTypes.push_back(std::move(*t));
        } else if (kind == Kind::Models) {
          auto m = zorp::led::readModel(*doc, dropped);
          if (!m) continue;
          e.name = m->name;
          fresh.models.push_back(std::move(*m));
        } else if (kind == Kind::Controllers) {
          auto p = zorp::led::readProfile(*doc);
          if (!p) continue;
          e.name = p->name;
          fresh.profiles.push_back(std::move(*p));
        } else {
          auto k = zorp::led::readKit(*doc, dropped);
          if (!k) continue;
          e.name = k->rig.name.empty() ? e.id : k->rig.name;
        }
        index.push_back(std::move(e));
      }
    }
  }
  for (const zorp::led::PixelType& t : zorp::led::builtinPixelTypesCached()) {
    index.push_back({Kind::Types, t.name, t.name, true});
    fresh.pixelTypes.push_back(t);
  }
  for (const zorp::led::Profile& p : zorp::led::builtinProfilesCached()) {
    index.push_back({Kind::Controllers, p.name, p.name, true});
    fresh.profiles.push_back(p);
  }
  stamp = folderStamp();
  const bool changed = !(fresh.pixelTypes == lists.pixelTypes && fresh.models == lists.models &&
                         fresh.profiles == lists.profiles && index == entries);
  lists = std::move(fresh);
  entries = std::move(index);
  if (changed) ++generation;
  return changed;
}

void LedLibrary::tick(StateTree&, double now) {
  if (now < nextCheck) return;
  nextCheck = now + 1.0;
  if (folderStamp() != stamp) rescan();
}

void LedLibrary::publishLists(StateTree& tree) const {
  static const Path kPaths[4] = {paths::parse("led/library/types"), paths::parse("led/library/models"),
                                 paths::parse("led/library/kits"), paths::parse("led/library/profiles")};
  std::string texts[4];
  for (const Entry& e : entries) {
    std::string& text = texts[static_cast<int>(e.kind) & 3];
    if (!text.empty()) text += '\n';
    text += e.kind == Kind::Models && !e.name.empty() ? e.name : e.id;
  }
  for (int k = 0; k < 4; ++k) tree.setText(kPaths[k], texts[k]);
}

LedLibrary::Outcome LedLibrary::writeItem(Kind kind, std::string_view name, const nlohmann::json& document) {
  if (path.empty()) return {false, {}, "the library has no directory"};
  const std::string dir = itemDir(kind);
  files::createFolders(dir);
  const std::string id = uniqueSlug(dir, name.empty() ? std::string_view(kindFolder(kind)) : name);
  const std::string file = dir + "/" + id + ".json";
  if (!writeFileAtomic(file, document.dump(2, ' ', false, nlohmann::json::error_handler_t::replace), "LED library"))
    return {false, {}, "could not write " + file};
  rescan();
  return {true, id, {}};
}

LedLibrary::Outcome LedLibrary::saveKit(std::string_view name, const nlohmann::json& document) {
  Outcome out = writeItem(Kind::Kits, name, document);
  if (out.ok) out.message = "saved kit '" + std::string(name) + "' as " + out.id;
  return out;
}

LedLibrary::Outcome LedLibrary::saveModel(std::string_view name, const nlohmann::json& document) {
  Outcome out = writeItem(Kind::Models, name, document);
  if (out.ok) out.message = "saved model '" + std::string(name) + "' as " + out.id;
  return out;
}

LedLibrary::Outcome LedLibrary::exportItem(std::string_view name, std::optional<Kind> kind, const std::string& target) {
  if (target.empty()) return {false, {}, "no target path"};
  const std::string missing = "no library item '" + std::string(name) + "'";
  const auto found = std::find_if(entries.begin(), entries.end(), [&](const Entry& e) {
    return (!kind || e.kind == *kind) && (e.id == name || e.name == name);
  });
  if (found == entries.end()) return {false, {}, missing};
  const Entry entry = *found;
  nlohmann::json doc;
  if (entry.builtin) {
    if (entry.kind == Kind::Types) {
      const auto& all = zorp::led::builtinPixelTypesCached();
      const auto t = std::find_if(all.begin(), all.end(), [&](const auto& x) { return x.name == entry.name; });
      if (t == all.end()) return {false, {}, missing};
      doc = zorp::led::writePixelType(*t);
    } else {
      const auto& all = zorp::led::builtinProfilesCached();
      const auto p = std::find_if(all.begin(), all.end(), [&](const auto& x) { return x.name == entry.name; });
      if (p == all.end()) return {false, {}, missing};
      doc = zorp::led::writeProfile(*p);
    }
  } else {
    std::optional<nlohmann::json> read = llReadJson(itemDir(entry.kind) + "/" + entry.id + ".json");
    if (!read) return {false, {}, missing};
    doc = std::move(*read);
  }
  if (!writeFileAtomic(target, doc.dump(2, ' ', false, nlohmann::json::error_handler_t::replace), "LED library"))
    return {false, {}, "could not write " + target};
  return {true, entry.id,
          "exported " + std::string(kindFolder(entry.kind)) + " '" + entry.name + "' to " + target};
}

std::optional<nlohmann::json> LedLibrary::loadKitFile(std::string_view name) const {
  if (name.empty() || path.empty()) return std::nullopt;
  const std::string slug = slugify(name);
  if (!isSafeSlug(slug)) return std::nullopt;
  return llReadJson(itemDir(Kind::Kits) + "/" + slug + ".json");
}

namespace {

std::filesystem::path llFsPath(const std::string& p) {
  return std::filesystem::path(std::u8string(reinterpret_cast<const char8_t*>(p.data()), p.size()));
}
std::string llNarrow(const std::filesystem::path& p) {
  const std::u8string u = p.u8string();
  return std::string(reinterpret_cast<const char*>(u.data()), u.size());
}

}  // namespace

LedLibrary::Outcome LedLibrary::importFile(const std::string& file, std::optional<Kind> kind) {
  std::string ext = llNarrow(llFsPath(file).extension());
  for (char& c : ext)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  if ((ext == ".svg" || ext == ".csv") && (!kind || *kind == Kind::Models)) return importShapes(file, ext == ".svg");
  const std::optional<nlohmann::json> doc = llReadJson(file);
  if (!doc || !doc->is_object()) return {false, {}, "not a JSON file: " + file};
  const std::string shapeKind = llText(*doc, "kind");
  if (!kind) {
    if (shapeKind == "led-kit") kind = Kind::Kits;
    else if (doc->contains("modes") && doc->contains("availableChannels"))
      return importOpenFixtureLibrary(*doc);
    else if (doc->contains("protocols") || doc->contains("universesPerPort") || doc->contains("channelsPerUniverse"))
      kind = Kind::Controllers;
    else if (doc->contains("layout")) kind = Kind::Types;
    else if (shapeKind == "path" || shapeKind == "grid" || shapeKind == "points") kind = Kind::Models;
    else return {false, {}, "not a pixel type, model, kit, profile or OFL fixture: " + file};
  }

  std::string name, error;
  zorp::led::Messages messages;
  bool read = false;
  switch (*kind) {
    case Kind::Types:
      if (auto t = zorp::led::readPixelType(*doc, &error)) read = true, name = t->name;
      break;
    case Kind::Controllers:
      if (auto p = zorp::led::readProfile(*doc, &error)) read = true, name = p->name;
      break;
    case Kind::Models:
      if (auto m = zorp::led::readModel(*doc, messages)) read = true, name = m->name;
      break;
    case Kind::Kits:
      if (auto k = zorp::led::readKit(*doc, messages)) read = true, name = k->rig.name.empty() ? "kit" : k->rig.name;
      break;
  }
  if (name.empty() && error.empty() && messages.empty() && *kind != Kind::Kits)
    name = llNarrow(llFsPath(file).stem());
  if (!error.empty() || (name.empty() && !messages.empty()) || !read) {
    const std::string why = !error.empty() ? error : !messages.empty() ? messages.front() : std::string();
    return {false, {}, "not a readable " + std::string(kindFolder(*kind)) + " file: " + why};
  }
  Outcome out = writeItem(*kind, name, *doc);
  if (out.ok) out.message = "imported " + std::string(kindFolder(*kind)) + " '" + name + "' as " + out.id;
  return out;
}

LedLibrary::Outcome LedLibrary::importOpenFixtureLibrary(const nlohmann::json& doc) {
  zorp::led::Messages messages;
  std::optional<zorp::led::OflImport> ofl = zorp::led::importOpenFixtureLibrary(doc, {}, messages);
  if (!ofl) {
    std::string message = "an Open Fixture Library file this build cannot read";
    if (!messages.empty()) message += ": " + messages.front();
    return {false, {}, message};
  }
  const Outcome type = writeItem(Kind::Types, ofl->pixelType.name, zorp::led::writePixelType(ofl->pixelType));
  if (!type.ok) return type;
  zorp::led::Model model = ofl->model;
  model.pixelType = ofl->pixelType.name;
  const Outcome stored = writeItem(Kind::Models, model.name, zorp::led::writeModel(model));
  if (!stored.ok) return stored;
  return {true, stored.id, "imported the OFL fixture " + ofl->name + " as type " + type.id + " and model " + stored.id};
}

LedLibrary::Outcome LedLibrary::importShapes(const std::string& file, bool svg) {
  const std::optional<std::string> text = files::readWhole(file);
  if (!text) return {false, {}, "cannot read " + file};
  const std::string stem = llNarrow(llFsPath(file).stem());
  std::vector<zorp::led::Model> models;
  zorp::led::Messages messages;
  if (svg) {
    const zorp::led::SvgImportOptions options{0.0254 / 96, 1.0 / 60, 0, "WS2812B"};
    models = zorp::led::readSvgLayout(*text, options, messages);
    for (std::size_t i = 0; i < models.size(); ++i)
      models[i].name = models.size() == 1 ? stem : stem + " " + std::to_string(i + 1);
  } else {
    std::vector<zorp::led::ModelPoint> points = zorp::led::readCsvPoints(*text, messages);
    if (!points.empty()) {
      zorp::led::Model m;
      m.name = stem;
      m.kind = 2;
      m.points = std::move(points);
      m.pixelType = "WS2812B";
      models.push_back(std::move(m));
    }
  }
  if (models.empty()) {
    std::string message = std::string("no ") + (svg ? "paths" : "points") + " in " + file;
    if (!messages.empty()) message += ": " + messages.front();
    return {false, {}, message};
  }
  std::string firstId;
  for (const zorp::led::Model& m : models) {
    Outcome one = writeItem(Kind::Models, m.name, zorp::led::writeModel(m));
    if (!one.ok) return one;
    if (firstId.empty()) firstId = one.id;
  }
  std::string message = "imported " + std::to_string(models.size()) + (models.size() == 1 ? " model" : " models") +
                        " from " + llNarrow(llFsPath(file).filename()) + ": " + firstId +
                        (models.size() > 1 ? ", \u2026" : "");
  if (!messages.empty()) message += " (" + messages.front() + ")";
  return {true, firstId, message};
}

}  // namespace ovrak
