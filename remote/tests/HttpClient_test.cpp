// The client against a small HTTP server on 127.0.0.1 run by the test.
#include "ovrak/remote/HttpClient.h"

#include <gtest/gtest.h>

#include <mutex>
#include <string>
#include <vector>

#include "FreePort.h"
#include "LocalHttpServer.h"

namespace ovrak {
namespace {

using test::LocalServer;

// Answers every connection with `reply` and keeps the request heads it read.
class ScriptedServer {
 public:
  explicit ScriptedServer(std::string reply)
      : reply_(std::move(reply)), server_([this](int c) {
          const std::string head = LocalServer::readRequestHead(c);
          {
            std::lock_guard lock(mutex_);
            heads_.push_back(head);
          }
          LocalServer::sendAll(c, reply_);
        }) {}
  std::uint16_t port() const {
    const std::string url = server_.url("");
    return static_cast<std::uint16_t>(std::stoi(url.substr(url.rfind(':') + 1)));
  }
  std::string lastHead() {
    std::lock_guard lock(mutex_);
    return heads_.empty() ? std::string() : heads_.back();
  }
  int connections() const { return server_.connections(); }

 private:
  std::string reply_;
  std::mutex mutex_;
  std::vector<std::string> heads_;
  LocalServer server_;
};

TEST(HttpClient, RequestsCarryTheirFixedHeadersAndOnlyTheLengthsTheyNeed) {
  ScriptedServer server(test::response("200 OK", "{}"));
  HttpClientResult r = HttpClient::get("127.0.0.1", server.port(), "/json/cfg", 3000);
  EXPECT_EQ(r.ok, 1) << r.error;
  EXPECT_EQ(r.status, 200);
  EXPECT_EQ(r.body, "{}");
  EXPECT_EQ(r.error, "");
  std::string head = server.lastHead();
  EXPECT_EQ(head.rfind("GET /json/cfg HTTP/1.1\r\n", 0), 0u) << head;
  for (const std::string& line : {"Host: 127.0.0.1:" + std::to_string(server.port()), std::string("User-Agent: Ovrak"),
                                 std::string("Accept: */*"), std::string("Connection: close")})
    EXPECT_NE(head.find("\r\n" + line + "\r\n"), std::string::npos) << line << " in " << head;
  EXPECT_EQ(head.find("Content-Length"), std::string::npos) << head;
  EXPECT_EQ(head.find("Content-Type"), std::string::npos) << head;

  r = HttpClient::post("localhost", server.port(), "", "", "application/json", 3000);
  EXPECT_EQ(r.ok, 1) << r.error;
  head = server.lastHead();
  EXPECT_EQ(head.rfind("POST / HTTP/1.1\r\n", 0), 0u) << head;
  EXPECT_NE(head.find("\r\nContent-Length: 0\r\n"), std::string::npos) << head;
  EXPECT_NE(head.find("\r\nContent-Type: application/json\r\n"), std::string::npos) << head;
  EXPECT_EQ(head.find("Expect:"), std::string::npos) << head;
}

TEST(HttpClient, ResponsesAndTheirFaultsAreWorded) {
  struct Row {
    const char* name;
    std::string reply;
    int ok;
    int status;
    std::string body;
    std::string error;
  } rows[] = {
      {"error status", "HTTP/1.1 404 Not Found\r\nContent-Length: 4\r\n\r\nnope", 0, 404, "nope", "HTTP 404 Not Found"},
      {"no reason", "HTTP/1.1 200\r\nContent-Length: 2\r\n\r\nok", 1, 200, "ok", ""},
      {"interim head", "HTTP/1.1 100 Continue\r\n\r\nHTTP/1.1 201 Created\r\nContent-Length: 1\r\n\r\nx", 1, 201, "x", ""},
      {"no content", "HTTP/1.1 204 No Content\r\n\r\n", 1, 204, "", ""},
      {"chunked", "HTTP/1.1 200 OK\r\nTransfer-Encoding: Chunked\r\n\r\n5;ext=1\r\nhello\r\n1\r\n!\r\n0\r\nX-Trailer: 1\r\n\r\n",
       1, 200, "hello!", ""},
      {"read to close", "HTTP/1.1 200 OK\r\n\r\nall of it", 1, 200, "all of it", ""},
      {"bad chunk size", "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\ng\r\nx\r\n0\r\n\r\n", 0, 200, "",
       "malformed chunked body"},
      {"cut body", "HTTP/1.1 200 OK\r\nContent-Length: 100\r\n\r\nshort", 0, 200, "", "connection closed mid-body"},
      {"body too large", "HTTP/1.1 200 OK\r\nContent-Length: 16777217\r\n\r\nxx", 0, 200, "", "body too large"},
      {"silence", "", 0, 0, "", "connection closed before a response"},
      {"cut head", "HTTP/1.1 200 OK\r\nContent-", 0, 0, "", "connection closed mid-header"},
      {"not http", "FOO 200 OK\r\n\r\n", 0, 0, "", "not an HTTP response"},
      {"length with a letter", "HTTP/1.1 200 OK\r\nContent-Length: 12a\r\n\r\n123456789012", 0, 0, "",
       "malformed Content-Length"},
      {"empty length", "HTTP/1.1 200 OK\r\nContent-Length:\r\n\r\nx", 0, 0, "", "malformed Content-Length"},
      {"nineteen digits", "HTTP/1.1 200 OK\r\nContent-Length: 1234567890123456789\r\n\r\nx", 0, 0, "",
       "malformed Content-Length"},
      {"leading zeros", "HTTP/1.1 200 OK\r\nContent-Length: 0012\r\n\r\n123456789012", 1, 200, "123456789012", ""},
      {"short status", "HTTP/1.1 20\r\n\r\n", 0, 0, "", "malformed status line"},
      {"letter in status", "HTTP/1.1 2x0 OK\r\n\r\n", 0, 0, "", "malformed status line"},
      {"head too large", "HTTP/1.1 200 OK\r\n" + std::string(70000, 'h') + ": x\r\n\r\n", 0, 0, "", "header too large"},
  };
  for (const Row& row : rows) {
    ScriptedServer server(row.reply);
    const HttpClientResult r = HttpClient::get("127.0.0.1", server.port(), "/", 5000);
    EXPECT_EQ(r.ok, row.ok) << row.name;
    EXPECT_EQ(r.status, row.status) << row.name;
    EXPECT_EQ(r.body, row.body) << row.name;
    EXPECT_EQ(r.error, row.error) << row.name;
  }
}

TEST(HttpClient, AClosedLoopbackPortIsRefusedAndASilentServerTimesOut) {
  HttpClientResult r = HttpClient::get("127.0.0.1", static_cast<std::uint16_t>(test::freeLoopbackPort()), "/", 60000);
  EXPECT_EQ(r.error, "connection refused");
  EXPECT_EQ(r.status, 0);

  std::atomic<bool> done{false};
  LocalServer silent([&done](int c) {
    LocalServer::readRequest(c);
    while (!done) std::this_thread::sleep_for(std::chrono::milliseconds(5));
  });
  const std::string url = silent.url("");
  const auto port = static_cast<std::uint16_t>(std::stoi(url.substr(url.rfind(':') + 1)));
  r = HttpClient::get("127.0.0.1", port, "/", 200);
  EXPECT_EQ(r.error, "timed out after 200 ms (response)");
  r = HttpClient::get("127.0.0.1", port, "/", -5);
  EXPECT_EQ(r.error.rfind("timed out after 1 ms (", 0), 0u) << r.error;
  done = true;
}

TEST(HttpClient, HostsAndPathsThatWouldChangeTheRequestAreRefusedUnsent) {
  ScriptedServer server(test::response("200 OK", ""));
  const HttpClientResult badHost = HttpClient::get("127.0.0.1/x?@evil", server.port(), "/", 1000);
  EXPECT_EQ(badHost.error, "cannot resolve 127.0.0.1/x?@evil");
  const HttpClientResult badPath = HttpClient::get("127.0.0.1", server.port(), "/x HTTP/1.1\r\nEvil: 1", 1000);
  EXPECT_EQ(badPath.error, "malformed path");
  EXPECT_EQ(server.connections(), 0);
}

}  // namespace
}  // namespace ovrak
