#include "ovrak/remote/HttpClient.h"

#include <curl/curl.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <mutex>

#include "ovrak/remote/UdpSocket.h"  // socketErrorText

namespace ovrak {
namespace {

// libcurl's global set-up is not thread-safe; do it once.
bool curlReady() {
  static std::once_flag once;
  static bool ready = false;
  std::call_once(once, [] { ready = curl_global_init(CURL_GLOBAL_DEFAULT) == CURLE_OK; });
  return ready;
}

std::string_view trimHeaderText(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\r' || s.back() == '\n'))
    s.remove_suffix(1);
  return s;
}

bool containsIgnoreCase(std::string_view text, std::string_view word) {
  return std::search(text.begin(), text.end(), word.begin(), word.end(), [](char a, char b) {
           return (a >= 'A' && a <= 'Z' ? a + 32 : a) == (b >= 'A' && b <= 'Z' ? b + 32 : b);
         }) != text.end();
}

struct HttpTransfer {
  HttpClient::Outcome* out = nullptr;
  const HttpClient::Exchange* exchange = nullptr;
  std::size_t headBytes = 0;
  std::chrono::steady_clock::time_point lastActivity;
  curl_off_t lastDown = 0, lastUp = 0;
};

std::size_t onHttpHeader(char* data, std::size_t size, std::size_t count, void* user) {
  auto* t = static_cast<HttpTransfer*>(user);
  HttpClient::Outcome& o = *t->out;
  const std::size_t n = size * count;
  t->lastActivity = std::chrono::steady_clock::now();
  o.headStarted = true;
  t->headBytes += n;
  if (t->headBytes > kHttpMaxHead) {
    o.headTooLarge = true;
    return 0;
  }
  const std::string_view line(data, n);
  if (t->exchange->strictHeads && line.size() > 15 && containsIgnoreCase(line.substr(0, 15), "content-length:")) {
    const std::string_view value = trimHeaderText(line.substr(15));
    if (value.empty() || value.size() > 18 ||
        !std::all_of(value.begin(), value.end(), [](char c) { return c >= '0' && c <= '9'; })) {
      o.badLength = true;
      return 0;
    }
  }
  if (line == "\r\n" || line == "\n") {
    // A blank line ends a head; an interim 1xx head is followed by another.
    if (o.status < 100 || o.status >= 200 || o.status == 101) o.headDone = true;
  } else if (line.size() > 5 && line.substr(0, 5) == "HTTP/") {
    // "HTTP/1.1 404 Not Found": the three digits after the first blank, then the reason.
    o.status = 0;
    o.reason.clear();
    const std::size_t sp = line.find(' ');
    if (sp != std::string_view::npos && sp + 3 < line.size()) {
      for (std::size_t i = sp + 1; i < sp + 4; ++i)
        o.status = line[i] >= '0' && line[i] <= '9' && o.status >= 0 ? o.status * 10 + (line[i] - '0') : -1;
      if (o.status < 0) o.status = 0;
      if (sp + 5 <= line.size()) o.reason = trimHeaderText(line.substr(sp + 5));
    }
  }
  return n;
}

std::size_t onHttpBody(char* data, std::size_t size, std::size_t count, void* user) {
  auto* t = static_cast<HttpTransfer*>(user);
  HttpClient::Outcome& o = *t->out;
  const std::size_t n = size * count;
  t->lastActivity = std::chrono::steady_clock::now();
  if (!o.headStarted) {
    // Only with HTTP/0.9 let through: bytes with no head at all.
    (std::string_view(data, n).substr(0, 5) == "HTTP/" ? o.badStatusLine : o.notHttp) = true;
    return 0;
  }
  if (!t->exchange->readErrorBodies && (o.status < 200 || o.status > 299)) {
    o.errorBodySkipped = true;
    return 0;
  }
  if (o.body.size() + n > kHttpMaxBody) {
    o.bodyTooLarge = true;
    return 0;
  }
  o.body.append(data, n);
  return n;
}

// The idle limit: the transfer fails when nothing moved for that long, in any phase.
int onHttpProgress(void* user, curl_off_t, curl_off_t down, curl_off_t, curl_off_t up) {
  auto* t = static_cast<HttpTransfer*>(user);
  const auto now = std::chrono::steady_clock::now();
  if (down != t->lastDown || up != t->lastUp) {
    t->lastDown = down;
    t->lastUp = up;
    t->lastActivity = now;
  }
  if (now - t->lastActivity >= std::chrono::milliseconds(t->exchange->idleTimeoutMs)) {
    t->out->idleTimedOut = true;
    return 1;
  }
  return 0;
}

// Host names and dotted addresses only: anything else could change what the URL means.
bool plainHostText(std::string_view host) {
  return !host.empty() && host.size() <= 253 && std::all_of(host.begin(), host.end(), [](char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '.' || c == '-';
  });
}

// A request target goes into the request line as is: no blanks or control bytes.
bool plainTargetText(std::string_view path) {
  return std::all_of(path.begin(), path.end(), [](char c) {
    const auto u = static_cast<unsigned char>(c);
    return u > 0x20 && u != 0x7F;
  });
}

}  // namespace

HttpClient::Outcome HttpClient::exchange(const Exchange& e) {
  Outcome o;
  CURL* curl = curlReady() ? curl_easy_init() : nullptr;
  if (!curl) {
    o.initFailed = true;
    return o;
  }
  HttpTransfer t;
  t.out = &o;
  t.exchange = &e;
  t.lastActivity = std::chrono::steady_clock::now();
  char message[CURL_ERROR_SIZE] = {};

  curl_slist* headers = nullptr;
  headers = curl_slist_append(headers, "Connection: close");
  headers = curl_slist_append(headers, "Expect:");  // no waiting for "100 Continue" before a body
  const std::string contentType = "Content-Type: " + e.contentType;
  headers = curl_slist_append(headers, e.contentType.empty() ? "Content-Type:" : contentType.c_str());

  curl_easy_setopt(curl, CURLOPT_URL, e.url.c_str());
  curl_easy_setopt(curl, CURLOPT_PROTOCOLS_STR, e.protocols);
  curl_easy_setopt(curl, CURLOPT_USERAGENT, e.userAgent.c_str());
  curl_easy_setopt(curl, CURLOPT_HTTPHEADER, headers);
  curl_easy_setopt(curl, CURLOPT_ERRORBUFFER, message);
  curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(curl, CURLOPT_FORBID_REUSE, 1L);
  if (e.strictHeads) {
    curl_easy_setopt(curl, CURLOPT_HTTP09_ALLOWED, 1L);
    // A Content-Length above the cap fails at once, before any of the body is read.
    curl_easy_setopt(curl, CURLOPT_MAXFILESIZE_LARGE, static_cast<curl_off_t>(kHttpMaxBody));
  }
  if (e.ipv4Only) curl_easy_setopt(curl, CURLOPT_IPRESOLVE, CURL_IPRESOLVE_V4);
  if (!e.requestTarget.empty()) curl_easy_setopt(curl, CURLOPT_REQUEST_TARGET, e.requestTarget.c_str());
  if (e.method == "GET" && e.body.empty()) {
    curl_easy_setopt(curl, CURLOPT_HTTPGET, 1L);
  } else if (e.method == "HEAD") {
    curl_easy_setopt(curl, CURLOPT_NOBODY, 1L);
  } else {
    curl_easy_setopt(curl, CURLOPT_POST, 1L);
    curl_easy_setopt(curl, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(e.body.size()));
    curl_easy_setopt(curl, CURLOPT_POSTFIELDS, e.body.data());
    if (e.method != "POST") curl_easy_setopt(curl, CURLOPT_CUSTOMREQUEST, e.method.c_str());
  }
  if (e.totalTimeoutMs > 0) curl_easy_setopt(curl, CURLOPT_TIMEOUT_MS, static_cast<long>(e.totalTimeoutMs));
  if (e.idleTimeoutMs > 0) {
    curl_easy_setopt(curl, CURLOPT_CONNECTTIMEOUT_MS, static_cast<long>(e.idleTimeoutMs));
    curl_easy_setopt(curl, CURLOPT_NOPROGRESS, 0L);
    curl_easy_setopt(curl, CURLOPT_XFERINFOFUNCTION, onHttpProgress);
    curl_easy_setopt(curl, CURLOPT_XFERINFODATA, &t);
  }
  curl_easy_setopt(curl, CURLOPT_HEADERFUNCTION, onHttpHeader);
  curl_easy_setopt(curl, CURLOPT_HEADERDATA, &t);
  curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, onHttpBody);
  curl_easy_setopt(curl, CURLOPT_WRITEDATA, &t);

  const CURLcode code = curl_easy_perform(curl);
  o.curlCode = static_cast<int>(code);
  o.curlMessage = message;
  long osErrno = 0;
  curl_easy_getinfo(curl, CURLINFO_OS_ERRNO, &osErrno);
  o.osErrno = static_cast<int>(osErrno);
  curl_off_t connectTime = 0, uploaded = 0;
  curl_easy_getinfo(curl, CURLINFO_CONNECT_TIME_T, &connectTime);
  curl_easy_getinfo(curl, CURLINFO_SIZE_UPLOAD_T, &uploaded);
  o.connected = connectTime > 0 || o.headStarted;
  o.requestSent = o.headStarted || (o.connected && uploaded >= static_cast<curl_off_t>(e.body.size()));
  curl_easy_cleanup(curl);
  curl_slist_free_all(headers);
  return o;
}

std::string HttpClient::timeoutError(int timeoutMs, std::string_view phase) {
  return "timed out after " + std::to_string(timeoutMs) + " ms (" + std::string(phase) + ")";
}

HttpClientResult HttpClient::request(std::string_view method, std::string_view host, std::uint16_t port,
                                     std::string_view path, std::string_view body, std::string_view contentType,
                                     int timeoutMs) {
  HttpClientResult r;
  const int limitMs = std::max(timeoutMs, 1);
  if (!plainHostText(host)) {
    r.error = "cannot resolve " + std::string(host);
    return r;
  }
  if (!plainTargetText(path)) {
    r.error = "malformed path";
    return r;
  }
  Exchange e;
  e.method = method;
  e.url = "http://" + std::string(host) + ":" + std::to_string(port) + "/";
  e.requestTarget = path.empty() ? std::string("/") : std::string(path);
  e.body = body;
  e.contentType = contentType;
  e.ipv4Only = true;
  e.strictHeads = true;
  e.totalTimeoutMs = limitMs;
  Outcome o = exchange(e);

  const auto code = static_cast<CURLcode>(o.curlCode);
  if (o.initFailed) {
    r.error = "curl init failed";
  } else if (code == CURLE_OK && (o.headDone || e.method == "HEAD")) {
    r.status = o.status;
    r.ok = o.status >= 200 && o.status <= 299 ? 1 : 0;
    r.body = std::move(o.body);
    if (!r.ok) r.error = "HTTP " + std::to_string(o.status) + (o.reason.empty() ? "" : " " + o.reason);
    return r;
  } else if (o.badLength) {
    r.error = "malformed Content-Length";
  } else if (o.badStatusLine) {
    r.error = "malformed status line";
  } else if (o.notHttp) {
    r.error = "not an HTTP response";
  } else if (o.headTooLarge) {
    r.error = "header too large";
  } else if (o.bodyTooLarge || code == CURLE_FILESIZE_EXCEEDED) {
    r.error = "body too large";
  } else if (code == CURLE_COULDNT_RESOLVE_HOST) {
    r.error = "cannot resolve " + std::string(host);
  } else if (code == CURLE_COULDNT_CONNECT) {
    r.error = o.osErrno == ECONNREFUSED ? std::string("connection refused")
                                        : "connect failed: " + socketErrorText(o.osErrno);
  } else if (code == CURLE_OPERATION_TIMEDOUT) {
    r.error = timeoutError(limitMs, !o.connected ? "connect" : !o.requestSent ? "send" : "response");
  } else if (code == CURLE_GOT_NOTHING || (!o.headDone && code == CURLE_OK)) {
    r.error = o.headStarted ? "connection closed mid-header" : "connection closed before a response";
  } else if (code == CURLE_PARTIAL_FILE) {
    r.error = "connection closed mid-body";
  } else if (code == CURLE_SEND_ERROR) {
    r.error = "send failed: " + socketErrorText(o.osErrno);
  } else if (containsIgnoreCase(o.curlMessage, "chunk")) {
    r.error = "malformed chunked body";
  } else if (code == CURLE_RECV_ERROR) {
    r.error = o.headStarted && !o.headDone ? "connection closed mid-header"
                                           : "receive failed: " + socketErrorText(o.osErrno);
  } else if (code == CURLE_UNSUPPORTED_PROTOCOL) {
    // libcurl's own refusal of an "HTTP/" line without a three-digit code.
    r.error = containsIgnoreCase(o.curlMessage, "response code") ? "malformed status line" : "not an HTTP response";
  } else if (code == CURLE_WEIRD_SERVER_REPLY) {
    r.error = containsIgnoreCase(o.curlMessage, "content-length") ? "malformed Content-Length"
                                                                  : "malformed status line";
  } else {
    r.error = std::string("request failed: ") + curl_easy_strerror(code);
  }
  // Faults of the body keep the head's status (a too long Content-Length is refused before the head ends).
  if (o.status > 0 && (o.bodyTooLarge || code == CURLE_FILESIZE_EXCEEDED || code == CURLE_PARTIAL_FILE ||
                     r.error == "malformed chunked body"))
    r.status = o.status;
  return r;
}

HttpClientResult HttpClient::get(std::string_view host, std::uint16_t port, std::string_view path, int timeoutMs) {
  return request("GET", host, port, path, {}, {}, timeoutMs);
}

HttpClientResult HttpClient::post(std::string_view host, std::uint16_t port, std::string_view path,
                                  std::string_view body, std::string_view contentType, int timeoutMs) {
  return request("POST", host, port, path, body, contentType, timeoutMs);
}

}  // namespace ovrak
