#pragma once
// One sending socket per named network adapter, bound to its IPv4 address.
// Follows adapters that appear, fail or change address, and drops sockets
// unused for 3 s. Runs only on the DMX I/O thread.
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "ovrak/dmx/DmxTypes.h"
#include "ovrak/remote/NetworkInterfaces.h"
#include "ovrak/remote/UdpSocket.h"

namespace ovrak::dmx {

class DatagramBatch;

class SenderPool {
 public:
  using Lister = std::function<std::vector<net::NetworkInterface>()>;
  struct Socket {
    UdpSocket* socket = nullptr;  // null: the adapter cannot send now
    const std::string* broadcast = nullptr;
  };

  SenderPool();
  explicit SenderPool(Lister lister) : lister_(std::move(lister)) {}

  // A new name rebinds every entry, which may close sockets: datagrams
  // `queued` on them are sent first.
  Socket socketFor(const std::string& name, DatagramBatch* queued = nullptr);
  void tick(double now);
  std::vector<SenderStatus> statusList() const;
  bool takeChanged() {
    const bool was = changed_;
    changed_ = false;
    return was;
  }
  void clear() { entries_.clear(); }

 private:
  struct Entry {
    UdpSocket socket;
    net::NetworkInterface adapter;
    std::string message;
    double lastUsed = 0;
  };
  void bindAll();
  void bind(const std::string& name, Entry& entry, const std::vector<net::NetworkInterface>& adapters);

  Lister lister_;
  std::map<std::string, Entry, std::less<>> entries_;
  double now_ = 0;
  double lastRefresh_ = -1e9;
  bool changed_ = false;
};

}  // namespace ovrak::dmx
