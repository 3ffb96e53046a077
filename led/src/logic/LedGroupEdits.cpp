// Rig edits of the fixture groups: remove, members, regroup and order; kits dropped in.
#include <optional>
#include <algorithm>
#include <memory>
#include <unordered_map>

#include <nlohmann/json.hpp>

#include "LedCommandBodies.h"
#include "ovrak/led/LedLibrary.h"
#include "ovrak/led/RigJson.h"
#include "ovrak/persistence/NamedSetStore.h"

namespace led_ent {

namespace {

zorp::led::Group* lgeGroupAt(zorp::led::Rig& rig, std::int32_t at, std::string& r) {
  if (at >= 0 && at < static_cast<std::int32_t>(rig.groups.size())) return &rig.groups[static_cast<std::size_t>(at)];
  r = "no group " + std::to_string(at);
  return nullptr;
}

zorp::led::FixtureRange lgeRange(const zorp::led::PixelRange& x) { return {x.fixtureId, x.from, x.to}; }

std::string lgeMembersText(const zorp::led::Group& g) {
  return "group '" + g.name + "': " + std::to_string(g.members.size()) + " ranges";
}

std::vector<std::string> lgeGroupNames(const zorp::led::Rig& rig) {
  std::vector<std::string> names;
  for (const auto& g : rig.groups) names.push_back(g.name);
  return names;
}

}  // namespace

ovrak::RigEditBody groupRemoveBody(const LedArgs& a) {
  return [a](ovrak::LedLogic&, zorp::led::Rig& rig, const ovrak::FireArgs& f, std::string& r) {
    const std::int32_t at = a.group.fromFireRaw(f);
    const zorp::led::Group* g = lgeGroupAt(rig, at, r);
    if (!g) return false;
    r = "removed group '" + g->name + "' (its look stays the show's)";
    rig.groups.erase(rig.groups.begin() + at);
    return true;
  };
}

ovrak::RigEditBody groupMembersBody(const LedArgs& a) {
  return [a](ovrak::LedLogic&, zorp::led::Rig& rig, const ovrak::FireArgs& f, std::string& r) {
    zorp::led::Group* g = lgeGroupAt(rig, a.group.fromFireRaw(f), r);
    std::vector<zorp::led::PixelRange> list;
    if (!g || !rangesArg(a.ranges, f, list, r) || !checkRangeFixtures(rig, list, r)) return false;
    g->members.clear();
    for (const auto& x : list) g->members.push_back(lgeRange(x));
    r = lgeMembersText(*g);
    return true;
  };
}

ovrak::RigEditBody groupAssignBody(const LedArgs& a) {
  return [a](ovrak::LedLogic&, zorp::led::Rig& rig, const ovrak::FireArgs& f, std::string& r) {
    const std::int32_t target = a.group.fromFireRaw(f);
    if (!lgeGroupAt(rig, target, r)) return false;
    const std::int32_t from = a.fromGroup.fromFireRaw(f);
    if (from >= static_cast<std::int32_t>(rig.groups.size())) {
      r = "no group " + std::to_string(from);
      return false;
    }
    std::vector<zorp::led::PixelRange> list;
    if (!rangesArg(a.ranges, f, list, r) || !checkRangeFixtures(rig, list, r)) return false;
    if (list.empty()) {
      r = "name the fixtures to regroup in ledRanges";
      return false;
    }
    if (from >= 0 && from != target) {
      std::erase_if(rig.groups[static_cast<std::size_t>(from)].members, [&list](const zorp::led::FixtureRange& m) {
        return std::any_of(list.begin(), list.end(), [&m](const zorp::led::PixelRange& x) {
          return x.fixtureId == m.fixture && ((x.from == m.from && x.to == m.to) || (x.from == 0 && x.to == -1));
        });
      });
    }
    zorp::led::Group& g = rig.groups[static_cast<std::size_t>(target)];
    for (const auto& x : list)
      if (std::find(g.members.begin(), g.members.end(), lgeRange(x)) == g.members.end())
        g.members.push_back(lgeRange(x));
    r = lgeMembersText(g);
    return true;
  };
}

ovrak::RigEditBody groupMoveBody(const LedArgs& a) {
  return [a](ovrak::LedLogic&, zorp::led::Rig& rig, const ovrak::FireArgs& f, std::string& r) {
    const std::int32_t at = a.group.fromFireRaw(f);
    if (!lgeGroupAt(rig, at, r)) return false;
    const std::int32_t t = a.to.fromFireRaw(f);
    if (t < 0 || t >= static_cast<std::int32_t>(rig.groups.size())) {
      r = "no slot " + std::to_string(t) + " to move to";
      return false;
    }
    moveInList(rig.groups, at, t);
    r = "moved group " + std::to_string(at) + " to " + std::to_string(t);
    return true;
  };
}

}  // namespace led_ent

namespace led_ent {

ovrak::RigEditBody groupAddBody(const LedArgs& a, std::shared_ptr<std::string> madeName) {
  return [a, madeName](ovrak::LedLogic& l, zorp::led::Rig& rig, const ovrak::FireArgs& f, std::string& r) {
    if (rig.groups.size() >= static_cast<std::size_t>(zorp::led::kMaxGroups)) {
      r = "the rig has " + std::to_string(zorp::led::kMaxGroups) + " groups already";
      return false;
    }
    std::vector<zorp::led::PixelRange> list;
    if (!rangesArg(a.ranges, f, list, r) || !checkRangeFixtures(rig, list, r)) return false;
    zorp::led::Group g;
    g.id = rig.nextGroupId();
    const std::string name = a.name.fromFire(f);
    std::vector<std::string> names;
    for (const auto& x : rig.groups) names.push_back(x.name);
    g.name = ovrak::uniqueName(name.empty() ? "Group " + std::to_string(g.id) : name, names);
    for (const auto& x : list) g.members.push_back(lgeRange(x));
    rig.groups.push_back(std::move(g));
    l.createdIndex = static_cast<std::int32_t>(rig.groups.size() - 1);
    *madeName = rig.groups.back().name;
    r = "added group " + std::to_string(l.createdIndex) + " '" + rig.groups.back().name + "'";
    return true;
  };
}

ovrak::RigEditBody kitDropBody(const LedArgs& a, std::shared_ptr<std::string> madeName) {
  return [a, madeName](ovrak::LedLogic& l, zorp::led::Rig& rig, const ovrak::FireArgs& f, std::string& r) {
    const std::string slug = a.slug.fromFire(f);
    std::optional<zorp::led::Kit> kit;
    if (!slug.empty())
      if (const std::optional<nlohmann::json> doc = l.itemLibrary().loadKitFile(slug)) {
        zorp::led::Messages messages;
        kit = zorp::led::readKit(*doc, messages);
      }
    if (!kit) {
      r = "no kit '" + slug + "'";
      return false;
    }
    const zorp::led::Rig& k = kit->rig;
    if (k.fixtures.size() + rig.fixtures.size() > static_cast<std::size_t>(zorp::led::kMaxFixtures)) {
      r = "the kit's fixtures do not fit the rig";
      return false;
    }
    // The rig's own items of the same name win.
    for (const zorp::led::PixelType& t : k.pixelTypes)
      if (std::none_of(rig.pixelTypes.begin(), rig.pixelTypes.end(), [&](const auto& x) { return x.name == t.name; }))
        rig.pixelTypes.push_back(t);
    for (const zorp::led::Model& m : k.models)
      if (std::none_of(rig.models.begin(), rig.models.end(), [&](const auto& x) { return x.name == m.name; }))
        rig.models.push_back(m);

    std::unordered_map<std::int32_t, std::int32_t> ids;
    std::vector<std::int32_t> added;
    led_ent::PendingPlacements pending;
    pending.slot = a.mappingSlot.fromFireRaw(f);
    pending.parent = a.mappingParent.fromFireRaw(f);
    pending.keepPlace = true;
    const double x0 = a.mappingX.fromFire(f), y0 = a.mappingY.fromFire(f);
    for (const zorp::led::Fixture& kf : k.fixtures) {
      zorp::led::Fixture c = kf;
      c.id = rig.nextFixtureId();
      ids[kf.id] = c.id;
      added.push_back(c.id);
      zorp::led::Transform t;
      for (const zorp::led::KitPlacement& p : kit->placements)
        if (p.fixture == kf.id) {
          t = p.transform;
          break;
        }
      t.x += x0;
      t.y += y0;
      pending.entries.push_back({c.id, t});
      rig.fixtures.push_back(std::move(c));
    }
    if (pending.slot >= 0) l.pending = std::move(pending);

    for (const zorp::led::Group& kg : k.groups) {
      if (rig.groups.size() >= static_cast<std::size_t>(zorp::led::kMaxGroups)) break;
      zorp::led::Group g = kg;
      g.id = rig.nextGroupId();
      g.members.clear();
      for (const zorp::led::FixtureRange& m : kg.members)
        if (const auto it = ids.find(m.fixture); it != ids.end()) g.members.push_back({it->second, m.from, m.to});
      g.name = ovrak::uniqueName(kg.name, lgeGroupNames(rig));
      rig.groups.push_back(std::move(g));
    }
    std::string kitGroup;
    if (rig.groups.size() < static_cast<std::size_t>(zorp::led::kMaxGroups)) {
      zorp::led::Group g;
      g.id = rig.nextGroupId();
      g.name = ovrak::uniqueName(k.name.empty() ? slug : k.name, lgeGroupNames(rig));
      for (std::int32_t id : added) g.members.push_back({id, 0, -1});
      kitGroup = g.name;
      rig.groups.push_back(std::move(g));
    }

    std::string chained;
    const std::int32_t onto = a.controller.fromFireRaw(f);
    if (onto >= 0) {
      const std::int32_t port = a.port.fromFireRaw(f);
      const zorp::led::Controller* c = controllerPortAt(rig, onto, port, r);
      if (!c) return false;
      const std::int32_t controllerId = c->id;
      for (std::int32_t id : added) rig.patchFixture(id, controllerId, port);
      if (rig.chains.size() > static_cast<std::size_t>(zorp::led::kMaxChains)) {
        r = "the rig has " + std::to_string(zorp::led::kMaxChains) + " chains already";
        return false;
      }
      chained = ", chained on port " + std::to_string(port + 1);
    }
    if (rig.pixelCount(l.library()) > zorp::led::kMaxPixels) {
      r = "past the rig's " + std::to_string(zorp::led::kMaxPixels) + " pixels";
      return false;
    }
    const std::int32_t slot = a.mappingSlot.fromFireRaw(f);
    r = "dropped kit '" + slug + "': " + std::to_string(added.size()) + " fixtures" + chained +
        (slot >= 0 ? ", placed in Mapping " + std::to_string(slot + 1) : std::string(", unplaced"));
    *madeName = kitGroup;
    return true;
  };
}

}  // namespace led_ent
