// Bytes on the MCP port: the HTTP request parser, then the JSON-RPC handler
// for whatever request it completes.
#include <cstddef>
#include <cstdint>
#include <string>

#include "RemoteFuzzTree.h"
#include "ovrak/UiEdit.h"
#include "ovrak/remote/HttpServer.h"
#include "ovrak/remote/McpHandler.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace ovrak;
  static mcp::HelpCatalog catalog = [] {
    mcp::HelpCatalog c;
    c.found = true;
    c.entries.push_back({"ovrak-help:///a/b", "b", "B", "About b.", "# b\n"});
    return c;
  }();
  static mcp::McpHandler handler = [] {
    mcp::McpHandler h;
    h.catalog = &catalog;
    h.lookEnabled = true;
    return h;
  }();
  StateTree& tree = fuzz::remoteFuzzTree();
  const remote::EditSink sink = [](const UiEdit&) {};
  std::string buffer(reinterpret_cast<const char*>(data), size);
  http::Limits limits;
  limits.maxBodyBytes = 65536;
  for (int i = 0; i < 8; ++i) {
    http::HttpRequest request;
    int status = 0;
    if (http::parseRequest(buffer, request, status, limits) != http::ParseResult::Complete) break;
    request.keepAlive();
    handler.waitsForCatalog(request);
    const mcp::McpOutcome out = handler.handle(request, tree, sink, 0);
    http::serialize(out.response);
    if (out.await) handler.awaitResult(out.await->id, "1");
  }
  return 0;
}
