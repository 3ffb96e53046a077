#pragma once
// A WLED controller's JSON configuration API on 127.0.0.1, written from
// WLED's published API: GET "/json/cfg" answers the configuration, POST
// "/json/cfg" merges the posted LED outputs and live DMX universe into it and
// answers {"success":true}. It records every posted body and can answer
// 404, garbage, a truncated body or a 4 s delay instead.
#include <chrono>
#include <cstring>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <nlohmann/json.hpp>

#include "LocalHttpServer.h"
#include "ovrak/led/Push.h"

namespace led_ent {
inline void PrintTo(const PushChange& c, std::ostream* os) { *os << "{" << c.field << ", " << c.current << ", " << c.rig << "}"; }
}  // namespace led_ent

namespace ovrak::test {

class WledFake {
 public:
  enum class Mode { Normal, NotFound, Garbage, Truncated, Delay, Refuse };

  explicit WledFake(nlohmann::json config) : config_(std::move(config)), server_([this](int c) { answer(c); }) {}

  int port() const {
    const std::string url = server_.url("/");
    return std::stoi(url.substr(url.rfind(':') + 1));
  }
  void setMode(Mode m) {
    std::lock_guard lock(mutex_);
    mode_ = m;
  }
  nlohmann::json config() const {
    std::lock_guard lock(mutex_);
    return config_;
  }
  void setConfig(nlohmann::json c) {
    std::lock_guard lock(mutex_);
    config_ = std::move(c);
  }
  std::vector<std::string> posted() const {
    std::lock_guard lock(mutex_);
    return posted_;
  }

  // An output of WLED's "hw.led.ins" list.
  static nlohmann::json output(int start, int len, int order = 0, int skip = 0, int type = 22) {
    return {{"start", start}, {"len", len}, {"order", order}, {"skip", skip}, {"type", type}, {"pin", {2}}};
  }
  static nlohmann::json configOf(nlohmann::json ins, int universe) {
    return {{"hw", {{"led", {{"total", 0}, {"ins", std::move(ins)}}}}},
            {"if", {{"live", {{"en", true}, {"dmx", {{"uni", universe}, {"addr", 1}}}}}}},
            {"id", {{"name", "WLED"}}}};
  }

 private:
  void answer(int c) {
    std::string request = LocalServer::readRequestHead(c);
    const std::size_t headEnd = request.find("\r\n\r\n");
    if (headEnd == std::string::npos) return;
    std::string body = request.substr(headEnd + 4);
    const std::string head = request.substr(0, headEnd);
    std::size_t length = 0;
    for (const char* key : {"Content-Length: ", "content-length: "})
      if (auto at = head.find(key); at != std::string::npos) length = std::stoul(head.substr(at + std::strlen(key)));
    char buf[4096];
    pollfd p{c, POLLIN, 0};
    while (body.size() < length && poll(&p, 1, 2000) > 0) {
      const ssize_t n = recv(c, buf, sizeof buf, 0);
      if (n <= 0) break;
      body.append(buf, static_cast<std::size_t>(n));
    }
    Mode mode;
    {
      std::lock_guard lock(mutex_);
      mode = mode_;
    }
    const bool isGet = head.rfind("GET /json/cfg ", 0) == 0, isPost = head.rfind("POST /json/cfg ", 0) == 0;
    if (mode == Mode::Delay) {
      const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(4);
      while (!server_.stopping() && std::chrono::steady_clock::now() < until)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    if (mode == Mode::NotFound || (!isGet && !isPost)) return LocalServer::sendAll(c, response("404 Not Found", "Not Found"));
    if (mode == Mode::Garbage) return LocalServer::sendAll(c, response("200 OK", "<html>hello</html>"));
    if (mode == Mode::Truncated)
      return LocalServer::sendAll(c, "HTTP/1.1 200 OK\r\nContent-Length: 400\r\nConnection: close\r\n\r\n{\"hw\":{\"led\":");
    std::lock_guard lock(mutex_);
    if (isGet) return LocalServer::sendAll(c, response("200 OK", config_.dump()));
    posted_.push_back(body);
    if (mode == Mode::Refuse) return LocalServer::sendAll(c, response("200 OK", "{\"success\":false}"));
    const nlohmann::json doc = nlohmann::json::parse(body, nullptr, false);
    if (doc.is_object()) config_.merge_patch(doc);
    LocalServer::sendAll(c, response("200 OK", "{\"success\":true}"));
  }

  mutable std::mutex mutex_;
  nlohmann::json config_;
  std::vector<std::string> posted_;
  Mode mode_ = Mode::Normal;
  LocalServer server_;
};

}  // namespace ovrak::test
