// Rig edits of the output side: chains, patching, controllers, universe
// shifts and port swaps.
#include <algorithm>
#include <cctype>

#include "LedCommandBodies.h"

namespace led_ent {

namespace {

using zorp::led::Rig;

std::string lpeChainsFullText() { return "the rig has " + std::to_string(zorp::led::kMaxChains) + " chains already"; }

bool lpeControllersFull(const Rig& rig, std::string& r) {
  if (rig.controllers.size() < static_cast<std::size_t>(zorp::led::kMaxControllers)) return false;
  r = "the rig has " + std::to_string(zorp::led::kMaxControllers) + " controllers already";
  return true;
}

bool lpePortOk(const zorp::led::Controller& c, std::int32_t p, std::int32_t shown, std::string& r) {
  if (p >= 0 && p < static_cast<std::int32_t>(c.ports.size())) return true;
  r = "controller '" + c.name + "' has no port " + std::to_string(shown);
  return false;
}

// A new controller at the end of the rig: the next id, the profile's ports
// (or one per given universe), all automatic unless given.
zorp::led::Controller& lpeMakeController(Rig& rig, const zorp::led::Profile& profile, const std::string& ip,
                                         const std::string& name, const std::vector<std::int32_t>& universes) {
  zorp::led::Controller c;
  c.id = 1;
  for (const auto& other : rig.controllers) c.id = std::max(c.id, other.id + 1);
  c.name = !name.empty() ? name : (profile.vendor.empty() ? profile.name : profile.vendor) + " " + std::to_string(c.id);
  c.profile = profile.name;
  c.ip = ip;
  c.enabled = true;
  const int count = std::clamp(universes.empty() ? profile.ports : static_cast<int>(universes.size()), 1,
                               zorp::led::kMaxPorts);
  c.ports.resize(static_cast<std::size_t>(count));
  for (int i = 0; i < count; ++i) {
    c.ports[i].protocol = profile.protocols.empty() ? std::uint8_t{zorp::led::kProtocolArtnet} : profile.protocols.front();
    c.ports[i].universe = i < static_cast<int>(universes.size()) ? universes[i] : -1;
  }
  rig.controllers.push_back(std::move(c));
  return rig.controllers.back();
}

}  // namespace

std::string guessControllerKind(const std::string& shortName, const std::string& longName) {
  std::string all = shortName + " " + longName;
  for (char& c : all) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  auto has = [&all](const char* word) { return all.find(word) != std::string::npos; };
  if (has("wled")) return "wled";
  if (has("falcon") || has("fpp") || has("pi player")) return "falcon-fpp";
  if (has("pixlite") || has("advatek")) return "pixlite";
  if (has("enttec") || has("octo")) return "enttec-octo";
  if (has("ovrak")) return "ovrak-loopback";
  return "generic-artnet";
}

ovrak::RigEditBody chainNewBody(const LedArgs& a) {
  return [a](ovrak::LedLogic& l, Rig& rig, const ovrak::FireArgs& f, std::string& r) {
    zorp::led::Controller* c = controllerAt(rig, a.controller.fromFireRaw(f), r);
    const std::int32_t p = a.port.fromFireRaw(f);
    if (!c || !lpePortOk(*c, p, p, r)) return false;
    if (rig.chains.size() >= static_cast<std::size_t>(zorp::led::kMaxChains)) {
      r = lpeChainsFullText();
      return false;
    }
    zorp::led::Chain chain;
    chain.controller = c->id;
    chain.port = p;
    rig.chains.push_back(std::move(chain));
    l.createdIndex = static_cast<std::int32_t>(rig.chains.size() - 1);
    r = "added chain " + std::to_string(l.createdIndex) + " on '" + c->name + "' port " + std::to_string(p + 1);
    return true;
  };
}

ovrak::RigEditBody chainAppendBody(const LedArgs& a) {
  return [a](ovrak::LedLogic&, Rig& rig, const ovrak::FireArgs& f, std::string& r) {
    const std::int32_t i = a.chain.fromFireRaw(f);
    if (i < 0 || i >= static_cast<std::int32_t>(rig.chains.size())) {
      r = "no chain " + std::to_string(i);
      return false;
    }
    std::vector<zorp::led::PixelRange> list;
    if (!rangesArg(a.ranges, f, list, r)) return false;
    if (list.empty()) {
      r = "no ranges to append";
      return false;
    }
    if (!checkRangeFixtures(rig, list, r)) return false;
    auto& ranges = rig.chains[static_cast<std::size_t>(i)].ranges;
    for (const auto& x : list) ranges.push_back({x.fixtureId, x.from, x.to});
    r = "chain " + std::to_string(i) + ": " + std::to_string(ranges.size()) + " ranges";
    return true;
  };
}

ovrak::RigEditBody fixturePatchBody(const LedArgs& a) {
  return [a](ovrak::LedLogic&, Rig& rig, const ovrak::FireArgs& f, std::string& r) {
    std::vector<zorp::led::PixelRange> list;
    if (!rangesArg(a.ranges, f, list, r) || !checkRangeFixtures(rig, list, r)) return false;
    std::vector<std::int32_t> ids;
    for (const auto& x : list)
      if (std::find(ids.begin(), ids.end(), x.fixtureId) == ids.end()) ids.push_back(x.fixtureId);
    if (ids.empty()) {
      r = "no fixtures to patch";
      return false;
    }
    const std::int32_t to = a.onto.fromFireRaw(f);
    if (to < 0) {
      for (std::int32_t id : ids)
        for (zorp::led::Chain& c : rig.chains)
          std::erase_if(c.ranges, [id](const zorp::led::FixtureRange& x) { return x.fixture == id; });
      rig.dropEmptyChains();
      r = "unpatched " + countText(ids.size(), " fixture", " fixtures");
      return true;
    }
    zorp::led::Controller* c = controllerAt(rig, to, r);
    const std::int32_t p = a.port.fromFireRaw(f);
    if (!c || !lpePortOk(*c, p, p + 1, r)) return false;
    for (std::int32_t id : ids) rig.patchFixture(id, c->id, p);
    if (rig.chains.size() > static_cast<std::size_t>(zorp::led::kMaxChains)) {
      r = lpeChainsFullText();
      return false;
    }
    r = "patched " + countText(ids.size(), " fixture", " fixtures") + " onto '" + c->name + "' p" + std::to_string(p + 1);
    return true;
  };
}

ovrak::RigEditBody chainRemoveBody(const LedArgs& a) {
  return [a](ovrak::LedLogic&, Rig& rig, const ovrak::FireArgs& f, std::string& r) {
    const std::int32_t i = a.chain.fromFireRaw(f);
    if (i < 0 || i >= static_cast<std::int32_t>(rig.chains.size())) {
      r = "no chain " + std::to_string(i);
      return false;
    }
    rig.chains.erase(rig.chains.begin() + i);
    r = "removed chain " + std::to_string(i);
    return true;
  };
}

ovrak::RigEditBody patchShiftBody(const LedArgs& a) {
  return [a](ovrak::LedLogic& l, Rig& rig, const ovrak::FireArgs& f, std::string& r) {
    const zorp::led::Controller* c = controllerAt(rig, a.controller.fromFireRaw(f), r);
    if (!c) return false;
    const std::string name = c->name;
    const std::int32_t d = rig.shiftControllerUniverses(l.library(), c->id, a.delta.fromFireRaw(f));
    if (d == 0) {
      r = "'" + name + "' is already at the edge of its universe range";
      return false;
    }
    r = "shifted '" + name + "' by " + (d > 0 ? "+" : "") + std::to_string(d) + " universes";
    return true;
  };
}

ovrak::RigEditBody patchSwapPortsBody(const LedArgs& a) {
  return [a](ovrak::LedLogic&, Rig& rig, const ovrak::FireArgs& f, std::string& r) {
    const zorp::led::Controller* c = controllerAt(rig, a.controller.fromFireRaw(f), r);
    if (!c) return false;
    const std::int32_t pa = a.port.fromFireRaw(f), pb = a.portB.fromFireRaw(f);
    const auto n = static_cast<std::int32_t>(c->ports.size());
    if (pa < 0 || pa >= n || pb < 0 || pb >= n || pa == pb) {
      r = "two different ports of '" + c->name + "' (0.." + std::to_string(n - 1) + ")";
      return false;
    }
    rig.swapChainPorts(c->id, pa, pb);
    r = "swapped ports " + std::to_string(pa + 1) + " and " + std::to_string(pb + 1);
    return true;
  };
}

ovrak::RigEditBody controllerAddBody(const LedArgs& a) {
  return [a](ovrak::LedLogic& l, Rig& rig, const ovrak::FireArgs& f, std::string& r) {
    if (lpeControllersFull(rig, r)) return false;
    std::string profileName = a.profile.fromFire(f);
    if (profileName.empty()) profileName = "generic-artnet";
    const zorp::led::Profile* profile = l.library().findProfile(profileName);
    if (!profile) {
      r = "unknown controller profile '" + profileName + "'";
      return false;
    }
    const zorp::led::Controller& c = lpeMakeController(rig, *profile, a.ip.fromFire(f), a.name.fromFire(f), {});
    l.createdIndex = static_cast<std::int32_t>(rig.controllers.size() - 1);
    r = "added controller " + std::to_string(l.createdIndex) + " '" + c.name + "' (" + std::to_string(c.ports.size()) +
        " ports)";
    return true;
  };
}

ovrak::RigEditBody controllerAdoptBody(const LedArgs& a) {
  return [a](ovrak::LedLogic& l, Rig& rig, const ovrak::FireArgs& f, std::string& r) {
    const std::string ip = a.ip.fromFire(f);
    const auto node = std::find_if(l.discovered.begin(), l.discovered.end(),
                                   [&ip](const ovrak::dmx::ArtnetNodeInfo& n) { return n.address == ip; });
    if (node == l.discovered.end()) {
      r = "no discovered controller at '" + ip + "' (discovery runs while led/mode is not Off)";
      return false;
    }
    if (lpeControllersFull(rig, r)) return false;
    std::string profileName = a.profile.fromFire(f);
    if (profileName.empty()) profileName = guessControllerKind(node->shortName, node->longName);
    const zorp::led::Profile* profile = l.library().findProfile(profileName);
    if (!profile) {
      r = "unknown controller profile '" + profileName + "'";
      return false;
    }
    std::string name = a.name.fromFire(f);
    if (name.empty()) name = node->shortName;
    const std::vector<std::int32_t> universes(node->universes.begin(), node->universes.end());
    const zorp::led::Controller& c = lpeMakeController(rig, *profile, node->address, name, universes);
    l.createdIndex = static_cast<std::int32_t>(rig.controllers.size() - 1);
    r = "adopted '" + c.name + "' at " + c.ip + " as " + profile->name;
    return true;
  };
}

ovrak::RigEditBody controllerRemoveBody(const LedArgs& a) {
  return [a](ovrak::LedLogic&, Rig& rig, const ovrak::FireArgs& f, std::string& r) {
    const zorp::led::Controller* c = controllerAt(rig, a.controller.fromFireRaw(f), r);
    if (!c) return false;
    const std::int32_t id = c->id;
    const std::string name = c->name;
    rig.controllers.erase(rig.controllers.begin() + (c - rig.controllers.data()));
    const auto removed = std::erase_if(rig.chains, [id](const zorp::led::Chain& ch) { return ch.controller == id; });
    r = "removed controller '" + name + "' and its " + std::to_string(removed) + " chains";
    return true;
  };
}

}  // namespace led_ent
