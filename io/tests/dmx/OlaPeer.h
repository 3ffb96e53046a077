#pragma once
// OLA's olad as a real Art-Net and sACN peer. Use only inside a network
// namespace of the test's own (OVRAK_DMX_IN_OWN_NETNS): olad binds 6454 and
// 5568 like the hub, and unicast reaches only one of two such sockets, so olad
// gets a namespace of its own, joined to the test's by a veth pair
// (kHostAddress here, kAddress there). olad refuses root: it runs as a mapped
// user. Tests that start olad hold the CTest resource lock "olad".
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "TempFolder.h"

extern char** environ;

namespace ovrak::test {

class OlaPeer {
 public:
  static constexpr const char* kAddress = "10.77.0.2";
  static constexpr const char* kHostAddress = "10.77.0.1";
  static constexpr int kArtnetDevice = 1;
  static constexpr int kSacnDevice = 2;
  static constexpr int kHttpPort = 9090;

  OlaPeer() = default;
  ~OlaPeer() { stop(); }
  OlaPeer(const OlaPeer&) = delete;
  OlaPeer& operator=(const OlaPeer&) = delete;

  // False with the reason when olad cannot run here.
  bool start(std::string& why) {
    if (std::system("command -v olad >/dev/null && command -v nsenter >/dev/null && command -v curl >/dev/null") != 0) {
      why = "olad, nsenter or curl is missing (apt-get install ola)";
      return false;
    }
    const auto conf = folder_.path() / "conf";
    std::filesystem::create_directories(conf);
    for (const char* plugin : {"dummy", "espnet", "ftdidmx", "gpio", "karate", "kinet", "milinst", "opendmx",
                               "openpixelcontrol", "osc", "pathport", "renard", "sandnet", "shownet", "spi",
                               "stageprofi", "uartdmx", "usbdmx", "usbserial"})
      std::ofstream(conf / ("ola-" + std::string(plugin) + ".conf")) << "enabled = false\n";
    // Broadcast, so a desk universe reaches the hub without ArtPoll subscriptions.
    std::ofstream(conf / "ola-artnet.conf") << "enabled = true\nalways_broadcast = true\nip = " << kAddress << "\n";
    std::ofstream(conf / "ola-e131.conf") << "enabled = true\nip = " << kAddress << "\n";
    std::filesystem::permissions(conf, std::filesystem::perms::all);
    if (!sh("ip link add dmxola0 type veth peer name dmxola1 && ip addr add " + std::string(kHostAddress) +
            "/24 brd + dev dmxola0 && ip link set dmxola0 up")) {
      why = "cannot make a veth pair";
      return false;
    }
    const std::string inner = "while ! ip link show dmxola1 >/dev/null 2>&1; do sleep 0.02; done; ip link set lo up && "
                              "ip addr add " + std::string(kAddress) + "/24 brd + dev dmxola1 && ip link set dmxola1 up && "
                              "exec unshare -U --map-user=1000 olad -c '" + conf.string() + "' -p " +
                              std::to_string(kHttpPort) + " --no-register-with-dns-sd -l 2 >'" +
                              (folder_.path() / "olad.log").string() + "' 2>&1";
    const char* argv[] = {"unshare", "-n", "sh", "-c", inner.c_str(), nullptr};
    if (posix_spawnp(&pid_, "unshare", nullptr, nullptr, const_cast<char**>(argv), environ) != 0) {
      why = "cannot start olad";
      return false;
    }
    // The netns exists once unshare has run; moving the link in retries until
    // then. Before it, the move would succeed into our own namespace and olad's
    // would wait for the link for ever.
    std::error_code ec;
    const auto ours = std::filesystem::read_symlink("/proc/self/ns/net", ec);
    const std::string theirs = "/proc/" + std::to_string(pid_) + "/ns/net";
    bool moved = false;
    for (int i = 0; i < 250 && !moved; ++i) {
      const auto now = std::filesystem::read_symlink(theirs, ec);
      moved = !ec && now != ours && sh("ip link set dmxola1 netns " + std::to_string(pid_) + " 2>/dev/null");
      if (!moved) std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    if (!moved) {
      why = "cannot move the veth end into olad's namespace";
      return false;
    }
    for (int i = 0; i < 500; ++i) {
      const std::string devices = inside("ola_dev_info 2>/dev/null");
      if (devices.find("ArtNet") != std::string::npos && devices.find("E1.31") != std::string::npos) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    why = "olad did not come up: " + log();
    return false;
  }

  void stop() {
    if (pid_ <= 0) return;
    ::kill(pid_, SIGTERM);
    reap(pid_, 15);
    pid_ = -1;
  }

  // `ola_patch`: an input port takes data from the network into the universe.
  bool patch(int device, int port, bool input, int universe) {
    return inside("ola_patch -d " + std::to_string(device) + " -p " + std::to_string(port) + (input ? " -i" : "") +
                  " -u " + std::to_string(universe) + " >/dev/null 2>&1 && echo ok") == "ok\n";
  }

  // The universe's values through the HTTP API; empty while it has none.
  std::vector<int> dmx(int universe) {
    const std::string text =
        inside("curl -s --max-time 10 'http://127.0.0.1:" + std::to_string(kHttpPort) + "/get_dmx?u=" + std::to_string(universe) + "'");
    std::vector<int> values;
    const auto open = text.find('[');
    const auto close = text.find(']', open == std::string::npos ? 0 : open);
    if (open == std::string::npos || close == std::string::npos) return values;
    std::string list = text.substr(open + 1, close - open - 1);
    for (std::size_t at = 0; at < list.size();) {
      std::size_t end = list.find(',', at);
      if (end == std::string::npos) end = list.size();
      const std::string item = list.substr(at, end - at);
      if (item.find_first_of("0123456789") != std::string::npos) values.push_back(std::atoi(item.c_str()));
      at = end + 1;
    }
    return values;
  }

  // A command run in olad's namespace; its standard output. Bounded: a busy
  // olad that never answers must not hold the test.
  std::string inside(const std::string& command) {
    const std::string full = "timeout -k 2 20 nsenter -t " + std::to_string(pid_) +
                             " -n --preserve-credentials sh -c \"" + command + "\"";
    std::string out;
    if (FILE* p = ::popen(full.c_str(), "r")) {
      char buffer[4096];
      std::size_t n;
      while ((n = std::fread(buffer, 1, sizeof buffer, p)) > 0) out.append(buffer, n);
      ::pclose(p);
    }
    return out;
  }

  // A desk: `ola_streaming_client` feeding one universe, one line per frame.
  class Desk {
   public:
    Desk(OlaPeer& peer, int universe) {
      const std::string cmd = "nsenter -t " + std::to_string(peer.pid_) +
                              " -n --preserve-credentials ola_streaming_client -u " + std::to_string(universe);
      pipe_ = ::popen(cmd.c_str(), "w");
    }
    ~Desk() { close(); }
    Desk(const Desk&) = delete;
    Desk& operator=(const Desk&) = delete;
    bool send(const std::vector<int>& values) {
      if (!pipe_) return false;
      std::string line;
      for (std::size_t i = 0; i < values.size(); ++i) line += (i ? "," : "") + std::to_string(values[i]);
      line += "\n";
      return std::fputs(line.c_str(), pipe_) >= 0 && std::fflush(pipe_) == 0;
    }
    void close() {
      if (pipe_) ::pclose(pipe_);
      pipe_ = nullptr;
    }

   private:
    FILE* pipe_ = nullptr;
  };

  // `ola_recorder` saving what olad receives on `universes` ("1,2") into a
  // show file, for at most `seconds`; the file is complete once it ended.
  class Recorder {
   public:
    Recorder(OlaPeer& peer, const std::string& universes, int seconds)
        : file_(peer.folder_.path() / "show.txt") {
      const std::string command = "exec ola_recorder -r '" + file_.string() + "' -u " + universes + " --duration " +
                                  std::to_string(seconds) + " >'" + (peer.folder_.path() / "recorder.log").string() +
                                  "' 2>&1";
      const std::string target = std::to_string(peer.pid_);
      const char* argv[] = {"nsenter", "-t", target.c_str(), "-n", "--preserve-credentials", "sh", "-c",
                            command.c_str(), nullptr};
      if (posix_spawnp(&pid_, "nsenter", nullptr, nullptr, const_cast<char**>(argv), environ) != 0) pid_ = -1;
    }
    ~Recorder() { finish(); }
    Recorder(const Recorder&) = delete;
    Recorder& operator=(const Recorder&) = delete;
    bool running() const { return pid_ > 0; }
    // Ends the recording (SIGINT, as at a terminal) and gives each universe's
    // recorded frames in order: "U v1,v2,..." lines, counted by the first two
    // values as one big-endian number.
    std::map<int, std::vector<int>> finish() {
      std::map<int, std::vector<int>> frames;
      if (pid_ <= 0) return frames;
      ::kill(pid_, SIGINT);
      reap(pid_, 15);
      pid_ = -1;
      std::ifstream in(file_);
      std::string line;
      while (std::getline(in, line)) {
        const auto space = line.find(' ');
        if (space == std::string::npos || line.find(',') == std::string::npos) continue;
        const int universe = std::atoi(line.c_str());
        const char* values = line.c_str() + space + 1;
        const int high = std::atoi(values);
        const char* comma = std::strchr(values, ',');
        const int low = comma ? std::atoi(comma + 1) : 0;
        frames[universe].push_back(high << 8 | low);
      }
      return frames;
    }

   private:
    std::filesystem::path file_;
    pid_t pid_ = -1;
  };

  std::string log() {
    std::ifstream in(folder_.path() / "olad.log");
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    return text.size() > 2000 ? text.substr(text.size() - 2000) : text;
  }

  // Waits up to `seconds` for a process asked to end, then kills it.
  static void reap(pid_t pid, int seconds) {
    int status = 0;
    for (int i = 0; i < seconds * 50; ++i) {
      if (::waitpid(pid, &status, WNOHANG) == pid) return;
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    ::kill(pid, SIGKILL);
    ::waitpid(pid, &status, 0);
  }

 private:
  static bool sh(const std::string& command) { return std::system(command.c_str()) == 0; }

  TempFolder folder_;
  pid_t pid_ = -1;
};

}  // namespace ovrak::test
