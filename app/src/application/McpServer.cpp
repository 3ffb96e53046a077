// The MCP door: HTTP connections on the shared listener, each request handed
// to the MCP handler in order, held awaits answered on a later tick.
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <deque>
#include <unordered_map>

#include "HttpServer.h"
#include "McpHandler.h"
#include "ovrak/app/RemoteServers.h"

namespace ovrak {
namespace {

std::int64_t steadyNs() {
  return std::chrono::duration_cast<std::chrono::nanoseconds>(
             std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

constexpr std::size_t kMaxConnections = 32;
constexpr std::size_t kReceiveLimit = 1081344;  // just above the largest acceptable request
constexpr std::size_t kMaxBacklog = 16u << 20;  // unsent answers of one connection

}  // namespace

struct McpServer::State {
  struct Connection {
    std::deque<http::Request> requests;
    std::optional<mcp::PendingAwait> heldAwait;
    bool closing = false;
    std::optional<http::Response> pendingError;
  };
  mcp::Handler handler;
  std::unordered_map<std::uint64_t, Connection> connections;  // by client id
  remote::PendingTraps traps;
  std::uint64_t nextId = 1;
};

McpServer::McpServer() : RemoteServer("mcp"), state_(std::make_unique<State>()) {
  state_->handler.instructions = mcp::instructionsText();
}

McpServer::~McpServer() { stop(); }

void McpServer::stop() {
  close();
  state_->connections.clear();
  state_->traps.clear();
}

namespace {

void flushOut(int& fd, std::string& out) {
  std::size_t sent = 0;
  while (fd >= 0 && sent < out.size()) {
    const ssize_t n = ::send(fd, out.data() + sent, out.size() - sent, MSG_NOSIGNAL);
    if (n > 0) {
      sent += static_cast<std::size_t>(n);
      continue;
    }
    if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR)) break;
    ::close(fd);
    fd = -1;
  }
  out.erase(0, sent);
}

}  // namespace

void McpServer::service(StateTree& tree, const RemoteEditFn& edit) {
  State& s = *state_;
  if (listenFd_ < 0) {
    s.connections.clear();
    s.traps.clear();
    return;
  }
  s.handler.writesAllowed = access_;
  if (!s.handler.engineVersionSource && engineVersion) s.handler.engineVersionSource = engineVersion;
  const remote::EditSink sink = [this, &edit](const UiEdit& e) {
    lastChangeNs_ = steadyNs();
    if (edit) edit(e);
  };

  for (;;) {
    const int fd = ::accept4(listenFd_, nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC);
    if (fd < 0) break;
    if (clients_.size() >= kMaxConnections) {
      ::close(fd);
      continue;
    }
    Client c;
    c.fd = fd;
    c.id = s.nextId++;
    clients_.push_back(std::move(c));
    s.connections[clients_.back().id];
  }

  const std::int64_t now = steadyNs();
  const http::Limits limits;
  auto closeConnection = [&](Client& c, State::Connection& conn) {
    if (c.fd >= 0) ::close(c.fd);
    c.fd = -1;
    s.traps.drop(c.id);
    conn.heldAwait.reset();
  };
  auto sendResponse = [&](Client& c, State::Connection& conn, const http::Response& r) {
    if (c.fd < 0) return;
    if (c.out.size() > kMaxBacklog) return closeConnection(c, conn);
    c.out += http::serialize(r);
    flushOut(c.fd, c.out);
    if (c.fd < 0) return closeConnection(c, conn);
    if (r.close) conn.closing = true;
  };

  char buf[4096];
  for (Client& c : clients_) {
    if (c.fd < 0) continue;
    State::Connection& conn = s.connections[c.id];
    flushOut(c.fd, c.out);
    if (c.fd < 0) {
      closeConnection(c, conn);
      continue;
    }
    if (!c.peerClosed && !conn.closing) {
      bool failed = false;
      while (c.pending.size() <= kReceiveLimit) {
        const ssize_t n = ::recv(c.fd, buf, sizeof buf, 0);
        if (n > 0) {
          c.pending.append(buf, static_cast<std::size_t>(n));
        } else if (n == 0) {
          c.peerClosed = true;
          break;
        } else {
          failed = errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR;
          break;
        }
      }
      if (failed) {
        closeConnection(c, conn);
        continue;
      }
      while (!conn.closing && !conn.pendingError) {
        http::Request request;
        int status = 0;
        const http::ParseResult r = http::parseRequest(c.pending, request, status, limits);
        if (r == http::ParseResult::NeedMore) break;
        if (r == http::ParseResult::Complete) {
          conn.requests.push_back(std::move(request));
          continue;
        }
        c.pending.clear();
        conn.pendingError = http::Response(status);
        conn.pendingError->close = true;
      }
    }
    while (c.fd >= 0 && !conn.heldAwait && !conn.requests.empty()) {
      const http::Request request = std::move(conn.requests.front());
      conn.requests.pop_front();
      lastRequestNs_ = now;
      mcp::Outcome outcome = s.handler.handle(request, tree, sink, now);
      if (outcome.await) {
        s.traps.add(c.id, outcome.await->trap);
        conn.heldAwait = std::move(outcome.await);
        if (!request.keepAlive()) conn.closing = true;
        break;
      }
      if (!request.keepAlive()) outcome.response.close = true;
      sendResponse(c, conn, outcome.response);
      if (conn.closing) {
        conn.requests.clear();
        conn.pendingError.reset();
        break;
      }
    }
    if (c.fd >= 0 && conn.pendingError && conn.requests.empty() && !conn.heldAwait) {
      const http::Response error = std::move(*conn.pendingError);
      conn.pendingError.reset();
      sendResponse(c, conn, error);
    }
    if (c.fd >= 0 && conn.requests.empty() && !conn.heldAwait && c.out.empty() && (conn.closing || c.peerClosed))
      closeConnection(c, conn);
  }
  for (std::size_t i = 0; i < clients_.size();) {
    if (clients_[i].fd >= 0) {
      ++i;
      continue;
    }
    s.connections.erase(clients_[i].id);
    clients_.erase(clients_.begin() + static_cast<std::ptrdiff_t>(i));
  }
}

void McpServer::serviceTraps(StateTree& tree) {
  State& s = *state_;
  if (listenFd_ < 0 || s.traps.empty()) return;
  s.traps.complete(tree, steadyNs(), [&](std::uint64_t owner, const std::string& text, bool) {
    for (Client& c : clients_) {
      if (c.id != owner || c.fd < 0) continue;
      State::Connection& conn = s.connections[c.id];
      if (!conn.heldAwait) return;
      http::Response r = s.handler.awaitResult(conn.heldAwait->id, text);
      conn.heldAwait.reset();
      r.close = conn.closing;
      c.out += http::serialize(r);
      flushOut(c.fd, c.out);
      return;
    }
  });
}

// Pictures need the engine's picture exchange, which this door does not take
// yet; the look tool is not offered.
void McpServer::serviceLooks() {}

}  // namespace ovrak
