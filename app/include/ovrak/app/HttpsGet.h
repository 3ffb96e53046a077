#pragma once
// One blocking HTTPS GET with fixed rules: TLS only, one time-out for every
// phase, a 16 MiB cap on the body. Holds nothing between calls; any thread.
#include <string>
#include <string_view>

#include "ovrak/remote/HttpClient.h"

namespace ovrak {

// The body cap: a longer response fails with "response too large".
inline constexpr std::size_t kHttpsGetMaxBody = kHttpMaxBody;

// True when the whole body of a 2xx response was read into `body`. Both
// outputs are emptied first; on failure `error` holds one short text
// ("refused: not an https URL", "timed out", "HTTP 503", ...) and `body` is
// to be ignored.
bool HttpsGet(const std::string& url, const std::string& userAgent, double timeoutSeconds,
              std::string& body, std::string& error);

// UTF-8 to UTF-16 and back; an invalid sequence becomes U+FFFD.
std::u16string utf8ToWide(std::string_view text);
std::string wideToUtf8(std::u16string_view text);

}  // namespace ovrak
