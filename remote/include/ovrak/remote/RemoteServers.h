#pragma once
// The two doors for local programs: the patch API (a line protocol over TCP)
// and the MCP server (JSON-RPC over a local web endpoint). Both listen on
// 127.0.0.1 only. Here they open, close, accept and read their clients and
// keep the figures the remote-access switch reports; the verbs they answer
// are theirs to add. Each server belongs to the application thread.
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "ovrak/UiEdit.h"
#include "ovrak/remote/RemotePathApi.h"
#include "ovrak/remote/TcpSocket.h"

namespace ovrak {

class StateTree;
namespace mcp { class LookSlot; }

// Runs a client's edit through the application; answers the edit outcome.
using RemoteEditFn = std::function<int(const UiEdit&)>;
// The engine version of a tree (what the engine reads of it).
using EngineVersionFn = std::function<std::uint64_t(const StateTree&)>;

inline constexpr const char* kReadOnlyRefusal =
    "refused: read only \xE2\x80\x94 this Ovrak lets remote clients read but not change anything "
    "(describe, get, dump, await; settings/remoteAccess, set in the Project window)";

class RemoteServer {
 public:
  explicit RemoteServer(const char* name) : name_(name) {}
  virtual ~RemoteServer();
  RemoteServer(const RemoteServer&) = delete;
  RemoteServer& operator=(const RemoteServer&) = delete;

  // 0 read only, 1 full.
  void setAccess(int level) { access_ = level == 0 ? 0 : 1; }
  int access() const { return access_; }
  // Listens on 127.0.0.1:port (1..65535) and says so on the standard output;
  // false, lastError set and the reason on the error stream when it cannot.
  // An open server stays as it is.
  bool open(int port);
  // Drops every connection and the listening socket.
  void close();
  bool isOpen() const { return listener_.isOpen(); }
  int port() const { return listener_.port(); }
  // The listening socket (readable when a client knocks); -1 when closed.
  int listenFd() const { return listener_.fd(); }
  const std::string& lastError() const { return error_; }
  int connectionCount() const { return static_cast<int>(clients_.size()); }
  // Steady-clock nanoseconds; 0 when none yet.
  std::int64_t lastRequestNs() const { return lastRequestNs_; }
  std::int64_t lastChangeNs() const { return lastChangeNs_; }

  EngineVersionFn engineVersion;

 protected:
  // After a successful open.
  virtual void opened() {}

  struct Client {
    TcpConnection link;  // received and unsent bytes with the socket
    std::uint64_t id = 0;
    // Line clients: pending's complete lines end at queuedEnd; spoke once a
    // line with words has been seen.
    std::size_t queuedEnd = 0;
    bool spoke = false;
  };

  const char* name_;
  int access_ = 1;
  TcpListener listener_;
  std::string error_;
  std::vector<Client> clients_;
  std::int64_t lastRequestNs_ = 0;
  std::int64_t lastChangeNs_ = 0;
};

class ApiServer final : public RemoteServer {
 public:
  explicit ApiServer(int forcedPort) : RemoteServer("api"), forcedPort(forcedPort) {}
  // One poll: accepts, reads lines and answers them; edits go through `edit`.
  void service(StateTree& tree, const RemoteEditFn& edit);
  // Answers the held awaits whose condition holds or whose time ran out.
  void serviceTraps(StateTree& tree);
  void stop() {
    close();
    traps_.clear();
  }

  int forcedPort = 0;

 private:
  void readLines(Client& c);
  void interpretQueued(Client& c, StateTree& tree, const remote::EditSink& sink);
  void answer(Client& c, std::string_view text);
  void closeClient(Client& c);

  remote::PendingTraps traps_;
  std::uint64_t nextId_ = 1;
};

class McpServer final : public RemoteServer {
 public:
  McpServer();
  ~McpServer() override;
  // One poll: accepts, reads HTTP requests and answers their JSON-RPC calls;
  // edits go through `edit`.
  void service(StateTree& tree, const RemoteEditFn& edit);
  // Answers the held awaits whose condition holds or whose time ran out.
  void serviceTraps(StateTree& tree);
  // Sends the finished look pictures and posts the next look request.
  void serviceLooks();
  // Also cancels the look request in flight and waits for the picture jobs.
  void stop();

  int forcedPort = 0;
  // The help folder offered as resources; empty: the delivered one.
  std::string helpFolder;
  mcp::LookSlot* lookRequests = nullptr;  // the engine's picture requests; not owned; null: no look tool

 private:
  void opened() override;
  struct State;  // connections' HTTP records, held awaits and the handler
  std::unique_ptr<State> state_;
};

// What the remote-access switch last applied to one door.
struct AppliedRemoteAccess {
  bool enabled = false;
  int port = 0;
  bool fromCommandLine = false;
  bool valid = false;
};

inline constexpr int kDefaultRemotePorts[2] = {9770, 9771};

// Opens or closes door 0 (the patch API, settings/api) or door 1 (the MCP
// server, settings/mcp) from its settings or its command-line port (0: none),
// hands the server the access level and writes the door's readouts.
// A failed open is tried again only once the settings or the port change.
void switchRemoteDoor(int door, RemoteServer& server, AppliedRemoteAccess& applied, int commandLinePort,
                      StateTree& tree, int access, std::int64_t nowNs);

}  // namespace ovrak
