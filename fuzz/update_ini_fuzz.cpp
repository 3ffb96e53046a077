// "update.ini" as found beside the program, and release feed bodies as the
// server sends them, through the updater's readers.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "FuzzFolder.h"
#include "updates/FeedVerdict.h"
#include "updates/UpdaterWinSparkle.h"

using namespace ovrak;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static fuzzing::FuzzFolder dir;
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);

  const updates::FeedVerdict v = updates::evaluateFeed(bytes, "2026.11.11", "2026.12.1");
  if (v.kind < 0 || v.kind > 2) std::abort();
  if ((v.kind == 2) == v.message.empty()) std::abort();

  if (fuzzing::FuzzFolder::put(dir / "update.ini", bytes)) {
    const UpdateIni ini = readUpdateIni(dir.path());
    if (!ini.found) std::abort();
    if (!ini.feedBase.empty() && ini.feedBase.back() == '/') std::abort();
  }
  return 0;
}
