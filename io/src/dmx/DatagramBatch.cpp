#include "ovrak/dmx/DatagramBatch.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include <array>
#include <cstring>

#include "ovrak/remote/UdpSocket.h"

namespace ovrak::dmx {

struct DatagramBatch::Storage {
  std::array<std::uint8_t, kCapacity * kMaxDatagram> bytes{};
  std::array<sockaddr_in, kCapacity> to{};
  std::array<iovec, kCapacity> parts{};
  std::array<mmsghdr, kCapacity> messages{};
  std::array<std::uint64_t*, kCapacity> counters{};
};

DatagramBatch::DatagramBatch() : storage_(std::make_unique<Storage>()) {
  Storage& s = *storage_;
  for (std::size_t i = 0; i < kCapacity; ++i) {
    s.parts[i].iov_base = s.bytes.data() + i * kMaxDatagram;
    msghdr& h = s.messages[i].msg_hdr;
    h.msg_name = &s.to[i];
    h.msg_namelen = sizeof(sockaddr_in);
    h.msg_iov = &s.parts[i];
    h.msg_iovlen = 1;
  }
}

DatagramBatch::~DatagramBatch() = default;

std::uint8_t* DatagramBatch::next() { return storage_->bytes.data() + count_ * kMaxDatagram; }

bool DatagramBatch::add(const UdpSocket& socket, std::string_view address, int port, std::size_t length,
                        std::uint64_t& sent) {
  // A tick's datagrams mostly share one destination: read its text once.
  if (address.empty() || address.size() >= sizeof lastText_) return false;
  if (address.size() != lastLength_ || std::memcmp(address.data(), lastText_, lastLength_) != 0) {
    char text[sizeof lastText_];
    std::memcpy(text, address.data(), address.size());
    text[address.size()] = '\0';
    in_addr parsed{};
    if (::inet_pton(AF_INET, text, &parsed) != 1) return false;
    std::memcpy(lastText_, text, address.size());
    lastLength_ = address.size();
    lastAddress_ = ntohl(parsed.s_addr);
  }
  return add(socket, lastAddress_, port, length, sent);
}

bool DatagramBatch::add(const UdpSocket& socket, std::uint32_t address, int port, std::size_t length,
                        std::uint64_t& sent) {
  if (!socket.isOpen() || port <= 0 || port > 65535 || length > kMaxDatagram) return false;
  if (count_ > 0 && socket.handle != handle_) {
    // The datagram was written at next(): keep it while the others go.
    std::uint8_t held[kMaxDatagram];
    std::memcpy(held, next(), length);
    flush();
    std::memcpy(next(), held, length);
  }
  Storage& s = *storage_;
  handle_ = socket.handle;
  sockaddr_in& to = s.to[count_];
  to.sin_family = AF_INET;
  to.sin_port = htons(static_cast<std::uint16_t>(port));
  to.sin_addr.s_addr = htonl(address);
  s.parts[count_].iov_len = length;
  s.counters[count_] = &sent;
  if (++count_ == kCapacity) flush();
  return true;
}

void DatagramBatch::flush() {
  Storage& s = *storage_;
  std::size_t from = 0;
  while (from < count_) {
    const int n = ::sendmmsg(handle_, s.messages.data() + from, static_cast<unsigned>(count_ - from), MSG_NOSIGNAL);
    if (n <= 0) {
      ++from;  // the kernel refused the first one: drop it, as sendto would, and go on
      continue;
    }
    for (std::size_t i = from; i < from + static_cast<std::size_t>(n); ++i)
      if (s.messages[i].msg_len == s.parts[i].iov_len) ++*s.counters[i];
    from += static_cast<std::size_t>(n);
  }
  count_ = 0;
}

}  // namespace ovrak::dmx
