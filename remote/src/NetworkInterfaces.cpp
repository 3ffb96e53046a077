#include "ovrak/remote/NetworkInterfaces.h"

#include <arpa/inet.h>
#include <ifaddrs.h>
#include <net/if.h>
#include <netinet/in.h>

#include <algorithm>

namespace ovrak::net {
namespace {

std::string dottedText(const sockaddr* address) {
  if (!address || address->sa_family != AF_INET) return {};
  char text[INET_ADDRSTRLEN];
  const auto* v4 = reinterpret_cast<const sockaddr_in*>(address);
  return ::inet_ntop(AF_INET, &v4->sin_addr, text, sizeof text) ? text : std::string();
}

}  // namespace

void addInterface(std::vector<NetworkInterface>& list, NetworkInterface entry) {
  if (entry.name.empty() || entry.address.empty()) return;
  if (std::any_of(list.begin(), list.end(), [&](const NetworkInterface& i) { return i.name == entry.name; })) return;
  in_addr address{}, mask{};
  if (entry.broadcast.empty() && ::inet_pton(AF_INET, entry.address.c_str(), &address) == 1 &&
      ::inet_pton(AF_INET, entry.netmask.c_str(), &mask) == 1) {
    in_addr broadcast{};
    broadcast.s_addr = address.s_addr | ~mask.s_addr;
    char text[INET_ADDRSTRLEN];
    if (::inet_ntop(AF_INET, &broadcast, text, sizeof text)) entry.broadcast = text;
  }
  list.push_back(std::move(entry));
}

std::vector<NetworkInterface> interfacesFrom(const ifaddrs* list, bool withDown) {
  std::vector<NetworkInterface> found;
  for (const ifaddrs* a = list; a; a = a->ifa_next) {
    if (!a->ifa_name || !a->ifa_addr || a->ifa_addr->sa_family != AF_INET) continue;
    NetworkInterface entry;
    entry.name = a->ifa_name;
    entry.address = dottedText(a->ifa_addr);
    entry.netmask = dottedText(a->ifa_netmask);
    entry.index = ::if_nametoindex(a->ifa_name);
    // Operationally up: configured up and with a carrier.
    entry.up = (a->ifa_flags & IFF_UP) && (a->ifa_flags & IFF_RUNNING);
    addInterface(found, std::move(entry));
  }
  if (!withDown) std::erase_if(found, [](const NetworkInterface& i) { return !i.up; });
  return found;
}

std::vector<NetworkInterface> listNetworkInterfaces(bool withDown) {
  ifaddrs* list = nullptr;
  if (::getifaddrs(&list) != 0) return {};
  std::vector<NetworkInterface> found = interfacesFrom(list, withDown);
  ::freeifaddrs(list);
  return found;
}

}  // namespace ovrak::net
