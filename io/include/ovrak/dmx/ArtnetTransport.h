#pragma once
// Art-Net 4 on one UDP socket: ArtDmx and ArtSync out, ArtDmx in for listened
// and desk universes, ArtPoll answered with the own ArtPollReply, discovery of
// nodes from ArtPollReply, ArtPoll and ArtAddress on request. Runs only on the
// DMX I/O thread.
#include <array>
#include <cstddef>
#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "ovrak/dmx/DmxTypes.h"
#include "ovrak/remote/UdpSocket.h"

namespace ovrak::dmx {

class DatagramBatch;
class SenderPool;

struct ArtPollReplyInfo {
  std::array<std::uint8_t, 4> ip{};
  std::uint16_t port = 6454;
  std::uint16_t version = 0;
  std::uint8_t netSwitch = 0, subSwitch = 0;
  std::uint16_t oem = 0;
  std::uint8_t ubea = 0, status1 = 0;
  std::uint16_t estaManufacturer = 0;
  std::string shortName, longName, nodeReport;
  std::uint16_t numPorts = 0;
  std::array<std::uint8_t, 4> portTypes{}, goodInput{}, goodOutput{}, swIn{}, swOut{};
  std::uint8_t acnPriority = 0, style = 0;
  std::array<std::uint8_t, 6> mac{};
  std::array<std::uint8_t, 4> bindIp{};
  std::uint8_t bindIndex = 0, status2 = 0;
};

inline constexpr std::size_t kArtPollReplySize = 239;

bool parseArtPollReply(const std::uint8_t* bytes, std::size_t length, ArtPollReplyInfo& out);
// 239, or 0 when the buffer is smaller.
std::size_t writeArtPollReply(const ArtPollReplyInfo& info, std::uint8_t* buffer, std::size_t size);
// The packets the transport writes; each returns its length (0: no room).
std::size_t writeArtDmx(std::uint8_t* buffer, std::size_t size, std::uint16_t portAddress, std::uint8_t sequence,
                        const std::uint8_t* data, std::uint16_t length);
std::size_t writeArtSync(std::uint8_t* buffer, std::size_t size);
std::size_t writeArtPoll(std::uint8_t* buffer, std::size_t size);
std::size_t writeArtAddress(const ArtAddressRequest& request, std::uint8_t* buffer, std::size_t size);
// The own node: "Ovrak", "Ovrak <name>", one output port.
ArtPollReplyInfo ownArtPollReply(std::uint16_t port, const std::string& nodeName);

// Turns a received universe into the changes a listener sees; shared by the
// Art-Net and sACN receivers.
struct ListenBaseline {
  std::uint16_t length = 0;
  bool seen = false;
  Slots values{};
};
// Appends an InputFrame to `out` when the packet is to be delivered.
void listenFrame(ListenBaseline& base, const std::uint8_t* data, std::uint16_t length, bool everyFrame,
                 std::uint16_t universe, std::uint8_t protocol, double now, const std::string& sender,
                 std::vector<InputFrame>& out);

std::uint64_t echoHash(const std::uint8_t* data, std::size_t length);

class ArtnetTransport {
 public:
  ArtnetTransport(std::uint16_t port, std::string nodeName);

  void setOpen(bool want);
  bool isOpen() const { return socket_.isOpen(); }
  void setInputs(bool active, std::vector<std::uint16_t> universes, bool polling);
  void setDeskUniverses(std::vector<std::uint16_t> universes);
  void setEveryFrameUniverses(std::vector<std::uint16_t> universes) { everyFrame_ = std::move(universes); }
  void receive(double now, std::vector<InputFrame>& input, std::vector<DeskFrame>* desk);
  // Queues the record's datagram; the thread flushes the batch once the tick's records are in.
  void send(const SendRecord& record, SenderPool& pool, DatagramBatch& batch);
  void sendArtPoll();
  void sendArtAddress(const ArtAddressRequest& request);
  bool expire(double now, NodeSnapshot& out);
  std::uint64_t sentCount() const { return sentCount_; }
  std::uint16_t boundPort() const { return static_cast<std::uint16_t>(socket_.port); }
  // One received datagram, as `receive` hands each over.
  void handleDatagram(const std::uint8_t* p, int n, const UdpSocket::Peer& from, double now,
                      std::vector<InputFrame>& input, std::vector<DeskFrame>* desk);

 private:
  struct Echo {
    std::uint8_t sequence = 0;
    std::uint16_t length = 0;
    std::uint64_t hash = 0;
  };
  struct EchoRing {
    std::array<Echo, 4> entries{};
    int next = 0;
    int count = 0;
  };
  void handlePollReply(const std::uint8_t* p, int n, const std::string& from, double now);

  std::uint16_t port_;
  std::string nodeName_;
  UdpSocket socket_;
  bool openAttempted_ = false;
  bool inputActive_ = false;
  bool polling_ = false;
  std::vector<std::uint16_t> listen_, everyFrame_, desk_;
  std::map<std::uint16_t, EchoRing> echo_;
  std::map<std::uint16_t, ListenBaseline> universeState_;
  std::map<std::uint16_t, double> universesSeen_;
  std::map<std::string, double> nodeSeen_;
  std::map<std::string, ArtnetNodeInfo> nodes_;
  std::vector<std::uint16_t> publishedUniverses_;
  std::vector<ArtnetNodeInfo> publishedNodes_;
  bool discoveryChanged_ = false;
  std::vector<std::uint8_t> receiveBuffer_;
  std::vector<std::uint8_t> sendBuffer_;
  std::uint64_t sentCount_ = 0;
};

}  // namespace ovrak::dmx
