#pragma once
// JSON helpers shared by the MCP endpoint and its tools; included by those
// two translation units only.
#include <nlohmann/json.hpp>

#include "ovrak/remote/McpHandler.h"

namespace ovrak::mcp {

using Json = nlohmann::json;

std::string compact(const Json& value);
Json serverInfoMeta(const McpHandler& h);
http::HttpResponse jsonRpcError(int status, const Json& id, int code, const std::string& message,
                            const Json& data = Json());
http::HttpResponse jsonRpcResult(int status, const Json& id, const Json& result);
Json listTools(const McpHandler& h);
void callTool(const McpHandler& h, McpOutcome& out, const Json& id, const Json& params, StateTree& tree,
              const remote::EditSink& sink, std::int64_t nowNs);
http::HttpResponse textResult(const McpHandler& h, const Json& id, std::string_view tool, const remote::RemoteAnswer& answer);

}  // namespace ovrak::mcp
