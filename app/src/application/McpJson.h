#pragma once
// JSON helpers shared by the MCP endpoint and its tools; included by those
// two translation units only.
#include <nlohmann/json.hpp>

#include "McpHandler.h"

namespace ovrak::mcp {

using Json = nlohmann::json;

std::string compact(const Json& value);
Json serverInfoMeta(const Handler& h);
http::Response jsonRpcError(int status, const Json& id, int code, const std::string& message,
                            const Json& data = Json());
http::Response jsonRpcResult(int status, const Json& id, const Json& result);
Json listTools(const Handler& h);
void callTool(const Handler& h, Outcome& out, const Json& id, const Json& params, StateTree& tree,
              const remote::EditSink& sink, std::int64_t nowNs);
http::Response textResult(const Handler& h, const Json& id, std::string_view tool, const remote::Answer& answer);

}  // namespace ovrak::mcp
