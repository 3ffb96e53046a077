// DMX I/O.
// - DmxIoThreadLoad: the hub's I/O thread sending 1 024 Art-Net universes that
//   8 clients change every frame at 44 Hz to a loopback receiver, against a
//   bare loop of sendto of the same datagrams (same count, same size) in the
//   same run. The thread hands each tick's datagrams over with sendmmsg; the
//   baseline stays the plainest means, one sendto per datagram. Reports the
//   thread's share of one core and the CPU ratio.
// - UniverseTableMerge: 8 overlapping clients merged into one universe each
//   frame, against a plain masked copy of the same 8 frames; allocs/iter shows
//   the warm merge allocates nothing.
// - DmxClientQueuesBounded: resident memory after 5 s and after 60 s of the
//   load above (the queues are drained whole every tick).
// - SendSchedulerTick: one simulated millisecond of the I/O thread's table and
//   scheduler work under the load above (1 024 universes, a 1/8 of them
//   changed per tick by turns), against a plain flat loop over 1 024 slots
//   that merges the same frames, checks each slot's due time and copies the
//   due ones out. allocs/iter shows the warm tick allocates nothing.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <ctime>
#include <dirent.h>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "AllocCounter.h"
#include "ovrak/dmx/DmxIo.h"
#include "ovrak/dmx/SendScheduler.h"
#include "ovrak/dmx/UniverseTable.h"

namespace {

double dmxBenchThreadCpu(const std::string& name) {
  DIR* d = ::opendir("/proc/self/task");
  double seconds = -1;
  while (dirent* e = d ? ::readdir(d) : nullptr) {
    if (e->d_name[0] == '.') continue;
    const std::string base = std::string("/proc/self/task/") + e->d_name;
    std::string comm;
    std::getline(std::ifstream(base + "/comm"), comm);
    if (comm != name) continue;
    std::string stat;
    std::getline(std::ifstream(base + "/stat"), stat);
    const auto close = stat.rfind(')');
    std::istringstream fields(stat.substr(close + 2));
    std::string skip;
    for (int i = 0; i < 11; ++i) fields >> skip;  // fields 3..13
    long utime = 0, stime = 0;
    fields >> utime >> stime;
    seconds = static_cast<double>(utime + stime) / static_cast<double>(::sysconf(_SC_CLK_TCK));
  }
  if (d) ::closedir(d);
  return seconds;
}

double dmxBenchOwnCpu() {
  timespec t{};
  ::clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
  return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) / 1e9;
}

long dmxBenchRssKb() {
  std::ifstream in("/proc/self/status");
  std::string line;
  while (std::getline(in, line))
    if (line.rfind("VmRSS:", 0) == 0) return std::atol(line.c_str() + 6);
  return 0;
}

struct DmxBenchLoad {
  static constexpr int kClients = 8, kPerClient = 128;
  std::uint16_t port;
  std::shared_ptr<ovrak::dmx::DmxIo> hub;
  int sink;
  std::atomic<bool> stop{false};
  std::vector<std::thread> threads;

  explicit DmxBenchLoad(std::uint16_t p) : port(p) {
    ovrak::dmx::DmxIoConfig config;
    config.artnetPort = port;
    config.sacnPort = static_cast<std::uint16_t>(port + 1);
    config.ddpPort = static_cast<std::uint16_t>(port + 2);
    hub = ovrak::dmx::DmxIo::acquire(config);
    sink = ::socket(AF_INET, SOCK_DGRAM, 0);
    int on = 1, big = 32 << 20;
    ::setsockopt(sink, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
    ::setsockopt(sink, SOL_SOCKET, SO_RCVBUF, &big, sizeof big);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(port);
    ::inet_pton(AF_INET, "127.0.0.2", &a.sin_addr);
    ::bind(sink, reinterpret_cast<sockaddr*>(&a), sizeof a);
    threads.emplace_back([this] {  // the receiver drains so nothing backs up
      std::vector<char> b(2048);
      while (!stop) {
        timeval tv{0, 50000};
        ::setsockopt(sink, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
        ::recv(sink, b.data(), b.size(), 0);
      }
    });
    for (int c = 0; c < kClients; ++c)
      threads.emplace_back([this, c] {
        auto client = hub->addClient("bench " + std::to_string(c));
        ovrak::dmx::UniverseFrame f;
        f.destination = "127.0.0.2";
        f.mask.setRange(1, 512);
        auto next = std::chrono::steady_clock::now();
        for (int k = 0; !stop; ++k) {
          for (int u = 0; u < kPerClient; ++u) {
            f.universe = static_cast<std::uint16_t>(c * kPerClient + u);
            f.values.fill(static_cast<std::uint8_t>(k + u));
            client->sendUniverse(f);
          }
          next += std::chrono::microseconds(1000000 / 44);
          std::this_thread::sleep_until(next);
        }
      });
  }
  ~DmxBenchLoad() {
    stop = true;
    for (auto& t : threads) t.join();
    ::close(sink);
  }
};

void DmxIoThreadLoad(benchmark::State& state) {
  const double seconds = 5.0;
  for (auto _ : state) {
    double hubCpu = 0;
    std::uint64_t sent = 0;
    {
      DmxBenchLoad load(static_cast<std::uint16_t>(21000 + ::getpid() % 2000 * 3));
      std::this_thread::sleep_for(std::chrono::seconds(1));  // warm
      const double cpu0 = dmxBenchThreadCpu("ovrak-dmx");
      const std::uint64_t sent0 = load.hub->sentCount(0);
      std::this_thread::sleep_for(std::chrono::duration<double>(seconds));
      hubCpu = dmxBenchThreadCpu("ovrak-dmx") - cpu0;
      sent = load.hub->sentCount(0) - sent0;
    }
    // Baseline: the same number of 530-byte datagrams by a bare sendto loop,
    // to a receiver that drains them the same way.
    const int fd = ::socket(AF_INET, SOCK_DGRAM, 0);
    const int sink = ::socket(AF_INET, SOCK_DGRAM, 0);
    int big = 32 << 20;
    ::setsockopt(sink, SOL_SOCKET, SO_RCVBUF, &big, sizeof big);
    sockaddr_in to{};
    to.sin_family = AF_INET;
    ::inet_pton(AF_INET, "127.0.0.3", &to.sin_addr);
    ::bind(sink, reinterpret_cast<sockaddr*>(&to), sizeof to);
    socklen_t len = sizeof to;
    ::getsockname(sink, reinterpret_cast<sockaddr*>(&to), &len);
    std::atomic<bool> done{false};
    std::thread drain([&] {
      std::vector<char> b(2048);
      timeval tv{0, 50000};
      ::setsockopt(sink, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
      while (!done) ::recv(sink, b.data(), b.size(), 0);
    });
    std::vector<std::uint8_t> packet(530, 1);
    const double b0 = dmxBenchOwnCpu();
    for (std::uint64_t i = 0; i < sent; ++i)
      ::sendto(fd, packet.data(), packet.size(), 0, reinterpret_cast<sockaddr*>(&to), sizeof to);
    const double bareCpu = dmxBenchOwnCpu() - b0;
    done = true;
    drain.join();
    ::close(fd);
    ::close(sink);
    state.counters["packets/s"] = static_cast<double>(sent) / seconds;
    state.counters["thread_core_share_%"] = 100.0 * hubCpu / seconds;
    state.counters["bare_sendto_core_share_%"] = 100.0 * bareCpu / seconds;
    state.counters["ratio_to_sendto"] = bareCpu > 0 ? hubCpu / bareCpu : 0;
  }
}
BENCHMARK(DmxIoThreadLoad)->Iterations(1)->Unit(benchmark::kSecond);

ovrak::dmx::UniverseFrame dmxBenchFrame(int client, int k) {
  ovrak::dmx::UniverseFrame f;
  f.universe = 1;
  f.destination = "127.0.0.2";
  f.mask.setRange(1 + client * 32, 128 + client * 32);  // each overlaps its neighbours
  for (int i = 0; i < 512; ++i) f.values[i] = static_cast<std::uint8_t>(k + client + i);
  return f;
}

void UniverseTableMerge(benchmark::State& state) {
  ovrak::dmx::UniverseTable table;
  std::vector<ovrak::dmx::UniverseFrame> frames[2];
  for (int c = 0; c < 8; ++c) {
    frames[0].push_back(dmxBenchFrame(c, 0));
    frames[1].push_back(dmxBenchFrame(c, 1));
  }
  int k = 0;
  double now = 0;
  for (int warm = 0; warm < 4; ++warm, ++k) {
    for (int c = 0; c < 8; ++c) table.applyFrame(static_cast<std::uint32_t>(c + 1), frames[k & 1][c]);
    table.update(now += 0.001);
  }
  ovrak::bench::AllocCount count{state};
  for (auto _ : state) {
    for (int c = 0; c < 8; ++c) table.applyFrame(static_cast<std::uint32_t>(c + 1), frames[k & 1][c]);
    benchmark::DoNotOptimize(table.update(now += 0.001).size());
    ++k;
  }
}
BENCHMARK(UniverseTableMerge);

void UniverseTableMergeBaseline(benchmark::State& state) {
  std::vector<ovrak::dmx::UniverseFrame> frames[2];
  for (int c = 0; c < 8; ++c) {
    frames[0].push_back(dmxBenchFrame(c, 0));
    frames[1].push_back(dmxBenchFrame(c, 1));
  }
  ovrak::dmx::Slots out{};
  int k = 0;
  for (auto _ : state) {
    for (const auto& f : frames[k & 1])
      for (int i = 0; i < 512; ++i)
        if (f.mask.test(i)) out[i] = f.values[i];
    benchmark::DoNotOptimize(out.data());
    ++k;
  }
}
BENCHMARK(UniverseTableMergeBaseline);

// The tick-th millisecond's frames: one client's 128 universes every 1/44 s
// per client, the 8 clients offset by turns, as the load above posts them.
struct DmxBenchTickLoad {
  std::vector<ovrak::dmx::UniverseFrame> frames;  // 1 024, universe u at [u]
  explicit DmxBenchTickLoad() : frames(1024) {
    for (int u = 0; u < 1024; ++u) {
      frames[u].universe = static_cast<std::uint16_t>(u);
      frames[u].destination = "127.0.0.2";
      frames[u].mask.setRange(1, 512);
    }
  }
  // The client (0..7) posting at this tick, or -1.
  static int poster(int tick) {
    const int phase = tick % 23;  // ~1/44 s in ms
    return phase < 8 ? phase : -1;
  }
};

void SendSchedulerTick(benchmark::State& state) {
  DmxBenchTickLoad load;
  ovrak::dmx::UniverseTable table;
  ovrak::dmx::SendScheduler scheduler;
  std::vector<ovrak::dmx::SendRecord> records;
  int tick = 0;
  std::size_t sent = 0;
  auto step = [&] {
    const double now = tick * 0.001;
    if (const int c = DmxBenchTickLoad::poster(tick); c >= 0)
      for (int u = c * 128; u < c * 128 + 128; ++u) {
        load.frames[u].values.fill(static_cast<std::uint8_t>(tick));
        table.applyFrame(static_cast<std::uint32_t>(c + 1), load.frames[u]);
      }
    table.update(now);
    scheduler.refresh(table);
    scheduler.plan(now, records);
    sent += records.size();
    ++tick;
  };
  for (int warm = 0; warm < 2000; ++warm) step();
  sent = 0;
  ovrak::bench::AllocCount count{state};
  for (auto _ : state) step();
  state.counters["records/tick"] = benchmark::Counter(static_cast<double>(sent), benchmark::Counter::kAvgIterations);
}
BENCHMARK(SendSchedulerTick);

void SendSchedulerTickBaseline(benchmark::State& state) {
  DmxBenchTickLoad load;
  struct Slot {
    ovrak::dmx::Slots values{}, last{};
    double lastSend = -1;
    bool changed = false;
  };
  std::vector<Slot> slots(1024);
  std::vector<ovrak::dmx::SendRecord> records(1024);
  int tick = 0;
  std::size_t sent = 0;
  auto step = [&] {
    const double now = tick * 0.001;
    if (const int c = DmxBenchTickLoad::poster(tick); c >= 0)
      for (int u = c * 128; u < c * 128 + 128; ++u) {
        load.frames[u].values.fill(static_cast<std::uint8_t>(tick));
        slots[u].values = load.frames[u].values;
        slots[u].changed = true;
      }
    std::size_t n = 0;
    for (Slot& s : slots) {
      const bool due = s.lastSend < 0 || (s.changed && now >= s.lastSend + 1.0 / 44) || now >= s.lastSend + 1.0;
      if (!due) continue;
      s.last = s.values;
      records[n].values = s.values;
      ++n;
      s.lastSend = now;
      s.changed = false;
    }
    benchmark::DoNotOptimize(records.data());
    sent += n;
    ++tick;
  };
  for (int warm = 0; warm < 2000; ++warm) step();
  sent = 0;
  for (auto _ : state) step();
  state.counters["records/tick"] = benchmark::Counter(static_cast<double>(sent), benchmark::Counter::kAvgIterations);
}
BENCHMARK(SendSchedulerTickBaseline);

void DmxClientQueuesBounded(benchmark::State& state) {
  for (auto _ : state) {
    DmxBenchLoad load(static_cast<std::uint16_t>(27000 + ::getpid() % 2000 * 3));
    std::this_thread::sleep_for(std::chrono::seconds(5));
    const long at5 = dmxBenchRssKb();
    std::this_thread::sleep_for(std::chrono::seconds(55));
    const long at60 = dmxBenchRssKb();
    state.counters["rss_5s_kB"] = static_cast<double>(at5);
    state.counters["rss_60s_kB"] = static_cast<double>(at60);
  }
}
BENCHMARK(DmxClientQueuesBounded)->Iterations(1)->Unit(benchmark::kSecond);

}  // namespace
