#pragma once
// The request behind HttpsGet, after the URL screen. `allowPlainHttp` lets a
// test talk to a local plain-HTTP server; the program never sets it.
#include <string>

namespace ovrak::detail {

bool httpGet(const std::string& url, const std::string& userAgent, double timeoutSeconds,
             std::string& body, std::string& error, bool allowPlainHttp);

}  // namespace ovrak::detail
