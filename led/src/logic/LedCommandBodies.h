#pragma once
// The LED command set's argument handles and the rig-edit bodies, by family;
// LedCommands.cpp registers them in the table's order.
#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "ovrak/led/LedLogic.h"
#include "ovrak/led/RigTree.h"

namespace led_ent {

struct LedArgs {
  ovrak::IntArg fixture, other, to, at;
  ovrak::TextArg kind, model, pixelType;
  ovrak::IntArg mappingSlot, mappingParent;
  ovrak::FloatArg mappingX, mappingY;
  ovrak::IntArg count;
  ovrak::FloatArg spacing;
  ovrak::IntArg gridW, gridH, chain;
  ovrak::TextArg ranges;
  ovrak::IntArg controller, port, portB, delta;
  ovrak::TextArg profile, ip;
  ovrak::IntArg group;
  ovrak::TextArg name, pattern;
  ovrak::FloatArg level;
  ovrak::TextArg slug, path, libraryKind, geom;
  ovrak::IntArg onto;
  ovrak::FloatArg dx, dy;
  ovrak::TextArg created, createdId;
  ovrak::IntArg fromGroup;
  ovrak::TextArg edits;
};

// Lookups that write the refusal into `result` when they find nothing.
zorp::led::Fixture* fixtureAt(zorp::led::Rig& rig, std::int32_t at, std::string& result);
zorp::led::Controller* controllerAt(zorp::led::Rig& rig, std::int32_t at, std::string& result);
// The controller at `at` when it has port `port`: "controller '<name>' has no port <port>" otherwise.
zorp::led::Controller* controllerPortAt(zorp::led::Rig& rig, std::int32_t at, std::int32_t port, std::string& result);
bool rangesArg(const ovrak::TextArg& arg, const ovrak::FireArgs& args, std::vector<zorp::led::PixelRange>& out,
               std::string& error);
// "no fixture with id <id>" for the first range whose fixture the rig lacks.
bool checkRangeFixtures(const zorp::led::Rig& rig, const std::vector<zorp::led::PixelRange>& ranges,
                        std::string& error);
std::string countText(std::size_t n, const char* one, const char* many);
// Moves item `from` to position `to`, the items between shifting by one.
template <class T>
void moveInList(std::vector<T>& list, std::int32_t from, std::int32_t to) {
  if (from < to) std::rotate(list.begin() + from, list.begin() + from + 1, list.begin() + to + 1);
  else if (to < from) std::rotate(list.begin() + to, list.begin() + from, list.begin() + from + 1);
}
// Model text refusals of the geometry commands; the model, or nothing with the reason.
std::optional<zorp::led::Model> modelFromGeom(const zorp::led::Rig& rig, const zorp::led::Library& library,
                                              const std::string& text, const std::string& defaultType,
                                              std::string& result);

// Fixture list and shape edits.
ovrak::RigEditBody fixtureAddBody(const LedArgs& a);
ovrak::RigEditBody fixtureGeomBody(const LedArgs& a);
ovrak::RigEditBody fixtureRemoveBody(const LedArgs& a);
ovrak::RigEditBody fixtureDuplicateBody(const LedArgs& a, const ovrak::StateTree& tree);
ovrak::RigEditBody fixtureMoveBody(const LedArgs& a);
ovrak::RigEditBody fixtureConvertBody(const LedArgs& a);
ovrak::RigEditBody fixtureDetachBody(const LedArgs& a);
ovrak::RigEditBody fixtureSplitBody(const LedArgs& a, const ovrak::StateTree& tree);
ovrak::RigEditBody fixtureJoinBody(const LedArgs& a, const ovrak::StateTree& tree);
ovrak::RigEditBody fixtureEditBody(const LedArgs& a);

// Chains, patching and controllers.
ovrak::RigEditBody chainNewBody(const LedArgs& a);
ovrak::RigEditBody chainAppendBody(const LedArgs& a);
ovrak::RigEditBody fixturePatchBody(const LedArgs& a);
ovrak::RigEditBody chainRemoveBody(const LedArgs& a);
ovrak::RigEditBody patchShiftBody(const LedArgs& a);
ovrak::RigEditBody patchSwapPortsBody(const LedArgs& a);
ovrak::RigEditBody controllerAddBody(const LedArgs& a);
ovrak::RigEditBody controllerAdoptBody(const LedArgs& a);
ovrak::RigEditBody controllerRemoveBody(const LedArgs& a);

// Groups.
ovrak::RigEditBody groupRemoveBody(const LedArgs& a);
ovrak::RigEditBody groupMembersBody(const LedArgs& a);
ovrak::RigEditBody groupAssignBody(const LedArgs& a);
ovrak::RigEditBody groupMoveBody(const LedArgs& a);
// A new group; its name, once made, goes to `madeName` for the look slot.
ovrak::RigEditBody groupAddBody(const LedArgs& a, std::shared_ptr<std::string> madeName);
// Drops a library kit into the rig; hands over the name of the kit group it made.
ovrak::RigEditBody kitDropBody(const LedArgs& a, std::shared_ptr<std::string> madeName);
ovrak::RigEditBody fixtureArrayBody(const LedArgs& a, const ovrak::StateTree& tree);

}  // namespace led_ent
