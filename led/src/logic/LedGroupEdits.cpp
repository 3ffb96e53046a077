// Rig edits of the fixture groups: remove, members, regroup and order.
#include <algorithm>
#include <memory>

#include "LedCommandBodies.h"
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

}  // namespace led_ent
