#include "ovrak/hosts/Hosts.h"

#include <memory>

#include "VideoHost.h"
#include "ovrak/engine/Generators.h"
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
    host->adopt(std::make_shared<const IsfInfo>(info));
    return host;
  };
  makers.shaderReload = [](engine::GeneratorHost& host, const IsfInfo& info) {
    auto* isf = dynamic_cast<IsfHost*>(&host);
    return isf != nullptr && isf->reload(std::make_shared<const IsfInfo>(info));
  };
}

}  // namespace ovrak::hosts
