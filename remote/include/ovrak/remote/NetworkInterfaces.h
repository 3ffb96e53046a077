#pragma once
// The machine's IPv4 network interfaces that are up, for choosing which one a
// controller's frames leave from. Any thread; keeps nothing between calls.
#include <cstdint>
#include <string>
#include <vector>

struct ifaddrs;

namespace ovrak::net {

struct NetworkInterface {
  std::string name;
  std::string address;    // dotted IPv4
  std::string netmask;    // dotted; empty when unknown
  std::string broadcast;  // address OR NOT netmask; empty when either is unreadable
  std::uint32_t index = 0;
  bool up = false;
};

// In the system's order, one per name (its first IPv4 address); a failed
// query gives an empty list. withDown keeps the adapters that are down too
// (`up` false), for telling a down adapter from a missing one.
std::vector<NetworkInterface> listNetworkInterfaces(bool withDown = false);
// The same, from a getifaddrs list.
std::vector<NetworkInterface> interfacesFrom(const ifaddrs* list, bool withDown = false);

// Adds `entry` unless its name or address is empty or the name is taken;
// fills its broadcast address when it has none.
void addInterface(std::vector<NetworkInterface>& list, NetworkInterface entry);

}  // namespace ovrak::net
