// Resolume Advanced Output exports: the reader and the conversion on any
// text. A refused import leaves the rig as it was; an accepted one stays
// within the rig's limits.
#include <cstddef>
#include <cstdint>
#include <string>

#include "ovrak/led/Resolume.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);
  static const zorp::led::Library library = zorp::led::Library::builtin();
  zorp::led::Rig rig;
  const zorp::led::Rig before = rig;
  led_ent::ResolumeImportReport report;
  std::string error;
  if (!led_ent::rigFromResolume(text, rig, library, report, error)) {
    if (error.empty() || !(rig == before)) __builtin_trap();
    return 0;
  }
  if (rig.controllers.size() > zorp::led::kMaxControllers || rig.fixtures.size() > zorp::led::kMaxFixtures ||
      rig.chains.size() > zorp::led::kMaxChains)
    __builtin_trap();
  for (const auto& c : rig.controllers)
    if (c.ports.size() > zorp::led::kMaxPorts) __builtin_trap();
  return 0;
}
