#pragma once
// The loopback TCP layer under both remote doors: a non-blocking listener on
// 127.0.0.1 and buffered non-blocking connections. Application thread.
#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace ovrak {

class TcpConnection {
 public:
  enum class ReceiveResult : std::int32_t { Ok = 0, OverLimit = 1, Closed = 2 };

  TcpConnection() = default;
  explicit TcpConnection(int socket) : socket_(socket) {}
  TcpConnection(TcpConnection&& other) noexcept;
  TcpConnection& operator=(TcpConnection&& other) noexcept;
  TcpConnection(const TcpConnection&) = delete;
  TcpConnection& operator=(const TcpConnection&) = delete;
  ~TcpConnection() { close(); }

  // Reads what is available into inBuffer; OverLimit as soon as inBuffer is
  // longer than `limit` (the rest waits in the socket); Closed on a failure.
  ReceiveResult receive(std::uint64_t limit);
  // Sends what is queued; false once the connection is closed.
  bool flush();
  // Queues and flushes; a backlog above `backlogLimit` closes the connection.
  bool send(std::string_view bytes, std::uint64_t backlogLimit);
  void close();
  bool isOpen() const { return socket_ >= 0; }
  int fd() const { return socket_; }
  // Queued bytes not yet sent.
  std::uint64_t unsent() const { return outBuffer.size() - sentOffset; }

  std::string inBuffer;
  std::string outBuffer;
  std::uint64_t sentOffset = 0;
  bool peerClosed = false;

 private:
  int socket_ = -1;
};

class TcpListener {
 public:
  TcpListener() = default;
  TcpListener(const TcpListener&) = delete;
  TcpListener& operator=(const TcpListener&) = delete;
  ~TcpListener() { close(); }

  // Listens on 127.0.0.1:port (0: a port the system picks). True at once when
  // open; on failure false with the reason in `error`.
  bool open(int port, std::string& error);
  // One waiting connection, non-blocking with TCP_NODELAY; none when nothing waits.
  std::optional<TcpConnection> accept();
  void close();
  bool isOpen() const { return socket_ >= 0; }
  int port() const { return port_; }
  // The listening socket, for a wait on new connections; -1 when closed.
  int fd() const { return socket_; }

  // One system call for the whole door: which accepted connections have
  // something to read (or were closed), and whether anyone knocks. After it,
  // `mayRead` and `accept` spare the calls that would find nothing, so idle
  // connections cost a step nothing. Without it both always try.
  void pollReady();
  bool mayRead(const TcpConnection& c) const;

 private:
  static constexpr int kReadyCapacity = 64;
  int socket_ = -1;
  int port_ = 0;
  int epoll_ = -1;
  bool polled_ = false;
  bool knocked_ = true;
  bool overflow_ = false;
  int readyCount_ = 0;
  std::array<int, kReadyCapacity> ready_{};
};

}  // namespace ovrak
