// The LED command set: its arguments, the rig-edit runner, the command table
// and the plain commands (rig sets, test patterns).
#include <algorithm>
#include <cctype>
#include <cmath>
#include <memory>

#include <nlohmann/json.hpp>

#include "ovrak/Keys.h"
#include "ovrak/StateTree.h"
#include "ovrak/led/LedLogic.h"
#include "ovrak/led/Overlap.h"
#include "ovrak/led/RigTree.h"
#include "ovrak/led/RigJson.h"
#include "ovrak/persistence/SetListReadout.h"
#include "LedCommandBodies.h"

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

zorp::led::Fixture* fixtureAt(zorp::led::Rig& rig, std::int32_t at, std::string& result) {
  if (at >= 0 && at < static_cast<std::int32_t>(rig.fixtures.size())) return &rig.fixtures[static_cast<std::size_t>(at)];
  result = "no fixture " + std::to_string(at) + " (the rig has " + std::to_string(rig.fixtures.size()) + ")";
  return nullptr;
}

zorp::led::Controller* controllerAt(zorp::led::Rig& rig, std::int32_t at, std::string& result) {
  if (at >= 0 && at < static_cast<std::int32_t>(rig.controllers.size()))
    return &rig.controllers[static_cast<std::size_t>(at)];
  result = "no controller " + std::to_string(at) + " (the rig has " + std::to_string(rig.controllers.size()) + ")";
  return nullptr;
}

zorp::led::Controller* controllerPortAt(zorp::led::Rig& rig, std::int32_t at, std::int32_t port, std::string& result) {
  zorp::led::Controller* c = controllerAt(rig, at, result);
  if (!c || (port >= 0 && port < static_cast<std::int32_t>(c->ports.size()))) return c;
  result = "controller '" + c->name + "' has no port " + std::to_string(port);
  return nullptr;
}

bool rangesArg(const ovrak::TextArg& arg, const ovrak::FireArgs& args, std::vector<zorp::led::PixelRange>& out,
               std::string& error) {
  return zorp::led::parseRanges(arg.fromFire(args), out, error);
}

bool checkRangeFixtures(const zorp::led::Rig& rig, const std::vector<zorp::led::PixelRange>& ranges,
                        std::string& error) {
  for (const auto& x : ranges)
    if (!rig.findFixture(x.fixtureId)) {
      error = "no fixture with id " + std::to_string(x.fixtureId);
      return false;
    }
  return true;
}

std::string countText(std::size_t n, const char* one, const char* many) {
  return std::to_string(n) + (n == 1 ? one : many);
}

}  // namespace led_ent

namespace ovrak {

namespace {

const char* const kLcLiveLocked = "the live lock is on \xE2\x80\x94 switch the LED output to Setup first";

struct LcMappingPaths {
  Path slot = paths::parse("mapping/commands/mappingSlot"), parent = paths::parse("mapping/commands/mappingParent"),
       keepPlace = paths::parse("mapping/commands/mappingKeepPlace"),
       placements = paths::parse("mapping/commands/mappingPlacements"),
       add = paths::parse("mapping/commands/mappingFixtureAdd");
};

// Hands new placements to the mapping logic: its arguments, then its queued trigger.
void lcQueuePlacements(StateTree& tree, const led_ent::PendingPlacements& p) {
  static const LcMappingPaths m;
  if (!tree.findProp(m.add)) return;  // no mapping logic in this tree
  tree.setFloat(m.slot, static_cast<float>(p.slot));
  tree.setFloat(m.parent, static_cast<float>(p.parent));
  tree.setFloat(m.keepPlace, p.keepPlace ? 1.f : 0.f);
  tree.setText(m.placements, led_ent::placementEntriesJson(p.entries));
  tree.fire(m.add);
}

// The look slot of a group an edit made: the one naming it, else the first free one.
void lcGiveLookSlot(StateTree& tree, const std::string& group) {
  static const Path okPath = paths::parse("led/resultOk");
  const Property* ok = tree.findProp(okPath);
  if (group.empty() || !ok || ok->fval < 0.5f) return;
  const int slot = led_ent::findLookSlot(tree, group);
  if (slot >= 0) tree.setText(paths::parse("led/look/" + std::to_string(slot) + "/group"), group);
}

}  // namespace

}  // namespace ovrak

namespace led_ent {

bool refuseWhenLiveLocked(ovrak::StateTree& tree) {
  if (!liveLockOn(tree)) return false;
  setResult(tree, false, ovrak::kLcLiveLocked);
  return true;
}

}  // namespace led_ent

namespace ovrak {

const zorp::led::Library& LedLogic::library() const { return library_.lists; }

void LedLogic::placeBeside(const StateTree& tree, std::int32_t sourceId, const std::vector<Offset>& offsets) {
  const led_ent::PlacementKey key = led_ent::findPlacement(tree, sourceId);
  if (key.slot < 0) return;
  static const KeyId parentKey = keys::intern("parent");
  const StateNode* row = tree.findNode(paths::parse("mapping/" + std::to_string(key.slot) + "/fixtures/" +
                                                    std::to_string(key.row)));
  const Property* parent = row ? row->prop(parentKey) : nullptr;
  led_ent::PendingPlacements p;
  p.slot = key.slot;
  p.parent = parent ? static_cast<std::int32_t>(std::lround(parent->fval)) : 0;
  p.keepPlace = true;
  const zorp::led::Transform base = led_ent::placementTransform(tree, key.slot, key.row);
  for (const Offset& o : offsets) {
    zorp::led::Transform t = base;
    t.x += o.dx;
    t.y += o.dy;
    p.entries.push_back({o.fixture, t});
  }
  pending = std::move(p);
}

void LedLogic::runRigEdit(const RigEditBody& body, LogicCtx& ctx, const FireArgs& args) {
  StateTree& tree = *ctx.tree;
  createdIndex = createdId = -1;
  pending.reset();
  static const Path createdPath = paths::parse("led/commands/ledCreated");
  static const Path createdIdPath = paths::parse("led/commands/ledCreatedId");
  static const Path slotPath = paths::parse("led/commands/mappingSlot");
  static const Path forbidPath = paths::parse("led/overlapForbid");
  // A later fire that does not carry a mapping slot must not reuse this one's.
  if (const Property* slot = tree.findProp(slotPath); slot && std::lround(slot->fval) != -1) tree.setFloat(slotPath, -1.f);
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
  const zorp::led::Rig before = *rig;
  std::string result;
  bool ok = body(*this, *rig, args, result);
  const Property* forbid = tree.findProp(forbidPath);
  if (ok && forbid && forbid->fval >= 0.5f) {
    const auto after = led_ent::placementTransforms(*rig, tree, pending ? &*pending : nullptr);
    const auto placedBefore = led_ent::placementTransforms(before, tree, nullptr);
    led_ent::OverlapVerdict verdict = led_ent::checkFixtureOverlap(before, placedBefore, *rig, after, library());
    if (verdict.overlaps) {
      ok = false;
      result = std::move(verdict.message);
    }
  }
  if (ok) {
    led_ent::rigToTree(tree, *rig);
    if (createdIndex >= 0) tree.setText(createdPath, std::to_string(createdIndex));
    if (createdId >= 0) tree.setText(createdIdPath, std::to_string(createdId));
    if (pending && !pending->entries.empty()) lcQueuePlacements(tree, *pending);
  }
  pending.reset();
  led_ent::setResult(tree, ok, result);
}

void LedLogic::describeCommands(LedCommandSet& set) {
  // The arguments, in the order every command set of this node declares them.
  led_ent::LedArgs a;
  a.fixture = set.addIntArg("ledFixture", -1, 256, 0);
  a.other = set.addIntArg("ledOther", -1, 256, 0);
  a.to = set.addIntArg("ledTo", -1, 256, 0);
  a.at = set.addIntArg("ledAt", -1, 100000, 0);
  a.kind = set.addTextArg("ledKind");
  a.model = set.addTextArg("ledModel");
  a.pixelType = set.addTextArg("ledPixelType");
  a.mappingSlot = set.addIntArg("mappingSlot", -1, 7, -1);
  a.mappingParent = set.addIntArg("mappingParent", 0, 1000000000, 0);
  a.mappingX = set.addFloatArg("mappingX", -100000.f, 100000.f, 0.f);
  a.mappingY = set.addFloatArg("mappingY", -100000.f, 100000.f, 0.f);
  a.count = set.addIntArg("ledCount", 0, 100000, 60);
  a.spacing = set.addFloatArg("ledSpacing", 0.f, 100.f, 1.f / 60.f);
  a.gridW = set.addIntArg("ledGridW", 0, 4096, 8);
  a.gridH = set.addIntArg("ledGridH", 0, 4096, 8);
  a.chain = set.addIntArg("ledChain", -1, 64, 0);
  a.ranges = set.addTextArg("ledRanges");
  a.controller = set.addIntArg("ledController", -1, 32, 0);
  a.port = set.addIntArg("ledPort", -1, 16, 0);
  a.portB = set.addIntArg("ledPortB", -1, 16, 0);
  a.delta = set.addIntArg("ledDelta", -65535, 65535, 0);
  a.profile = set.addTextArg("ledProfile");
  a.ip = set.addTextArg("ledIp");
  a.group = set.addIntArg("ledGroup", -1, 32, 0);
  a.name = set.addTextArg("ledName");
  a.pattern = set.addTextArg("ledPattern");
  a.level = set.addFloatArg("ledLevel", 0.f, 1.f, 1.f);
  a.slug = set.addTextArg("ledSlug");
  a.path = set.addTextArg("ledPath");
  a.libraryKind = set.addTextArg("ledLibraryKind");
  a.geom = set.addTextArg("ledGeom");
  a.onto = set.addIntArg("ledOnto", -1, 32, -1);
  a.dx = set.addFloatArg("ledDx", -10000.f, 10000.f, 0.f);
  a.dy = set.addFloatArg("ledDy", -10000.f, 10000.f, 0.f);
  a.created = set.addTextArg("ledCreated");
  a.createdId = set.addTextArg("ledCreatedId");

  auto rigEdit = [&set](std::string_view name, std::vector<Path> argPaths, RigEditBody body) {
    set.addWithArgs(name, std::move(argPaths), [body = std::move(body)](LedLogic& l, LogicCtx& ctx, const FireArgs& f) {
      l.runRigEdit(body, ctx, f);
    });
  };
  // Edits whose bodies read the placements in the tree get it at fire time.
  using TreeBody = RigEditBody (*)(const led_ent::LedArgs&, const StateTree&);
  auto treeEdit = [&set, &a](std::string_view name, std::vector<Path> argPaths, TreeBody make) {
    set.addWithArgs(name, std::move(argPaths), [a, make](LedLogic& l, LogicCtx& ctx, const FireArgs& f) {
      l.runRigEdit(make(a, *ctx.tree), ctx, f);
    });
  };

  rigEdit("ledFixtureAdd",
          {a.kind.path, a.model.path, a.pixelType.path, a.count.path, a.spacing.path, a.gridW.path, a.gridH.path,
           a.name.path, a.geom.path, a.onto.path, a.port.path, a.mappingSlot.path, a.mappingParent.path,
           a.mappingX.path, a.mappingY.path},
          led_ent::fixtureAddBody(a));
  rigEdit("ledFixtureGeom", {a.fixture.path, a.geom.path, a.pixelType.path}, led_ent::fixtureGeomBody(a));
  treeEdit("ledFixtureArray", {a.fixture.path, a.count.path, a.dx.path, a.dy.path}, &led_ent::fixtureArrayBody);
  rigEdit("ledFixtureRemove", {a.fixture.path}, led_ent::fixtureRemoveBody(a));
  treeEdit("ledFixtureDuplicate", {a.fixture.path}, &led_ent::fixtureDuplicateBody);
  rigEdit("ledFixtureMove", {a.fixture.path, a.to.path}, led_ent::fixtureMoveBody(a));
  rigEdit("ledFixtureConvertToPoints", {a.fixture.path}, led_ent::fixtureConvertBody(a));
  rigEdit("ledFixtureDetach", {a.fixture.path}, led_ent::fixtureDetachBody(a));
  treeEdit("ledFixtureSplit", {a.fixture.path, a.at.path}, &led_ent::fixtureSplitBody);
  treeEdit("ledFixtureJoin", {a.fixture.path, a.other.path}, &led_ent::fixtureJoinBody);
  rigEdit("ledChainNew", {a.controller.path, a.port.path}, led_ent::chainNewBody(a));
  rigEdit("ledChainAppend", {a.chain.path, a.ranges.path}, led_ent::chainAppendBody(a));
  rigEdit("ledFixturePatch", {a.ranges.path, a.onto.path, a.port.path}, led_ent::fixturePatchBody(a));
  rigEdit("ledChainRemove", {a.chain.path}, led_ent::chainRemoveBody(a));
  rigEdit("ledPatchShift", {a.controller.path, a.delta.path}, led_ent::patchShiftBody(a));
  rigEdit("ledPatchSwapPorts", {a.controller.path, a.port.path, a.portB.path}, led_ent::patchSwapPortsBody(a));
  rigEdit("ledControllerAdd", {a.profile.path, a.ip.path, a.name.path}, led_ent::controllerAddBody(a));
  rigEdit("ledControllerAdopt", {a.ip.path, a.name.path, a.profile.path}, led_ent::controllerAdoptBody(a));
  rigEdit("ledControllerRemove", {a.controller.path}, led_ent::controllerRemoveBody(a));
  set.addWithArgs("ledGroupAdd", {a.name.path, a.ranges.path}, [a](LedLogic& l, LogicCtx& ctx, const FireArgs& f) {
    auto made = std::make_shared<std::string>();
    l.runRigEdit(led_ent::groupAddBody(a, made), ctx, f);
    lcGiveLookSlot(*ctx.tree, *made);
  });
  set.addWithArgs("ledKitDrop",
                  {a.slug.path, a.mappingSlot.path, a.mappingParent.path, a.mappingX.path, a.mappingY.path,
                   a.controller.path, a.port.path},
                  [a](LedLogic& l, LogicCtx& ctx, const FireArgs& f) {
                    auto made = std::make_shared<std::string>();
                    l.runRigEdit(led_ent::kitDropBody(a, made), ctx, f);
                    lcGiveLookSlot(*ctx.tree, *made);
                  });
  rigEdit("ledGroupRemove", {a.group.path}, led_ent::groupRemoveBody(a));
  rigEdit("ledGroupMembers", {a.group.path, a.ranges.path}, led_ent::groupMembersBody(a));
  a.fromGroup = set.addIntArg("ledFromGroup", -1, 32, -1);
  rigEdit("ledGroupAssign", {a.group.path, a.ranges.path, a.fromGroup.path}, led_ent::groupAssignBody(a));
  rigEdit("ledGroupMove", {a.group.path, a.to.path}, led_ent::groupMoveBody(a));
  a.edits = set.addTextArg("ledEdits");
  rigEdit("ledFixtureEdit", {a.edits.path}, led_ent::fixtureEditBody(a));

  set.addWithArgs("ledKitSave", {a.ranges.path, a.name.path}, [a](LedLogic& l, LogicCtx& ctx, const FireArgs& f) {
    StateTree& tree = *ctx.tree;
    const std::optional<zorp::led::Rig> rig = led_ent::rigFromTree(tree);
    if (!rig) return led_ent::setResult(tree, false, "no rig");
    std::vector<zorp::led::PixelRange> ranges;
    std::string error;
    const std::string text = a.ranges.fromFire(f);
    if (!text.empty() && (!led_ent::rangesArg(a.ranges, f, ranges, error) || !led_ent::checkRangeFixtures(*rig, ranges, error)))
      return led_ent::setResult(tree, false, error);
    std::vector<std::int32_t> ids;
    for (const auto& r : ranges)
      if (std::find(ids.begin(), ids.end(), r.fixtureId) == ids.end()) ids.push_back(r.fixtureId);
    if (ids.empty()) return led_ent::setResult(tree, false, "name the kit's fixtures in ledRanges");
    led_ent::PlacementMap transforms;
    for (std::int32_t id : ids)
      if (const led_ent::PlacementKey at = led_ent::findPlacement(tree, id); at.slot >= 0)
        transforms.emplace(id, led_ent::placementTransform(tree, at.slot, at.row));
    zorp::led::Kit kit = zorp::led::kitFromRig(*rig, l.library(), ids, true, transforms);
    std::string name = a.name.fromFire(f);
    if (name.empty()) name = "Kit";
    kit.rig.name = name;
    const LedLibrary::Outcome out = l.itemLibrary().saveKit(name, zorp::led::writeKit(kit));
    if (out.ok) a.created.set(tree, out.id);
    led_ent::setResult(tree, out.ok, out.message);
  });
  set.addWithArgs("ledModelSave", {a.fixture.path, a.name.path}, [a](LedLogic& l, LogicCtx& ctx, const FireArgs& f) {
    StateTree& tree = *ctx.tree;
    const std::optional<zorp::led::Rig> rig = led_ent::rigFromTree(tree);
    if (!rig) return led_ent::setResult(tree, false, "no rig");
    const std::int32_t i = a.fixture.fromFire(f);
    if (i < 0 || i >= static_cast<std::int32_t>(rig->fixtures.size()))
      return led_ent::setResult(tree, false, "no fixture in slot " + std::to_string(i));
    const zorp::led::Fixture& fixture = rig->fixtures[static_cast<std::size_t>(i)];
    const zorp::led::Model* model = rig->modelOf(l.library(), fixture);
    if (!model) return led_ent::setResult(tree, false, "the fixture's model is missing: nothing to save");
    std::string base = a.name.fromFire(f);
    if (base.empty()) base = fixture.name.empty() ? std::string("Model") : fixture.name;
    std::string name = base;
    for (int n = 2; rig->findModel(l.library(), name); ++n) name = base + " " + std::to_string(n);
    zorp::led::Model copy = *model;
    copy.name = name;
    const LedLibrary::Outcome out = l.itemLibrary().saveModel(name, zorp::led::writeModel(copy));
    if (out.ok) a.created.set(tree, out.id);
    led_ent::setResult(tree, out.ok, out.message);
  });

  const TextArg ranges = a.ranges, pattern = a.pattern;
  const FloatArg level = a.level;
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

  set.addWithArgs("ledLibraryImport", {a.path.path, a.libraryKind.path}, [a](LedLogic& l, LogicCtx& ctx, const FireArgs& f) {
    StateTree& tree = *ctx.tree;
    const std::string kindText = a.libraryKind.fromFire(f);
    const std::optional<LedLibrary::Kind> kind = LedLibrary::parseKind(kindText);
    if (!kindText.empty() && !kind)
      return led_ent::setResult(tree, false,
                                "unknown library kind '" + kindText + "' (types, models, kits, controllers)");
    const LedLibrary::Outcome out = l.itemLibrary().importFile(a.path.fromFire(f), kind);
    if (out.ok) a.created.set(tree, out.id);
    led_ent::setResult(tree, out.ok, out.message);
  });
  set.addWithArgs("ledLibraryExport", {a.slug.path, a.libraryKind.path, a.path.path},
                  [a](LedLogic& l, LogicCtx& ctx, const FireArgs& f) {
                    const LedLibrary::Outcome out = l.itemLibrary().exportItem(
                        a.slug.fromFire(f), LedLibrary::parseKind(a.libraryKind.fromFire(f)), a.path.fromFire(f));
                    led_ent::setResult(*ctx.tree, out.ok, out.message);
                  });
  set.addWithArgs("ledLibraryRescan", {}, [](LedLogic& l, LogicCtx& ctx, const FireArgs&) {
    l.itemLibrary().rescan();
    led_ent::setResult(*ctx.tree, true, "library rescanned");
  });

  const TextArg setName = set.addTextArg("ledSetName");
  const TextArg setSlug = set.addTextArg("ledSetSlug");
  const TextArg setPath = set.addTextArg("ledSetPath");
  const IntArg setPosition = set.addIntArg("ledSetPosition", 0, 9999, 0);
  const TextArg setCreated = set.addTextArg("ledSetCreated");
  set.addWithArgs("ledRigNew", {setName.path}, [setName, setCreated](LedLogic& l, LogicCtx& ctx, const FireArgs& a) {
    StateTree& tree = *ctx.tree;
    if (led_ent::refuseWhenLiveLocked(tree)) return;
    std::string name = setName.fromFire(a);
    if (name.empty()) name = "Rig";
    l.rigStore_.switchToNewSet(tree, name);
    setCreated.set(tree, l.rigStore_.activeSlug);
    led_ent::setResult(tree, true, "new rig " + l.rigStore_.activeName);
  });
  set.addWithArgs("ledRigSwitch", {setSlug.path}, [setSlug](LedLogic& l, LogicCtx& ctx, const FireArgs& a) {
    StateTree& tree = *ctx.tree;
    if (led_ent::refuseWhenLiveLocked(tree)) return;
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
    if (target == l.rigStore_.activeSlug && led_ent::refuseWhenLiveLocked(tree)) return;
    if (!target.empty() && l.rigStore_.deleteSet(tree, target)) return led_ent::setResult(tree, true, "deleted " + target);
    led_ent::setResult(tree, false, "no rig '" + target + "'");
  });
  set.addWithArgs("ledRigImport", {setPath.path}, [setPath, setCreated](LedLogic& l, LogicCtx& ctx, const FireArgs& a) {
    const auto out = l.rigStore_.importSet(setPath.fromFire(a));
    SetListReadout::report(l.setList.base, *ctx.tree, out.ok, out.message, out.ok ? out.slug : std::string());
    setCreated.set(*ctx.tree, out.ok ? out.slug : std::string());
    led_ent::setResult(*ctx.tree, out.ok, out.message);
  });
  set.addWithArgs("ledRigExport", {setSlug.path, setPath.path}, [setSlug, setPath](LedLogic& l, LogicCtx& ctx, const FireArgs& a) {
    const auto out = l.rigStore_.exportSet(*ctx.tree, setSlug.fromFire(a), setPath.fromFire(a));
    SetListReadout::report(l.setList.base, *ctx.tree, out.ok, out.message, {});
    led_ent::setResult(*ctx.tree, out.ok, out.message);
  });
  set.addWithArgs("ledRigMove", {setSlug.path, setPosition.path},
                  [setSlug, setPosition](LedLogic& l, LogicCtx& ctx, const FireArgs& a) {
                    std::string slug = setSlug.fromFire(a);
                    if (slug.empty()) slug = l.rigStore_.activeSlug;
                    l.setList.publishEntries(*ctx.tree, l.rigStore_.setCatalog(), {});
                    l.setList.moveTo(*ctx.tree, slug, setPosition.fromFire(a));
                    led_ent::setResult(*ctx.tree, true, "moved " + slug);
                  });
  set.addWithArgs("ledRigResetOrder", {}, [](LedLogic& l, LogicCtx& ctx, const FireArgs&) {
    l.setList.resetOrder(*ctx.tree);
    led_ent::setResult(*ctx.tree, true, "rig order reset");
  });
  describeExtras(set, [](RigEditBody body) -> LedCommandSet::ArgsHandler {
    return [body = std::move(body)](LedLogic& l, LogicCtx& ctx, const FireArgs& f) { l.runRigEdit(body, ctx, f); };
  });
}

}  // namespace ovrak
