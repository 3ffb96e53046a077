#include "ovrak/remote/NetworkInterfaces.h"

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <ifaddrs.h>
#include <net/if.h>
#include <netinet/in.h>

#include <algorithm>
#include <deque>

namespace ovrak::net {
namespace {

TEST(NetworkInterfaces, TheLoopbackInterfaceIsListedWithItsMaskAndBroadcast) {
  const std::vector<NetworkInterface> list = listNetworkInterfaces();
  const auto lo = std::find_if(list.begin(), list.end(), [](const NetworkInterface& i) { return i.name == "lo"; });
  ASSERT_NE(lo, list.end());
  EXPECT_EQ(lo->address, "127.0.0.1");
  EXPECT_EQ(lo->netmask, "255.0.0.0");
  EXPECT_EQ(lo->broadcast, "127.255.255.255");
  EXPECT_EQ(lo->index, ::if_nametoindex("lo"));
  EXPECT_TRUE(lo->up);
  for (const NetworkInterface& i : list) EXPECT_TRUE(i.up) << i.name;
}

// A hand-made getifaddrs list: the system's shape with chosen contents.
class FakeAddresses {
 public:
  FakeAddresses& add(const char* name, const char* address, const char* mask, unsigned flags, int family = AF_INET) {
    sockaddr_in& a = sockets_.emplace_back();
    a.sin_family = static_cast<sa_family_t>(family);
    ::inet_pton(AF_INET, address, &a.sin_addr);
    sockaddr_in& m = sockets_.emplace_back();
    m.sin_family = AF_INET;
    ::inet_pton(AF_INET, mask, &m.sin_addr);
    ifaddrs& entry = entries_.emplace_back();
    entry.ifa_name = const_cast<char*>(name);
    entry.ifa_flags = flags;
    entry.ifa_addr = reinterpret_cast<sockaddr*>(&a);
    entry.ifa_netmask = reinterpret_cast<sockaddr*>(&m);
    if (entries_.size() > 1) entries_[entries_.size() - 2].ifa_next = &entry;
    return *this;
  }
  const ifaddrs* list() const { return entries_.empty() ? nullptr : &entries_.front(); }

 private:
  std::deque<sockaddr_in> sockets_;
  std::deque<ifaddrs> entries_;
};

TEST(NetworkInterfaces, OnePerNameOnlyIPv4AndOnlyThoseUp) {
  constexpr unsigned kUp = IFF_UP | IFF_RUNNING;
  FakeAddresses fake;
  fake.add("eth0", "192.168.1.20", "255.255.255.0", kUp)
      .add("eth0", "10.1.2.3", "255.0.0.0", kUp)
      .add("wlan0", "10.0.0.5", "255.255.0.0", IFF_UP)
      .add("eth1", "172.16.0.1", "255.255.255.255", kUp, AF_INET6)
      .add("usb0", "169.254.3.4", "255.255.0.0", kUp);
  const std::vector<NetworkInterface> list = interfacesFrom(fake.list());
  ASSERT_EQ(list.size(), 2u);
  EXPECT_EQ(list[0].name, "eth0");
  EXPECT_EQ(list[0].address, "192.168.1.20") << "the first address of a name wins";
  EXPECT_EQ(list[0].netmask, "255.255.255.0");
  EXPECT_EQ(list[0].broadcast, "192.168.1.255");
  EXPECT_EQ(list[1].name, "usb0");
  EXPECT_EQ(list[1].broadcast, "169.254.255.255");
  EXPECT_TRUE(interfacesFrom(nullptr).empty());
}

TEST(NetworkInterfaces, AddingSkipsNamelessAddresslessAndTakenEntries) {
  std::vector<NetworkInterface> list;
  addInterface(list, {"", "10.0.0.1", "255.0.0.0", "", 1, true});
  addInterface(list, {"eth0", "", "255.0.0.0", "", 1, true});
  addInterface(list, {"eth0", "10.0.0.1", "", "", 2, true});
  addInterface(list, {"eth0", "10.0.0.2", "255.0.0.0", "", 3, true});
  addInterface(list, {"eth1", "10.0.0.3", "255.0.0.0", "10.0.0.255", 4, true});
  ASSERT_EQ(list.size(), 2u);
  EXPECT_EQ(list[0].address, "10.0.0.1");
  EXPECT_EQ(list[0].broadcast, "") << "no mask, no broadcast";
  EXPECT_EQ(list[1].broadcast, "10.0.0.255") << "a given broadcast is kept";
}

}  // namespace
}  // namespace ovrak::net
