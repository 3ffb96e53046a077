// The GET client against a small HTTP server on 127.0.0.1 run by the test
// (plain HTTP through the client's test seam; the screen is tested apart).
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <thread>

#include "HttpGet.h"
#include "LocalHttpServer.h"
#include "ovrak/app/HttpsGet.h"

namespace ovrak {
namespace {

using test::LocalServer;
using test::response;

bool get(const std::string& url, std::string& body, std::string& error, double timeout = 5.0) {
  body = "stale";
  error = "stale";
  return detail::httpGet(url, "ovrak-test/1", timeout, body, error, true);
}

TEST(HttpsGet, ScreenRefusesWithoutTouchingTheNetwork) {
  LocalServer server([](int c) {
    LocalServer::readRequest(c);
    LocalServer::sendAll(c, response("200 OK", "x"));
  });
  const std::string base = server.url().substr(7);  // "127.0.0.1:port/feed.xml"
  struct Row {
    std::string url;
    const char* error;
  } rows[] = {
      {"http://" + base, "refused: not an https URL"},
      {"HTTPS://" + base, "refused: not an https URL"},
      {"ftp://" + base, "refused: not an https URL"},
      {"https:/", "refused: not an https URL"},
      {"", "refused: not an https URL"},
      {"https://" + base + "?q='1'", "refused: not an https URL"},
      {"https://" + base + "/\"x\"", "refused: not an https URL"},
      {"https://", "refused: not a URL"},
      {"https://" + std::string(256, 'a') + ".example/", "refused: not a URL"},
      {"https://example.org/" + std::string(2047, 'p'), "refused: not a URL"},
  };
  for (const Row& r : rows) {
    std::string body = "stale", error;
    EXPECT_FALSE(HttpsGet(r.url, "ovrak-test/1", 5.0, body, error)) << r.url;
    EXPECT_EQ(error, r.error) << r.url;
    EXPECT_EQ(body, "");
  }
  EXPECT_EQ(server.connections(), 0);
}

TEST(HttpsGet, BodiesAndStatuses) {
  int n = 0;
  LocalServer server([&n](int c) {
    LocalServer::readRequest(c);
    switch (n++) {
      case 0: LocalServer::sendAll(c, response("200 OK", "<rss>feed</rss>")); break;
      case 1: LocalServer::sendAll(c, response("200 OK", "")); break;
      case 2: LocalServer::sendAll(c, "HTTP/1.1 204 No Content\r\nConnection: close\r\n\r\n"); break;
      case 3: LocalServer::sendAll(c, response("503 Service Unavailable", "busy")); break;
      case 4:
        LocalServer::sendAll(c, "HTTP/1.1 301 Moved\r\nLocation: http://127.0.0.1:1/\r\n"
                                "Content-Length: 0\r\nConnection: close\r\n\r\n");
        break;
      default:  // a body cut short
        LocalServer::sendAll(c, "HTTP/1.1 200 OK\r\nContent-Length: 100\r\nConnection: close\r\n\r\nshort");
        break;
    }
  });
  std::string body, error;
  EXPECT_TRUE(get(server.url(), body, error));
  EXPECT_EQ(body, "<rss>feed</rss>");
  EXPECT_EQ(error, "");
  EXPECT_TRUE(get(server.url(), body, error));
  EXPECT_EQ(body, "");
  EXPECT_TRUE(get(server.url(), body, error)) << error;
  EXPECT_EQ(body, "");
  EXPECT_FALSE(get(server.url(), body, error));
  EXPECT_EQ(error, "HTTP 503");
  EXPECT_FALSE(get(server.url(), body, error));
  EXPECT_EQ(error, "HTTP 301");
  EXPECT_FALSE(get(server.url(), body, error));
  EXPECT_EQ(error, "read failed");
  EXPECT_EQ(server.connections(), 6);
}

TEST(HttpsGet, BodyCapIsSixteenMebibytes) {
  int n = 0;
  LocalServer server([&n](int c) {
    LocalServer::readRequest(c);
    const std::size_t size = kHttpsGetMaxBody + (n++ == 0 ? 0 : 1);
    LocalServer::sendAll(c, response("200 OK", std::string(size, 'z')));
  });
  std::string body, error;
  EXPECT_TRUE(get(server.url(), body, error)) << error;
  EXPECT_EQ(body.size(), kHttpsGetMaxBody);
  EXPECT_FALSE(get(server.url(), body, error));
  EXPECT_EQ(error, "response too large");
}

TEST(HttpsGet, SilentServerTimesOutAndAClosedPortFails) {
  LocalServer server([](int c) {
    LocalServer::readRequest(c);
    // Say nothing until the client gives up (or the server stops).
    pollfd p{c, POLLIN, 0};
    const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    char buf[64];
    while (std::chrono::steady_clock::now() < limit) {
      if (poll(&p, 1, 20) > 0 && recv(c, buf, sizeof buf, 0) <= 0) break;
    }
  });
  std::string body, error;
  const auto t0 = std::chrono::steady_clock::now();
  EXPECT_FALSE(get(server.url(), body, error, 0.3));
  EXPECT_EQ(error, "timed out");
  EXPECT_LT(std::chrono::steady_clock::now() - t0, std::chrono::seconds(8));

  // A port nobody listens on: the connection is refused at once.
  int fd = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
  socklen_t len = sizeof addr;
  getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len);
  const int port = ntohs(addr.sin_port);
  close(fd);
  EXPECT_FALSE(get("http://127.0.0.1:" + std::to_string(port) + "/", body, error, 2.0));
  EXPECT_EQ(error.rfind("request failed (", 0), 0u) << error;
  EXPECT_EQ(error.back(), ')');
}

TEST(Utf16, RoundTripsAndReplacesMalformedInput) {
  const std::string text = "caf\xC3\xA9 \xE2\x80\x94 \xF0\x9F\x8E\x9B";  // é, em dash, a U+1F39B
  const std::u16string wide = utf8ToWide(text);
  EXPECT_EQ(wide, (std::u16string{u'c', u'a', u'f', 0xE9, u' ', 0x2014, u' ', 0xD83C, 0xDF9B}));
  EXPECT_EQ(wideToUtf8(wide), text);
  EXPECT_EQ(utf8ToWide(""), u"");
  EXPECT_EQ(wideToUtf8(u""), "");
  EXPECT_EQ(utf8ToWide("a\xFF" "b"), (std::u16string{u'a', 0xFFFD, u'b'}));
  EXPECT_EQ(utf8ToWide("\xE2\x80"), (std::u16string{0xFFFD, 0xFFFD}));  // cut short
  EXPECT_EQ(wideToUtf8(std::u16string{0xD800, u'x'}), "\xEF\xBF\xBDx");   // lone surrogate
}

}  // namespace
}  // namespace ovrak
