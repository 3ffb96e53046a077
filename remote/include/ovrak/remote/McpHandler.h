#pragma once
// The MCP request handler: turns one HTTP request to "/mcp" into a JSON-RPC
// answer, or into an await held for later. Keeps nothing between requests.
// Application thread.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "ovrak/Base64.h"
#include "ovrak/remote/HttpServer.h"
#include "ovrak/LookSlot.h"
#include "ovrak/MonitorDemand.h"
#include "ovrak/remote/RemotePathApi.h"

namespace ovrak {

class StateTree;

namespace mcp {

inline constexpr const char* kProtocolVersion = "2026-07-28";

// A held await: the request's JSON-RPC id (as compact JSON text) and its trap.
struct PendingAwait {
  std::string id;
  remote::AwaitTrap trap;
};

// A held look: the request's JSON-RPC id (as compact JSON text) and the
// target text exactly as the client sent it.
struct PendingLook {
  std::string id;
  std::string target;
};

// A finished look picture, or the sentence saying why there is none.
struct LookAnswer {
  std::int32_t ok = 0;
  std::string reason;
  std::string data;  // Base64 of the encoded picture
  std::string mimeType;
  std::int32_t width = 0;
  std::int32_t height = 0;
  std::int32_t sourceWidth = 0;
  std::int32_t sourceHeight = 0;
};

// At most one of await and look is set; then response is not sent.
struct McpOutcome {
  http::HttpResponse response;
  std::optional<PendingAwait> await;
  std::optional<PendingLook> look;
};

// The help articles offered as resources, built once per start on a pooled
// thread and read without copying afterwards.
struct HelpCatalogEntry {
  std::string uri;
  std::string name;
  std::string title;
  std::string description;
  std::string text;
};
struct HelpCatalog {
  std::string folder;
  bool found = false;
  std::vector<HelpCatalogEntry> entries;
  const HelpCatalogEntry* find(std::string_view uri) const;
};
HelpCatalog buildHelpCatalog(const std::string& folder);

class McpHandler {
 public:
  // Resource requests wait in their connection's queue until the catalog is built.
  bool waitsForCatalog(const http::HttpRequest& request) const;
  McpOutcome handle(const http::HttpRequest& request, StateTree& tree, const remote::EditSink& sink,
                 std::int64_t nowNs) const;
  // The answer of a held await once it holds or its time ran out.
  http::HttpResponse awaitResult(const std::string& id, const std::string& text) const;
  // The answer of a held look once its picture job finished.
  http::HttpResponse lookResult(const PendingLook& look, const LookAnswer& answer) const;

  std::string name = "ovrak";
  std::string version = "2026.11.11-beta";
  std::string instructions;
  int writesAllowed = 1;
  std::uint64_t answerBound = 65536;
  // Pictures need the engine's look requests; without them there is no look tool.
  bool lookEnabled = false;
  std::uint64_t imageBound = 1048576;
  remote::EngineVersionSource engineVersionSource;
  const HelpCatalog* catalog = nullptr;  // not owned; null until built
};

bool isLocalOrigin(std::optional<std::string_view> origin);
std::optional<std::string> decodeHeaderValue(std::string_view value);
std::optional<std::string> base64Decode(std::string_view text);
using ovrak::base64Encode;

struct EncodedPicture {
  std::string data;  // Base64; empty when nothing fits
  std::string mimeType;
  std::int32_t quality = 0;  // 0 for PNG, else the JPEG quality
};
// PNG when its Base64 fits `bound`, else the best JPEG quality that fits.
EncodedPicture encodePicture(int width, int height, const std::uint8_t* pixels, std::uint64_t bound);
// The picture job; runs on a pooled worker thread.
LookAnswer makeLookAnswer(const LookCaptureResult& picture, std::uint64_t imageBound);
LookAnswer failedLookAnswer(std::string reason);

// The instructions text offered to clients.
const char* instructionsText();

}  // namespace mcp
}  // namespace ovrak
