// The MCP door against a booted application: a real HTTP client over
// loopback posting JSON-RPC to /mcp. Every wait is bounded.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <nlohmann/json.hpp>
#include <string>
#include <thread>

#include "McpClient.h"
#include "AppFixture.h"
#include "ovrak/StateTree.h"
#include "ovrak/remote/RemotePathApi.h"

namespace ovrak::test {
namespace {

using Json = nlohmann::json;

std::string call(int id, const std::string& tool, const Json& args) {
  return rpc(id, "tools/call", {{"name", tool}, {"arguments", args}});
}

class McpServerTest : public AppFixture {
 protected:
  Application& start() {
    ApplicationOptions o;
    port = freeLoopbackPort();
    o.mcpPort = port;
    Application& a = booted(o);
    StateTree& t = a.tree();
    t.ensureProp(paths::parse("mtest/f"), PropType::Float).fval = 0.25f;
    t.ensureProp(paths::parse("mtest/i"), PropType::Int).maxValue = 10.f;
    t.ensureProp(paths::parse("mtest/t"), PropType::Text);
    t.ensureProp(paths::parse("mtest/cmd/go"), PropType::Trigger);
    t.ensureProp(paths::parse("mtest/cmd/x"), PropType::Float);
    t.ensureProp(paths::parse("mtest/cmd/y"), PropType::Text);
    step();
    return a;
  }
  std::optional<HttpAnswer> await(HttpClient& c, int steps = 300) {
    for (int i = 0; i < steps; ++i) {
      step();
      if (auto a = c.poll()) return a;
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return std::nullopt;
  }
  HttpAnswer ask(HttpClient& c, const std::string& request) {
    c.send(request);
    return await(c).value_or(HttpAnswer{});
  }
  // The text of a tool result, "err " first when it is an error.
  std::string toolText(HttpClient& c, const std::string& tool, const Json& args) {
    const HttpAnswer a = ask(c, call(++id, tool, args));
    const Json j = a.json();
    if (a.status != 200 || !j.contains("result")) return "<" + std::to_string(a.status) + " " + a.body + ">";
    const Json& r = j["result"];
    const std::string text = r["content"][0]["text"];
    EXPECT_EQ(r["isError"].get<bool>(), text.starts_with("err ")) << tool << " " << args.dump();
    return text;
  }

  int port = 0;
  int id = 0;
};

TEST_F(McpServerTest, ToolsAnswerTheirCalls) {
  Application& a = start();
  ASSERT_TRUE(a.serverOpen(1));
  HttpClient c(port);
  ASSERT_TRUE(c.connected());
  struct Case {
    const char* tool;
    const char* args;
    const char* answer;  // a trailing "…" compares the start only
  };
  const Case table[] = {
      {"get", R"({"path":"mtest/f"})", "0.25"},
      {"describe", R"({"path":"mtest/f"})", R"({"t":"float","v":0.25})"},
      {"describe", R"({"path":".","depth":0})", R"({"t":"node","ver":…)"},
      {"set", R"({"path":"mtest/f","value":0.5})", "ok"},
      {"get", R"({"path":"mtest/f"})", "0.5"},
      {"set", R"({"path":"mtest/i","value":2.0})", "ok"},
      {"get", R"({"path":"mtest/i"})", "2"},
      {"set", R"({"path":"mtest/t","value":"two words\nline"})", "ok"},
      {"get", R"({"path":"mtest/t"})", "two words\nline"},
      {"fire", R"({"path":"mtest/cmd/go","args":{"y":"a b","x":3}})", "ok"},
      {"dump", R"({"path":"mtest/cmd"})", R"({"go":1,"x":3,"y":"a b"})"},
      {"await", R"({"path":"mtest/i","op":">=","value":2})", "2"},
      // Argument checks and verb refusals come back as error results.
      {"get", R"({"path":"mtest/nothing"})", "err unknown path"},
      {"get", R"({"path":"mtest/f","verbose":"yes"})", "err usage: get: verbose is a boolean"},
      {"describe", R"({"depth":2.5})", "err usage: describe: depth is an integer 0..16"},
      {"describe", "null", "err usage: describe: path is required"},
      {"set", R"({"path":"mtest/f","value":null})",
       "err usage: set: path and value (a string, number or boolean) are required"},
      {"fire", R"({"path":"mtest/cmd/go","args":{"x":null}})",
       "err usage: fire: args is an object of name \xE2\x86\x92 string, number or boolean"},
      {"await", R"({"path":"mtest/i","op":"eq"})", "err usage: await: value is required for eq\xE2\x80\xA6lt"},
      {"await", R"({"path":"mtest/i","op":"ver","compare":"gt"})", "err usage: await: compare needs version"},
      {"await", R"({"path":"mtest/i","op":"ver","version":1.5})",
       "err usage: await: version is a non-negative integer"},
      {"await", R"({"path":"mtest/i","op":"near","value":1})", "err usage: await: op is eq, ne, ge, le, gt, lt or ver"},
  };
  for (const Case& k : table) {
    Json args = Json::parse(k.args);
    const std::string got = toolText(c, k.tool, args);
    std::string want = k.answer;
    if (want.ends_with("\xE2\x80\xA6") && !want.ends_with("lt")) {
      want.resize(want.size() - 3);
      EXPECT_TRUE(got.starts_with(want)) << k.tool << " " << k.args << " -> " << got;
    } else {
      EXPECT_EQ(got, want) << k.tool << " " << k.args;
    }
  }
  EXPECT_FLOAT_EQ(readFloat(a.tree(), paths::parse("mtest/cmd/x"), -1.f), 3.f);
}

TEST_F(McpServerTest, AHeldAwaitIsAnsweredWhenItHoldsOrTimesOut) {
  Application& a = start();
  HttpClient c(port);
  ASSERT_TRUE(c.connected());
  c.send(call(1, "await", {{"path", "mtest/i"}, {"op", "eq"}, {"value", 4}}));
  for (int i = 0; i < 20; ++i) step();
  ASSERT_FALSE(c.poll().has_value());
  // A second connection is served while the first waits.
  HttpClient other(port);
  EXPECT_EQ(ask(other, call(2, "set", {{"path", "mtest/i"}, {"value", 4}})).json()["result"]["content"][0]["text"], "ok");
  const auto held = await(c);
  ASSERT_TRUE(held.has_value());
  const Json j = held->json();
  EXPECT_EQ(j["id"], 1);
  EXPECT_EQ(j["result"]["content"][0]["text"], "4");
  EXPECT_FALSE(j["result"]["isError"].get<bool>());

  c.send(call(3, "await", {{"path", "mtest/i"}, {"op", "eq"}, {"value", 9}, {"timeout", 0.05}}));
  std::optional<HttpAnswer> timedOut;
  for (int i = 0; i < 500 && !timedOut; ++i) {
    step();
    timedOut = c.poll();
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  ASSERT_TRUE(timedOut.has_value());
  EXPECT_EQ(timedOut->json()["id"], 3);
  EXPECT_FALSE(timedOut->json()["result"]["isError"].get<bool>());
  (void)a;
}

TEST_F(McpServerTest, ListsToolsAndRefusesChangesWhenReadOnly) {
  Application& a = start();
  HttpClient c(port);
  ASSERT_TRUE(c.connected());
  auto names = [&] {
    const Json j = ask(c, rpc(++id, "tools/list")).json();
    std::vector<std::string> n;
    for (const Json& t : j["result"]["tools"]) n.push_back(t["name"]);
    EXPECT_EQ(j["result"]["ttlMs"], 60000);
    EXPECT_EQ(j["result"]["_meta"]["io.modelcontextprotocol/serverInfo"]["name"], "ovrak");
    return n;
  };
  EXPECT_EQ(names(), (std::vector<std::string>{"describe", "get", "dump", "set", "fire", "bind", "unbind", "await"}));
  a.tree().setFloat(paths::parse("settings/remoteAccess"), 0.f);
  step();
  EXPECT_EQ(names(), (std::vector<std::string>{"describe", "get", "dump", "await"}));
  const std::string refusal = toolText(c, "set", Json::object());
  EXPECT_TRUE(refusal.starts_with("err refused: read only \xE2\x80\x94 ")) << refusal;
  toolText(c, "set", {{"path", "mtest/f"}, {"value", 1}});
  EXPECT_FLOAT_EQ(readFloat(a.tree(), paths::parse("mtest/f"), -1.f), 0.25f);
  EXPECT_EQ(toolText(c, "get", {{"path", "mtest/f"}}), "0.25");
}

TEST_F(McpServerTest, HelpArticlesAreResources) {
  start();
  HttpClient c(port);
  ASSERT_TRUE(c.connected());
  // Resource requests wait in their queue until the catalog is built; the
  // bounded wait covers that.
  const Json list = ask(c, rpc(++id, "resources/list")).json();
  const Json& resources = list["result"]["resources"];
  ASSERT_TRUE(resources.is_array());
  const auto home = std::find_if(resources.begin(), resources.end(),
                                 [](const Json& r) { return r["uri"] == "ovrak-help:///basics/home"; });
  ASSERT_NE(home, resources.end()) << list.dump();
  EXPECT_EQ((*home)["mimeType"], "text/markdown");
  EXPECT_EQ((*home)["name"], "home");
  for (const Json& r : resources) EXPECT_EQ(r["uri"].get<std::string>().find('#'), std::string::npos);

  const Json read = ask(c, rpc(++id, "resources/read", {{"uri", "ovrak-help:///basics/home"}})).json();
  const std::string text = read["result"]["contents"][0]["text"];
  EXPECT_NE(text.find("Ovrak plays generative visuals live"), std::string::npos);
  EXPECT_EQ(text.size(), (*home)["size"].get<std::size_t>());

  const Json missing = ask(c, rpc(++id, "resources/read", {{"uri", "ovrak-help:///nope"}})).json();
  EXPECT_EQ(missing["error"]["code"], -32602);
  EXPECT_EQ(missing["error"]["data"]["uri"], "ovrak-help:///nope");
}

TEST_F(McpServerTest, BadRequestsGetTheirErrors) {
  start();
  struct Case {
    std::string request;
    int status;
    int code;  // 0: no JSON-RPC body
    const char* message;
  };
  const std::string versionHeaders = "MCP-Protocol-Version: 2026-07-28\r\nMcp-Method: tools/list\r\n";
  const Case table[] = {
      {post("{not json", versionHeaders), 400, -32700, "Parse error"},
      {post("[]", versionHeaders), 400, -32600, "Invalid request: one JSON-RPC request per POST (no batches)"},
      {post(R"({"jsonrpc":2,"id":1,"method":"tools/list"})", versionHeaders), 400, -32600, "Invalid request"},
      {rpc(1, "no/such"), 404, -32601, "Method not found: no/such"},
      {rpc(1, "prompts/get", {{"name", "x"}}), 404, -32601, "Method not found: prompts/get"},
      {rpc(1, "initialize", {{"protocolVersion", "2025-06-18"}}), 400, -32022,
       "Unsupported protocol version: Ovrak speaks MCP 2026-07-28 only (stateless \xE2\x80\x94 no initialize)"},
      {post(R"({"jsonrpc":"2.0","id":1,"method":"tools/list","params":{}})", ""), 400, -32020,
       "Header mismatch: the MCP-Protocol-Version header is required"},
      {call(1, "Describe", {{"path", "."}}), 200, -32602, "Unknown tool: Describe"},
      {call(1, "look", {{"target", "output:0"}}), 200, -32602, "Unknown tool: look"},
      {rpc(1, "tools/call", {{"name", "get"}, {"arguments", Json::array()}}), 200, -32602,
       "arguments must be an object"},
      {post(R"({"jsonrpc":"2.0","method":"anything"})", ""), 202, 0, ""},
      {post("{}", "Origin: http://example.com\r\n"), 403, -32600, "Forbidden: cross-origin request"},
      {post("{}", "", "/other"), 404, 0, ""},
      {"GET /mcp HTTP/1.1\r\nHost: x\r\n\r\n", 405, 0, ""},
  };
  for (const Case& k : table) {
    HttpClient c(port);
    ASSERT_TRUE(c.connected());
    const HttpAnswer a = ask(c, k.request);
    EXPECT_EQ(a.status, k.status) << k.request;
    if (k.code == 0) {
      EXPECT_TRUE(a.body.empty()) << k.request;
      continue;
    }
    const Json j = a.json();
    EXPECT_EQ(j["error"]["code"], k.code) << k.request;
    EXPECT_EQ(j["error"]["message"], k.message) << k.request;
  }
  // initialize names the supported version and the one asked for.
  HttpClient c(port);
  const Json init = ask(c, rpc(1, "initialize", {{"protocolVersion", "2025-06-18"}})).json();
  EXPECT_EQ(init["error"]["data"], (Json{{"requested", "2025-06-18"}, {"supported", {"2026-07-28"}}}));
  // A wrong method answers with the methods allowed.
  HttpClient g(port);
  EXPECT_NE(ask(g, "GET /mcp HTTP/1.1\r\nHost: x\r\n\r\n").head.find("Allow: POST"), std::string::npos);
}

TEST_F(McpServerTest, MalformedHttpIsAnsweredAfterTheValidRequestAndCloses) {
  start();
  HttpClient c(port);
  ASSERT_TRUE(c.connected());
  c.send(rpc(1, "tools/list") + "POST /mcp HTTP/1.1\r\nHost: x\r\n\r\n" + rpc(2, "tools/list"));
  const auto first = await(c);
  ASSERT_TRUE(first.has_value());
  EXPECT_EQ(first->status, 200);
  EXPECT_EQ(first->json()["id"], 1);
  const auto second = await(c);
  ASSERT_TRUE(second.has_value());
  EXPECT_EQ(second->status, 411);
  EXPECT_NE(second->head.find("Connection: close"), std::string::npos);
  for (int i = 0; i < 50 && !c.closed; ++i) {
    step();
    EXPECT_FALSE(c.poll().has_value());
  }
  EXPECT_TRUE(c.closed);

  // An HTTP/1.0 request without keep-alive is answered and closed.
  HttpClient old(port);
  std::string request = rpc(3, "tools/list");
  request.replace(request.find("HTTP/1.1"), 8, "HTTP/1.0");
  const HttpAnswer a = ask(old, request);
  EXPECT_EQ(a.status, 200);
  EXPECT_NE(a.head.find("Connection: close"), std::string::npos);
}

TEST_F(McpServerTest, MalformedHttpGetsItsStatus) {
  start();
  const std::string body = R"({"jsonrpc":"2.0","method":"x"})";
  const std::string length = "Content-Length: " + std::to_string(body.size()) + "\r\n";
  struct Case {
    std::string request;
    int status;
  };
  const Case table[] = {
      {"POST  /mcp HTTP/1.1\r\n\r\n", 400},
      {"POST /mcp HTTP/2.0\r\n\r\n", 505},
      {"POST /mcp http/1.1\r\n\r\n", 400},
      {"POST /mcp HTTP/1.1\r\nBad Name: x\r\n\r\n", 400},
      {"POST /mcp HTTP/1.1\r\nTransfer-Encoding: chunked\r\n" + length + "\r\n" + body, 501},
      {"POST /mcp HTTP/1.1\r\nContent-Length: 1048577\r\n\r\n", 413},
      {"POST /mcp HTTP/1.1\r\nContent-Length: 0000000000001\r\n\r\nx", 413},
      {"POST /mcp HTTP/1.1\r\nContent-Length: +1\r\n\r\nx", 400},
      {"POST /mcp HTTP/1.1\r\nX: " + std::string(20000, 'a'), 431},
      // Blank lines before a request are skipped; the notification is accepted.
      {"\r\n\r\nPOST /mcp HTTP/1.1\r\n" + length + "\r\n" + body, 202},
  };
  for (const Case& k : table) {
    HttpClient c(port);
    ASSERT_TRUE(c.connected());
    const HttpAnswer a = ask(c, k.request);
    EXPECT_EQ(a.status, k.status) << k.request.substr(0, 80);
  }
}

TEST_F(McpServerTest, AClientThatLeavesDropsItsHeldAwait) {
  Application& a = start();
  {
    HttpClient gone(port);
    gone.send(call(1, "await", {{"path", "mtest/i"}, {"op", "eq"}, {"value", 5}}));
    for (int i = 0; i < 10; ++i) step();
  }
  HttpClient c(port);
  c.send(call(2, "await", {{"path", "mtest/i"}, {"op", "eq"}, {"value", 5}}));
  for (int i = 0; i < 10; ++i) step();
  a.tree().setFloat(paths::parse("mtest/i"), 5.f);
  const auto held = await(c);
  ASSERT_TRUE(held.has_value());
  EXPECT_EQ(held->json()["id"], 2);
  EXPECT_EQ(held->json()["result"]["content"][0]["text"], "5");
}


TEST_F(McpServerTest, TextThatIsNotUtf8NeverReachesTheTree) {
  Application& a = start();
  HttpClient c(port);
  ASSERT_TRUE(c.connected());
  // Raw bytes and a lone surrogate escape: neither is JSON text.
  for (const std::string& value : {std::string("\xFF\xFE\xC3"), std::string("\\udcff")}) {
    std::string request = call(++id, "set", {{"path", "mtest/t"}, {"value", "@VALUE@"}});
    const std::size_t at = request.find("@VALUE@");
    request.replace(at, 7, value);
    // Content-Length counted the placeholder: restate it.
    const std::size_t body = request.find("\r\n\r\n") + 4;
    const std::size_t cl = request.find("Content-Length: ");
    request.replace(cl, request.find("\r\n", cl) - cl, "Content-Length: " + std::to_string(request.size() - body));
    const HttpAnswer answer = ask(c, request);
    EXPECT_EQ(answer.status, 400) << value;
    EXPECT_EQ(answer.json()["error"]["code"], -32700) << value;
  }
  EXPECT_EQ(readText(a.tree(), paths::parse("mtest/t")), "");
  // The set verb in the tools' verbatim form refuses such text itself.
  int edits = 0;
  const remote::RemoteAnswer refused = remote::set(a.tree(), "mtest/t", "\xFF\xFE\xC3", remote::TextForm::Verbatim,
                                             [&](const UiEdit&) { ++edits; });
  EXPECT_FALSE(refused.ok);
  EXPECT_EQ(refused.text, "bad value");
  EXPECT_EQ(edits, 0);
  EXPECT_EQ(toolText(c, "set", {{"path", "mtest/t"}, {"value", "h\xC3\xA9"}}), "ok");
  EXPECT_EQ(toolText(c, "get", {{"path", "mtest/t"}}), "h\xC3\xA9");
}

TEST_F(McpServerTest, NumbersOutsideFloatRangeAreRefused) {
  start();
  HttpClient c(port);
  ASSERT_TRUE(c.connected());
  EXPECT_EQ(toolText(c, "set", {{"path", "mtest/f"}, {"value", "1e40"}}), "err bad value");
  EXPECT_EQ(toolText(c, "set", {{"path", "mtest/f"}, {"value", -1e40}}), "err bad value");
  EXPECT_EQ(toolText(c, "set", {{"path", "mtest/i"}, {"value", 1e39}}), "err bad value");
  EXPECT_EQ(toolText(c, "get", {{"path", "mtest/f"}}), "0.25");
}

TEST_F(McpServerTest, RequestsQueuedBehindAHeldAwaitAreBounded) {
  Application& a = start();
  HttpClient c(port);
  ASSERT_TRUE(c.connected());
  c.send(call(1, "await", {{"path", "mtest/i"}, {"op", "eq"}, {"value", 4}, {"timeout", 60}}));
  for (int i = 0; i < 3; ++i) step();
  // 200 requests of 8 KiB behind it, about 1.6 MiB, a few per tick.
  const std::string one = "POST /elsewhere HTTP/1.1\r\nContent-Length: 8192\r\n\r\n" + std::string(8192, 'x');
  constexpr int kSent = 200;
  for (int i = 0; i < kSent; i += 4) {
    c.send(one + one + one + one);
    step();
  }
  for (int i = 0; i < 5; ++i) step();
  a.tree().setFloat(paths::parse("mtest/i"), 4.f);
  const auto held = await(c);
  ASSERT_TRUE(held.has_value());
  EXPECT_EQ(held->json()["id"], 1);
  int notFound = 0;
  std::optional<HttpAnswer> last;
  while (auto next = await(c, 50)) {
    if (next->status != 404) {
      last = next;
      break;
    }
    ++notFound;
  }
  EXPECT_LT(notFound, 130);  // about 1 MiB of them
  EXPECT_GT(notFound, 100);
  ASSERT_TRUE(last.has_value());
  EXPECT_EQ(last->status, 413);
  EXPECT_NE(last->head.find("Connection: close"), std::string::npos);
}

TEST_F(McpServerTest, ACrossOriginPageChangesNothing) {
  Application& a = start();
  HttpClient c(port);
  ASSERT_TRUE(c.connected());
  std::string request = call(1, "set", {{"path", "mtest/f"}, {"value", 1}});
  request.insert(request.find("\r\n") + 2, "Origin: http://example.com\r\n");
  const HttpAnswer answer = ask(c, request);
  EXPECT_EQ(answer.status, 403);
  EXPECT_EQ(answer.json()["error"]["message"], "Forbidden: cross-origin request");
  EXPECT_FLOAT_EQ(readFloat(a.tree(), paths::parse("mtest/f"), -1.f), 0.25f);
}

TEST_F(McpServerTest, OpeningSaysWhereItListensOrWhyItCannot) {
  testing::internal::CaptureStdout();
  Application& a = start();
  const std::string out = testing::internal::GetCapturedStdout();
  EXPECT_NE(out.find("ovrak: mcp listening on " + std::to_string(port) + "\n"), std::string::npos) << out;

  a.mcp.stop();
  int blocker = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_port = htons(static_cast<std::uint16_t>(port));
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  ASSERT_EQ(::bind(blocker, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
  ASSERT_EQ(::listen(blocker, 1), 0);
  testing::internal::CaptureStderr();
  EXPECT_FALSE(a.mcp.open(port));
  const std::string err = testing::internal::GetCapturedStderr();
  const std::string reason = "bind " + std::to_string(port) + " failed: ";
  EXPECT_TRUE(a.mcp.lastError().starts_with(reason)) << a.mcp.lastError();
  EXPECT_NE(err.find("ovrak: mcp " + reason), std::string::npos) << err;
  ::close(blocker);
  testing::internal::CaptureStderr();
  EXPECT_FALSE(a.mcp.open(0));
  EXPECT_NE(testing::internal::GetCapturedStderr().find("ovrak: mcp port 0 out of range\n"), std::string::npos);
}

}  // namespace
}  // namespace ovrak::test
