// The LED library window's readouts: led/library/items and led/library/preview.
#include "ovrak/led/LedLibraryView.h"

#include <optional>
#include <algorithm>
#include <set>

#include <nlohmann/json.hpp>

#include "ovrak/Keys.h"
#include "ovrak/StateTree.h"
#include "ovrak/led/Geometry.h"
#include "ovrak/led/LedLibrary.h"
#include "ovrak/led/RigJson.h"
#include "ovrak/persistence/Files.h"

namespace led_ent {

namespace {

using LlvJson = nlohmann::json;

const char* const kLlvDot = " \xC2\xB7 ";  // " · "

std::string llvCount(std::size_t n, const char* one, const char* many) { return std::to_string(n) + (n == 1 ? one : many); }

std::string llvDump(const LlvJson& j) { return j.dump(-1, ' ', false, LlvJson::error_handler_t::replace); }

std::int64_t llvStamp(const std::string& folder) {
  if (folder.empty()) return -1;
  const auto t = ovrak::files::lastWriteTime(folder);
  return t ? static_cast<std::int64_t>(*t) : -1;
}

std::optional<zorp::led::Kit> llvKit(const ovrak::LedLibrary& library, const std::string& id) {
  const std::optional<LlvJson> doc = library.loadKitFile(id);
  if (!doc) return std::nullopt;
  zorp::led::Messages messages;
  return zorp::led::readKit(*doc, messages);
}

}  // namespace

int UsageIndex::count(const std::map<std::string, int, std::less<>>& map, const std::string& name) {
  const auto it = map.find(name);
  return it == map.end() ? 0 : it->second;
}

std::vector<zorp::led::Rig> loadSavedRigs(const std::string& folder) {
  std::vector<zorp::led::Rig> rigs;
  if (folder.empty()) return rigs;
  std::vector<std::string> files;
  for (const ovrak::files::Entry& e : ovrak::files::listFolder(folder)) {
    const std::string path = folder + "/" + e.name;
    if (e.name.size() > 5 && e.name.compare(e.name.size() - 5, 5, ".json") == 0 &&
        ovrak::files::kindOf(path) == ovrak::files::Kind::File)
      files.push_back(path);
  }
  std::sort(files.begin(), files.end());
  for (const std::string& file : files) {
    const std::optional<std::string> text = ovrak::files::readWhole(file);
    if (!text) continue;
    const LlvJson doc = LlvJson::parse(*text, nullptr, false);
    if (doc.is_discarded()) continue;
    zorp::led::Messages messages;
    if (auto rig = zorp::led::readRig(doc, messages)) rigs.push_back(std::move(*rig));
  }
  return rigs;
}

UsageIndex buildUsageIndex(const std::vector<zorp::led::Rig>& rigs, const zorp::led::Library& lists) {
  UsageIndex usage;
  for (const zorp::led::Rig& rig : rigs) {
    std::set<std::string> types, models, profiles;
    for (const zorp::led::Fixture& f : rig.fixtures) {
      if (!f.model.empty()) models.insert(f.model);
      if (const zorp::led::Model* m = rig.modelOf(lists, f); m && !m->pixelType.empty()) types.insert(m->pixelType);
      for (const zorp::led::TypeRange& t : f.typeRanges)
        if (!t.pixelType.empty()) types.insert(t.pixelType);
    }
    for (const zorp::led::Model& m : rig.models)
      if (!m.pixelType.empty()) types.insert(m.pixelType);
    for (const zorp::led::Controller& c : rig.controllers)
      if (!c.profile.empty()) profiles.insert(c.profile);
    for (const std::string& n : types) ++usage.types[n];
    for (const std::string& n : models) ++usage.models[n];
    for (const std::string& n : profiles) ++usage.profiles[n];
  }
  return usage;
}

std::string pixelTypeSummary(const zorp::led::PixelType& type) {
  return zorp::led::channelLayoutText(type.layout) + kLlvDot + std::to_string(type.channelBytes()) + " ch";
}

std::string modelSummary(const zorp::led::Model& model) {
  std::string out = model.kind == 1 ? "Grid" : model.kind == 2 ? "Points" : "Path";
  out += kLlvDot + std::to_string(zorp::led::modelPixelCount(model)) + " px";
  if (model.kind == 1) out += kLlvDot + std::to_string(model.grid.w) + "\xC3\x97" + std::to_string(model.grid.h);
  if (!model.pixelType.empty()) out += kLlvDot + model.pixelType;
  return out;
}

std::string profileSummary(const zorp::led::Profile& profile) {
  std::string out = profile.vendor.empty() ? std::string() : profile.vendor + kLlvDot;
  for (std::size_t i = 0; i < profile.protocols.size(); ++i) {
    if (i) out += "/";
    out += zorp::led::protocolName(profile.protocols[i]);
  }
  return out + kLlvDot + llvCount(static_cast<std::size_t>(std::max(profile.ports, 0)), " port", " ports");
}

LlvJson libraryItemsJson(const ovrak::LedLibrary& library, const UsageIndex& usage) {
  using Kind = ovrak::LedLibrary::Kind;
  LlvJson items = LlvJson::array();
  const zorp::led::Library& lists = library.lists;
  for (const ovrak::LedLibrary::Entry& e : library.entries) {
    int usedBy = -1;
    std::string summary;
    switch (e.kind) {
      case Kind::Types: {
        usedBy = UsageIndex::count(usage.types, e.name);
        const auto it = std::find_if(lists.pixelTypes.begin(), lists.pixelTypes.end(),
                                     [&](const auto& t) { return t.name == e.name; });
        if (it != lists.pixelTypes.end()) summary = pixelTypeSummary(*it);
        break;
      }
      case Kind::Models: {
        usedBy = UsageIndex::count(usage.models, e.name);
        const auto it =
            std::find_if(lists.models.begin(), lists.models.end(), [&](const auto& m) { return m.name == e.name; });
        if (it != lists.models.end()) summary = modelSummary(*it);
        break;
      }
      case Kind::Kits:
        if (const auto kit = llvKit(library, e.id)) {
          summary = llvCount(kit->rig.fixtures.size(), " fixture", " fixtures");
          if (!kit->rig.groups.empty()) summary += kLlvDot + llvCount(kit->rig.groups.size(), " group", " groups");
        }
        break;
      case Kind::Controllers: {
        usedBy = UsageIndex::count(usage.profiles, e.name);
        const auto it = std::find_if(lists.profiles.begin(), lists.profiles.end(),
                                     [&](const auto& p) { return p.name == e.name; });
        if (it != lists.profiles.end()) summary = profileSummary(*it);
        break;
      }
    }
    items.push_back({{"builtin", e.builtin},
                     {"kind", ovrak::LedLibrary::kindFolder(e.kind)},
                     {"name", e.name},
                     {"slug", e.id},
                     {"summary", summary},
                     {"usedBy", usedBy}});
  }
  return items;
}

void appendStroke(LlvJson& points, LlvJson& strokes, const std::vector<zorp::led::ModelPoint>& positions) {
  const std::size_t start = points.size(), n = positions.size();
  const std::size_t d = n <= 2048 ? 1 : (n + 2047) / 2048;
  std::size_t added = 0;
  for (std::size_t i = 0; i < n; i += d, ++added) points.push_back({positions[i].x, positions[i].y});
  if (n > 0 && (n - 1) % d != 0) {
    points.push_back({positions[n - 1].x, positions[n - 1].y});
    ++added;
  }
  strokes.push_back({start, added});
}

LlvJson libraryPreviewJson(const ovrak::LedLibrary& library, const std::string& selection) {
  using Kind = ovrak::LedLibrary::Kind;
  const std::size_t slash = selection.find('/');
  if (slash == std::string::npos) return LlvJson::object();
  const std::optional<Kind> kind = ovrak::LedLibrary::parseKind(std::string_view(selection).substr(0, slash));
  if (!kind) return LlvJson::object();
  const std::string id = selection.substr(slash + 1);
  const auto entry = std::find_if(library.entries.begin(), library.entries.end(),
                                  [&](const auto& e) { return e.kind == *kind && e.id == id; });
  if (entry == library.entries.end()) return LlvJson::object();
  LlvJson points = LlvJson::array(), strokes = LlvJson::array();
  if (*kind == Kind::Models) {
    const auto& models = library.lists.models;
    const auto it = std::find_if(models.begin(), models.end(), [&](const auto& m) { return m.name == entry->name; });
    if (it == models.end()) return LlvJson::object();
    appendStroke(points, strokes, zorp::led::modelPixels(*it).positions);
  } else if (*kind == Kind::Kits) {
    const auto kit = llvKit(library, id);
    if (!kit) return LlvJson::object();
    for (const zorp::led::Fixture& f : kit->rig.fixtures) {
      const zorp::led::Model* m = kit->rig.modelOf(library.lists, f);
      if (!m) continue;
      zorp::led::Transform t;
      for (const zorp::led::KitPlacement& p : kit->placements)
        if (p.fixture == f.id) {
          t = p.transform;
          break;
        }
      appendStroke(points, strokes, zorp::led::placePixels(zorp::led::modelPixels(*m), t));
    }
  } else {
    return LlvJson::object();
  }
  return {{"key", selection}, {"points", std::move(points)}, {"strokes", std::move(strokes)}};
}

void LedLibraryView::rebuildItems(ovrak::StateTree& tree, const ovrak::LedLibrary& library,
                                  const std::string& rigFolder) {
  static const ovrak::Path kItems = ovrak::paths::parse("led/library/items");
  const ovrak::Property* prop = tree.findProp(kItems);
  if (!prop) return;
  seenGeneration = library.generation;
  const UsageIndex usage = buildUsageIndex(loadSavedRigs(rigFolder), library.lists);
  const std::string text = llvDump(libraryItemsJson(library, usage));
  if (text != prop->sval) tree.setText(kItems, text);
}

void LedLibraryView::update(ovrak::StateTree& tree, const ovrak::LedLibrary& library, const std::string& rigFolder,
                            double now) {
  static const ovrak::Path kSelected = ovrak::paths::parse("ui/led/library/selected");
  static const ovrak::Path kPreview = ovrak::paths::parse("led/library/preview");
  bool rebuilt = false;
  if (now >= nextCheck) {
    nextCheck = now + 1.0;
    const std::int64_t stamp = llvStamp(rigFolder);
    if (stamp != rigStamp) {
      rigStamp = stamp;
      rebuildItems(tree, library, rigFolder);
      rebuilt = true;
    }
  }
  if (!rebuilt && library.generation != seenGeneration) rebuildItems(tree, library, rigFolder);
  const ovrak::Property* sel = tree.findProp(kSelected);
  const std::string& s = sel ? sel->sval : std::string();
  if (s == selected && previewGeneration == library.generation) return;
  const ovrak::Property* preview = tree.findProp(kPreview);
  if (!preview) return;
  selected = s;
  previewGeneration = library.generation;
  const std::string text = llvDump(libraryPreviewJson(library, s));
  if (text != preview->sval) tree.setText(kPreview, text);
}

}  // namespace led_ent
