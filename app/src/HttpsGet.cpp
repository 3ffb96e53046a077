#include "ovrak/app/HttpsGet.h"

#include <curl/curl.h>

#include <chrono>
#include <mutex>

#include "HttpGet.h"

namespace ovrak {
namespace {

constexpr std::size_t kMaxHost = 255;
constexpr std::size_t kMaxPath = 2047;

// libcurl's global set-up is not thread-safe; do it once.
void curlGlobalInit() {
  static std::once_flag once;
  std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

struct Transfer {
  std::string* body = nullptr;
  std::chrono::steady_clock::time_point lastActivity;
  std::chrono::milliseconds idleLimit{0};
  curl_off_t lastDown = 0, lastUp = 0;
  bool headersDone = false;
  bool timedOut = false;
  bool tooLarge = false;
  bool badStatus = false;
  long status = 0;
};

std::size_t onHeader(char* data, std::size_t size, std::size_t count, void* user) {
  auto* t = static_cast<Transfer*>(user);
  const std::size_t n = size * count;
  t->lastActivity = std::chrono::steady_clock::now();
  // A blank line ends a header block; an interim 1xx block is followed by another.
  if ((n == 2 && data[0] == '\r' && data[1] == '\n') || (n == 1 && data[0] == '\n')) {
    if (t->status < 100 || t->status >= 200) t->headersDone = true;
  } else if (n > 5 && std::string_view(data, 5) == "HTTP/") {
    // "HTTP/1.1 200 OK": the number after the first blank.
    std::string_view line(data, n);
    t->status = 0;
    const std::size_t sp = line.find(' ');
    if (sp != std::string_view::npos) {
      for (std::size_t i = sp + 1; i < line.size() && line[i] >= '0' && line[i] <= '9'; ++i)
        t->status = t->status * 10 + (line[i] - '0');
    }
  }
  return n;
}

std::size_t onBody(char* data, std::size_t size, std::size_t count, void* user) {
  auto* t = static_cast<Transfer*>(user);
  const std::size_t n = size * count;
  t->lastActivity = std::chrono::steady_clock::now();
  if (t->status < 200 || t->status > 299) {
    t->badStatus = true;  // the body of an error answer is not read
    return 0;
  }
  t->body->append(data, n);
  if (t->body->size() > kHttpsGetMaxBody) {
    t->tooLarge = true;
    return 0;
  }
  return n;
}

// Each phase gets the whole time-out: the transfer fails when nothing moved for that long.
int onProgress(void* user, curl_off_t, curl_off_t down, curl_off_t, curl_off_t up) {
  auto* t = static_cast<Transfer*>(user);
  const auto now = std::chrono::steady_clock::now();
  if (down != t->lastDown || up != t->lastUp) {
    t->lastDown = down;
    t->lastUp = up;
    t->lastActivity = now;
  }
  if (now - t->lastActivity >= t->idleLimit) {
    t->timedOut = true;
    return 1;
  }
  return 0;
}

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
  curlGlobalInit();
  if (!crackUrl(url, allowPlainHttp)) {
    error = "refused: not a URL";
    return false;
  }
  CURL* curl = curl_easy_init();
  if (!curl) {
    error = "WinHttpOpen failed";
    return false;
  }

  const long timeoutMs = timeoutSeconds > 0 ? static_cast<long>(timeoutSeconds * 1000.0) : 0;
  Transfer t;
  t.body = &body;
  t.idleLimit = std::chrono::milliseconds(timeoutMs);
  t.lastActivity = std::chrono::steady_clock::now();

  curl_easy_setopt(curl, CURLOPT_URL, url.c_str());
  curl_easy_setopt(curl, CURLOPT_PROTOCOLS_STR, allowPlainHttp ? "https,http" : "https");
  curl_easy_setopt(curl, CURLOPT_USERAGENT, userAgent.c_str());
  curl_easy_setopt(curl, CURLOPT_HTTPGET, 1L);
  curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(curl, CURLOPT_CONNECTTIMEOUT_MS, timeoutMs);
  curl_easy_setopt(curl, CURLOPT_HEADERFUNCTION, onHeader);
  curl_easy_setopt(curl, CURLOPT_HEADERDATA, &t);
  curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, onBody);
  curl_easy_setopt(curl, CURLOPT_WRITEDATA, &t);
  if (timeoutMs > 0) {
    curl_easy_setopt(curl, CURLOPT_NOPROGRESS, 0L);
    curl_easy_setopt(curl, CURLOPT_XFERINFOFUNCTION, onProgress);
    curl_easy_setopt(curl, CURLOPT_XFERINFODATA, &t);
  }

  const CURLcode result = curl_easy_perform(curl);
  curl_easy_cleanup(curl);

  if (!t.headersDone) {
    // No complete answer: the request or the wait for the response failed.
    if (result == CURLE_OK) {
      error = "request failed (0)";
    } else if (t.timedOut || result == CURLE_OPERATION_TIMEDOUT) {
      error = "timed out";
    } else {
      error = "request failed (" + std::to_string(static_cast<unsigned>(result)) + ")";
    }
    return false;
  }
  if (t.badStatus || t.status < 200 || t.status > 299) {
    error = "HTTP " + std::to_string(static_cast<unsigned long>(t.status));
    return false;
  }
  if (t.tooLarge) {
    error = "response too large";
    return false;
  }
  if (result != CURLE_OK) {
    error = "read failed";
    return false;
  }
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
