// Kits: a piece of a rig cut out with what it needs, and its file form.
#include <algorithm>

#include <nlohmann/json.hpp>

#include "ovrak/led/Rig.h"
#include "ovrak/led/RigJson.h"

namespace zorp::led {

namespace {

template <class T>
bool kitHasName(const std::vector<T>& list, const std::string& name) {
  return std::any_of(list.begin(), list.end(), [&](const T& x) { return x.name == name; });
}

std::vector<FixtureRange> kitKeepRanges(const std::vector<FixtureRange>& ranges, const std::vector<std::int32_t>& ids) {
  std::vector<FixtureRange> out;
  for (const FixtureRange& r : ranges)
    if (std::find(ids.begin(), ids.end(), r.fixture) != ids.end()) out.push_back(r);
  return out;
}

}  // namespace

Kit kitFromRig(const Rig& rig, const Library& library, const std::vector<std::int32_t>& ids, bool withChainsAndGroups,
               const std::unordered_map<std::int32_t, Transform>& transforms) {
  Kit kit;
  kit.rig.name = rig.name;
  std::vector<std::int32_t> kept;
  auto useType = [&](const std::string& name) {
    if (name.empty() || kitHasName(kit.rig.pixelTypes, name)) return;
    if (const PixelType* t = rig.findPixelType(library, name)) kit.rig.pixelTypes.push_back(*t);
  };
  for (std::int32_t id : ids) {
    const Fixture* f = rig.findFixture(id);
    if (!f || std::find(kept.begin(), kept.end(), id) != kept.end()) continue;
    kept.push_back(id);
    kit.rig.fixtures.push_back(*f);
    if (f->hasInlineModel) {
      useType(f->inlineModel.pixelType);
    } else if (const Model* m = rig.findModel(library, f->model)) {
      if (!kitHasName(kit.rig.models, m->name)) kit.rig.models.push_back(*m);
      useType(m->pixelType);
    }
    for (const TypeRange& r : f->typeRanges) useType(r.pixelType);
    if (const auto t = transforms.find(id); t != transforms.end()) kit.placements.push_back({id, t->second});
  }
  if (!withChainsAndGroups) return kit;
  for (const Chain& c : rig.chains) {
    Chain cut = c;
    cut.ranges = kitKeepRanges(c.ranges, kept);
    if (!cut.ranges.empty()) kit.rig.chains.push_back(std::move(cut));
  }
  for (const Group& g : rig.groups) {
    Group cut = g;
    cut.members = kitKeepRanges(g.members, kept);
    if (!cut.members.empty()) kit.rig.groups.push_back(std::move(cut));
  }
  return kit;
}

nlohmann::json writeKit(const Kit& kit) {
  nlohmann::json doc = writeRig(kit.rig);
  doc["kind"] = "led-kit";
  nlohmann::json placements = nlohmann::json::array();
  for (const KitPlacement& p : kit.placements) {
    const Transform& t = p.transform;
    placements.push_back(
        {{"fixture", p.fixture}, {"x", t.x}, {"y", t.y}, {"rot", t.rot}, {"sx", t.sx}, {"sy", t.sy}, {"mirror", t.mirror}});
  }
  doc["placements"] = std::move(placements);
  return doc;
}

std::optional<Kit> readKit(const nlohmann::json& doc, Messages& messages) {
  const auto kind = doc.is_object() ? doc.find("kind") : doc.end();
  if (!doc.is_object() || kind == doc.end() || !kind->is_string() || kind->get<std::string>() != "led-kit") {
    messages.push_back("not a kit file (kind is not \"led-kit\")");
    return std::nullopt;
  }
  nlohmann::json body = doc;
  if (!body.contains("formatVersion")) body["formatVersion"] = 1;
  std::optional<Rig> rig = readRig(body, messages);
  if (!rig) return std::nullopt;
  Kit kit;
  kit.rig = std::move(*rig);
  const auto name = doc.find("name");
  kit.rig.name = name != doc.end() && name->is_string() ? name->get<std::string>() : std::string();
  const auto placements = doc.find("placements");
  if (placements != doc.end() && placements->is_array()) {
    for (const nlohmann::json& p : *placements) {
      if (!p.is_object()) continue;
      auto number = [&p](const char* key, double fallback) {
        const auto it = p.find(key);
        return it != p.end() && it->is_number() ? it->get<double>() : fallback;
      };
      const double id = number("fixture", 0);
      if (!(id >= INT32_MIN && id <= INT32_MAX) || !kit.rig.findFixture(static_cast<std::int32_t>(id))) continue;
      const auto mirror = p.find("mirror");
      kit.placements.push_back({static_cast<std::int32_t>(id),
                                {number("x", 0), number("y", 0), number("rot", 0), number("sx", 1), number("sy", 1),
                                 mirror != p.end() && mirror->is_boolean() && mirror->get<bool>()}});
    }
  } else if (placements != doc.end()) {
    messages.push_back("kit.placements: not an array");
  }
  return kit;
}

}  // namespace zorp::led
