// Feeds arbitrary bytes to the update feed reader: it must answer, never crash,
// and an answer with status 2 must carry its error.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "ovrak/UpdateFeed.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view doc(reinterpret_cast<const char*>(data), size);
  const ovrak::AppcastResult r = ovrak::checkAppcast(doc, "1.0", "2.0");
  if ((r.status == ovrak::kUpdateFeedError) == r.error.empty()) std::abort();
  if (r.status == ovrak::kUpdateAvailable && !ovrak::isAppcastVersion(r.version)) std::abort();
  ovrak::appcastAttribute(doc, "enclosure", "url");
  ovrak::xmlUnescape(doc);
  return 0;
}
