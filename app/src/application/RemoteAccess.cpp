// Both remote doors follow their settings each tick, with the one access level.
#include <cmath>

#include "ovrak/Clock.h"
#include "ovrak/KeyCatalog.h"
#include "ovrak/app/Application.h"

namespace ovrak {

void Application::applyRemoteAccess() {
  static const Path remoteAccessPath{keys::settings(), Seg(keys::intern("remoteAccess"))};
  const std::int64_t nowNs = steadyNowNs();
  int access = 1;
  if (const Property* p = tree_.findProp(remoteAccessPath)) access = std::lround(p->fval) == 0 ? 0 : 1;
  switchRemoteDoor(0, api, remoteDoors[0], apiPort, tree_, access, nowNs);
  switchRemoteDoor(1, mcp, remoteDoors[1], mcpPort, tree_, access, nowNs);
}

}  // namespace ovrak
