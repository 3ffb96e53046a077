#pragma once
// The OSC protocol's network side on its own I/O thread: the UDP listener
// while listening is on, the senders heard in the last ten seconds, and the
// single-float messages the application thread queues.
#include <cstdint>
#include <deque>
#include <map>
#include <string>
#include <vector>

#include "ovrak/io/IoThread.h"
#include "ovrak/io/Mailbox.h"
#include "ovrak/protocols/OscCodec.h"
#include "ovrak/remote/UdpSocket.h"

namespace ovrak::protocols {

struct OscListenConfig {
  bool enabled = false;
  std::int32_t port = 8000;
  bool operator==(const OscListenConfig&) const = default;
};

struct OscSend {
  std::string host;  // dotted IPv4
  int port = 0;
  std::string address;
  float value = 0.f;
};

class OscIo final : public io::IoThread::Body {
 public:
  OscIo();
  ~OscIo() override;

  bool open() override;
  void tick(double now) override;
  void close() override;

  // Application thread.
  void send(OscSend message) { sends.push(std::move(message)); }

  static constexpr std::size_t kInputLimit = 1024;
  static constexpr double kPeerSeconds = 10.0;

  io::Mailbox<OscListenConfig> config;
  io::Queue<OscMessage> input;
  io::Mailbox<std::vector<std::string>> peerList;
  io::Queue<OscSend> sends;

 private:
  UdpSocket listener_;
  UdpSocket sendSocket_;
  OscListenConfig wanted_, applied_;
  std::map<std::string, double> peers_;
  std::vector<std::string> publishedPeers_;
  bool peersChanged_ = false;
  double lastExpiry_ = 0.0;
  bool expired_ = false;
  std::vector<std::uint8_t> buffer_;
  std::vector<OscMessage> scratch_;
  std::deque<OscSend> drained_;
  std::uint8_t out_[1024] = {};
  io::IoThread thread_;
};

}  // namespace ovrak::protocols
