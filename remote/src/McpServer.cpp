// The MCP door: HTTP connections on the shared listener, each request handed
// to the MCP handler in order, held awaits and looks answered on a later tick.
#include <chrono>
#include <deque>
#include <future>
#include <unordered_map>

#include "ovrak/remote/HttpServer.h"
#include "ovrak/remote/McpHandler.h"
#include "ovrak/LookSlot.h"
#include "ovrak/Clock.h"
#include "ovrak/remote/RemoteServers.h"
#include "ovrak/Dirs.h"
#include "ovrak/remote/Help.h"

namespace ovrak {
namespace {

constexpr std::size_t kMaxConnections = 32;
constexpr std::size_t kReceiveLimit = 1081344;  // just above the largest acceptable request
constexpr std::size_t kMcpMaxBacklog = 16u << 20;  // unsent answers of one connection
constexpr std::size_t kMaxQueued = 1u << 20;    // what the parsed, unanswered requests of one connection hold
constexpr std::int64_t kLookPatienceNs = 2'000'000'000;  // the engine's time to answer a look

// The server's side of the look slot; application thread.
bool postLook(mcp::LookSlot& slot, const MonitorTarget& target) {
  std::lock_guard<std::mutex> lock(slot.mutex);
  if (slot.state != mcp::LookSlot::kIdle) return false;
  mcp::LookRequest r;
  r.id = slot.request.id + 1;
  r.targetKind = target.kind;
  r.targetIndex = target.index;
  r.maxEdge = 768;
  r.timeoutSeconds = 1.5f;
  slot.request = r;
  slot.result = LookCaptureResult{};
  slot.state = mcp::LookSlot::kRequested;
  return true;
}

std::optional<LookCaptureResult> takeLook(mcp::LookSlot& slot) {
  std::lock_guard<std::mutex> lock(slot.mutex);
  if (slot.state != mcp::LookSlot::kAnswered) return std::nullopt;
  LookCaptureResult r = std::move(slot.result);
  slot.result = LookCaptureResult{};
  slot.state = mcp::LookSlot::kIdle;
  return r;
}

// A new id, so a late engine answer to the cancelled request is dropped.
void cancelLook(mcp::LookSlot& slot) {
  LookCaptureResult dropped;
  std::lock_guard<std::mutex> lock(slot.mutex);
  ++slot.request.id;
  dropped = std::move(slot.result);
  slot.result = LookCaptureResult{};
  slot.state = mcp::LookSlot::kIdle;
}

bool slotIdle(mcp::LookSlot& slot) {
  std::lock_guard<std::mutex> lock(slot.mutex);
  return slot.state == mcp::LookSlot::kIdle;
}

// What a queued request holds, its records included.
std::size_t queuedRequestSize(const http::HttpRequest& r) {
  std::size_t n = sizeof r + r.method.size() + r.target.size() + r.version.size() + r.body.size();
  for (const http::Header& h : r.headers) n += sizeof h + h.name.size() + h.value.size();
  return n;
}

}  // namespace

struct McpServer::State {
  struct Connection {
    std::deque<http::HttpRequest> requests;
    std::size_t queuedBytes = 0;  // queuedRequestSize of the requests
    std::optional<mcp::PendingAwait> heldAwait;
    bool closing = false;
    std::optional<http::HttpResponse> pendingError;
    bool busy = false;  // a look job of this connection is outstanding
  };
  enum class LookState { Queued, Requested, Encoding };
  struct LookJob {
    std::uint64_t connectionId = 0;
    mcp::PendingLook look;
    LookState state = LookState::Queued;
    std::int64_t deadline = 0;
    std::future<mcp::LookAnswer> task;
    bool abandoned = false;
  };
  mcp::McpHandler handler;
  std::unordered_map<std::uint64_t, Connection> connections;  // by client id
  remote::PendingTraps traps;
  std::uint64_t nextId = 1;
  std::deque<LookJob> looks;
  std::future<mcp::HelpCatalog> helpJob;
  std::unique_ptr<mcp::HelpCatalog> catalog;

  // The connection has gone: its looks are answered to nobody.
  void abandonLooks(std::uint64_t connectionId, mcp::LookSlot* slot) {
    for (LookJob& job : looks) {
      if (job.connectionId != connectionId || job.abandoned) continue;
      job.abandoned = true;
      if (job.state == LookState::Requested && slot) cancelLook(*slot);
    }
  }
};

McpServer::McpServer() : RemoteServer("mcp"), state_(std::make_unique<State>()) {
  state_->handler.instructions = mcp::instructionsText();
}

McpServer::~McpServer() { stop(); }

void McpServer::opened() {
  State& s = *state_;
  if (s.helpJob.valid()) s.helpJob.wait();
  s.handler.catalog = nullptr;
  s.catalog.reset();
  const std::string folder =
      helpFolder.empty() ? help::resolveHelpDir(dirs::appDir(), help::sourceRoot()) : helpFolder;
  s.helpJob = std::async(std::launch::async, [folder] { return mcp::buildHelpCatalog(folder); });
}

void McpServer::stop() {
  if (state_->helpJob.valid()) state_->helpJob.wait();
  close();
  for (State::LookJob& job : state_->looks) {
    if (job.state == State::LookState::Requested && lookRequests) cancelLook(*lookRequests);
    if (job.task.valid()) job.task.wait();
  }
  state_->looks.clear();
  state_->connections.clear();
  state_->traps.clear();
}


void McpServer::service(StateTree& tree, const RemoteEditFn& edit) {
  State& s = *state_;
  if (!listener_.isOpen()) {
    for (const auto& [id, conn] : s.connections) s.abandonLooks(id, lookRequests);
    s.connections.clear();
    s.traps.clear();
    return;
  }
  if (s.helpJob.valid() && s.helpJob.wait_for(std::chrono::seconds(0)) == std::future_status::ready) {
    s.catalog = std::make_unique<mcp::HelpCatalog>(s.helpJob.get());
    s.handler.catalog = s.catalog.get();
  }
  s.handler.writesAllowed = access_;
  s.handler.lookEnabled = lookRequests != nullptr;
  if (!s.handler.engineVersionSource && engineVersion) s.handler.engineVersionSource = engineVersion;
  const remote::EditSink sink = [this, &edit](const UiEdit& e) {
    lastChangeNs_ = steadyNowNs();
    if (edit) edit(e);
  };

  listener_.pollReady();
  while (std::optional<TcpConnection> link = listener_.accept()) {
    if (clients_.size() >= kMaxConnections) continue;  // closed as it goes
    Client c;
    c.link = std::move(*link);
    c.id = s.nextId++;
    clients_.push_back(std::move(c));
    s.connections[clients_.back().id];
  }

  const std::int64_t now = steadyNowNs();
  const http::Limits limits;
  auto closeConnection = [&](Client& c, State::Connection& conn) {
    c.link.close();
    s.traps.drop(c.id);
    conn.heldAwait.reset();
    s.abandonLooks(c.id, lookRequests);
    conn.busy = false;
  };
  auto sendResponse = [&](Client& c, State::Connection& conn, const http::HttpResponse& r) {
    if (!c.link.isOpen()) return;
    if (!c.link.send(http::serialize(r), kMcpMaxBacklog)) return closeConnection(c, conn);
    if (r.close) conn.closing = true;
  };

  for (Client& c : clients_) {
    State::Connection& conn = s.connections[c.id];
    // A send after the last pass may have closed it: its held answers go too.
    if (!c.link.isOpen() || !c.link.flush()) {
      closeConnection(c, conn);
      continue;
    }
    if (!c.link.peerClosed && !conn.closing && c.link.inBuffer.size() <= kReceiveLimit) {
      if (listener_.mayRead(c.link) && c.link.receive(kReceiveLimit) == TcpConnection::ReceiveResult::Closed) {
        closeConnection(c, conn);
        continue;
      }
      while (!conn.closing && !conn.pendingError) {
        http::HttpRequest request;
        int status = 0;
        const http::ParseResult r = http::parseRequest(c.link.inBuffer, request, status, limits);
        if (r == http::ParseResult::NeedMore) break;
        if (r == http::ParseResult::Complete) {
          // A client that keeps sending behind a held answer is cut off as
          // one that sends too large a body.
          const std::size_t bytes = queuedRequestSize(request);
          if (conn.requests.empty() || conn.queuedBytes + bytes <= kMaxQueued) {
            conn.queuedBytes += bytes;
            conn.requests.push_back(std::move(request));
            continue;
          }
          status = 413;
        }
        c.link.inBuffer.clear();
        conn.pendingError = http::HttpResponse(status);
        conn.pendingError->close = true;
      }
    }
    while (c.link.isOpen() && !conn.heldAwait && !conn.busy && !conn.requests.empty()) {
      if (s.handler.waitsForCatalog(conn.requests.front())) break;
      const http::HttpRequest request = std::move(conn.requests.front());
      conn.requests.pop_front();
      conn.queuedBytes -= queuedRequestSize(request);
      lastRequestNs_ = now;
      mcp::McpOutcome outcome = s.handler.handle(request, tree, sink, now);
      if (outcome.await) {
        s.traps.add(c.id, outcome.await->trap);
        conn.heldAwait = std::move(outcome.await);
        if (!request.keepAlive()) conn.closing = true;
        break;
      }
      if (outcome.look) {
        State::LookJob job;
        job.connectionId = c.id;
        job.look = std::move(*outcome.look);
        s.looks.push_back(std::move(job));
        conn.busy = true;
        if (!request.keepAlive()) conn.closing = true;
        break;
      }
      if (!request.keepAlive()) outcome.response.close = true;
      sendResponse(c, conn, outcome.response);
      if (conn.closing) {
        conn.requests.clear();
        conn.queuedBytes = 0;
        conn.pendingError.reset();
        break;
      }
    }
    if (c.link.isOpen() && conn.pendingError && conn.requests.empty() && !conn.heldAwait && !conn.busy) {
      const http::HttpResponse error = std::move(*conn.pendingError);
      conn.pendingError.reset();
      sendResponse(c, conn, error);
    }
    if (c.link.isOpen() && conn.requests.empty() && !conn.heldAwait && !conn.busy && c.link.unsent() == 0 &&
        (conn.closing || c.link.peerClosed))
      closeConnection(c, conn);
  }
  for (std::size_t i = 0; i < clients_.size();) {
    if (clients_[i].link.isOpen()) {
      ++i;
      continue;
    }
    s.connections.erase(clients_[i].id);
    clients_.erase(clients_.begin() + static_cast<std::ptrdiff_t>(i));
  }
}

void McpServer::serviceTraps(StateTree& tree) {
  State& s = *state_;
  if (!listener_.isOpen() || s.traps.empty()) return;
  s.traps.complete(tree, steadyNowNs(), [&](std::uint64_t owner, const std::string& text, bool) {
    for (Client& c : clients_) {
      if (c.id != owner || !c.link.isOpen()) continue;
      State::Connection& conn = s.connections[c.id];
      if (!conn.heldAwait) return;
      http::HttpResponse r = s.handler.awaitResult(conn.heldAwait->id, text);
      conn.heldAwait.reset();
      r.close = conn.closing;
      c.link.send(http::serialize(r), kMcpMaxBacklog);
      return;
    }
  });
}

// Once per tick: finished pictures go out, the engine's answers become picture
// jobs or failures, and the next queued look is posted when the slot is idle.
// Never waits: the picture jobs are tested without blocking.
void McpServer::serviceLooks() {
  State& s = *state_;
  if (s.looks.empty()) return;
  const std::int64_t now = steadyNowNs();
  // A finished answer goes to its connection when that still waits for it.
  const auto deliver = [&](const State::LookJob& job, const mcp::LookAnswer& answer) {
    if (job.abandoned) return;
    for (Client& c : clients_) {
      if (c.id != job.connectionId || !c.link.isOpen()) continue;
      State::Connection& conn = s.connections[c.id];
      if (!conn.busy) return;
      http::HttpResponse r = s.handler.lookResult(job.look, answer);
      conn.busy = false;
      r.close = conn.closing;
      c.link.send(http::serialize(r), kMcpMaxBacklog);
      return;
    }
  };
  const auto finished = [](const std::future<mcp::LookAnswer>& f) {
    return f.valid() && f.wait_for(std::chrono::seconds(0)) == std::future_status::ready;
  };
  for (auto it = s.looks.begin(); it != s.looks.end();) {
    State::LookJob& job = *it;
    if (job.abandoned) {
      if (job.state == State::LookState::Encoding && !finished(job.task)) ++it;
      else it = s.looks.erase(it);
      continue;
    }
    if (job.state == State::LookState::Encoding) {
      if (!finished(job.task)) {
        ++it;
        continue;
      }
      deliver(job, job.task.get());
      it = s.looks.erase(it);
      continue;
    }
    if (job.state == State::LookState::Requested && lookRequests) {
      std::optional<LookCaptureResult> picture = takeLook(*lookRequests);
      if (picture && picture->code == LookCaptureResult::kPicture && picture->pixels) {
        job.state = State::LookState::Encoding;
        job.task = std::async(std::launch::async, [p = std::move(*picture), bound = s.handler.imageBound] {
          return mcp::makeLookAnswer(p, bound);
        });
        ++it;
        continue;
      }
      if (!picture && now < job.deadline) {
        ++it;
        continue;
      }
      std::string reason;
      if (!picture) {
        cancelLook(*lookRequests);
        reason = "no frame: the engine did not answer within 2 s";
      } else if (picture->code == LookCaptureResult::kUnavailable) {
        reason = "nothing to show: " + job.look.target +
                 " resolves to nothing right now (a dead output or deck, a closed preview, no live active deck, "
                 "no shader open)";
      } else {
        reason = "no frame: " + job.look.target + " drew no picture in time (an empty layer or deck draws none)";
      }
      deliver(job, mcp::failedLookAnswer(std::move(reason)));
      it = s.looks.erase(it);
      continue;
    }
    ++it;
  }
  if (!listener_.isOpen() || !lookRequests || !slotIdle(*lookRequests)) return;
  for (State::LookJob& job : s.looks) {
    if (job.abandoned || job.state == State::LookState::Encoding) continue;
    if (job.state == State::LookState::Requested) break;
    const std::optional<MonitorTarget> target = parseMonitorTarget(job.look.target);
    if (target && postLook(*lookRequests, *target)) {
      job.state = State::LookState::Requested;
      job.deadline = now + kLookPatienceNs;
    }
    break;
  }
}

}  // namespace ovrak
