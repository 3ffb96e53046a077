#include "CommandSets.h"

#include "ovrak/schema/Settings.h"

namespace ovrak::schema {
namespace {

struct TransportPaths {
  Path requests[3] = {paths::parse("tempo/transport/playReq"), paths::parse("tempo/transport/stopReq"),
                      paths::parse("tempo/transport/contReq")};
  Path locateReq = paths::parse("tempo/transport/locateReq");
  Path locateBeats = paths::parse("tempo/transport/locateBeats");
};

const TransportPaths& transportPaths() {
  static const TransportPaths p;
  return p;
}

void raise(StateTree& tree, const Path& path) {
  if (const Property* p = tree.findProp(path)) tree.setFloat(path, p->fval + 1.f);
}

}  // namespace

void runProjectOverride(StateTree& tree, const IntArg& fps, const FloatArg& crossfade) {
  const int f = tree.findProp(fps.path) ? fps.get(tree) : -1;
  const float c = tree.findProp(crossfade.path) ? crossfade.get(tree) : -1.f;
  setProjectOverride(tree, f, c);
}

void runTransportRequest(StateTree& tree, int which) { raise(tree, transportPaths().requests[which]); }

void runLocate(StateTree& tree, float beats) {
  const TransportPaths& t = transportPaths();
  tree.setFloat(t.locateBeats, beats);
  raise(tree, t.locateReq);
}

}  // namespace ovrak::schema
