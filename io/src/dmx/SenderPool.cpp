#include "ovrak/dmx/SenderPool.h"

#include <cstdio>

#include "ovrak/dmx/DatagramBatch.h"

namespace ovrak::dmx {

SenderPool::SenderPool() : lister_([] { return net::listNetworkInterfaces(true); }) {}

SenderPool::Socket SenderPool::socketFor(const std::string& name, DatagramBatch* queued) {
  auto it = entries_.find(name);
  if (it == entries_.end()) {
    if (queued) queued->flush();
    it = entries_.try_emplace(name).first;
    lastRefresh_ = now_;
    bindAll();
    changed_ = true;
  }
  Entry& e = it->second;
  e.lastUsed = now_;
  if (!e.socket.isOpen()) return {};
  return {&e.socket, &e.adapter.broadcast};
}

void SenderPool::tick(double now) {
  now_ = now;
  for (auto it = entries_.begin(); it != entries_.end();) {
    if (it->second.lastUsed < now - 3.0) {
      it = entries_.erase(it);
      changed_ = true;
    } else {
      ++it;
    }
  }
  if (!entries_.empty() && now - lastRefresh_ >= 1.0) {
    lastRefresh_ = now;
    bindAll();
  }
}

void SenderPool::bindAll() {
  const std::vector<net::NetworkInterface> adapters = lister_ ? lister_() : std::vector<net::NetworkInterface>{};
  for (auto& [name, entry] : entries_) bind(name, entry, adapters);
}

void SenderPool::bind(const std::string& name, Entry& e, const std::vector<net::NetworkInterface>& adapters) {
  const net::NetworkInterface* found = nullptr;
  for (const auto& a : adapters)
    if (a.name == name) {
      found = &a;
      break;
    }
  std::string problem;
  if (!found) {
    problem = "NIC " + name + " is not present";
    e.socket.close();
    e.adapter = {};
    e.adapter.name = name;
  } else if (!found->up) {
    problem = "NIC " + name + " is down";
    e.socket.close();
  } else if (e.socket.isOpen() && e.adapter.address == found->address && e.adapter.index == found->index) {
    e.adapter = *found;
    if (e.adapter.broadcast.empty()) e.adapter.broadcast = "255.255.255.255";
    if (!e.message.empty()) changed_ = true;
    e.message.clear();
    return;
  } else {
    e.socket.close();
    e.adapter = *found;
    if (e.adapter.broadcast.empty()) e.adapter.broadcast = "255.255.255.255";
    if (!e.socket.openPinned(e.adapter.address, static_cast<std::int32_t>(e.adapter.index))) {
      problem = "NIC " + name + " (" + e.adapter.address + ") cannot be sent from";
      e.socket.close();
    } else {
      e.socket.setMulticastLoop(true);
      e.socket.setMulticastTtl(1);
      std::printf("ovrak: dmx sending from %s (%s)\n", name.c_str(), e.adapter.address.c_str());
      std::fflush(stdout);
      changed_ = true;
      e.message.clear();
      return;
    }
  }
  if (problem != e.message) {
    e.message = std::move(problem);
    changed_ = true;
  }
}

std::vector<SenderStatus> SenderPool::statusList() const {
  std::vector<SenderStatus> list;
  list.reserve(entries_.size());
  for (const auto& [name, e] : entries_)
    list.push_back({name, e.socket.isOpen(), e.socket.isOpen() ? e.adapter.address : std::string(), e.message});
  return list;
}

}  // namespace ovrak::dmx
