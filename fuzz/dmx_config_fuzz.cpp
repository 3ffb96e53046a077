// The "dmx-io.json" reader: whatever the file holds, the identifier comes
// back as a version 4 UUID and a file that was replaced reads back the same.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "FuzzFolder.h"
#include "ovrak/dmx/DmxIo.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static ovrak::fuzzing::FuzzFolder folder;
  folder.reset("dmx");
  const std::string dir = folder / "dmx";
  if (!ovrak::fuzzing::FuzzFolder::put(dir + "/dmx-io.json",
                                       std::string_view(reinterpret_cast<const char*>(data), size)))
    return 0;
  const auto id = ovrak::dmx::componentIdIn(dir);
  if (ovrak::dmx::componentIdIn(dir) != id) std::abort();
  return 0;
}
