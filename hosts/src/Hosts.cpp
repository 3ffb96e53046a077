#include "ovrak/hosts/Hosts.h"

#include <memory>

#include "VideoHost.h"
#include "ovrak/engine/Generators.h"
#include "ovrak/hosts/FfglHost.h"
#include "ovrak/hosts/RouterHost.h"
#include "ovrak/hosts/IsfHost.h"

namespace ovrak::hosts {

void installHostMakers() {
  engine::HostMakers& makers = engine::hostMakers();
  makers.clip = [](const ClipEntry& clip) -> std::unique_ptr<engine::GeneratorHost> {
    auto host = std::make_unique<VideoHost>();
    host->setClip(std::make_shared<const ClipEntry>(clip));
    return host;
  };
  makers.shader = [](const IsfInfo& info, const engine::ShaderHandover& handover) -> std::unique_ptr<engine::GeneratorHost> {
    auto host = std::make_unique<IsfHost>(handover.compiler, handover.images, handover.audio);
    host->workbench = handover.workbench;
    host->silent = handover.silent;
    host->adopt(std::make_shared<const IsfInfo>(info));
    return host;
  };
  makers.shaderReload = [](engine::GeneratorHost& host, const IsfInfo& info) {
    auto* isf = dynamic_cast<IsfHost*>(&host);
    return isf != nullptr && isf->reload(std::make_shared<const IsfInfo>(info));
  };
  makers.clipReload = [](engine::GeneratorHost& host, const ClipEntry& clip) {
    auto* video = dynamic_cast<VideoHost*>(&host);
    return video != nullptr && video->reopen(std::make_shared<const ClipEntry>(clip));
  };
  makers.plugin = [](const PluginInfo& info) -> std::unique_ptr<engine::GeneratorHost> {
    auto host = std::make_unique<FFGLHost>();
    // The host shares the record (and with it the library) with the catalogue;
    // a record nobody shares is copied, and the copy shares the library.
    std::shared_ptr<const PluginInfo> shared = info.weak_from_this().lock();
    if (!shared) shared = std::make_shared<PluginInfo>(info);
    if (!host->setPlugin(std::move(shared))) return nullptr;
    return host;
  };
  makers.router = [](const std::string& routerId, engine::RouteTaps* taps) -> std::unique_ptr<engine::GeneratorHost> {
    return std::make_unique<RouterHost>(routerId, taps);
  };
}

}  // namespace ovrak::hosts
