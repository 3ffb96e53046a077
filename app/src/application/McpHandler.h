#pragma once
// The MCP request handler: turns one HTTP request to "/mcp" into a JSON-RPC
// answer, or into an await held for later. Keeps nothing between requests.
// Application thread.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "HttpServer.h"
#include "ovrak/app/RemoteVerbs.h"

namespace ovrak {

class StateTree;

namespace mcp {

inline constexpr const char* kProtocolVersion = "2026-07-28";

// A held await: the request's JSON-RPC id (as compact JSON text) and its trap.
struct PendingAwait {
  std::string id;
  remote::AwaitTrap trap;
};

struct Outcome {
  http::Response response;
  std::optional<PendingAwait> await;
};

class Handler {
 public:
  Outcome handle(const http::Request& request, StateTree& tree, const remote::EditSink& sink,
                 std::int64_t nowNs) const;
  // The answer of a held await once it holds or its time ran out.
  http::Response awaitResult(const std::string& id, const std::string& text) const;

  std::string name = "ovrak";
  std::string version = "2026.11.11-beta";
  std::string instructions;
  int writesAllowed = 1;
  std::uint64_t answerBound = 65536;
  // Pictures need the engine's picture exchange; without it there is no look tool.
  bool lookEnabled = false;
  std::uint64_t imageBound = 1048576;
  remote::EngineVersionSource engineVersionSource;
};

bool isLocalOrigin(std::optional<std::string_view> origin);
std::optional<std::string> decodeHeaderValue(std::string_view value);
std::optional<std::string> base64Decode(std::string_view text);
// The instructions text offered to clients.
const char* instructionsText();

}  // namespace mcp
}  // namespace ovrak
