// The LED command set: its arguments, the rig-edit runner and the commands
// built so far (rig sets, fixture removal and order, test patterns).
#include <algorithm>
#include <cctype>
#include <cmath>

#include <nlohmann/json.hpp>

#include "ovrak/Keys.h"
#include "ovrak/StateTree.h"
#include "ovrak/led/LedLogic.h"
#include "ovrak/led/RigTree.h"

namespace led_ent {

namespace {

struct LcPaths {
  ovrak::Path result = ovrak::paths::parse("led/result"), resultOk = ovrak::paths::parse("led/resultOk");
  ovrak::Path mode = ovrak::paths::parse("led/mode"), liveLock = ovrak::paths::parse("led/liveLock");
  ovrak::Path testPattern = ovrak::paths::parse("led/test/pattern"),
              testTarget = ovrak::paths::parse("led/test/target"), testLevel = ovrak::paths::parse("led/test/level");
};
const LcPaths& lcPaths() {
  static const LcPaths p;
  return p;
}

constexpr const char* kLcPatterns[] = {"None", "Chase", "Channel test", "Identify", "Numbering", "Full white", "Gradient"};

std::string lcLettersAndDigits(const std::string& text) {
  std::string out;
  for (unsigned char c : text)
    if (std::isalnum(c)) out.push_back(static_cast<char>(std::tolower(c)));
  return out;
}

}  // namespace

void setResult(ovrak::StateTree& tree, bool ok, const std::string& text) {
  tree.setFloat(lcPaths().resultOk, ok ? 1.f : 0.f);
  tree.setText(lcPaths().result, text);
}

bool liveLockOn(const ovrak::StateTree& tree) {
  const ovrak::Property* mode = tree.findProp(lcPaths().mode);
  if (!mode || std::lround(mode->fval) != 2) return false;
  const ovrak::Property* lock = tree.findProp(lcPaths().liveLock);
  return !lock || lock->fval >= 0.5f;
}

int testPatternIndex(const std::string& name) {
  const std::string key = lcLettersAndDigits(name);
  if (key.empty() || key == "none" || key == "off") return 0;
  for (int i = 0; i < 7; ++i)
    if (lcLettersAndDigits(kLcPatterns[i]) == key) return i;
  return -1;
}

}  // namespace led_ent

namespace ovrak {

namespace {

// "no fixture <position> (the rig has <count>)" when the position names none.
zorp::led::Fixture* lcFixtureAt(zorp::led::Rig& rig, std::int32_t at, std::string& result) {
  if (at >= 0 && at < static_cast<std::int32_t>(rig.fixtures.size())) return &rig.fixtures[static_cast<std::size_t>(at)];
  result = "no fixture " + std::to_string(at) + " (the rig has " + std::to_string(rig.fixtures.size()) + ")";
  return nullptr;
}

zorp::led::Controller* lcControllerAt(zorp::led::Rig& rig, std::int32_t at, std::string& result) {
  if (at >= 0 && at < static_cast<std::int32_t>(rig.controllers.size()))
    return &rig.controllers[static_cast<std::size_t>(at)];
  result = "no controller " + std::to_string(at) + " (the rig has " + std::to_string(rig.controllers.size()) + ")";
  return nullptr;
}

bool lcPortOk(const zorp::led::Controller& c, std::int32_t p, std::int32_t shown, std::string& result) {
  if (p >= 0 && p < static_cast<std::int32_t>(c.ports.size())) return true;
  result = "controller '" + c.name + "' has no port " + std::to_string(shown);
  return false;
}

// A new controller at the end of the rig: the next id, the profile's ports
// (or one per given universe), all automatic unless given.
zorp::led::Controller& lcMakeController(zorp::led::Rig& rig, const zorp::led::Profile& profile, const std::string& ip,
                                        const std::string& name, const std::vector<std::int32_t>& universes) {
  zorp::led::Controller c;
  c.id = 1;
  for (const auto& other : rig.controllers) c.id = std::max(c.id, other.id + 1);
  c.name = !name.empty() ? name
                         : (profile.vendor.empty() ? profile.name : profile.vendor) + " " + std::to_string(c.id);
  c.profile = profile.name;
  c.ip = ip;
  c.enabled = true;
  const int count = std::clamp(universes.empty() ? profile.ports : static_cast<int>(universes.size()), 1, 16);
  c.ports.resize(static_cast<std::size_t>(count));
  for (int i = 0; i < count; ++i) {
    c.ports[i].protocol = profile.protocols.empty() ? std::uint8_t{zorp::led::kProtocolArtnet} : profile.protocols.front();
    c.ports[i].universe = i < static_cast<int>(universes.size()) ? universes[i] : -1;
  }
  rig.controllers.push_back(std::move(c));
  return rig.controllers.back();
}

std::string lcCount(std::size_t n, const char* one, const char* many) {
  return std::to_string(n) + (n == 1 ? one : many);
}

const char* const kLcLiveLocked = "the live lock is on \xE2\x80\x94 switch the LED output to Setup first";

// The live-lock refusal of the rig set commands.
bool lcRefuseLocked(StateTree& tree) {
  if (!led_ent::liveLockOn(tree)) return false;
  led_ent::setResult(tree, false, kLcLiveLocked);
  return true;
}

}  // namespace

void LedLogic::runRigEdit(const RigEditBody& body, LogicCtx& ctx, const FireArgs& args) {
  StateTree& tree = *ctx.tree;
  createdIndex = createdId = -1;
  static const Path createdPath = paths::parse("led/commands/ledCreated");
  static const Path createdIdPath = paths::parse("led/commands/ledCreatedId");
  static const Path slotPath = paths::parse("led/commands/mappingSlot");
  // A later fire that does not carry a mapping slot must not reuse this one's.
  if (tree.findProp(slotPath)) tree.setFloat(slotPath, -1.f);
  if (rigStore_.activeSlug.empty()) {
    led_ent::setResult(tree, false, "no LED rig attached \xE2\x80\x94 make one in LED Rig Management");
    return;
  }
  if (led_ent::liveLockOn(tree)) {
    led_ent::setResult(tree, false,
                       "the live lock is on \xE2\x80\x94 switch the LED output to Setup, or turn the live lock off");
    return;
  }
  auto rig = led_ent::rigFromTree(tree);
  if (!rig) {
    led_ent::setResult(tree, false, "the rig in the tree is unreadable");
    return;
  }
  rig->name = rigStore_.activeName;
  std::string result;
  const bool ok = body(*this, *rig, args, result);
  if (ok) {
    led_ent::rigToTree(tree, *rig);

    if (createdIndex >= 0) tree.setText(createdPath, std::to_string(createdIndex));
    if (createdId >= 0) tree.setText(createdIdPath, std::to_string(createdId));
  }
  led_ent::setResult(tree, ok, result);
}

void LedLogic::describeCommands(LedCommandSet& set) {
  // The arguments, in the order every command set of this node declares them.
  const IntArg fixture = set.addIntArg("ledFixture", -1, 256, 0);
  set.addIntArg("ledOther", -1, 256, 0);
  const IntArg to = set.addIntArg("ledTo", -1, 256, 0);
  set.addIntArg("ledAt", -1, 100000, 0);
  set.addTextArg("ledKind");
  set.addTextArg("ledModel");
  set.addTextArg("ledPixelType");
  set.addIntArg("mappingSlot", -1, 7, -1);
  set.addIntArg("mappingParent", 0, 1000000000, 0);
  set.addFloatArg("mappingX", -100000.f, 100000.f, 0.f);
  set.addFloatArg("mappingY", -100000.f, 100000.f, 0.f);
  set.addIntArg("ledCount", 0, 100000, 60);
  set.addFloatArg("ledSpacing", 0.f, 100.f, 1.f / 60.f);
  set.addIntArg("ledGridW", 0, 4096, 8);
  set.addIntArg("ledGridH", 0, 4096, 8);
  set.addIntArg("ledChain", -1, 64, 0);
  const TextArg ranges = set.addTextArg("ledRanges");
  const IntArg controller = set.addIntArg("ledController", -1, 32, 0);
  const IntArg port = set.addIntArg("ledPort", -1, 16, 0);
  set.addIntArg("ledPortB", -1, 16, 0);
  set.addIntArg("ledDelta", -65535, 65535, 0);
  const TextArg profileArg = set.addTextArg("ledProfile");
  const TextArg ip = set.addTextArg("ledIp");
  set.addIntArg("ledGroup", -1, 32, 0);
  const TextArg name = set.addTextArg("ledName");
  const TextArg pattern = set.addTextArg("ledPattern");
  const FloatArg level = set.addFloatArg("ledLevel", 0.f, 1.f, 1.f);
  set.addTextArg("ledSlug");
  set.addTextArg("ledPath");
  set.addTextArg("ledLibraryKind");
  set.addTextArg("ledGeom");
  const IntArg onto = set.addIntArg("ledOnto", -1, 32, -1);
  set.addFloatArg("ledDx", -10000.f, 10000.f, 0.f);
  set.addFloatArg("ledDy", -10000.f, 10000.f, 0.f);
  set.addTextArg("ledCreated");
  set.addTextArg("ledCreatedId");

  auto rigEdit = [&set](std::string_view name, std::vector<Path> argPaths, RigEditBody body) {
    set.addWithArgs(name, argPaths, [body = std::move(body)](LedLogic& l, LogicCtx& ctx, const FireArgs& a) {
      l.runRigEdit(body, ctx, a);
    });
  };

  rigEdit("ledFixtureRemove", {fixture.path}, [fixture](LedLogic&, zorp::led::Rig& rig, const FireArgs& a, std::string& r) {
    const zorp::led::Fixture* f = lcFixtureAt(rig, fixture.fromFireRaw(a), r);
    if (!f) return false;
    const std::int32_t id = f->id;
    const std::string name = f->name;
    rig.fixtures.erase(rig.fixtures.begin() + (f - rig.fixtures.data()));
    auto drop = [id](std::vector<zorp::led::FixtureRange>& list) {
      std::erase_if(list, [id](const zorp::led::FixtureRange& x) { return x.fixture == id; });
    };
    for (zorp::led::Chain& c : rig.chains) drop(c.ranges);
    for (zorp::led::Group& g : rig.groups) drop(g.members);
    r = "removed fixture '" + name + "' (id " + std::to_string(id) + ")";
    return true;
  });
  rigEdit("ledFixtureMove", {fixture.path, to.path},
          [fixture, to](LedLogic&, zorp::led::Rig& rig, const FireArgs& a, std::string& r) {
            const std::int32_t f = fixture.fromFireRaw(a);
            if (!lcFixtureAt(rig, f, r)) return false;
            const std::int32_t t = to.fromFireRaw(a);
            if (t < 0 || t >= static_cast<std::int32_t>(rig.fixtures.size())) {
              r = "no slot " + std::to_string(t) + " to move to";
              return false;
            }
            auto& list = rig.fixtures;
            if (f < t) std::rotate(list.begin() + f, list.begin() + f + 1, list.begin() + t + 1);
            else if (t < f) std::rotate(list.begin() + t, list.begin() + f, list.begin() + f + 1);
            r = "moved fixture " + std::to_string(f) + " to " + std::to_string(t);
            return true;
          });

  const TextArg setName = set.addTextArg("ledSetName");
  const TextArg setSlug = set.addTextArg("ledSetSlug");
  const TextArg setPath = set.addTextArg("ledSetPath");
  set.addIntArg("ledSetPosition", 0, 9999, 0);
  const TextArg setCreated = set.addTextArg("ledSetCreated");
  set.addWithArgs("ledRigNew", {setName.path}, [setName, setCreated](LedLogic& l, LogicCtx& ctx, const FireArgs& a) {
    StateTree& tree = *ctx.tree;
    if (lcRefuseLocked(tree)) return;
    std::string name = setName.fromFire(a);
    if (name.empty()) name = "Rig";
    l.rigStore_.switchToNewSet(tree, name);
    setCreated.set(tree, l.rigStore_.activeSlug);
    led_ent::setResult(tree, true, "new rig " + l.rigStore_.activeName);
  });
  set.addWithArgs("ledRigSwitch", {setSlug.path}, [setSlug](LedLogic& l, LogicCtx& ctx, const FireArgs& a) {
    StateTree& tree = *ctx.tree;
    if (lcRefuseLocked(tree)) return;
    const std::string slug = setSlug.fromFire(a);
    if (slug.empty()) {
      l.rigStore_.clearActive(tree);
      return led_ent::setResult(tree, true, "no rig attached");
    }
    l.rigStore_.activate(tree, slug);
    if (l.rigStore_.activeSlug == slug) return led_ent::setResult(tree, true, "rig " + l.rigStore_.activeName);
    led_ent::setResult(tree, false, "no rig '" + slug + "'");
  });
  set.addWithArgs("ledRigRename", {setSlug.path, setName.path},
                  [setSlug, setName](LedLogic& l, LogicCtx& ctx, const FireArgs& a) {
                    const std::string name = setName.fromFire(a);
                    const bool ok = l.rigStore_.renameSet(*ctx.tree, setSlug.fromFire(a), name);
                    led_ent::setResult(*ctx.tree, ok, ok ? "renamed to " + name : std::string("nothing to rename"));
                  });
  set.addWithArgs("ledRigDuplicate", {setSlug.path}, [setSlug, setCreated](LedLogic& l, LogicCtx& ctx, const FireArgs& a) {
    StateTree& tree = *ctx.tree;
    const std::string slug = setSlug.fromFire(a);
    if (slug.empty() && l.rigStore_.activeSlug.empty()) return led_ent::setResult(tree, false, "no rig to duplicate");
    const std::string copy = l.rigStore_.duplicateSet(tree, slug);
    setCreated.set(tree, copy);
    if (copy.empty()) return led_ent::setResult(tree, false, "no rig '" + slug + "'");
    led_ent::setResult(tree, true, "duplicated as " + copy);
  });
  set.addWithArgs("ledRigDelete", {setSlug.path}, [setSlug](LedLogic& l, LogicCtx& ctx, const FireArgs& a) {
    StateTree& tree = *ctx.tree;
    std::string target = setSlug.fromFire(a);
    if (target.empty()) target = l.rigStore_.activeSlug;
    if (target == l.rigStore_.activeSlug && lcRefuseLocked(tree)) return;
    if (!target.empty() && l.rigStore_.deleteSet(tree, target)) return led_ent::setResult(tree, true, "deleted " + target);
    led_ent::setResult(tree, false, "no rig '" + target + "'");
  });
  set.addWithArgs("ledRigImport", {setPath.path}, [setPath, setCreated](LedLogic& l, LogicCtx& ctx, const FireArgs& a) {
    const auto out = l.rigStore_.importSet(setPath.fromFire(a));
    setCreated.set(*ctx.tree, out.ok ? out.slug : std::string());
    led_ent::setResult(*ctx.tree, out.ok, out.message);
  });
  set.addWithArgs("ledRigExport", {setSlug.path, setPath.path}, [setSlug, setPath](LedLogic& l, LogicCtx& ctx, const FireArgs& a) {
    const auto out = l.rigStore_.exportSet(*ctx.tree, setSlug.fromFire(a), setPath.fromFire(a));
    led_ent::setResult(*ctx.tree, out.ok, out.message);
  });

  rigEdit("ledChainNew", {controller.path, port.path},
          [controller, port](LedLogic& l, zorp::led::Rig& rig, const FireArgs& a, std::string& r) {
            zorp::led::Controller* c = lcControllerAt(rig, controller.fromFireRaw(a), r);
            const std::int32_t p = port.fromFireRaw(a);
            if (!c || !lcPortOk(*c, p, p, r)) return false;
            if (rig.chains.size() >= static_cast<std::size_t>(zorp::led::kMaxChains)) {
              r = "the rig has " + std::to_string(zorp::led::kMaxChains) + " chains already";
              return false;
            }
            zorp::led::Chain chain;
            chain.controller = c->id;
            chain.port = p;
            rig.chains.push_back(std::move(chain));
            l.createdIndex = static_cast<std::int32_t>(rig.chains.size() - 1);
            r = "added chain " + std::to_string(l.createdIndex) + " on '" + c->name + "' port " + std::to_string(p + 1);
            return true;
          });
  rigEdit("ledFixturePatch", {ranges.path, onto.path, port.path},
          [ranges, onto, port](LedLogic&, zorp::led::Rig& rig, const FireArgs& a, std::string& r) {
            std::vector<zorp::led::PixelRange> list;
            if (!zorp::led::parseRanges(ranges.fromFire(a), list, r)) return false;
            std::vector<std::int32_t> ids;
            for (const auto& x : list) {
              if (!rig.findFixture(x.fixtureId)) {
                r = "no fixture with id " + std::to_string(x.fixtureId);
                return false;
              }
              if (std::find(ids.begin(), ids.end(), x.fixtureId) == ids.end()) ids.push_back(x.fixtureId);
            }
            if (ids.empty()) {
              r = "no fixtures to patch";
              return false;
            }
            const std::int32_t to = onto.fromFireRaw(a);
            if (to < 0) {
              for (std::int32_t id : ids)
                for (zorp::led::Chain& c : rig.chains)
                  std::erase_if(c.ranges, [id](const zorp::led::FixtureRange& x) { return x.fixture == id; });
              std::erase_if(rig.chains, [](const zorp::led::Chain& c) { return c.ranges.empty(); });
              r = "unpatched " + lcCount(ids.size(), " fixture", " fixtures");
              return true;
            }
            zorp::led::Controller* c = lcControllerAt(rig, to, r);
            const std::int32_t p = port.fromFireRaw(a);
            if (!c || !lcPortOk(*c, p, p + 1, r)) return false;
            for (std::int32_t id : ids) rig.chainFixture(id, c->id, p);
            if (rig.chains.size() > static_cast<std::size_t>(zorp::led::kMaxChains)) {
              r = "the rig has " + std::to_string(zorp::led::kMaxChains) + " chains already";
              return false;
            }
            r = "patched " + lcCount(ids.size(), " fixture", " fixtures") + " onto '" + c->name + "' p" +
                std::to_string(p + 1);
            return true;
          });
  rigEdit("ledControllerAdd", {profileArg.path, ip.path, name.path},
          [profileArg, ip, name](LedLogic& l, zorp::led::Rig& rig, const FireArgs& a, std::string& r) {
            if (rig.controllers.size() >= static_cast<std::size_t>(zorp::led::kMaxControllers)) {
              r = "the rig has " + std::to_string(zorp::led::kMaxControllers) + " controllers already";
              return false;
            }
            std::string profileName = profileArg.fromFire(a);
            if (profileName.empty()) profileName = "generic-artnet";
            const zorp::led::Library library = zorp::led::Library::builtin();
            const zorp::led::Profile* profile = library.findProfile(profileName);
            if (!profile) {
              r = "unknown controller profile '" + profileName + "'";
              return false;
            }
            const zorp::led::Controller& c = lcMakeController(rig, *profile, ip.fromFire(a), name.fromFire(a), {});
            l.createdIndex = static_cast<std::int32_t>(rig.controllers.size() - 1);
            r = "added controller " + std::to_string(l.createdIndex) + " '" + c.name + "' (" +
                std::to_string(c.ports.size()) + " ports)";
            return true;
          });
  set.addWithArgs("ledIdentify", {ranges.path}, [ranges](LedLogic&, LogicCtx& ctx, const FireArgs& a) {
    StateTree& tree = *ctx.tree;
    std::vector<zorp::led::PixelRange> list;
    std::string error;
    if (!zorp::led::parseRanges(ranges.fromFire(a), list, error)) return led_ent::setResult(tree, false, error);
    nlohmann::json target = nlohmann::json::array();
    for (const auto& x : list) target.push_back({x.fixtureId, x.from, x.to});
    const auto& p = led_ent::lcPaths();
    tree.ensureProp(p.testPattern, PropType::Float);
    tree.setFloat(p.testPattern, 3.f);
    tree.ensureProp(p.testTarget, PropType::Text);
    tree.setText(p.testTarget, target.dump());
    led_ent::setResult(tree, true, "identifying " + std::to_string(list.size()) + " ranges (Setup only)");
  });

  set.addWithArgs("ledTest", {pattern.path, ranges.path, level.path},
                  [pattern, ranges, level](LedLogic&, LogicCtx& ctx, const FireArgs& a) {
                    StateTree& tree = *ctx.tree;
                    const std::string name = pattern.fromFire(a);
                    const int index = led_ent::testPatternIndex(name);
                    if (index < 0) return led_ent::setResult(tree, false, "unknown test pattern '" + name + "'");
                    std::vector<zorp::led::PixelRange> list;
                    std::string error;
                    if (!zorp::led::parseRanges(ranges.fromFire(a), list, error))
                      return led_ent::setResult(tree, false, error);
                    nlohmann::json target = nlohmann::json::array();
                    for (const auto& x : list) target.push_back({x.fixtureId, x.from, x.to});
                    const auto& p = led_ent::lcPaths();
                    tree.ensureProp(p.testPattern, PropType::Float);
                    tree.setFloat(p.testPattern, static_cast<float>(index));
                    tree.ensureProp(p.testTarget, PropType::Text);
                    tree.setText(p.testTarget, target.dump());
                    tree.ensureProp(p.testLevel, PropType::Float);
                    tree.setFloat(p.testLevel, level.fromFire(a));
                    led_ent::setResult(tree, true,
                                       index == 0 ? std::string("test pattern off")
                                                  : std::string("test pattern ") + led_ent::kLcPatterns[index] + " (Setup only)");
                  });
}

}  // namespace ovrak
