// The OSC listener, peers and sends on their I/O thread. Everything here
// belongs to that thread except the mailboxes and queues.
#include "ovrak/protocols/OscIo.h"

#include <algorithm>
#include <iostream>

namespace ovrak::protocols {

OscIo::OscIo() { thread_.start(*this); }

OscIo::~OscIo() { thread_.stop(); }

bool OscIo::open() {
  buffer_.assign(8192, 0);
  return true;
}

void OscIo::close() {
  listener_.close();
  sendSocket_.close();
}

void OscIo::tick(double now) {
  if (auto next = config.take()) wanted_ = *next;
  if (!wanted_.enabled || !(wanted_ == applied_)) {
    if (listener_.isOpen()) listener_.close();
    applied_ = OscListenConfig{};
  }
  if (wanted_.enabled && !listener_.isOpen() && !(wanted_ == applied_)) {
    applied_ = wanted_;
    const int port = std::clamp(wanted_.port, 1, 65535);
    if (listener_.open(static_cast<std::uint16_t>(port), false))
      std::cout << "ovrak: osc listening on " << listener_.port << std::endl;
  }

  UdpSocket::Peer from;
  while (listener_.isOpen()) {
    const int n = listener_.receive(buffer_.data(), buffer_.size(), from);
    if (n < 0) break;
    if (n == 0 || from.address.empty()) continue;
    auto [it, added] = peers_.try_emplace(from.address, now);
    if (added) peersChanged_ = true;
    else it->second = now;
    scratch_.clear();
    parseOscPacket(buffer_.data(), n, from.address, now, scratch_);
    for (OscMessage& m : scratch_) input.pushBounded(std::move(m), kInputLimit);
  }

  if (!expired_ || now - lastExpiry_ >= 1.0) {
    expired_ = true;
    lastExpiry_ = now;
    for (auto it = peers_.begin(); it != peers_.end();) {
      if (it->second < now - kPeerSeconds) {
        it = peers_.erase(it);
        peersChanged_ = true;
      } else {
        ++it;
      }
    }
  }
  if (peersChanged_) {
    peersChanged_ = false;
    std::vector<std::string> list;
    list.reserve(peers_.size());
    for (const auto& [text, heard] : peers_) list.push_back(text);
    if (list != publishedPeers_) {
      publishedPeers_ = list;
      peerList.post(std::move(list));
    }
  }

  sends.drainInto(drained_);
  for (const OscSend& s : drained_) {
    if (s.address.empty() || s.port < 1 || s.port > 65535) continue;
    UdpSocket* socket = &listener_;
    if (!listener_.isOpen()) {
      if (!sendSocket_.isOpen() && !sendSocket_.open(0, false)) continue;
      socket = &sendSocket_;
    }
    const int length = writeOscFloat(out_, sizeof out_, s.address, s.value);
    if (length >= 1 && length <= int(sizeof out_)) socket->sendTo(out_, std::size_t(length), s.host, s.port);
  }
}

}  // namespace ovrak::protocols
