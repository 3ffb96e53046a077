// The remote-access switch: the settings under settings/api and settings/mcp
// and the command-line ports open and close the two doors; their status
// readouts are kept under the same nodes.
#include <cmath>

#include "ovrak/SchemaPaths.h"
#include "ovrak/StateTree.h"
#include "ovrak/remote/RemoteServers.h"

namespace ovrak {
namespace {

constexpr std::int64_t kRecentDoorUseNs = 5'000'000'000;

void setDoorReadout(StateTree& tree, const Path& path, float value) {
  if (const Property* p = tree.findProp(path); p && p->fval != value) tree.setFloat(path, value);
}

}  // namespace

void switchRemoteDoor(int door, RemoteServer& server, AppliedRemoteAccess& applied, int commandLinePort,
                      StateTree& tree, int access, std::int64_t nowNs) {
  const paths::ServerStatusKeys& k = paths::serverStatusKeysOf(door);
  const Property* enabledProp = tree.findProp(k.enabled);
  bool enabled = enabledProp && enabledProp->fval != 0.f;
  const int settingPort = static_cast<int>(std::lround(readFloat(tree, k.port, 0.f)));
  int port = 0;
  bool fromCommandLine = false;
  if (commandLinePort > 0) {
    enabled = true;
    fromCommandLine = true;
    port = commandLinePort;
  } else if (enabled) {
    port = settingPort >= 1024 && settingPort <= 65535 ? settingPort : kDefaultRemotePorts[door];
  }
  server.setAccess(access);

  if (!applied.valid || applied.enabled != enabled || applied.port != port ||
      applied.fromCommandLine != fromCommandLine) {
    applied = {enabled, port, fromCommandLine, true};
    if (server.isOpen() && server.port() != port) server.close();
    if (!enabled) server.close();
    else if (!server.isOpen()) server.open(port);
    const std::string error = enabled && !server.isOpen() ? server.lastError() : std::string();
    if (tree.findProp(k.error)) tree.setText(k.error, error);
    setDoorReadout(tree, k.commandLine, fromCommandLine ? 1.f : 0.f);
  }

  const bool open = server.isOpen();
  setDoorReadout(tree, k.listening, open ? static_cast<float>(server.port()) : 0.f);
  const bool recentRequest = server.lastRequestNs() != 0 && nowNs - server.lastRequestNs() < kRecentDoorUseNs;
  const bool recentChange = server.lastChangeNs() != 0 && nowNs - server.lastChangeNs() < kRecentDoorUseNs;
  setDoorReadout(tree, k.connected, open && (server.connectionCount() > 0 || recentRequest) ? 1.f : 0.f);
  setDoorReadout(tree, k.acting, open && recentChange ? 1.f : 0.f);
}

}  // namespace ovrak
