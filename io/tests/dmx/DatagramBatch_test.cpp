// The I/O thread's send batch against a plain loopback receiver.
#include <gtest/gtest.h>
#include <pthread.h>
#include <sched.h>

#include <cstring>

#include "DmxTestNet.h"
#include "ovrak/dmx/DatagramBatch.h"
#include "ovrak/dmx/SenderPool.h"
#include "ovrak/remote/UdpSocket.h"

namespace {

using ovrak::dmx::DatagramBatch;

// Datagram i: its index in two bytes, then filler to a length that varies.
std::size_t batchWrite(DatagramBatch& batch, int i) {
  const std::size_t length = 2 + static_cast<std::size_t>(i * 97) % 1400;
  std::uint8_t* b = batch.next();
  b[0] = static_cast<std::uint8_t>(i >> 8);
  b[1] = static_cast<std::uint8_t>(i & 0xFF);
  std::memset(b + 2, i & 0xFF, length - 2);
  return length;
}

// Loopback hands each datagram to the receiving CPU's backlog: one CPU keeps
// the arrival order the same as the sending order.
struct BatchPinnedThread {
  cpu_set_t before{};
  bool pinned = false;
  BatchPinnedThread() {
    if (pthread_getaffinity_np(pthread_self(), sizeof before, &before) != 0) return;
    cpu_set_t one;
    CPU_ZERO(&one);
    CPU_SET(sched_getcpu(), &one);
    pinned = pthread_setaffinity_np(pthread_self(), sizeof one, &one) == 0;
  }
  ~BatchPinnedThread() {
    if (pinned) pthread_setaffinity_np(pthread_self(), sizeof before, &before);
  }
};

TEST(DatagramBatch, DatagramsLeaveInOrderAcrossSocketsAndFullBatches) {
  BatchPinnedThread pin;
  ovrak::test::DmxReceiver receiver("127.0.0.1", 0);
  ASSERT_TRUE(receiver.bound());
  ovrak::UdpSocket a, b;
  ASSERT_TRUE(a.open(0, false, "127.0.0.1"));
  ASSERT_TRUE(b.open(0, false, "127.0.0.1"));
  DatagramBatch batch;
  std::uint64_t sentA = 0, sentB = 0;
  constexpr int kCount = 3 * static_cast<int>(DatagramBatch::kCapacity) + 7;
  constexpr int kRefused = 75;
  // Runs of 10 on one socket, then the other; then one run longer than a batch.
  auto onA = [](int i) { return i < 100 && (i / 10) % 2 == 0; };
  std::vector<std::size_t> lengths;
  for (int i = 0; i < kCount; ++i) {
    const std::size_t length = batchWrite(batch, i);
    lengths.push_back(length);
    // Broadcast from a socket without SO_BROADCAST: the kernel refuses it and nothing leaves.
    const std::string_view to = i == kRefused ? "255.255.255.255" : "127.0.0.1";
    ASSERT_TRUE(batch.add(onA(i) ? a : b, to, receiver.port(), length, onA(i) ? sentA : sentB)) << i;
  }
  batch.flush();
  EXPECT_EQ(batch.queued(), 0u);
  for (int i = 0; i < kCount; ++i) {
    if (i == kRefused) continue;
    const auto d = receiver.next();
    ASSERT_EQ(d.size(), lengths[static_cast<std::size_t>(i)]) << i;
    ASSERT_EQ(d[0] << 8 | d[1], i);
    for (std::size_t k = 2; k < d.size(); ++k) ASSERT_EQ(d[k], i & 0xFF) << i;
  }
  EXPECT_TRUE(receiver.next(50).empty());
  std::uint64_t expectA = 0, expectB = 0;
  for (int i = 0; i < kCount; ++i) {
    if (i == kRefused) continue;
    ++(onA(i) ? expectA : expectB);
  }
  EXPECT_EQ(sentA, expectA);
  EXPECT_EQ(sentB, expectB);
}

TEST(DatagramBatch, RefusedAddsQueueNothing) {
  ovrak::test::DmxReceiver receiver("127.0.0.1", 0);
  ovrak::UdpSocket open, closed;
  ASSERT_TRUE(open.open(0, false, "127.0.0.1"));
  DatagramBatch batch;
  std::uint64_t sent = 0;
  struct Case {
    const char* what;
    const ovrak::UdpSocket* socket;
    std::string_view address;
    int port;
    std::size_t length;
  };
  const int port = receiver.port();
  const Case cases[] = {
      {"closed socket", &closed, "127.0.0.1", port, 10},
      {"empty address", &open, "", port, 10},
      {"a name", &open, "localhost", port, 10},
      {"trailing text", &open, "127.0.0.1x", port, 10},
      {"too long", &open, "127.000.000.000.1", port, 10},
      {"port 0", &open, "127.0.0.1", 0, 10},
      {"port above 65535", &open, "127.0.0.1", 65536, 10},
      {"over the largest datagram", &open, "127.0.0.1", port, DatagramBatch::kMaxDatagram + 1},
  };
  for (const Case& c : cases) {
    batchWrite(batch, 1);
    EXPECT_FALSE(batch.add(*c.socket, c.address, c.port, c.length, sent)) << c.what;
    EXPECT_EQ(batch.queued(), 0u) << c.what;
  }
  const std::size_t length = batchWrite(batch, 2);
  ASSERT_TRUE(batch.add(open, "127.0.0.1", port, length, sent));
  batch.flush();
  const auto d = receiver.next();
  ASSERT_EQ(d.size(), length);
  EXPECT_EQ(d[1], 2);
  EXPECT_TRUE(receiver.next(50).empty());
  EXPECT_EQ(sent, 1u);
}

// A new adapter name rebinds the pool; one whose address moved gets a new
// socket, so what was queued on the old one must leave before it closes.
TEST(DatagramBatch, QueuedDatagramsLeaveBeforeThePoolRebinds) {
  ovrak::test::DmxReceiver receiver("127.0.0.1", 0);
  std::string address = "127.0.0.2";
  ovrak::dmx::SenderPool pool([&] {
    return std::vector<ovrak::net::NetworkInterface>{{"lo", address, "255.0.0.0", "", 1, true},
                                                      {"lo2", "127.0.0.4", "255.0.0.0", "", 1, true}};
  });
  pool.tick(0);
  DatagramBatch batch;
  std::uint64_t sent = 0;
  const auto lo = pool.socketFor("lo", &batch);
  ASSERT_NE(lo.socket, nullptr);
  ASSERT_TRUE(batch.add(*lo.socket, "127.0.0.1", receiver.port(), batchWrite(batch, 1), sent));
  address = "127.0.0.3";
  ASSERT_NE(pool.socketFor("lo2", &batch).socket, nullptr);
  ASSERT_TRUE(batch.add(*pool.socketFor("lo", &batch).socket, "127.0.0.1", receiver.port(), batchWrite(batch, 2), sent));
  batch.flush();
  std::string from;
  auto d = receiver.next(5000, &from);
  ASSERT_FALSE(d.empty());
  EXPECT_EQ(d[1], 1);
  EXPECT_EQ(from, "127.0.0.2") << "the first left through the socket it was queued on";
  d = receiver.next(5000, &from);
  ASSERT_FALSE(d.empty());
  EXPECT_EQ(d[1], 2);
  EXPECT_EQ(from, "127.0.0.3");
  EXPECT_EQ(sent, 2u);
}

}  // namespace
