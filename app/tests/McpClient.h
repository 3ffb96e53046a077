#pragma once
// An HTTP client for the MCP server's tests: requests to "/mcp" and the
// responses read back without waiting.
#include <cstdlib>
#include <optional>
#include <string>

#include <nlohmann/json.hpp>

#include "FreePort.h"

namespace ovrak::test {

struct HttpAnswer {
  int status = 0;
  std::string head;
  std::string body;
  nlohmann::json json() const { return nlohmann::json::parse(body, nullptr, false); }
};

class HttpClient : public LoopbackClient {
 public:
  using LoopbackClient::LoopbackClient;
  // One complete response received so far, without waiting.
  std::optional<HttpAnswer> poll() {
    drain();
    const std::size_t end = in.find("\r\n\r\n");
    if (end == std::string::npos) return std::nullopt;
    HttpAnswer a;
    a.head = in.substr(0, end);
    a.status = std::atoi(a.head.c_str() + 9);
    const std::size_t cl = a.head.find("Content-Length: ");
    const std::size_t length = cl == std::string::npos ? 0 : std::stoul(a.head.substr(cl + 16));
    if (in.size() < end + 4 + length) return std::nullopt;
    a.body = in.substr(end + 4, length);
    in.erase(0, end + 4 + length);
    return a;
  }
};

inline std::string post(const std::string& body, const std::string& headers, const std::string& target = "/mcp") {
  return "POST " + target + " HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Type: application/json\r\n" + headers +
         "Content-Length: " + std::to_string(body.size()) + "\r\n\r\n" + body;
}

// A well-formed request of `method` with `params`, headers matching.
inline std::string rpc(int id, const std::string& method, nlohmann::json params = nlohmann::json::object()) {
  params["_meta"] = {{"io.modelcontextprotocol/protocolVersion", "2026-07-28"},
                     {"io.modelcontextprotocol/clientCapabilities", nlohmann::json::object()}};
  std::string headers = "MCP-Protocol-Version: 2026-07-28\r\nMcp-Method: " + method + "\r\n";
  if (params.contains("name")) headers += "Mcp-Name: " + params["name"].get<std::string>() + "\r\n";
  if (params.contains("uri")) headers += "Mcp-Name: " + params["uri"].get<std::string>() + "\r\n";
  const nlohmann::json body = {{"jsonrpc", "2.0"}, {"id", id}, {"method", method}, {"params", params}};
  return post(body.dump(), headers);
}

}  // namespace ovrak::test
