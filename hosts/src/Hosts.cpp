#include "ovrak/hosts/Hosts.h"

#include <memory>

#include "VideoHost.h"
#include "ovrak/engine/Generators.h"

namespace ovrak::hosts {

void installHostMakers() {
  engine::HostMakers& makers = engine::hostMakers();
  (void)makers;
  makers.clip = [](const ClipEntry& clip) -> std::unique_ptr<engine::GeneratorHost> {
    auto host = std::make_unique<VideoHost>();
    host->setClip(std::make_shared<const ClipEntry>(clip));
    return host;
  };
}

}  // namespace ovrak::hosts
