#pragma once
// Blocking HTTP/1.1 exchanges on libcurl: plain requests to controllers on
// the local network (one time limit for the whole exchange, every failure a
// sentence), and the road the update check's HTTPS fetch takes too. Any
// thread; nothing is kept between calls.
#include <cstdint>
#include <string>
#include <string_view>

namespace ovrak {

// The largest body, by length, chunked or read to the close.
inline constexpr std::size_t kHttpMaxBody = 16u * 1024u * 1024u;
// The largest response head (all heads, interim ones included).
inline constexpr std::size_t kHttpMaxHead = 65536;

struct HttpClientResult {
  int ok = 0;      // 1: a complete response with a status of 200..299
  int status = 0;  // 0 when no head was read
  std::string body;   // also kept for an error status; empty on every failure
  std::string error;  // empty when ok
};

class HttpClient {
 public:
  static HttpClientResult get(std::string_view host, std::uint16_t port, std::string_view path, int timeoutMs);
  static HttpClientResult post(std::string_view host, std::uint16_t port, std::string_view path,
                               std::string_view body, std::string_view contentType, int timeoutMs);
  // IPv4, "Connection: close"; a time limit below 1 ms counts as 1 ms.
  static HttpClientResult request(std::string_view method, std::string_view host, std::uint16_t port,
                                  std::string_view path, std::string_view body, std::string_view contentType,
                                  int timeoutMs);
  static std::string timeoutError(int timeoutMs, std::string_view phase);

  // One exchange by URL, as both kinds of caller describe it.
  struct Exchange {
    std::string method = "GET";
    std::string url;
    std::string requestTarget;  // sent as is in the request line; empty: the URL's
    std::string body;
    std::string contentType;
    std::string userAgent = "Ovrak";
    const char* protocols = "http";  // the URL schemes allowed
    bool ipv4Only = false;
    int totalTimeoutMs = 0;  // the whole exchange; 0: none
    int idleTimeoutMs = 0;   // nothing moved for this long, in any phase; 0: none
    bool readErrorBodies = true;
    // Refuse what libcurl would let pass: a Content-Length that is not 1 to 18
    // digits, and an answer without an HTTP/1.x status line.
    bool strictHeads = false;
  };
  // What happened, before either caller words it.
  struct Outcome {
    int curlCode = 0;
    int osErrno = 0;
    int status = 0;
    std::string reason;
    std::string body;
    std::string curlMessage;
    bool headDone = false;     // a final (non-interim) head arrived whole
    bool headStarted = false;  // some head bytes arrived
    bool connected = false;
    bool requestSent = false;
    bool idleTimedOut = false;
    bool headTooLarge = false;
    bool bodyTooLarge = false;
    bool errorBodySkipped = false;
    bool initFailed = false;
    bool badLength = false;
    bool badStatusLine = false;  // began "HTTP/" without a three-digit status
    bool notHttp = false;
  };
  static Outcome exchange(const Exchange& e);
};

}  // namespace ovrak
