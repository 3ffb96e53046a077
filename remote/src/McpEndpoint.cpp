// The MCP endpoint: origin, path and method gates, the JSON-RPC envelope,
// the version and header checks in their order, and the method table.
#include "McpJson.h"

namespace ovrak::mcp {
namespace {

constexpr int kTtlMs = 60000;

bool startsWith(std::string_view s, std::string_view p) { return s.substr(0, p.size()) == p; }

Json versionData(const Json& requested) {
  Json d = {{"supported", Json::array({kProtocolVersion})}};
  if (requested.is_string()) d["requested"] = requested;
  return d;
}

Json listResult(const McpHandler& h, const char* member, Json items) {
  return {{"resultType", "complete"}, {member, std::move(items)}, {"ttlMs", kTtlMs}, {"cacheScope", "private"},
          {"_meta", serverInfoMeta(h)}};
}

}  // namespace

std::string compact(const Json& value) { return value.dump(-1, ' ', false, Json::error_handler_t::replace); }

Json serverInfoMeta(const McpHandler& h) {
  return {{"io.modelcontextprotocol/serverInfo", {{"name", h.name}, {"version", h.version}}}};
}

http::HttpResponse jsonRpcError(int status, const Json& id, int code, const std::string& message, const Json& data) {
  Json error = {{"code", code}, {"message", message}};
  if (!data.is_null()) error["data"] = data;
  Json env = {{"jsonrpc", "2.0"}, {"error", std::move(error)}};
  if (!id.is_null()) env["id"] = id;
  return http::jsonResponse(status, compact(env));
}

http::HttpResponse jsonRpcResult(int status, const Json& id, const Json& result) {
  return http::jsonResponse(status, compact(Json{{"jsonrpc", "2.0"}, {"id", id}, {"result", result}}));
}

bool isLocalOrigin(std::optional<std::string_view> origin) {
  if (!origin) return true;
  std::string_view rest = *origin;
  if (startsWith(rest, "http://")) rest.remove_prefix(7);
  else if (startsWith(rest, "https://")) rest.remove_prefix(8);
  else return false;
  if (!rest.empty() && rest.back() == '/') rest.remove_suffix(1);
  std::string_view host;
  if (startsWith(rest, "[")) {
    const std::size_t close = rest.find(']');
    if (close == rest.npos) return false;
    host = rest.substr(0, close + 1);
  } else {
    host = rest.substr(0, rest.find(':'));
  }
  const std::string_view after = rest.substr(host.size());
  if (!after.empty()) {
    if (after.size() < 2 || after[0] != ':') return false;
    for (char c : after.substr(1))
      if (c < '0' || c > '9') return false;
  }
  return http::equalsIgnoreCase(host, "localhost") || host == "127.0.0.1" || host == "[::1]";
}

std::optional<std::string> base64Decode(std::string_view text) {
  std::string out;
  std::uint32_t bits = 0;
  int count = 0;
  int padding = 0;
  for (char c : text) {
    int v = -1;
    if (c >= 'A' && c <= 'Z') v = c - 'A';
    else if (c >= 'a' && c <= 'z') v = c - 'a' + 26;
    else if (c >= '0' && c <= '9') v = c - '0' + 52;
    else if (c == '+') v = 62;
    else if (c == '/') v = 63;
    else if (c == '=') {
      if (++padding > 2) return std::nullopt;
      continue;
    } else {
      return std::nullopt;
    }
    if (padding) return std::nullopt;
    bits = (bits << 6) | static_cast<std::uint32_t>(v);
    count += 6;
    if (count >= 8) {
      count -= 8;
      out.push_back(static_cast<char>((bits >> count) & 0xFF));
    }
  }
  return out;
}

std::optional<std::string> decodeHeaderValue(std::string_view value) {
  if (value.size() > 10 && startsWith(value, "=?base64?") && value.substr(value.size() - 2) == "?=")
    return base64Decode(value.substr(9, value.size() - 11));
  return std::string(value);
}

McpOutcome McpHandler::handle(const http::HttpRequest& request, StateTree& tree, const remote::EditSink& sink,
                        std::int64_t nowNs) const {
  McpOutcome out;
  const Json none;
  if (!isLocalOrigin(request.header("Origin"))) {
    out.response = jsonRpcError(403, none, -32600, "Forbidden: cross-origin request");
    return out;
  }
  if (request.path() != "/mcp") {
    out.response = http::HttpResponse(404);
    return out;
  }
  if (request.method != "POST") {
    out.response = http::HttpResponse(405);
    out.response.headers.push_back({"Allow", "POST"});
    return out;
  }
  Json body = Json::parse(request.body, nullptr, false);
  if (body.is_discarded()) {
    out.response = jsonRpcError(400, none, -32700, "Parse error");
    return out;
  }
  if (!body.is_object()) {
    out.response = jsonRpcError(400, none, -32600, "Invalid request: one JSON-RPC request per POST (no batches)");
    return out;
  }
  const bool hasId = body.contains("id");
  const Json id = hasId ? body["id"] : Json();
  const bool idOk = !hasId || id.is_string() || id.is_number_integer();
  const auto rpc = body.find("jsonrpc");
  const auto methodIt = body.find("method");
  if (rpc == body.end() || !rpc->is_string() || *rpc != "2.0" || methodIt == body.end() || !methodIt->is_string() ||
      !idOk) {
    out.response = jsonRpcError(400, idOk ? id : none, -32600, "Invalid request");
    return out;
  }
  if (!hasId) {
    out.response = http::HttpResponse(202);
    return out;
  }
  const std::string method = *methodIt;
  auto fail = [&](int status, int code, const std::string& message, const Json& data = Json()) {
    out.response = jsonRpcError(status, id, code, message, data);
    return out;
  };
  const Json params = body.contains("params") ? body["params"] : Json::object();
  if (!params.is_object()) return fail(400, -32602, "params must be an object");
  if (method == "initialize")
    return fail(400, -32022,
                std::string("Unsupported protocol version: Ovrak speaks MCP ") + kProtocolVersion +
                    " only (stateless \xE2\x80\x94 no initialize)",
                versionData(params.contains("protocolVersion") ? params["protocolVersion"] : Json()));
  const auto headerVersion = request.header("MCP-Protocol-Version");
  if (!headerVersion) return fail(400, -32020, "Header mismatch: the MCP-Protocol-Version header is required");
  const Json meta = params.contains("_meta") && params["_meta"].is_object() ? params["_meta"] : Json::object();
  const auto pv = meta.find("io.modelcontextprotocol/protocolVersion");
  if (pv == meta.end() || !pv->is_string())
    return fail(400, -32602, "Invalid params: _meta io.modelcontextprotocol/protocolVersion is required");
  const std::string bodyVersion = *pv;
  if (*headerVersion != bodyVersion)
    return fail(400, -32020,
                "Header mismatch: MCP-Protocol-Version header value '" + std::string(*headerVersion) +
                    "' does not match body value '" + bodyVersion + "'");
  if (bodyVersion != kProtocolVersion) return fail(400, -32022, "Unsupported protocol version", versionData(*pv));
  const auto caps = meta.find("io.modelcontextprotocol/clientCapabilities");
  if (caps == meta.end() || !caps->is_object())
    return fail(400, -32602, "Invalid params: _meta io.modelcontextprotocol/clientCapabilities is required");
  const auto mcpMethod = request.header("Mcp-Method");
  if (!mcpMethod) return fail(400, -32020, "Header mismatch: the Mcp-Method header is required");
  if (*mcpMethod != method)
    return fail(400, -32020,
                "Header mismatch: Mcp-Method header value '" + std::string(*mcpMethod) +
                    "' does not match body value '" + method + "'");
  if (method == "tools/call" || method == "prompts/get" || method == "resources/read") {
    const char* member = method == "resources/read" ? "uri" : "name";
    const std::string bodyName = params.contains(member) && params[member].is_string() ? std::string(params[member]) : "";
    const auto nameHeader = request.header("Mcp-Name");
    if (!nameHeader) return fail(400, -32020, "Header mismatch: the Mcp-Name header is required");
    const auto decoded = decodeHeaderValue(*nameHeader);
    if (!decoded || *decoded != bodyName)
      return fail(400, -32020,
                  "Header mismatch: Mcp-Name header value '" + std::string(*nameHeader) +
                      "' does not match body value '" + bodyName + "'");
  }

  if (method == "server/discover") {
    Json r = {{"resultType", "complete"},
              {"supportedVersions", Json::array({kProtocolVersion})},
              {"capabilities", {{"tools", Json::object()}, {"resources", Json::object()}}},
              {"_meta", serverInfoMeta(*this)},
              {"ttlMs", kTtlMs},
              {"cacheScope", "private"}};
    if (!instructions.empty()) r["instructions"] = instructions;
    out.response = jsonRpcResult(200, id, r);
  } else if (method == "tools/list") {
    out.response = jsonRpcResult(200, id, listResult(*this, "tools", listTools(*this)));
  } else if (method == "tools/call") {
    callTool(*this, out, id, params, tree, sink, nowNs);
  } else if (method == "resources/list") {
    Json resources = Json::array();
    if (catalog)
      for (const HelpCatalogEntry& e : catalog->entries) {
        Json r = {{"uri", e.uri}, {"name", e.name}, {"mimeType", "text/markdown"}, {"size", e.text.size()}};
        if (!e.title.empty()) r["title"] = e.title;
        if (!e.description.empty()) r["description"] = e.description;
        resources.push_back(std::move(r));
      }
    out.response = jsonRpcResult(200, id, listResult(*this, "resources", std::move(resources)));
  } else if (method == "resources/read") {
    const std::string uri = params.contains("uri") && params["uri"].is_string() ? std::string(params["uri"]) : "";
    const HelpCatalogEntry* entry = catalog ? catalog->find(uri) : nullptr;
    if (!entry) return fail(200, -32602, "Resource not found", Json{{"uri", uri}});
    Json contents = Json::array({Json{{"uri", entry->uri}, {"mimeType", "text/markdown"}, {"text", entry->text}}});
    out.response = jsonRpcResult(200, id, listResult(*this, "contents", std::move(contents)));
  } else if (method == "resources/templates/list") {
    out.response = jsonRpcResult(200, id, listResult(*this, "resourceTemplates", Json::array()));
  } else {
    return fail(404, -32601, "Method not found: " + method);
  }
  return out;
}

bool McpHandler::waitsForCatalog(const http::HttpRequest& request) const {
  if (catalog) return false;
  const auto method = request.header("Mcp-Method");
  return method && startsWith(*method, "resources/");
}

http::HttpResponse McpHandler::awaitResult(const std::string& id, const std::string& text) const {
  return textResult(*this, Json::parse(id, nullptr, false), "await", remote::RemoteAnswer{true, text});
}

}  // namespace ovrak::mcp
