#include "ovrak/app/HttpsGet.h"

#include <curl/curl.h>

#include "HttpGet.h"
#include "ovrak/remote/HttpClient.h"

namespace ovrak {
namespace {

constexpr std::size_t kMaxHost = 255;
constexpr std::size_t kMaxPath = 2047;

// Host and path-with-query of the URL, with the size limits of the URL cracker.
bool crackUrl(const std::string& url, bool allowPlainHttp) {
  CURLU* u = curl_url();
  if (!u) return false;
  bool ok = curl_url_set(u, CURLUPART_URL, url.c_str(), 0) == CURLUE_OK;
  char* scheme = nullptr;
  char* host = nullptr;
  char* path = nullptr;
  char* query = nullptr;
  if (ok) ok = curl_url_get(u, CURLUPART_SCHEME, &scheme, 0) == CURLUE_OK;
  if (ok) ok = std::string_view(scheme) == "https" || (allowPlainHttp && std::string_view(scheme) == "http");
  if (ok) ok = curl_url_get(u, CURLUPART_HOST, &host, 0) == CURLUE_OK && *host;
  if (ok) ok = curl_url_get(u, CURLUPART_PATH, &path, 0) == CURLUE_OK;
  if (ok) {
    std::size_t pathLength = std::string_view(path).size();
    if (curl_url_get(u, CURLUPART_QUERY, &query, 0) == CURLUE_OK) pathLength += 1 + std::string_view(query).size();
    ok = std::string_view(host).size() <= kMaxHost && pathLength <= kMaxPath;
  }
  curl_free(scheme);
  curl_free(host);
  curl_free(path);
  curl_free(query);
  curl_url_cleanup(u);
  return ok;
}

}  // namespace

namespace detail {

bool httpGet(const std::string& url, const std::string& userAgent, double timeoutSeconds,
             std::string& body, std::string& error, bool allowPlainHttp) {
  body.clear();
  error.clear();
  if (!crackUrl(url, allowPlainHttp)) {
    error = "refused: not a URL";
    return false;
  }
  HttpClient::Exchange e;
  e.url = url;
  e.userAgent = userAgent;
  e.protocols = allowPlainHttp ? "https,http" : "https";
  e.idleTimeoutMs = timeoutSeconds > 0 ? static_cast<int>(timeoutSeconds * 1000.0) : 0;
  e.readErrorBodies = false;  // the body of an error answer is not read
  HttpClient::Outcome o = HttpClient::exchange(e);
  if (o.initFailed) {
    error = "WinHttpOpen failed";
    return false;
  }
  const auto result = static_cast<CURLcode>(o.curlCode);
  if (!o.headDone) {
    // No complete answer: the request or the wait for the response failed.
    if (result == CURLE_OK) {
      error = "request failed (0)";
    } else if (o.idleTimedOut || result == CURLE_OPERATION_TIMEDOUT) {
      error = "timed out";
    } else {
      error = "request failed (" + std::to_string(static_cast<unsigned>(result)) + ")";
    }
    return false;
  }
  if (o.errorBodySkipped || o.status < 200 || o.status > 299) {
    error = "HTTP " + std::to_string(o.status);
    return false;
  }
  if (o.bodyTooLarge || result == CURLE_FILESIZE_EXCEEDED) {
    error = "response too large";
    return false;
  }
  if (result != CURLE_OK) {
    error = "read failed";
    return false;
  }
  body = std::move(o.body);
  return true;
}

}  // namespace detail

bool HttpsGet(const std::string& url, const std::string& userAgent, double timeoutSeconds,
              std::string& body, std::string& error) {
  body.clear();
  error.clear();
  const bool https = url.size() >= 8 && url.compare(0, 8, "https://") == 0;
  if (!https || url.find_first_of("\"'") != std::string::npos) {
    error = "refused: not an https URL";
    return false;
  }
  return detail::httpGet(url, userAgent, timeoutSeconds, body, error, false);
}

}  // namespace ovrak
