// The remote layer's costs, each beside the plainest way to do the same work:
//  - `HttpClient::get` of a 1 MiB chunked body from a loopback server, against
//    a bare libcurl easy handle fetching the same (target: <= 1.2x);
//  - a kept-alive MCP `tools/call get` against a patch API `get` of the same
//    value, both served in process on loopback (target: <= 3x).
#include <arpa/inet.h>
#include <curl/curl.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <benchmark/benchmark.h>

#include <atomic>
#include <cstring>
#include <string>
#include <thread>

#include "ovrak/Keys.h"
#include "ovrak/StateTree.h"
#include "ovrak/remote/HttpClient.h"
#include "ovrak/remote/RemoteServers.h"

namespace {

using namespace ovrak;

int listenLoopback(int& port) {
  const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  int yes = 1;
  ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  ::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a);
  ::listen(fd, 16);
  socklen_t len = sizeof a;
  ::getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len);
  port = ntohs(a.sin_port);
  return fd;
}

void sendAll(int fd, const std::string& bytes) {
  std::size_t sent = 0;
  while (sent < bytes.size()) {
    const ssize_t n = ::send(fd, bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL);
    if (n <= 0) return;
    sent += static_cast<std::size_t>(n);
  }
}

// Answers every connection with the same 1 MiB body in 16 KiB chunks, then closes.
class ChunkedServer {
 public:
  ChunkedServer() {
    fd_ = listenLoopback(port_);
    std::string chunk(16384, 'x');
    response_ = "HTTP/1.1 200 OK\r\nContent-Type: application/octet-stream\r\nTransfer-Encoding: chunked\r\n"
                "Connection: close\r\n\r\n";
    for (int i = 0; i < 64; ++i) response_ += "4000\r\n" + chunk + "\r\n";
    response_ += "0\r\n\r\n";
    thread_ = std::thread([this] {
      while (!stop_) {
        const int c = ::accept(fd_, nullptr, nullptr);
        if (c < 0) continue;
        char buf[4096];
        std::string head;
        while (head.find("\r\n\r\n") == std::string::npos) {
          const ssize_t n = ::recv(c, buf, sizeof buf, 0);
          if (n <= 0) break;
          head.append(buf, static_cast<std::size_t>(n));
        }
        if (!stop_) sendAll(c, response_);
        ::close(c);
      }
    });
  }
  ~ChunkedServer() {
    stop_ = true;
    ::shutdown(fd_, SHUT_RDWR);
    ::close(fd_);
    const int wake = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(static_cast<std::uint16_t>(port_));
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ::connect(wake, reinterpret_cast<sockaddr*>(&a), sizeof a);
    ::close(wake);
    thread_.join();
  }
  int port() const { return port_; }

 private:
  int fd_ = -1;
  int port_ = 0;
  std::string response_;
  std::atomic<bool> stop_{false};
  std::thread thread_;
};

ChunkedServer& chunkedServer() {
  static ChunkedServer server;
  return server;
}

void BM_HttpClientChunkedGet_1MiB(benchmark::State& state) {
  const auto port = static_cast<std::uint16_t>(chunkedServer().port());
  for (auto _ : state) {
    const HttpClientResult r = HttpClient::get("127.0.0.1", port, "/", 5000);
    if (r.body.size() != (1u << 20)) state.SkipWithError(r.error.c_str());
  }
  state.SetBytesProcessed(state.iterations() * (1 << 20));
}
BENCHMARK(BM_HttpClientChunkedGet_1MiB)->Unit(benchmark::kMillisecond);

std::size_t bareCurlWrite(char* data, std::size_t size, std::size_t count, void* out) {
  static_cast<std::string*>(out)->append(data, size * count);
  return size * count;
}

void BM_BareCurlChunkedGet_1MiB(benchmark::State& state) {
  const std::string url = "http://127.0.0.1:" + std::to_string(chunkedServer().port()) + "/";
  for (auto _ : state) {
    std::string body;
    CURL* curl = curl_easy_init();
    curl_easy_setopt(curl, CURLOPT_URL, url.c_str());
    curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, bareCurlWrite);
    curl_easy_setopt(curl, CURLOPT_WRITEDATA, &body);
    curl_easy_setopt(curl, CURLOPT_TIMEOUT_MS, 5000L);
    curl_easy_perform(curl);
    curl_easy_cleanup(curl);
    if (body.size() != (1u << 20)) state.SkipWithError("short body");
  }
  state.SetBytesProcessed(state.iterations() * (1 << 20));
}
BENCHMARK(BM_BareCurlChunkedGet_1MiB)->Unit(benchmark::kMillisecond);

// ---- one value read through each door, served on this thread ----

StateTree& benchTree() {
  static StateTree tree = [] {
    StateTree t;
    t.ensureProp(paths::parse("bench/value"), PropType::Float).fval = 0.5f;
    return t;
  }();
  return tree;
}

int connectLoopback(int port) {
  const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_port = htons(static_cast<std::uint16_t>(port));
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  ::connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a);
  return fd;
}

// Serves until the answer holding `end` has arrived whole.
template <class Server>
std::string roundTrip(Server& server, int client, const std::string& request, std::string_view end) {
  sendAll(client, request);
  std::string got;
  char buf[8192];
  while (got.find(end) == std::string::npos) {
    server.service(benchTree(), {});
    const ssize_t n = ::recv(client, buf, sizeof buf, MSG_DONTWAIT);
    if (n > 0) got.append(buf, static_cast<std::size_t>(n));
  }
  return got;
}

int freePort() {
  int port = 0;
  ::close(listenLoopback(port));
  return port;
}

void BM_PatchApiGet(benchmark::State& state) {
  ApiServer server(0);
  const int port = freePort();
  server.open(port);
  const int client = connectLoopback(port);
  for (auto _ : state) benchmark::DoNotOptimize(roundTrip(server, client, "get bench/value\n", "\n"));
  ::close(client);
  server.stop();
}
BENCHMARK(BM_PatchApiGet)->Unit(benchmark::kMicrosecond);

void BM_McpToolsCallGet(benchmark::State& state) {
  McpServer server;
  const int port = freePort();
  server.open(port);
  const int client = connectLoopback(port);
  const std::string body =
      R"({"jsonrpc":"2.0","id":1,"method":"tools/call","params":{"name":"get","arguments":{"path":"bench/value"},)"
      R"("_meta":{"io.modelcontextprotocol/protocolVersion":"2026-07-28","io.modelcontextprotocol/clientCapabilities":{}}}})";
  const std::string request = "POST /mcp HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Type: application/json\r\n"
                              "Accept: application/json, text/event-stream\r\nMCP-Protocol-Version: 2026-07-28\r\n"
                              "Mcp-Method: tools/call\r\nMcp-Name: get\r\nContent-Length: " +
                              std::to_string(body.size()) + "\r\n\r\n" + body;
  for (auto _ : state) benchmark::DoNotOptimize(roundTrip(server, client, request, "}}"));
  ::close(client);
  server.stop();
}
BENCHMARK(BM_McpToolsCallGet)->Unit(benchmark::kMicrosecond);

}  // namespace
