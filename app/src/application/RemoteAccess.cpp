// The remote-access switch: the settings under settings/api and settings/mcp,
// the command-line ports and the access level open, close and configure the
// two servers; their status readouts are kept under the same nodes.
#include <chrono>
#include <cmath>

#include "ovrak/SchemaPaths.h"
#include "ovrak/KeyCatalog.h"
#include "ovrak/app/Application.h"

namespace ovrak {
namespace {

constexpr std::int64_t kRecentNs = 5'000'000'000;

const Path& remoteAccessPath() {
  static const Path p{keys::settings(), Seg(keys::intern("remoteAccess"))};
  return p;
}

void setIfDiffers(StateTree& tree, const Path& path, float value) {
  if (const Property* p = tree.findProp(path); p && p->fval != value) tree.setFloat(path, value);
}

}  // namespace

void Application::applyRemoteAccess() {
  const std::int64_t nowNs = std::chrono::duration_cast<std::chrono::nanoseconds>(
                                 std::chrono::steady_clock::now().time_since_epoch())
                                 .count();
  int access = 1;
  if (const Property* p = tree_.findProp(remoteAccessPath())) access = std::lround(p->fval) == 0 ? 0 : 1;
  switchServer(0, api, apiPort, access, nowNs);
  switchServer(1, mcp, mcpPort, access, nowNs);
}

void Application::switchServer(int index, RemoteServer& server, int forcedPort, int access, std::int64_t nowNs) {
  const paths::ServerStatusKeys& k = paths::serverStatusKeysOf(index);
  const Property* enabledProp = tree_.findProp(k.enabled);
  bool enabled = enabledProp && enabledProp->fval != 0.f;
  const int settingPort = static_cast<int>(std::lround(readFloat(tree_, k.port, 0.f)));
  int port = 0;
  bool commandLine = false;
  if (forcedPort > 0) {
    enabled = true;
    commandLine = true;
    port = forcedPort;
  } else if (enabled) {
    port = settingPort >= 1024 && settingPort <= 65535 ? settingPort : kDefaultPorts[index];
  }
  server.setAccess(access);

  SwitchRecord& rec = switches[index];
  if (!rec.valid || rec.enabled != enabled || rec.port != port || rec.commandLine != commandLine) {
    rec = {true, enabled, port, commandLine};
    if (server.isOpen() && server.port() != port) server.close();
    if (!enabled) server.close();
    else if (!server.isOpen()) server.open(port);
    const std::string error = enabled && !server.isOpen() ? server.lastError() : std::string();
    if (tree_.findProp(k.error)) tree_.setText(k.error, error);
    setIfDiffers(tree_, k.commandLine, commandLine ? 1.f : 0.f);
  }

  const bool open = server.isOpen();
  setIfDiffers(tree_, k.listening, open ? static_cast<float>(server.port()) : 0.f);
  const bool recentRequest = server.lastRequestNs() != 0 && nowNs - server.lastRequestNs() < kRecentNs;
  const bool recentChange = server.lastChangeNs() != 0 && nowNs - server.lastChangeNs() < kRecentNs;
  setIfDiffers(tree_, k.connected, open && (server.connectionCount() > 0 || recentRequest) ? 1.f : 0.f);
  setIfDiffers(tree_, k.acting, open && recentChange ? 1.f : 0.f);
}

}  // namespace ovrak
