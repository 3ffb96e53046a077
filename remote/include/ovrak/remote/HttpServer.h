#pragma once
// The small HTTP/1.1 layer of the MCP door: a request parser with limits, the
// response writer and the persistent-connection rule. Application thread.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace ovrak::http {

struct Header {
  std::string name;
  std::string value;
};

struct HttpRequest {
  std::string method;
  std::string target;
  std::string version;
  std::vector<Header> headers;
  std::string body;

  // The first header of that name, ASCII case folded.
  std::optional<std::string_view> header(std::string_view name) const;
  // The target before any "?".
  std::string_view path() const;
  bool keepAlive() const;
};

struct HttpResponse {
  HttpResponse() = default;
  explicit HttpResponse(int s) : status(s) {}
  int status = 200;
  std::vector<Header> headers;
  std::string body;
  bool close = false;  // adds "Connection: close"; the connection ends after it
};

struct Limits {
  std::uint64_t maxHeaderBytes = 16384;
  std::uint64_t maxBodyBytes = 1048576;
};

enum class ParseResult : std::int32_t { NeedMore = 0, Complete = 1, Failed = 2 };

// Parses one request from the front of `buffer`; Complete removes its bytes,
// Failed leaves `status` set and the buffer for the caller to drop.
ParseResult parseRequest(std::string& buffer, HttpRequest& request, int& status, const Limits& limits);
std::string serialize(const HttpResponse& response);
const char* statusReason(int status);
HttpResponse jsonResponse(int status, std::string body);

bool isToken(std::string_view text);
bool headerHasToken(std::string_view value, std::string_view token);
bool equalsIgnoreCase(std::string_view a, std::string_view b);

}  // namespace ovrak::http
