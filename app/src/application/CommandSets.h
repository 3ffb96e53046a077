#pragma once
// The project and tempo command sets, described over any owner that can hand
// out its tree. Application thread.
#include <functional>

#include "ovrak/Commands.h"
#include "ovrak/StateTree.h"

namespace ovrak::schema {

void runProjectOverride(StateTree& tree, const IntArg& fps, const FloatArg& crossfade);
void runTransportRequest(StateTree& tree, int which);  // 0 play, 1 stop, 2 continue
void runLocate(StateTree& tree, float beats);

template <class Owner, class TreeOf>
void describeProjectCommands(CommandSet<Owner, void>& set, TreeOf treeOf) {
  IntArg fps = set.addIntArg("overrideEngineFps", -1, 480, -1);
  FloatArg crossfade = set.addFloatArg("overrideCrossfadeSec", -1.f, 5.f, -1.f);
  set.add("projectOverride", [treeOf, fps, crossfade](Owner& owner) {
    runProjectOverride(treeOf(owner), fps, crossfade);
  });
}

template <class Owner, class TreeOf>
void describeTempoCommands(CommandSet<Owner, void>& set, TreeOf treeOf) {
  set.add("play", [treeOf](Owner& owner) { runTransportRequest(treeOf(owner), 0); });
  set.add("stop", [treeOf](Owner& owner) { runTransportRequest(treeOf(owner), 1); });
  set.add("continue", [treeOf](Owner& owner) { runTransportRequest(treeOf(owner), 2); });
  FloatArg beats = set.addFloatArg("beats", 0.f, 100000.f, 0.f);
  set.addWithArgs("locate", {beats.path}, [treeOf, beats](Owner& owner, const FireArgs& args) {
    runLocate(treeOf(owner), beats.fromFire(args));
  });
}

}  // namespace ovrak::schema
