#include "ovrak/hosts/Hosts.h"

#include "ovrak/engine/Generators.h"

namespace ovrak::hosts {

void installHostMakers() {
  engine::HostMakers& makers = engine::hostMakers();
  (void)makers;
}

}  // namespace ovrak::hosts
